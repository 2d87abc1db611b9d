// The list of stored Section I forms: its order and the forms it leaves out, its columns, the
// keys that open the entry window for a stored or a new form, the removal of a form with its
// cells in one commit, and the main window's item that opens it.

#include "DataModuleFixture.h"
#include "DataSource_unit.h"
#include "IBFunctions_unit.h"
#include "Messages_unit.h"
#include "TestFiles.h"
#include "dm_unit.h"
#include "form_EnterRazdel1.h"
#include "form_SpisokRazdel1.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// Drives a modal list window, and the entry windows it opens, against a database that is rebuilt
// before each test. A test stores rows through the SQL helpers, queues drivers and answers, then
// calls `open`, which hands control to the drivers while the windows are up. Drivers copy what
// they see into local variables, and most checks follow once the list has closed, against those
// copies, the recorded messages, the log and the committed rows. The fixture and the global
// `EditRequest` are the state shared between steps, so both are renewed around each test.
const char* const GuidJan = "{00000000-0000-0000-0000-000000000001}";
const char* const GuidMarB = "{00000000-0000-0000-0000-000000000002}"; // Берег
const char* const GuidMarA = "{00000000-0000-0000-0000-000000000003}"; // Альфа-Полис, org 55

} // namespace

class TestSpisokRazdel1 : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;

    // Messages shown by the program end up in this recorder, and replies to its questions are
    // taken from `answers`. A test that presses Del on a stored form must queue its answer before
    // calling `open`.
    RecordingInteraction& ui() { return f->folder.ui(); }

    // Opens the list over the fixture's main window and runs `drive` on it while it is shown;
    // `entry` drives each entry window that it opens, in turn.
    void open(const std::function<void(TformSpisokRazdel1*)>& drive,
              const QList<std::function<void(TformEnterRazdel1*)>>& entries = {}) {
        // The entry drivers are queued inside the list's own driver, so they are registered only
        // once the list is up, and before `drive` presses the keys that need them. Queued ahead of
        // the list's driver, they would stand first in line while the list is the next window to
        // open.
        DriveNextModal<TformSpisokRazdel1>(ui(), [this, drive, entries](TformSpisokRazdel1* form) {
            for (const auto& entry : entries) {
                DriveNextModal<TformEnterRazdel1>(ui(), entry);
            }
            drive(form);
        });
        ShowModalForm(formSpisokRazdel1, f->window.get());
    }

    // The keys are shortcuts of the window's actions, and Qt delivers shortcuts only to an active
    // window, hence the waits before the click. A failed QVERIFY here leaves only this helper: the
    // calling driver goes on, although the test is already marked as failed.
    static void key(TformSpisokRazdel1* form, Qt::Key k) {
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form->DBGridEh3, k);
    }

    void addForm(const QString& guid, int orgId, const QString& db, int smoId,
                 const QString& caption, int status = 1, int err = 1, int trepId = 1) {
        QVERIFY_SQL(*f, ExecuteSql(dm->IBDB,
                                   "insert into rp_rep (guid, org_id, db, trep_id, status, err, "
                                   "smo_id, date_strok) values (:G, :O, :D, :T, :S, :E, :M, :C)",
                                   true,
                                   {guid, orgId, QDate::fromString(db, "dd.MM.yyyy"), trepId,
                                    status, err, smoId, caption}));
    }
    void addCell(const QString& guid, int r, int c, const QString& v) {
        QVERIFY_SQL(*f, ExecuteSql(dm->IBDB,
                                   "insert into rp_cell (guid, r, c, v) values (:G, :R, :C, :V)",
                                   true, {guid, r, c, v}));
    }
    // Three forms that the list shows: January of company 2, March of companies 9 and 4.
    // The listed forms, with the own organisation and the template they are opened with.
    void addFormsToOpen() {
        addListedForms();
        QVERIFY_SQL(*f, ExecuteSql(dm->IBDB,
                                   "insert into lpuinfo (tiporg, org_id, name) "
                                   "values (1, 77, 'Больница')",
                                   true));
        QVERIFY_SQL(*f, ExecuteSql(dm->IBDB,
                                   "insert into rp_trep (trep_id, name, otype, db, trows, tcols) "
                                   "values (1, 'Раздел I', 1, '01.01.2012', 3, 3)",
                                   true));
    }
    void addListedForms() {
        addForm(GuidMarB, 77, "01.03.2013", 9, "Март 2013");
        addForm(GuidJan, 77, "01.01.2013", 2, "Январь 2013");
        addForm(GuidMarA, 55, "01.03.2013", 4, "Март 2013", 2);
        for (const char* guid : {GuidJan, GuidMarB, GuidMarA}) {
            addCell(guid, 0, 1, "0");
            addCell(guid, 3, 3, "12");
        }
    }
    qint64 cells(const QString& guid) {
        return f->committedCount("rp_cell where guid = '" + guid + "'");
    }
    qint64 forms(const QString& guid) {
        return f->committedCount("rp_rep where guid = '" + guid + "'");
    }

private slots:
    void init() {
        f = std::make_unique<DataModuleFixture>();
        QVERIFY_SQL(*f, f->startDataModule());
        for (const char* values :
             {"4, 'Альфа-Полис', 'Fa', 1", "2, 'Ясная Медицина', 'Fa', 1", "9, 'Берег', 'Fa', 1"}) {
            QVERIFY(ExecuteSql(dm->IBDB,
                               QString("insert into smo (smo_id, name, prizn_old, prizn_pop) "
                                       "values (%1)")
                                   .arg(values),
                               true));
        }
        // The status texts come with the database.
        for (const char* statement :
             {"insert into status_edit (id, text) values (1, 'Введен')",
              "insert into status_edit (id, text) values (2, 'Записан в файл')",
              "insert into status_err (id, text) values (1, 'Не проверен')"}) {
            QVERIFY(ExecuteSql(dm->IBDB, statement, true));
        }
        QFile::remove(f->folder.file(MainLogName));
        ui().messages.clear();
    }
    void cleanup() { f.reset(); }

    void listsFormsByPeriodAndCompanyName() {
        addListedForms();
        // Left out: a company missing from the directory, statuses without their text, and
        // another template.
        addForm("{00000000-0000-0000-0000-000000000004}", 77, "01.02.2013", 31, "Февраль 2013");
        // Each of these forms breaks one condition and is valid otherwise: status 3 here, then
        // error status 7, then template 2. All are dated February, so one that slipped through
        // would stand between January and March and shift every compared column.
        addForm("{00000000-0000-0000-0000-000000000005}", 77, "01.02.2013", 2, "Февраль 2013", 3);
        addForm("{00000000-0000-0000-0000-000000000006}", 77, "01.02.2013", 4, "Февраль 2013", 1,
                7);
        addForm("{00000000-0000-0000-0000-000000000007}", 77, "01.02.2013", 9, "Февраль 2013", 1, 1,
                2);
        QList<QStringList> columns;
        // The columns are read while the window is up, because the form and its model belong to
        // the open window. The comparisons wait until `open` has returned, where a failure ends
        // the test itself and not just the driver.
        open([&](TformSpisokRazdel1* form) {
            for (int c = 0; c < 6; ++c) {
                columns << ColumnTexts(form->DataSource3, c);
            }
        });
        QCOMPARE(columns.value(0), (QStringList{GuidJan, GuidMarA, GuidMarB}));
        QCOMPARE(columns.value(1), (QStringList{"Январь 2013", "Март 2013", "Март 2013"}));
        QCOMPARE(columns.value(2), (QStringList{"Введен", "Записан в файл", "Введен"}));
        QCOMPARE(columns.value(3), (QStringList{"Не проверен", "Не проверен", "Не проверен"}));
        QCOMPARE(columns.value(4), (QStringList{"Ясная Медицина", "Альфа-Полис", "Берег"}));
        QCOMPARE(columns.value(5), (QStringList{"01.01.2013", "01.03.2013", "01.03.2013"}));
        QVERIFY(ui().messages.isEmpty());
    }

    // The organisation a form was made for shows when forms of more than one own
    // organisation are stored.
    void organisationShownWhenThereAreSeveral_data() {
        // The first stored form always belongs to organisation 77. A second one from 77 leaves a
        // single organisation, and one from 55 makes two, which is the point at which the column
        // appears.
        QTest::addColumn<int>("secondOrg");
        QTest::addColumn<bool>("shown");
        QTest::newRow("one own organisation: no column") << 77 << false;
        QTest::newRow("two own organisations: shown by number") << 55 << true;
    }
    void organisationShownWhenThereAreSeveral() {
        QFETCH(int, secondOrg);
        QFETCH(bool, shown);
        addForm(GuidMarB, 77, "01.03.2013", 9, "Март 2013");
        addForm(GuidMarA, secondOrg, "01.03.2013", 4, "Март 2013");
        open([&](TformSpisokRazdel1* form) {
            // Only the visibility of column 6 changes between the two cases. Its heading and
            // values are in the model either way, so they are checked even while the grid hides
            // it.
            QCOMPARE(!form->DBGridEh3->isColumnHidden(6), shown);
            QCOMPARE(form->DataSource3->headerData(6, Qt::Horizontal).toString(),
                     QString("Организация"));
            // Альфа-Полис sorts before Берег within March, so the second organisation is listed
            // first: 55, 77 in one case and 77, 77 in the other.
            QCOMPARE(ColumnTexts(form->DataSource3, 6),
                     (QStringList{QString::number(secondOrg), "77"}));
            QCOMPARE(ColumnTexts(form->DataSource3, 4), (QStringList{"Альфа-Полис", "Берег"}));
            QVERIFY(form->DBGridEh3->isColumnHidden(5));
        });
        QVERIFY(ui().messages.isEmpty());
    }

    void windowColumnsAndKeys() {
        addListedForms();
        QString caption;
        QSize size;
        QStringList titles, buttons, keys;
        QList<int> widths;
        bool dbHidden = false, readOnly = false, focused = false;
        QString gridName;
        int visualGuid = -1;
        QRect placed, available;
        open([&](TformSpisokRazdel1* form) {
            caption = form->windowTitle();
            size = form->size();
            placed = form->frameGeometry();
            available = form->screen()->availableGeometry();
            for (int c = 0; c < 5; ++c) {
                titles << form->DataSource3->headerData(c, Qt::Horizontal).toString();
                widths << form->DBGridEh3->columnWidth(c);
            }
            dbHidden = form->DBGridEh3->isColumnHidden(5);
            // Both halves are needed: the view must not start an editor on a key or click, and the
            // model itself must not offer the cell as editable.
            readOnly =
                form->DBGridEh3->editTriggers() == QAbstractItemView::NoEditTriggers &&
                !(form->DataSource3->flags(form->DataSource3->index(0, 0)) & Qt::ItemIsEditable);
            gridName = form->DBGridEh3->accessibleName();
            // `visualIndex` gives the place on screen of a model column. Column 0 keeps its number
            // in the model, so the other tests read identifiers from it wherever the grid draws
            // it.
            visualGuid = form->DBGridEh3->horizontalHeader()->visualIndex(0);
            // `hasFocus` is true only in an active window. `focusWidget` also names the child that
            // would receive the focus, so the check does not depend on the window having been
            // activated yet.
            focused = form->DBGridEh3->hasFocus() || form->focusWidget() == form->DBGridEh3;
            for (QPushButton* b : {form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4}) {
                buttons << b->text();
            }
            for (QAction* a : {form->acSpisokRazdel1Edit, form->acSpisokRazdel1Insert,
                               form->acSpisokRazdel1Delete, form->acSpisokRazdel1Esc}) {
                keys << a->shortcut().toString();
            }
        });
        QCOMPARE(caption, "Список введенных отчетов по разделу I");
        // as designed where the screen has room, and on the screen where it has not
        const QSize room = available.size() - (placed.size() - size);
        QCOMPARE(size, QSize(1050, 640).boundedTo(room));
        QVERIFY2(available.contains(placed), qPrintable(QString("%1,%2 %3x%4")
                                                            .arg(placed.x())
                                                            .arg(placed.y())
                                                            .arg(placed.width())
                                                            .arg(placed.height())));
        QCOMPARE(titles,
                 (QStringList{"Идентификатор отчета", "Отчетный период", "Статус редактирования",
                              "Статус ошибочности", "Наименование СМО"}));
        QCOMPARE(widths, (QList<int>{120, 100, 175, 200, 200}));
        QCOMPARE(visualGuid, 4); // the identifier stands last
        QVERIFY(dbHidden);
        QVERIFY(readOnly);
        QVERIFY(focused);
        // The accessible name follows the order on screen, with the identifier last, while
        // `titles` above follows the model, with the identifier first.
        QCOMPARE(gridName, "Отчетный период, Статус редактирования, Статус ошибочности, "
                           "Наименование СМО, Идентификатор отчета");
        QCOMPARE(buttons, (QStringList{"Редактировать (Enter)", "Добавить (Ins)", "Удалить (Del)",
                                       "Выход (Esc)"}));
        QCOMPARE(keys, (QStringList{"Return", "Ins", "Del", "Esc"}));
    }

    // Nothing is stored, so there is no current row. The entry driver is queued only to count:
    // were a window to open, `entries` would become 1.
    void emptyListRefusesEditAndDelete() {
        int entries = 0;
        open(
            [&](TformSpisokRazdel1* form) {
                key(form, Qt::Key_Return);
                key(form, Qt::Key_Delete);
            },
            {[&](TformEnterRazdel1*) { ++entries; }});
        QCOMPARE(entries, 0);
        QCOMPARE(ui().texts(),
                 (QStringList{"Отсутствуют данные для редактирования! Используйте клавишу Ins "
                              "для добавления записи.",
                              "Нет записи для удаления!!!"}));
        // Only the first is logged.
        QCOMPARE(f->folder.logTexts(MainLogName),
                 (QStringList{"Отсутствуют данные для редактирования! Используйте клавишу Ins "
                              "для добавления записи."}));
        // The counting driver was never used and is still queued. It refers to the local
        // `entries`, so it must not outlive this test.
        ui().modalDrivers.clear();
    }

    void deleteRemovesCellsAndFormTogether() {
        addListedForms();
        QStringList after;
        QString period, company;
        ui().answers << Interaction::Button::Yes;
        open([&](TformSpisokRazdel1* form) {
            // Row 1 is Альфа-Полис for March, between two other forms, so removing the wrong row
            // would show on either side. Period and company are read before the key is pressed,
            // since the row is gone afterwards.
            form->DBGridEh3->setCurrentIndex(form->DataSource3->index(1, 0));
            period = form->DataSource3->text(1, 1);
            company = form->DataSource3->text(1, 4);
            key(form, Qt::Key_Delete);
            after = ColumnTexts(form->DataSource3, 0);
        });
        QCOMPARE(after, (QStringList{GuidJan, GuidMarB}));
        QCOMPARE(cells(GuidMarA), 0);
        QCOMPARE(forms(GuidMarA), 0);
        // The neighbouring forms must stay whole: the removal has to be limited to the chosen
        // identifier, even though Берег shares the same period.
        QCOMPARE(cells(GuidMarB), 2);
        QCOMPARE(forms(GuidJan), 1);
        // The one box is the question that names the form.
        QCOMPARE(ui().texts(), QStringList{"Удалить отчет за " + period + " по " + company + "?"});
    }

    void deleteNotConfirmedKeepsTheForm() {
        addListedForms();
        QStringList after;
        ui().answers << Interaction::Button::No;
        open([&](TformSpisokRazdel1* form) {
            form->DBGridEh3->setCurrentIndex(form->DataSource3->index(1, 0));
            key(form, Qt::Key_Delete);
            after = ColumnTexts(form->DataSource3, 0);
        });
        QCOMPARE(after, (QStringList{GuidJan, GuidMarA, GuidMarB}));
        QCOMPARE(cells(GuidMarA), 2);
        QCOMPARE(forms(GuidMarA), 1);
        // One message means the question alone: declining brings no further box.
        QCOMPARE(ui().messages.size(), 1);
    }

    // The blocked table varies because the two deletes can fail separately. Whichever fails, both
    // counts must stay whole, so a delete in the other table that had already run has to be undone
    // with it.
    void failedDeleteKeepsCellsAndForm_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("cells") << "rp_cell"
                               << "Ошибка удаления записи из таблицы RP_CELL : ";
        QTest::newRow("form") << "rp_rep"
                              << "Ошибка удаления записи из таблицы RP_REP : ";
    }
    void failedDeleteKeepsCellsAndForm() {
        QFETCH(QString, table);
        QFETCH(QString, message);
        addListedForms();
        // The exception must exist before the trigger that names it. Its text, `kept`, comes back
        // within the database's error, and the check on the shown message looks for it there.
        QVERIFY_SQL(*f, ExecuteSql(dm->IBDB, "create exception no_delete 'kept'", true));
        QVERIFY_SQL(*f, ExecuteSql(dm->IBDB,
                                   "create trigger keep_rows for " + table +
                                       " before delete as begin exception no_delete; end",
                                   true));
        QStringList after, statusesAfter;
        ui().answers << Interaction::Button::Yes;
        open([&](TformSpisokRazdel1* form) {
            // Changed from the database behind the list: the list is not loaded anew.
            QVERIFY(ExecuteSql(dm->IBDB, "update rp_rep set status = 2 where guid = :G", true,
                               {QString(GuidJan)}));
            form->DBGridEh3->setCurrentIndex(form->DataSource3->index(0, 0));
            key(form, Qt::Key_Delete);
            after = ColumnTexts(form->DataSource3, 0);
            statusesAfter = ColumnTexts(form->DataSource3, 2);
        });
        QCOMPARE(cells(GuidJan), 2);
        QCOMPARE(forms(GuidJan), 1);
        QCOMPARE(after, (QStringList{GuidJan, GuidMarA, GuidMarB}));
        // The database now holds status 2 for January. The old text "Введен" shows that the rows
        // come from the earlier load; a reload would have given "Записан в файл".
        QCOMPARE(statusesAfter.value(0), "Введен");
        const QStringList shown = ui().texts();
        QCOMPARE(shown.size(), 2); // the question, then the failure
        QVERIFY2(shown.last().startsWith(message) && shown.last().contains("kept"),
                 qPrintable(shown.last()));
        QVERIFY(f->folder.logTexts(MainLogName).join('\n').contains(shown.last()));
    }

    void escClosesTheWindow() {
        addListedForms();
        bool visibleAfter = true;
        bool queryOpenAfter = true;
        open([&](TformSpisokRazdel1* form) {
            QVERIFY(QTest::qWaitForWindowExposed(form));
            QVERIFY(form->IBQuery4.active());
            key(form, Qt::Key_Escape);
            // The form is still read after Esc, so closing may hide it and close its query but
            // must not destroy it before the driver returns. The global pointer is checked only
            // after `open` has come back.
            visibleAfter = form->isVisible();
            queryOpenAfter = form->IBQuery4.active();
        });
        QVERIFY(!visibleAfter);
        QVERIFY(!queryOpenAfter);
        QCOMPARE(formSpisokRazdel1, nullptr);
    }

    void enterOpensTheCurrentFormAndReloads() {
        addFormsToOpen();
        TEditRequest handed;
        QWidget* owner = nullptr;
        QString month, year, company, guid, cell;
        QStringList statuses;
        bool flagAfter = true;
        open(
            [&](TformSpisokRazdel1* form) {
                form->DBGridEh3->setCurrentIndex(form->DataSource3->index(2, 1));
                key(form, Qt::Key_Return);
                statuses = ColumnTexts(form->DataSource3, 2);
                flagAfter = form->EditRequest.edit;
            },
            {[&](TformEnterRazdel1* entry) {
                handed = entry->EditRequest;
                owner = entry->parentWidget();
                month = entry->ComboBox1->currentText();
                year = entry->ComboBox2->currentText();
                company = entry->RxDBComboBox1->currentText();
                guid = entry->CurrentGuid;
                cell = entry->DataSource4->text(2, 2);
                // The file of the form is written meanwhile.
                QVERIFY(ExecuteSql(dm->IBDB, "update rp_rep set status = 2 where guid = :G", true,
                                   {QString(GuidMarB)}));
            }});
        QVERIFY(handed.edit);
        QCOMPARE(handed.period.text(), "01.03.2013");
        QCOMPARE(handed.smoName, "Берег");
        QCOMPARE(handed.periodCaption, "Март 2013");
        QCOMPARE(handed.guid, GuidMarB);
        QVERIFY(qobject_cast<TformSpisokRazdel1*>(owner));
        // The entry window shows the stored form itself.
        QCOMPARE(month, "Март");
        QCOMPARE(year, "2013");
        QCOMPARE(company, "Берег");
        QCOMPARE(guid, GuidMarB);
        QCOMPARE(cell, "12");
        // Loaded anew after the entry window closed.
        QCOMPARE(statuses, (QStringList{"Введен", "Записан в файл", "Записан в файл"}));
        QVERIFY(!flagAfter);
        QCOMPARE(formEnterRazdel1, nullptr);
    }

    // Back from the entry window the list stays on the form just closed, so that Enter opens
    // it again; after Ins, on the new form.
    void listStaysOnTheFormClosed() {
        addFormsToOpen();
        QStringList opened;
        QString created;
        QString afterEdit, afterInsert;
        int rowsAfterInsert = 0;
        open(
            [&](TformSpisokRazdel1* form) {
                const auto currentGuid = [form] {
                    return form->DataSource3->text(form->DBGridEh3->currentIndex().row(), 0);
                };
                form->DBGridEh3->setCurrentIndex(form->DataSource3->index(2, 1));
                key(form, Qt::Key_Return);
                afterEdit = currentGuid();
                key(form, Qt::Key_Return);
                key(form, Qt::Key_Insert);
                afterInsert = currentGuid();
                rowsAfterInsert = form->DataSource3->rowCount();
            },
            {[&](TformEnterRazdel1* entry) { opened << entry->EditRequest.guid; },
             [&](TformEnterRazdel1* entry) { opened << entry->EditRequest.guid; },
             [&](TformEnterRazdel1* entry) {
                 QVERIFY(QTest::qWaitForWindowExposed(entry));
                 entry->ComboBox1->setEditText("Май");
                 entry->ComboBox2->setEditText("2013");
                 entry->RxDBComboBox1->setCurrentIndex(entry->RxDBComboBox1->findText("Берег"));
                 Press(entry, Qt::Key_F2);
                 created = entry->CurrentGuid;
             }});
        QCOMPARE(afterEdit, QString(GuidMarB));
        // Enter after Esc opens the same form again
        QCOMPARE(opened, (QStringList{GuidMarB, GuidMarB}));
        QVERIFY(!created.isEmpty());
        QCOMPARE(rowsAfterInsert, 4);
        QCOMPARE(afterInsert, created);
    }

    void insertOpensANewFormAfterAnEdit() {
        addListedForms();
        QList<bool> flags;
        QList<QString> classes;
        int rowsAfter = 0;
        open(
            [&](TformSpisokRazdel1* form) {
                key(form, Qt::Key_Return);
                key(form, Qt::Key_Insert);
                rowsAfter = form->DataSource3->rowCount();
            },
            {[&](TformEnterRazdel1* entry) {
                 flags << entry->EditRequest.edit;
                 classes << entry->metaObject()->className();
             },
             [&](TformEnterRazdel1* entry) {
                 flags << entry->EditRequest.edit;
                 classes << entry->metaObject()->className();
                 // A new form is stored meanwhile.
                 QVERIFY(ExecuteSql(dm->IBDB,
                                    "insert into rp_rep (guid, org_id, db, trep_id, status, err, "
                                    "smo_id, date_strok) values ('{00000000-0000-0000-0000-"
                                    "000000000009}', 77, '01.05.2013', 1, 1, 1, 2, 'Май 2013')",
                                    true));
             }});
        QCOMPARE(flags, (QList<bool>{true, false}));
        QCOMPARE(classes, (QList<QString>{"TformEnterRazdel1", "TformEnterRazdel1"}));
        QCOMPARE(rowsAfter, 4);
    }

    void failedLoadingIsShownAndKeepsTheFlag() {
        addFormsToOpen();
        int rows = -1;
        bool flag = false;
        open(
            [&](TformSpisokRazdel1* form) {
                key(form, Qt::Key_Return);
                rows = form->DataSource3->rowCount();
                flag = form->EditRequest.edit;
            },
            {[&](TformEnterRazdel1*) {
                // the list's loading after the entry window fails
                formSpisokRazdel1->IBQuery4.close();
                formSpisokRazdel1->IBQuery4.unprepare();
                QVERIFY_SQL(*f, ExecuteSql(dm->IBDB, "drop table status_err", true));
                ui().messages.clear();
            }});
        QCOMPARE(rows, 0);
        QVERIFY(flag);
        const QStringList shown = ui().texts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(
                     "Ошибка при выполнении запроса : " + Razdel1ListStatement().text + " "),
                 qPrintable(shown.first()));
        QVERIFY(f->folder.logTexts(MainLogName).join('\n').contains(shown.first()));
    }
};

// Supplies `main` with a QApplication, which the widgets need. Qt Test then calls the private
// slots, with `init` and `cleanup` around every test and every data row. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSpisokRazdel1)
#include "test_spisokrazdel1.moc"
