// The engine inside the program refuses a user outside the group firebird: the message keeps
// the engine's text and says what to do.

#include "EngineAccess.h"
#include "SharedEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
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

// Makes `path` a folder of `owner`:`group` with `mode`; false when it cannot.
bool MakeLockFolder(const QString& path, const char* owner, const char* group, mode_t mode) {
    const passwd* user = getpwnam(owner);
    const struct group* members = getgrnam(group);
    const QByteArray native = QFile::encodeName(path);
    return user && members && mkdir(native.constData(), 0700) == 0 &&
           chown(native.constData(), user->pw_uid, members->gr_gid) == 0 &&
           chmod(native.constData(), mode) == 0;
}

// The group of the user nobody, outside the group firebird.
const char* NobodysGroup() {
    const passwd* nobody = getpwnam("nobody");
    const group* own = nobody ? getgrgid(nobody->pw_gid) : nullptr;
    return own ? own->gr_name : "nogroup";
}

QString RunConnect(const QString& lockFolder, const QString& database, int& exitCode) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FIREBIRD_LOCK", lockFolder);
    program.setProcessEnvironment(environment);
    program.start(TABELIX_CHILD, {"connect", database});
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
    }
    exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    return QString::fromUtf8(program.readAllStandardOutput());
}

const QString LockFolderAdvice = "sudo dpkg-reconfigure tabelix";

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

    // The engine's lock folder that the programs of this computer share: only one that
    // nobody outside root, firebird and its group may change, with the sticky bit.
    void lockFolderIsChecked_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reason"); // empty: fit
        QTest::newRow("made by a user outside the group")
            << "nobody" << NobodysGroup() << 0777 << "ее владелец nobody";
        QTest::newRow("without the sticky bit") << "root"
                                                << "firebird" << 0770 << "бита sticky";
        QTest::newRow("writable by everybody")
            << "root"
            << "firebird" << 01777 << "может писать любой пользователь";
        QTest::newRow("of another group") << "root"
                                          << "root" << 01770 << "ее группа root";
        QTest::newRow("a link to a fit folder") << "link"
                                                << "" << 0 << "символическая ссылка";
        QTest::newRow("not there") << ""
                                   << "" << 0 << "ее нет";
        QTest::newRow("root's") << "root"
                                << "firebird" << 01770 << "";
        QTest::newRow("firebird's") << "firebird"
                                    << "firebird" << 01770 << "";
    }
    void lockFolderIsChecked() {
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(QString, reason);
        if (geteuid() != 0 || !getgrnam("firebird") || !getpwnam("firebird")) {
            QSKIP("needs root and the user and group firebird to give folders away");
        }
        TestProgramFolder folder;
        const QString lock = folder.file("lock");
        if (owner == "link") {
            QVERIFY(MakeLockFolder(folder.file("fit"), "root", "firebird", 01770));
            QVERIFY(QFile::link(folder.file("fit"), lock));
        } else if (!owner.isEmpty()) {
            QVERIFY(MakeLockFolder(lock, qPrintable(owner), qPrintable(group), mode_t(mode)));
        }
        const QByteArray saved = qgetenv("FIREBIRD_LOCK");
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
        const QString refusal = EngineLockFolderRefusal();
        qputenv("FIREBIRD_LOCK", saved);
        if (reason.isEmpty()) {
            QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
            return;
        }
        QVERIFY2(refusal.startsWith("Папка блокировок Firebird " + lock + " не годится") &&
                     refusal.contains(reason) && refusal.contains(LockFolderAdvice),
                 qPrintable(refusal));
    }

    // The program's start: through a lock folder a user outside the group made, it does not
    // open the database (the engine makes nothing there) and says why; through a fit one it
    // does, and the engine keeps its lock table there.
    void programRefusesAnUnfitLockFolder() {
        if (geteuid() != 0 || !getgrnam("firebird")) {
            QSKIP("needs root and the group firebird to give folders away");
        }
        TestProgramFolder folder;
        const QString unfit = folder.file("unfit");
        const QString fit = folder.file("fit");
        QVERIFY(MakeLockFolder(unfit, "nobody", NobodysGroup(), 0777));
        QVERIFY(MakeLockFolder(fit, "root", "firebird", 01770));
        QProcess prepare;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FIREBIRD_LOCK", fit);
        prepare.setProcessEnvironment(environment);
        prepare.start(TABELIX_PREPARE, {folder.path()});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);

        int exitCode = -1;
        const QString refused = RunConnect(unfit, folder.file("tabelix.gdb"), exitCode);
        QCOMPARE(exitCode, 1);
        QVERIFY2(refused.startsWith("box: Ошибка открытия базы данных:Папка блокировок Firebird " +
                                    unfit) &&
                     refused.contains(LockFolderAdvice),
                 qPrintable(refused));
        QCOMPARE(QDir(unfit).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        const QString connected = RunConnect(fit, folder.file("tabelix.gdb"), exitCode);
        QVERIFY2(exitCode == 0, qPrintable(connected));
        QVERIFY(!QDir(fit).entryList(QDir::Files).isEmpty());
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
        if (stat("/tmp/firebird", &lockFolder) != 0 || !firebird ||
            lockFolder.st_gid != firebird->gr_gid || (lockFolder.st_mode & 07777) != 01770) {
            QSKIP("/tmp/firebird is not the engine's lock folder of the group firebird");
        }
        if (InGroupFirebird("nobody")) {
            QSKIP("the user nobody belongs to the group firebird here");
        }

        TestProgramFolder folder; // a folder and a database file that nobody may use
        QVERIFY(QFile::setPermissions(folder.path(), QFile::Permissions(0x7755)));
        QVERIFY(QFile::copy(TABELIX_CHILD, folder.file("tabelix-child")));
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path()});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);
        QVERIFY(QFile::setPermissions(folder.file("tabelix.gdb"), QFile::Permissions(0x6666)));

        QProcess program;
        program.start(runuser, {"-u", "nobody", "--", folder.file("tabelix-child"), "connect",
                                folder.file("tabelix.gdb")});
        QVERIFY(program.waitForFinished(60000));
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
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
