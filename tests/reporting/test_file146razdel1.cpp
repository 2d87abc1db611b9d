// The summary window on a real database with the sample template (11 rows, 3 columns, column
// 3 of rows 3 to 11 sent, in force from January 2013): the count of active companies against
// the month's forms, line 05, the summary file read back from its bytes, packing, the refusal
// for a month without a template and the main window's item.

#include "DataModuleFixture.h"
#include "DbfFileReader.h"
#include "ExchangeFile_unit.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "SentValues.h"
#include "Strings_unit.h"
#include "TestFiles.h"
#include "dm_unit.h"
#include "form_File146Razdel1.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <memory>

namespace {

const char* const Line05Empty = "Файл не создан ! Строка 05 должна быть заполнена хотя бы по "
                                "одной СМО за текущий отчетный период!!!";

} // namespace

class TestFile146Razdel1 : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;

    RecordingInteraction& ui() { return f->folder.ui(); }
    QString out(const QString& name) { return f->folder.file("out/" + name); }
    QString archived(const QString& name) {
        return f->folder.file("arh/out/" + Today().toString("yyyy/MM/dd") + "/" + name);
    }

    // The value of row `r` (3 to 11, not 7) in column 3 of the stored form of `smoId`:
    // smoId * 100 + the row, but for line 02 (row 4), the sum of lines 03 and 04, and line
    // 07 (row 9), one less than line 06, so that the form keeps both rules.
    static QString value(int smoId, int r) {
        if (r == 4) {
            return QString::number(2 * smoId * 100 + 5 + 6);
        }
        return QString::number(smoId * 100 + (r == 9 ? 7 : r));
    }
    // A stored form: its rp_rep row and its cells, column 3 of rows 3 to 11 holding
    // value(smoId, row), line 05 (row 7) holding `line05` (no cell when it is null).
    void addForm(int orgId, int smoId, const QVariant& line05, const QDate& period = {2024, 5, 1},
                 int status = 1) {
        const QString guid = Guid(smoId + 1000 * orgId + 100000 * period.month());
        f->exec("insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id, date_strok) "
                "values (:G, :O, :D, 1, :S, 1, :SMO, 'Май 2024')",
                {guid, orgId, period, status, smoId});
        f->exec("insert into rp_cell (guid, r, c, v) values (:G, 0, 1, :V)",
                {guid, QString::number(smoId)});
        for (int r = 3; r <= 11; ++r) {
            if (r == 7 && line05.isNull()) {
                continue;
            }
            const QString v = r == 7 ? line05.toString() : value(smoId, r);
            f->exec("insert into rp_cell (guid, r, c, v) values (:G, :R, 3, :V)", {guid, r, v});
        }
    }
    // Opens the window by the modal pattern and lets `drive` act in it as the person.
    void open(const std::function<void(Tformfile146Razdel1*)>& drive) {
        DriveNextModal<Tformfile146Razdel1>(ui(), drive);
        ShowModalForm(formfile146Razdel1, f->window.get());
        QCOMPARE(formfile146Razdel1, nullptr);
    }
    // F6 for a month; whether the window closed after it.
    // What F6 of the month says before the window closes, packing off: the file it wrote.
    QString createdBox() {
        return "Файл " + out("FRP00520240501.dbf") + " создан. Нажмите любую клавишу...";
    }
    bool pressF6(const QString& month, const QString& year) {
        bool closed = false;
        open([&](Tformfile146Razdel1* form) {
            form->ComboBox1->setEditText(month);
            form->ComboBox2->setEditText(year);
            Press(form, Qt::Key_F6);
            closed = !form->isVisible();
            if (!closed) { // a refusal keeps the choice for another try
                QCOMPARE(form->ComboBox1->currentText(), month);
                QCOMPARE(form->ComboBox2->currentText(), year);
            }
        });
        return closed;
    }

private slots:
    void init() {
        f = std::make_unique<DataModuleFixture>();
        QVERIFY_SQL(*f, f->startDataModule(true));
        QDir(f->folder.path()).mkpath("out");
        QDir(f->folder.path()).mkpath("arh/out");
        f->storeTestCompanies();
        f->exec("insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Абазинская больница')");
        IniWriteInteger(SettingsFileName, "Other", "Show pack button", 0);
        ui().messages.clear();
    }
    void cleanup() {
        // every file written is one the summary of the month takes
        const QStringList refused = RefusedSentValues(f->folder.path());
        f.reset();
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
    }

    void shown() {
        open([&](Tformfile146Razdel1* form) {
            QCOMPARE(form->windowTitle(), QString("Создание файла(отчета) для ВТКУ Раздел 1"));
            // the month a user reports on: the one before this one
            const QDate reported = Today().addMonths(-1);
            QCOMPARE(form->ComboBox1->currentText(), MonthNames()[reported.month() - 1]);
            QCOMPARE(form->ComboBox1->count(), 12);
            QCOMPARE(form->ComboBox2->currentText(), QString::number(reported.year()));
            QCOMPARE(form->ComboBox2->itemText(form->ComboBox2->count() - 1), QString("2040"));
            QCOMPARE(form->BitBtn2->text(), QString("Создать файл (F6)"));
            QCOMPARE(form->formFileRazdel1Create->shortcut(), QKeySequence(Qt::Key_F6));
            QCOMPARE(form->BitBtn3->text(), QString("Создать отчет (F7)"));
            QCOMPARE(form->formPrintRazdel1Create->shortcut(), QKeySequence(Qt::Key_F7));
            QCOMPARE(form->OrgId, 5);
            QCOMPARE(form->ShowPackButton, 0);
        });
        QVERIFY(ui().messages.isEmpty());
    }

    // Esc that closes an open month or year drop-down is the drop-down's; the next Esc
    // closes the window.
    void escOfAnOpenDropDownStaysWithIt() {
        open([&](Tformfile146Razdel1* form) {
            for (QComboBox* box : {form->ComboBox1, form->ComboBox2}) {
                box->setFocus();
                Press(form, Qt::Key_Down, Qt::AltModifier);
                QVERIFY(QApplication::activePopupWidget());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                QVERIFY(!QApplication::activePopupWidget());
                QVERIFY(form->isVisible());
            }
            Press(form, Qt::Key_Escape);
            QVERIFY(!form->isVisible());
        });
    }

    // Only the own organisation's forms of active companies count: a retired company's form
    // and another organisation's form do not stand in for the missing one.
    void countOfCompaniesAgainstForms() {
        addForm(5, 3, "1");
        addForm(5, 12, "1");
        addForm(5, 20, "1");
        addForm(9, 7, "1");
        QVERIFY(!pressF6("Май", "2024"));
        // the box names the company of the month that has no form, as the log does
        QCOMPARE(ui().texts(), QStringList{"Введены отчеты не по всем СМО !!! Должно быть 3, а "
                                           "введено 2\nНет отчета за месяц по СМО: О'Кей-Мед"});
        const QStringList log = f->folder.logTexts(MainLogName);
        QVERIFY(log.contains("Нет отчета за месяц по СМО: О'Кей-Мед"));
        QVERIFY(!QFile::exists(out("FRP00520240501.dbf")));
    }

    void line05_data() {
        QTest::addColumn<QVariant>("v3");
        QTest::addColumn<QVariant>("v7");
        QTest::addColumn<QVariant>("v12");
        QTest::addColumn<bool>("written");
        QTest::newRow("one zero") << QVariant("0") << QVariant("") << QVariant() << true;
        QTest::newRow("sum 9") << QVariant("12") << QVariant("-3") << QVariant("") << true;
        QTest::newRow("sum 0") << QVariant("3") << QVariant("-3") << QVariant("") << false;
        QTest::newRow("all empty") << QVariant("") << QVariant("") << QVariant("") << false;
        QTest::newRow("no cells") << QVariant() << QVariant() << QVariant() << false;
        QTest::newRow("0,00 is no zero")
            << QVariant("0,00") << QVariant("") << QVariant("") << false;
        QTest::newRow("fraction") << QVariant("0,5") << QVariant("") << QVariant("") << true;
    }
    void line05() {
        QFETCH(QVariant, v3);
        QFETCH(QVariant, v7);
        QFETCH(QVariant, v12);
        QFETCH(bool, written);
        addForm(5, 3, v3);
        addForm(5, 7, v7);
        addForm(5, 12, v12);
        QCOMPARE(pressF6("Май", "2024"), written);
        QCOMPARE(QFile::exists(out("FRP00520240501.dbf")), written);
        if (written) {
            QCOMPARE(ui().texts(), QStringList{createdBox()});
        } else {
            QCOMPARE(ui().texts(), QStringList{Line05Empty});
            QVERIFY(f->folder.logTexts(MainLogName).contains(Line05Empty));
        }
    }

    // Line 05 of a form that does not go into the file does not fill it.
    void line05OfAnotherOrganisation() {
        for (int smo : {3, 7, 12}) {
            addForm(5, smo, "");
        }
        addForm(9, 3, "5");
        QVERIFY(!pressF6("Май", "2024"));
        QCOMPARE(ui().texts(), QStringList{Line05Empty});
    }

    // A line 05 that is no number ends the action with an error naming the company by its
    // code and name; nothing is written. A decimal point is a number as a comma is.
    void line05NotANumber_data() {
        QTest::addColumn<QString>("v7");
        QTest::addColumn<QString>("said"); // empty: the file is written
        QTest::newRow("letters") << "abc"
                                 << "\"abc\" - неверное число в строке 05 отчета СМО 7 (О'Кей-Мед)";
        QTest::newRow("a group separator")
            << "1 000"
            << "\"1 000\" - неверное число в строке 05 отчета СМО 7 (О'Кей-Мед)";
        QTest::newRow("a decimal point") << "0.5" << QString();
    }
    void line05NotANumber() {
        QFETCH(QString, v7);
        QFETCH(QString, said);
        addForm(5, 3, "");
        addForm(5, 7, v7);
        addForm(5, 12, "");
        QCOMPARE(pressF6("Май", "2024"), said.isEmpty());
        if (said.isEmpty()) {
            QCOMPARE(ui().texts(), QStringList{createdBox()});
            QVERIFY(QFile::exists(out("FRP00520240501.dbf")));
            return;
        }
        QCOMPARE(ui().texts(), QStringList{said});
        QVERIFY(!QFile::exists(out("FRP00520240501.dbf")));
    }

    // F7 refuses a value of lines 01 to 09 that is no number, naming the company by its code
    // and name; no spreadsheet program is started.
    void summaryPrintRefusalNamesTheCompany() {
        for (int smo : {3, 7, 12}) {
            addForm(5, smo, "1");
        }
        f->exec("update rp_cell set v = '1 500' where r = 11 and c = 3 and guid = :G",
                {Guid(12 + 5000 + 500000)});
        QList<QString> started;
        ui().programRunner = [&](const QString& program, const QStringList&, bool) {
            started << program;
            return Interaction::RunResult{true, 0, QString()};
        };
        open([&](Tformfile146Razdel1* form) {
            form->ComboBox1->setEditText("Май");
            form->ComboBox2->setEditText("2024");
            Press(form, Qt::Key_F7);
            QVERIFY(form->isVisible());
        });
        QCOMPARE(ui().texts(), QStringList{"Отчет не создан ! \"1 500\" - неверное число в "
                                           "строке 09 отчета СМО 12 (Росгосстрах-Тальминск)"});
        QVERIFY(started.isEmpty());
    }

    // A form that breaks a rule, or whose line the summary reads as a number is no number,
    // is checked as a save checks it: F6 writes no file and F7 starts no print, both naming
    // the company and what is wrong.
    void brokenFormRefusesTheMonth_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("v");
        QTest::addColumn<QString>("said"); // after "Файл не создан !" or "Отчет не создан !"
        QTest::newRow("rule 1") << 4 << "1"
                                << " Отчет СМО 12 (Росгосстрах-Тальминск): Неверный ввод !!! "
                                   "Строка 02 должна быть равна сумме строк 03 и 04 !!!";
        QTest::newRow("rule 2") << 9 << "1209"
                                << " Отчет СМО 12 (Росгосстрах-Тальминск): Неверный ввод !!! "
                                   "Строка 07 должна быть меньше или равна строке 06 !!!";
        QTest::newRow("line 09 no number")
            << 11 << "1 500"
            << " \"1 500\" - неверное число в строке 09 отчета СМО 12 (Росгосстрах-Тальминск)";
    }
    void brokenFormRefusesTheMonth() {
        QFETCH(int, row);
        QFETCH(QString, v);
        QFETCH(QString, said);
        for (int smo : {3, 7, 12}) {
            addForm(5, smo, "1");
        }
        f->exec("update rp_cell set v = :V where r = :R and c = 3 and guid = :G",
                {v, row, Guid(12 + 5000 + 500000)});
        QList<QString> started;
        ui().programRunner = [&](const QString& program, const QStringList&, bool) {
            started << program;
            return Interaction::RunResult{true, 0, QString()};
        };
        QVERIFY(!pressF6("Май", "2024"));
        QCOMPARE(ui().texts(), QStringList{"Файл не создан !" + said});
        QVERIFY(f->folder.logTexts(MainLogName).contains("Файл не создан !" + said));
        QVERIFY(QDir(out("")).entryList(QDir::Files).isEmpty());
        QCOMPARE(f->stored("select count(*) from rp_rep where status = 2"), QStringList{"0"});

        ui().messages.clear();
        open([&](Tformfile146Razdel1* form) {
            form->ComboBox1->setEditText("Май");
            form->ComboBox2->setEditText("2024");
            Press(form, Qt::Key_F7);
            QVERIFY(form->isVisible());
        });
        QCOMPARE(ui().texts(), QStringList{"Отчет не создан !" + said});
        QVERIFY(started.isEmpty());
        QVERIFY(QDir(f->folder.file("print")).entryList(QDir::Files).isEmpty());
    }

    void noCompanyNoForm() {
        f->exec("delete from smo");
        QVERIFY(!pressF6("Май", "2024"));
        QCOMPARE(ui().texts(), QStringList{Line05Empty});
    }

    // The forms of 3, 12 and 7 go into the file by SMO_ID; the template's rows and columns
    // are those in force in May 2024 (the template starts in 2013); no status changes.
    void summaryInSmoOrder() {
        addForm(5, 3, "");
        addForm(5, 12, "4", {2024, 5, 1}, 2);
        addForm(5, 7, "");
        addForm(5, 7, "99", {2024, 4, 1}); // another month stays out
        {
            // an earlier file of the month, as the entry window writes it, is replaced
            QFile earlier(out("FRP00520240501.dbf"));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier file");
        }
        // packing off: the window says which file it wrote, then closes
        QVERIFY(pressF6("Май", "2024"));
        QCOMPARE(ui().texts(), QStringList{createdBox()});

        const DbfFile read(out("FRP00520240501.dbf"));
        QVERIFY2(read.valid, qPrintable(read.problem));
        QVERIFY(!read.deleted.contains(true)); // no record is written deleted
        QCOMPARE(read.fieldTexts(),
                 (QStringList{"GUID C 38 0", "ORG_ID N 4 0", "DB D 8 0", "TREP_ID N 4 0", "R N 3 0",
                              "C N 3 0", "V C 255 0"}));
        QList<QStringList> expected;
        for (int smo : {3, 7, 12}) {
            const QString guid = Guid(smo + 5000 + 500000);
            expected << QStringList{guid, "5", "20240501", "1", "0", "1", QString::number(smo)};
            for (int r = 3; r <= 11; ++r) {
                const QString v = r == 7 ? (smo == 12 ? "4" : "") : value(smo, r);
                expected << QStringList{guid, "5", "20240501", "1", QString::number(r), "3", v};
            }
        }
        QCOMPARE(read.records, expected);

        QCOMPARE(f->stored("select status from rp_rep where db = '2024-05-01' order by smo_id"),
                 (QStringList{"1", "1", "2"}));
        QVERIFY(QFile::exists(archived("FRP00520240501.dbf")));
        QVERIFY(!QFile::exists(out("FRP00520240501.rar")));
        const QStringList log = f->folder.logTexts(MainLogName);
        QVERIFY(log.contains("Данные за отчетную дату : 01.05.2024 обнаружены. Формируем "
                             "отчетный файл."));
        QVERIFY(log.contains("Файл " + out("FRP00520240501.dbf") + " создан."));
    }

    // One form's file of the month in "out", as F6 of the entry window writes it: F6 of the
    // summary asks first. "Нет" keeps that file and the window open; "Да" writes the summary.
    void summaryOverOneFormsFile() {
        for (int smo : {3, 7, 12}) {
            addForm(5, smo, "1");
        }
        const QString path = out("FRP00520240501.dbf");
        QVERIFY(SendRazdel1Forms(dm->ATable1, dm->IBDB, "01.05.2024", 5,
                                 {{Guid(7 + 5000 + 500000), 5, "01.05.2024", 7, 11, 3}},
                                 Razdel1SendOptions::OneForm(false, f->window.get()))
                    .succeeded());
        const QByteArray oneForm = FileBytes(path);
        const QString question = "Файл " + path +
                                 " уже содержит отчет одной СМО (О'Кей-Мед). Заменить его сводным "
                                 "отчетом за месяц по всем СМО?";
        ui().messages.clear();
        ui().answers = {Interaction::Button::No};
        QVERIFY(!pressF6("Май", "2024"));
        QCOMPARE(ui().texts(), QStringList{question});
        QCOMPARE(FileBytes(path), oneForm);

        ui().messages.clear();
        ui().answers = {Interaction::Button::Yes};
        QVERIFY(pressF6("Май", "2024"));
        QCOMPARE(ui().texts(), (QStringList{question, createdBox()}));
        QCOMPARE(DbfFile(path).cells().filter(QRegularExpression("^0 1 ")),
                 (QStringList{"0 1 3", "0 1 7", "0 1 12"}));
        QCOMPARE(QDir(archived("")).entryList(QDir::Files).size(), 2);
    }

    // Packing: on success "out" keeps the archive only; on failure the DBF file stays.
    void packing_data() {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("packed") << 0;
        QTest::newRow("archiver fails") << 3;
    }
    void packing() {
        QFETCH(int, exitCode);
        IniWriteInteger(SettingsFileName, "Other", "Show pack button", 1);
        for (int smo : {3, 7, 12}) {
            addForm(5, smo, "1");
        }
        // the real archiver's start, arguments and exit code, with a stand-in in its place
        QVERIFY(WriteStandInArchiver(f->folder.file("rar"), exitCode));
        QVERIFY(pressF6("Май", "2024"));
        const QString base = out("FRP00520240501");
        QCOMPARE(f->folder.lines("args.txt"), (QStringList{"a", "-ep1", base, base + ".dbf"}));
        if (exitCode == 0) {
            QCOMPARE(ui().texts(), QStringList{"Файл " + base +
                                               ".rar создан. Нажмите любую "
                                               "клавишу..."});
            QVERIFY(!QFile::exists(base + ".dbf"));
            // the archive holds the file that was written
            QVERIFY(FileBytes(base + ".rar").startsWith("FRP00520240501.dbf\n"));
            QVERIFY(QFile::exists(archived("FRP00520240501.rar")));
            QVERIFY(f->folder.logTexts(MainLogName).contains("Запакованный файл создан успешно."));
        } else {
            // the unpacked file is what the user has to send: where it is is said
            QCOMPARE(ui().texts(),
                     QStringList{"Ошибка запаковки файла " + base +
                                 ", код ошибки 3\nНеупакованный файл сохранен: " + base + ".dbf"});
            QVERIFY(QFile::exists(base + ".dbf"));
            QVERIFY(!QFile::exists(base + ".rar"));
        }
        QVERIFY(QFile::exists(archived("FRP00520240501.dbf")));
    }

    // The sample template is in force from January 2013: January 2012 has none.
    void monthWithoutTemplate() {
        addForm(5, 3, "1", {2012, 1, 1});
        QVERIFY(!pressF6("Январь", "2012"));
        QCOMPARE(ui().messages.size(), 1);
        QVERIFY2(ui().texts().first().contains("Не найден шаблон отчетной формы, действующий на "
                                               "01.01.2012"),
                 qPrintable(ui().texts().first()));
        QVERIFY(!QFile::exists(out("FRP00520120101.dbf")));
        QVERIFY(QDir(out("")).entryList(QDir::Files).isEmpty());
    }
};

int main(int argc, char** argv) {
    // The numbers of these tests are written the Russian way, with the decimal comma.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    TestFile146Razdel1 test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_file146razdel1.moc"
