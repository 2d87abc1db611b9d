// The exchange file of one Section I form, written with F6 of the entry window on a real
// database with the sample template (values in column 3 of rows 3 to 11 go to the file).
// Every file is read back by the reader of this test, which takes the dBase bytes apart by
// itself, not by the program's own table code. Packing runs a small stand-in archiver script
// that honours the archiver's command line, exit code and result file.

#include "Archive_unit.h"
#include "DataModuleFixture.h"
#include "DbfFileReader.h"
#include "ExchangeFile_unit.h"
#include "FileSizeLimit.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "LockHolder.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "SentValues.h"
#include "SmallFileSystem.h"
#include "SystemReasons.h"
#include "TestFiles.h"
#include "dm_unit.h"
#include "form_EnterRazdel1.h"
#include "form_SpisokRazdel1.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(LockHolder::Kind)

namespace {

const char* const Rule1 = "Неверный ввод !!! Строка 02 должна быть равна сумме строк 03 и 04 !!!";
const char* const Rule2 = "Неверный ввод !!! Строка 07 должна быть меньше или равна строке 06 !!!";
const char* const AskSending = "Отчет не прошел проверку: %1\nВсе равно записать его в файл?";

const char* const NotFormed =
    "Отчетная форма не сформирована. Выберите отчетный месяц, год и СМО и нажмите "
    "\"Сформировать отчетную форму (F2)\".";

} // namespace

class TestExchangeFile : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;

    RecordingInteraction& ui() { return f->folder.ui(); }
    QStringList log() { return f->folder.logTexts(MainLogName); }
    QString out(const QString& name) const { return f->folder.file("out/" + name); }
    QString archived(const QString& name) const {
        return f->folder.file("arh/out/" + Today().toString("yyyy/MM/dd") + "/" + name);
    }
    bool nothingArchived() const {
        return QDir(f->folder.file("arh/out"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
            .isEmpty();
    }

    // Opens the entry window, forms the form of the month and company and lets `drive` act.
    void open(const std::function<void(TformEnterRazdel1*)>& drive) {
        DriveNextModal<TformEnterRazdel1>(ui(), drive);
        ShowModalForm(formEnterRazdel1, f->window.get());
        QCOMPARE(formEnterRazdel1, nullptr);
    }
    static void form(TformEnterRazdel1* window, const QString& month, const QString& year,
                     const QString& smo) {
        window->ComboBox1->setEditText(month);
        window->ComboBox2->setEditText(year);
        window->RxDBComboBox1->setCurrentIndex(window->RxDBComboBox1->findText(smo));
        Press(window, Qt::Key_F2);
    }
    // Forms May 2024 of company 12 and stores the values of lines 01 to 09 (r 3 to 11).
    void formMay(TformEnterRazdel1* window, const QStringList& values) {
        form(window, "Май", "2024", "Росгосстрах-Тальминск");
        QCOMPARE(window->SmoId, 12);
        for (int line = 1; line <= values.size(); ++line) {
            QVERIFY(window->DataSource4->setData(window->DataSource4->index(line + 1, 2),
                                                 values[line - 1]));
        }
        Press(window, Qt::Key_F4);
        QCOMPARE(ui().texts().last(), QString("Данные сохранены. Нажмите любую клавишу..."));
        ui().messages.clear();
    }
    // Stored forms of May 2024 for organisation `orgId`, by SMO_ID: company 7 and, for a month,
    // company 12, with line 01 holding the SMO_ID times 10.
    QList<Razdel1ExchangeInstance> storedForms(bool month, int orgId = 5) {
        QList<Razdel1ExchangeInstance> forms;
        for (int smo : month ? QList<int>{7, 12} : QList<int>{7}) {
            const QString guid = Guid(smo);
            f->exec("insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id) values "
                    "(:G, :O, '2024-05-01', 1, 1, 1, :SMO)",
                    {guid, orgId, smo});
            f->exec("insert into rp_cell (guid, r, c, v) values (:G, 3, 3, :V)",
                    {guid, QString::number(smo * 10)});
            forms << Razdel1ExchangeInstance{guid, orgId, "01.05.2024", smo, 11, 3};
        }
        return forms;
    }
    // The send of one form (F6 of the entry window) or of the month (F6 of the summary).
    Razdel1SendOutcome send(bool month, const QList<Razdel1ExchangeInstance>& forms, bool pack,
                            int& written) {
        Razdel1SendOptions options = month ? Razdel1SendOptions::Month(pack, f->window.get())
                                           : Razdel1SendOptions::OneForm(pack, f->window.get());
        written = 0;
        options.written = [&written] { ++written; };
        return SendRazdel1Forms(dm->ATable1, dm->IBDB, "01.05.2024", forms.first().orgId, forms,
                                options);
    }
    void setPacking(int on, const QString& archiver) {
        IniWriteInteger(SettingsFileName, "Other", "Show pack button", on);
        IniWriteString(SettingsFileName, "Other", "Archiving application", archiver);
    }

private slots:
    void init() {
        f = std::make_unique<DataModuleFixture>();
        QVERIFY_SQL(*f, f->startDataModule(true));
        // the folders start-up makes
        QVERIFY(QDir(f->folder.path()).mkpath("out"));
        QVERIFY(QDir(f->folder.path()).mkpath("arh/out"));
        for (const QList<QVariant>& row :
             QList<QList<QVariant>>{{12, "Росгосстрах-Тальминск", "Fa"}, {7, "О'Кей-Мед", "Fa"}}) {
            f->exec("insert into smo (smo_id, name, prizn_old) values (:ID, :NAME, :OLD)", row);
        }
        f->exec("insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Абазинская больница')");
        setPacking(0, QString());
        ui().messages.clear();
    }
    void cleanup() {
        BeforeExchangeFileReadBack = nullptr;
        // every file written is one the summary of the month takes
        const QStringList refused = RefusedSentValues(f->folder.path());
        f.reset();
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
    }

    void fileNames_data() {
        QTest::addColumn<int>("orgId");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("name");
        QTest::newRow("5") << 5 << "01.05.2024"
                           << "FRP00520240501.dbf";
        QTest::newRow("7") << 7 << "01.01.2013"
                           << "FRP00720130101.dbf";
        QTest::newRow("42") << 42 << "01.05.2024"
                            << "FRP04220240501.dbf";
        QTest::newRow("123") << 123 << "01.12.2013"
                             << "FRP12320131201.dbf";
        QTest::newRow("1234") << 1234 << "01.05.2024"
                              << "FRP123420240501.dbf";
    }
    void fileNames() {
        QFETCH(int, orgId);
        QFETCH(QString, period);
        QFETCH(QString, name);
        QCOMPARE(ExchangeFileName(period, orgId), name);
        QCOMPARE(ExchangeFilePath(period, orgId), f->folder.file("out/" + name));
    }

    // The file of May 2024 for organisation 5 and company 12: its fields, its header bytes
    // and its records in their order; letters in Windows-1251 even after OEM translation was
    // switched on for the data module's table by a directory load.
    void fileOfAForm() {
        const QString name = "FRP00520240501.dbf";
        f->exec("update rp_tcell set send = 1 where r = 1 and c = 3");
        open([&](TformEnterRazdel1* window) {
            formMay(window, {"5", "3", "1", "2", "", "4", "4", "", "-0,5"});
            // a stored text with letters, in a cell outside the lines of values
            QVERIFY(ExecuteSql(
                dm->IBDB, "update rp_cell set v = 'Больница №1' where r = 1 and c = 3", false));
            dm->ATable1.setOemTranslate(true);
            Press(window, Qt::Key_F6);
            QCOMPARE(ui().texts(),
                     QStringList{"Файл " + out(name) + " создан. Нажмите любую клавишу..."});
            QCOMPARE(ui().messages[0].caption, QString("Сообщение"));
            QCOMPARE(log().last(), "Файл " + out(name) + " создан.");

            const DbfFile file(out(name));
            QVERIFY2(file.valid, qPrintable(file.problem));
            QCOMPARE(file.version, uchar(0x03));
            QCOMPARE(file.languageDriver, uchar(0xC9));
            QCOMPARE(file.fieldTexts(),
                     (QStringList{"GUID C 38 0", "ORG_ID N 4 0", "DB D 8 0", "TREP_ID N 4 0",
                                  "R N 3 0", "C N 3 0", "V C 255 0"}));
            QCOMPARE(file.cells(),
                     (QStringList{"0 1 12", "1 3 Больница №1", "3 3 5", "4 3 3", "5 3 1", "6 3 2",
                                  "7 3 ", "8 3 4", "9 3 4", "10 3 ", "11 3 -0,5"}));
            for (int i = 0; i < file.records.size(); ++i) {
                QVERIFY(!file.deleted[i]);
                QCOMPARE(file.records[i][0], window->CurrentGuid);
                QCOMPARE(file.records[i].mid(1, 3), (QStringList{"5", "20240501", "1"}));
            }
            QCOMPARE(FileBytes(archived(name)), FileBytes(out(name)));
            QVERIFY(!QFile::exists(out(name + ".part")));
            QCOMPARE(f->committedCount("rp_rep where status = 2"), 1);

            // another company of the month replaces the file; the day's archive keeps the
            // earlier copy beside the later one
            const QByteArray first = FileBytes(out(name));
            form(window, "Май", "2024", "О'Кей-Мед");
            Press(window, Qt::Key_F6);
            const DbfFile second(out(name));
            QVERIFY2(second.valid, qPrintable(second.problem));
            QCOMPARE(second.records.size(), 11);
            QCOMPARE(second.cells().first(), QString("0 1 7"));
            QCOMPARE(second.records[0][0], window->CurrentGuid);
            QCOMPARE(FileBytes(archived(name)), FileBytes(out(name)));
            const QStringList copies = QFileInfo(archived(name)).dir().entryList(QDir::Files);
            QCOMPARE(copies.size(), 2);
            QCOMPARE(FileBytes(archived(copies.filter("_").value(0))), first);
            QCOMPARE(f->committedCount("rp_rep where status = 2"), 2);
        });
        QVERIFY(QDir(f->folder.file("out")).entryList(QDir::Files) == QStringList{name});
    }

    // A form saved with rule 1 broken: the cells are stored and the list and the entry window
    // say that the form has errors; F6 asks, naming the rule ("Нет" writes nothing, "Да"
    // writes the file). Corrected and saved, the form has no errors and F6 asks nothing.
    void brokenRuleIsShownAndAskedAbout() {
        for (const char* statement : {"insert into status_edit (id, text) values (1, 'Введен')",
                                      "insert into status_edit (id, text) values (2, 'Записан в "
                                      "файл')",
                                      "insert into status_err (id, text) values (1, 'Не "
                                      "проверен')"}) {
            f->exec(statement);
        }
        const QString path = out("FRP00520240501.dbf");
        const QString created = "Файл " + path + " создан. Нажмите любую клавишу...";
        const auto key = [](QWidget* window, Qt::Key k) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            Press(window, k);
        };
        QStringList listed, listedAfter;
        QString shownAfterSave, shownAfterCorrection;
        DriveNextModal<TformSpisokRazdel1>(ui(), [&](TformSpisokRazdel1* list) {
            DriveNextModal<TformEnterRazdel1>(ui(), [&](TformEnterRazdel1* window) {
                form(window, "Май", "2024", "Росгосстрах-Тальминск");
                const QStringList lines{"5", "16", "10", "5", "", "4", "4", "", ""};
                for (int line = 1; line <= lines.size(); ++line) {
                    QVERIFY(window->DataSource4->setData(window->DataSource4->index(line + 1, 2),
                                                         lines[line - 1]));
                }
                Press(window, Qt::Key_F4);
                QCOMPARE(ui().texts(), QStringList{Rule1});
                shownAfterSave = window->Label3->text();
                QVERIFY(!window->windowTitle().contains("несохраненные"));

                ui().messages.clear();
                ui().answers = {Interaction::Button::No};
                Press(window, Qt::Key_F6);
                QCOMPARE(ui().texts(), QStringList{QString(AskSending).arg(Rule1)});
                QVERIFY(!QFile::exists(path));
                QCOMPARE(f->committedCount("rp_rep where status = 2"), 0);

                ui().messages.clear();
                ui().answers = {Interaction::Button::Yes};
                Press(window, Qt::Key_F6);
                QCOMPARE(ui().texts(), (QStringList{QString(AskSending).arg(Rule1), created}));
                QVERIFY(DbfFile(path).cells().contains("4 3 16"));
                ui().messages.clear();
                QFile::remove(path); // the check of the written files holds the rules
                window->close();
            });
            key(list, Qt::Key_Insert);
            listed = ColumnTexts(list->DataSource3, 3);

            DriveNextModal<TformEnterRazdel1>(ui(), [&](TformEnterRazdel1* window) {
                QVERIFY(window->DataSource4->setData(window->DataSource4->index(3, 2), "15"));
                Press(window, Qt::Key_F4);
                QCOMPARE(ui().texts(), QStringList{"Данные сохранены. Нажмите любую клавишу..."});
                shownAfterCorrection = window->Label3->text();
                ui().messages.clear();
                Press(window, Qt::Key_F6);
                QCOMPARE(ui().texts(), QStringList{created});
                QVERIFY(DbfFile(path).cells().contains("4 3 15"));
                window->close();
            });
            list->DBGridEh3->setCurrentIndex(list->DataSource3->index(0, 1));
            key(list, Qt::Key_Return);
            listedAfter = ColumnTexts(list->DataSource3, 3);
            list->close();
        });
        ShowModalForm(formSpisokRazdel1, f->window.get());
        QCOMPARE(shownAfterSave, "Статус ошибочности: Есть ошибки — " + QString(Rule1));
        QCOMPARE(listed, QStringList{"Есть ошибки"});
        QCOMPARE(shownAfterCorrection, QString("Статус ошибочности: Ошибок нет"));
        QCOMPARE(listedAfter, QStringList{"Ошибок нет"});
        QCOMPARE(f->committedCount("rp_rep where err = 2 and status = 2"), 1);
    }

    // A form stored before saves checked it (never checked) is checked on its stored values
    // by F6, which asks alike when a rule is broken; the check's outcome becomes its status.
    void formNeverCheckedIsCheckedBeforeItIsSent_data() {
        QTest::addColumn<QString>("line07");
        QTest::addColumn<QString>("asked"); // empty: nothing
        QTest::addColumn<int>("err");
        QTest::newRow("rules hold") << "4" << QString() << 2;
        QTest::newRow("rule 2 broken") << "5" << QString(AskSending).arg(Rule2) << 3;
    }
    void formNeverCheckedIsCheckedBeforeItIsSent() {
        QFETCH(QString, line07);
        QFETCH(QString, asked);
        QFETCH(int, err);
        const QString guid = Guid(12);
        f->exec("insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id, date_strok) "
                "values (:G, 5, '2024-05-01', 1, 1, 1, 12, 'Май 2024')",
                {guid});
        for (const QList<QVariant>& cell :
             QList<QList<QVariant>>{{0, 1, "12"}, {8, 3, "4"}, {9, 3, line07}}) {
            f->exec("insert into rp_cell (guid, r, c, v) values (:G, :R, :C, :V)",
                    {guid, cell[0], cell[1], cell[2]});
        }
        const QString path = out("FRP00520240501.dbf");
        ui().answers = {Interaction::Button::No};
        open([&](TformEnterRazdel1* window) {
            form(window, "Май", "2024", "Росгосстрах-Тальминск");
            QCOMPARE(window->CurrentGuid, guid);
            QCOMPARE(window->Label3->text(), QString("Статус ошибочности: код 1"));
            Press(window, Qt::Key_F6);
        });
        if (asked.isEmpty()) {
            QCOMPARE(ui().texts(),
                     QStringList{"Файл " + path + " создан. Нажмите любую клавишу..."});
            QVERIFY(QFile::exists(path));
        } else {
            QCOMPARE(ui().texts(), QStringList{asked});
            QVERIFY(!QFile::exists(path));
        }
        QCOMPARE(f->committedCount(QString("rp_rep where err = %1").arg(err)), 1);
    }

    // No template cell marked for sending: the header record only. A marked cell without a
    // stored row still gets its record, with an empty V.
    void markedCellsOnly() {
        f->exec("update rp_tcell set send = 0 where r <> 5 or c <> 3");
        f->exec("update rp_tcell set send = 2 where r = 5 and c = 3");
        open([&](TformEnterRazdel1* window) {
            formMay(window, {"5"});
            Press(window, Qt::Key_F6);
            QCOMPARE(DbfFile(f->folder.file("out/FRP00520240501.dbf")).cells(),
                     QStringList{"0 1 12"});
            f->exec("update rp_tcell set send = 1 where r = 11 and c = 3");
            f->exec("delete from rp_cell where r = 11 and c = 3");
            form(window, "Май", "2024", "Росгосстрах-Тальминск");
            Press(window, Qt::Key_F6);
            QCOMPARE(DbfFile(f->folder.file("out/FRP00520240501.dbf")).cells(),
                     (QStringList{"0 1 12", "11 3 "}));
        });
    }

    // Through the interface the summary uses too: a stored text as wide as the field is
    // written whole; one wider than the field (a database whose column was widened) is cut to
    // the field; instances follow one another.
    void textsThatFillTheField() {
        f->exec("alter table rp_cell alter v type varchar(300)");
        const QString full = QString("Ж").repeated(254) + "я";
        const QString wide = QString("щ").repeated(300);
        const QString one = "{00000000-0000-0000-0000-000000000001}";
        const QString two = "{00000000-0000-0000-0000-000000000002}";
        for (const QString& guid : {one, two}) {
            f->exec("insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id) values "
                    "(:GUID, 5, '01.05.2024', 1, 1, 1, 12)",
                    {guid});
        }
        // outside lines 01 to 09, whose texts are numbers
        f->exec("update rp_tcell set send = 1 where r in (1, 2) and c = 3");
        for (const QList<QVariant>& cell : QList<QList<QVariant>>{
                 {one, 1, 3, full}, {one, 2, 3, wide}, {one, 8, 2, "not sent"}, {two, 3, 3, "1"}}) {
            f->exec("insert into rp_cell (guid, r, c, v) values (:GUID, :R, :C, :V)", cell);
        }
        const QString path = CreateFileRazdel1("01.05.2024", 5);
        QCOMPARE(path, out("FRP00520240501.dbf"));
        OpenExchangeFile(dm->ATable1, path);
        QString error;
        QVERIFY2(
            AppendRazdel1Instance(dm->ATable1, dm->IBDB, {one, 5, "01.05.2024", 12, 8, 3}, &error),
            qPrintable(error));
        QVERIFY2(
            AppendRazdel1Instance(dm->ATable1, dm->IBDB, {two, 5, "01.05.2024", 7, 3, 3}, &error),
            qPrintable(error));
        QVERIFY(!QFile::exists(path));
        QVERIFY2(CompleteExchangeFile(dm->ATable1, path, &error), qPrintable(error));
        QVERIFY(!dm->ATable1.active());
        const DbfFile file(path);
        QVERIFY2(file.valid, qPrintable(file.problem));
        QCOMPARE(file.cells(),
                 (QStringList{"0 1 12", "1 3 " + full, "2 3 " + wide.left(255), "3 3 ", "4 3 ",
                              "5 3 ", "6 3 ", "7 3 ", "8 3 ", "0 1 7", "1 3 ", "2 3 ", "3 3 1"}));
        QCOMPARE(file.records[0][0], one);
        QCOMPARE(file.records[9][0], two);
        QVERIFY(ui().messages.isEmpty());
    }

    // The one flow of both sends, without a window: what each says and in which order, what
    // stays in "out" and in the archive, and which forms are marked sent, with packing off,
    // an archiver that packs, one that fails and none at all.
    void sendForms_data() {
        QTest::addColumn<bool>("month");
        QTest::addColumn<QString>("archiver");  // "off", "packs", "fails", "missing"
        QTest::addColumn<QStringList>("shown"); // %path, %base and %advice stand for theirs
        QTest::addColumn<bool>("dbfStays");
        QTest::addColumn<bool>("marked");
        const QString file = "Файл %path создан. Нажмите любую клавишу...";
        const QString fails = "Ошибка запаковки файла %base, код ошибки 3";
        const QString missing = "Ошибка запаковки файла %base, код ошибки -99\n%advice";
        const QString unpacked = "\nНеупакованный файл сохранен: %path";
        QTest::newRow("one form, packing off")
            << false << "off" << QStringList{file} << true << true;
        QTest::newRow("one form, packed") << false << "packs" << QStringList{file} << true << true;
        QTest::newRow("one form, archiver fails")
            << false << "fails" << QStringList{file, fails} << true << true;
        QTest::newRow("one form, no archiver")
            << false << "missing" << QStringList{file, missing} << true << true;
        QTest::newRow("month, packing off") << true << "off" << QStringList{file} << true << false;
        QTest::newRow("month, packed")
            << true << "packs" << QStringList{"Файл %base.rar создан. Нажмите любую клавишу..."}
            << false << false;
        QTest::newRow("month, archiver fails")
            << true << "fails" << QStringList{fails + unpacked} << true << false;
        QTest::newRow("month, no archiver")
            << true << "missing" << QStringList{missing + unpacked} << true << false;
    }
    void sendForms() {
        QFETCH(bool, month);
        QFETCH(QString, archiver);
        QFETCH(QStringList, shown);
        QFETCH(bool, dbfStays);
        QFETCH(bool, marked);
        const QString name = "FRP00520240501";
        const QString base = out(name);
        const QString path = base + ".dbf";
        if (archiver == "missing") {
            setPacking(1, f->folder.file("absent/rar"));
        } else {
            QVERIFY(WriteStandInArchiver(f->folder.file("rar"), archiver == "fails" ? 3 : 0));
        }
        const QList<Razdel1ExchangeInstance> forms = storedForms(month);
        int written = 0;
        const Razdel1SendOutcome outcome = send(month, forms, archiver != "off", written);

        shown.replaceInStrings("%path", path);
        shown.replaceInStrings("%base", base);
        shown.replaceInStrings("%advice", ArchiverMissingAdvice());
        QCOMPARE(ui().texts(), shown);
        for (const auto& box : ui().messages) {
            QCOMPARE(box.owner, f->window.get());
        }
        QCOMPARE(outcome.path, path);
        QVERIFY(outcome.written && outcome.archived && outcome.succeeded());
        QCOMPARE(written, 1);
        QCOMPARE(outcome.packCode.has_value(), archiver != "off");
        QCOMPARE(outcome.marked, marked);
        QCOMPARE(f->committedCount("rp_rep where status = 2"), qint64(marked ? forms.size() : 0));

        // the forms in the order given, each a header record and its nine sent cells
        const DbfFile file(archived(name + ".dbf"));
        QVERIFY2(file.valid, qPrintable(file.problem));
        QCOMPARE(file.records.size(), 10 * forms.size());
        const QStringList headers = month ? QStringList{"0 1 7", "3 3 70", "0 1 12", "3 3 120"}
                                          : QStringList{"0 1 7", "3 3 70"};
        QCOMPARE(file.cells().filter(QRegularExpression("^(0 1|3 3) ")), headers);
        QCOMPARE(QFile::exists(path), dbfStays);
        const bool packed = archiver == "packs";
        QCOMPARE(QFile::exists(base + ".rar"), packed);
        QCOMPARE(QFile::exists(archived(name + ".rar")), packed);

        const QStringList lines = log();
        QVERIFY(lines.contains("Файл " + path + " создан."));
        QCOMPARE(lines.contains("Данные за отчетную дату : 01.05.2024 обнаружены. Формируем "
                                "отчетный файл."),
                 month);
        QCOMPARE(lines.contains("Запакованный файл создан успешно."), packed);
        for (const QString& text : shown.filter("Ошибка запаковки")) {
            QVERIFY(lines.contains(text.section('\n', 0, 0)));
        }
    }

    // Before a send replaces the file in "out" that a send of the other kind wrote, read from
    // the file's header records, the person is asked; "Нет" writes, archives and marks
    // nothing. A file of the same kind, one holding the very forms sent, or one that is no
    // exchange file is replaced without a question.
    void sendOfTheOtherKindAsks_data() {
        QTest::addColumn<QString>("first");    // "month", "form 7", "form 12", "no exchange file"
        QTest::addColumn<QString>("second");   // "month", "month of 7", "form 7"
        QTest::addColumn<QString>("question"); // %path for the file; empty: none
        QTest::addColumn<bool>("yes");
        const QString month = "Файл %path уже содержит сводный отчет за месяц (отчеты 2 СМО). "
                              "Заменить его отчетом одной СМО?";
        const QString form = "Файл %path уже содержит отчет одной СМО (Росгосстрах-Тальминск). "
                             "Заменить его сводным отчетом за месяц по всем СМО?";
        QTest::newRow("one form over the month's file, Нет") << "month"
                                                             << "form 7" << month << false;
        QTest::newRow("one form over the month's file, Да") << "month"
                                                            << "form 7" << month << true;
        QTest::newRow("the month over one form's file, Нет") << "form 12"
                                                             << "month" << form << false;
        QTest::newRow("the month over one form's file, Да") << "form 12"
                                                            << "month" << form << true;
        QTest::newRow("one form over another form's file") << "form 12"
                                                           << "form 7" << QString() << true;
        QTest::newRow("the month over the month's file") << "month"
                                                         << "month" << QString() << true;
        QTest::newRow("the month of one company over that company's file")
            << "form 7"
            << "month of 7" << QString() << true;
        QTest::newRow("a file that is no exchange file") << "no exchange file"
                                                         << "form 7" << QString() << true;
    }
    void sendOfTheOtherKindAsks() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, question);
        QFETCH(bool, yes);
        const QString path = out("FRP00520240501.dbf");
        const QList<Razdel1ExchangeInstance> forms = storedForms(true); // companies 7 and 12
        int written = 0;
        const auto sendAs = [&](const QString& what) {
            const bool month = what.startsWith("month");
            return send(month,
                        what == "month"     ? forms
                        : what == "form 12" ? forms.mid(1, 1)
                                            : forms.mid(0, 1),
                        false, written);
        };
        if (first == "no exchange file") {
            QVERIFY(WriteFileBytes(path, "no exchange file"));
        } else {
            QVERIFY(sendAs(first).succeeded());
        }
        const QByteArray before = FileBytes(path);
        const QStringList archivedBefore = QDir(archived("")).entryList(QDir::Files);
        const qint64 sentBefore = f->committedCount("rp_rep where status = 2");
        const int logged = log().size();
        ui().messages.clear();
        ui().answers = {yes ? Interaction::Button::Yes : Interaction::Button::No};

        const Razdel1SendOutcome outcome = sendAs(second);

        if (question.isEmpty()) {
            QVERIFY(ui().messages.isEmpty() || ui().messages[0].caption != "Подтверждение");
        } else {
            QCOMPARE(ui().messages[0].caption, QString("Подтверждение"));
            QCOMPARE(ui().messages[0].text, QString(question).replace("%path", path));
            QCOMPARE(ui().messages[0].owner, f->window.get());
            QCOMPARE(ui().messages[0].icon, Interaction::Icon::Question);
        }
        if (!yes) {
            QVERIFY(outcome.declined && !outcome.written && outcome.failed());
            QCOMPARE(ui().messages.size(), 1);
            QCOMPARE(FileBytes(path), before);
            QCOMPARE(QDir(archived("")).entryList(QDir::Files), archivedBefore);
            QCOMPARE(
                QDir(out("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{"FRP00520240501.dbf"});
            QCOMPARE(f->committedCount("rp_rep where status = 2"), sentBefore);
            QCOMPARE(log().size(), logged);
            return;
        }
        QVERIFY(outcome.succeeded() && !outcome.declined);
        const QStringList headers = DbfFile(path).cells().filter(QRegularExpression("^0 1 "));
        QCOMPARE(headers,
                 second == "month" ? (QStringList{"0 1 7", "0 1 12"}) : QStringList{"0 1 7"});
        // an earlier file of the day that differs is still in the archive beside the later one
        const QStringList copies = QDir(archived("")).entryList(QDir::Files);
        QCOMPARE(copies.size(), first != "no exchange file" && before != FileBytes(path) ? 2 : 1);
        QCOMPARE(FileBytes(archived("FRP00520240501.dbf")), FileBytes(path));
        if (copies.size() == 2) {
            QCOMPARE(FileBytes(archived(copies.filter("_").value(0))), before);
        }
    }

    // A packed summary leaves only its archive in "out"; a packing send of one form would
    // replace it, and asks first, reading the forms from the archive's file.
    void formOverThePackedMonth() {
        QVERIFY(WriteStandInArchiver(f->folder.file("rar"), 0));
        setPacking(1, QString());
        const QList<Razdel1ExchangeInstance> forms = storedForms(true);
        int written = 0;
        QVERIFY(send(true, forms, true, written).succeeded());
        const QString archive = out("FRP00520240501.rar");
        QCOMPARE(QDir(out("")).entryList(QDir::Files), QStringList{"FRP00520240501.rar"});
        const QByteArray summary = FileBytes(archive);
        ui().messages.clear();

        ui().answers = {Interaction::Button::No};
        Razdel1SendOutcome outcome = send(false, forms.mid(0, 1), true, written);
        QVERIFY(outcome.declined && !outcome.written);
        QCOMPARE(ui().texts(), QStringList{"Файл " + archive +
                                           " уже содержит сводный отчет за месяц (отчеты 2 "
                                           "СМО). Заменить его отчетом одной СМО?"});
        QCOMPARE(FileBytes(archive), summary);
        QCOMPARE(QDir(out("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"FRP00520240501.rar"});
        QCOMPARE(f->committedCount("rp_rep where status = 2"), 0);

        ui().answers = {Interaction::Button::Yes};
        outcome = send(false, forms.mid(0, 1), true, written);
        QVERIFY(outcome.succeeded());
        QCOMPARE(DbfFile(out("FRP00520240501.dbf")).cells().filter(QRegularExpression("^0 1 ")),
                 QStringList{"0 1 7"});
        QCOMPARE(FileBytes(archive), "FRP00520240501.dbf\n" + FileBytes(out("FRP00520240501.dbf")));
    }

    // F6 of the entry window over the month's summary file: the question over the window,
    // "Нет" keeps the summary, "Да" writes the form's file; both files stay in the archive.
    void formOverTheMonthsFile() {
        const QString path = out("FRP00520240501.dbf");
        int written = 0;
        QVERIFY(send(true, storedForms(true), false, written).succeeded());
        const QByteArray summary = FileBytes(path);
        ui().messages.clear();
        open([&](TformEnterRazdel1* window) {
            formMay(window, {"5"});
            ui().answers = {Interaction::Button::No};
            Press(window, Qt::Key_F6);
            QCOMPARE(ui().messages.size(), 1);
            QCOMPARE(ui().messages[0].owner, window);
            QCOMPARE(ui().messages[0].text,
                     "Файл " + path +
                         " уже содержит сводный отчет за месяц (отчеты 2 СМО). Заменить его "
                         "отчетом одной СМО?");
            QCOMPARE(FileBytes(path), summary);
            QCOMPARE(f->committedCount("rp_rep where status = 2"), 0);

            ui().messages.clear();
            ui().answers = {Interaction::Button::Yes};
            Press(window, Qt::Key_F6);
            QCOMPARE(ui().texts().last(), "Файл " + path + " создан. Нажмите любую клавишу...");
            QCOMPARE(DbfFile(path).cells().filter(QRegularExpression("^0 1 ")),
                     QStringList{"0 1 12"});
            QCOMPARE(f->committedCount("rp_rep where status = 2"), 1);
        });
        const QStringList copies = QDir(archived("")).entryList(QDir::Files);
        QCOMPARE(copies.size(), 2);
        QCOMPARE(FileBytes(archived("FRP00520240501.dbf")), FileBytes(path));
        QCOMPARE(FileBytes(archived(copies.filter("_").value(0))), summary);
    }

    // A send that stops: the file cannot be written (organisation 12345 does not fit its
    // field), or its archive copy cannot. The month's failure names the file; one form's
    // says that the form is not marked sent.
    void sendStops_data() {
        QTest::addColumn<bool>("month");
        QTest::addColumn<QString>("stop"); // "writing", "archive copy"
        QTest::addColumn<QString>("begins");
        QTest::newRow("one form, writing") << false << "writing"
                                           << "Значение «12345» поля ORG_ID";
        QTest::newRow("month, writing")
            << true << "writing"
            << "Ошибка записи файла %path : Значение «12345» поля ORG_ID";
        QTest::newRow("one form, archive copy")
            << false << "archive copy"
            << "Файл %path создан, но его копия в архив не записана: ";
        QTest::newRow("month, archive copy")
            << true << "archive copy"
            << "Файл %path создан, но его копия в архив не записана: ";
    }
    void sendStops() {
        QFETCH(bool, month);
        QFETCH(QString, stop);
        QFETCH(QString, begins);
        const bool writing = stop == "writing";
        const QString path = out(writing ? "FRP1234520240501.dbf" : "FRP00520240501.dbf");
        if (!writing) {
            QFile blocker(f->folder.file("arh/out/" + Today().toString("yyyy")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        setPacking(1, f->folder.file("absent/rar"));
        int written = 0;
        const Razdel1SendOutcome outcome =
            send(month, storedForms(month, writing ? 12345 : 5), true, written);
        QCOMPARE(ui().messages.size(), 1);
        const QString text = ui().messages[0].text;
        QVERIFY2(text.startsWith(QString(begins).replace("%path", path)), qPrintable(text));
        QCOMPARE(text.endsWith(". Отчетная форма не отмечена как отправленная."),
                 !month && !writing);
        QCOMPARE(log().last(), text.section('\n', -1));
        QCOMPARE(outcome.written, !writing);
        QCOMPARE(written, writing ? 0 : 1);
        QVERIFY(!outcome.archived && outcome.failed() && !outcome.marked);
        QVERIFY(!outcome.packCode.has_value());
        QCOMPARE(QFile::exists(path), !writing);
        QVERIFY(!QFile::exists(path + ".part"));
        QCOMPARE(f->committedCount("rp_rep where status = 2"), 0);
    }

    // Packing: off, a succeeding archiver named by the setting or found as "rar" in the
    // program folder, a failing one and one that cannot be started. An earlier archive of
    // the name never survives; the DBF file stays in "out"; the form is marked sent in every
    // case.
    void packing_data() {
        QTest::addColumn<int>("on");
        QTest::addColumn<QString>("archiver"); // "setting:<file>", "rar" (program folder), "-"
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("code"); // what the message shows; 0 for no message
        QTest::newRow("off") << 0 << "setting:pack.sh" << 0 << 0;
        QTest::newRow("setting") << 1 << "setting:pack.sh" << 0 << 0;
        QTest::newRow("program folder") << 1 << "rar" << 0 << 0;
        QTest::newRow("failing") << 1 << "setting:pack.sh" << 3 << 3;
        QTest::newRow("missing") << 1 << "setting:absent/rar" << 0 << -99;
    }
    void packing() {
        QFETCH(int, on);
        QFETCH(QString, archiver);
        QFETCH(int, exitCode);
        QFETCH(int, code);
        const QString name = "FRP00520240501";
        const QString base = out(name);
        const QString path = base + ".dbf";
        if (archiver == "rar") {
            QVERIFY(WriteStandInArchiver(f->folder.file("rar"), exitCode));
            setPacking(on, QString());
        } else {
            const QString file = f->folder.file(archiver.mid(8));
            if (!archiver.contains("absent")) {
                QVERIFY(WriteStandInArchiver(file, exitCode));
            }
            setPacking(on, file);
        }
        // a company's archive of the month from before
        QFile earlier(base + ".rar");
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();

        open([&](TformEnterRazdel1* window) {
            formMay(window, {"5"});
            Press(window, Qt::Key_F6);
        });
        QStringList shown{"Файл " + path + " создан. Нажмите любую клавишу..."};
        const QString failure =
            "Ошибка запаковки файла " + base + ", код ошибки " + QString::number(code);
        if (code == -99) {
            // the archiver that could not be started is named, with how to get it or go without
            const QString advice = ArchiverMissingAdvice();
            QVERIFY2(advice.contains(ArchiverProgram()) && advice.contains("non-free") &&
                         advice.contains("Упаковывать выходной файл в архив?"),
                     qPrintable(advice));
            shown << failure + "\n" + advice;
        } else if (code != 0) {
            shown << failure;
        }
        QCOMPARE(ui().texts(), shown);
        QVERIFY(DbfFile(path).valid);
        QCOMPARE(FileBytes(archived(name + ".dbf")), FileBytes(path));
        QCOMPARE(f->committedCount("rp_rep where status = 2"), 1);
        const bool packed = on == 1 && code == 0;
        const QStringList lines = log();
        QCOMPARE(lines.contains("Запакованный файл создан успешно."), packed);
        QCOMPARE(lines.contains(failure), code != 0);
        if (on == 0) {
            QCOMPARE(FileBytes(base + ".rar"), QByteArray("earlier"));
            QVERIFY(!QFile::exists(f->folder.file("args.txt")));
            return;
        }
        if (code == -99) {
            QVERIFY(lines.contains("!!! ОШИБКА запуска процесса."));
        } else {
            QCOMPARE(f->folder.lines("args.txt"), (QStringList{"a", "-ep1", base, path}));
        }
        if (packed) {
            QCOMPARE(FileBytes(base + ".rar"), name.toLatin1() + ".dbf\n" + FileBytes(path));
            QCOMPARE(FileBytes(archived(name + ".rar")), FileBytes(base + ".rar"));
        } else {
            QVERIFY(!QFile::exists(base + ".rar"));
            QVERIFY(!QFile::exists(archived(name + ".rar")));
        }
    }

    // The archiver is run only when nobody but root and the user can change it, nor the
    // settings that name it: F6's packing refuses it saying why and where to put one, and it
    // does not run. The administrator's settings of the computer come before the program's.
    void archiverOthersMayChangeIsRefused_data() {
        QTest::addColumn<QString>("place");    // the archiver's folder in the program folder
        QTest::addColumn<int>("folderMode");   // its folder's mode
        QTest::addColumn<int>("fileMode");     // the archiver's mode
        QTest::addColumn<bool>("otherOwner");  // the archiver is somebody else's
        QTest::addColumn<int>("settingsMode"); // the program's tabelix.ini; 0: the site's names it
        QTest::addColumn<QString>("reason");   // empty: it runs
        QTest::newRow("the user's own") << "tools" << 0700 << 0700 << false << 0600 << QString();
        QTest::newRow("a folder the group may write")
            << "tools" << 0770 << 0700 << false << 0600 << "в папку <tools> могут писать";
        QTest::newRow("a folder others may write, sticky as /tmp")
            << "tools" << 01777 << 0700 << false << 0600 << "в папку <tools> могут писать";
        QTest::newRow("a file the group may change")
            << "tools" << 0700 << 0770 << false << 0600 << "файл <tools>/pack.sh могут изменить";
        QTest::newRow("somebody else's") << "tools" << 0700 << 0755 << true << 0600
                                         << "файл <tools>/pack.sh принадлежит пользователю nobody";
        QTest::newRow("named by settings the group may change")
            << "tools" << 0700 << 0700 << false << 0660
            << "ее называет файл настроек <folder>/tabelix.ini";
        QTest::newRow("named by the administrator's settings")
            << "tools" << 0700 << 0700 << false << 0 << QString();
    }
    void archiverOthersMayChangeIsRefused() {
        QFETCH(QString, place);
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(bool, otherOwner);
        QFETCH(int, settingsMode);
        QFETCH(QString, reason);
        if (otherOwner && geteuid() != 0) {
            QSKIP("only root can give a file to another user");
        }
        const QString tools = f->folder.file(place);
        const QString archiver = tools + "/pack.sh";
        QVERIFY(QDir().mkpath(tools));
        QVERIFY(WriteStandInArchiver(archiver, 0));
        QCOMPARE(chmod(QFile::encodeName(archiver).constData(), mode_t(fileMode)), 0);
        QCOMPARE(chmod(QFile::encodeName(tools).constData(), mode_t(folderMode)), 0);
        if (otherOwner) {
            QCOMPARE(chown(QFile::encodeName(archiver).constData(), 65534, 65534), 0);
        }
        if (settingsMode == 0) {
            // the site's names it; the program's own names one a member planted
            QVERIFY(QDir().mkpath(SiteFolder()));
            IniWriteString(SitePath("tabelix.ini"), "Other", "Archiving application", archiver);
            const QString planted = f->folder.file("shared/pack.sh");
            QVERIFY(QDir().mkpath(f->folder.file("shared")));
            QVERIFY(WriteStandInArchiver(planted, 0));
            QVERIFY(QFile::setPermissions(f->folder.file("shared"), QFile::Permissions(0x7777)));
            setPacking(1, planted);
        } else {
            setPacking(1, archiver);
            QCOMPARE(chmod(QFile::encodeName(f->folder.file("tabelix.ini")).constData(),
                           mode_t(settingsMode)),
                     0);
        }
        const QString name = "FRP00520240501";
        const QString base = out(name);
        open([&](TformEnterRazdel1* window) {
            formMay(window, {"5"});
            Press(window, Qt::Key_F6);
        });
        const QStringList texts = ui().texts();
        QCOMPARE(texts.value(0), "Файл " + base + ".dbf создан. Нажмите любую клавишу...");
        if (reason.isEmpty()) {
            QCOMPARE(texts.size(), 1);
            QCOMPARE(f->folder.lines(place + "/args.txt"),
                     (QStringList{"a", "-ep1", base, base + ".dbf"}));
            QVERIFY(QFile::exists(base + ".rar"));
            QVERIFY(!QFile::exists(f->folder.file("shared/args.txt")));
            return;
        }
        QCOMPARE(texts.size(), 2);
        const QString refusal = texts[1];
        QVERIFY2(refusal.startsWith("Ошибка запаковки файла " + base +
                                    ", код ошибки -99\n"
                                    "Архиватор " +
                                    archiver + " не запущен: "),
                 qPrintable(refusal));
        QVERIFY2(
            refusal.contains(
                QString(reason).replace("<tools>", tools).replace("<folder>", f->folder.path())),
            qPrintable(refusal));
        QVERIFY2(refusal.contains(SitePath("tabelix.ini")) &&
                     refusal.contains("\"Archiving application\""),
                 qPrintable(refusal));
        QVERIFY(!QFile::exists(tools + "/args.txt"));
        QVERIFY(!QFile::exists(base + ".rar"));
        QVERIFY(log().join('\n').contains("Архиватор " + archiver + " не запущен"));
    }

    // With neither a setting nor "rar" in the program folder, "rar" is looked for on the PATH.
    void archiverOnThePath() {
        QCOMPARE(ArchiverProgram(), QString("rar"));
        const QString bin = f->folder.file("bin");
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(WriteStandInArchiver(bin + "/rar", 0));
        const QString file = CreateFileRazdel1("01.05.2024", 5);
        OpenExchangeFile(dm->ATable1, file);
        QString error;
        QVERIFY2(CompleteExchangeFile(dm->ATable1, file, &error), qPrintable(error));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit() + ":" + path);
        const int code = PackExchangeFile(file);
        qputenv("PATH", path);
        QCOMPARE(code, 0);
        QVERIFY(QFile::exists(out("FRP00520240501.rar")));
    }

    // A writing that fails halfway leaves the earlier complete file as it was and nothing
    // archived or marked: organisation 12345 does not fit its field.
    void failedWritingKeepsTheEarlierFile() {
        f->exec("update lpuinfo set org_id = 12345");
        const QString path = out("FRP1234520240501.dbf");
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        setPacking(1, f->folder.file("absent"));
        open([&](TformEnterRazdel1* window) {
            form(window, "Май", "2024", "Росгосстрах-Тальминск");
            Press(window, Qt::Key_F6);
        });
        QCOMPARE(ui().messages.size(), 1);
        QVERIFY2(ui().messages[0].text.contains("ORG_ID"), qPrintable(ui().texts().join("\n")));
        QCOMPARE(FileBytes(path), QByteArray("earlier"));
        QVERIFY(!QFile::exists(path + ".part"));
        QVERIFY(nothingArchived());
        QCOMPARE(f->committedCount("rp_rep where status = 2"), 0);
    }

    // The written file is read back before it is put in place: one that differs from what was
    // meant (a byte of a value, the code page mark, a record lost) is not put in place, not
    // archived, not reported as made, and the forms are not marked sent; the box says what
    // differed and the earlier file stays.
    void fileThatDiffersIsNotMade_data() {
        QTest::addColumn<bool>("month");
        QTest::addColumn<QString>("change"); // "value", "code page", "record"
        QTest::addColumn<QString>("told");
        QTest::newRow("one form, a value's byte") << false << "value"
                                                  << "поле V: «71» вместо «70»";
        QTest::newRow("the month, a value's byte") << true << "value"
                                                   << "поле V: «71» вместо «70»";
        QTest::newRow("one form, the code page mark")
            << false << "code page"
            << "отметка кодовой страницы 38 вместо 201 (Windows-1251)";
        QTest::newRow("the month, a record lost") << true << "record"
                                                  << "записей";
    }
    void fileThatDiffersIsNotMade() {
        QFETCH(bool, month);
        QFETCH(QString, change);
        QFETCH(QString, told);
        const QString path = out("FRP00520240501.dbf");
        QVERIFY(WriteFileBytes(path, "earlier"));
        BeforeExchangeFileReadBack = [change](const QString& writing) {
            QByteArray bytes = FileBytes(writing);
            if (change == "value") {
                const qsizetype at = bytes.indexOf("70 ");
                QVERIFY(at > 0);
                bytes[at + 1] = '1';
            } else if (change == "code page") {
                bytes[29] = char(38);
            } else {
                const int recordLength = uchar(bytes[10]) | uchar(bytes[11]) << 8;
                bytes.chop(recordLength + 1);
                bytes.append('\x1A');
            }
            QVERIFY(WriteFileBytes(writing, bytes));
        };
        int written = 0;
        const Razdel1SendOutcome outcome = send(month, storedForms(month), false, written);
        QVERIFY(!outcome.written && outcome.failed());
        QCOMPARE(written, 0);
        QCOMPARE(ui().messages.size(), 1);
        const QString text = ui().messages[0].text;
        QVERIFY2(text.contains("Файл " + path +
                               " не создан: прочитанный после записи, он "
                               "отличается от записанного (") &&
                     text.contains(told),
                 qPrintable(text));
        QVERIFY(!text.contains(" создан. Нажмите"));
        QCOMPARE(FileBytes(path), QByteArray("earlier"));
        QCOMPARE(QDir(out("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"FRP00520240501.dbf"});
        QVERIFY(nothingArchived());
        QCOMPARE(f->committedCount("rp_rep where status = 2"), 0);
    }

    // A disk that fills up part-way through the file: shapelib's buffered writes fail only at
    // the flush or the close. The system's reason is shown, the earlier file stays byte for
    // byte, nothing is archived and the form is not marked sent.
    void diskFullKeepsTheEarlierFile() {
        const QString path = out("FRP00520240501.dbf");
        QByteArray earlier(2048, 'e');
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
        file.close();
        open([&](TformEnterRazdel1* window) {
            formMay(window, {"5", "3", "1", "2", "7", "4", "4", "1", "2"});
            FileSizeLimit full(3 * 1024);
            QVERIFY(full.active());
            Press(window, Qt::Key_F6);
        });
        QCOMPARE(ui().messages.size(), 1);
        const QString text = ui().messages[0].text;
        QVERIFY2(text.contains(QString::fromLocal8Bit(strerror(EFBIG))), qPrintable(text));
        QVERIFY2(!text.contains("создан"), qPrintable(text));
        QCOMPARE(log().last(), text);
        QCOMPARE(FileBytes(path), earlier);
        QVERIFY(!QFile::exists(path + ".part"));
        QVERIFY(nothingArchived());
        QCOMPARE(f->committedCount("rp_rep where status = 2"), 0);
    }

    // A full disk under a Russian desktop: the box and the log give the system's reason in
    // readable Russian, whether the engine cannot grow the database (F4: no write beyond the
    // first 64 KiB of a file, where the database's pages lie and the log's lines do not) or
    // the exchange file cannot be written (F6: the folder "out" on a full disk of its own).
    void fullDiskGivesTheReasonInRussian_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("F4: the database cannot grow") << int(Qt::Key_F4);
        QTest::newRow("F6: the exchange file cannot be written") << int(Qt::Key_F6);
    }
    void fullDiskGivesTheReasonInRussian() {
        QFETCH(int, key);
        RussianMessages russian;
        if (!russian.available()) {
            QSKIP("the locale ru_RU.UTF-8 is not installed");
        }
        std::unique_ptr<SmallFileSystem> disk;
        if (key == Qt::Key_F6) {
            if (geteuid() != 0) {
                QSKIP("needs root to mount a small file system for the folder out");
            }
            disk = std::make_unique<SmallFileSystem>(out(""));
            if (disk->refused()) {
                QSKIP(qPrintable("this system does not let root mount a file system: " +
                                 disk->error()));
            }
            QVERIFY2(disk->mounted(), qPrintable(disk->error()));
            QVERIFY(disk->fill(0));
        }
        const int error = key == Qt::Key_F6 ? ENOSPC : EFBIG;
        open([&](TformEnterRazdel1* window) {
            const QStringList values{"5", "3", "1", "2", "7", "4", "4", "1", "2"};
            if (key == Qt::Key_F6) {
                formMay(window, values);
                Press(window, Qt::Key_F6);
                return;
            }
            form(window, "Май", "2024", "Росгосстрах-Тальминск");
            for (int line = 1; line <= values.size(); ++line) {
                QVERIFY(window->DataSource4->setData(window->DataSource4->index(line + 1, 2),
                                                     values[line - 1]));
            }
            FileSizeLimit full(64 * 1024);
            QVERIFY(full.active());
            Press(window, Qt::Key_F4);
        });
        QVERIFY(!ui().messages.isEmpty());
        const QString text = ui().messages[0].text;
        QVERIFY2(text.contains(RussianMessages::reason(error)), qPrintable(text));
        QVERIFY2(!HasMojibake(text), qPrintable(text));
        const QString logged = log().join('\n');
        QVERIFY2(logged.contains(RussianMessages::reason(error)), qPrintable(logged));
        QVERIFY2(!HasMojibake(logged), qPrintable(logged));
    }

    // The archive copy cannot be written: the file in "out" is whole, but the form is not
    // marked sent and the user is told why.
    void archiveCopyThatFailsMarksNothing() {
        const QString day = f->folder.file("arh/out/" + Today().toString("yyyy"));
        QFile blocker(day); // a file where the year's folder must go
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        open([&](TformEnterRazdel1* window) {
            formMay(window, {"5", "3", "1", "2", "", "", "", "", ""});
            Press(window, Qt::Key_F6);
        });
        QCOMPARE(ui().messages.size(), 1);
        const QString text = ui().messages[0].text;
        QVERIFY2(text.contains("копия в архив не записана"), qPrintable(text));
        QVERIFY2(text.contains("не отмечена как отправленная"), qPrintable(text));
        QVERIFY(DbfFile(out("FRP00520240501.dbf")).valid);
        QCOMPARE(f->committedCount("rp_rep where status = 2"), 0);
    }

    // What writes killed part-way left in "out" and in the archive goes at the next write;
    // a write that is still running (its file locked) keeps its file, and so does every file
    // that is not one of the program's temporary files, ".part" at its end or not.
    void leftoversOfKilledWritesAreRemoved() {
        const QString dayFolder = f->folder.file("arh/out/2024/04/30");
        QVERIFY(QDir().mkpath(dayFolder));
        const QStringList stale{out("FRP00520240401.dbf.tabelix-4242-aB3dE9.part"),
                                out("FRP00520231201.dbf.tabelix-17-Zz09aa.part"),
                                dayFolder + "/FRP00520240401.dbf.tabelix-4242-xY12zz.part"};
        const QString running = out("FRP00720240501.dbf.tabelix-4243-aB3dE9.part");
        const QStringList others{out("notes.part"), out("FRP00520240401.dbf.part"),
                                 dayFolder + "/debian-12.5.0-amd64-netinst.iso.part"};
        for (const QString& path : stale + others + QStringList{running}) {
            QVERIFY(WriteLeftoverFile(path, "cut", 3 * 24 * 3600));
        }
        TPartFileLock writer(running);
        QVERIFY(writer.locked());
        open([&](TformEnterRazdel1* window) {
            formMay(window, {"5", "3", "1", "2", "", "", "", "", ""});
            Press(window, Qt::Key_F6);
        });
        for (const QString& path : stale) {
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        }
        for (const QString& path : others + QStringList{running}) {
            QCOMPARE(FileBytes(path), "cut");
        }
        QVERIFY(QFile::exists(archived("FRP00520240501.dbf")));
    }

    // Another program holds a file under the exchange file's name + ".part", or one named as
    // the program names its temporary files (another desk writing the same file): F6 writes
    // the exchange file under a name of its own and leaves that file as it was, however long
    // ago it last changed.
    void fileHeldByAnotherProgramSurvivesTheSend_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<LockHolder::Kind>("lock");
        QTest::newRow("final name + .part, whole-file lock")
            << "FRP00520240501.dbf.part" << LockHolder::Kind::WholeFile;
        QTest::newRow("final name + .part, record lock")
            << "FRP00520240501.dbf.part" << LockHolder::Kind::Record;
        QTest::newRow("another desk's write of the file")
            << "FRP00520240501.dbf.tabelix-4242-aB3dE9.part" << LockHolder::Kind::WholeFile;
    }
    void fileHeldByAnotherProgramSurvivesTheSend() {
        QFETCH(QString, name);
        QFETCH(LockHolder::Kind, lock);
        const QString held = out(name);
        QVERIFY(WriteLeftoverFile(held, "another program's file", 3 * 24 * 3600));
        LockHolder holder(held, lock);
        QVERIFY(holder.held());
        open([&](TformEnterRazdel1* window) {
            formMay(window, {"5", "3", "1", "2", "", "", "", "", ""});
            Press(window, Qt::Key_F6);
        });
        QCOMPARE(ui().texts(), QStringList{"Файл " + out("FRP00520240501.dbf") +
                                           " создан. Нажмите любую клавишу..."});
        const DbfFile file(out("FRP00520240501.dbf"));
        QVERIFY2(file.valid, qPrintable(file.problem));
        QCOMPARE(file.cells(), (QStringList{"0 1 12", "3 3 5", "4 3 3", "5 3 1", "6 3 2", "7 3 ",
                                            "8 3 ", "9 3 ", "10 3 ", "11 3 "}));
        QCOMPARE(FileBytes(held), "another program's file");
        QCOMPARE(QDir(f->folder.file("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"FRP00520240501.dbf", name}));
        QCOMPARE(f->committedCount("rp_rep where status = 2"), 1);
    }

    // F6 before a form was formed: a message, nothing written or marked.
    void notFormed() {
        f->exec("insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id) values "
                "('{00000000-0000-0000-0000-000000000001}', 5, '01.01.2012', 1, 1, 1, 12)");
        open([&](TformEnterRazdel1* window) { Press(window, Qt::Key_F6); });
        QCOMPARE(ui().texts(), QStringList{NotFormed});
        QVERIFY(QDir(f->folder.file("out")).entryList(QDir::Files).isEmpty());
        QVERIFY(nothingArchived());
        QCOMPARE(f->committedCount("rp_rep where status = 2"), 0);
    }

    // The folder "out" is missing: the creation message with the system's reason, and nothing
    // else happens.
    void cannotCreate() {
        QVERIFY(QDir(f->folder.file("out")).removeRecursively());
        open([&](TformEnterRazdel1* window) {
            form(window, "Май", "2024", "Росгосстрах-Тальминск");
            Press(window, Qt::Key_F6);
        });
        // the system's reason follows the file's name
        QCOMPARE(ui().texts().size(), 1);
        const QString text = ui().texts()[0];
        QVERIFY2(text.startsWith("Ошибка создания файла " + out("FRP00520240501.dbf") + " : "),
                 qPrintable(text));
        QVERIFY2(text.contains(QString::fromLocal8Bit(strerror(ENOENT))), qPrintable(text));
        QCOMPARE(log().last(), text);
        QVERIFY(nothingArchived());
        QCOMPARE(f->committedCount("rp_rep where status = 2"), 0);
    }
};

QTEST_MAIN(TestExchangeFile)
#include "test_exchangefile.moc"
