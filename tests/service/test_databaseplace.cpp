// Putting a database in place, as the restore and the recovery do it, on real database files
// and without a window: the new database takes the path in one step and the previous one stays
// as the safety copy; a new database that does not open, is shut down or cannot be swapped in
// leaves the previous one at the path, reopened; a workstation that attached meanwhile keeps
// the restored one aside; the refusals before a restore; the boxes of an outcome.

#include "ChildProgram.h"
#include "DatabasePlace_unit.h"
#include "EngineClosingWait.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "Interaction.h"
#include "SafeFile_unit.h"
#include "Service_unit.h"
#include "SharedEngine.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "Workstation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace {

// The second notice expected after a restore that did not go through. Tests compare it character
// for character, so a change to the program's wording has to be made here too.
const char* const RolledBack = "При выполнении восстановления из резервной копии возникли "
                               "проблемы. Выполнен откат на прежнюю базу данных. Для устранения "
                               "проблемы обратитесь к разработчику.";

// Tells which file lies under a name. A rename inside one file system keeps the inode while a copy
// gets a new one, so equal numbers before and after show that the file itself was moved. A file
// that cannot be read gives 0, which differs from the number of a real file.
ino_t Inode(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// `text` with %1, %2 and %3 given.
QString Filled(QString text, const QStringList& values) {
    // Value 0 goes to %1, value 1 to %2, and so on, each replacing every occurrence. A value put
    // in early is scanned again by the later rounds, so values must not hold a placeholder
    // themselves. Values without a placeholder in the text are simply ignored.
    for (qsizetype i = 0; i < values.size(); ++i) {
        text.replace(u'%' + QString::number(i + 1), values[i]);
    }
    return text;
}

// Keeps the order of the notices, so one comparison with an expected list checks their number,
// order and wording together, and a failure prints the texts.
QStringList NoticeTexts(const DatabasePlaceResult& result) {
    QStringList texts;
    for (const PlaceNotice& notice : result.notices) {
        texts << notice.text;
    }
    return texts;
}

} // namespace

class TestDatabasePlace : public QObject {
    Q_OBJECT

    // a server closing the file after the program let it go is given the time it takes
    EngineClosingWait unhurried{UnhurriedEngineClosingMilliseconds};
    std::unique_ptr<TestProgramFolder> folder;
    // Null until startProgram() has run; the helpers below that read its path or user need it.
    std::unique_ptr<TestDatabase> file;
    std::unique_ptr<IbDatabase> database;
    // Holds a pointer to the database above, so it has to be destroyed first; cleanup() does so,
    // and the order of the fields gives the same result.
    std::unique_ptr<IbTransaction> transaction;
    // Kept apart from the live connection, so that the functions under test can connect again
    // after a test has closed the database.
    ConnectionValues connection;

    // The program connected to its database, which holds the table T.
    void startProgram(DatabaseWay way) {
        // T is the mark of the previous database, as FRESH is of the new one: the table list of an
        // opened file tells which of the two it is.
        file = std::make_unique<TestDatabase>(way, folder->path());
        connection = {file->connectionName(), file->user(), file->password()};
        QVERIFY(ConnectDatabase(connection.name, *database, connection.user, connection.password));
        QVERIFY(ExecuteSql(*database, "create table t (n integer)", true));
    }
    // A new database beside the program's, holding the table FRESH.
    QString freshDatabase(const QString& name) {
        // Made in the directory of the program's own file, so putting it in place is a rename
        // within one directory. The engine is given the path with the server name and a colon
        // before it when there is a server, but the plain path is returned, since the tests treat
        // it as a file.
        const QString path = QFileInfo(file->path()).absolutePath() + u'/' + name;
        const QString server = file->server();
        IbDatabase::createDatabase(server.isEmpty() ? path : server + u':' + path, file->user(),
                                   file->password(), 4096, "WIN1251");
        IbDatabase other;
        IbTransaction own(&other);
        file->openConnection(other, own, path);
        IbSql sql(&other, &own);
        sql.setSql("create table fresh (n integer)");
        sql.execQuery();
        // The commit puts the table into the file, and the close ends this connection, which would
        // otherwise count as somebody attached to the new database during the swap.
        own.commit();
        other.close();
        return path;
    }
    // A new database left shut down, as a restore cut short leaves it.
    QString shutDownDatabase(const QString& name) {
        const QString path = freshDatabase(name);
        // Single-user shutdown is forced with a wait of 0 seconds. An exit code other than 0 gives
        // an empty string, which the caller sees as a path different from the expected one.
        QProcess gfix;
        gfix.start(QStandardPaths::findExecutable("gfix"),
                   {"-user", "SYSDBA", "-shut", "single", "-force", "0", path});
        gfix.waitForFinished(30000);
        return gfix.exitCode() == 0 ? path : QString();
    }
    // Sorted, so that comparisons do not depend on the order in which the engine lists its tables.
    QStringList tables() {
        QStringList names = database->tableNames();
        names.sort();
        return names;
    }
    // Reads any database file over a connection of its own, leaving the program's connection
    // alone. An engine error comes back as the only entry, so the comparison fails showing the
    // reason instead of an exception leaving the test.
    QStringList tablesOf(const QString& path) {
        try {
            IbDatabase other;
            IbTransaction own(&other);
            file->openConnection(other, own, path);
            QStringList names = other.tableNames();
            names.sort();
            return names;
        } catch (const IbError& e) {
            return {e.text()};
        }
    }
    // The last value is the name under which a new database survives when it is not put in place.
    // A restored one gets a separate name for that; a repaired one just keeps the name it has.
    DatabasePlacement placement(PlacedFrom from, const QString& fresh) const {
        const QString path = file->path();
        return {from, path, fresh, SafetyCopyName(path),
                from == PlacedFrom::Backup ? RestoredKeptFileName(path) : fresh};
    }

private slots:
    // The transaction needs the database object to exist, and the database is then told to use it
    // by default. Nothing is connected yet.
    void init() {
        folder = std::make_unique<TestProgramFolder>();
        database = std::make_unique<IbDatabase>();
        transaction = std::make_unique<IbTransaction>(database.get());
        database->setDefaultTransaction(transaction.get());
    }
    void cleanup() {
        // Runs after failed tests as well, so the database may be open, closed or gone from the
        // disk here. The connection ends first, then the objects go in the reverse order of their
        // making, with the folder last.
        database->closeQuietly();
        transaction.reset();
        database.reset();
        file.reset();
        folder.reset();
    }

    void newDatabaseTakesThePlace_data() {
        QTest::addColumn<PlacedFrom>("from");
        QTest::addColumn<DatabaseWay>("way");
        for (const DatabaseWay way : {DatabaseWay::Embedded, DatabaseWay::Tcp}) {
            QTest::addRow("restored, %s", WayName(way)) << PlacedFrom::Backup << way;
            QTest::addRow("repaired, %s", WayName(way)) << PlacedFrom::Repair << way;
        }
    }
    void newDatabaseTakesThePlace() {
        QFETCH(PlacedFrom, from);
        QFETCH(DatabaseWay, way);
        startProgram(way);
        const QString fresh = freshDatabase(
            from == PlacedFrom::Backup ? QFileInfo(RestoringFileName(file->path())).fileName()
                                       : "new.gdb");
        const ino_t freshInode = Inode(fresh);
        const QString safetyCopy = SafetyCopyName(file->path());
        QVERIFY(WriteFileBytes(safetyCopy, "an earlier safety copy"));
        database->close();

        const DatabasePlaceResult result =
            PutDatabaseInPlace(*database, connection, placement(from, fresh));
        QCOMPARE(NoticeTexts(result), QStringList());
        QVERIFY(result.succeeded());
        QVERIFY(database->connected());
        QCOMPARE(tables(), QStringList{"FRESH"});
        QCOMPARE(Inode(file->path()), freshInode);
        QVERIFY(!QFileInfo::exists(fresh));
        QCOMPARE(tablesOf(safetyCopy), QStringList{"T"});
        // the earlier safety copy is kept under its dated name, never deleted
        const QStringList copies = SafetyCopies(file->path());
        QCOMPARE(copies.size(), 2);
        const QString dated = copies[0] == safetyCopy ? copies[1] : copies[0];
        QVERIFY2(QFileInfo(dated).fileName().startsWith("tabelix.2"), qPrintable(dated));
        QCOMPARE(FileBytes(dated), QByteArray("an earlier safety copy"));
        QCOMPARE(folder->ui().messages.size(), 0);
    }

    // A new database that is no usable database never stays at the path: the previous one is
    // there again and reopened. A restored one is checked before the swap and removed; a
    // repaired one is swapped in, refused when the program opens it, and goes back to its name.
    void refusedNewDatabaseLeavesThePrevious_data() {
        QTest::addColumn<PlacedFrom>("from");
        QTest::addColumn<bool>("shutDown");
        QTest::addColumn<QStringList>("notices"); // %1 the new file, %2 the path
        QTest::addColumn<bool>("connectBox");
        QTest::newRow("restored, does not open")
            << PlacedFrom::Backup << false
            << QStringList{"Ошибка при восстановлении из резервной копии : восстановление не "
                           "завершено, база данных не переведена в рабочий режим",
                           RolledBack}
            << false;
        QTest::newRow("restored, shut down")
            << PlacedFrom::Backup << true
            << QStringList{"Ошибка при восстановлении из резервной копии : восстановление не "
                           "завершено, база данных не переведена в рабочий режим",
                           RolledBack}
            << false;
        QTest::newRow("repaired, does not open")
            << PlacedFrom::Repair << false
            << QStringList{"Восстановленная база данных не открывается, она находится в файле "
                           "%1. Прежняя база данных возвращена на место: %2."}
            << true;
        QTest::newRow("repaired, shut down")
            << PlacedFrom::Repair << true
            << QStringList{"Восстановленная база данных не переведена в рабочий режим "
                           "(остановлена), она находится в файле %1. Прежняя база "
                           "данных возвращена на место: %2."}
            << false;
    }
    void refusedNewDatabaseLeavesThePrevious() {
        QFETCH(PlacedFrom, from);
        QFETCH(bool, shutDown);
        QFETCH(QStringList, notices);
        QFETCH(bool, connectBox);
        if (shutDown && QStandardPaths::findExecutable("gfix").isEmpty()) {
            QSKIP("gfix (firebird3.0-utils) is not installed");
        }
        startProgram(DatabaseWay::Embedded);
        const QString fresh = folder->file("new.gdb");
        if (shutDown) {
            QCOMPARE(shutDownDatabase("new.gdb"), fresh);
        } else {
            QVERIFY(WriteFileBytes(fresh, "not a database"));
        }
        const ino_t freshInode = Inode(fresh);
        const ino_t previousInode = Inode(file->path());
        database->close();

        const DatabasePlaceResult result =
            PutDatabaseInPlace(*database, connection, placement(from, fresh));
        for (QString& text : notices) {
            text = Filled(text, {fresh, file->path()});
        }
        QCOMPARE(NoticeTexts(result), notices);
        QVERIFY(result.failed());
        QCOMPARE(result.notices[0].overMainWindow, from == PlacedFrom::Backup);
        QCOMPARE(result.notices.last().box, from == PlacedFrom::Backup ? PlaceNotice::Box::Rollback
                                                                       : PlaceNotice::Box::Failure);
        QCOMPARE(!folder->ui().messages.isEmpty(), connectBox);
        if (connectBox) {
            QVERIFY(folder->ui().messages[0].text.startsWith("Ошибка открытия базы данных:"));
        }
        QVERIFY(database->connected());
        QCOMPARE(tables(), QStringList{"T"});
        QCOMPARE(Inode(file->path()), previousInode);
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));
        if (from == PlacedFrom::Backup) {
            QVERIFY(!QFileInfo::exists(fresh));
            if (!shutDown) {
                // the engine's reason may run over several lines
                const QStringList log = folder->logTexts("tabelix.log");
                QVERIFY2(!log.filter(QRegularExpression("^Восстановленная база данных не "
                                                        "открывается: ."))
                              .isEmpty(),
                         qPrintable(log.join('\n')));
            }
        } else {
            QCOMPARE(Inode(fresh), freshInode);
        }
    }

    // The current database cannot get its safety-copy name (its folder is missing): nothing
    // moves, and the program is back on the previous database.
    void swapThatCannotBeMadeMovesNothing_data() {
        QTest::addColumn<PlacedFrom>("from");
        QTest::addColumn<QString>("notice"); // %1 the reason, %2 the path, %3 the new file
        QTest::newRow("restored") << PlacedFrom::Backup
                                  << "Ошибка при восстановлении из резервной копии : %1";
        QTest::newRow("repaired") << PlacedFrom::Repair
                                  << "%1. База данных оставлена на месте: %2; восстановленная "
                                     "база данных находится в файле %3.";
    }
    void swapThatCannotBeMadeMovesNothing() {
        QFETCH(PlacedFrom, from);
        QFETCH(QString, notice);
        startProgram(DatabaseWay::Embedded);
        const QString fresh = freshDatabase("new.gdb");
        database->close();
        DatabasePlacement place = placement(from, fresh);
        place.safetyCopy = folder->file("missing/tabelix.old");

        const DatabasePlaceResult result = PutDatabaseInPlace(*database, connection, place);
        const QString reason = "Не удалось переименовать файл базы данных " + file->path() + " в " +
                               place.safetyCopy + ": " + SystemErrorText(ENOENT);
        QStringList expected{Filled(notice, {reason, file->path(), fresh})};
        if (from == PlacedFrom::Backup) {
            expected << RolledBack;
        }
        QCOMPARE(NoticeTexts(result), expected);
        QVERIFY(result.failed());
        QVERIFY(database->connected());
        QCOMPARE(tables(), QStringList{"T"});
        QCOMPARE(QFileInfo::exists(fresh), from == PlacedFrom::Repair);
    }

    // Another workstation attached while the backup was restored: the restored database is
    // kept aside, the previous one stays and is reopened.
    void workstationAttachedMeanwhileKeepsTheRestoredAside() {
        startProgram(DatabaseWay::Tcp);
        const QString fresh = freshDatabase(QFileInfo(RestoringFileName(file->path())).fileName());
        const QString kept = RestoredKeptFileName(file->path());
        QVERIFY(WriteFileBytes(kept, "an earlier restored database"));
        database->close();
        IbDatabase other;
        IbTransaction own(&other);
        file->openConnection(other, own);

        const EngineClosingWait noWait(0); // the other connection keeps the file open
        const DatabasePlaceResult result =
            PutDatabaseInPlace(*database, connection, placement(PlacedFrom::Backup, fresh));
        QCOMPARE(NoticeTexts(result),
                 QStringList{QString(AttachedUsersText) +
                             ". База данных осталась прежней; восстановленная из резервной "
                             "копии база данных сохранена в файле " +
                             kept + "."});
        QVERIFY(!result.notices[0].overMainWindow);
        QVERIFY(result.failed());
        QVERIFY(database->connected());
        QCOMPARE(tables(), QStringList{"T"});
        other.close();
        QCOMPARE(tablesOf(kept), QStringList{"FRESH"});
        QVERIFY(!QFileInfo::exists(fresh));
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));
    }

    // A restore whose service failed: the previous database is reopened, or the box says
    // where it is when it is gone from the path.
    void failedRestoreReopensThePrevious_data() {
        QTest::addColumn<bool>("previousGone");
        QTest::newRow("previous at the path") << false;
        QTest::newRow("previous gone, its safety copy beside it") << true;
    }
    void failedRestoreReopensThePrevious() {
        QFETCH(bool, previousGone);
        startProgram(DatabaseWay::Embedded);
        const QString restoring = RestoringFileName(file->path());
        QVERIFY(WriteFileBytes(restoring, "half a database"));
        database->close();
        const QString safetyCopy = SafetyCopyName(file->path());
        if (previousGone) {
            // Makes by hand the state in which the previous database has left the path and nothing
            // has taken its place.
            QVERIFY(QFile::rename(file->path(), safetyCopy));
        }

        // The caller's reason appears unchanged after the fixed beginning of the first notice; the
        // second notice depends on whether the previous database is still at the path.
        const DatabasePlaceResult result = LeavePreviousInPlace(
            *database, connection, placement(PlacedFrom::Backup, restoring), "the reason");
        const QString rollback =
            previousGone ? "При выполнении восстановления из резервной копии возникли проблемы. "
                           "Вернуть прежнюю базу данных не удалось, она находится в файле " +
                               safetyCopy + ". Для устранения проблемы обратитесь к разработчику."
                         : QString(RolledBack);
        QCOMPARE(
            NoticeTexts(result),
            (QStringList{"Ошибка при восстановлении из резервной копии : the reason", rollback}));
        QVERIFY(result.notices[0].overMainWindow);
        // With the previous database gone from the path the program stays disconnected, and no box
        // about connecting is added to the two notices.
        QCOMPARE(database->connected(), !previousGone);
        QVERIFY(!QFileInfo::exists(restoring));
        QCOMPARE(folder->ui().messages.size(), 0);
    }

    // The backup flow, without its window: a whole backup under its final name and nothing
    // under a temporary one; a backup that cannot be written leaves the day's earlier one.
    void backupIsPutInPlaceWhole_data() {
        QTest::addColumn<bool>("folderMissing");
        QTest::newRow("backup written") << false;
        QTest::newRow("backup folder missing") << true;
    }
    void backupIsPutInPlaceWhole() {
        QFETCH(bool, folderMissing);
        startProgram(DatabaseWay::Embedded);
        const QString folderPath = folder->path() + (folderMissing ? "/no such folder" : "");
        const QString backupFile = folderPath + "/19122026tabelix.gbk";
        if (!folderMissing) {
            QVERIFY(WriteFileBytes(backupFile, "the day's earlier backup"));
        }
        IbServices service;
        QStringList lines;
        const Outcome backedUp = BackUpDatabase(service, connection, backupFile,
                                                [&lines](const QString& line) { lines << line; });
        const QString failure = backedUp.text();
        const QStringList parts = QDir(folder->path()).entryList({"*.part"}, QDir::Files);
        QCOMPARE(parts, QStringList());
        if (folderMissing) {
            QVERIFY2(failure.startsWith("Ошибка при выполнении резервного копирования : "),
                     qPrintable(failure));
            QVERIFY(backedUp.failed() && backedUp.overMainWindow());
            QVERIFY(!QFileInfo::exists(backupFile));
            return;
        }
        QCOMPARE(failure, QString());
        QVERIFY(backedUp.succeeded());
        QVERIFY(!lines.isEmpty());
        QVERIFY(FileBytes(backupFile) != QByteArray("the day's earlier backup"));
        QVERIFY(QFileInfo(backupFile).size() > 1000);
    }

    void restoreRefusals_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("refusal"); // %1 the database path, %2 the restoring file
        QTest::newRow("nothing against it") << ""
                                            << "";
        QTest::newRow("not connected, nobody attached") << "closed"
                                                        << "";
        QTest::newRow("not connected, a workstation attached")
            << "closed, attached" << AttachedUsersText;
        QTest::newRow("no database file") << "missing"
                                          << "Отсутствует файл базы данных %1";
        QTest::newRow("a restore running beside it")
            << "restoring"
            << "Файл %2 только что изменялся: базу данных сейчас восстанавливает другая "
               "программа. Дождитесь окончания ее работы.";
        QTest::newRow("an interrupted restore's file, left long ago") << "left"
                                                                      << "";
    }
    void restoreRefusals() {
        QFETCH(QString, state);
        QFETCH(QString, refusal);
        startProgram(DatabaseWay::Embedded);
        const QString path = file->path();
        const QString restoring = RestoringFileName(path);
        std::unique_ptr<ChildProgram> workstation;
        if (state.startsWith("closed")) {
            database->close();
        }
        if (state == "closed, attached") {
            workstation = std::make_unique<ChildProgram>(
                QStringList{TABELIX_CHILD, "pending", "--data-folder",
                            MakeWorkstationFolder(folder->path(), *file)},
                007);
            QVERIFY2(workstation->started(), qPrintable(workstation->output()));
        } else if (state == "missing") {
            QVERIFY(QFile::remove(path));
        } else if (state == "restoring") {
            QVERIFY(WriteFileBytes(restoring, "being written"));
        } else if (state == "left") {
            QVERIFY(WriteLeftoverFile(restoring, "left", 3600));
        }
        QCOMPARE(RestoreRefusal(*database, path).text(), Filled(refusal, {path, restoring}));
    }

    // A workstation that attached after the check (while the question was open) holds the
    // database: the step does nothing, and the program is back on the database.
    void workstationAttachedAfterTheCheckStopsTheStep_data() {
        QTest::addColumn<PlacedFrom>("from");
        QTest::addColumn<DatabaseWay>("way");
        for (const DatabaseWay way : {DatabaseWay::Embedded, DatabaseWay::Tcp}) {
            QTest::addRow("restore, %s", WayName(way)) << PlacedFrom::Backup << way;
            QTest::addRow("recovery, %s", WayName(way)) << PlacedFrom::Repair << way;
        }
    }
    void workstationAttachedAfterTheCheckStopsTheStep() {
        QFETCH(PlacedFrom, from);
        QFETCH(DatabaseWay, way);
        startProgram(way);
        QVERIFY(WriteFileBytes(folder->file("recover.sh"), "touch ran.txt\nexit 0\n"));
        QCOMPARE((from == PlacedFrom::Backup ? RestoreRefusal(*database, file->path())
                                             : RecoveryRefusal(*database, connection))
                     .text(),
                 QString());
        ChildProgram workstation({TABELIX_CHILD, "pending", "--data-folder",
                                  MakeWorkstationFolder(folder->path(), *file)},
                                 007);
        QVERIFY2(workstation.started(), qPrintable(workstation.output()));

        // the workstation keeps the file open: no wait for a server to close it
        const EngineClosingWait noWait(0);
        IbServices service;
        const DatabasePlaceResult result =
            from == PlacedFrom::Backup
                ? RestoreDatabase(*database, service, connection, folder->file("a.gbk"), {})
                : RecoverDatabase(*database, connection);
        QCOMPARE(NoticeTexts(result), QStringList{AttachedUsersText});
        QVERIFY(result.failed());
        QVERIFY(database->connected());
        QVERIFY(tables().contains("T")); // and the program's tables its start-up made
        QVERIFY(!QFileInfo::exists(folder->file("ran.txt")));
        QVERIFY(!QFileInfo::exists(RestoringFileName(file->path())));
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));
        QVERIFY(!QFileInfo::exists(DatabaseHoldMarkerName(file->path())));
    }

    // A restore or a recovery killed while it holds the database: until then a workstation is
    // told to wait; afterwards the database at the path is the whole one it was and anybody's,
    // and the start-up says what the restore left beside it and where the earlier copies are.
    // Over TCP only: the process killed must not have the engine inside it at work, since a
    // process killed inside the engine may leave the engine's shared memory of this computer
    // locked for every other program; the hold is released the same way both ways.
    void killedStepLeavesTheDatabaseWholeAndFree_data() {
        QTest::addColumn<PlacedFrom>("from");
        QTest::addColumn<DatabaseWay>("way");
        QTest::newRow("restore killed while the service runs, tcp")
            << PlacedFrom::Backup << DatabaseWay::Tcp;
        QTest::newRow("recovery killed while the command file runs, tcp")
            << PlacedFrom::Repair << DatabaseWay::Tcp;
    }
    void killedStepLeavesTheDatabaseWholeAndFree() {
        QFETCH(PlacedFrom, from);
        QFETCH(DatabaseWay, way);
        startProgram(way);
        QVERIFY(ExecuteSql(*database, "insert into t values (1)", true));
        // The command file waits until the test lets it go.
        QVERIFY(WriteFileBytes(folder->file("recover.sh"),
                               "cd \"$(dirname \"$0\")\"\ntouch running\n"
                               "while [ ! -e go-on ]; do sleep 0.1; done\nexit 0\n"));
        QStringList arguments{from == PlacedFrom::Backup ? "restore" : "recover", folder->path(),
                              connection.name, connection.user, connection.password};
        if (from == PlacedFrom::Backup) {
            // where the server may write it
            const QString backup = QFileInfo(file->path()).absolutePath() + "/a.gbk";
            IbServices service;
            QVERIFY(BackUpDatabase(service, connection, backup, [](const QString&) {}).succeeded());
            arguments << backup;
        }
        database->close();
        QProcess step;
        step.start(TABELIX_SERVICE_STEP, arguments);
        QByteArray said;
        bool holding = false;
        for (int i = 0; i < 600 && !holding && step.state() != QProcess::NotRunning; ++i) {
            step.waitForReadyRead(100);
            said += step.readAllStandardOutput();
            holding = from == PlacedFrom::Backup ? said.contains("restoring\n")
                                                 : QFileInfo::exists(folder->file("running"));
        }
        QVERIFY2(holding, said.constData());
        QVERIFY(!ConnectDatabase(connection.name, *database, connection.user, connection.password));
        QCOMPARE(folder->ui().texts(), QStringList{WaitForTheServiceBox(file->path())});

        step.kill();
        QVERIFY(step.waitForFinished(30000));
        QVERIFY(WriteFileBytes(folder->file("go-on"), "")); // the command file it left ends
        folder->ui().messages.clear();
        QVERIFY2(ConnectDatabase(connection.name, *database, connection.user, connection.password),
                 qPrintable(folder->ui().texts().join('\n')));
        QCOMPARE(QueryColumn(*database, "select n from t"), QStringList{"1"});
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));
        bool online = false;
        const QString restoring = RestoringFileName(file->path());
        // A server may drop the database it was restoring once the program is gone, at any
        // moment: the warning follows the file when it stood, or did not, on both sides of it.
        const bool leftBefore = QFileInfo::exists(restoring);
        const QString warning = DatabaseStartupWarning(*database, file->path(), &online);
        const bool leftAfter = QFileInfo::exists(restoring);
        QVERIFY(online);
        if (leftBefore == leftAfter) {
            QCOMPARE(warning.isEmpty(), !leftAfter);
        }
        QVERIFY(from == PlacedFrom::Backup || warning.isEmpty());
        if (!warning.isEmpty()) {
            QCOMPARE(warning,
                     Filled("Рядом с базой данных найден файл незавершенного восстановления из "
                            "резервной копии %1: восстановление было прервано. База данных %2 "
                            "осталась прежней. Прежних копий базы данных (%3) рядом с ней нет. "
                            "Файл %1 будет удален при следующем восстановлении.",
                            {restoring, file->path(), SafetyCopyName(file->path())}));
        }
    }

    // A database of 8 KB and a backup of 20 KB need 22 KB (the larger and a tenth).
    void restoreNeedsRoomOnTheDisk_data() {
        QTest::addColumn<QString>("backup"); // "file", "folder"
        QTest::addColumn<qint64>("available");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("room for the restored database") << "file" << qint64(22528) << QString();
        QTest::newRow("a byte too little")
            << "file" << qint64(22527)
            << "Недостаточно места на диске для восстановления из резервной копии: нужно не "
               "меньше 1 МБ в папке %1, свободно 1 МБ. База данных осталась прежней.";
        QTest::newRow("a full disk")
            << "file" << qint64(0)
            << "Недостаточно места на диске для восстановления из резервной копии: нужно не "
               "меньше 1 МБ в папке %1, свободно 0 МБ. База данных осталась прежней.";
        // the check is left to the restore itself, which fails on a full disk
        QTest::newRow("room that cannot be read") << "file" << qint64(-1) << QString();
        QTest::newRow("a folder in place of a backup") << "folder" << qint64(0) << QString();
    }
    void restoreNeedsRoomOnTheDisk() {
        QFETCH(QString, backup);
        QFETCH(qint64, available);
        QFETCH(QString, refusal);
        const QString path = folder->file("tabelix.gdb");
        QVERIFY(WriteFileBytes(path, QByteArray(8192, 'd')));
        const QString backupFile = folder->file("b.gbk");
        if (backup == "folder") {
            QVERIFY(QDir(folder->path()).mkdir("b.gbk"));
        } else {
            QVERIFY(WriteFileBytes(backupFile, QByteArray(20480, 'b')));
        }
        QCOMPARE(RestoreRoomRefusal(path, backupFile, available).text(),
                 refusal.arg(folder->path()));
    }

    // The room of a disk as its file system gives it, wherever the folder is mounted; none for
    // a folder that is not there, and then the restore is not refused for room.
    void roomOfTheDisk() {
        QVERIFY(AvailableBytes(folder->path()) >= 0);
        const QString missing = folder->file("no");
        QCOMPARE(AvailableBytes(missing), qint64(-1));
        QCOMPARE(RestoreRoomRefusal(missing + "/tabelix.gdb", folder->file("none.gbk")).text(),
                 QString());
    }

    // The boxes of an outcome, each over its window with its caption, each logged.
    void outcomeIsShownAndLogged() {
        // Neither window is shown; they only serve as addresses to compare with the owner of each
        // box.
        QWidget main;
        QWidget window;
        SetMainWindowWidget(&main);
        DatabasePlaceResult result;
        result.notices << PlaceNotice{PlaceNotice::Box::Failure, true, "over the main window"}
                       << PlaceNotice{PlaceNotice::Box::Failure, false, "over the window"}
                       << PlaceNotice{PlaceNotice::Box::Rollback, false, "the rollback"};
        ShowDatabasePlaceOutcome(result, &window);
        // The main window is a local object, so the program must forget it before the function
        // ends. This is done ahead of the comparisons, because a failed one returns at once.
        SetMainWindowWidget(nullptr);
        const auto& shown = folder->ui().messages;
        // Comparing the full list first also guarantees three entries before they are read by
        // index.
        QCOMPARE(folder->ui().texts(),
                 (QStringList{"over the main window", "over the window", "the rollback"}));
        // The flag chooses the owner: the main window for the first notice, the window passed in
        // for the other two. The caption follows the kind of box instead, so the rollback has one
        // without the exclamation mark.
        QCOMPARE(shown[0].owner, &main);
        QCOMPARE(shown[1].owner, &window);
        QCOMPARE(shown[2].owner, &window);
        QCOMPARE(shown[0].caption, QString("Ошибка!"));
        QCOMPARE(shown[1].caption, QString("Ошибка!"));
        QCOMPARE(shown[2].caption, QString("Ошибка"));
        QCOMPARE(folder->logTexts("tabelix.log"), folder->ui().texts());
    }
};

// Makes the application object that the widgets above need and runs the private slots. The moc
// output is included below because the class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_MAIN(TestDatabasePlace)
#include "test_databaseplace.moc"
