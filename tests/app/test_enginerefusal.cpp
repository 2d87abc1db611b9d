// The engine inside the program refuses a user outside the group firebird: the message keeps
// the engine's text and says what to do.

#include "EngineAccess.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests the advice about the group twice. A table of engine texts and codes goes straight to
// EngineAccessText, and a full run prepares a database, starts tabelix-child as the user nobody
// and reads the box it prints. Both look for this phrase. The full run needs root, runuser, the
// prepared lock folder and a nobody outside the group, which InGroupFirebird finds out; otherwise
// it skips itself.
const QString Advice = "Пользователь должен входить в группу firebird";

// Whether `user` belongs to the group firebird (as its own group or as a member).
bool InGroupFirebird(const char* user) {
    // Both results point into storage of the C library and are not freed. An unknown user or a
    // missing group gives null, which counts as not belonging.
    const passwd* account = getpwnam(user);
    const group* firebird = getgrnam("firebird");
    if (!account || !firebird) {
        return false;
    }
    // The primary group stands in the user's own entry and is usually absent from the group's
    // member list, so the loop below would miss it.
    if (account->pw_gid == firebird->gr_gid) {
        return true;
    }
    // The list has no count; a null pointer ends it.
    for (char** member = firebird->gr_mem; *member; ++member) {
        if (qstrcmp(*member, user) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestEngineRefusal : public QObject {
    Q_OBJECT
private slots:
    // Advice is expected only where code and path both fit. The third row keeps isc_sys_request
    // but changes the path, the fourth keeps a path in /tmp/firebird but has another code, so a
    // check of one alone fails a row.
    void adviceFollowsOnlyTheRefusal_data() {
        QTest::addColumn<QString>("engineText");
        QTest::addColumn<qlonglong>("gdsCode");
        QTest::addColumn<bool>("advised");
        QTest::newRow("the lock folder refused")
            << "operating system directive access failed\nPermission denied\n/tmp/firebird/"
            << qlonglong(isc_sys_request) << true;
        QTest::newRow("a lock file made by another user")
            << "operating system directive open failed\nPermission denied\n/tmp/firebird/fb_init"
            << qlonglong(isc_sys_request) << true;
        QTest::newRow("a system call on another path")
            << "operating system directive open failed\nPermission denied\n/srv/data/x.gdb"
            << qlonglong(isc_sys_request) << false;
        QTest::newRow("a database file that is not there")
            << "I/O error during \"open\" operation for file \"/tmp/firebird/x.gdb\"\nError "
               "while trying to open file\nNo such file or directory"
            << qlonglong(isc_io_error) << false;
    }
    void adviceFollowsOnlyTheRefusal() {
        QFETCH(QString, engineText);
        QFETCH(qlonglong, gdsCode);
        QFETCH(bool, advised);
        const QString text = EngineAccessText(engineText, long(gdsCode));
        QVERIFY(text.startsWith(engineText)); // the engine's own words stay
        QCOMPARE(text.contains(Advice), advised);
        // Without advice the text must equal the engine's exactly, so an addition in other words
        // fails too.
        QCOMPARE(text == engineText, !advised);
    }

    // A real refusal: the program's connection as the user nobody, outside the group firebird.
    void ordinaryUserOutsideTheGroupIsTold() {
        if (geteuid() != 0) {
            QSKIP("needs root to start a program as another user");
        }
        const QString runuser = QStandardPaths::findExecutable("runuser");
        if (runuser.isEmpty()) {
            QSKIP("runuser is not installed");
        }
        // Only the folder the set-up made: the engine run as nobody must not make its own.
        struct stat lockFolder {};
        const group* firebird = getgrnam("firebird");
        // The mask keeps the set-ID and sticky bits in the comparison: 0770 passes, while 01777 or
        // 02770 skips the test.
        if (stat("/tmp/firebird", &lockFolder) != 0 || !firebird ||
            lockFolder.st_gid != firebird->gr_gid || (lockFolder.st_mode & 07777) != 0770) {
            QSKIP("/tmp/firebird is not the engine's lock folder of the group firebird");
        }
        // A member could use the lock folder, and there would be no refusal to look at.
        if (InGroupFirebird("nobody")) {
            QSKIP("the user nobody belongs to the group firebird here");
        }

        TestProgramFolder folder; // a folder and a database file that nobody may use
        // Qt gives owner, user, group and others one hex digit each, so 0x7755 is mode 0755:
        // nobody can enter the folder and run the copy made next.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::Permissions(0x7755)));
        QVERIFY(QFile::copy(TABELIX_CHILD, folder.file("tabelix-child")));
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path()});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);
        // Mode 0666 lets nobody read and write the database, so file rights cannot be what stops
        // the connection.
        QVERIFY(QFile::setPermissions(folder.file("tabelix.gdb"), QFile::Permissions(0x6666)));

        QProcess program;
        program.start(runuser, {"-u", "nobody", "--", folder.file("tabelix-child"), "connect",
                                folder.file("tabelix.gdb")});
        QVERIFY(program.waitForFinished(60000));
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        // The connect mode ends with 1 when the connection fails and wrong arguments give 2. The
        // output is checked as well, since runuser can fail with 1 itself.
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(output.startsWith("box: Ошибка открытия базы данных:operating system directive "
                                   "access failed"),
                 qPrintable(output));
        QVERIFY2(output.contains("/tmp/firebird"), qPrintable(output));
        QVERIFY2(output.contains(Advice + ", которой принадлежит папка блокировок /tmp/firebird: "
                                          "выполните scripts/setup.sh run"),
                 qPrintable(output));
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    TestEngineRefusal test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_enginerefusal.moc"
