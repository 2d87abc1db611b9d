// The recovery after a failure from the main window's menu: the command file "recover.sh" in
// the program folder with its command line and exit code, the swap of the repaired database
// and its checks, and the sample command file on a real database.

#include "ChildProgram.h"
#include "EngineClosingWait.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "ProgramFolder.h"
#include "ProgramWindows.h"
#include "RecoverSample.h"
#include "SampleTemplates.h"
#include "Service_unit.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "Workstation.h"
#include "dm_unit.h"
#include "tabelix_unit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Success = "Восстановление базы успешно завершено. Нажмите любую клавишу...";

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

    // a server closing the file after the program let it go is given the time it takes
    EngineClosingWait unhurried{UnhurriedEngineClosingMilliseconds};
    std::unique_ptr<TestProgramFolder> folder;
    std::unique_ptr<ProgramWindows> windows;
    std::unique_ptr<TestDatabase> file;

    void startProgram(DatabaseWay way) {
        file = std::make_unique<TestDatabase>(way, folder->path());
        QVERIFY(ProgramWindows::connect(*file));
        QVERIFY(ExecuteSql(dm->IBDB, "create table t (n integer)", true));
        QVERIFY(ExecuteSql(dm->IBDB, "insert into t values (1)", true));
    }
    // A stand-in command file: records its arguments and the user it was given, then does
    // what `body` says.
    void commandFile(const QByteArray& body) {
        QVERIFY(
            WriteFileBytes(folder->file("recover.sh"), "cd \"$(dirname \"$0\")\"\n"
                                                       "printf '%s|' \"$@\" > args.txt\n"
                                                       "printf '%s' \"$ISC_USER\" > user.txt\n" +
                                                           body + "\n"));
    }
    // A database made by the test, which a stand-in gives back as the repaired one.
    QString repairedDatabase(DatabaseWay way) {
        repaired_ = std::make_unique<TestDatabase>(way, folder->path(), "repaired.gdb");
        IbDatabase other;
        IbTransaction transaction(&other);
        repaired_->openConnection(other, transaction);
        IbSql sql(&other, &transaction);
        sql.setSql("create table repaired (n integer)");
        sql.execQuery();
        transaction.commit();
        other.close();
        return repaired_->path();
    }
    // The tables of a database file, opened on its own.
    QStringList tablesOf(const QString& path) {
        try {
            IbDatabase other;
            IbTransaction transaction(&other);
            file->openConnection(other, transaction, path);
            QStringList names = other.tableNames();
            names.sort();
            return names;
        } catch (const IbError& e) {
            return {e.text()};
        }
    }
    QStringList tables() {
        QStringList names = dm->IBDB.tableNames();
        names.sort();
        return names;
    }
    // The recovery as the person starts it from the menu, answering its question yes; the
    // question is taken out of what was shown, and an answer left unasked for is dropped.
    void recover(Interaction::Button answer = Interaction::Button::Yes) {
        folder->ui().answers << answer;
        mainform->acRecoverExecute->trigger();
        folder->ui().answers.clear();
        const QString question = folder->ui().takeShown("Подтверждение");
        if (!question.isEmpty()) {
            questions << question;
        }
    }
    // The program as its own start-up leaves it on the database its settings name: a whole
    // program database with the own organisation and two insurance companies.
    void startProgramFromSettings(DatabaseWay way) {
        file = std::make_unique<TestDatabase>(way, folder->path());
        QVERIFY2(ProgramWindows::startFromSettings(*folder, *file), qPrintable(texts().join('\n')));
    }
    QStringList formsOf(const QString& path) { return FormsStoredIn(*file, path); }
    QStringList questions;
    QStringList texts() const { return folder->ui().texts(); }
    std::unique_ptr<TestDatabase> repaired_;

private slots:
    void init() {
        questions.clear();
        folder = std::make_unique<TestProgramFolder>();
        windows = std::make_unique<ProgramWindows>();
    }
    void cleanup() {
        windows.reset();
        repaired_.reset();
        file.reset();
        folder.reset();
        ConnectionName.clear();
        ConnectionUser.clear();
        ConnectionPassword.clear();
    }

    void failingCommandLeavesEverythingAndCanBeRunAgain() {
        startProgram(DatabaseWay::Embedded);
        commandFile("echo failing; exit 1");
        QVERIFY(WriteFileBytes(folder->file("new.gdb"), "left by somebody"));
        recover();

        const QString failure = "Не удается выполнить команду \"" + folder->file("recover.sh") +
                                "\" \"" + file->path() + "\"";
        QCOMPARE(texts(), QStringList{failure});
        QCOMPARE(folder->ui().messages[0].owner, mainform);
        QCOMPARE(folder->logTexts("tabelix.log").last(), failure);
        QVERIFY(folder->logTexts("vulk.log").last().endsWith("; код ошибки 1"));
        QVERIFY(!dm->IBDB.connected());
        QCOMPARE(tablesOf(file->path()), QStringList{"T"});
        QCOMPARE(FileBytes(folder->file("new.gdb")), QByteArray("left by somebody"));
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));
        QCOMPARE(FileBytes(folder->file("args.txt")), (file->path() + "|").toUtf8());

        // The user runs it again from there, this time with a command that repairs.
        folder->ui().messages.clear();
        commandFile("cp repaired.gdb new.gdb");
        repairedDatabase(DatabaseWay::Embedded);
        recover();
        QCOMPARE(texts(), QStringList{Success});
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(tables(), QStringList{"REPAIRED"});
    }

    // A pipe a member put in the command file's place: the shell would wait on it for ever.
    void commandFileThatIsAPipeIsNotRun() {
        startProgram(DatabaseWay::Embedded);
        // the user's own, so that what refuses it is that it is no plain file
        QCOMPARE(mkfifo(QFile::encodeName(folder->file("recover.sh")).constData(), 0600), 0);
        recover();

        QCOMPARE(texts().size(), 1);
        QVERIFY2(texts()[0].startsWith(
                     "Командный файл восстановления " + folder->file("recover.sh") +
                     " не запущен: " + folder->file("recover.sh") + " не обычный файл"),
                 qPrintable(texts()[0]));
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(tables(), QStringList{"T"});
    }

    void repairedDatabaseTakesThePlaceOfTheDamagedOne_data() {
        QTest::addColumn<DatabaseWay>("way");
        QTest::newRow(WayName(DatabaseWay::Embedded)) << DatabaseWay::Embedded;
        QTest::newRow(WayName(DatabaseWay::Tcp)) << DatabaseWay::Tcp;
    }
    void repairedDatabaseTakesThePlaceOfTheDamagedOne() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        const QString repaired = repairedDatabase(way);
        // The server's own files keep their owner, so that it can open the swapped file.
        commandFile("cp -p \"" + repaired.toUtf8() + "\" new.gdb");
        const QString safetyCopy = SafetyCopyName(file->path());
        QVERIFY(WriteFileBytes(safetyCopy, "an earlier safety copy"));

        recover();
        QCOMPARE(texts(), QStringList{Success});
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(tables(), QStringList{"REPAIRED"});
        QCOMPARE(tablesOf(safetyCopy), QStringList{"T"});
        QVERIFY(!QFileInfo::exists(folder->file("new.gdb")));
        QCOMPARE(folder->logTexts("tabelix.log").last(),
                 QString("Восстановление базы данных прошло успешно."));
        QCOMPARE(FileBytes(folder->file("args.txt")), (ConnectionName + "|").toUtf8());
        QCOMPARE(FileBytes(folder->file("user.txt")), ConnectionUser.toUtf8());

        // The earlier safety copy is kept under a dated name beside it.
        const QFileInfo info(file->path());
        const QStringList kept =
            QDir(info.absolutePath())
                .entryList({info.completeBaseName() + ".*-*.old"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(FileBytes(info.absolutePath() + "/" + kept[0]),
                 QByteArray("an earlier safety copy"));
    }

    void repairedFileThatDoesNotOpenPutsThePreviousBack() {
        startProgram(DatabaseWay::Embedded);
        commandFile("echo 'not a database' > new.gdb");
        recover();

        const QStringList shown = texts();
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown[0].startsWith("Ошибка открытия базы данных:"));
        QCOMPARE(shown[1], "Восстановленная база данных не открывается, она находится в файле " +
                               folder->file("new.gdb") +
                               ". Прежняя база данных возвращена на место: " + file->path() + ".");
        QVERIFY(!shown.contains(Success));
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(tables(), QStringList{"T"});
        QCOMPARE(FileBytes(folder->file("new.gdb")), QByteArray("not a database\n"));
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));
        QVERIFY(!folder->logTexts("tabelix.log")
                     .contains("Восстановление базы данных прошло успешно."));
    }

    void commandThatLeavesNoRepairedFile() {
        startProgram(DatabaseWay::Embedded);
        commandFile("exit 0");
        recover();
        QCOMPARE(texts().size(), 1);
        QVERIFY(texts()[0].contains("не оставил восстановленную базу данных"));
        QVERIFY(texts()[0].endsWith("База данных оставлена на месте: " + file->path() + "."));
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(tables(), QStringList{"T"});
    }

    void refusedWhileAnotherProgramIsAttached_data() {
        repairedDatabaseTakesThePlaceOfTheDamagedOne_data();
    }
    void refusedWhileAnotherProgramIsAttached() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        commandFile("touch ran.txt; exit 1");
        IbDatabase other;
        IbTransaction transaction(&other);
        file->openConnection(other, transaction);
        recover();
        QCOMPARE(texts(), QStringList{AttachedUsersText});
        QVERIFY(!QFileInfo::exists(folder->file("ran.txt")));
        QVERIFY(dm->IBDB.connected());
    }

    // The command file is run only when nobody but root and the user can change it or its
    // folders: otherwise the recovery refuses before it asks, saying why and where the
    // administrator puts one, and nothing runs. The administrator's own comes first.
    void commandFileOthersMayChangeIsRefused_data() {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode"); // the program folder's
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("site"); // the administrator's command file is there
        QTest::addColumn<QString>("reason");
        QTest::newRow("changed by somebody else")
            << 0755 << 0700 << true << false << "файл <file> принадлежит пользователю nobody";
        QTest::newRow("the group may change it")
            << 0775 << 0700 << false << false << "файл <file> могут изменить другие пользователи";
        QTest::newRow("in a folder the group may write")
            << 0700 << 02770 << false << false << "в папку <folder> могут писать";
        QTest::newRow("the administrator's comes first")
            << 0777 << 0700 << false << true << QString();
    }
    void commandFileOthersMayChangeIsRefused() {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(bool, otherOwner);
        QFETCH(bool, site);
        QFETCH(QString, reason);
        if (otherOwner && geteuid() != 0) {
            QSKIP("only root can give a file to another user");
        }
        startProgram(DatabaseWay::Embedded);
        commandFile("touch ran.txt; exit 1");
        const QString command = folder->file("recover.sh");
        QCOMPARE(chmod(QFile::encodeName(command).constData(), mode_t(fileMode)), 0);
        if (otherOwner) {
            QCOMPARE(chown(QFile::encodeName(command).constData(), 65534, 65534), 0);
        }
        if (site) {
            QVERIFY(QDir().mkpath(SiteFolder()));
            QVERIFY(WriteFileBytes(SitePath("recover.sh"),
                                   "touch \"" + folder->file("site-ran.txt").toUtf8() +
                                       "\"\nexit 1\n"));
        }
        QCOMPARE(chmod(QFile::encodeName(folder->path()).constData(), mode_t(folderMode)), 0);
        recover();
        QCOMPARE(chmod(QFile::encodeName(folder->path()).constData(), mode_t(0700)), 0);
        QVERIFY(!QFileInfo::exists(folder->file("ran.txt")));
        if (site) {
            QCOMPARE(questions.size(), 1);
            QVERIFY2(questions[0].contains(SitePath("recover.sh")), qPrintable(questions[0]));
            QCOMPARE(texts(), QStringList{"Не удается выполнить команду \"" +
                                          SitePath("recover.sh") + "\" \"" + file->path() + "\""});
            QVERIFY(QFileInfo::exists(folder->file("site-ran.txt")));
            return;
        }
        QCOMPARE(questions, QStringList());
        QCOMPARE(texts().size(), 1);
        const QString refusal = texts()[0];
        QVERIFY2(
            refusal.startsWith(
                "Командный файл восстановления " + command + " не запущен: " +
                QString(reason).replace("<file>", command).replace("<folder>", folder->path())),
            qPrintable(refusal));
        QVERIFY2(refusal.contains("администратор кладет его в " + SitePath("recover.sh")),
                 qPrintable(refusal));
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(tables(), QStringList{"T"});
    }

    // The recovery asks first, naming the command and where the current database is kept;
    // "No" runs nothing and keeps the connection.
    void recoveryAsksFirst() {
        startProgram(DatabaseWay::Embedded);
        commandFile("touch ran.txt; exit 1");
        recover(Interaction::Button::No);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(folder->file("recover.sh")), qPrintable(questions[0]));
        QVERIFY2(questions[0].contains(SafetyCopyName(file->path())), qPrintable(questions[0]));
        QCOMPARE(texts(), QStringList());
        QVERIFY(!QFileInfo::exists(folder->file("ran.txt")));
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(tables(), QStringList{"T"});
    }

    void refusedWithoutDatabaseOrConnection() {
        startProgram(DatabaseWay::Embedded);
        commandFile("touch ran.txt; exit 1");
        // The file is gone from under the open connection.
        QVERIFY(QFile::remove(file->path()));
        recover();
        QCOMPARE(texts(), QStringList{"Отсутствует файл базы данных " + file->path()});
        QCOMPARE(folder->logTexts("tabelix.log").last(), texts()[0]);
        QVERIFY(dm->IBDB.connected());

        // A start-up that could not connect: the settings name the database, which is not there.
        dm->IBDB.close();
        folder->ui().messages.clear();
        IniWriteString(SettingsFileName, "Init", "IB datafile", folder->file("none.gdb"));
        recover();
        QCOMPARE(texts(), QStringList{"Отсутствует файл базы данных " + folder->file("none.gdb")});
        QVERIFY(!QFileInfo::exists(folder->file("ran.txt")));
    }

    // The start-up could not open the database, whose first page is gone: the recovery takes
    // the database from the settings and repairs it.
    void databaseThatDoesNotOpenIsRecovered_data() {
        repairedDatabaseTakesThePlaceOfTheDamagedOne_data();
    }
    void databaseThatDoesNotOpenIsRecovered() {
        QFETCH(DatabaseWay, way);
        file = std::make_unique<TestDatabase>(way, folder->path());
        WriteConnectionSettings(folder->path(), *file);
        QVERIFY(ZeroFirstPage(file->path()));
        const QByteArray damaged = FileBytes(file->path());
        mainform->FormShow();
        QVERIFY(!dm->IBDB.connected());
        QCOMPARE(texts().size(), 2); // the engine's refusal and the start-up's own box
        folder->ui().messages.clear();
        const QString repaired = repairedDatabase(way);
        commandFile("cp -p \"" + repaired.toUtf8() + "\" new.gdb");

        recover();
        QCOMPARE(questions.size(), 1);
        QCOMPARE(texts(), QStringList{Success});
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(tables(), QStringList{"REPAIRED"});
        QCOMPARE(FileBytes(SafetyCopyName(file->path())), damaged);
        QCOMPARE(FileBytes(folder->file("args.txt")), (file->connectionName() + "|").toUtf8());
        QCOMPARE(FileBytes(folder->file("user.txt")), file->user().toUtf8());
        QCOMPARE(ConnectionName, file->connectionName());
    }

    // Without a connection the recovery cannot count the attachments, but it sees that an
    // engine of this computer has the file open: a program attached to it (here a workstation
    // in a process of its own, holding its work) keeps the recovery off.
    void recoveryWithoutAConnectionSeesAnAttachedWorkstation_data() {
        repairedDatabaseTakesThePlaceOfTheDamagedOne_data();
    }
    void recoveryWithoutAConnectionSeesAnAttachedWorkstation() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        WriteConnectionSettings(folder->path(), *file);
        dm->IBDB.close();
        commandFile("touch ran.txt; exit 1");
        ChildProgram workstation({TABELIX_CHILD, "pending", "--data-folder",
                                  MakeWorkstationFolder(folder->path(), *file)},
                                 007);
        QVERIFY2(workstation.started(), qPrintable(workstation.output()));
        recover();
        QCOMPARE(texts(), QStringList{AttachedUsersText});
        QVERIFY(!QFileInfo::exists(folder->file("ran.txt")));
        QVERIFY(!dm->IBDB.connected());
    }

    // A workstation that starts while the command file runs is told to wait and saves
    // nothing, so that no form ends up only in the safety copy; once the recovery is over it
    // works on the repaired database.
    void workstationIsToldToWaitWhileTheCommandFileRuns_data() {
        repairedDatabaseTakesThePlaceOfTheDamagedOne_data();
    }
    void workstationIsToldToWaitWhileTheCommandFileRuns() {
        QFETCH(DatabaseWay, way);
        startProgramFromSettings(way);
        const QString workstation = MakeWorkstationFolder(folder->path(), *file);
        QVERIFY(WriteFileBytes(folder->file("commands.txt"), "save О'Кей-Мед\t15\nend\n"));
        // The repair is a copy of the file as the command file finds it; the workstation
        // comes while the command file still runs.
        commandFile("cp -p \"${1#*:}\" new.gdb || exit 1\n\"" TABELIX_CHILD
                    "\" commands --data-folder \"" +
                    workstation.toUtf8() + "\" < commands.txt > workstation.txt 2>&1\nexit 0");
        recover();
        QCOMPARE(texts(), QStringList{Success});
        const QStringList said = QString::fromUtf8(FileBytes(folder->file("workstation.txt")))
                                     .split('\n', Qt::SkipEmptyParts);
        const QStringList boxes = WorkstationBoxes(said);
        QVERIFY2(!boxes.isEmpty() && boxes[0] == WaitForTheServiceBox(file->path()),
                 qPrintable(said.join('\n')));
        QVERIFY2(!boxes.contains(FormSavedBox), qPrintable(said.join('\n')));
        QCOMPARE(QueryColumn(dm->IBDB, "select smo_id from rp_rep"), QStringList());
        QCOMPARE(formsOf(SafetyCopyName(file->path())), QStringList());

        ChildProgram after({TABELIX_CHILD, "commands", "--data-folder", workstation}, 007);
        QVERIFY2(after.started(), qPrintable(after.output()));
        QCOMPARE(after.command("save О'Кей-Мед\t15"), QStringList{"box: " + QString(FormSavedBox)});
        QVERIFY2(after.ended(), qPrintable(after.output()));
        dm->IBTransaction1.commit();
        QCOMPARE(QueryColumn(dm->IBDB, "select smo_id from rp_rep"), QStringList{"7"});
    }

    // The sample that ships with the program repairs with the engine's own tools, in the
    // program folder or as the administrator's command file (as the package installs it),
    // which leaves the repaired database in the program folder all the same.
    void sampleCommandFileOnARealDatabase_data() {
        QTest::addColumn<DatabaseWay>("way");
        QTest::addColumn<bool>("site");
        QTest::newRow(WayName(DatabaseWay::Embedded)) << DatabaseWay::Embedded << false;
        QTest::newRow(WayName(DatabaseWay::Tcp)) << DatabaseWay::Tcp << false;
        QTest::newRow("the administrator's") << DatabaseWay::Embedded << true;
    }
    void sampleCommandFileOnARealDatabase() {
        QFETCH(DatabaseWay, way);
        QFETCH(bool, site);
        if (QStandardPaths::findExecutable("gfix").isEmpty() ||
            QStandardPaths::findExecutable("gbak").isEmpty()) {
            QSKIP("gfix and gbak (firebird3.0-utils) are not installed");
        }
        startProgram(way);
        QVERIFY(ExecuteSql(dm->IBDB, "insert into t values (2)", true));
        if (site) {
            QVERIFY(QDir().mkpath(SiteFolder()));
            QVERIFY(QFile::copy(TABELIX_RECOVER_SH, SitePath("recover.sh")));
            QVERIFY(QFile::remove(folder->file("recover.sh")) ||
                    !QFileInfo::exists(folder->file("recover.sh")));
        } else {
            QVERIFY(QFile::copy(TABELIX_RECOVER_SH, folder->file("recover.sh")));
        }
        recover();
        QCOMPARE(texts(), QStringList{Success});
        QCOMPARE(QDir(SiteFolder()).entryList(QDir::Files),
                 site ? QStringList{"recover.sh"} : QStringList());
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(QueryColumn(dm->IBDB, "select n from t order by n"), (QStringList{"1", "2"}));
        QVERIFY(QFileInfo(SafetyCopyName(file->path())).isFile());
        QVERIFY(!QFileInfo::exists(folder->file("new.gdb")));
        const QByteArray log = FileBytes(folder->file("recover.log"));
        QVERIFY2(log.contains("== repaired database: " + folder->file("new.gdb").toUtf8()),
                 log.constData());
    }

    // The sample only reads the database it is given: what the program keeps as the safety
    // copy is that file as it was, byte for byte.
    void sampleNeverChangesTheDatabaseItIsGiven() {
        if (QStandardPaths::findExecutable("gfix").isEmpty() ||
            QStandardPaths::findExecutable("gbak").isEmpty()) {
            QSKIP("gfix and gbak (firebird3.0-utils) are not installed");
        }
        startProgram(DatabaseWay::Embedded);
        QVERIFY(QFile::copy(TABELIX_RECOVER_SH, folder->file("sample.sh")));
        // the file as the command file gets it, the program's connection closed
        commandFile("cp \"$1\" given.gdb && exec /bin/sh sample.sh \"$1\"");
        recover();
        QCOMPARE(texts(), QStringList{Success});
        QCOMPARE(QueryColumn(dm->IBDB, "select n from t"), QStringList{"1"});
        const QByteArray given = FileBytes(folder->file("given.gdb"));
        QVERIFY(given.size() > 4096);
        QVERIFY(FileBytes(SafetyCopyName(file->path())) == given);
    }

    // A repaired database left shut down lets only SYSDBA in: it is no repair.
    void repairedDatabaseThatIsShutDownPutsThePreviousBack() {
        const QString gfix = QStandardPaths::findExecutable("gfix");
        if (gfix.isEmpty()) {
            QSKIP("gfix (firebird3.0-utils) is not installed");
        }
        startProgram(DatabaseWay::Embedded);
        const QString repaired = repairedDatabase(DatabaseWay::Embedded);
        QProcess shut;
        shut.start(gfix, {"-user", "SYSDBA", "-shut", "single", "-force", "0", repaired});
        QVERIFY(shut.waitForFinished(30000));
        QVERIFY2(shut.exitCode() == 0, shut.readAllStandardError().constData());
        commandFile("cp repaired.gdb new.gdb");
        recover();
        QCOMPARE(texts().size(), 1);
        QCOMPARE(texts()[0],
                 "Восстановленная база данных не переведена в рабочий режим (остановлена), "
                 "она находится в файле " +
                     folder->file("new.gdb") +
                     ". Прежняя база данных возвращена на место: " + file->path() + ".");
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(tables(), QStringList{"T"});
        QVERIFY(QFileInfo(folder->file("new.gdb")).isFile());
        QVERIFY(!folder->logTexts("tabelix.log")
                     .contains("Восстановление базы данных прошло успешно."));
    }

    // A double quote in the database path reaches the command file inside its one argument.
    void pathWithADoubleQuoteIsOneArgument() {
        QVERIFY(QDir(folder->path()).mkdir("a\" b"));
        file = std::make_unique<TestDatabase>(DatabaseWay::Embedded, folder->file("a\" b"));
        ConnectionName = file->connectionName();
        ConnectionUser = file->user();
        ConnectionPassword = file->password();
        QVERIFY(ConnectDatabase(ConnectionName, dm->IBDB, ConnectionUser, ConnectionPassword));
        commandFile("exit 1");
        recover();
        QCOMPARE(FileBytes(folder->file("args.txt")), (file->path() + "|").toUtf8());
        QCOMPARE(texts().size(), 1);
        QVERIFY2(texts()[0].startsWith("Не удается выполнить команду"), qPrintable(texts()[0]));
    }

    // The sample in the program folder: made when missing, brought up to date when it is an
    // earlier version's sample, kept when somebody changed it.
    void sampleIsBroughtUpToDate_data() {
        QTest::addColumn<QString>("present"); // "", "earlier", "previous", "beside", "changed",
                                              // "current"
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("isSample");
        QTest::newRow("missing") << "" << int(RecoverSampleResult::Written) << true;
        QTest::newRow("an earlier sample")
            << "earlier" << int(RecoverSampleResult::Updated) << true;
        QTest::newRow("the sample that read a server's database through the server")
            << "previous" << int(RecoverSampleResult::Updated) << true;
        QTest::newRow("the sample that left new.gdb beside itself")
            << "beside" << int(RecoverSampleResult::Updated) << true;
        QTest::newRow("an earlier sample changed by a user")
            << "changed" << int(RecoverSampleResult::Kept) << false;
        QTest::newRow("this version's") << "current" << int(RecoverSampleResult::Current) << true;
    }
    void sampleIsBroughtUpToDate() {
        QFETCH(QString, present);
        QFETCH(int, result);
        QFETCH(bool, isSample);
        const QString path = folder->file("recover.sh");
        QByteArray before;
        if (present == "previous") {
            before = FileBytes(TABELIX_PREVIOUS_RECOVER_SH);
        } else if (present == "beside") {
            before = FileBytes(TABELIX_BESIDE_RECOVER_SH);
        } else if (present == "earlier" || present == "changed") {
            before = FileBytes(TABELIX_EARLIER_RECOVER_SH);
            if (present == "changed") {
                before.replace("gfix -mend", "my-own-mend");
            }
        } else if (present == "current") {
            before = RecoverSampleText();
        }
        if (!present.isEmpty()) {
            QVERIFY(WriteFileBytes(path, before));
        }
        QCOMPARE(int(BringRecoverSampleUpToDate(folder->path())), result);
        QCOMPARE(FileBytes(path) == RecoverSampleText(), isSample);
        if (!isSample) {
            QCOMPARE(FileBytes(path), before);
        }
        QCOMPARE(FileBytes(TABELIX_RECOVER_SH), RecoverSampleText());
    }

    void sampleCommandFileRefusesAFileThatIsNoDatabase() {
        if (QStandardPaths::findExecutable("gfix").isEmpty()) {
            QSKIP("gfix (firebird3.0-utils) is not installed");
        }
        startProgram(DatabaseWay::Embedded);
        // A recovery that failed once leaves the program without a connection; the damage is
        // then done behind its back, as a failing disk would do it.
        commandFile("exit 1");
        recover();
        QVERIFY(!dm->IBDB.connected());
        QVERIFY(WriteFileBytes(file->path(), QByteArray(8192, 'x')));
        QVERIFY(QFile::remove(folder->file("recover.sh")));
        QVERIFY(QFile::copy(TABELIX_RECOVER_SH, folder->file("recover.sh")));
        folder->ui().messages.clear();
        recover();
        QCOMPARE(texts().size(), 1);
        QVERIFY2(texts()[0].startsWith("Не удается выполнить команду"), qPrintable(texts()[0]));
        QVERIFY(!QFileInfo::exists(folder->file("new.gdb")));
        QCOMPARE(FileBytes(file->path()), QByteArray(8192, 'x'));
    }
};

QTEST_MAIN(TestRecovery)
#include "test_recovery.moc"
