// The shared transaction ended by a statement of its own, as a received script may hold.

#include "DatabaseFixture.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"

#include <QTest>

class TestTransaction : public QObject {
    Q_OBJECT

    // Runs `statement` on the fixture's shared transaction the way `through` names.
    static bool run(DatabaseFixture& f, const QString& through, const QString& statement) {
        // ExecuteSql reports failure by its result, while the two classes below throw IbError, so
        // run brings all three to a bool. The false asks for no commit, which leaves the ending to
        // the statement itself.
        if (through == "ExecuteSql") {
            return ExecuteSql(f.IBDB, statement, false);
        }
        try {
            if (through == "IbQuery") {
                IbQuery query;
                query.setDatabase(&f.IBDB);
                query.setTransaction(&f.IBTransaction1);
                query.setSql(statement);
                query.execSql();
            } else {
                IbSql sql(&f.IBDB, &f.IBTransaction1);
                sql.setSql(statement);
                sql.execQuery();
            }
        } catch (const IbError& e) {
            // The error text goes in as an argument, since a percent sign in it would be read as a
            // format if it were the format string.
            qWarning("%s", qPrintable(e.text()));
            return false;
        }
        return true;
    }

private slots:
    void endingStatementClosesTheDataSets_data() {
        QTest::addColumn<QString>("through");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<int>("committed"); // rows another connection sees afterwards
        for (const char* through : {"ExecuteSql", "IbQuery", "IbSql"}) {
            const QString tag = QString(through) + ": ";
            QTest::newRow(qPrintable(tag + "commit")) << through << "commit" << true << 1;
            QTest::newRow(qPrintable(tag + "rollback")) << through << "rollback" << true << 0;
        }
        QTest::newRow("commit work") << "ExecuteSql"
                                     << "COMMIT WORK" << true << 1;
        // The statement must be recognised as a rollback despite the comment behind it.
        QTest::newRow("rollback with a comment") << "ExecuteSql"
                                                 << "rollback -- undo" << true << 0;
        // The row is committed, yet the transaction goes on, so the data sets stay open: this is
        // the one row where ends is false while committed is 1.
        QTest::newRow("commit retain goes on") << "ExecuteSql"
                                               << "commit retain" << false << 1;
    }
    void endingStatementClosesTheDataSets() {
        QFETCH(QString, through);
        QFETCH(QString, statement);
        QFETCH(bool, ends);
        QFETCH(int, committed);
        DatabaseFixture f;
        QVERIFY_SQL(f, f.connect());
        QVERIFY_SQL(f, ExecuteSql(f.IBDB, "create table t (n integer)", true));
        QVERIFY_SQL(f, ExecuteSql(f.IBDB, "insert into t values (1)", false));
        QVERIFY_SQL(f, OpenQuery(f.IBDB, f.IBQuery1, "select n from t"));
        f.IBTable1.setTableName("T");
        f.IBTable1.open();
        // The insert is still pending here. Without this check a row committed too early would
        // make the commit cases pass for the wrong reason.
        QCOMPARE(f.committedCount("t"), 0);

        QVERIFY_SQL(f, run(f, through, statement));
        QCOMPARE(f.IBQuery1.active(), !ends);
        QCOMPARE(f.IBTable1.active(), !ends);
        QCOMPARE(f.IBTransaction1.inTransaction(), !ends);
        QCOMPARE(f.committedCount("t"), committed);

        // the shared transaction serves the next statement as after any other end
        QVERIFY_SQL(f, ExecuteSql(f.IBDB, "insert into t values (2)", true));
        // Row 2 is committed on top of whatever survived: after a commit 1 + 1 = 2 rows, after a
        // rollback 0 + 1 = 1.
        QCOMPARE(f.committedCount("t"), committed + 1);
        QVERIFY_SQL(f, OpenQuery(f.IBDB, f.IBQuery1, "select n from t"));
        QCOMPARE(f.IBQuery1.recordCount(), committed + 1);
    }

    // A commit that keeps the transaction leaves its data sets open with their rows; a
    // rollback of a transaction that no longer runs is nothing, as is a quiet one, while a
    // commit of it, kept or not, says the transaction is not running.
    void commitRetainingKeepsTheDataSetsAndRollbackOfNoneIsNothing() {
        DatabaseFixture f;
        QVERIFY_SQL(f, f.connect());
        QVERIFY_SQL(f, ExecuteSql(f.IBDB, "create table t (n integer)", true));
        QVERIFY_SQL(f, ExecuteSql(f.IBDB, "insert into t values (1)", false));
        QVERIFY_SQL(f, OpenQuery(f.IBDB, f.IBQuery1, "select n from t"));
        f.IBTransaction1.commitRetaining();
        QVERIFY(f.IBTransaction1.inTransaction());
        QVERIFY(f.IBQuery1.active());
        QCOMPARE(f.IBQuery1.field(0).asInteger(), 1);
        QCOMPARE(f.committedCount("t"), 1);

        QVERIFY_SQL(f, ExecuteSql(f.IBDB, "insert into t values (2)", false));
        f.IBTransaction1.rollback();
        QVERIFY(!f.IBTransaction1.inTransaction());
        QVERIFY(!f.IBQuery1.active());
        f.IBTransaction1.rollback();
        f.IBTransaction1.rollbackQuietly();
        QVERIFY_THROWS_EXCEPTION(IbError, f.IBTransaction1.commitRetaining());
        QVERIFY_THROWS_EXCEPTION(IbError, f.IBTransaction1.commit());
        QVERIFY(!f.IBTransaction1.inTransaction());
        QCOMPARE(f.committedCount("t"), 1);
    }
};

QTEST_MAIN(TestTransaction)
#include "test_transaction.moc"
