// Values read from and written to a real database: scaled numerics, times and timestamps.

#include "DatabaseFixture.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <limits>
#include <memory>

class TestValues : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;
    // Counts up over all cases, because the tables stay in the shared database until the end: the
    // first case uses v1, the next v2, and a name used twice would make the create fail.
    int tables = 0;
    QString v; // the table of the current case

    // A new table with the one column x of `type`, named in `v`.
    bool create(const QString& type) {
        v = "v" + QString::number(++tables);
        return ExecuteSql(f->IBDB, "create table " + v + " (x " + type + ")", true);
    }
    // "{v}" stands for the current table, so create must have been called before. The replacement
    // works on a copy, as replace changes its string in place. Each statement is committed at
    // once, which storedAs needs in order to see the result from its own connection.
    bool run(const QString& statement, const QList<QVariant>& params = {}) {
        return ExecuteSql(f->IBDB, QString(statement).replace("{v}", v), true, params);
    }
    // The one stored value as the engine writes it as text, through another connection.
    bool storedAs(const QString& text) {
        // The first count finds the row with the expected value, the second makes sure it is the
        // only row. The text is pasted between quotes, so a caller has to double a quote inside
        // it.
        return f->committedCount(v + " where cast(x as varchar(40)) = '" + text + "'") == 1 &&
               f->committedCount(v) == 1;
    }

private slots:
    // Runs once before all tests, not once per case, so a case must not rely on an empty database.
    void initTestCase() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
    }
    void cleanupTestCase() { f.reset(); }

    void decimalTextIsParsedExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<qint64>("raw");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        // raw is the value times ten to the power of scale: 12.3 at scale 2 gives 1230.
        QTest::newRow("fewer decimals than the scale") << "12.3" << 2 << true << qint64(1230);
        QTest::newRow("negative below 1") << "-0.005" << 3 << true << qint64(-5);
        QTest::newRow("point first") << ".5" << 1 << true << qint64(5);
        QTest::newRow("plus sign and blanks") << " +7 " << 2 << true << qint64(700);
        QTest::newRow("trailing zeros beyond the scale") << "1.2300" << 2 << true << qint64(123);
        // The third decimal is not zero and does not fit scale 2, so there is no value at all
        // instead of a rounded one. In the row above the surplus digits are zeros and may be
        // dropped.
        QTest::newRow("a digit beyond the scale") << "1.234" << 2 << false << qint64(0);
        QTest::newRow("largest integer") << "9223372036854775807" << 0 << true << max;
        // Its magnitude is one more than the largest qint64, so digits gathered as a positive
        // qint64 and negated at the end would overflow.
        QTest::newRow("smallest integer") << "-9223372036854775808" << 0 << true << min;
        QTest::newRow("beyond the largest") << "9223372036854775808" << 0 << false << qint64(0);
        QTest::newRow("largest at scale 4") << "922337203685477.5807" << 4 << true << max;
        QTest::newRow("smallest at scale 4") << "-922337203685477.5808" << 4 << true << min;
        // The limit applies to the scaled number: without the point this is 9223372036854775808,
        // one too many, although its whole part is far below the limit.
        QTest::newRow("beyond the largest at scale 4")
            << "922337203685477.5808" << 4 << false << qint64(0);
        QTest::newRow("exponent") << "1e3" << 0 << false << qint64(0);
        // Only the point separates decimals here; a comma makes the text invalid rather than being
        // read as a point.
        QTest::newRow("decimal comma") << "12,5" << 1 << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << 2 << false << qint64(0);
        QTest::newRow("sign alone") << "-" << 0 << false << qint64(0);
        QTest::newRow("empty") << "" << 0 << false << qint64(0);
    }
    void decimalTextIsParsedExactly() {
        QFETCH(QString, text);
        QFETCH(int, scale);
        QFETCH(bool, exact);
        QFETCH(qint64, raw);
        const std::optional<IbDecimal> value = IbDecimal::fromString(text, scale);
        QCOMPARE(value.has_value(), exact);
        // The value may be read only when there is one. For refused texts the 0 in the raw column
        // is a filler that is not compared.
        if (exact) {
            QCOMPARE(value->raw, raw);
            QCOMPARE(value->scale, scale);
        }
    }

    // Read through a query: the text form with the column's decimals, the integer form
    // rounded and the float form divided by the scale.
    void scaledNumericsReadExactly_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<double>("number");
        QTest::newRow("numeric(15,2) 1234567.89") << "numeric(15,2)"
                                                  << "1234567.89"
                                                  << "1234567.89" << qint64(1234568) << 1234567.89;
        QTest::newRow("numeric(15,2) below 1") << "numeric(15,2)"
                                               << "0.07"
                                               << "0.07" << qint64(0) << 0.07;
        // The text form pads to the column's scale, so a plain 0 reads as 0.00.
        QTest::newRow("numeric(15,2) zero") << "numeric(15,2)"
                                            << "0"
                                            << "0.00" << qint64(0) << 0.0;
        // The stored number is -5 at scale 3. Its whole part is 0, which carries no sign, so the
        // minus has to be written separately or the text would become 0.005.
        QTest::newRow("numeric(9,3) negative below 1") << "numeric(9,3)"
                                                       << "-0.005"
                                                       << "-0.005" << qint64(0) << -0.005;
        QTest::newRow("numeric(9,2) trailing zero kept") << "numeric(9,2)"
                                                         << "12.3"
                                                         << "12.30" << qint64(12) << 12.3;
        QTest::newRow("numeric(9,1) negative half rounds away from zero")
            << "numeric(9,1)"
            << "-2.5"
            << "-2.5" << qint64(-3) << -2.5;
        // Rounding half to even would give 2 here and -2 in the row above; the expected 3 and -3
        // tell the two ways apart.
        QTest::newRow("numeric(9,2) half rounds away from zero") << "numeric(9,2)"
                                                                 << "2.50"
                                                                 << "2.50" << qint64(3) << 2.5;
        QTest::newRow("numeric(5,0) scale 0") << "numeric(5,0)"
                                              << "123"
                                              << "123" << qint64(123) << 123.0;
        QTest::newRow("numeric(5,1) scale 1") << "numeric(5,1)"
                                              << "1234.5"
                                              << "1234.5" << qint64(1235) << 1234.5;
        QTest::newRow("numeric(5,2) scale 2") << "numeric(5,2)"
                                              << "-123.45"
                                              << "-123.45" << qint64(-123) << -123.45;
        QTest::newRow("numeric(5,3) scale 3") << "numeric(5,3)"
                                              << "12.345"
                                              << "12.345" << qint64(12) << 12.345;
        QTest::newRow("decimal(9,4) scale 4") << "decimal(9,4)"
                                              << "0.0001"
                                              << "0.0001" << qint64(0) << 0.0001;
        // The narrower types differ in storage: this column holds -9999 in a smallint, the next
        // one 1234 in an integer. Reading must take the width from the column's type.
        QTest::newRow("numeric(4,2) on smallint") << "numeric(4,2)"
                                                  << "-99.99"
                                                  << "-99.99" << qint64(-100) << -99.99;
        QTest::newRow("numeric(9,2) on integer") << "numeric(9,2)"
                                                 << "12.34"
                                                 << "12.34" << qint64(12) << 12.34;
        QTest::newRow("numeric(18,2) on bigint")
            << "numeric(18,2)"
            << "-12345678901234.56"
            << "-12345678901234.56" << qint64(-12345678901235) << -12345678901234.56;
        // The 64-bit storage takes this 19-digit value despite the declared precision of 18. A
        // double cannot hold it exactly, so an integer or text form made by way of a double would
        // be off.
        QTest::newRow("numeric(18,0) largest")
            << "numeric(18,0)"
            << "9223372036854775807"
            << "9223372036854775807" << std::numeric_limits<qint64>::max() << 9223372036854775807.0;
        QTest::newRow("numeric(18,0) smallest")
            << "numeric(18,0)"
            << "-9223372036854775808"
            << "-9223372036854775808" << std::numeric_limits<qint64>::min()
            << -9223372036854775808.0;
        // The whole part is 922337203685477 and .5807 rounds it up to 478. Adding a half to the
        // scaled number before dividing would overflow at this value.
        QTest::newRow("numeric(18,4) largest")
            << "numeric(18,4)"
            << "922337203685477.5807"
            << "922337203685477.5807" << qint64(922337203685478) << 922337203685477.5807;
        QTest::newRow("numeric(18,4) smallest")
            << "numeric(18,4)"
            << "-922337203685477.5808"
            << "-922337203685477.5808" << qint64(-922337203685478) << -922337203685477.5808;
    }
    void scaledNumericsReadExactly() {
        QFETCH(QString, type);
        QFETCH(QString, literal);
        QFETCH(QString, text);
        QFETCH(qint64, integer);
        QFETCH(double, number);
        QVERIFY_SQL(*f, create(type));
        // The literal is part of the statement, so the engine parses it and no binding of ours is
        // involved in what is later read.
        QVERIFY_SQL(*f, run("insert into {v} values (" + literal + ")"));
        QVERIFY(storedAs(text)); // the case itself is right
        QVERIFY_SQL(*f, OpenQuery(f->IBDB, f->IBQuery1, "select x from " + v));
        const IbField& x = f->IBQuery1.field(0);
        QCOMPARE(x.asString(), text);
        QCOMPARE(x.asInteger(), integer);
        // QCOMPARE allows doubles a small relative difference, so the exactness is proved by the
        // text and integer checks above.
        QCOMPARE(x.asFloat(), number);
    }

    // What is bound goes in exactly: the text, the value read, and the text read.
    void scaledNumericsBindExactly_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("numeric(9,2) 12.34") << "numeric(9,2)"
                                            << "12.34";
        QTest::newRow("numeric(9,3) -0.005") << "numeric(9,3)"
                                             << "-0.005";
        QTest::newRow("numeric(15,2) 1234567.89") << "numeric(15,2)"
                                                  << "1234567.89";
        QTest::newRow("numeric(4,2) -0.07") << "numeric(4,2)"
                                            << "-0.07";
        QTest::newRow("numeric(15,4) -0.0005") << "numeric(15,4)"
                                               << "-0.0005";
        QTest::newRow("numeric(18,4) largest") << "numeric(18,4)"
                                               << "922337203685477.5807";
        QTest::newRow("numeric(18,4) smallest") << "numeric(18,4)"
                                                << "-922337203685477.5808";
        QTest::newRow("numeric(18,0) smallest") << "numeric(18,0)"
                                                << "-9223372036854775808";
        // Scaled by 100 this is 9007199254740993, which is 2^53 + 1, the first whole number a
        // double cannot hold. Passing the scaled number through a double would lose its last
        // digit.
        QTest::newRow("numeric(18,2) beyond a double's digits") << "numeric(18,2)"
                                                                << "90071992547409.93";
    }
    void scaledNumericsBindExactly() {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QVERIFY_SQL(*f, create(type));
        QVERIFY_SQL(*f, run("insert into {v} values (:X)", {text}));
        QVERIFY(storedAs(text));

        // The column is selected twice so that one opening gives both forms, the value and the
        // text. Both are copied to locals before the statements below commit, and so do not depend
        // on the query staying open.
        QVERIFY_SQL(*f, OpenQuery(f->IBDB, f->IBQuery1, "select x, x from " + v));
        const QVariant value = f->IBQuery1.field(0).value();
        const QString read = f->IBQuery1.field(1).asString();
        // Emptied first, because storedAs accepts exactly one row in the table.
        QVERIFY_SQL(*f, run("delete from {v}"));
        QVERIFY_SQL(*f, run("insert into {v} values (:X)", {value}));
        QVERIFY(storedAs(text));
        // Last of the three ways in: the text read from the field is bound again and must meet the
        // column's scale without loss.
        QVERIFY_SQL(*f, run("update {v} set x = :X", {read}));
        QVERIFY(storedAs(text));
    }

    // TIME and TIMESTAMP hold 1/10000 of a second: read, the fourth decimal is there, and
    // bound back, it is stored again.
    void timesKeepTheTenThousandth_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("text");   // asString
        QTest::addColumn<QString>("stored"); // as the engine casts it
        QTest::newRow("time") << "time"
                              << "10:11:12.3456"
                              << "10:11:12.3456"
                              << "10:11:12.3456";
        // The two text forms differ on purpose: asString leaves out a fraction of zero, while the
        // engine's cast writes all four decimals.
        QTest::newRow("time without fraction") << "time"
                                               << "23:59:59"
                                               << "23:59:59"
                                               << "23:59:59.0000";
        QTest::newRow("timestamp") << "timestamp"
                                   << "2024-03-05 10:11:12.3456"
                                   << "05.03.2024 10:11:12.3456"
                                   << "2024-03-05 10:11:12.3456";
        // The engine counts days from 17 November 1858, so this date is day -1. The time still
        // counts forward from midnight, so the fraction is added to the negative day and not taken
        // from it.
        QTest::newRow("timestamp before the engine's day 0") << "timestamp"
                                                             << "1858-11-16 00:00:00.0001"
                                                             << "16.11.1858 00:00:00.0001"
                                                             << "1858-11-16 00:00:00.0001";
        QTest::newRow("date") << "date"
                              << "2013-03-01"
                              << "01.03.2013"
                              << "2013-03-01";
    }
    void timesKeepTheTenThousandth() {
        QFETCH(QString, type);
        QFETCH(QString, literal);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QVERIFY_SQL(*f, create(type));
        QVERIFY_SQL(*f, run("insert into {v} values ('" + literal + "')"));
        QVERIFY(storedAs(stored));
        QVERIFY_SQL(*f, OpenQuery(f->IBDB, f->IBQuery1, "select x from " + v));
        QCOMPARE(f->IBQuery1.field(0).asString(), text);
        // A QTime holds whole milliseconds and would lose the last digit of 12.3456, so the value
        // handed back must carry the finer unit for the update below to store it unchanged.
        const QVariant value = f->IBQuery1.field(0).value();
        QVERIFY_SQL(*f, run("update {v} set x = :X", {value}));
        QVERIFY(storedAs(stored));
    }
    // The other types cross in both directions the same way.
    void otherTypesRoundTrip_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");   // asString
        QTest::addColumn<QString>("stored"); // as the engine casts it
        // The value is bound and keeps its single quote, while the stored text is pasted into a
        // literal by storedAs and needs the quote doubled.
        QTest::newRow("varchar in Cyrillic")
            << "varchar(10)" << QVariant(QString("Ёжик'с")) << "Ёжик'с"
            << "Ёжик''с";
        // The engine fills the column to five characters. asString drops the three blanks, and the
        // comparison in storedAs is not disturbed by them, as SQL ignores trailing blanks there.
        QTest::newRow("char is read without its padding")
            << "char(5)" << QVariant(QString("ab")) << "ab"
            << "ab";
        QTest::newRow("text blob")
            << "blob sub_type text" << QVariant(QString("Длинный текст")) << "Длинный текст"
            << "Длинный текст";
        // The length 3 is given both times because the zero byte would otherwise end the text
        // after "a". The empty last column means that the engine's text is not compared.
        QTest::newRow("binary blob") << "blob sub_type binary" << QVariant(QByteArray("a\0b", 3))
                                     << QString::fromLatin1("a\0b", 3) << QString();
        QTest::newRow("integer") << "integer" << QVariant(qint64(-7)) << "-7"
                                 << "-7";
        QTest::newRow("boolean") << "boolean" << QVariant(true) << "True"
                                 << "TRUE";
        QTest::newRow("date") << "date" << QVariant(QDate(2013, 3, 1)) << "01.03.2013"
                              << "2013-03-01";
        // A QTime brings three decimals and the column keeps four, so 345 milliseconds read back
        // as .3450.
        QTest::newRow("time to the millisecond")
            << "time" << QVariant(QTime(10, 11, 12, 345)) << "10:11:12.3450"
            << "10:11:12.3450";
        QTest::newRow("double") << "double precision" << QVariant(0.1) << "0.1" << QString();
    }
    void otherTypesRoundTrip() {
        QFETCH(QString, type);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QVERIFY_SQL(*f, create(type));
        QVERIFY_SQL(*f, run("insert into {v} values (:X)", {value}));
        QVERIFY(stored.isEmpty() || storedAs(stored));
        QVERIFY_SQL(*f, OpenQuery(f->IBDB, f->IBQuery1, "select x from " + v));
        QCOMPARE(f->IBQuery1.field(0).asString(), text);
        // The value just read is bound as it comes, which checks that the type value() returns for
        // a column is one the binding accepts for that same column.
        QVERIFY_SQL(*f, run("update {v} set x = :X", {f->IBQuery1.field(0).value()}));
        QVERIFY(stored.isEmpty() || storedAs(stored));
        // Opened again to read what the update stored, not the row fetched before it.
        QVERIFY_SQL(*f, OpenQuery(f->IBDB, f->IBQuery1, "select x from " + v));
        QCOMPARE(f->IBQuery1.field(0).asString(), text);
    }

    // Editing one column of a row through the table data set stores that column alone: the
    // scaled numerics, the time and the timestamp stay exactly as they were.
    void tableEditLeavesTheOtherColumns() {
        // The values are chosen to show damage if the post wrote all columns back: a fourth
        // decimal of a second, a small negative number and the smallest 64-bit integer.
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                   "create table edited (t time, ts timestamp, a numeric(9,2), "
                                   "b numeric(15,4), n numeric(18,0), c varchar(10))",
                                   true));
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                   "insert into edited values ('10:11:12.3456', "
                                   "'2024-03-05 10:11:12.3456', 12.34, -0.0005, "
                                   "-9223372036854775808, 'before')",
                                   true));
        const QString unchanged = "cast(t as varchar(20)) = '10:11:12.3456' and "
                                  "cast(ts as varchar(30)) = '2024-03-05 10:11:12.3456' and "
                                  "cast(a as varchar(20)) = '12.34' and "
                                  "cast(b as varchar(20)) = '-0.0005' and "
                                  "cast(n as varchar(20)) = '-9223372036854775808'";
        // Makes sure that the condition matches before any edit, so a later count of 0 can only
        // come from the edits.
        QCOMPARE(f->committedCount("edited where " + unchanged), 1);

        IbTable& table = f->IBTable1;
        // The engine keeps unquoted names in capitals, so the table created as edited is named
        // EDITED here.
        table.setTableName("EDITED");
        table.open();
        table.edit();
        table.fieldByName("C").setAsString("after");
        table.post();
        // The post alone stays within the shared transaction; the count below looks from another
        // connection and needs the commit.
        f->IBTransaction1.commit();
        QCOMPARE(f->committedCount("edited where c = 'after' and " + unchanged), 1);

        // the row held after a post is the stored one: a second edit, of another column
        table.open();
        table.edit();
        table.fieldByName("A").setAsString("56.78");
        table.post();
        // Besides the edited A, columns that were not assigned are read, since a row rebuilt from
        // the edited column alone would show them empty or shortened.
        QCOMPARE(table.fieldByName("A").asString(), QString("56.78"));
        QCOMPARE(table.fieldByName("B").asString(), QString("-0.0005"));
        QCOMPARE(table.fieldByName("T").asString(), QString("10:11:12.3456"));
        // Edits again without reopening, so this post starts from the row held after the last one.
        // If that row were out of date, the final count would miss 56.78 or one of the other
        // values.
        table.edit();
        table.fieldByName("C").setAsString("again");
        table.post();
        f->IBTransaction1.commit();
        // The condition is copied and its value for A exchanged, so one count checks both edits
        // and all the untouched columns.
        QCOMPARE(f->committedCount("edited where c = 'again' and " +
                                   QString(unchanged).replace("'12.34'", "'56.78'")),
                 1);
    }

    // An inserted row carries the assigned columns; the others take their defaults, and the
    // row held is the one stored.
    void tableInsertLeavesTheOthersToTheirDefaults() {
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                   "create table inserted (id integer, c varchar(10) default "
                                   "'dflt', a numeric(9,2) default 1.5, d date)",
                                   true));
        IbTable& table = f->IBTable1;
        table.setTableName("INSERTED");
        table.open();
        table.insert();
        table.fieldByName("ID").setAsInteger(1);
        table.fieldByName("D").setAsString("01.03.2013");
        table.post();
        // C and A were not assigned, so their values can only have come from the database after
        // the post. The default 1.5 reads as 1.50 because the column has two decimals.
        QCOMPARE(table.fieldByName("C").asString(), QString("dflt"));
        QCOMPARE(table.fieldByName("A").asString(), QString("1.50"));
        QCOMPARE(table.fieldByName("D").asDate(), QDate(2013, 3, 1));
        table.insert();
        table.fieldByName("ID").setAsInteger(2);
        // An empty text counts as assigned: the column is sent as null and does not fall back to
        // 'dflt', while A, left alone in the same row, still gets its default.
        table.fieldByName("C").setAsString("");
        table.post();
        QVERIFY(table.fieldByName("C").isNull());
        QCOMPARE(table.recordCount(), 2);
        f->IBTransaction1.commit();
        QCOMPARE(f->committedCount("inserted where id = 1 and c = 'dflt' and a = 1.5 and "
                                   "d = '01.03.2013'"),
                 1);
        QCOMPARE(f->committedCount("inserted where id = 2 and c is null and a = 1.5"), 1);
    }

    // Rows inserted without being held are stored all the same, defaults and cutting as for
    // held ones; the rows held before stay as they were, can be edited, and an edit given up
    // shows the row as it is stored.
    void insertedRowsNotHeldAreStored() {
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                   "create table streamed (id integer, c varchar(5) default "
                                   "'dflt', n varchar(10))",
                                   true));
        // This row is in the table before it is opened and is the only one held during the inserts
        // below.
        QVERIFY_SQL(*f,
                    ExecuteSql(f->IBDB, "insert into streamed (id, n) values (0, 'first')", true));
        IbTable& table = f->IBTable1;
        table.setTableName("STREAMED");
        table.open();
        // Set after the opening, as it lasts just until the next one: further down the table is
        // opened again and holds its inserted rows without another call.
        table.setHoldInserted(false);
        for (int id = 1; id <= 3; ++id) {
            table.insert();
            table.fieldByName("ID").setAsInteger(id);
            // Row 2 gets 13 characters for a varchar(10) and is cut to "long text ", ten with the
            // last blank. Rows 1 and 3 get an empty text, which is stored as null.
            table.fieldByName("N").setAsString(id == 2 ? "long text cut" : "");
            table.post();
            QVERIFY(table.eof()); // no row is shown after such a post
        }
        QCOMPARE(table.recordCount(), 1);
        // Needed because the last post left the table at its end; the edit below has to start on
        // the held row.
        table.first();
        table.edit();
        table.fieldByName("N").setAsString("changed");
        table.cancel();
        // The cancelled text must be gone, and the row must not show a value from the inserts made
        // in between.
        QCOMPARE(table.fieldByName("N").asString(), QString("first"));
        table.edit();
        table.fieldByName("N").setAsString("edited");
        table.post();
        QCOMPARE(table.fieldByName("N").asString(), QString("edited"));
        f->IBTransaction1.commit();
        // The row from before and the three inserted ones: that they were not held changes what
        // the table shows, not what is stored.
        QCOMPARE(f->committedCount("streamed"), 4);
        QCOMPARE(f->committedCount("streamed where c = 'dflt' and n is null and id in (1, 3)"), 2);
        QCOMPARE(f->committedCount("streamed where id = 2 and n = 'long text '"), 1);
        QCOMPARE(f->committedCount("streamed where id = 0 and n = 'edited'"), 1);
        // held again after the next opening
        table.open();
        table.insert();
        table.fieldByName("ID").setAsInteger(4);
        table.post();
        QCOMPARE(table.fieldByName("C").asString(), QString("dflt"));
        // The opening read the four stored rows and the new one is held beside them, so 4 + 1 = 5.
        QCOMPARE(table.recordCount(), 5);
        // Gives up row 4 and ends the transaction, so that nothing stays pending in the shared
        // fixture for the next test.
        f->IBTransaction1.rollback();
    }

    // The conversion of the connection's texts, which reads the code page into tables once,
    // gives what Qt's own converter gives for every character the code page has; one it
    // lacks becomes "?", never the converter's 0x1A (the end-of-file mark of a dBase file) nor
    // nothing at all.
    void win1251ConversionAsQtConverts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QByteArray everyByte(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b) {
            everyByte[b] = char(b);
        }
        // The text comes from Qt's decoder and must turn back into the same 256 bytes, so two
        // bytes mixed up in the tables would show.
        QTest::newRow("every byte of the code page")
            << QString(QStringDecoder("windows-1251").decode(everyByte)) << everyByte;
        QTest::newRow("Cyrillic and Latin")
            << QString("Ёжик'с № 5, Март €")
            << QByteArray(QStringEncoder("windows-1251").encode("Ёжик'с № 5, Март €"));
        // One "?" stands for each missing character, so two ideographs give two. The accented
        // letters are not replaced by plain a and o.
        QTest::newRow("characters the code page lacks")
            << QString("pässwörd 日本 ✓") << QByteArray("p?ssw?rd ?? ?");
        // Both characters are invisible, and a converter may drop them silently; here each must
        // leave a "?" so that the loss can be seen.
        QTest::newRow("byte order mark and joiner")
            << QString("a\uFEFFb\u200Dc") << QByteArray("a?b?c");
        // This character takes two QChar units in the text but must give one "?", so the
        // conversion has to read surrogate pairs together.
        QTest::newRow("beyond the basic plane") << QString("x\U0001F600y") << QByteArray("x?y");
        // Half a pair without its partner gives one "?" and must not take the z after it along.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "z" << QByteArray("?z");
        // 0x1A is a real character of the code page and passes unchanged, so an 0x1A in the
        // converter's output does not by itself mark a missing character.
        QTest::newRow("the substitute character itself")
            << QString(QChar(0x1A)) << QByteArray("\x1A");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void win1251ConversionAsQtConverts() {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(ToWin1251(text), expected);
        // The way back starts from the bytes and not from the text, because a "?" can no longer
        // tell which character it replaced.
        QCOMPARE(FromWin1251(expected), QStringDecoder("windows-1251").decode(expected));
    }

    // The engine's lines come in the encoding of its locale, with the connection's values in
    // Windows-1251: each is read by what it is.
    void engineTextReadByWhatItIs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("the system's reason in UTF-8")
            << QString("Нет такого файла или каталога").toUtf8()
            << QString("Нет такого файла или каталога");
        QTest::newRow("a value in Windows-1251")
            << QByteArray(QStringEncoder("windows-1251").encode("ключ 'Ёлка'"))
            << QString("ключ 'Ёлка'");
        QTest::newRow("English") << QByteArray("I/O error during \"open\" operation")
                                 << QString("I/O error during \"open\" operation");
        QTest::newRow("a byte neither has") << QByteArray("a\x98"
                                                          "b")
                                            << QString("a\u0098b");
    }
    void engineTextReadByWhatItIs() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(EngineText(bytes), text);
    }
};

QTEST_MAIN(TestValues)
#include "test_values.moc"
