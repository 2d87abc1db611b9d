// Moving in from the Windows program, on a folder made here as that program leaves it: a
// database made by the catalogue's statements with the character set NONE or WIN1251 and a
// stored form in it, backed up through the engine's services, a settings file in
// Windows-1251 with CR LF, the archive folders and the templates in upper case. Through the
// menu item of the main window and through tabelix-prepare; afterwards the stored form lists,
// prints and sends as before.

#include "DbfFileReader.h"
#include "ExchangeFile_unit.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "PrintTemplates_unit.h"
#include "Print_unit.h"
#include "ProgramWindows.h"
#include "Razdel1_unit.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "SentArchive_unit.h"
#include "Service_unit.h"
#include "Spreadsheet_unit.h"
#include "StatusBarWindow.h"
#include "Strings_unit.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "WindowsMove_unit.h"
#include "WorkbookReader.h"
#include "Workstation.h"
#include "dm_unit.h"
#include "tabelix_unit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

namespace {

const QString FormGuid = Guid(7);
// The Windows program's password, scrambled as it stores it.
const QString WindowsPassword = "masterkey";

QByteArray Windows1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

// The Windows program's database at `path`, made as its start-up makes one in a database of
// the character set `charset`: the catalogue's tables and the five indices of its first
// version (the scratch table shared by every connection), the rows that come with a
// database, the own organisation, a company, a template of 11 by 3 and the May 2024 form of
// company 7. The engine's text when something fails.
QString MakeWindowsDatabase(const QString& path, const QString& charset) {
    try {
        IbDatabase::createDatabase(path, "SYSDBA", "", 4096, charset);
        IbDatabase database;
        IbTransaction transaction(&database);
        database.setDefaultTransaction(&transaction);
        database.params << "user_name=SYSDBA"
                        << "lc_ctype=WIN1251";
        database.databaseName = path;
        database.open();
        for (const CatalogueTable& table : CatalogueTables()) {
            if (!CreateTableFromDescriptor(database, table.name, table.descriptor)) {
                return "table " + table.name;
            }
        }
        for (const CatalogueIndex& index : CatalogueIndices()) {
            if (index.name != "rp_rep_db_org_smo" &&
                !CreateIndex(database, index.name, index.table, index.columns)) {
                return "index " + index.name;
            }
        }
        QList<std::pair<QString, QList<QVariant>>> rows = {
            {"insert into status_edit (id, text) values (1, 'Не отправлен')", {}},
            {"insert into status_edit (id, text) values (2, 'Отправлен')", {}},
            {"insert into status_err (id, text) values (1, 'Не проверен')", {}},
            {"insert into type_org (id, name) values (1, 'ЛПУ')", {}},
            {"insert into type_org (id, name) values (2, 'СМО')", {}},
            {"insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Абазинская больница')", {}},
            {FundSmoRowInsert, {}},
            {"insert into smo (smo_id, name, prizn_old) values (7, 'О''Кей-Мед', 'Fa')", {}},
            {"insert into rp_trep (trep_id, name, otype, db, de, period, trows, tcols) values "
             "(1, 'Раздел I', 1, '2012-01-01', null, 1, 11, 3)",
             {}},
            {"insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id, date_strok) "
             "values (:G, 5, '2024-05-01', 1, 1, 1, 7, 'Май 2024')",
             {FormGuid}},
        };
        for (int r = 1; r <= 11; ++r) {
            for (int c = 1; c <= 3; ++c) {
                const QString text = c == 1 ? "Строка " + QString::number(r) : QString();
                rows.append({"insert into rp_tcell (trep_id, r, c, t, d, send) values "
                             "(1, :R, :C, 'S', :D, :SEND)",
                             {r, c, text, c == 3 && r >= 3 ? 1 : 0}});
            }
        }
        for (const auto& [r, v] :
             QList<std::pair<int, QString>>{{0, "7"}, {3, "12"}, {4, "10"}, {5, "6"}, {6, "4"}}) {
            rows.append({"insert into rp_cell (guid, r, c, v) values (:G, :R, :C, :V)",
                         {FormGuid, r, r == 0 ? 1 : 3, v}});
        }
        rows.append({"insert into rp_cell (guid, r, c, v) values (:G, 3, 1, :V)",
                     {FormGuid, "Поступило обращений"}});
        for (const auto& [statement, values] : rows) {
            if (!ExecuteSql(database, statement, true, values)) {
                return statement;
            }
        }
        database.close();
    } catch (const IbError& e) {
        return e.text();
    }
    return QString();
}

// The settings file the Windows program leaves: Windows-1251, CR LF, its keys in the letter
// cases its windows write them, with a server `server` and its database `datafile`.
QByteArray WindowsSettings(const QString& server, const QString& datafile) {
    const QStringList lines = {"[Init]",
                               "IB Server=" + server,
                               "IB datafile=" + datafile,
                               "User name=SYSDBA",
                               "password=" + CryptString(WindowsPassword),
                               "TypeOrg=ЛПУ",
                               "numberorg=5",
                               "NameOrg=Абазинская больница",
                               "[Other]",
                               "Archiving application=C:\\prog\\rar.exe",
                               "Show pack button=1",
                               "Archiving directory=C:\\prog\\"};
    return Windows1251(lines.join("\r\n") + "\r\n");
}

// A file of `bytes` at `path`, its folders made.
bool Lay(const QString& path, const QByteArray& bytes) {
    return QDir().mkpath(QFileInfo(path).absolutePath()) && WriteFileBytes(path, bytes);
}

} // namespace

class TestWindowsMove : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> folder;
    std::unique_ptr<ProgramWindows> windows;
    std::unique_ptr<TestDatabase> file;
    std::unique_ptr<QTemporaryDir> copied; // the copy of the Windows program's folder
    QList<QStringList> started;

    RecordingInteraction& ui() { return folder->ui(); }
    QString windowsFile(const QString& name) const { return copied->filePath(name); }

    // The program as its start-up leaves it, on a database of its own with no form.
    void startProgram() {
        file = std::make_unique<TestDatabase>(DatabaseWay::Embedded, folder->path());
        WriteConnectionSettings(folder->path(), *file);
        IniWriteString(SettingsFileName, "Other", "Archiving directory", folder->file("backup"));
        mainform->FormShow();
        QVERIFY2(dm->IBDB.connected(), qPrintable(ui().texts().join('\n')));
        ui().messages.clear();
    }
    // The copied folder: the settings, the database's backup of 15 May 2024 (and an older
    // file of a backup's name that is none), the templates not taken in yet and the archive,
    // names in upper case, and rar.exe.
    void makeWindowsFolder(const QString& charset, const QString& server = "127.0.0.1",
                           const QString& datafile = "C:\\prog\\tabelix.gdb") {
        QTemporaryDir made;
        const QString database = made.filePath("TABELIX.GDB");
        const QString failure = MakeWindowsDatabase(database, charset);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        IbServices service;
        const Outcome backup =
            BackUpDatabase(service, {database, "SYSDBA", ""}, windowsFile("15052024tabelix.gbk"),
                           [](const QString&) {});
        QVERIFY2(backup.succeeded(), qPrintable(backup.text()));
        QVERIFY(Lay(windowsFile("01042024TABELIX.GBK"), "an older backup, never read"));
        QVERIFY(Lay(windowsFile("TABELIX.INI"), WindowsSettings(server, datafile)));
        WriteSampleTemplates(copied->path());
        QVERIFY(QFile::rename(windowsFile("rp_trep.dbf"), windowsFile("RP_TREP.DBF")));
        QVERIFY(QFile::rename(windowsFile("rp_tcell.dbf"), windowsFile("RP_TCELL.DBF")));
        QVERIFY(Lay(windowsFile("ARH/IN/2024/05/02/RP_TREP.DBF"), "a template of May"));
        QVERIFY(Lay(windowsFile("ARH/OUT/2024/05/31/FRP00520240501.DBF"), "the file of May"));
        QVERIFY(Lay(windowsFile("rar.exe"), "MZ"));
    }
    // The move through "Сервис" / "Перенести данные из Windows-версии…", answered yes.
    void moveThroughMenu() {
        ui().folders << copied->path();
        ui().answers << Interaction::Button::Yes;
        mainform->acWindowsMove->trigger();
    }
    QString setting(const char* section, const char* key) {
        return IniReadString(SettingsFileName, section, key, "(none)");
    }

private slots:
    void init() {
        folder = std::make_unique<TestProgramFolder>();
        windows = std::make_unique<ProgramWindows>();
        copied = std::make_unique<QTemporaryDir>();
        startProgram();
        started.clear();
        ui().programRunner = [this](const QString& program, const QStringList& arguments, bool) {
            started << (QStringList{program} + arguments);
            return Interaction::RunResult{true, 0, QString()};
        };
    }
    void cleanup() {
        windows.reset();
        file.reset();
        copied.reset();
        folder.reset();
    }

    // The whole folder moves in: the newest backup restored (the current database kept), the
    // maintenance completing the older database and taking the templates in, the archive
    // joined, the settings that mean something here taken and the others named; the form then
    // lists, prints and sends as before, its texts whole in either character set.
    void folderMovesIn_data() {
        QTest::addColumn<QString>("charset");
        QTest::newRow("character set NONE") << "NONE";
        QTest::newRow("character set WIN1251") << "WIN1251";
    }
    void folderMovesIn() {
        QFETCH(QString, charset);
        makeWindowsFolder(charset);
        moveThroughMenu();

        QVERIFY(ui().answers.isEmpty());
        const QString question = ui().takeShown("Подтверждение");
        QVERIFY2(question.contains(windowsFile("15052024tabelix.gbk")), qPrintable(question));
        QVERIFY2(question.contains(folder->file("tabelix.old")), qPrintable(question));
        QCOMPARE(ui().messages.size(), 1);
        QCOMPARE(ui().messages[0].caption, QString("Перенос данных из Windows-версии"));
        const QString report = ui().messages[0].text;
        for (const QString& said :
             {QString("Перенесено:"),
              "восстановлена из резервной копии " + windowsFile("15052024tabelix.gbk"),
              QString("Собственная организация: ЛПУ 5 Абазинская больница."),
              QString("Упаковка файла обмена в архив: включена"),
              QString("Шаблон rp_trep.dbf: принят."), QString("Шаблон rp_tcell.dbf: принят."),
              QString("2 файла перенесено"), QString("Не перенесено:"),
              QString("IB datafile=C:\\prog\\tabelix.gdb: "),
              QString("Archiving application=C:\\prog\\rar.exe: "),
              QString("Archiving directory=C:\\prog\\: "), windowsFile("rar.exe") + ": ",
              "Другие резервные копии (" + windowsFile("01042024TABELIX.GBK")}) {
            QVERIFY2(report.contains(said), qPrintable(said + "\n---\n" + report));
        }

        // the settings: what means something here, and no Windows path
        QCOMPARE(setting("Init", "NumberOrg"), QString("5"));
        QCOMPARE(setting("Init", "NameOrg"), QString("Абазинская больница"));
        QCOMPARE(setting("Init", "TypeOrg"), QString("ЛПУ"));
        QCOMPARE(setting("Other", "Show pack button"), QString("1"));
        QCOMPARE(setting("Init", "IB datafile"), file->path());
        QCOMPARE(setting("Other", "Archiving application"), QString("(none)"));
        QCOMPARE(setting("Other", "Archiving directory"), folder->file("backup"));

        // the database: restored, the earlier one kept, completed by the maintenance
        QVERIFY(QFileInfo::exists(folder->file("tabelix.old")));
        QVERIFY(dm->IBDB.connected());
        QVERIFY(IndexExists(dm->IBDB, "rp_rep_db_org_smo"));
        QCOMPARE(QueryColumn(dm->IBDB, "select count(*) from status_err"), QStringList{"3"});
        QVERIFY(!QFileInfo::exists(folder->file("rp_trep.dbf")));
        QVERIFY(!QFileInfo::exists(folder->file("rp_tcell.dbf")));

        // the archive window lists what came, under its own folders
        QStringList archived;
        for (const TArchivedFile& copy : FindArchivedFiles(folder->path())) {
            archived << QDir(folder->path()).relativeFilePath(copy.path);
        }
        QVERIFY2(archived.contains("arh/out/2024/05/31/FRP00520240501.DBF"),
                 qPrintable(archived.join(' ')));
        QVERIFY2(archived.contains("arh/in/2024/05/02/RP_TREP.DBF"),
                 qPrintable(archived.join(' ')));
        for (const QString& moved : {QString("arh/out/2024/05/31/FRP00520240501.DBF"),
                                     QString("arh/in/2024/05/02/RP_TREP.DBF")}) {
            const QFile::Permissions others =
                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            QCOMPARE(QFileInfo(folder->file(moved)).permissions() & others, QFile::Permissions());
        }

        // the list of forms, as its window reads it
        IbQuery list;
        QVERIFY(RunRazdel1Query(dm->IBDB, list, Razdel1ListStatement(), nullptr));
        QVERIFY(!list.eof());
        QCOMPARE(list.field(0).asString(), FormGuid);
        QCOMPARE(list.field(1).asString(), QString("Май 2024"));
        QCOMPARE(list.field(2).asString(), QString("Не отправлен"));
        QCOMPARE(list.field(4).asString(), QString("О'Кей-Мед"));
        list.next();
        QVERIFY(list.eof());
        list.close();

        // the print of the form, as F5 makes it
        WriteReportTemplates(folder->path());
        ui().messages.clear();
        QVERIFY(ShowFailure(
            PrintRazdel1Form(dm->IBDB, {FormGuid, "О'Кей-Мед", 7, QDate(2024, 5, 1), 11, 3}),
            mainform));
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        QCOMPARE(started.size(), 1);
        const WorkbookContents book = ReadWorkbook(started[0].last());
        QVERIFY2(book.ok, qPrintable(book.error));
        QCOMPARE(book.text("A7"), QString("Организация : Абазинская больница (ЛПУ № 5)"));
        QCOMPARE(book.text("A15"), QString("Поступило обращений"));
        QCOMPARE(book.text("C15"), QString("12"));
        QCOMPARE(book.text("C18"), QString("4"));

        // the exchange file, as F6 writes it
        IniWriteInteger(SettingsFileName, "Other", "Show pack button", 0);
        QVERIFY(QDir(folder->path()).mkpath("out"));
        const Razdel1SendOutcome sent =
            SendRazdel1Form(dm->ATable1, dm->IBDB, {FormGuid, 5, "01.05.2024", 7, 11, 3},
                            Razdel1SendOptions::OneForm(false, mainform));
        QVERIFY2(sent.succeeded() && sent.marked, qPrintable(ui().texts().join('\n')));
        const DbfFile exchange(sent.path);
        QVERIFY2(exchange.valid, qPrintable(exchange.problem));
        const QStringList cells = exchange.cells();
        for (const char* cell : {"0 1 7", "3 3 12", "4 3 10", "5 3 6", "6 3 4"}) {
            QVERIFY2(cells.contains(cell), qPrintable(cells.join(", ")));
        }
    }

    // A backup the engine cannot read is refused with what to do instead, before anything is
    // changed: the database, the settings and the archive stay as they were.
    void unreadableBackupRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no backup") << QByteArray("PK\x03\x04 a zip file, not a backup")
                                   << "не резервная копия базы данных InterBase или Firebird";
        QTest::newRow("a later format")
            << QByteArray("\x00\x02\x04\x0b\x00\x00\x00\x04\x04\x01\x00\x00\x00", 13)
            << "сделана в формате 11, а Firebird 3 восстанавливает резервные копии форматов 1–10";
    }
    void unreadableBackupRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        makeWindowsFolder("WIN1251");
        QVERIFY(Lay(windowsFile("20052024tabelix.gbk"), bytes));
        const QString before = FileBytes(folder->file(SettingsFileName));
        moveThroughMenu();

        QVERIFY(ui().takeShown("Подтверждение").contains(windowsFile("20052024tabelix.gbk")));
        QCOMPARE(ui().messages.size(), 1);
        const QString box = ui().messages[0].text;
        QVERIFY2(box.contains(windowsFile("20052024tabelix.gbk")) && box.contains(refusal),
                 qPrintable(box));
        QVERIFY2(box.contains("перенесите данные снова"), qPrintable(box));
        QVERIFY(!QFileInfo::exists(folder->file("tabelix.old")));
        QCOMPARE(QueryColumn(dm->IBDB, "select count(*) from rp_rep"), QStringList{"0"});
        QCOMPARE(QString(FileBytes(folder->file(SettingsFileName))), before);
        QVERIFY(FindArchivedFiles(folder->path()).isEmpty());
    }

    // With several backups, "Нет" to the question picks another one, which is restored.
    void pickedBackupRestored() {
        makeWindowsFolder("WIN1251");
        QVERIFY(Lay(windowsFile("20052024tabelix.gbk"), "the newest, not a backup"));
        ui().folders << copied->path();
        ui().answers << Interaction::Button::No;
        ui().fileNames << windowsFile("15052024tabelix.gbk");
        mainform->acWindowsMove->trigger();

        QVERIFY(ui().takeShown("Подтверждение").contains(windowsFile("20052024tabelix.gbk")));
        QCOMPARE(ui().fileDialogFolders, QStringList{copied->path()});
        QCOMPARE(ui().messages.size(), 1);
        QVERIFY2(ui().messages[0].text.contains("восстановлена из резервной копии " +
                                                windowsFile("15052024tabelix.gbk")),
                 qPrintable(ui().messages[0].text));
        QCOMPARE(QueryColumn(dm->IBDB, "select smo_id from rp_rep"), QStringList{"7"});
    }

    // An archive copy already here is never replaced: the one of the Windows program with
    // other bytes goes beside it under its name with its time, one with the same bytes is
    // there already.
    void archiveCopyHereKept() {
        QVERIFY(Lay(windowsFile("arh/Out/2024/05/31/frp00520240501.dbf"), "sent from Windows"));
        QVERIFY(Lay(windowsFile("arh/Out/2024/05/31/FRP00520240502.DBF"), "the same bytes"));
        QVERIFY(SetLastChange(windowsFile("arh/Out/2024/05/31/frp00520240501.dbf"),
                              QDateTime(QDate(2024, 5, 31), QTime(14, 30, 5))));
        const QString here = folder->file("arh/out/2024/05/31/");
        QVERIFY(Lay(here + "frp00520240501.dbf", "sent from here"));
        QVERIFY(Lay(here + "FRP00520240502.DBF", "the same bytes"));

        const WindowsMovePlan plan = PlanWindowsMove(copied->path());
        QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
        IbServices service;
        const WindowsMoveOutcome outcome = MoveFromWindows(dm->IBDB, service, StartupConnection(),
                                                           plan, {}, StatusBarWindow(nullptr));
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.report()));
        QCOMPARE(FileBytes(here + "frp00520240501.dbf"), QByteArray("sent from here"));
        QCOMPARE(FileBytes(here + "frp00520240501_14-30-05.dbf"), QByteArray("sent from Windows"));
        QStringList names = QDir(here).entryList(QDir::Files);
        names.sort();
        QCOMPARE(names, (QStringList{"FRP00520240502.DBF", "frp00520240501.dbf",
                                     "frp00520240501_14-30-05.dbf"}));
        QVERIFY2(outcome.report().contains("1 файл перенесен в " + folder->file("arh") +
                                           ", 1 файл там уже был"),
                 qPrintable(outcome.report()));
    }

    // Nothing of the folder is read through a link or waited on: links (to a file, to a folder)
    // and named pipes under the names the move looks for are passed over, and the move ends.
    void linksAndPipesPassedOver() {
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("outside.dbf");
        QVERIFY(Lay(outside, "not the Windows program's"));
        QVERIFY(Lay(elsewhere.filePath("2024/05/31/FRP00520240501.DBF"), "elsewhere"));
        QVERIFY(Lay(windowsFile("ARH/IN/2024/05/02/REAL.DBF"), "a template of May"));
        for (const char* name :
             {"RP_TREP.DBF", "20052024tabelix.gbk", "ARH/IN/2024/05/02/LINK.DBF"}) {
            QVERIFY(QFile::link(outside, windowsFile(name)));
        }
        QVERIFY(QFile::link(elsewhere.path(), windowsFile("ARH/OUT")));
        for (const char* name : {"tabelix.ini", "ARH/IN/2024/05/02/PIPE.DBF"}) {
            QCOMPARE(mkfifo(QFile::encodeName(windowsFile(name)).constData(), 0600), 0);
        }

        const WindowsMovePlan plan = PlanWindowsMove(copied->path());
        QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
        QVERIFY(plan.backup.isEmpty() && plan.settingsFile.isEmpty());
        IbServices service;
        const WindowsMoveOutcome outcome = MoveFromWindows(dm->IBDB, service, StartupConnection(),
                                                           plan, {}, StatusBarWindow(nullptr));
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.report()));
        QCOMPARE(QDir(folder->file("arh/in/2024/05/02"))
                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"REAL.DBF"});
        QVERIFY(!QFileInfo::exists(folder->file("arh/out/2024")));
        QVERIFY(!QFileInfo::exists(folder->file("rp_trep.dbf")));
        QVERIFY(!QFileInfo::exists(folder->file("tabelix.old")));
        for (const char* name : {"RP_TREP.DBF", "ARH/IN/2024/05/02/LINK.DBF",
                                 "ARH/IN/2024/05/02/PIPE.DBF", "ARH/OUT"}) {
            QVERIFY2(outcome.report().contains(windowsFile(name) + ": не обычный файл и не папка"),
                     qPrintable(name + ("\n" + outcome.report())));
        }
    }

    // tabelix-prepare moves the folder into a new data folder, printing what it did: the
    // Windows computer's own database restored from its backup, or a server's database kept
    // there, with its user and the password unscrambled and stored as this program stores it.
    void preparedFromWindows_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("datafile");
        QTest::newRow("the Windows computer's database") << "localhost"
                                                         << "C:\\prog\\tabelix.gdb";
        QTest::newRow("a server's database") << "srv1"
                                             << "D:\\base\\tabelix.gdb";
    }
    void preparedFromWindows() {
        QFETCH(QString, server);
        QFETCH(QString, datafile);
        makeWindowsFolder("NONE", server, datafile);
        const QString data = folder->file("data");
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {"--from-windows", copied->path(), data});
        QVERIFY(prepare.waitForFinished(240000));
        const QString output = QString::fromLocal8Bit(prepare.readAllStandardOutput() +
                                                      prepare.readAllStandardError());
        QVERIFY2(prepare.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains("Перенесено:") && output.contains("Не перенесено:"),
                 qPrintable(output));
        const QString settings = QDir(data).filePath(SettingsFileName);
        QCOMPARE(IniReadString(settings, "Init", "NameOrg", ""), QString("Абазинская больница"));
        const bool onServer = server == "srv1";
        QCOMPARE(IniReadString(settings, "Init", "IB server", ""), onServer ? server : QString());
        const QString database = QDir(data).filePath("tabelix.gdb");
        QCOMPARE(IniReadString(settings, "Init", "IB datafile", database),
                 onServer ? datafile : database);
        QCOMPARE(UnCryptString(IniReadString(settings, "Init", "Password", "")),
                 onServer ? WindowsPassword : QString("tulipgate"));
        QCOMPARE(FileBytes(QDir(data).filePath("arh/out/2024/05/31/FRP00520240501.DBF")),
                 QByteArray("the file of May"));
        if (onServer) {
            QVERIFY(!QFileInfo::exists(QDir(data).filePath("tabelix.old")));
        } else {
            QCOMPARE(FormsStoredIn(*file, database), QStringList{"7"});
        }
        // the Windows templates wait for the start that reaches the server's database
        QCOMPARE(QFileInfo::exists(QDir(data).filePath("rp_trep.dbf")), onServer);
    }
};

QTEST_MAIN(TestWindowsMove)
#include "test_windowsmove.moc"
