// The Section I entry window on a real database with the sample template: forming a form
// (new and found again), the grid, saving with the two checks, the form reopened from the
// list, and the refusals that store nothing. The system's locale is Russian here, so numbers
// are written with the decimal comma.

#include "DataModuleFixture.h"
#include "DbfFileReader.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "PeriodBoxes.h"
#include "PrintTemplates_unit.h"
#include "Schema_unit.h"
#include "SentValues.h"
#include "Spreadsheet_unit.h"
#include "StatusBarWindow.h"
#include "Strings_unit.h"
#include "WorkbookReader.h"
#include "dm_unit.h"
#include "form_EnterRazdel1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

namespace {

const char* const Rule1 = "Неверный ввод !!! Строка 02 должна быть равна сумме строк 03 и 04 !!!";
const char* const Rule2 = "Неверный ввод !!! Строка 07 должна быть меньше или равна строке 06 !!!";
// The text of the box alone: the log gets "Данные сохранены." without the request for a key, so
// rules() compares the log with a shorter text.
const char* const Saved = "Данные сохранены. Нажмите любую клавишу...";

} // namespace

class TestEnterRazdel1 : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;

    RecordingInteraction& ui() { return f->folder.ui(); }
    QStringList log() { return f->folder.logTexts(MainLogName); }

    // What the list hands to the window the test opens next.
    TEditRequest request;

    // Opens the window by the modal pattern and lets `drive` act in it as the person.
    void open(const std::function<void(TformEnterRazdel1*)>& drive) {
        DriveNextModal<TformEnterRazdel1>(ui(), drive);
        ShowModalForm(formEnterRazdel1, f->window.get(), request);
        QCOMPARE(formEnterRazdel1, nullptr);
    }
    static void choose(TformEnterRazdel1* form, const QString& month, const QString& year,
                       const QString& smo) {
        form->ComboBox1->setEditText(month);
        form->ComboBox2->setEditText(year);
        form->RxDBComboBox1->setCurrentIndex(form->RxDBComboBox1->findText(smo));
    }
    static void type(TformEnterRazdel1* form, int line, const QString& text) {
        QVERIFY(form->DataSource4->setData(form->DataSource4->index(line + 1, 2), text));
    }

private slots:
    void init() {
        f = std::make_unique<DataModuleFixture>();
        QVERIFY_SQL(*f, f->startDataModule(true));
        for (const QList<QVariant>& row :
             QList<QList<QVariant>>{{12, "Росгосстрах-Тальминск", "Fa"},
                                    {7, "О'Кей-Мед", "Fa"},
                                    {3, "Альфа-Страхование", "Tr"}}) {
            f->exec("insert into smo (smo_id, name, prizn_old) values (:ID, :NAME, :OLD)", row);
        }
        f->exec(
            "insert into lpuinfo (tiporg, org_id, name) values (1, 501, 'Абазинская больница')");
        request = TEditRequest();
        ui().messages.clear();
    }
    void cleanup() {
        request = TEditRequest();
        // every file written is one the summary of the month takes
        const QStringList refused = RefusedSentValues(f->folder.path());
        f.reset();
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
    }

    void shownForANewForm() {
        open([&](TformEnterRazdel1* form) {
            QCOMPARE(form->windowTitle(), QString("Ввод данных для I раздела"));
            // the month a user reports on: the one before this one
            const QDate reported = Today().addMonths(-1);
            QCOMPARE(form->ComboBox1->currentText(), MonthNames()[reported.month() - 1]);
            QCOMPARE(form->ComboBox1->count(), 12);
            QCOMPARE(form->ComboBox2->currentText(), QString::number(reported.year()));
            QCOMPARE(form->ComboBox2->itemText(form->ComboBox2->count() - 1), QString("2040"));
            // the active companies only (the fund's own row among them), by name
            QStringList names;
            for (int i = 0; i < form->RxDBComboBox1->count(); ++i) {
                names << form->RxDBComboBox1->itemText(i);
            }
            QCOMPARE(names, (QStringList{"О'Кей-Мед", "Росгосстрах-Тальминск", "ТРВТКУ"}));
            QCOMPARE(form->RxDBComboBox1->currentIndex(), 0);
            QVERIFY(!form->RxDBComboBox1->isEditable());
            // the period is shown by the month and year boxes alone
            for (const QLineEdit* edit : form->findChildren<QLineEdit*>()) {
                QVERIFY(edit == form->ComboBox1->lineEdit() ||
                        edit == form->ComboBox2->lineEdit() || edit->isHidden());
            }
            QVERIFY(form->BitBtn1->isVisible());
            QCOMPARE(form->DataSource4->rowCount(), 0);
            QCOMPARE(form->acCreateRazdel1->shortcut(), QKeySequence(Qt::Key_F2));
            QCOMPARE(form->acSaveRazdel1->shortcut(), QKeySequence(Qt::Key_F4));
            QCOMPARE(form->acPrintRazdel1->shortcut(), QKeySequence(Qt::Key_F5));
            QCOMPARE(form->BitBtn3->text(), QString("Печать (F5)"));
            QCOMPARE(form->findChild<QAction*>("acFileRazdel1")->shortcut(),
                     QKeySequence(Qt::Key_F6));
            // F6 has its button, named by whom the file is for, beside the others
            QCOMPARE(form->acFileRazdel1->text(), QString("Записать в файл (F6)"));
            QCOMPARE(form->BitBtn4->text(), QString("Файл для ВТКУ (F6)"));
            QCOMPARE(form->BitBtn4->accessibleName(), QString("Файл для ВТКУ (F6)"));
            QVERIFY(form->BitBtn4->isVisible());
            QCOMPARE(form->BitBtn4->y(), form->BitBtn3->y());
            QVERIFY(form->BitBtn4->width() >=
                    form->BitBtn4->fontMetrics().horizontalAdvance(form->BitBtn4->text()));
            int triggered = 0;
            connect(form->acFileRazdel1, &QAction::triggered, form, [&] { ++triggered; });
            QTest::mouseClick(form->BitBtn4, Qt::LeftButton);
            QCOMPARE(triggered, 1);
            // nothing is formed yet: the action says so
            QCOMPARE(ui().texts().size(), 1);
            QVERIFY(ui().texts()[0].startsWith("Отчетная форма не сформирована."));
            ui().messages.clear();
        });
        QVERIFY(ui().messages.isEmpty());
    }

    void formingNewThenFound() {
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "Росгосстрах-Тальминск");
            Press(form, Qt::Key_F2);
            QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join("\n")));
            QCOMPARE(f->committedCount("rp_rep"), 1);
            QCOMPARE(f->committedCount("rp_cell"), 34);
            const QString guid = form->CurrentGuid;
            QCOMPARE(f->stored("select guid from rp_rep where smo_id = 12 and org_id = 501"),
                     QStringList{guid});
            QCOMPARE(f->stored("select date_strok from rp_rep"), QStringList{"Март 2013"});
            const QString lookup = "select guid from rp_rep where org_id = 501 and trep_id = 1 "
                                   "and db = '01.03.2013' and smo_id = 12";
            QCOMPARE(log().last(), "Данные на дату не найдены. Создаем " + lookup);
            QCOMPARE(form->Period.text(), QString("01.03.2013"));
            QCOMPARE(form->RowCount, 11);
            QCOMPARE(form->ColCount, 3);
            QCOMPARE(form->OrgId, 501);
            QCOMPARE(form->SmoId, 12);
            QCOMPARE(form->SmoName, QString("Росгосстрах-Тальминск"));
            QVERIFY(form->BitBtn1->isHidden());
            QCOMPARE(form->DataSource4->text(2, 0),
                     QString("Поступило обращений застрахованных лиц, всего"));
            QCOMPARE(form->DataSource4->text(3, 1), QString("02"));

            // the same combination again (F2 still works with its button hidden)
            type(form, 2, "15"); // not saved: asked about, and dropped by the new forming
            ui().answers << Interaction::Button::No;
            Press(form, Qt::Key_F2);
            QCOMPARE(ui().texts(), QStringList{"Введенные значения не сохранены. Сохранить их?"});
            ui().messages.clear();
            QCOMPARE(log().last(), "Данные за период найдены " + lookup);
            QCOMPARE(form->CurrentGuid, guid);
            QCOMPARE(f->committedCount("rp_rep"), 1);
            QCOMPARE(f->committedCount("rp_cell"), 34);
            QCOMPARE(form->DataSource4->text(3, 2), QString());

            // another company is another form
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            QVERIFY(form->CurrentGuid != guid);
            QCOMPARE(form->SmoId, 7);
            QCOMPARE(f->committedCount("rp_rep"), 2);
        });
        QVERIFY(ui().messages.isEmpty());
    }

    // A form that cannot be created leaves nothing behind and the window on the form it showed.
    void failedCreationKeepsTheFormShown() {
        f->exec("create exception razdel1_test 'refused'");
        f->exec("create trigger rp_cell_refuse for rp_cell before insert as begin "
                "if (new.r = 0 and new.v = '12') then exception razdel1_test; end");
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            const QString shown = form->CurrentGuid;
            type(form, 2, "15");
            type(form, 3, "15");
            choose(form, "Март", "2013", "Росгосстрах-Тальминск");
            // the values typed are dropped for the other form, which then cannot be formed
            ui().answers << Interaction::Button::No;
            Press(form, Qt::Key_F2);
            QCOMPARE(ui().messages.size(), 2);
            QCOMPARE(ui().texts()[0], QString("Введенные значения не сохранены. Сохранить их?"));
            QVERIFY2(ui().messages[1].text.startsWith(
                         "Ошибка при выполнении запроса : insert into rp_cell"),
                     qPrintable(ui().texts()[1]));
            QVERIFY(ui().messages[1].text.contains("refused"));
            QVERIFY(log().contains(ui().messages[1].text.section('\n', 0, 0)));
            QCOMPARE(f->stored("select smo_id from rp_rep"), QStringList{"7"});
            QCOMPARE(f->stored("select count(*) from rp_cell"), QStringList{"34"});
            QCOMPARE(form->CurrentGuid, shown);
            // the boxes name the form the grid still holds
            QCOMPARE(form->RxDBComboBox1->currentText(), QString("О'Кей-Мед"));
            QCOMPARE(form->SmoId, 7);
            QCOMPARE(form->DataSource4->text(3, 2), QString("15"));
            QVERIFY(dm->IBTable1.active());
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts().last(), QString(Saved));
        });
        QCOMPARE(f->committedCount("rp_rep"), 1);
        QCOMPARE(f->committedCount("rp_cell where r = 4 and c = 3 and v = '15'"), 1);
    }

    // The cursor starts on line 01's value, after F2 and when a form opens from the list; the
    // header rows and the columns of names and line numbers take nothing typed.
    void cursorStartsOnLine01AndTheHeaderIsKept() {
        QString guid;
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            guid = form->CurrentGuid;
            TDBGridEh* grid = form->DBGridEh1;
            QCOMPARE(grid->currentIndex(), form->DataSource4->index(2, 2));
            QCOMPARE(QApplication::focusWidget(), grid);
            for (int column = 0; column < 3; ++column) {
                QVERIFY(!(form->DataSource4->flags(form->DataSource4->index(0, column)) &
                          Qt::ItemIsEditable));
                QVERIFY(!(form->DataSource4->flags(form->DataSource4->index(1, column)) &
                          Qt::ItemIsEditable));
            }
            // typed from the header cell a user may have moved to
            grid->setCurrentIndex(form->DataSource4->index(0, 0));
            Press(form, Qt::Key_Tab);
            Press(form, Qt::Key_Tab);
            Press(form, Qt::Key_1);
            Press(form, Qt::Key_0);
            Press(form, Qt::Key_Return);
            Press(form, Qt::Key_F4);
            QCOMPARE(form->DataSource4->text(0, 2), QString("Значение"));
        });
        QCOMPARE(f->stored("select v from rp_cell where r = 1 and c = 3"), QStringList{"Значение"});
        QCOMPARE(f->stored("select count(*) from rp_cell where v = '10'"), QStringList{"0"});

        // and F2 then the keys typed at once go into line 01
        ui().messages.clear();
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            Press(form, Qt::Key_1);
            Press(form, Qt::Key_0);
            Press(form, Qt::Key_Return);
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{Saved});
        });
        QCOMPARE(f->stored("select v from rp_cell where r = 3 and c = 3"), QStringList{"10"});
        QCOMPARE(f->stored("select v from rp_cell where r = 1 and c = 3"), QStringList{"Значение"});

        ui().messages.clear();
        request = {true, TPeriod(QDate(2013, 3, 1)), "О'Кей-Мед", "Март 2013", guid};
        open([&](TformEnterRazdel1* form) {
            QCOMPARE(form->CurrentGuid, guid);
            QCOMPARE(form->DBGridEh1->currentIndex(), form->DataSource4->index(2, 2));
            QCOMPARE(form->focusWidget(), form->DBGridEh1);
        });
    }

    // Besides sizes and colours this checks that the grid takes its columns from the template and
    // not from the scratch table, which is given a fourth column here.
    void gridGeometryAndColours() {
        // a scratch table wider than the form: the grid still shows the form's columns only
        f->exec("alter table tmp add p4 varchar(255)");
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            TDBGridEh* grid = form->DBGridEh1;
            QCOMPARE(form->DataSource4->columnCount(), 3);
            QCOMPARE(form->DataSource4->rowCount(), 11);
            QVERIFY(grid->horizontalHeader()->isHidden());
            QVERIFY(grid->verticalHeader()->isHidden());
            for (int r = 0; r < 11; ++r) {
                QCOMPARE(grid->rowHeight(r), 40);
            }
            QCOMPARE(grid->columnWidth(0), 300);
            QCOMPARE(grid->columnWidth(1), 200);
            QCOMPARE(grid->columnWidth(2), 300);
            const QAbstractItemModel* model = grid->model();
            QCOMPARE(model->data(model->index(5, 2), Qt::TextAlignmentRole).toInt(),
                     int(Qt::AlignCenter));
            QVERIFY(!(model->flags(model->index(5, 0)) & Qt::ItemIsEditable));
            QVERIFY(!(model->flags(model->index(5, 1)) & Qt::ItemIsEditable));
            QVERIFY(model->flags(model->index(5, 2)) & Qt::ItemIsEditable);
            // The flags only keep the grid from opening an editor. The model has to refuse the
            // write as well, because a paste reaches it without one.
            QVERIFY(!form->DataSource4->setData(model->index(5, 0), "changed"));
            QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("Значение"));
            QVERIFY(grid->accessibleName().contains("Наименование показателя"));

            // painted: header rows blue, the selected cell of a later row red, others plain
            grid->setCurrentIndex(model->index(4, 2));
            // The new selection is handled before the picture is taken. All colours are then read
            // from this one picture, so the selected row stays the same for every cell compared.
            QCoreApplication::processEvents();
            const QImage image = grid->viewport()->grab().toImage();
            // the colour of most of a cell's pixels (its text and frame aside)
            const auto at = [&](int row, int column) {
                // The cell's rectangle and the picture share the viewport's coordinates, which
                // holds while one pixel of the picture is one unit of the widget. The cells asked
                // for have to lie inside the visible part of the grid.
                const QRect cell = grid->visualRect(model->index(row, column));
                QMap<QRgb, int> counts;
                for (int y = cell.top(); y <= cell.bottom(); ++y) {
                    for (int x = cell.left(); x <= cell.right(); ++x) {
                        ++counts[image.pixel(x, y)];
                    }
                }
                // Starts from a colour with no count: value() gives 0 for a missing key, so the
                // first colour met replaces it. With 9000 background pixels and 400 of text, the
                // background wins.
                QRgb most = 0;
                for (auto it = counts.begin(); it != counts.end(); ++it) {
                    if (it.value() > counts.value(most)) {
                        most = it.key();
                    }
                }
                return QColor(most);
            };
            QCOMPARE(at(0, 0), QColor(0, 0, 255));
            QCOMPARE(at(1, 2), QColor(0, 0, 255));
            QCOMPARE(at(4, 2), QColor(255, 0, 0));
            // An unselected row keeps the ordinary background, whose exact colour depends on the
            // style in use. The check therefore only rules out the two special colours.
            QVERIFY(at(5, 2) != QColor(255, 0, 0) && at(5, 2) != QColor(0, 0, 255));

            // The drawing rule is asked directly for what a picture cannot show well: the font.
            // The header's style goes before the selection's, so row 1 stays yellow, 12 points and
            // upright though it is passed as selected.
            const auto header = TformEnterRazdel1::DBGridEh1DrawColumnCell(1, true);
            QCOMPARE(header.text, QColor(255, 255, 0));
            QCOMPARE(header.pointSize, 12);
            QVERIFY(header.bold && !header.italic);
            const auto selected = TformEnterRazdel1::DBGridEh1DrawColumnCell(3, true);
            QCOMPARE(selected.pointSize, 10);
            QVERIFY(selected.bold && selected.italic);
            // A plain row asks for no style of its own and is left to the grid's normal drawing.
            QVERIFY(!TformEnterRazdel1::DBGridEh1DrawColumnCell(3, false).custom);
        });
    }

    // A database made by an earlier version has a scratch table that every connection
    // shares: the first forming makes it anew as each connection's own, and the start-up
    // maintenance leaves that kind as it is.
    void sharedScratchTableOfAnEarlierVersionIsMadeAnew() {
        f->exec("drop table tmp");
        f->exec("create table tmp (p1 varchar(255), p2 varchar(255), p3 varchar(255))");
        f->exec("insert into tmp (p1) values ('left by another desk')");
        QCOMPARE(f->stored("select rdb$relation_type from rdb$relations "
                           "where rdb$relation_name = 'TMP'"),
                 QStringList{"0"});
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join("\n")));
            QCOMPARE(form->DataSource4->rowCount(), 11);
            type(form, 2, "15");
            type(form, 3, "15");
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{Saved});
        });
        QCOMPARE(f->stored("select rdb$relation_type from rdb$relations "
                           "where rdb$relation_name = 'TMP'"),
                 QStringList{"4"});
        StartupMaintenance(dm->IBDB, StatusBarWindow(f->StatusBar2, f->window.get(),
                                                     StatusBarWindow::Bar::ShownWhileLoading));
        QCOMPARE(f->stored("select rdb$relation_type from rdb$relations "
                           "where rdb$relation_name = 'TMP'"),
                 QStringList{"4"});
    }

    // The template asks for 5 columns and 12 rows, while the scratch table has columns for 3.
    // Forming has to add the missing ones before the grid can open on it.
    void widerTemplateWidensTheScratchTable() {
        f->exec("update rp_trep set tcols = 5, trows = 12 where otype = 1");
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join("\n")));
            QCOMPARE(form->DataSource4->columnCount(), 5);
            QCOMPARE(form->DataSource4->rowCount(), 12);
            QCOMPARE(form->DBGridEh1->columnWidth(4), 300);
            // cells the template lacks show empty; a save gives them rows
            type(form, 10, "7");
            // The corner cell, row 11 and column 4, is stored as r = 12 and c = 5. The template
            // has no cell for it, so the save must insert a row where an update alone would change
            // nothing.
            QVERIFY(form->DataSource4->setData(form->DataSource4->index(11, 4), "новая"));
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{Saved});
        });
        // Read by the stored position, which is one more than the model's in both directions.
        QCOMPARE(f->stored("select v from rp_cell where r = 12 and c = 5"), QStringList{"новая"});
        // The save fills the whole rectangle and not just the two cells typed: 12 × 5 = 60 cells
        // and the r = 0 row make 61.
        QCOMPARE(f->stored("select count(*) from rp_cell"),
                 QStringList{QString::number(12 * 5 + 1)});
    }

    void rules_data() {
        QTest::addColumn<QStringList>("lines"); // lines 02, 03, 04, 06, 07
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("stored"); // the lines as stored
        const auto row = [](const char* name, const QStringList& lines, const QString& message,
                            const QStringList& stored = {}) {
            QTest::newRow(name) << lines << message << (stored.isEmpty() ? lines : stored);
        };
        row("both hold", {"15", "10", "5", "8", "8"}, Saved);
        row("decimal comma", {"15,5", "10,25", "5,25", "", ""}, Saved);
        row("all empty", {"", "", "", "", ""}, Saved);
        row("rounded to four decimals", {"0", "0,00004", "", "", ""}, Saved);
        row("rounded up to one ten-thousandth", {"0,0001", "0,00006", "", "", ""}, Saved);
        row("rule 1 broken, rule 2 not looked at", {"16", "10", "5", "5", "6"}, Rule1);
        row("rule 2 broken", {"15", "10", "5", "5", "6"}, Rule2);
        row("a fraction breaks rule 2", {"", "", "", "5", "5,0001"}, Rule2);
        row("a decimal point as well as a comma", {"15.5", "10", "5,5", "", ""}, Saved,
            {"15,5", "10", "5,5", "", ""});
    }
    void rules() {
        QFETCH(QStringList, lines);
        QFETCH(QString, message);
        QFETCH(QStringList, stored);
        const QList<int> numbers{2, 3, 4, 6, 7};
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            for (int i = 0; i < numbers.size(); ++i) {
                type(form, numbers[i], lines[i]);
            }
            type(form, 9, "1500,5"); // line 09, after the rules' lines
            form->DBGridEh1->setCurrentIndex(form->DataSource4->index(6, 2));
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{message});
            // the scratch table stays open under the grid, which keeps its cell on a failure
            QVERIFY(dm->IBTable1.active());
            QCOMPARE(form->DBGridEh1->currentIndex().row(), message == Saved ? 2 : 6);
            // stored, and what the checks found shows beside it
            QVERIFY(!form->windowTitle().contains("несохраненные"));
            QCOMPARE(form->Label3->text(), message == Saved
                                               ? QString("Статус ошибочности: Ошибок нет")
                                               : "Статус ошибочности: Есть ошибки — " + message);
        });
        // every cell is written and committed whatever the checks said
        for (int i = 0; i < numbers.size(); ++i) {
            QCOMPARE(f->committedCount(QString("rp_cell where r = %1 and c = 3 and "
                                               "coalesce(v, '') = '%2'")
                                           .arg(numbers[i] + 2)
                                           .arg(stored[i])),
                     1);
        }
        QCOMPARE(f->committedCount("rp_cell where r = 11 and c = 3 and v = '1500,5'"), 1);
        QCOMPARE(log().last(), message == Saved ? QString("Данные сохранены.") : message);
        // the error status is stored with the cells
        QCOMPARE(f->committedCount(
                     QString("rp_rep where status = 1 and err = %1").arg(message == Saved ? 2 : 3)),
                 1);
    }

    // A form stored by an earlier version keeps its texts: a line 01 of "1 000,5" shows as it
    // was stored and F4 still refuses it as no number; typed again, the same text is taken in
    // its one form and saved.
    void earlierTextOfANumberIsMendedByTypingIt() {
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
        });
        f->exec("update rp_cell set v = '1 000,5' where r = 3 and c = 3");
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            QCOMPARE(form->DataSource4->text(2, 2), QString("1 000,5"));
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts(),
                     QStringList{"Неверный ввод !!! В строке 01 должно быть число !!!"});
            type(form, 1, "1 000,5");
            QCOMPARE(form->DataSource4->text(2, 2), QString("1000,5"));
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts().last(), QString(Saved));
        });
        QCOMPARE(f->stored("select v from rp_cell where r = 3 and c = 3"), QStringList{"1000,5"});
    }

    // A number typed into line 01 and taken by Enter shows at once in the form it is stored
    // in, and F4 stores that form; a text that is no number is refused in the cell, the box
    // naming the line and saying what a number looks like, and is not stored.
    void typedNumberTakesItsOneForm_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::addColumn<bool>("byF4");      // the editor left open and F4 pressed
        QTest::newRow("a blank between the groups") << "1 000,5"
                                                    << "1000,5" << false;
        QTest::newRow("a blank between the groups, saved from the editor") << "1 000,5"
                                                                           << "1000,5" << true;
        QTest::newRow("a no-break space between the groups")
            << QString("1") + QChar(0x00A0) + "000,5"
            << "1000,5" << false;
        QTest::newRow("a letter") << "12a" << QString() << false;
    }
    void typedNumberTakesItsOneForm() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, byF4);
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            TDBGridEh* grid = form->DBGridEh1;
            const QModelIndex line01 = form->DataSource4->index(2, 2);
            QCOMPARE(grid->currentIndex(), line01);
            Press(form, Qt::Key_Return); // opens the cell's editor
            for (const QChar key : typed) {
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                                    QString(key), Qt::NoModifier);
            }
            auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(line01));
            QVERIFY(editor);
            QCOMPARE(editor->text(), typed);
            if (byF4) {
                Press(form, Qt::Key_F4);
                QCOMPARE(ui().texts(), QStringList{Saved});
                QCOMPARE(grid->model()->data(line01).toString(), stored);
                return;
            }
            Press(form, Qt::Key_Return);
            if (!stored.isEmpty()) {
                QTRY_VERIFY(!grid->indexWidget(line01));
                QCOMPARE(grid->model()->data(line01).toString(), stored);
                QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join("\n")));
            } else {
                QTRY_COMPARE(ui().messages.size(), 1);
                const QString text = ui().messages[0].text;
                QCOMPARE(text, "Значение ячейки (строка 01, графа 3) не принято: здесь должно "
                               "быть число, а \"" +
                                   typed + "\" - не число. " + NumberLooks);
                QCOMPARE(log().last(), text);
                QTRY_VERIFY(qobject_cast<QLineEdit*>(grid->indexWidget(line01)));
                editor = qobject_cast<QLineEdit*>(grid->indexWidget(line01));
                QCOMPARE(editor->text(), typed);
                QCOMPARE(form->DataSource4->text(2, 2), QString());
                Press(form, Qt::Key_Escape); // leaves the cell as it was
                QVERIFY(!grid->indexWidget(line01));
            }
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts().last(), QString(Saved));
        });
        QCOMPARE(f->stored("select coalesce(v, '') from rp_cell where r = 3 and c = 3"),
                 QStringList{stored});
    }

    // A block copied from Calc, whose cells show "1 000,50" with a no-break space, goes in in
    // the one form; a block with a value that is no number goes in not at all, the box naming
    // its cell and saying what a number looks like.
    void pastedNumbersTakeTheirOneForm() {
        const QString nbsp(QChar(0x00A0));
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            TDBGridEh* grid = form->DBGridEh1;
            const auto cell = [&](int row) { return form->DataSource4->index(row, 2); };
            grid->setFocus();
            QApplication::clipboard()->setText("1" + nbsp + "000,50\r\n2.5\r\n+2,5\r\n");
            QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
            QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join("\n")));
            QCOMPARE(grid->model()->data(cell(2)).toString(), QString("1000,50"));
            QCOMPARE(grid->model()->data(cell(3)).toString(), QString("2,5"));
            QCOMPARE(grid->model()->data(cell(4)).toString(), QString("2,5"));

            QApplication::clipboard()->setText("1" + nbsp + "000\r\n12a\r\n");
            grid->setCurrentIndex(cell(7)); // line 06
            QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(ui().texts(),
                     QStringList{"Значения из буфера обмена не вставлены, ни одна ячейка не "
                                 "изменена:\nстрока 07, графа 3: здесь должно быть число, а "
                                 "\"12a\" - не число.\n" +
                                 QString(NumberLooks)});
            QCOMPARE(form->DataSource4->text(7, 2), QString());
            QCOMPARE(form->DataSource4->text(8, 2), QString());
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts().last(), QString(Saved));
        });
        QCOMPARE(f->stored("select coalesce(v, '') from rp_cell where c = 3 and r between 3 and 9 "
                           "order by r"),
                 (QStringList{"1000,50", "2,5", "2,5", "", "", "", ""}));
    }

    void openEditorIsSavedToo() {
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            TDBGridEh* grid = form->DBGridEh1;
            grid->setCurrentIndex(form->DataSource4->index(3, 2));
            grid->edit(grid->currentIndex());
            // indexWidget() gives the open editor of a cell and null when there is none. The tests
            // below use it in both senses, to get hold of the editor and to show that it has
            // closed.
            auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
            QVERIFY(editor);
            // typed where it will stand: centred, as the cells are
            QCOMPARE(editor->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            editor->setText("16");
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{Rule1});
        });
        QCOMPARE(f->stored("select v from rp_cell where r = 4 and c = 3"), QStringList{"16"});
    }

    // A text the code page cannot hold is refused where it is typed, with its place and its
    // characters named; "€" and "№" are in the code page and stay (in a column after the
    // third, where texts are not read as numbers).
    void textOutsideTheCodePageIsRefused() {
        f->exec("update rp_trep set tcols = 4 where otype = 1");
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            type(form, 2, "15");
            QVERIFY(!form->DataSource4->setData(form->DataSource4->index(3, 2), "✓ 15 😀"));
            QCOMPARE(ui().messages.size(), 1);
            const QString text = ui().messages[0].text;
            QVERIFY2(text.contains("строка 02, графа 3"), qPrintable(text));
            QVERIFY2(text.contains("✓ 😀"), qPrintable(text));
            QCOMPARE(log().last(), text);
            QCOMPARE(form->DataSource4->text(3, 2), QString("15"));
            QVERIFY(form->DataSource4->setData(form->DataSource4->index(4, 3), "10 € № 5"));
            Press(form, Qt::Key_F4);
        });
        QCOMPARE(f->stored("select v from rp_cell where r = 4 and c = 3"), QStringList{"15"});
        QCOMPARE(f->stored("select v from rp_cell where r = 5 and c = 4"), QStringList{"10 € № 5"});
        QCOMPARE(f->stored("select count(*) from rp_cell where v containing ascii_char(26)"),
                 QStringList{"0"});
    }

    // After a refused cell the keyboard is back in that cell's editor, on the text typed; the
    // keys typed next mend it and change nothing else; F4 with a refused text saves nothing.
    void refusedCellKeepsTheKeyboard_data() {
        QTest::addColumn<bool>("byF4"); // the editor left by F4 rather than Enter
        QTest::newRow("left by Enter") << false;
        QTest::newRow("left by F4") << true;
    }
    void refusedCellKeepsTheKeyboard() {
        QFETCH(bool, byF4);
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            TDBGridEh* grid = form->DBGridEh1;
            Press(form, Qt::Key_5);
            // The check mark has no key of its own, so the event carries it as text with an
            // unknown key. It goes to the focused widget, which is the editor that the 5 has just
            // opened.
            QKeyEvent check(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "✓");
            QApplication::sendEvent(QApplication::focusWidget(), &check);
            Press(form, byF4 ? Qt::Key_F4 : Qt::Key_Return);
            // The value may be taken only after the key itself has been handled, so the box and
            // the reopened editor are waited for.
            QTRY_COMPARE(ui().messages.size(), 1);
            QVERIFY2(ui().messages[0].text.contains("строка 01, графа 3"),
                     qPrintable(ui().texts()[0]));
            QTRY_VERIFY(
                qobject_cast<QLineEdit*>(grid->indexWidget(form->DataSource4->index(2, 2))));
            auto* editor =
                qobject_cast<QLineEdit*>(grid->indexWidget(form->DataSource4->index(2, 2)));
            // The editor must hold the refused text and not the cell's old value; otherwise the
            // person would have to type it all again.
            QCOMPARE(editor->text(), QString("5✓"));
            QCOMPARE(QApplication::focusWidget(), editor);
            QCOMPARE(grid->currentIndex(), form->DataSource4->index(2, 2));
            // Backspace takes off the mark and the 7 makes "57". Had the focus gone to the month
            // box instead, these keys would have changed "Март".
            Press(form, Qt::Key_Backspace);
            Press(form, Qt::Key_7);
            QCOMPARE(form->ComboBox1->currentText(), QString("Март"));
            Press(form, Qt::Key_Return);
            QTRY_COMPARE(form->DataSource4->text(2, 2), QString("57"));
            Press(form, Qt::Key_F4);
            // Two boxes in all, the refusal and the confirmation. In the run left by F4 this also
            // shows that the first F4 reported no save.
            QCOMPARE(ui().messages.size(), 2);
            QCOMPARE(ui().messages[1].text, QString(Saved));
        });
        QCOMPARE(f->stored("select v from rp_cell where r = 3 and c = 3"), QStringList{"57"});
    }

    // A paste, in a cell's editor or on a selected cell: one value goes into the cell (the line
    // end of a copied cell dropped, no more than the column holds); a block copied from a
    // spreadsheet goes into the value cells from there, right and down, whole or not at all,
    // and one box names each cell that could not take its value.
    void pasteTakesWhatTheCellsHold_data() {
        QTest::addColumn<bool>("inEditor");
        QTest::addColumn<int>("row"); // 0-based: 5 is line 04, 10 line 09
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QStringList>("column3"); // from the row down, afterwards
        QTest::addColumn<QString>("told");        // what the box says; empty: no box
        const QString none =
            "Значения из буфера обмена не вставлены, ни одна ячейка не изменена:\n";
        for (const bool inEditor : {true, false}) {
            const QString where = inEditor ? "editor: " : "cell: ";
            QTest::newRow(qPrintable(where + "line end of a copied cell"))
                << inEditor << 5 << "1234\r\n"
                << QStringList{"1234"} << QString();
            QTest::newRow(qPrintable(where + "a column of three lines"))
                << inEditor << 5 << "12\r\n34\r\n5,5\r\n"
                << QStringList{"12", "34", "5,5"} << QString();
            QTest::newRow(qPrintable(where + "two cells of a line: the second beyond the form"))
                << inEditor << 5 << "12\t34" << QStringList{""}
                << none + "строка 04, графа 4: за пределами отчетной формы.";
            QTest::newRow(qPrintable(where + "below the last line"))
                << inEditor << 10 << "1\n2\n3" << QStringList{""}
                << none + "строка 10, графа 3: за пределами отчетной формы.\n"
                          "строка 11, графа 3: за пределами отчетной формы.";
            QTest::newRow(qPrintable(where + "a block with values the cells cannot hold"))
                << inEditor << 5 << QString("12\n3") + QChar(1) + "\n✓\n7"
                << QStringList{"", "", "", ""}
                << none + "строка 05, графа 3: в значении есть управляющие символы U+0001.\n"
                          "строка 06, графа 3: в значении есть символы, которых нет в кодовой "
                          "странице Windows-1251: ✓. Замените их.";
        }
        QTest::newRow("editor: longer than the column")
            << true << 5 << "0," + QString(298, u'0') << QStringList{"0," + QString(253, u'0')}
            << QString();
        QTest::newRow("editor: one value with a control character")
            << true << 5 << QString("12") + QChar(1) + "34" << QStringList{""}
            << "Значение ячейки (строка 04, графа 3) не принято: в значении есть управляющие "
               "символы U+0001.";
    }
    void pasteTakesWhatTheCellsHold() {
        QFETCH(bool, inEditor);
        QFETCH(int, row);
        QFETCH(QString, pasted);
        QFETCH(QStringList, column3);
        QFETCH(QString, told);
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            TDBGridEh* grid = form->DBGridEh1;
            const QModelIndex cell = form->DataSource4->index(row, 2);
            grid->setCurrentIndex(cell);
            QApplication::clipboard()->setText(pasted);
            if (inEditor) {
                grid->edit(cell);
                auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
                QVERIFY(editor);
                editor->setFocus();
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
                if (column3.size() == 1) {
                    QCOMPARE(editor->text(), column3[0]);
                }
            } else {
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
            }
            QCOMPARE(ui().texts(), told.isEmpty() ? QStringList() : QStringList{told});
            if (!told.isEmpty()) {
                QCOMPARE(ui().messages[0].caption, QString("Ошибка!"));
                QCOMPARE(log().last(), told.section('\n', -1));
            }
            grid->postEditor();
            for (int r = 0; r < column3.size(); ++r) {
                QCOMPARE(form->DataSource4->text(row + r, 2), column3[r]);
            }
            QCOMPARE(form->windowTitle().contains("несохраненные"), column3.join("") != "");
            ui().answers << Interaction::Button::Yes; // the harness's Esc saves
        });
        const QString stored =
            f->stored("select coalesce(v, '') from rp_cell where r = " + QString::number(row + 1) +
                      " and c = 3")
                .value(0);
        QCOMPARE(stored, column3[0]);
    }

    // Ctrl+C copies the selected cells as a spreadsheet does, and they paste back elsewhere.
    void copiedBlockPastesBack() {
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            type(form, 1, "12");
            type(form, 2, "7");
            TDBGridEh* grid = form->DBGridEh1;
            grid->setFocus();
            grid->setCurrentIndex(form->DataSource4->index(2, 1));
            QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
            // Tabs stand between the cells and a line end follows every row, the last one too. The
            // paste has to take that final line end as no further row.
            QCOMPARE(QApplication::clipboard()->text(), QString("01\t12\n02\t7\n"));
            grid->setCurrentIndex(form->DataSource4->index(2, 2));
            QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text(), QString("12\n"));
            QApplication::clipboard()->setText("12\n7\n");
            grid->setCurrentIndex(form->DataSource4->index(8, 2));
            QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(form->DataSource4->text(8, 2), QString("12"));
            QCOMPARE(form->DataSource4->text(9, 2), QString("7"));
            QVERIFY(ui().messages.isEmpty());
            ui().answers << Interaction::Button::No;
        });
    }

    // Ctrl+V on the header or the names takes nothing, and says so.
    void pasteOnTheHeaderIsTold() {
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            QApplication::clipboard()->setText("10");
            // The cell is in the value column but in the header row. The message names it by grid
            // position, row 1 and column 3, as the header has no line number.
            form->DBGridEh1->setCurrentIndex(form->DataSource4->index(0, 2));
            form->DBGridEh1->setFocus();
            QTest::keyClick(form->DBGridEh1, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(ui().texts().size(), 1);
            QCOMPARE(ui().texts()[0],
                     QString("Значения из буфера обмена не вставлены, ни одна ячейка не "
                             "изменена:\nстрока 1, графа 3: заголовок отчетной формы, "
                             "наименования и номера строк не меняются."));
            QCOMPARE(form->DataSource4->text(0, 2), QString("Значение"));
        });
    }

    // Esc that closes an open drop-down or leaves a cell editor is theirs; only the next Esc
    // closes the window. Enter in a cell editor takes the value, not a window action.
    void reportingMonth_data() {
        // The date is given by the test and not taken from the clock, so the turn of the year can
        // be tested on any day.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::newRow("December 2026") << QDate(2026, 12, 18) << "Ноябрь"
                                       << "2026";
        // Going back from 31 January has to change the year as well: December 2026.
        QTest::newRow("January gives December of the year before")
            << QDate(2027, 1, 31) << "Декабрь"
            << "2026";
        // The list of years ends with 2040. The box takes free text and must still show 2041
        // rather than stay on its last entry.
        QTest::newRow("a year beyond the list") << QDate(2041, 3, 1) << "Февраль"
                                                << "2041";
    }
    void reportingMonth() {
        QFETCH(QDate, today);
        QFETCH(QString, month);
        QFETCH(QString, year);
        QWidget parent;
        QComboBox* months = NewMonthBox(&parent);
        // Both boxes belong to the parent widget on the stack and are deleted with it.
        QComboBox* years = NewYearBox(&parent);
        ShowReportingMonth(months, years, today);
        QCOMPARE(months->currentText(), month);
        QCOMPARE(years->currentText(), year);
    }

    void escAndEnterOfOpenControlsStayWithThem() {
        open([&](TformEnterRazdel1* form) {
            for (QComboBox* box : {form->ComboBox1, form->ComboBox2, form->RxDBComboBox1}) {
                box->setFocus();
                Press(form, Qt::Key_Down, Qt::AltModifier); // opens the drop-down
                QWidget* popup = QApplication::activePopupWidget();
                QVERIFY2(popup, qPrintable(box->objectName()));
                // The key goes to whatever has the focus while the list is open, as it would from
                // a real keyboard. If the window took it too, the check for visibility below would
                // fail.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                QVERIFY(!QApplication::activePopupWidget());
                QVERIFY2(form->isVisible(), qPrintable(box->objectName()));
            }
            // Starts from January, so one step down and Enter must give February and leave the
            // window open.
            form->ComboBox1->setCurrentIndex(0);
            form->ComboBox1->setFocus();
            Press(form, Qt::Key_Down, Qt::AltModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(form->isVisible());
            QCOMPARE(form->ComboBox1->currentText(), QString("Февраль"));

            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            TDBGridEh* grid = form->DBGridEh1;
            grid->setFocus();
            grid->setCurrentIndex(form->DataSource4->index(3, 2));
            Press(form, Qt::Key_7); // typing opens the editor
            QVERIFY(qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex())));
            // The first Esc belongs to the editor: it closes it and drops the 7. The 8 typed next
            // is accepted with Enter.
            Press(form, Qt::Key_Escape);
            QVERIFY(form->isVisible());
            QVERIFY(!grid->indexWidget(grid->currentIndex()));
            Press(form, Qt::Key_8);
            Press(form, Qt::Key_Return);
            QVERIFY(form->isVisible());
            QTRY_COMPARE(form->DataSource4->text(3, 2), QString("8")); // taken after the key
            QVERIFY(ui().messages.isEmpty());
            // The second Esc finds no editor open and reaches the window, which asks because the 8
            // is unsaved. The answer has to be queued before the key.
            ui().answers << Interaction::Button::No; // the 8 typed is not kept
            Press(form, Qt::Key_Escape);
            QVERIFY(!form->isVisible());
        });
    }

    // Every action that replaces the grid's values or leaves them asks once about values typed
    // and not saved: "Да" saves them with F4's checks (without its box) and goes on only when
    // they hold, "Нет" goes on with the stored values, shown in the grid again before a print
    // or a file is made of them, and "Отмена" keeps the typed values in the grid.
    void unsavedValuesAreAskedAbout_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed"); // line 02 typed over the stored 15, not saved
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored"); // the form's line 02 in rp_cell afterwards
        QTest::addColumn<QString>("shown");  // line 02 in the grid; "-" for the window closed
        QTest::addColumn<bool>("made");      // printed, or the file written
        const int yes = int(Interaction::Button::Yes);
        const int no = int(Interaction::Button::No);
        const int cancel = int(Interaction::Button::Cancel);
        const QString broken = "17"; // line 02 must equal lines 03 (11) and 04 (5)
        for (const QString action : {"F2", "F2 after the company box's Отмена", "F5", "F6"}) {
            const bool makes = action == "F5" || action == "F6";
            const QString a = action + ", ";
            QTest::newRow(qPrintable(a + "Да")) << action << "16" << yes << "16"
                                                << "16" << makes;
            QTest::newRow(qPrintable(a + "Нет")) << action << "16" << no << "15"
                                                 << "15" << makes;
            QTest::newRow(qPrintable(a + "Отмена")) << action << "16" << cancel << "15"
                                                    << "16" << false;
            QTest::newRow(qPrintable(a + "Да with a broken rule"))
                << action << broken << yes << broken << broken << false;
        }
        for (const QString action : {"F2", "F5", "F6", "Esc"}) {
            const bool makes = action == "F5" || action == "F6";
            const QString a = action + " in the form opened from the list, ";
            QTest::newRow(qPrintable(a + "Нет"))
                << action + " in the form opened from the list"
                << "16" << no << "15" << (action == "Esc" ? "-" : "15") << makes;
        }
        for (const QString action : {"Esc", "close box"}) {
            const QString a = action + ", ";
            QTest::newRow(qPrintable(a + "Да")) << action << "16" << yes << "16"
                                                << "-" << false;
            QTest::newRow(qPrintable(a + "Нет")) << action << "16" << no << "15"
                                                 << "-" << false;
            QTest::newRow(qPrintable(a + "Отмена")) << action << "16" << cancel << "15"
                                                    << "16" << false;
            QTest::newRow(qPrintable(a + "Да with a broken rule"))
                << action << broken << yes << broken << broken << false;
        }
        // the other form chosen is new: its line 02 is empty
        for (const QString action : {"month box", "year box", "company box"}) {
            const QString a = action + ", ";
            QTest::newRow(qPrintable(a + "Да")) << action << "16" << yes << "16"
                                                << "" << false;
            QTest::newRow(qPrintable(a + "Нет")) << action << "16" << no << "15"
                                                 << "" << false;
            QTest::newRow(qPrintable(a + "Отмена")) << action << "16" << cancel << "15"
                                                    << "16" << false;
        }
    }
    void unsavedValuesAreAskedAbout() {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(bool, made);
        const QString question = "Введенные значения не сохранены. Сохранить их?";
        WriteReportTemplates(f->folder.path());
        QVERIFY(QDir(f->folder.path()).mkpath("out")); // as the start-up makes it
        IniWriteInteger(SettingsFileName, "Other", "Show pack button", 0);
        QList<QStringList> started;
        ui().programRunner = [&](const QString& program, const QStringList& arguments, bool) {
            started << (QStringList{program} + arguments);
            return Interaction::RunResult{true, 0, QString()};
        };
        const QString file = f->folder.file("out/FRP50120130301.dbf");
        const QString fromList = " in the form opened from the list";
        QString formed;
        const auto stored15 = [&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            formed = form->CurrentGuid;
            type(form, 3, "10");
            type(form, 4, "5");
            type(form, 2, "15");
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{Saved});
            ui().messages.clear();
        };
        if (action.endsWith(fromList)) {
            open(stored15);
            request = {true, TPeriod(QDate(2013, 3, 1)), "О'Кей-Мед", "Март 2013", formed};
            action.chop(fromList.size());
        }
        open([&](TformEnterRazdel1* form) {
            if (!request.edit) {
                stored15(form);
            }
            QCOMPARE(form->DataSource4->text(3, 2), QString("15"));
            QCOMPARE(form->windowTitle(), QString("Ввод данных для I раздела"));
            type(form, 3, "11");
            type(form, 2, typed);
            QCOMPARE(form->windowTitle(),
                     QString("Ввод данных для I раздела — есть несохраненные значения"));

            if (action == "F2 after the company box's Отмена") {
                form->RxDBComboBox1->setFocus();
                ui().answers << Interaction::Button::Cancel;
                Press(form, Qt::Key_Down);
                QCOMPARE(ui().texts(), QStringList{question});
                QCOMPARE(form->RxDBComboBox1->currentText(), QString("О'Кей-Мед"));
                ui().messages.clear();
            }
            ui().answers << Interaction::Button(answer);
            const QMap<QString, QComboBox*> boxes{{"month box", form->ComboBox1},
                                                  {"year box", form->ComboBox2},
                                                  {"company box", form->RxDBComboBox1}};
            if (QComboBox* box = boxes.value(action)) {
                box->setFocus();
                Press(form, Qt::Key_Down); // April, 2014, the next company
            } else if (action == "close box") {
                form->close();
            } else if (action == "Esc") {
                Press(form, Qt::Key_Escape);
            } else {
                Press(form, action == "F5" ? Qt::Key_F5 : action == "F6" ? Qt::Key_F6 : Qt::Key_F2);
            }
            QVERIFY2(!ui().texts().isEmpty(), "nothing asked");
            QCOMPARE(ui().messages[0].caption, QString("Подтверждение"));
            QCOMPARE(ui().texts().count(question), 1);
            QCOMPARE(ui().texts()[0], question);
            QVERIFY(!ui().texts().contains(Saved));
            if (typed == "17") {
                QCOMPARE(ui().texts().last(), QString(Rule1));
            }
            QCOMPARE(form->isVisible(), shown != "-");
            if (shown == "-") {
                return;
            }
            QCOMPARE(form->DataSource4->text(3, 2), shown);
            QCOMPARE(form->CurrentGuid == formed, !shown.isEmpty());
            QCOMPARE(form->windowTitle().contains("несохраненные"),
                     answer == int(Interaction::Button::Cancel));
            if (action == "F5") {
                QCOMPARE(started.size(), made ? 1 : 0);
                if (made) {
                    const WorkbookContents book = ReadWorkbook(started[0].last());
                    QVERIFY2(book.ok, qPrintable(book.error));
                    QCOMPARE(book.text("C16"), shown); // line 02
                }
            } else if (action == "F6") {
                QVERIFY2(QFile::exists(file) == made, qPrintable(ui().texts().join("\n")));
                if (made) {
                    QVERIFY2(DbfFile(file).cells().contains("4 3 " + shown),
                             qPrintable(DbfFile(file).cells().join("\n")));
                }
            }
            if (form->windowTitle().contains("несохраненные")) {
                ui().answers << Interaction::Button::No; // the harness's Esc
            }
        });
        QCOMPARE(
            f->stored("select coalesce(v, '') from rp_cell where guid = :G and r = 4 and c = 3",
                      {formed}),
            QStringList{stored});
        if (action != "F6") {
            QVERIFY(!QFile::exists(file));
        }
        if (action != "F5") {
            QCOMPARE(started.size(), 0);
        }
    }

    // Enter opens a value cell's editor; Enter in it takes the value and goes down a line;
    // Tab and Shift+Tab leave the grid from its last and first value cells only.
    void enterAndTabInTheGrid() {
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            TDBGridEh* grid = form->DBGridEh1;
            const auto cell = [&](int row) { return form->DataSource4->index(row, 2); };
            // Two rounds in a row, where the second starts on the cell to which the first has
            // moved. That is how a person fills in the column from the top without the mouse.
            for (const auto& [row, typed] : QList<std::pair<int, QString>>{{2, "12"}, {3, "7"}}) {
                QCOMPARE(grid->currentIndex(), cell(row));
                Press(form, Qt::Key_Return);
                auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell(row)));
                QVERIFY2(editor, qPrintable(typed));
                QCOMPARE(editor->text(), form->DataSource4->text(row, 2));
                QTest::keyClicks(QApplication::focusWidget(), typed);
                Press(form, Qt::Key_Return);
                // The value and the step down may come after the key has been handled, so both are
                // waited for.
                QTRY_COMPARE(form->DataSource4->text(row, 2), typed);
                QTRY_COMPARE(grid->currentIndex(), cell(row + 1));
                // Both editors must be closed: the next line is selected, but its editor waits for
                // another Enter or a typed character.
                QVERIFY(!grid->indexWidget(cell(row)) && !grid->indexWidget(cell(row + 1)));
            }
            // inside the grid Tab goes from cell to cell
            grid->setCurrentIndex(cell(5));
            Press(form, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), grid);
            // From the last column Tab goes to the start of the next row, the name column
            // included, although it takes no typing.
            QCOMPARE(grid->currentIndex(), form->DataSource4->index(6, 0));
            grid->setCurrentIndex(cell(2));
            Press(form, Qt::Key_Backtab, Qt::ShiftModifier);
            // The focus has to be on another widget of the window. The test for null comes first,
            // since having no focused widget at all would also differ from the grid.
            QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != grid);
            grid->setFocus();
            grid->setCurrentIndex(cell(10));
            Press(form, Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != grid);
            QVERIFY(ui().messages.isEmpty());
            ui().answers << Interaction::Button::No; // the values typed are not kept
        });
    }

    // Keys typed at once after a click, after Enter, after Tab or after a double-click go whole
    // into the cell that was current when they were pressed, in a saved form whose values start
    // as the typed ones do (a search through the lines would have somewhere to go); Enter takes
    // them and no other line changes. A click on the current cell still opens it when no key
    // and no second click follow.
    void keysTypedAtOnceGoIntoTheCurrentCell_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("typed");
        for (const char* way : {"click on the current cell", "Enter, then a click on the next line",
                                "click on another cell", "click, then Tab", "double-click",
                                "click on the current cell, and a pause"}) {
            for (const char* typed : {"345", "123", "999", "33"}) {
                QTest::addRow("%s: %s", way, typed) << QString(way) << QString(typed);
            }
        }
    }
    void keysTypedAtOnceGoIntoTheCurrentCell() {
        QFETCH(QString, way);
        QFETCH(QString, typed);
        // lines 01 to 09, where 02 = 03 + 04 and 07 <= 06 hold
        const QStringList saved{"100", "390", "310", "80", "9", "30", "12", "3", "1"};
        open([&](TformEnterRazdel1* form) {
            QVERIFY(QTest::qWaitForWindowExposed(form));
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            for (int line = 1; line <= 9; ++line) {
                type(form, line, saved[line - 1]);
            }
            Press(form, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{Saved});
            ui().messages.clear();
            TDBGridEh* grid = form->DBGridEh1;
            const auto cell = [&](int row, int column = 2) {
                return form->DataSource4->index(row, column);
            };
            const auto centre = [&](const QModelIndex& index) {
                grid->scrollTo(index);
                return grid->visualRect(index).center();
            };
            QCOMPARE(grid->currentIndex(), cell(2));
            int row = 2; // where the keys go
            if (way == "click on the current cell") {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  centre(cell(2)));
            } else if (way == "Enter, then a click on the next line") {
                Press(form, Qt::Key_Return); // opens line 01's editor
                Press(form, Qt::Key_Return); // takes it and goes down
                row = 3;
                QCOMPARE(grid->currentIndex(), cell(row));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  centre(cell(row)));
            } else if (way == "click on another cell") {
                row = 4;
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  centre(cell(row)));
            } else if (way == "click, then Tab") {
                row = 3;
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  centre(cell(row, 1)));
                Press(form, Qt::Key_Tab);
            } else if (way == "click on the current cell, and a pause") {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  centre(cell(2)));
                // no second click came: the cell opens by itself, its value chosen whole
                QTRY_VERIFY(grid->indexWidget(cell(2)));
            } else {
                row = 4;
                const QPoint point = centre(cell(row));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
                QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
            }
            QTest::keyClicks(QApplication::focusWidget(), typed);
            Press(form, Qt::Key_Return);
            QStringList expected = saved;
            expected[row - 2] = typed;
            QStringList shown;
            for (int r = 2; r <= 10; ++r) {
                shown << form->DataSource4->text(r, 2);
            }
            QCOMPARE(shown, expected);
            QCOMPARE(grid->currentIndex(), cell(row + 1));
            QVERIFY(!grid->indexWidget(cell(row)));
            QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join("\n")));
            ui().answers << Interaction::Button::No; // the value typed is not kept
        });
    }

    // Digits typed on a line's number take nothing and leave the cursor where it stands (they do
    // not look for a line starting so); the keys after Tab go into that line's value.
    void keysOnANumberLeaveTheCursor() {
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            TDBGridEh* grid = form->DBGridEh1;
            const QModelIndex number = form->DataSource4->index(3, 1); // line 02's
            grid->setCurrentIndex(number);
            QTest::keyClicks(grid, "07");
            QCOMPARE(grid->currentIndex(), number);
            QCOMPARE(form->DataSource4->text(3, 1), QString("02"));
            Press(form, Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), "5");
            Press(form, Qt::Key_Return);
            QCOMPARE(form->DataSource4->text(3, 2), QString("5"));
            QCOMPARE(form->DataSource4->text(8, 2), QString());
            ui().answers << Interaction::Button::No; // the value typed is not kept
        });
    }

    // Once a form is formed, another company chosen asks about unsaved values and forms the
    // chosen form, or the box returns to the formed form's company.
    void anotherChoiceFormsItsForm() {
        QString first;
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            first = form->CurrentGuid;
            type(form, 1, "5");
            form->RxDBComboBox1->setFocus();
            ui().answers << Interaction::Button::Cancel;
            // Down in the closed company box moves to the next name and counts as the person's
            // choice, unlike setting the index from code. "Росгосстрах-Тальминск" follows
            // "О'Кей-Мед" in the list.
            Press(form, Qt::Key_Down);
            QCOMPARE(ui().messages.size(), 1);
            QCOMPARE(ui().messages[0].caption, QString("Подтверждение"));
            // After "Отмена" the box must go back. Otherwise it would name company 12 over the
            // values of company 7, and the next save would be taken for the wrong form.
            QCOMPARE(form->RxDBComboBox1->currentText(), QString("О'Кей-Мед"));
            QCOMPARE(form->CurrentGuid, first);
            QCOMPARE(form->DataSource4->text(2, 2), QString("5"));

            ui().answers << Interaction::Button::Yes;
            Press(form, Qt::Key_Down);
            // Two boxes are the two questions. Saving on the way to another form shows no
            // confirmation of its own.
            QCOMPARE(ui().messages.size(), 2);
            QCOMPARE(form->RxDBComboBox1->currentText(), QString("Росгосстрах-Тальминск"));
            QCOMPARE(form->SmoId, 12);
            QVERIFY(form->CurrentGuid != first);
            QCOMPARE(form->DataSource4->text(2, 2), QString());
        });
        // Read by the first form's guid: the 5 has to land in the form it was typed in, not in the
        // one formed after it.
        QCOMPARE(
            f->stored("select v from rp_cell where guid = '" + first + "' and r = 3 and c = 3"),
            QStringList{"5"});
    }

    // A month typed into its box and not left before F4, F5 or F6 is a choice as well: the
    // typed values are asked about and saved into the form they were typed in, and the typed
    // month's form is formed; nothing is saved, printed or written under the other's name.
    void choiceTypedAndNotLeft_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("F4") << int(Qt::Key_F4);
        QTest::newRow("F5") << int(Qt::Key_F5);
        QTest::newRow("F6") << int(Qt::Key_F6);
    }
    void choiceTypedAndNotLeft() {
        QFETCH(int, key);
        WriteReportTemplates(f->folder.path());
        int started = 0;
        ui().programRunner = [&](const QString&, const QStringList&, bool) {
            ++started;
            return Interaction::RunResult{true, 0, QString()};
        };
        QString first;
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            first = form->CurrentGuid;
            type(form, 1, "5");
            QLineEdit* month = form->ComboBox1->lineEdit();
            month->setFocus();
            month->selectAll();
            for (const QChar letter : QString("Апрель")) {
                QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
                QApplication::sendEvent(month, &typed);
            }
            QCOMPARE(form->ComboBox1->currentText(), QString("Апрель"));
            ui().answers << Interaction::Button::Yes;
            Press(form, Qt::Key(key));
            QCOMPARE(ui().texts(), QStringList{"Введенные значения не сохранены. Сохранить их?"});
            QVERIFY(form->CurrentGuid != first);
            QCOMPARE(form->Period.text(), QString("01.04.2013"));
            QCOMPARE(form->ComboBox1->currentText(), QString("Апрель"));
            QCOMPARE(form->DataSource4->text(2, 2), QString());
        });
        QCOMPARE(started, 0);
        QVERIFY(QDir(f->folder.path() + "/out").entryList(QDir::Files).isEmpty());
        QCOMPARE(
            f->stored("select v from rp_cell where guid = '" + first + "' and r = 3 and c = 3"),
            QStringList{"5"});
        QCOMPARE(f->stored("select count(*) from rp_rep"), QStringList{"2"});
    }

    // Saves 15, types 99 over it and leaves with "Нет". The 99 was in the scratch table alone,
    // which closes with the window, so the stored 15 is left as it was.
    void escWithoutSavingKeepsTheStoredValues() {
        open([&](TformEnterRazdel1* form) {
            choose(form, "Март", "2013", "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            type(form, 2, "15");
            Press(form, Qt::Key_F4);
            type(form, 2, "99");
            ui().answers << Interaction::Button::No;
            Press(form, Qt::Key_Escape);
            QVERIFY(!form->isVisible());
            QVERIFY(!dm->IBTable1.active());
        });
        QCOMPARE(f->stored("select v from rp_cell where r = 4 and c = 3"), QStringList{"15"});
    }

    void editModeOpensTheListRow() {
        QString guid;
        open([&](TformEnterRazdel1* form) {
            choose(form, "Сентябрь", "2014", "Росгосстрах-Тальминск");
            Press(form, Qt::Key_F2);
            guid = form->CurrentGuid;
            type(form, 2, "15");
            type(form, 3, "10");
            type(form, 4, "5");
            Press(form, Qt::Key_F4);
        });
        // the company is no longer active: the form still opens, with its company
        f->exec("update smo set prizn_old = 'Tr' where smo_id = 12");
        ui().messages.clear();
        const int logLines = int(log().size());
        request = {true, TPeriod(QDate(2014, 9, 1)), "Росгосстрах-Тальминск", "Сентябрь 2014",
                   guid};
        open([&](TformEnterRazdel1* form) {
            QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join("\n")));
            QCOMPARE(form->ComboBox1->currentText(), QString("Сентябрь"));
            QCOMPARE(form->ComboBox2->currentText(), QString("2014"));
            QCOMPARE(form->RxDBComboBox1->currentText(), QString("Росгосстрах-Тальминск"));
            QVERIFY(!form->ComboBox1->isEnabled() && !form->ComboBox2->isEnabled() &&
                    !form->RxDBComboBox1->isEnabled());
            QCOMPARE(form->Period, request.period); // the list's, and it stays
            QCOMPARE(form->Period.text(), QString("01.09.2014"));
            QVERIFY(form->BitBtn1->isHidden());
            QCOMPARE(form->CurrentGuid, guid);
            QCOMPARE(form->DataSource4->text(3, 2), QString("15"));
            QCOMPARE(form->DataSource4->text(5, 2), QString("5"));
            Press(form, Qt::Key_F2); // reloads the same form
            QCOMPARE(form->CurrentGuid, guid);
            QCOMPARE(form->Period.text(), QString("01.09.2014"));
        });
        QCOMPARE(f->stored("select count(*) from rp_rep"), QStringList{"1"});
        QCOMPARE(log().size(), logLines); // opened, not looked up and created

        // a form removed meanwhile is not made anew
        f->exec("delete from rp_cell");
        f->exec("delete from rp_rep");
        open([&](TformEnterRazdel1* form) {
            QCOMPARE(ui().messages.size(), 1);
            QVERIFY(ui().messages[0].text.startsWith("Отчетная форма не найдена"));
            QVERIFY(form->CurrentGuid.isEmpty());
            QCOMPARE(form->DataSource4->rowCount(), 0);
        });
        QCOMPARE(f->stored("select count(*) from rp_rep"), QStringList{"0"});
    }

    // The third column is a statement run before the window opens, to spoil one precondition; an
    // empty one leaves the database as init() made it. Messages are compared by their beginning
    // only.
    void refusalsStoreNothing_data() {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        const QString period = "Неверно указан отчетный период";
        const QString organisation = "Не заданы данные о своей организации";
        QTest::newRow("no month name") << "Мартт"
                                       << "2013" << QString() << period;
        // Month names are matched with their capital letter, so "март" is refused as firmly as a
        // misspelt name.
        QTest::newRow("month in small letters") << "март"
                                                << "2013" << QString() << period;
        QTest::newRow("year of two digits") << "Март"
                                            << "13" << QString() << period;
        QTest::newRow("no own organisation") << "Март"
                                             << "2013"
                                             << "delete from lpuinfo" << organisation;
        QTest::newRow("organisation number 0") << "Март"
                                               << "2013"
                                               << "update lpuinfo set org_id = 0" << organisation;
        QTest::newRow("organisation without a type")
            << "Март"
            << "2013"
            << "update lpuinfo set tiporg = null" << organisation;
        QTest::newRow("no template for the type") << "Март"
                                                  << "2013"
                                                  << "update lpuinfo set tiporg = 3"
                                                  << "Не найден шаблон отчетной формы";
        // The month is valid, but the sample template applies only from January 2013.
        QTest::newRow("no template yet")
            << "Декабрь"
            << "2012" << QString() << "Не найден шаблон отчетной формы";
        // With both companies made inactive the name asked for is not in the box, so choose()
        // leaves it without a choice.
        QTest::newRow("no active company") << "Март"
                                           << "2013"
                                           << "update smo set prizn_old = 'Tr'"
                                           << "Не выбрана СМО";
    }
    void refusalsStoreNothing() {
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        if (!setup.isEmpty()) {
            f->exec(setup);
        }
        open([&](TformEnterRazdel1* form) {
            choose(form, month, year, "О'Кей-Мед");
            Press(form, Qt::Key_F2);
            QCOMPARE(ui().messages.size(), 1);
            QVERIFY2(ui().messages[0].text.startsWith(message), qPrintable(ui().texts()[0]));
            QVERIFY(form->CurrentGuid.isEmpty());
            QCOMPARE(form->DataSource4->rowCount(), 0);
            QVERIFY(form->BitBtn1->isVisible());
            // nothing formed, nothing to save
            Press(form, Qt::Key_F4);
            // F4 without a form gives a message of its own, so a refused F2 must not leave
            // anything half formed that could be saved.
            QCOMPARE(ui().messages.size(), 2);
            QVERIFY(ui().messages[1].text.startsWith("Отчетная форма не сформирована"));
        });
        QCOMPARE(f->stored("select count(*) from rp_rep"), QStringList{"0"});
        QCOMPARE(f->stored("select count(*) from rp_cell"), QStringList{"0"});
        // The recorded boxes outlive the window, so the text of the second one can still be
        // compared with the last log entry.
        QCOMPARE(log().last(), ui().messages[1].text);
    }
};

// A main function of its own stands in place of the ready-made macro, because the locale has to be
// in the environment before the application object exists and Qt reads it.
int main(int argc, char** argv) {
    // The numbers of these tests are written the Russian way, with the decimal comma.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    TestEnterRazdel1 test;
    // Does what the ready-made macro would have done: it tells the test library where this source
    // file is, for finding test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_enterrazdel1.moc"
