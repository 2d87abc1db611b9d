// A new program folder from the set-up to the end of the program's first start: the prepared
// database and sample templates, then the start-up that completes the schema and takes the
// templates in. Also the data module's lookup of a company by its name.

#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "Strings_unit.h"
#include "TabelixApplication.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "dm_unit.h"
#include "tabelix_unit.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class TestFirstRun : public QObject {
    Q_OBJECT
private slots:
    // A folder that is not there yet is made, as a newcomer names one.
    void folderThatIsNotThereIsMade() {
        TestProgramFolder folder;
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.file("new/tabelix")});
        QVERIFY(prepare.waitForFinished(60000));
        QVERIFY2(prepare.exitCode() == 0, prepare.readAllStandardError().constData());
        QVERIFY(QFile::exists(folder.file("new/tabelix/tabelix.gdb")));
    }

    // A new folder's first settings: its backups go into its own "backup", and the exchange
    // file is packed only when an archiver is at hand; otherwise the output says that packing
    // is off and how to turn it on. Settings already in the file stay as they are.
    void firstSettingsOfANewFolder_data() {
        QTest::addColumn<bool>("archiver"); // a rar on the PATH
        QTest::addColumn<bool>("settingsThere");
        QTest::newRow("no archiver") << false << false;
        QTest::newRow("rar on the PATH") << true << false;
        QTest::newRow("settings already made") << false << true;
    }
    void firstSettingsOfANewFolder() {
        QFETCH(bool, archiver);
        QFETCH(bool, settingsThere);
        TestProgramFolder folder;
        const QString programs = folder.file("programs");
        QVERIFY(QDir().mkpath(programs));
        if (archiver) {
            QVERIFY(WriteStandInArchiver(programs + "/rar", 0));
        }
        const QString prepared = folder.file("new");
        if (settingsThere) {
            QVERIFY(QDir().mkpath(prepared));
            IniWriteString(prepared + "/tabelix.ini", "Other", "Archiving directory",
                           "/srv/копии/");
            IniWriteInteger(prepared + "/tabelix.ini", "Other", "Show pack button", 1);
        }
        QProcess prepare;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", programs);
        prepare.setProcessEnvironment(environment);
        prepare.start(TABELIX_PREPARE, {prepared});
        QVERIFY(prepare.waitForFinished(60000));
        QVERIFY2(prepare.exitCode() == 0, prepare.readAllStandardError().constData());
        const QString output = QString::fromLocal8Bit(prepare.readAllStandardOutput());
        const QString ini = prepared + "/tabelix.ini";
        const QString packingOff =
            "\"Show pack button=0\" in " + ini +
            ". Once rar is installed, turn packing on in the program: \"Сервис\" / "
            "\"Настройки\", \"Упаковывать выходной файл в архив?\"";
        if (settingsThere) {
            QCOMPARE(IniReadString(ini, "Other", "Archiving directory", "?"),
                     QString("/srv/копии/"));
            QCOMPARE(IniReadInteger(ini, "Other", "Show pack button", -1), 1);
            QVERIFY2(!output.contains("Show pack button") && !output.contains("backups go"),
                     qPrintable(output));
            return;
        }
        QCOMPARE(IniReadString(ini, "Other", "Archiving directory", "?"), prepared + "/backup/");
        QVERIFY2(output.contains("backups go to " + prepared + "/backup/"), qPrintable(output));
        QCOMPARE(IniReadInteger(ini, "Other", "Show pack button", -1), archiver ? 1 : 0);
        QVERIFY2(output.contains(packingOff) == !archiver, qPrintable(output));
    }

    void preparedFolderStartsComplete() {
        TestProgramFolder folder;
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path()});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);
        for (const char* name : {"tabelix.gdb", "rp_trep.dbf", "rp_tcell.dbf",
                                 "templates/razdel1.xltx", "templates/razdelsw.xltx"}) {
            QVERIFY2(QFile::exists(folder.file(name)), name);
        }
        // it holds the password: nobody but its owner reads it
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile(folder.file("tabelix.ini")).permissions() & others, QFile::Permissions());
        QCOMPARE(UnCryptString(IniReadString("tabelix.ini", "Init", "Password", "")),
                 QString("tulipgate"));

        dm = new Tdm;
        mainform = new Tmainform;
        mainform->show();
        QVERIFY2(folder.ui().messages.isEmpty(), qPrintable(folder.ui().texts().join('\n')));

        const QStringList log = folder.logTexts("tabelix.log");
        QCOMPARE(log.filter("Создана таблица : ").size(), 8); // three came with the database
        QVERIFY(log.contains("Тальминское отделение ВТКУ успешно добавлено в справочник СМО!"));
        QVERIFY(
            log.contains("Получен и обработан файл с новой структурой отчетных форм RP_TREP.DBF."));
        QVERIFY(log.contains("Получен и обработан файл с новой структурой отчетов RP_TCELL.DBF."));
        QVERIFY(log.contains("Проверка индексов базы данных... Успешно"));
        QVERIFY(log.last().startsWith("Версия программы: "));

        QCOMPARE(
            QueryColumn(dm->IBDB, "select count(*) from rdb$relations where rdb$system_flag = 0"),
            QStringList{"11"});
        QCOMPARE(QueryColumn(dm->IBDB,
                             "select count(*) from rdb$indices where rdb$index_name in "
                             "('LPU_NPP','LPU_NPPPREV','SMO_SMO_ID','RP_CELL_GUID','RP_REP_GUID')"),
                 QStringList{"5"});
        QCOMPARE(QueryColumn(dm->IBDB, "select name from type_org order by id"),
                 (QStringList{"ЛПУ", "СМО"}));
        QCOMPARE(QueryColumn(dm->IBDB, "select count(*) from status_edit"), QStringList{"2"});
        QCOMPARE(QueryColumn(dm->IBDB, "select id || ' ' || text from status_err order by id"),
                 (QStringList{"1 Не проверен", "2 Ошибок нет", "3 Есть ошибки"}));
        QCOMPARE(
            QueryColumn(dm->IBDB, "select count(*) from rp_trep where trep_id = 1 and de is null"),
            QStringList{"2"});
        QCOMPARE(QueryColumn(dm->IBDB, "select count(*) from rp_tcell where trep_id = 1"),
                 QStringList{"33"});
        const QString today = "arh/in/" + Today().toString("yyyy/MM/dd") + "/";
        for (const char* name : {"rp_trep.dbf", "rp_tcell.dbf"}) {
            QVERIFY(!QFile::exists(folder.file(name)));
            QVERIFY(QFile::exists(folder.file(today + name)));
        }

        // The fund's row and a company whose name has an apostrophe.
        QVERIFY(ExecuteSql(dm->IBDB, "insert into smo (smo_id, name) values (12, :NAME)", true,
                           {QString("Страховая \"Д'Артаньян\"")}));
        QCOMPARE(SmoIdByName("Страховая \"Д'Артаньян\""), 12);
        QCOMPARE(SmoIdByName("страховая \"д'артаньян\""), 0);
        QCOMPARE(SmoIdByName("ТРВТКУ"), 0);
        QCOMPARE(SmoIdByName("нет такой"), 0);

        delete mainform;
        mainform = nullptr;
        delete dm;
        dm = nullptr;

        // A second run of the set-up leaves the prepared folder alone, but makes a print
        // template that is missing (a folder prepared before the prints had none); a template
        // that is there, perhaps the user's own, is kept.
        QVERIFY(QFile::remove(folder.file("templates/razdel1.xltx")));
        {
            QFile own(folder.file("templates/razdelsw.xltx"));
            QVERIFY(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
            own.write("the user's own template");
        }
        prepare.start(TABELIX_PREPARE, {folder.path()});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);
        QVERIFY(!QFile::exists(folder.file("rp_trep.dbf")));
        QVERIFY(QFile::exists(folder.file("templates/razdel1.xltx")));
        QFile own(folder.file("templates/razdelsw.xltx"));
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("the user's own template"));
    }

    void failedCreationLeavesNoSettings() {
        // The database name leads into a folder that does not exist: no user can create it.
        TestProgramFolder folder;
        QVERIFY(QFile::link(folder.file("missing/tabelix.gdb"), folder.file("tabelix.gdb")));
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path()});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 1);
        QVERIFY(prepare.readAllStandardError().contains("tabelix-prepare: "));
        QVERIFY(!QFile::exists(folder.file("tabelix.ini")));
        QVERIFY(!QFile::exists(folder.file("rp_trep.dbf")));
        QVERIFY(!QFile::exists(folder.file("templates/razdel1.xltx")));
        QVERIFY(QFileInfo(folder.file("tabelix.gdb")).isSymLink()); // not ours to remove
    }

    // The folder is there, but the print templates cannot be: what the preparation made before
    // (the database, the sample template files) goes again.
    void failedPreparationTakesBackWhatItMade() {
        TestProgramFolder folder;
        QFile blocking(folder.file("templates"));
        QVERIFY(blocking.open(QIODevice::WriteOnly));
        blocking.close();
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path()});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 1);
        for (const char* name : {"tabelix.gdb", "tabelix.ini", "rp_trep.dbf", "rp_tcell.dbf"}) {
            QVERIFY2(!QFile::exists(folder.file(name)), name);
        }
    }

    // In a folder that others may write, a link under the name of a file the preparation
    // writes could lead the write anywhere: it names the link and writes nothing.
    void linkWhereItWritesIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("toFolder");
        QTest::newRow("the settings") << "tabelix.ini" << false;
        QTest::newRow("the folder of the print templates") << "templates" << true;
        QTest::newRow("a print template") << "templates/razdel1.xltx" << false;
        QTest::newRow("a print template while it is written")
            << "templates/razdelsw.xltx.part" << false;
        QTest::newRow("a sample directory file") << "samples/lpu.dbf" << false;
        QTest::newRow("the recovery's command file") << "recover.sh" << false;
        QTest::newRow("a sample template file") << "rp_tcell.dbf" << false;
    }
    void linkWhereItWritesIsRefused() {
        QFETCH(QString, name);
        QFETCH(bool, toFolder);
        TestProgramFolder folder;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(toFolder ? "folder" : "file");
        if (toFolder) {
            QVERIFY(QDir().mkdir(target));
        } else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("somebody's own");
        }
        QVERIFY(QDir().mkpath(QFileInfo(folder.file(name)).path()));
        QVERIFY(QFile::link(target, folder.file(name)));
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path()});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(prepare.readAllStandardError());
        QVERIFY2(said.contains(folder.file(name) + " is a symbolic link"), qPrintable(said));
        QVERIFY(QFileInfo(folder.file(name)).isSymLink());
        if (toFolder) {
            QVERIFY(QDir(target).isEmpty());
        } else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("somebody's own"));
        }
        for (const char* made : {"tabelix.gdb", "tabelix.ini", "recover.sh", "rp_trep.dbf"}) {
            QVERIFY2(!QFileInfo(folder.file(made)).isFile() || made == name, made);
        }
    }

    // Data an upgrade moved out of the earlier folder: a setting that names a file or folder
    // there names it in the new folder, unless it is still there; a database that a server on
    // another machine reads is that machine's.
    void settingsFollowTheMovedData_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // "<earlier>" and "<folder>" stand for the folders
        QTest::addColumn<bool>("stillThere");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the database the engine inside opens")
            << ""
            << "IB datafile"
            << "<earlier>/tabelix.gdb" << false << "<folder>/tabelix.gdb";
        QTest::newRow("the database of the local server")
            << "localhost"
            << "IB datafile"
            << "<earlier>/tabelix.gdb" << false << "<folder>/tabelix.gdb";
        QTest::newRow("the database of a server elsewhere")
            << "db.example.org"
            << "IB datafile"
            << "<earlier>/tabelix.gdb" << false << "<earlier>/tabelix.gdb";
        QTest::newRow("a database that stayed in the earlier folder")
            << ""
            << "IB datafile"
            << "<earlier>/tabelix.gdb" << true << "<earlier>/tabelix.gdb";
        QTest::newRow("the backups in the earlier folder itself")
            << ""
            << "Archiving directory"
            << "<earlier>/" << true << "<folder>/";
        QTest::newRow("the directory files in a folder of it")
            << ""
            << "Directory files folder"
            << "<earlier>/samples" << false << "<folder>/samples";
        QTest::newRow("a folder whose name only begins like it")
            << ""
            << "Archiving directory"
            << "<earlier>-copies/" << false << "<earlier>-copies/";
    }
    void settingsFollowTheMovedData() {
        QFETCH(QString, server);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, stillThere);
        QFETCH(QString, expected);
        TestProgramFolder folder;
        const QString earlier = folder.file("opt");
        const QString data = folder.file("var");
        QVERIFY(QDir().mkpath(earlier));
        QVERIFY(QDir().mkpath(data));
        for (const QString& database : {data + "/tabelix.gdb", earlier + "/tabelix.gdb"}) {
            if (database.startsWith(data) || stillThere) {
                QFile file(database); // a folder that has its database is only completed
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        const auto named = [&](QString text) {
            return text.replace("<earlier>", earlier).replace("<folder>", data);
        };
        const QString section = key == "IB datafile" ? "Init" : "Other";
        const QString settings = data + "/tabelix.ini";
        IniWriteString(settings, "Init", "IB Server", server);
        IniWriteString(settings, section, key, named(value));
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {"--moved-from", earlier, data});
        QVERIFY(prepare.waitForFinished(60000));
        QVERIFY2(prepare.exitCode() == 0, prepare.readAllStandardError().constData());
        QCOMPARE(IniReadString(settings, section, key, ""), named(expected));
        QCOMPARE(QString::fromLocal8Bit(prepare.readAllStandardOutput()).contains(key),
                 expected != value);
    }

    void passwordTheSettingsCannotCarryMakesNothing() {
        TestProgramFolder folder;
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path(), QString("пароль日本")});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(prepare.readAllStandardError()).contains("日"));
        for (const char* name : {"tabelix.gdb", "tabelix.ini", "rp_trep.dbf", "rp_tcell.dbf"}) {
            QVERIFY2(!QFile::exists(folder.file(name)), name);
        }
    }
};

int main(int argc, char** argv) {
    TabelixApplication application(argc, argv);
    TestFirstRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_firstrun.moc"
