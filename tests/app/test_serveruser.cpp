// A server's database owned by a database user of the program's own, as tabelix-prepare
// --server sets it up on the local server: desks work as that user, whose settings hold its
// password and never SYSDBA's, and that user has no rights beyond its database.

#include "ChildProgram.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "Strings_unit.h"
#include "TestDatabase.h"
#include "Workstation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <ibase.h>
#include <unistd.h>

namespace {

// SYSDBA's password of the local server, where Debian's server package keeps it for root;
// empty when this user cannot read it.
QString SysdbaPassword() {
    QFile file("/etc/firebird/3.0/SYSDBA.password");
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (QByteArray line : file.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith("ISC_PASSWORD=")) {
            QByteArray value = line.mid(13);
            if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) &&
                value.endsWith(value.front())) {
                value = value.mid(1, value.size() - 2);
            }
            return QString::fromLocal8Bit(value);
        }
    }
    return {};
}

struct Prepared {
    int exitCode = -1;
    QString output; // standard output and error
};

Prepared Prepare(const QStringList& arguments, const QString& input) {
    QProcess prepare;
    prepare.start(TABELIX_PREPARE, QStringList{"--server"} + arguments);
    prepare.write(input.toLocal8Bit());
    prepare.closeWriteChannel();
    if (!prepare.waitForFinished(120000)) {
        return {};
    }
    return {
        prepare.exitStatus() == QProcess::NormalExit ? prepare.exitCode() : -1,
        QString::fromLocal8Bit(prepare.readAllStandardOutput() + prepare.readAllStandardError())};
}

} // namespace

class TestOwnServerUser : public QObject {
    Q_OBJECT

    QString sysdba;
    // A folder the server may write, for its database files.
    QTemporaryDir server{QDir::tempPath() + "/tabelix-server-XXXXXX"};
    // A database of SYSDBA's with a table of its own, another program's; its connection serves
    // the administrator's look at the server's users.
    IbDatabase admin;
    IbTransaction adminTransaction{&admin};
    // The program's user of each test, made by the preparation.
    const QString user = "TABELIX_PROGRAM_" + QString::number(getpid());
    int refusals = 0;

    QString serverPath(const QString& name) const { return server.filePath(name); }

    // As the server's users are now: the administrator's transaction begins anew.
    bool userExists() {
        if (adminTransaction.inTransaction()) {
            adminTransaction.commit();
        }
        const QStringList names = QueryColumn(admin, "select trim(sec$user_name) from sec$users");
        return names.contains(user);
    }

private slots:
    void initTestCase() {
        sysdba = SysdbaPassword();
        if (sysdba.isEmpty()) {
            QSKIP("needs SYSDBA's password of the local server, which root reads in "
                  "/etc/firebird/3.0/SYSDBA.password");
        }
        QFile::setPermissions(server.path(), QFileDevice::Permissions(0x7777));
        const QString other = QString(TestServerHost) + ":" + serverPath("other.gdb");
        IbDatabase::createDatabase(other, "SYSDBA", sysdba, 4096, "WIN1251");
        admin.setDefaultTransaction(&adminTransaction);
        admin.params << "user_name=SYSDBA"
                     << "password=" + sysdba << "lc_ctype=WIN1251";
        admin.databaseName = other;
        admin.open();
        QVERIFY(ExecuteSql(admin, "create table accounts (id integer, amount integer)", true));
        QVERIFY(ExecuteSql(admin, "insert into accounts values (1, 100)", true));
    }

    void cleanup() {
        if (admin.connected() && userExists()) {
            ExecuteSql(admin, "drop user " + user, true);
        }
    }

    void cleanupTestCase() {
        if (admin.connected()) {
            adminTransaction.rollbackQuietly();
            ISC_STATUS_ARRAY status;
            isc_drop_database(status, admin.handlePtr());
        }
    }

    void twoDesksWorkAsTheUserThatReadsNothingElse() {
        QTemporaryDir desks;
        const QString first = desks.filePath("first");
        const QString database = serverPath("tabelix.gdb");
        const Prepared prepared =
            Prepare({QString(TestServerHost) + ":" + database, user.toLower(), first},
                    sysdba + "\nthe program's own\n");
        QVERIFY2(prepared.exitCode == 0, qPrintable(prepared.output));
        QVERIFY2(!prepared.output.contains(sysdba), qPrintable(prepared.output));

        // The settings connect as the user, with its password, and hold nothing of SYSDBA's.
        const QString settings = QDir(first).filePath(SettingsFileName);
        QCOMPARE(IniReadString(settings, "Init", "IB Server", "?"), QString(TestServerHost));
        QCOMPARE(IniReadString(settings, "Init", "IB datafile", "?"), database);
        QCOMPARE(IniReadString(settings, "Init", "User name", "?"), user);
        QCOMPARE(UnCryptString(IniReadString(settings, "Init", "Password", "?")),
                 QString("the program's own"));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QVERIFY(!stored.contains(sysdba.toLocal8Bit()));
        QVERIFY(!stored.contains(CryptString(sysdba).toLocal8Bit()));
        QVERIFY(!stored.contains("SYSDBA"));

        // The second desk gets the first one's connection settings.
        const QString second = desks.filePath("second");
        QVERIFY(QDir().mkpath(second));
        QVERIFY(QFile::copy(settings, QDir(second).filePath(SettingsFileName)));
        ChildProgram firstDesk({TABELIX_CHILD, "commands", "--data-folder", first}, 007);
        QVERIFY2(firstDesk.started(), qPrintable(firstDesk.output()));
        IbDatabase own;
        IbTransaction ownTransaction(&own);
        own.setDefaultTransaction(&ownTransaction);
        own.params << "user_name=" + user << "password=the program's own"
                   << "lc_ctype=WIN1251";
        own.databaseName = QString(TestServerHost) + ":" + database;
        own.open();
        QVERIFY(StoreWorkstationDirectories(own));
        ChildProgram secondDesk({TABELIX_CHILD, "commands", "--data-folder", second}, 007);
        QVERIFY2(secondDesk.started(), qPrintable(secondDesk.output()));
        const QStringList saved{"box: " + QString(FormSavedBox)};
        QCOMPARE(firstDesk.command("save О'Кей-Мед\t15"), saved);
        QCOMPARE(secondDesk.command("save Росгосстрах-Тальминск\t27"), saved);
        QCOMPARE(firstDesk.command("forms"), QStringList{"forms: 7=15 12=27"});
        QCOMPARE(secondDesk.command("forms"), QStringList{"forms: 7=15 12=27"});
        QVERIFY2(firstDesk.ended(), qPrintable(firstDesk.output()));
        QVERIFY2(secondDesk.ended(), qPrintable(secondDesk.output()));

        // The database and the tables the desks' start made are the user's.
        QCOMPARE(QueryColumn(own, "select trim(mon$owner) from mon$database"), QStringList{user});
        QCOMPARE(QueryColumn(own, "select trim(rdb$owner_name) from rdb$relations "
                                  "where rdb$relation_name in ('RP_REP', 'RP_CELL', 'LPU')"),
                 (QStringList{user, user, user}));
        own.close();

        // Another database of the server: the user may attach, as any user may, but reads
        // nothing there; nor may it make a database.
        IbDatabase other;
        IbTransaction otherTransaction(&other);
        other.setDefaultTransaction(&otherTransaction);
        other.params << "user_name=" + user << "password=the program's own"
                     << "lc_ctype=WIN1251";
        other.databaseName = admin.databaseName;
        other.open();
        IbQuery query;
        query.setDatabase(&other);
        query.setTransaction(&otherTransaction);
        query.setSql("select amount from accounts");
        try {
            query.open();
            QFAIL("the user read another database's table");
        } catch (const IbError& e) {
            QVERIFY2(e.text().contains("no permission for SELECT access to TABLE ACCOUNTS"),
                     qPrintable(e.text()));
        }
        other.closeQuietly();
        try {
            IbDatabase::createDatabase(QString(TestServerHost) + ":" + serverPath("more.gdb"), user,
                                       "the program's own", 4096, "WIN1251");
            QFAIL("the user made a database");
        } catch (const IbError& e) {
            QVERIFY2(e.text().contains("no permission for CREATE access to DATABASE"),
                     qPrintable(e.text()));
        }
    }

    // A preparation that cannot be completed makes nothing: no user, no database, no settings.
    void refusedPreparationLeavesNothing_data() {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<bool>("databaseThere");
        QTest::addColumn<QString>("said");
        QTest::newRow("SYSDBA's password wrong")
            << user << false << false << "Your user name and password are not defined";
        QTest::newRow("a database already there") << user << true << true << user + " cannot make ";
        QTest::newRow("SYSDBA as the user") << "SYSDBA" << true << false << "--server takes";
    }
    void refusedPreparationLeavesNothing() {
        QFETCH(QString, userName);
        QFETCH(bool, rightPassword);
        QFETCH(bool, databaseThere);
        QFETCH(QString, said);
        QTemporaryDir desk;
        const QString database = serverPath(QString("refused-%1.gdb").arg(++refusals));
        if (databaseThere) {
            IbDatabase::createDatabase(QString(TestServerHost) + ":" + database, TestServerUser,
                                       TestServerPassword, 4096, "WIN1251");
        }
        const Prepared prepared =
            Prepare({QString(TestServerHost) + ":" + database, userName, desk.path()},
                    (rightPassword ? sysdba : "not " + sysdba) + "\nthe program's own\n");
        QVERIFY2(prepared.exitCode != 0, qPrintable(prepared.output));
        QVERIFY2(prepared.output.contains(said), qPrintable(prepared.output));
        QVERIFY(!userExists());
        QCOMPARE(QFileInfo::exists(database), databaseThere);
        QVERIFY(!QFileInfo::exists(database + ".tabelix-prepare"));
        QVERIFY(!QFileInfo::exists(desk.filePath(SettingsFileName)));
    }
};

QTEST_GUILESS_MAIN(TestOwnServerUser)
#include "test_serveruser.moc"
