// ConnectDatabase, OpenQuery and ExecuteSql against real database files, through the engine
// inside the program and through the server over TCP.

#include "DatabaseFixture.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"

#include <QTest>

Q_DECLARE_METATYPE(DatabaseWay)

class TestConnection : public QObject {
    Q_OBJECT

    using Fixture = DatabaseFixture;

private slots:
    void ways_data() {
        QTest::addColumn<DatabaseWay>("way");
        QTest::newRow("embedded") << DatabaseWay::Embedded;
        QTest::newRow("tcp") << DatabaseWay::Tcp;
    }

    void connectsWithTheFourParameters_data() { ways_data(); }
    void connectsWithTheFourParameters() {
        QFETCH(DatabaseWay, way);
        Fixture f(way);
        QVERIFY(f.connect());
        QCOMPARE(f.IBDB.params,
                 (QStringList{"user_name=" + f.file->user(), "password=" + f.file->password(),
                              "lc_ctype=WIN1251", "force_write=1"}));
        QVERIFY(f.folder.ui().messages.isEmpty());
        // The client character set is WIN1251 and texts come back as they went in.
        QVERIFY(OpenQuery(f.IBDB, f.IBQuery1,
                          "select c.rdb$character_set_name from mon$attachments a "
                          "join rdb$character_sets c on c.rdb$character_set_id = "
                          "a.mon$character_set_id where a.mon$attachment_id = current_connection"));
        QCOMPARE(f.IBQuery1.field(0).asString(), QString("WIN1251"));
        QVERIFY(ExecuteSql(f.IBDB, "create table t (name varchar(10), n numeric(4,0))", true));
        QVERIFY(ExecuteSql(f.IBDB, "insert into t values ('Март', 7)", false));
        QVERIFY(ExecuteSql(f.IBDB, "insert into t values (:NAME, :N)", true,
                           {QString("Ёжик'с"), QString("12")}));
        QVERIFY(OpenQuery(f.IBDB, f.IBQuery1, "select name, n from t where name = :NAME",
                          {QString("Ёжик'с")}));
        QCOMPARE(f.IBQuery1.recordCount(), 1);
        QCOMPARE(f.IBQuery1.fieldByName("N").asInteger(), 12);
        QVERIFY(OpenQuery(f.IBDB, f.IBQuery1, "select name from t order by n"));
        QCOMPARE(f.IBQuery1.fieldByName("NAME").asString(), QString("Март"));
    }

    void wrongPasswordLeavesTheDatabaseClosed() {
        Fixture f(DatabaseWay::Tcp);
        QVERIFY(f.connect());
        QVERIFY(!ConnectDatabase(f.file->connectionName(), f.IBDB, f.file->user(), "wrong"));
        QVERIFY(!f.IBDB.connected());
        QCOMPARE(f.folder.ui().messages.size(), 1);
        QVERIFY(f.folder.ui().messages[0].text.startsWith("Ошибка открытия базы данных:"));
        QVERIFY(f.folder.ui().messages[0].text.size() >
                QString("Ошибка открытия базы данных:").size());
        QCOMPARE(f.folder.ui().messages[0].caption, QString("Ошибка!"));
        QVERIFY(f.folder.lines("tabelix.log").isEmpty());
    }

    void missingDatabaseFileFails_data() { ways_data(); }
    void missingDatabaseFileFails() {
        QFETCH(DatabaseWay, way);
        Fixture f(way);
        const QString name = (way == DatabaseWay::Tcp ? QString(TestServerHost) + ":" : "") +
                             f.folder.file("nowhere.gdb");
        QVERIFY(!ConnectDatabase(name, f.IBDB, f.file->user(), f.file->password()));
        QCOMPARE(f.folder.ui().messages.size(), 1);
        QVERIFY(!f.IBDB.connected());
    }

    void reconnectingCommitsPendingWork() {
        Fixture f(DatabaseWay::Embedded);
        QVERIFY(f.connect());
        QVERIFY(ExecuteSql(f.IBDB, "create table t (n integer)", true));
        QVERIFY(ExecuteSql(f.IBDB, "insert into t values (1)", false));
        QCOMPARE(f.committedCount("t"), 0);
        QVERIFY(f.connect());
        QCOMPARE(f.committedCount("t"), 1);
    }

    void misspelledTableIsLoggedNotShown_data() { ways_data(); }
    void misspelledTableIsLoggedNotShown() {
        QFETCH(DatabaseWay, way);
        Fixture f(way);
        QVERIFY(f.connect());
        QVERIFY(!OpenQuery(f.IBDB, f.IBQuery1, "select * from smoo"));
        QVERIFY(!f.IBQuery1.active());
        QVERIFY(f.folder.ui().messages.isEmpty());
        const QStringList lines = f.folder.logTexts("morvena.log");
        QVERIFY2(!lines.isEmpty(), "nothing logged");
        QVERIFY(lines.first().startsWith("Ошибка выполнения запроса: "));
        QVERIFY(lines.last().endsWith("; запрос: select * from smoo"));
        QVERIFY(lines.join('\n').contains("SMOO"));
    }

    void keyViolationRollsBackPendingWork_data() { ways_data(); }
    void keyViolationRollsBackPendingWork() {
        QFETCH(DatabaseWay, way);
        Fixture f(way);
        QVERIFY(f.connect());
        QVERIFY(ExecuteSql(f.IBDB, "create table k (id integer not null primary key, t varchar(5))",
                           true));
        QVERIFY(ExecuteSql(f.IBDB, "insert into k values (1, 'a')", true));
        // a row stored through the table data set and not yet committed
        f.IBTable1.setTableName("K");
        f.IBTable1.open();
        f.IBTable1.insert();
        f.IBTable1.fieldByName("ID").setAsInteger(2);
        f.IBTable1.fieldByName("T").setAsString("longer than five");
        f.IBTable1.post();
        QCOMPARE(f.IBTable1.recordCount(), 2);

        const QString statement = "insert into k values (1, 'b')";
        QVERIFY(!ExecuteSql(f.IBDB, statement, true));
        QCOMPARE(f.folder.ui().texts(), QStringList{"Дублирование первичного ключа!"});
        QCOMPARE(f.folder.ui().messages[0].caption, QString("Ошибка"));
        const QStringList log = f.folder.logTexts("tabelix.log");
        QVERIFY(!log.isEmpty());
        QVERIFY(log.last().endsWith("; Запрос: " + statement));
        QVERIFY(!f.IBTransaction1.inTransaction());
        QVERIFY(!f.IBTable1.active()); // ending the transaction closed it
        QVERIFY(OpenQuery(f.IBDB, f.IBQuery1, "select id, t from k order by id"));
        QCOMPARE(f.IBQuery1.recordCount(), 1);
        QCOMPARE(f.committedCount("k"), 1);
    }

    void tableDataSetCutsTextAndEditsRows() {
        Fixture f(DatabaseWay::Embedded);
        QVERIFY(f.connect());
        QVERIFY(
            ExecuteSql(f.IBDB, "create table tmp (p1 varchar(5), d date, n numeric(4,0))", true));
        f.IBTable1.setTableName("TMP");
        f.IBTable1.open();
        f.IBTable1.insert();
        f.IBTable1.fieldByName("P1").setAsString("Сентябрь");
        f.IBTable1.fieldByName("D").setAsString("01.03.2013");
        f.IBTable1.fieldByName("N").setAsString("");
        f.IBTable1.post();
        f.IBTable1.close();
        f.IBTable1.open();
        QCOMPARE(f.IBTable1.fieldByName("P1").asString(), QString("Сентя"));
        QCOMPARE(f.IBTable1.fieldByName("D").asString(), QString("01.03.2013"));
        QVERIFY(f.IBTable1.fieldByName("N").isNull());
        f.IBTable1.edit();
        f.IBTable1.fieldByName("N").setAsInteger(42);
        f.IBTable1.post();
        QVERIFY(f.IBTransaction1.inTransaction());
        f.IBTransaction1.commit();
        QCOMPARE(f.committedCount("tmp where n = 42"), 1);
    }
};

QTEST_MAIN(TestConnection)
#include "test_connection.moc"
