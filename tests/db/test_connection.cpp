// ConnectDatabase, OpenQuery and ExecuteSql against real database files, through the engine
// inside the program and through the server over TCP.

#include "DatabaseFixture.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "SystemReasons.h"

#include <QFile>
#include <QTest>

// Makes the enum known to Qt's meta-type system, through which addColumn and QFETCH pass the way
// column. It has to stand outside the class and before the first use.
Q_DECLARE_METATYPE(DatabaseWay)

class TestConnection : public QObject {
    Q_OBJECT

    using Fixture = DatabaseFixture;

private slots:
    // The table shared by the tests that must hold for both ways. Their own _data slots call it;
    // Qt does not run a slot ending in _data as a test by itself.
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
        // The lists are compared whole, so an extra parameter or another order fails as well.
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
        // The last argument true commits. The new table has to be committed before the inserts,
        // since Firebird lets other statements use it only then.
        QVERIFY(ExecuteSql(f.IBDB, "create table t (name varchar(10), n numeric(4,0))", true));
        // With false the transaction stays open, and the next insert, which passes true, commits
        // both rows together.
        QVERIFY(ExecuteSql(f.IBDB, "insert into t values ('Март', 7)", false));
        // Values passed as parameters need no quoting: the apostrophe would end a literal inside
        // the statement. The text 12 is converted for the numeric column.
        QVERIFY(ExecuteSql(f.IBDB, "insert into t values (:NAME, :N)", true,
                           {QString("Ёжик'с"), QString("12")}));
        QVERIFY(OpenQuery(f.IBDB, f.IBQuery1, "select name, n from t where name = :NAME",
                          {QString("Ёжик'с")}));
        QCOMPARE(f.IBQuery1.recordCount(), 1);
        QCOMPARE(f.IBQuery1.fieldByName("N").asInteger(), 12);
        // Ordering by n puts 7 before 12, so the first record is the row inserted with a literal,
        // which shows that Cyrillic text inside a statement survives too.
        QVERIFY(OpenQuery(f.IBDB, f.IBQuery1, "select name from t order by n"));
        QCOMPARE(f.IBQuery1.fieldByName("NAME").asString(), QString("Март"));
    }

    // Only TCP is tested because Firebird's embedded engine opens a file without checking the
    // password. The good connection made first shows that a failed attempt also gives up what was
    // open, rather than leaving the old connection in use.
    void wrongPasswordLeavesTheDatabaseClosed() {
        Fixture f(DatabaseWay::Tcp);
        QVERIFY(f.connect());
        QVERIFY(!ConnectDatabase(f.file->connectionName(), f.IBDB, f.file->user(), "wrong"));
        QVERIFY(!f.IBDB.connected());
        QCOMPARE(f.folder.ui().messages.size(), 1);
        QVERIFY(f.folder.ui().messages[0].text.startsWith("Ошибка открытия базы данных:"));
        // Being longer than the fixed opening means that a reason follows it.
        QVERIFY(f.folder.ui().messages[0].text.size() >
                QString("Ошибка открытия базы данных:").size());
        QCOMPARE(f.folder.ui().messages[0].caption, QString("Ошибка!"));
        // This failure goes to the message box alone; the log stays empty.
        QVERIFY(f.folder.lines("tabelix.log").isEmpty());
    }

    void missingDatabaseFileFails_data() { ways_data(); }
    void missingDatabaseFileFails() {
        QFETCH(DatabaseWay, way);
        Fixture f(way);
        const QString name = (way == DatabaseWay::Tcp ? QString(TestServerHost) + ":" : "") +
                             f.folder.file("nowhere.gdb");
        RussianMessages russian;
        QVERIFY(!ConnectDatabase(name, f.IBDB, f.file->user(), f.file->password()));
        QCOMPARE(f.folder.ui().messages.size(), 1);
        QVERIFY(!f.IBDB.connected());
        // on a Russian desktop the engine within the program gives the system's reason in
        // Russian, and it is shown as such
        const QString text = f.folder.ui().messages[0].text;
        QVERIFY2(!HasMojibake(text), qPrintable(text));
        if (way == DatabaseWay::Embedded && russian.available()) {
            QVERIFY2(text.contains(RussianMessages::reason(ENOENT)), qPrintable(text));
        }
    }

    // committedCount sees committed rows only, so the 0 shows that the insert is still pending.
    // Connecting again must end that transaction with a commit: a rollback would leave the count
    // at 0 instead of 1.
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
    // A failed OpenQuery shows no box and writes to morvena.log, while ExecuteSql logs its
    // failures to tabelix.log.
    void misspelledTableIsLoggedNotShown() {
        QFETCH(DatabaseWay, way);
        Fixture f(way);
        QVERIFY(f.connect());
        QVERIFY(!OpenQuery(f.IBDB, f.IBQuery1, "select * from smoo"));
        QVERIFY(!f.IBQuery1.active());
        QVERIFY(f.folder.ui().messages.isEmpty());
        const QStringList lines = f.folder.logTexts("morvena.log");
        QVERIFY2(!lines.isEmpty(), "nothing logged");
        // One failure can fill several log lines, as the engine's text has line breaks. The
        // opening is therefore looked for in the first line, the statement in the last and the
        // table name anywhere.
        QVERIFY(lines.first().startsWith("Ошибка выполнения запроса: "));
        QVERIFY(lines.last().endsWith("; запрос: select * from smoo"));
        // Firebird turns unquoted names into capitals, so its message says SMOO although the
        // statement says smoo.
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
        // The text is longer than varchar(5) allows. The data set cuts it, so post succeeds and
        // the row is pending.
        f.IBTable1.fieldByName("T").setAsString("longer than five");
        f.IBTable1.post();
        // Two rows are seen inside the open transaction: the committed row 1 and the pending row
        // 2.
        QCOMPARE(f.IBTable1.recordCount(), 2);

        const QString statement = "insert into k values (1, 'b')";
        // The failure rolls back the whole transaction and not just this statement. Row 2 is lost
        // with it, which is why the counts below are 1 and not 2. Callers must expect earlier
        // uncommitted work to be gone after a failed ExecuteSql.
        QVERIFY(!ExecuteSql(f.IBDB, statement, true));
        QCOMPARE(f.folder.ui().texts(), QStringList{"Дублирование первичного ключа!"});
        QCOMPARE(f.folder.ui().messages[0].caption, QString("Ошибка"));
        const QStringList log = f.folder.logTexts("tabelix.log");
        QVERIFY(!log.isEmpty());
        QVERIFY(log.last().endsWith("; Запрос: " + statement));
        QVERIFY(!f.IBTransaction1.inTransaction());
        QVERIFY(!f.IBTable1.active()); // ending the transaction closed it
        // With no transaction running, OpenQuery has to begin a new one, which also shows that the
        // connection is still usable after the rollback.
        QVERIFY(OpenQuery(f.IBDB, f.IBQuery1, "select id, t from k order by id"));
        QCOMPARE(f.IBQuery1.recordCount(), 1);
        QCOMPARE(f.committedCount("k"), 1);
    }

    // A value that a key or a unique index holds already is told by the engine's code: the
    // box comes for each of them, and for nothing else, whatever the engine's text says.
    void duplicateKeyIsToldByTheEnginesCode_data() {
        // Each step of setUp is committed before the statement is tried. The statement fails in
        // every row; duplicate tells whether the box must appear.
        QTest::addColumn<QStringList>("setUp");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("a primary key")
            << QStringList{"create table k (id integer not null primary key)",
                           "insert into k values (1)"}
            << "insert into k values (1)" << true;
        QTest::newRow("a unique constraint")
            << QStringList{"create table k (id integer, constraint k_unique unique (id))",
                           "insert into k values (1)"}
            << "insert into k values (1)" << true;
        // Firebird reports a bare unique index with another error code than a primary key or
        // unique constraint, so both codes have to lead to the box.
        QTest::newRow("a unique index")
            << QStringList{"create table k (id integer)", "create unique index k_id on k (id)",
                           "insert into k values (1)"}
            << "insert into k values (1)" << true;
        // Keys 1 and 2 are both stored, and moving 2 onto 1 collides, so the box is not tied to
        // inserts.
        QTest::newRow("an update onto a stored key")
            << QStringList{"create table k (id integer not null primary key)",
                           "insert into k values (1)", "insert into k values (2)"}
            << "update k set id = 1 where id = 2" << true;
        // 7 breaks id < 5. A constraint is violated but no value is doubled, so the failure is
        // only logged.
        QTest::newRow("a check constraint")
            << QStringList{"create table k (id integer, constraint k_check check (id < 5))"}
            << "insert into k values (7)" << false;
        // The exception's text copies the wording of a key violation. Code that searched the text
        // instead of comparing codes would show the box here.
        QTest::newRow("an exception whose text only names a key")
            << QStringList{"create exception k_says 'violation of PRIMARY or UNIQUE KEY "
                           "constraint \"K_ID\" on table \"K\"'"}
            << "execute block as begin exception k_says; end" << false;
    }
    void duplicateKeyIsToldByTheEnginesCode() {
        QFETCH(QStringList, setUp);
        QFETCH(QString, statement);
        QFETCH(bool, duplicate);
        Fixture f(DatabaseWay::Embedded);
        QVERIFY(f.connect());
        for (const QString& step : setUp) {
            QVERIFY_SQL(f, ExecuteSql(f.IBDB, step, true));
        }
        const ExecuteSqlResult result = ExecuteSql(f.IBDB, statement, true);
        QVERIFY(!result);
        // A doubled key is not a conflict, even though another desk may have stored the first one:
        // the flag is kept for rows changed meanwhile.
        QVERIFY(!result.conflict);
        QCOMPARE(f.folder.ui().texts(),
                 duplicate ? QStringList{"Дублирование первичного ключа!"} : QStringList{});
        const QString log = f.folder.logTexts("tabelix.log").join('\n');
        QVERIFY(log.endsWith("; Запрос: " + statement));
        if (!duplicate && statement.startsWith("execute block")) {
            // the engine's text says what a key violation says, and is still no key violation
            QVERIFY2(log.toUpper().contains("VIOLATION OF PRIMARY OR UNIQUE KEY CONSTRAINT"),
                     qPrintable(log));
        }
    }

    // A failure that another workstation caused is told in ExecuteSql's result; any other
    // failure, and a statement that runs, are none.
    void conflictIsToldInTheResult_data() { ways_data(); }
    void conflictIsToldInTheResult() {
        QFETCH(DatabaseWay, way);
        Fixture f(way);
        QVERIFY(f.connect());
        QVERIFY_SQL(f, ExecuteSql(f.IBDB, "create table t (id integer, n integer)", true));
        QVERIFY_SQL(f, ExecuteSql(f.IBDB, "insert into t values (1, 0)", true));
        // this desk's transaction sees the row as it was when it began ...
        QVERIFY_SQL(f, OpenQuery(f.IBDB, f.IBQuery1, "select n from t"));
        // ... and another desk changes it meanwhile, in the same process
        {
            // The second desk has its own connection and transaction, and commits before this desk
            // updates. The transaction and the statement point to the database object and are
            // declared after it, so they are destroyed before it.
            IbDatabase other;
            IbTransaction work(&other);
            f.file->openConnection(other, work);
            IbSql sql(&other, &work);
            sql.setSql("update t set n = 1 where id = 1");
            sql.execQuery();
            work.commit();
        }
        // The row now has a committed version newer than the one this transaction sees, so the
        // engine refuses the update rather than overwrite n = 1 unseen.
        const ExecuteSqlResult changed =
            ExecuteSql(f.IBDB, "update t set n = 2 where id = 1", true);
        QVERIFY(!changed);
        QVERIFY(changed.conflict);
        // A conflict brings no box. The caller learns of it from the result and can choose what to
        // tell the user, while the advice goes to the log.
        QVERIFY(f.folder.ui().messages.isEmpty());
        QVERIFY(f.folder.logTexts("tabelix.log").join('\n').contains(BusyAdvice));
        // The old transaction must have ended, or the same update further down would meet the same
        // conflict. In a new transaction it starts from n = 1 and succeeds.
        QVERIFY(!f.IBTransaction1.inTransaction());

        const ExecuteSqlResult misspelled = ExecuteSql(f.IBDB, "update tt set n = 2", true);
        QVERIFY(!misspelled);
        QVERIFY(!misspelled.conflict);
        const ExecuteSqlResult done = ExecuteSql(f.IBDB, "update t set n = 2 where id = 1", true);
        QVERIFY(done);
        QVERIFY(!done.conflict);
        // The argument may carry a condition after the table name, so this counts the rows with n
        // = 2 and proves that the update was committed.
        QCOMPARE(f.committedCount("t where n = 2"), 1);
    }

    // Every failure names the call it came from; its text stays what the engine said, all of
    // it, which the helpers show without the call and log after it.
    void errorsNameTheirOperation_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text"); // a part of the text
        QTest::addColumn<bool>("engine");  // reported by the engine, with its codes
        QTest::newRow("a statement the engine cannot prepare") << "prepare"
                                                               << "Statement::Prepare"
                                                               << "NOWHERE" << true;
        QTest::newRow("a value the table refuses") << "execute"
                                                   << "Statement::Execute"
                                                   << "K_CHECK" << true;
        QTest::newRow("a database file that is not there") << "open"
                                                           << "Database::Connect"
                                                           << "nowhere.gdb" << true;
        QTest::newRow("a commit with no transaction running") << "commit"
                                                              << "Transaction::Commit"
                                                              << "Транзакция не активна" << false;
        QTest::newRow("a commit that keeps no transaction running")
            << "commit retaining"
            << "Transaction::CommitRetaining"
            << "Транзакция не активна" << false;
        QTest::newRow("a transaction without a connection")
            << "start"
            << "Transaction::Start"
            << "Нет соединения с базой данных" << false;
        QTest::newRow("a parameter by a name the statement lacks")
            << "param"
            << "Statement::ParameterByName"
            << "Параметр NONE не найден" << false;
    }
    void errorsNameTheirOperation() {
        QFETCH(QString, action);
        QFETCH(QString, operation);
        QFETCH(QString, text);
        QFETCH(bool, engine);
        Fixture f(DatabaseWay::Embedded);
        QVERIFY(f.connect());
        QVERIFY_SQL(f, ExecuteSql(f.IBDB,
                                  "create table k (id integer, constraint k_check check (id < 5))",
                                  true));
        IbQuery query;
        query.setDatabase(&f.IBDB);
        query.setTransaction(&f.IBTransaction1);
        try {
            if (action == "prepare") {
                query.setSql("select * from nowhere");
                query.open();
            } else if (action == "execute") {
                query.setSql("insert into k values (7)");
                query.execSql();
            } else if (action == "open") {
                IbDatabase missing;
                missing.databaseName = f.folder.file("nowhere.gdb");
                missing.params << "user_name=" + f.file->user();
                missing.open();
            } else if (action == "commit") {
                f.IBTransaction1.commit();
            } else if (action == "commit retaining") {
                f.IBTransaction1.commitRetaining();
            } else if (action == "start") {
                IbDatabase closed;
                IbTransaction transaction(&closed);
                transaction.startTransaction();
            } else {
                query.setSql("select id from k where id = :ID");
                query.paramByName("NONE");
            }
            QFAIL("no error");
        } catch (const IbError& e) {
            QCOMPARE(e.operation(), operation);
            QVERIFY2(e.text().contains(text), qPrintable(e.text()));
            QVERIFY2(!e.text().contains(operation), qPrintable(e.text()));
            QCOMPARE(e.gdsCode() != 0, engine);
            QCOMPARE(e.sqlCode() != 0, engine);
            if (engine && action != "open") {
                QVERIFY2(e.text().contains('\n'), qPrintable(e.text())); // every line of it
            }
        }
        if (action == "prepare") {
            QVERIFY(!ExecuteSql(f.IBDB, "select * from nowhere", false));
            const QString log = f.folder.logTexts("tabelix.log").join('\n');
            QVERIFY(log.contains("NOWHERE"));
            QVERIFY2(log.contains("Statement::Prepare: "), qPrintable(log));
        }
    }

    // A backup that the restore cannot read is a failure of the file, not of the engine.
    void backupFileThatCannotBeOpenedIsAFileError() {
        Fixture f(DatabaseWay::Embedded);
        IbServices service;
        // The service gets its user and password from its own list, so the test needs no open
        // database connection.
        service.params << "user_name=" + f.file->user() << "password=" + f.file->password();
        try {
            service.startRestore(f.folder.file("none.gbk"), f.folder.file("restored.gdb"), 4096,
                                 100);
            QFAIL("no error");
        } catch (const FileError& e) {
            // A reason must follow the path. An IbError would not match this handler, so the type
            // of the failure is tested along with its text.
            QVERIFY2(e.text().startsWith("Не удалось открыть резервную копию " +
                                         f.folder.file("none.gbk") + ": "),
                     qPrintable(e.text()));
        }
        // The failure must come before the target is created, so no half-made database is left
        // behind.
        QVERIFY(!QFile::exists(f.folder.file("restored.gdb")));
    }

    void tableDataSetCutsTextAndEditsRows() {
        Fixture f(DatabaseWay::Embedded);
        QVERIFY(f.connect());
        QVERIFY(
            ExecuteSql(f.IBDB, "create table tmp (p1 varchar(5), d date, n numeric(4,0))", true));
        f.IBTable1.setTableName("TMP");
        f.IBTable1.open();
        f.IBTable1.insert();
        // Сентябрь has eight letters and the column holds five characters, so Сентя is kept. The
        // cut counts characters, not bytes.
        f.IBTable1.fieldByName("P1").setAsString("Сентябрь");
        f.IBTable1.fieldByName("D").setAsString("01.03.2013");
        // Empty text in a number field is stored as null and not as 0, which is checked after
        // reopening.
        f.IBTable1.fieldByName("N").setAsString("");
        f.IBTable1.post();
        // Closing and opening reads the row from the database again, so the checks see what was
        // stored and not what the data set still held.
        f.IBTable1.close();
        f.IBTable1.open();
        QCOMPARE(f.IBTable1.fieldByName("P1").asString(), QString("Сентя"));
        QCOMPARE(f.IBTable1.fieldByName("D").asString(), QString("01.03.2013"));
        QVERIFY(f.IBTable1.fieldByName("N").isNull());
        // The table has one row, so the reopened data set stands on it and edit changes that row.
        f.IBTable1.edit();
        f.IBTable1.fieldByName("N").setAsInteger(42);
        f.IBTable1.post();
        // post stores the row but leaves the transaction open. The commit has to follow before
        // committedCount can see the 42.
        QVERIFY(f.IBTransaction1.inTransaction());
        f.IBTransaction1.commit();
        QCOMPARE(f.committedCount("tmp where n = 42"), 1);
    }
};

QTEST_MAIN(TestConnection)
#include "test_connection.moc"
