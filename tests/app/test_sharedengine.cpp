// Two users of one computer work on one embedded database at once: the engine inside the
// program runs in its Classic way from a root folder of the user's own, so two programs
// (processes) each save their own form and see each other's. A program that holds the file
// in the engine's default way is named in Russian.

#include "ChildProgram.h"
#include "DatabasePlace_unit.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Service_unit.h"
#include "SharedEngine.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Saved = "box: Данные сохранены. Нажмите любую клавишу...";

mode_t ModeOf(const QString& path) {
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A database the engine inside this process made, with the own organisation and two
// insurance companies, in a folder with the program in it; with `users`, the folder and
// everything in it become their group's.
bool PrepareDesks(const TestProgramFolder& folder, const TestUsers* users = nullptr) {
    if (!QFile::copy(TABELIX_CHILD, folder.file("tabelix"))) {
        return false;
    }
    QProcess prepare;
    prepare.start(TABELIX_PREPARE, {folder.path()});
    if (!prepare.waitForFinished(60000) || prepare.exitCode() != 0) {
        return false;
    }
    // The program's first start completes the schema before the desks add their rows.
    ChildProgram first({folder.file("tabelix"), "commands"}, 007);
    if (!first.started() || !first.ended()) {
        return false;
    }
    IbDatabase database;
    IbTransaction transaction(&database);
    database.setDefaultTransaction(&transaction);
    if (!ConnectDatabase(folder.file("tabelix.gdb"), database, "SYSDBA", "")) {
        return false;
    }
    for (const QString& statement :
         {QString("insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Больница')"),
          QString("insert into smo (smo_id, name, prizn_old) values (12, "
                  "'Росгосстрах-Тальминск', 'Fa')"),
          QString("insert into smo (smo_id, name, prizn_old) values (7, 'О''Кей-Мед', 'Fa')")}) {
        if (!ExecuteSql(database, statement, true)) {
            return false;
        }
    }
    if (!users || !users->made()) {
        return true;
    }
    // as the installed data folder is
    if (!users->giveFolder(folder.path())) {
        return false;
    }
    QProcess give;
    give.start("chgrp", {"-R", users->group(), folder.path()});
    if (!give.waitForFinished(60000) || give.exitCode() != 0) {
        return false;
    }
    give.start("chmod", {"-R", "g+rwX", folder.path()});
    return give.waitForFinished(60000) && give.exitCode() == 0;
}

} // namespace

class TestSharedEngine : public QObject {
    Q_OBJECT
private slots:
    void rootIsTheUsersOwn() {
        TestProgramFolder folder;
        const QString root = folder.file("engine");
        QVERIFY(MakeSharedEngineRoot(root));
        QCOMPARE(ModeOf(root) & 07777, mode_t(0700));
        const QByteArray configuration = Contents(root + "/firebird.conf");
        const QList<QByteArray> lines = configuration.split('\n');
        QVERIFY2(lines.size() > 2 && lines[1] == "ServerMode = Classic", configuration.constData());
        QVERIFY(configuration.contains("include " TABELIX_ENGINE_FOLDER "/firebird.conf"));
        // The character sets are loaded from their real path only.
        const QString charsets = root + "/intl/libfbintl.so";
        QVERIFY(S_ISREG(ModeOf(charsets)));
        QCOMPARE(Contents(charsets), Contents(TABELIX_ENGINE_FOLDER "/intl/libfbintl.so"));
        QCOMPARE(QFileInfo(root + "/plugins").symLinkTarget(),
                 QString(TABELIX_ENGINE_FOLDER "/plugins"));

        // A root that was changed is made whole again.
        {
            QFile changed(root + "/firebird.conf");
            QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
            changed.write("ServerMode = Super\n");
        }
        QVERIFY(QFile::resize(charsets, 10));
        QVERIFY(MakeSharedEngineRoot(root));
        QCOMPARE(Contents(root + "/firebird.conf"), configuration);
        QCOMPARE(Contents(charsets), Contents(TABELIX_ENGINE_FOLDER "/intl/libfbintl.so"));
    }

    void placeOthersMayReachIsNotUsed_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder others may enter") << "open";
        QTest::newRow("a link to a folder of the user's") << "link";
        QTest::newRow("a folder of another user") << "other";
    }
    void placeOthersMayReachIsNotUsed() {
        QFETCH(QString, kind);
        TestProgramFolder folder;
        const QString place = folder.file("engine");
        if (kind == "open") {
            QVERIFY(QDir().mkdir(place));
            QVERIFY(QFile::setPermissions(place, QFile::Permissions(0x7755)));
        } else if (kind == "link") {
            QVERIFY(QDir().mkdir(folder.file("own")));
            QVERIFY(QFile::setPermissions(folder.file("own"), QFile::Permissions(0x7700)));
            QVERIFY(QFile::link(folder.file("own"), place));
        } else {
            if (geteuid() != 0) {
                QSKIP("needs root to give a folder to another user");
            }
            QVERIFY(QDir().mkdir(place));
            QVERIFY(QFile::setPermissions(place, QFile::Permissions(0x7700)));
            QCOMPARE(chown(QFile::encodeName(place).constData(), getpwnam("nobody")->pw_uid,
                           getpwnam("nobody")->pw_gid),
                     0);
        }
        QVERIFY(!MakeSharedEngineRoot(place));
        QVERIFY(!QFileInfo::exists(place + "/firebird.conf"));
    }

    // The engine inside this test takes the same way as the program's.
    void testsTakeTheProgramsWay() {
        TestProgramFolder folder;
        TestDatabase file(DatabaseWay::Embedded, folder.path());
        IbDatabase database;
        IbTransaction transaction(&database);
        file.openConnection(database, transaction);
        const QString root = QFile::decodeName(qgetenv("FIREBIRD"));
        QVERIFY(!root.isEmpty());
        QVERIFY(Contents(root + "/firebird.conf").contains("\nServerMode = Classic\n"));
    }

    // Two users of one computer (two processes; when the test runs as root, two ordinary users
    // of a group that shares the folder) work on one database at once: each saves its own
    // form and sees the other's, while a third process (this test) stays attached too.
    void twoProgramsOnOneDatabase() {
        TestUsers users(2);
        if (geteuid() == 0 && !users.made()) {
            QFAIL("the test users could not be made");
        }
        TestProgramFolder folder;
        QVERIFY(PrepareDesks(folder, &users));
        IbDatabase watching;
        IbTransaction watchingWork(&watching);
        watching.setDefaultTransaction(&watchingWork);
        QVERIFY(ConnectDatabase(folder.file("tabelix.gdb"), watching, "SYSDBA", ""));

        const auto command = [&](int desk) {
            const QStringList program{folder.file("tabelix"), "commands"};
            return users.made() ? users.asUser(desk, program[0], program.mid(1)) : program;
        };
        ChildProgram first(command(0), 007);
        QVERIFY2(first.started(), qPrintable(first.output()));
        ChildProgram second(command(1), 007);
        QVERIFY2(second.started(), qPrintable(second.output()));
        QCOMPARE(first.command("save О'Кей-Мед\t15"), QStringList{Saved});
        QCOMPARE(second.command("save Росгосстрах-Тальминск\t25"), QStringList{Saved});
        for (ChildProgram* desk : {&first, &second}) {
            QCOMPARE(desk->command("forms"), QStringList{"forms: 7=15 12=25"});
        }
        QVERIFY2(first.ended(), qPrintable(first.output()));
        QVERIFY2(second.ended(), qPrintable(second.output()));
        QCOMPARE(QueryColumn(watching, "select count(*) from rp_rep"), QStringList{"2"});
    }

    // Now that a second program can be attached to the embedded database, the restore and the
    // recovery see it, as they see another desk on a server, and refuse; once it has gone
    // they go ahead.
    void restoreAndRecoverySeeTheOtherProgram() {
        TestProgramFolder folder;
        QVERIFY(PrepareDesks(folder));
        IbDatabase database;
        IbTransaction transaction(&database);
        database.setDefaultTransaction(&transaction);
        QVERIFY(ConnectDatabase(folder.file("tabelix.gdb"), database, "SYSDBA", ""));
        const ConnectionValues connection{folder.file("tabelix.gdb"), "SYSDBA", ""};
        {
            ChildProgram other({folder.file("tabelix"), "commands"}, 007);
            QVERIFY2(other.started(), qPrintable(other.output()));
            QCOMPARE(RestoreRefusal(database, folder.file("tabelix.gdb")).text(),
                     QString(AttachedUsersText));
            QCOMPARE(RecoveryRefusal(database, connection).text(), QString(AttachedUsersText));
            QVERIFY2(other.ended(), qPrintable(other.output()));
        }
        QCOMPARE(RestoreRefusal(database, folder.file("tabelix.gdb")).text(), QString());
        QCOMPARE(RecoveryRefusal(database, connection).text(), QString());
    }

    // A program that holds the file in the engine's default way (here isql started by hand,
    // as an earlier version of the program did) keeps the database to itself: the program
    // says so in Russian, with where to read on, and not in the engine's English.
    void fileHeldInTheDefaultWayIsNamed() {
        const QString isql = QStandardPaths::findExecutable("isql-fb");
        if (isql.isEmpty()) {
            QSKIP("isql-fb (firebird3.0-utils) is not installed");
        }
        TestProgramFolder folder;
        TestDatabase file(DatabaseWay::Embedded, folder.path());
        QProcess holder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("FIREBIRD");
        holder.setProcessEnvironment(environment);
        holder.setProcessChannelMode(QProcess::MergedChannels);
        holder.start(isql, {"-user", "SYSDBA", file.path()});
        holder.write("select 'attached' from rdb$database;\n"); // it stays while its input lasts
        QByteArray said;
        while (!said.contains("attached") && holder.waitForReadyRead(30000)) {
            said += holder.readAll();
        }
        QVERIFY2(said.contains("attached"), said.constData());

        IbDatabase database;
        const bool opened = ConnectDatabase(file.path(), database, "SYSDBA", "");
        holder.write("quit;\n");
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(!opened);
        QCOMPARE(folder.ui().texts(),
                 QStringList{QString("Ошибка открытия базы данных:") + HeldByAnotherEngineText});
        // once it has gone, the file is the program's again
        folder.ui().messages.clear();
        QVERIFY2(ConnectDatabase(file.path(), database, "SYSDBA", ""),
                 qPrintable(folder.ui().texts().join('\n')));
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    TestSharedEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sharedengine.moc"
