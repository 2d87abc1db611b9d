// The medical institutions window: the load of the fund's file into `lpu` by the transfer
// rule, the walk down the tree with the entry 27 divided into districts, the order of the top
// level, and the window's keys.

#include "DataModuleFixture.h"
#include "DataSource_unit.h"
#include "DbfTable.h"
#include "DirectoryLoad_unit.h"
#include "IBFunctions_unit.h"
#include "SampleDirectories.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "TestFiles.h"
#include "dm_unit.h"
#include "form_ViewLpu.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

namespace {

using Values = std::map<QString, QString>;

// A value of the field's kind that every lpu column of that field takes.
QString Ordinary(const DbfTable::FieldDef& field) {
    // The texts are short enough for narrow fields: a single letter for characters, a single digit
    // for numbers. A record that leaves out NPPPREV therefore hangs below the entry 1, not at the
    // top level.
    switch (field.type) {
    case 'N':
        return "1";
    case 'D':
        return "01.02.2013";
    case 'L':
        return "True";
    default:
        return "Т";
    }
}

// A directory file as the fund might send it: its fields in another order than the load
// reads them, a field the load does not read, NAME and VTKU wider than their columns; every
// field of a record holds an ordinary value unless the record says otherwise. A field named in
// `drop` is left out of the file.
void WriteLpuFile(const QString& path, const QList<Values>& records, const QString& drop = {}) {
    // Prepending turns the order of LpuDirectoryFileFields() around, so a load that went by
    // position instead of by field name would put values into the wrong columns.
    QList<DbfTable::FieldDef> fields;
    for (const DbfTable::FieldDef& field : LpuDirectoryFileFields()) {
        if (field.name == drop) {
            continue;
        }
        // Sixty characters let a test write a name longer than the fifty that the load keeps.
        if (field.name == "NAME") {
            fields.prepend({"NAME", 'C', 60, 0});
        } else if (field.name == "VTKU") {
            // Six digits leave room in the file for 70000, which the column does not take, so the
            // refusal comes from the database side of the load and not from the writing of the
            // file.
            fields.prepend({"VTKU", 'N', 6, 0});
        } else {
            fields.prepend(field);
        }
    }
    // The extra field goes in after the reversal, at index 10 and so among the known fields, where
    // it shifts the position of those behind it. The list must hold at least ten fields by then.
    fields.insert(10, {"EXTRA", 'C', 10, 0});
    QList<QStringList> values;
    for (const Values& record : records) {
        QStringList texts;
        for (const DbfTable::FieldDef& field : fields) {
            const auto given = record.find(field.name);
            // A value given as an empty string counts as given and leaves the field blank; a field
            // absent from the map gets the ordinary value. {"FIO", ""} thus writes a blank FIO,
            // while a record without FIO writes one letter.
            texts << (given != record.end() ? given->second : Ordinary(field));
        }
        values << texts;
    }
    // The texts of a record were gathered by walking `fields`, so they match the field list by
    // position; both lists must stay in step.
    Write866Dbf(path, fields, values);
}

} // namespace

class TestViewLpu : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;

    // Belongs to the fixture, so it is valid between init() and cleanup(), and its recorded
    // messages and queued file names start anew with each test.
    RecordingInteraction& ui() { return f->folder.ui(); }

    // Opens the window over the fixture's main window and runs `drive` on it while it is
    // shown; `then` drives the window that a load opens in its place.
    void open(const std::function<void(TformViewLpu*)>& drive,
              const std::function<void(TformViewLpu*)>& then = {}) {
        // The drivers are queued before the window is shown, because the modal show does not
        // return until the window is done with. Their order matters: the first one meets the
        // window opened here, the second the one that a load opens.
        DriveNextModal<TformViewLpu>(ui(), drive);
        if (then) {
            DriveNextModal<TformViewLpu>(ui(), then);
        }
        ShowModalForm(formViewLpu, f->window.get());
    }

    // Fills `lpu` with the sample by calling LoadLpuFile() directly, so no file name has to be
    // queued. `loaded` starts as false, which makes the check fail also when the window never came
    // up. The load's own message is cleared so that the calling test counts just the messages it
    // causes itself.
    void loadSample() {
        WriteSampleLpuDirectory(f->folder.path());
        bool loaded = false;
        open([&](TformViewLpu* form) { loaded = form->LoadLpuFile(f->folder.file("lpu.dbf")); });
        QVERIFY2(loaded, qPrintable(ui().texts().join('\n')));
        ui().messages.clear();
    }

    // What is stored in a column of the row with the code, as text; "null" for null.
    QString stored(const QString& column, int npp) {
        // Casting to text lets one helper read numbers, dates and strings alike; a date comes back
        // as 2010-03-15. An empty string stays an empty text and so differs from a null.
        const QStringList values =
            QueryColumn(dm->IBDB, "select coalesce(cast(" + column +
                                      " as varchar(300)), 'null') from lpu where npp = " +
                                      QString::number(npp));
        // With no row or several rows for the code the result cannot equal an expected value, and
        // it shows what was found: two rows a and b give "rows: a|b".
        return values.size() == 1 ? values[0] : "rows: " + values.join("|");
    }

    // Asks the data source and not the grid, so the titles can be compared for hidden grids and
    // for sources without rows too.
    static QStringList titles(const TDataSource* source) {
        return {source->headerData(0, Qt::Horizontal).toString(),
                source->headerData(1, Qt::Horizontal).toString()};
    }
    // Makes the row with the code in column 0 the current one, as the walk starts from the current
    // row. The cast requires that the grid shows a TDataSource directly, with no proxy model
    // between. A code that is not found fails the test and leaves the current row as it was.
    static void choose(QTableView* grid, const QString& code) {
        auto* source = static_cast<TDataSource*>(grid->model());
        for (int row = 0; row < source->rowCount(); ++row) {
            if (source->text(row, 0) == code) {
                grid->setCurrentIndex(source->index(row, 1));
                return;
            }
        }
        QFAIL(qPrintable("no entry " + code));
    }
    // Key presses and focus checks need an active window, and a window can become active only once
    // it is on the screen, hence the two waits in this order.
    static void activate(QWidget* form) {
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }

private slots:
    // Qt Test runs this before each test function and before each data row, so every case has a
    // database of its own with an empty `lpu`. Messages from the start of the data module are
    // dropped, because tests count messages exactly.
    void init() {
        f = std::make_unique<DataModuleFixture>();
        QVERIFY_SQL(*f, f->startDataModule());
        QVERIFY(TableExists(dm->IBDB, "lpu"));
        ui().messages.clear();
    }
    void cleanup() { f.reset(); }

    void loadStoresEveryFieldByTheTransferRule() {
        // The old row 9 is not in the file; its absence after the load shows that the directory
        // was replaced and not added to.
        QVERIFY(ExecuteSql(dm->IBDB, "insert into lpu (npp, nppprev, name) values (9, 0, 'Старое')",
                           true));
        // The first part has 23 characters, so with 32 more the name is 55 long: it fits the
        // file's 60 and is cut to the column's 50. The apostrophe would end a quoted SQL text if
        // the value were pasted in unescaped.
        const QString longName = QString("Больница им. О'Брайена ") + QString(32, QChar(u'ж'));
        // Three cases in one file: an entry with blank text and date fields, an entry without a
        // code, and a child of the first one that relies on ordinary values for the rest.
        WriteLpuFile(f->folder.file("LPU2013.DBF"),
                     {{{"NPP", "5"},
                       {"NPPPREV", "0"},
                       {"NAME", longName},
                       {"LEVEL", "3"},
                       {"OKFS", "16"},
                       {"FIO", ""},
                       {"KPP", ""},
                       {"D_BEG", "15.03.2010"},
                       {"D_END", ""},
                       {"DMP_DATE", "31.12.2012"},
                       {"GOSZAKAZ", "False"},
                       {"ADRESS", "ул. Ленина, д. 1"},
                       {"EXTRA", "ignored"}},
                      {{"NPP", ""}, {"NPPPREV", "0"}, {"NAME", "Без кода"}},
                      {{"NPP", "501"}, {"NPPPREV", "5"}, {"NAME", "Поликлиника"}}});
        // Answers the file dialog that the load action brings up; the name is taken off this list
        // when it is used.
        ui().fileNames << f->folder.file("LPU2013.DBF");

        QString statusAfterLoad;
        QPointer<QWidget> closedWindow;
        QRect closedGeometry;
        QRect newGeometry;
        QWidget* ownerOfNew = nullptr;
        QStringList topLevelOfNew;
        open(
            [&](TformViewLpu* form) {
                closedWindow = form;
                // a place of the user's own, on the screen
                const QSize room = form->screen()->availableGeometry().size() - QSize(80, 120);
                // The size is limited to the screen so that the window system has no cause to move
                // or shrink the window, which would spoil the comparison of the two places. On an
                // available area of 1024 by 768 the room is 944 by 648, and the window gets just
                // that.
                form->setGeometry(QRect(QPoint(30, 40), QSize(1100, 650).boundedTo(room)));
                closedGeometry = form->geometry();
                form->acLoadLpu->trigger();
                // The action returns after the load has ended, and the old window object still
                // exists here, so its status bar can be read at once.
                statusAfterLoad = form->StatusBar1->panelText(0);
            },
            [&](TformViewLpu* form) {
                ownerOfNew = form->parentWidget();
                newGeometry = form->geometry();
                topLevelOfNew = ColumnTexts(form->DataSource1, 1);
            });

        QCOMPARE(ui().texts(),
                 QStringList{"Справочник ЛПУ загружен успешно! Для продолжения нажмите ОК."});
        QVERIFY(
            f->folder.logTexts("tabelix.log")
                .contains("Справочник ЛПУ успешно загружен. Количество загруженных записей : 3"));
        QCOMPARE(statusAfterLoad, QString("Загружено записей : 3"));
        // Must come before the deferred deletes are delivered below: the QPointer still holds the
        // old window here and turns null once that window is destroyed.
        QCOMPARE(ownerOfNew, closedWindow.data()); // the new one stands in the closed one's place
        QCOMPARE(newGeometry, closedGeometry);
        // A test function runs outside an event loop of its own, so objects given to deleteLater()
        // would linger; this delivers their deletion now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(closedWindow.isNull()); // both windows are released
        QCOMPARE(formViewLpu, nullptr);
        // The entries 5 and the one without a code have the parent 0; 501 lies below 5 and is not
        // shown at the top.
        QCOMPARE(topLevelOfNew.size(), 2);
        QCOMPARE(f->committedCount("lpu"), 3);
        QCOMPARE(f->committedCount("lpu where npp = 9"), 0);

        QCOMPARE(stored("name", 5), longName.left(50));
        QCOMPARE(stored("level_ib", 5), QString("3"));
        QCOMPARE(stored("fs", 5), QString("16"));
        // A blank field of the file is stored as null, for texts as for the date D_END, and not as
        // an empty string.
        QCOMPARE(stored("fio", 5), QString("null"));
        QCOMPARE(stored("kpp", 5), QString("null"));
        QCOMPARE(stored("d_beg", 5), QString("2010-03-15"));
        QCOMPARE(stored("d_end", 5), QString("null"));
        QCOMPARE(stored("dmp_date", 5), QString("2012-12-31"));
        QCOMPARE(stored("goszakaz", 5), QString("False"));
        QCOMPARE(stored("adress", 5), QString("ул. Ленина, д. 1"));
        QCOMPARE(stored("nppprev", 501), QString("5"));
        // Every column the load writes holds a value of the record; the columns of the
        // catalogue that the file does not fill stay null.
        for (const LpuTransferField& field : LpuTransferFields()) {
            QVERIFY2(stored(field.column, 501) != "null", field.column);
        }
        for (const char* column : {"LEVL", "OKPO", "OKONX", "DMP_D", "DMP_D2", "DLO_D", "VED_D",
                                   "VED_D2", "PENS_D", "PENS_D2", "RAB_D", "RAB_D2"}) {
            QCOMPARE(stored(column, 501), QString("null"));
        }
        // An empty code is the entry 0, shown at the top level.
        QCOMPARE(stored("name", 0), QString("Без кода"));
        // The expected order is asked of the database, so the test does not depend on how its
        // collation sorts Cyrillic names.
        QCOMPARE(topLevelOfNew, QueryColumn(dm->IBDB, "select name from lpu where nppprev = 0 "
                                                      "order by name"));
    }

    void loadReplacesOrKeepsTheDirectory_data() {
        QTest::addColumn<QList<Values>>("records");
        QTest::addColumn<QString>("drop");
        QTest::addColumn<qint64>("rowsAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file with no records empties the directory")
            << QList<Values>{} << QString() << qint64(0)
            << "Справочник ЛПУ загружен успешно! Для продолжения нажмите ОК.";
        QTest::newRow("a file without OKFS is refused, the old rows stay")
            << QList<Values>{{{"NPP", "5"}}} << QString("OKFS") << qint64(1) << "OKFS";
        // The record 5 is acceptable and comes before the failing one, so it may already be
        // inserted when 70000 is refused. One row afterwards means that this insert was undone as
        // well as the emptying of the table.
        QTest::newRow("a value its column does not take rolls all back")
            << QList<Values>{{{"NPP", "5"}}, {{"NPP", "6"}, {"VTKU", "70000"}}} << QString()
            << qint64(1) << "VTKU";
    }
    void loadReplacesOrKeepsTheDirectory() {
        QFETCH(QList<Values>, records);
        QFETCH(QString, drop);
        QFETCH(qint64, rowsAfter);
        QFETCH(QString, message);
        QVERIFY(ExecuteSql(dm->IBDB, "insert into lpu (npp, nppprev, name) values (9, 0, 'Старое')",
                           true));
        WriteLpuFile(f->folder.file("lpu.dbf"), records, drop);
        ui().fileNames << f->folder.file("lpu.dbf");
        open([](TformViewLpu* form) { form->acLoadLpu->trigger(); });
        // Exactly one box in all cases, for success as for refusal; a refusal has to name the
        // field at fault.
        QCOMPARE(ui().messages.size(), 1);
        QVERIFY2(ui().messages[0].text.contains(message), qPrintable(ui().messages[0].text));
        QCOMPARE(f->committedCount("lpu"), rowsAfter);
        if (rowsAfter == 0) {
            QVERIFY(f->folder.logTexts("tabelix.log")
                        .contains("Справочник ЛПУ успешно загружен. Количество загруженных "
                                  "записей : 0"));
        } else {
            // The count of one row could also mean that the record 5 replaced the old row, so the
            // row itself is looked up.
            QCOMPARE(f->committedCount("lpu where npp = 9"), 1);
        }
    }

    void walkOpensTheLevelsBelowAnEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("secondTitles");
        QTest::addColumn<bool>("thirdLevel");
        QTest::newRow("the town divided into districts")
            << "27" << QStringList{"Код района", "Наименование района"} << true;
        QTest::newRow("a district of the region")
            << "1" << QStringList{"Код ЛПУ", "Наименование ЛПУ"} << false;
    }
    void walkOpensTheLevelsBelowAnEntry() {
        QFETCH(QString, entry);
        QFETCH(QStringList, secondTitles);
        QFETCH(bool, thirdLevel);
        loadSample();
        open([&](TformViewLpu* form) {
            QVERIFY(form->DBGridEh2->isHidden());
            QVERIFY(form->DBGridEh3->isHidden());
            QVERIFY(form->BitBtn4->isHidden());
            choose(form->DBGridEh1, entry);

            form->acUpViewLpu->trigger();
            QVERIFY(form->DBGridEh2->isVisible());
            QVERIFY(form->BitBtn4->isVisible());
            QCOMPARE(titles(form->DataSource2), secondTitles);
            QCOMPARE(form->DBGridEh2->accessibleName(), secondTitles.join(", "));
            QCOMPARE(ColumnTexts(form->DataSource2, 0),
                     QueryColumn(dm->IBDB, "select npp from lpu where nppprev = " + entry));
            QCOMPARE(form->focusWidget(), form->DBGridEh2);

            const QStringList children = ColumnTexts(form->DataSource2, 0);
            QVERIFY(children.size() >= 2);
            for (const QString& child : {children[0], children[1]}) {
                choose(form->DBGridEh2, child);
                form->acUpViewLpu->trigger();
                QCOMPARE(form->DBGridEh3->isVisible(), thirdLevel);
                // Below any other entry the second level stays as it is.
                QCOMPARE(ColumnTexts(form->DataSource2, 0), children);
                if (thirdLevel) {
                    QCOMPARE(titles(form->DataSource3),
                             (QStringList{"Код ЛПУ", "Наименование ЛПУ"}));
                    QCOMPARE(ColumnTexts(form->DataSource3, 0),
                             QueryColumn(dm->IBDB, "select npp from lpu where nppprev = " + child));
                    QVERIFY(form->DataSource3->rowCount() > 0);
                    QCOMPARE(form->focusWidget(), form->DBGridEh3);
                }
            }

            // The walk runs on statements of the window's own, not on the data module's.
            for (IbQuery* shared : {&dm->IBQuery1, &dm->IBQuery2, &dm->IBQuery3, &dm->IBQuery6}) {
                QVERIFY(!shared->active());
            }

            form->acDownViewLpu->trigger();
            QVERIFY(form->DBGridEh2->isHidden());
            QVERIFY(form->DBGridEh3->isHidden());
            QVERIFY(form->BitBtn4->isHidden());
            QCOMPARE(form->focusWidget(), form->DBGridEh1);
        });
    }

    // The walk by the keys and the mouse as a person makes it: Enter and a double click go
    // down as "Вперед" does, Backspace back as "Назад" does.
    void walkByKeysAndDoubleClick() {
        loadSample();
        open([&](TformViewLpu* form) {
            activate(form);
            choose(form->DBGridEh1, "27");
            form->DBGridEh1->setFocus();
            Press(form, Qt::Key_Return);
            QVERIFY(form->DBGridEh2->isVisible());
            QCOMPARE(form->focusWidget(), form->DBGridEh2);
            const QStringList districts = ColumnTexts(form->DataSource2, 0);
            QVERIFY(!districts.isEmpty());
            choose(form->DBGridEh2, districts[0]);
            Press(form, Qt::Key_Enter, Qt::KeypadModifier);
            QVERIFY(form->DBGridEh3->isVisible());
            // Pressed in the third level, a single Backspace closes both lower levels, as the
            // action does.
            Press(form, Qt::Key_Backspace);
            QVERIFY(form->DBGridEh2->isHidden());
            QVERIFY(form->BitBtn4->isHidden());
            QCOMPARE(form->focusWidget(), form->DBGridEh1);

            // Going down from another entry after the way back shows that the second level is
            // filled anew and does not keep the districts of 27.
            choose(form->DBGridEh1, "1");
            DoubleClick(form->DBGridEh1);
            QVERIFY(form->DBGridEh2->isVisible());
            QCOMPARE(ColumnTexts(form->DataSource2, 0),
                     QueryColumn(dm->IBDB, "select npp from lpu where nppprev = 1"));
            // Neither Enter nor the double click may act as a confirmation that closes the window.
            QVERIFY(form->isVisible());
        });
    }

    // init() leaves the table without rows, so there is no current entry to go down from. The
    // titles must be there all the same.
    void walkOnAnEmptyDirectoryDoesNothing() {
        open([](TformViewLpu* form) {
            QCOMPARE(form->DataSource1->rowCount(), 0);
            QCOMPARE(titles(form->DataSource1),
                     (QStringList{"Код ЛПУ", "Название города(района)"}));
            form->acUpViewLpu->trigger();
            QVERIFY(form->DBGridEh2->isHidden());
            QVERIFY(form->BitBtn4->isHidden());
        });
        QCOMPARE(ui().messages.size(), 0);
    }

    void aFailingQueryShowsNoRows() {
        loadSample();
        // A prepared statement keeps its table from being dropped: the window of the load is
        // released with its statements.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(ExecuteSql(dm->IBDB, "drop table lpu", true));
        open([](TformViewLpu* form) {
            QCOMPARE(form->DataSource1->rowCount(), 0);
            QCOMPARE(titles(form->DataSource1),
                     (QStringList{"Код ЛПУ", "Название города(района)"}));
            form->DBGridEh1->horizontalHeader()->sectionClicked(0);
            QCOMPARE(form->DataSource1->rowCount(), 0);
        });
        QCOMPARE(ui().messages.size(), 0);
        // Both the showing and the re-ordering are logged.
        const QString log = f->folder.logTexts("morvena.log").join('\n');
        QVERIFY2(log.contains("order by name") && log.contains("order by npp"), qPrintable(log));
    }

    void theSampleFileIsInCodePage866() {
        WriteSampleLpuDirectory(f->folder.path());
        QFile file(f->folder.file("lpu.dbf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(uchar(file.read(32).at(29)), uchar(0x26)); // the language byte of code page 866
        // Closed before loadSample() writes the same file again.
        file.close();
        loadSample();
        QCOMPARE(QueryColumn(dm->IBDB, "select name from lpu where npp = 27 and nppprev = 0"),
                 QStringList{"г. Тальминск"});
        // This name carries Cyrillic letters, the number sign and an apostrophe, so it shows that
        // both the code page and the quoting survive the way into the table.
        QCOMPARE(QueryColumn(dm->IBDB, "select name from lpu where npp = 2731"),
                 QStringList{"Городская больница № 7 им. О'Брайена"});
    }

    void titleClickTogglesTheOrderOfTheTopLevel() {
        loadSample();
        const QStringList byName =
            QueryColumn(dm->IBDB, "select npp from lpu where nppprev = 0 order by name");
        const QStringList byCode =
            QueryColumn(dm->IBDB, "select npp from lpu where nppprev = 0 order by npp");
        QVERIFY(byName != byCode);
        open([&](TformViewLpu* form) {
            QHeaderView* header = form->DBGridEh1->horizontalHeader();
            auto click = [header](int section) {
                QTest::mouseClick(
                    header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
            };
            QCOMPARE(ColumnTexts(form->DataSource1, 0), byName);
            QCOMPARE(form->DBGridEh1->columnWidth(1), 350);
            // Which title is clicked does not matter.
            for (int section : {1, 0, 0, 1}) {
                const bool wasByName = ColumnTexts(form->DataSource1, 0) == byName;
                click(section);
                QCOMPARE(ColumnTexts(form->DataSource1, 0), wasByName ? byCode : byName);
                QCOMPARE(titles(form->DataSource1),
                         (QStringList{"Код ЛПУ", "Название города(района)"}));
                QCOMPARE(form->DBGridEh1->columnWidth(1), 350);
            }
            QCOMPARE(form->tree().topLevel.sqlText(),
                     QString("select npp, name from lpu where nppprev = 0 order by name"));
        });
    }

    void keysWorkOnTheWindow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("inSecondGrid");
        QTest::newRow("F5 in the top level") << int(Qt::Key_F5) << false;
        QTest::newRow("F5 in the second level") << int(Qt::Key_F5) << true;
        QTest::newRow("Esc in the top level") << int(Qt::Key_Escape) << false;
        QTest::newRow("Esc in the second level") << int(Qt::Key_Escape) << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << false;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
    }
    void keysWorkOnTheWindow() {
        QFETCH(int, key);
        QFETCH(bool, inSecondGrid);
        loadSample();
        // A file that is not there: the load, once asked for, refuses it with a box.
        ui().fileNames << f->folder.file("missing.dbf");
        bool stillShown = false;
        f->window->show(); // the window as the user has it: over the main window, with the focus
        open([&](TformViewLpu* form) {
            activate(form);
            QWidget* target = form->DBGridEh1;
            // The second grid is hidden until an entry is opened, and a hidden widget cannot take
            // the focus, so the walk to 27 comes first.
            if (inSecondGrid) {
                choose(form->DBGridEh1, "27");
                form->acUpViewLpu->trigger();
                target = form->DBGridEh2;
            }
            target->setFocus();
            QTest::keyClick(target, Qt::Key(key),
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // Read inside the driver, while the form is sure to exist; Esc closes it before
            // keyClick() returns.
            stillShown = form->isVisible();
        });
        // A queued name that is gone proves that the load asked for a file. With F5 the missing
        // file then gives one box; with the other keys the name stays queued and no box appears.
        const bool asked = ui().fileNames.isEmpty();
        QCOMPARE(asked, key == Qt::Key_F5);
        QCOMPARE(ui().messages.size(), asked ? 1 : 0);
        QCOMPARE(stillShown, key != Qt::Key_Escape);
    }

    void aRunningLoadKeepsTheWindowAndRefusesASecondLoad() {
        {
            // The block ends the table's life, and with it the hold on the file, before the window
            // loads it.
            DbfTable table;
            table.setOemTranslate(true);
            table.create(f->folder.file("lpu.dbf"), LpuDirectoryFileFields());
            // The codes run from 1000 to 1399, all at the top level. The number of records gives
            // the load enough work for the timer below to fire while it is still running.
            for (int i = 0; i < 400; ++i) {
                AppendLpuDirectoryRecord(table, 1000 + i, 0, QString("Учреждение %1").arg(i));
            }
        }
        // The first name serves the load started by the action. The second would be taken by
        // another load, so finding it still queued at the end proves that F5 was refused.
        ui().fileNames << f->folder.file("lpu.dbf") << f->folder.file("second.dbf");
        bool loadingAtKeys = false;
        bool shownAfterKeys = false;
        bool shownAfterClose = false;
        bool reopened = false;
        f->window->show();
        open(
            [&](TformViewLpu* form) {
                activate(form);
                // Has to be set before the action is triggered, since trigger() returns only after
                // the load. The timer then fires from the event handling during the load, which is
                // when the keys and the close request are tried.
                QTimer::singleShot(0, form, [&, form] {
                    loadingAtKeys = form->loading() && DirectoryLoadRunning();
                    QTest::keyClick(form->DBGridEh1, Qt::Key_Escape);
                    QTest::keyClick(form->DBGridEh1, Qt::Key_F5);
                    shownAfterKeys = form->isVisible();
                    form->close();
                    shownAfterClose = form->isVisible();
                });
                form->acLoadLpu->trigger();
            },
            [&](TformViewLpu*) { reopened = true; });
        // All four flags start as false, so a timer that never fired, or fired when the load was
        // over, fails here instead of passing unnoticed.
        QVERIFY(loadingAtKeys);
        QVERIFY(shownAfterKeys);
        QVERIFY(shownAfterClose);
        QVERIFY(reopened);
        QCOMPARE(ui().fileNames, QStringList{f->folder.file("second.dbf")});
        // The keys and the close request in the middle of the load cost no records: all 400 are
        // committed.
        QCOMPARE(f->committedCount("lpu"), 400);
    }
};

QTEST_MAIN(TestViewLpu)
#include "test_viewlpu.moc"
