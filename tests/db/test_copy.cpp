// The bulk copy of a DBF file into a table.

#include "DatabaseFixture.h"
#include "DbfTable.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "RecordCopy_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "TestDatabase.h"
#include "TestFiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

class TestCopy : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

    // The parameters carry the names of the fields that writeDbf creates, which is how a value
    // finds its column. The message tests also expect this text back unchanged in the error box.
    const QString insert = "insert into t (L,N,D,C)values (:L,:N,:D,:C)";

    QString writeDbf(const QList<QStringList>& records) {
        const QString path = f->folder.file("data.dbf");
        Write866Dbf(path, {{"L", 'L', 1, 0}, {"N", 'N', 5, 0}, {"D", 'D', 8, 0}, {"C", 'C', 20, 0}},
                    records);
        return path;
    }
    int copy(const QString& path, int commitInterval = 500000, const QString& caption = "") {
        return CopyDataSetToTable(f->IBDB, f->IBQuery1, path, insert,
                                  StatusBarWindow(f->StatusBar2), commitInterval, caption);
    }
    QStringList rows() {
        return f->column("select coalesce(l, 'null') || '|' || coalesce(n, 'null') || "
                         "'|' || coalesce(d, 'null') || '|' || coalesce(c, 'null') "
                         "from t order by n");
    }
    // Overwrites the bytes of one field of record `record` (1-based) of a DBF file, as a file
    // written by another program may hold them.
    static void patchRecord(const QString& path, int record, int offset, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray head = file.read(12);
        const int headerLength = uchar(head[8]) | uchar(head[9]) << 8;
        const int recordLength = uchar(head[10]) | uchar(head[11]) << 8;
        QVERIFY(file.seek(headerLength + qint64(record - 1) * recordLength + 1 + offset));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // The rows of a table of columns l, n, f, d, c as texts, null as "null".
    QStringList allRows(const QString& table) {
        return f->column("select coalesce(l, 'null') || '|' || coalesce(n, 'null') || '|' || "
                         "coalesce(f, 'null') || '|' || coalesce(d, 'null') || '|' || "
                         "coalesce(c, 'null') from " +
                         table + " order by 1");
    }
    // A table of numbers and texts for the refused records: a key n, a text c of 6 at most.
    QList<QStringList> keyedRecords(int count, const QList<int>& tooLong,
                                    const QList<int>& duplicates) {
        QList<QStringList> records;
        for (int i = 1; i <= count; ++i) {
            const int key = duplicates.contains(i) ? i - 1 : i;
            records << QStringList{"True", QString::number(key), "",
                                   tooLong.contains(i) ? "слишком длинно"
                                                       : "з" + QString::number(i)};
        }
        return records;
    }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
        // Column c is kept at 6 characters on purpose: the tests of refused records rely on longer
        // texts failing here.
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                   "create table t (l numeric(2,0), n numeric(4,0), d date, "
                                   "c varchar(6))",
                                   true));
    }
    void cleanup() { f.reset(); }

    void valuesArriveInTheirTextForms() {
        // Each record leaves a different field empty. An empty number becomes 0, an empty date
        // null, an empty text stays an empty text, and an empty logical counts as true, -1.
        const QString path = writeDbf({{"True", "", "01.03.2013", "Март"},
                                       {"False", "5", "", "Ёлка"},
                                       {"", "7", "29.02.2024", ""}});
        QCOMPARE(copy(path), 0);
        // The copy must end its transaction itself; the rows are read back only after that.
        QVERIFY(!f->IBTransaction1.inTransaction());
        QCOMPARE(rows(),
                 (QStringList{"-1|0|2013-03-01|Март", "0|5|null|Ёлка", "-1|7|2024-02-29|"}));
        QVERIFY(f->folder.ui().messages.isEmpty());
        // A finished load leaves panel 0 empty and no gauge behind in the bar.
        QCOMPARE(f->StatusBar2->panelText(0), QString());
        QVERIFY(f->StatusBar2->findChildren<QProgressBar*>().isEmpty());
    }

    void failingRecordAloneIsLost() {
        // work pending from before the copy, and a record whose text is too long for C
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB, "insert into t (n) values (1)", false));
        // Only the second record is refused, with 14 letters for a column of 6. The records on
        // both sides of it show that the copy goes on after a failure.
        const QString path = writeDbf({{"True", "2", "", "ок"},
                                       {"True", "3", "", "слишком длинно"},
                                       {"False", "4", "", "да"}});
        // -2 is the result when records were refused; the copy still runs to the end of the file.
        QCOMPARE(copy(path), -2);
        QCOMPARE(f->folder.ui().messages.size(), 1);
        const QString text = f->folder.ui().messages[0].text;
        QVERIFY(text.startsWith("Ошибка выполнения запроса " + insert + "\n: "));
        // The number counts records in the file from 1, not rows in the table: the row already
        // pending in t does not shift it.
        QVERIFY(text.endsWith("Запись #2"));
        QCOMPARE(f->folder.ui().messages[0].owner, f->window.get());
        // The lines are joined first because contains on a string list looks for a whole element,
        // while here the number is only part of a line.
        QVERIFY(f->folder.lines("dostev.log").join('\n').contains("Запись #2"));
        // The row with n = 1 was pending when the copy began. It must survive the refused record,
        // so undoing that record may not undo the whole transaction.
        QCOMPARE(rows(), (QStringList{"null|1|null|null", "-1|2|null|ок", "0|4|null|да"}));
    }

    // Each value reaches the table as the text that reading the field by name gives, with
    // the copy's rules (an empty number "0", a logical "0" for "False" and "-1" otherwise):
    // the file's bytes of one field are set, the record copied into a table of texts and a
    // table of types, and the same texts stored through bound parameters for comparison.
    void valuesOfEveryFieldTypeAsTheirTexts_data() {
        QTest::addColumn<int>("field"); // 0 L, 1 N, 2 F, 3 D, 4 C
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");  // stored in the table of texts; "=" not spelt out
        QTest::addColumn<QString>("typed"); // stored in the table of types
        QTest::newRow("logical T") << 0 << QByteArray("T") << "-1"
                                   << "-1";
        QTest::newRow("logical F") << 0 << QByteArray("F") << "0"
                                   << "0";
        QTest::newRow("logical y") << 0 << QByteArray("y") << "-1"
                                   << "-1";
        QTest::newRow("logical n") << 0 << QByteArray("n") << "0"
                                   << "0";
        QTest::newRow("logical unset ?") << 0 << QByteArray("?") << "-1"
                                         << "-1";
        QTest::newRow("logical blank") << 0 << QByteArray(" ") << "-1"
                                       << "-1";
        QTest::newRow("logical of an unknown mark") << 0 << QByteArray("x") << "-1"
                                                    << "-1";
        QTest::newRow("number right-aligned") << 1 << QByteArray("    42") << "42"
                                              << "42";
        QTest::newRow("number with a sign") << 1 << QByteArray("   -17") << "-17"
                                            << "-17";
        QTest::newRow("number blank") << 1 << QByteArray("      ") << "0"
                                      << "0";
        QTest::newRow("number of stars") << 1 << QByteArray("******") << "0"
                                         << "0";
        QTest::newRow("number padded with zero bytes")
            << 1 << QByteArray("\0\0\x34\x32\0\0", 6) << "42"
            << "42";
        QTest::newRow("float with decimals") << 2 << QByteArray("   12.50") << "12.50"
                                             << "12.50";
        QTest::newRow("float blank stays empty") << 2 << QByteArray("        ") << ""
                                                 << "null";
        QTest::newRow("date of the calendar") << 3 << QByteArray("20130301") << "01.03.2013"
                                              << "2013-03-01";
        QTest::newRow("date of a leap day") << 3 << QByteArray("20240229") << "29.02.2024"
                                            << "2024-02-29";
        QTest::newRow("date blank") << 3 << QByteArray("        ") << ""
                                    << "null";
        QTest::newRow("date of zeros") << 3 << QByteArray("00000000") << ""
                                       << "null";
        QTest::newRow("date the calendar lacks") << 3 << QByteArray("20230229") << ""
                                                 << "null";
        QTest::newRow("date with a letter") << 3 << QByteArray("2013O301") << ""
                                            << "null";
        QTest::newRow("text in code page 866")
            << 4 << QByteArray("\x8c\xa0\xe0\xe2 \xf0\xab\xaa\xa0") << "Март Ёлка"
            << "Март Ёлка";
        QTest::newRow("text with its leading blanks") << 4 << QByteArray("  \xae\xaa") << "  ок"
                                                      << "  ок";
        QTest::newRow("text blank is the empty text, not null") << 4 << QByteArray(" ") << ""
                                                                << "";
        QByteArray every;
        for (int b = 1; b < 255; ++b) {
            every += char(b);
        }
        QTest::newRow("text of every byte of code page 866") << 4 << every << "="
                                                             << "=";
    }
    void valuesOfEveryFieldTypeAsTheirTexts() {
        QFETCH(int, field);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        for (const char* table : {"tv", "rv"}) {
            QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                       QString("create table %1 (l varchar(300), n varchar(300), "
                                               "f varchar(300), d varchar(300), c varchar(300))")
                                           .arg(table),
                                       true));
        }
        for (const char* table : {"tt", "rt"}) {
            QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                       QString("create table %1 (l numeric(2,0), n numeric(9,0), "
                                               "f numeric(9,2), d date, c varchar(300))")
                                           .arg(table),
                                       true));
        }
        const QString path = f->folder.file("types.dbf");
        Write866Dbf(path,
                    {{"L", 'L', 1, 0},
                     {"N", 'N', 6, 0},
                     {"F", 'N', 8, 2},
                     {"D", 'D', 8, 0},
                     {"C", 'C', 254, 0}},
                    {{}});
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(32 + 32 * 2 + 11)); // the type of field F
            QCOMPARE(file.write("F"), 1);
        }
        const int offsets[] = {0, 1, 7, 15, 23};
        patchRecord(path, 1, offsets[field], bytes);

        QStringList texts;
        {
            DbfTable dbf;
            dbf.setOemTranslate(true);
            dbf.open(path);
            QCOMPARE(dbf.fieldType("F"), 'F');
            for (const char* name : {"L", "N", "F", "D", "C"}) {
                QString value = dbf.fieldAsString(name);
                if (dbf.fieldType(name) == 'N' && value.isEmpty()) {
                    value = "0";
                } else if (dbf.fieldType(name) == 'L') {
                    value = value == "False" ? "0" : "-1";
                }
                texts << value;
            }
        }
        for (const char* table : {"tv", "tt"}) {
            QCOMPARE(CopyDataSetToTable(f->IBDB, f->IBQuery1, path,
                                        QString("insert into %1 (L,N,F,D,C)values "
                                                "(:L,:N,:F,:D,:C)")
                                            .arg(table),
                                        StatusBarWindow(f->StatusBar2), 500000, ""),
                     0);
        }
        for (const char* table : {"rv", "rt"}) {
            QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                       QString("insert into %1 (l, n, f, d, c) values "
                                               "(:l, :n, :f, :d, :c)")
                                           .arg(table),
                                       true, {texts[0], texts[1], texts[2], texts[3], texts[4]}));
        }
        QVERIFY(f->folder.ui().messages.isEmpty());
        const QStringList storedTexts = allRows("tv");
        const QStringList storedTypes = allRows("tt");
        QCOMPARE(storedTexts, allRows("rv"));
        QCOMPARE(storedTypes, allRows("rt"));
        QCOMPARE(f->column("select octet_length(c) from tv"),
                 f->column("select octet_length(c) from rv"));
        if (text != "=") {
            QCOMPARE(storedTexts[0].split('|')[field], text);
            QCOMPARE(storedTypes[0].split('|')[field], typed);
        } else {
            // what code page 1251 lacks becomes "?", every letter stays
            const QString c = f->column("select c from tv").value(0);
            QCOMPARE(c.size(), 254);
            QVERIFY(c.contains("АБВ") && c.contains("эюя") && c.contains("Ёё"));
            QVERIFY(c.contains('?'));
        }
    }

    // Records the engine refuses, anywhere in a call of several records over a network or one
    // by one within the program: each is shown in a box and a log line naming its number, in
    // the order of the file; every other record is stored; the result is -2.
    void refusedRecordsAreNamedAndTheOthersStored_data() {
        QTest::addColumn<DatabaseWay>("way");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QList<int>>("tooLong");
        QTest::addColumn<QList<int>>("duplicates");
        const QString simple = "insert into k (N,C)values (:N,:C)";
        const QString general = "insert into k (N,C,C2)values (:N,:C,:C)";
        QTest::newRow("TCP: a text too long in the middle of a call")
            << DatabaseWay::Tcp << simple << QList<int>{40} << QList<int>{};
        QTest::newRow("TCP: a key stored twice and a long text in one call")
            << DatabaseWay::Tcp << simple << QList<int>{37} << QList<int>{45};
        QTest::newRow("TCP: the first and the last record of the file, a blank before values")
            << DatabaseWay::Tcp << "insert into k (N,C) values (:N,:C)" << QList<int>{1, 100}
            << QList<int>{};
        QTest::newRow("TCP: the general insert")
            << DatabaseWay::Tcp << general << QList<int>{40} << QList<int>{70};
        QTest::newRow("within the program: a key stored twice")
            << DatabaseWay::Embedded << simple << QList<int>{} << QList<int>{50};
        QTest::newRow("within the program: the general insert")
            << DatabaseWay::Embedded << general << QList<int>{40} << QList<int>{};
    }
    void refusedRecordsAreNamedAndTheOthersStored() {
        QFETCH(DatabaseWay, way);
        QFETCH(QString, insert);
        QFETCH(QList<int>, tooLong);
        QFETCH(QList<int>, duplicates);
        f.reset(); // the fixture's seam goes with it: the new one sets its own
        f = std::make_unique<DatabaseFixture>(way);
        QVERIFY_SQL(*f, f->connect());
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                   "create table k (n numeric(4,0) primary key, c varchar(6), "
                                   "c2 varchar(6))",
                                   true));
        const QString path = writeDbf(keyedRecords(100, tooLong, duplicates));
        QCOMPARE(CopyDataSetToTable(f->IBDB, f->IBQuery1, path, insert,
                                    StatusBarWindow(f->StatusBar2), 500000, ""),
                 -2);

        QList<int> refused = tooLong + duplicates;
        std::sort(refused.begin(), refused.end());
        QStringList ends;
        for (const RecordingInteraction::Shown& box : f->folder.ui().messages) {
            QVERIFY2(box.text.startsWith("Ошибка выполнения запроса " + insert + "\n: "),
                     qPrintable(box.text));
            QCOMPARE(box.owner, f->window.get());
            ends << box.text.mid(box.text.lastIndexOf("Запись #"));
        }
        QStringList expected;
        for (const int record : refused) {
            expected << "Запись #" + QString::number(record);
        }
        QCOMPARE(ends, expected);
        QStringList logged;
        for (const QString& line : f->folder.lines("dostev.log")) {
            if (line.contains("Запись #")) {
                logged << line.mid(line.lastIndexOf("Запись #"));
            }
        }
        QCOMPARE(logged, expected);

        QStringList wanted;
        for (int i = 1; i <= 100; ++i) {
            if (!refused.contains(i)) {
                wanted << QString::number(i) + "|з" + QString::number(i);
            }
        }
        QCOMPARE(f->column("select n || '|' || c from k order by n"), wanted);
        QCOMPARE(f->committedCount("k"), qint64(wanted.size()));
        const QString c2 = insert.contains("C2") ? "c" : "null";
        QCOMPARE(f->column("select count(*) from k where c2 is not distinct from " + c2),
                 QStringList{QString::number(wanted.size())});
    }

    // The same file stores the same rows whether the engine is inside the program, taking
    // one record to a call, or a server over the network, taking many.
    void sameRowsWithinTheProgramAndOverTheNetwork() {
        QList<QStringList> records;
        for (int i = 1; i <= 250; ++i) {
            // The divisors 3, 11, 7 and 5 empty the fields independently of one another, so full
            // and empty values meet in many combinations. Days run from 1 to 28 and months from 1
            // to 12, so each date exists.
            records << QStringList{
                i % 3   ? "True"
                : i % 2 ? "False"
                        : "",
                i % 11 ? QString::number(i) : "",
                i % 7 ? QDate(2013, 1 + i % 12, 1 + i % 28).toString("dd.MM.yyyy") : "",
                i % 5 ? "Ячейка " + QString::number(i) : ""};
        }
        QList<QStringList> stored;
        for (const DatabaseWay way : {DatabaseWay::Embedded, DatabaseWay::Tcp}) {
            f.reset();
            f = std::make_unique<DatabaseFixture>(way);
            QVERIFY_SQL(*f, f->connect());
            QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                       "create table t (l numeric(2,0), n numeric(4,0), d date, "
                                       "c varchar(20))",
                                       true));
            QCOMPARE(copy(writeDbf(records)), 0);
            QVERIFY(f->folder.ui().messages.isEmpty());
            // Here n needs no coalesce: an empty number is stored as 0, so the column is not null
            // in any copied row.
            stored << f->column("select coalesce(l, 'null') || '|' || n || '|' || "
                                "coalesce(d, 'null') || '|' || coalesce(c, 'null') from t "
                                "order by n, c");
        }
        QCOMPARE(stored[0].size(), 250);
        QCOMPARE(stored[1], stored[0]);
        // Record 33 is divisible by 3 and odd, so its logical is False, and divisible by 11, so
        // its number is empty: 0 and 0. Its month is 1 + 33 % 12 = 10 and its day 1 + 33 % 28 = 6.
        QVERIFY(stored[0].contains("0|0|2013-10-06|Ячейка 33"));
        // Record 35 is divisible by 7 and by 5, so its date is null and its text empty, while its
        // logical and its number are present.
        QVERIFY(stored[0].contains("-1|35|null|"));
    }

    // With an interval of 1 every record is committed as it is stored: a copy that a cut file
    // ends keeps the records read before the cut, where one commit at the end keeps none.
    void commitIntervalOfOneCommitsEachRecord_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("interval 1: the records before the cut stay") << 1 << true;
        QTest::newRow("one commit at the end: nothing stays") << 500000 << false;
    }
    void commitIntervalOfOneCommitsEachRecord() {
        QFETCH(int, interval);
        QFETCH(bool, keeps);
        QList<QStringList> records;
        // The file must be long enough that most of it is still unread when it is cut; a short one
        // could be in memory entirely and the copy would succeed.
        for (int i = 1; i <= 2000; ++i) {
            records << QStringList{"True", QString::number(i), "", "a"};
        }
        const QString path = writeDbf(records);
        // cut at the first window events, which come after the first record (the file's
        // reading has a few more records at hand by then)
        f->cutWhenGaugeShows(path);
        QVERIFY_THROWS_EXCEPTION(DbfError, copy(path, interval, "Загрузка"));
        const qint64 committed = f->committedCount("t");
        // The exact count depends on how many records had already been read when the cut came, so
        // interval 1 is held only to a range: some rows, but not all 2000.
        QVERIFY2(keeps ? committed > 0 && committed < 2000 : committed == 0,
                 qPrintable(QString::number(committed)));
    }

    void emptyFileStoresNothing() {
        const QString path = writeDbf({});
        // With a transaction already open and no record to store, the copy must still end that
        // transaction.
        f->IBTransaction1.startTransaction();
        QCOMPARE(copy(path), 0);
        QVERIFY(!f->IBTransaction1.inTransaction());
        QVERIFY(rows().isEmpty());
    }

    void fileWithoutAFieldOfTheStatementIsRefused() {
        const QString path = writeDbf({{"True", "2", "", "a"}});
        QVERIFY_THROWS_EXCEPTION(DbfError,
                                 CopyDataSetToTable(f->IBDB, f->IBQuery1, path,
                                                    "insert into t (n, c) values (:N, :NAME)",
                                                    StatusBarWindow(f->StatusBar2), 1, ""));
        QVERIFY(rows().isEmpty());
    }

    // What the copy put up and left pending is taken away whatever ends it.
    void copyEndedByAnErrorCleansUp_data() {
        QTest::addColumn<QString>("cause");
        QTest::newRow("records gone while the file is read") << "cut";
        QTest::newRow("connection lost before the transaction starts") << "closed";
    }
    void copyEndedByAnErrorCleansUp() {
        QFETCH(QString, cause);
        QList<QStringList> records;
        for (int i = 1; i <= 2000; ++i) {
            records << QStringList{"True", QString::number(i), "", "a"};
        }
        const QString path = writeDbf(records);
        if (cause == "cut") {
            f->cutWhenGaugeShows(path);
        } else {
            // The file is intact in this case; the error comes from the database side, hence a
            // different exception type below.
            f->IBDB.close();
        }
        // Text is put into the panel beforehand so that finding it empty afterwards proves that it
        // was cleared.
        f->StatusBar2->setPanelText(0, "перед загрузкой");
        // A plain try is used because the expected type depends on the cause and the message is
        // examined as well.
        try {
            copy(path);
            QFAIL("the copy ended as if it were complete");
        } catch (const std::exception& e) {
            const QString text = QString::fromStdString(e.what());
            if (cause == "cut") {
                QVERIFY2(dynamic_cast<const DbfError*>(&e), qPrintable(text));
                QVERIFY2(text.startsWith("Ошибка чтения записи"), qPrintable(text));
                // The message names the file with the separators of the platform, so the path is
                // converted before the search.
                QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
            } else {
                QVERIFY2(dynamic_cast<const IbError*>(&e), qPrintable(text));
            }
        }
        QVERIFY(f->StatusBar2->findChildren<QProgressBar*>().isEmpty());
        QCOMPARE(f->StatusBar2->panelText(0), QString());
        QVERIFY(!f->IBQuery1.active());
        QVERIFY(!f->IBTransaction1.inTransaction());
        // Only this case still has an open connection to ask.
        if (cause == "cut") {
            // the records stored before the cut are not left pending, to be committed by
            // whatever commits next
            QVERIFY_SQL(*f, ExecuteSql(f->IBDB, "insert into t (n) values (1)", true));
            // The statement just before commits its own row. Had the copy left its records pending
            // in the same transaction, they would have been committed along with it and would
            // appear here.
            QCOMPARE(rows(), QStringList{"null|1|null|null"});
        }
    }

    // The display lives as long as its scope: a gauge over the records in panel 1 across the
    // window, panel 0 widened for a text it cannot show whole, and afterwards the bar as it was.
    void progressDisplayIsTakenAwayWithItsScope() {
        TStatusBar* bar = f->StatusBar2;
        bar->setPanelText(0, "перед загрузкой");
        const QString text = LoadProgressText("Загрузка шаблонов", 200, 2);
        {
            // The display puts up its gauge when it is constructed and removes it when the block
            // ends; the checks after the block depend on that.
            LoadProgressDisplay display(bar, 9);
            const QList<QProgressBar*> gauges = bar->findChildren<QProgressBar*>();
            QCOMPARE(gauges.size(), 1);
            QCOMPARE(gauges[0]->maximum(), 9);
            QCOMPARE(gauges[0]->value(), 0);
            // Taken before the first show, while panel 0 still has its width of 50. Afterwards
            // panel 0 grows and the left edge of panel 1 moves.
            QCOMPARE(bar->panelWidth(1), f->window->width() - 50 - 2);
            display.show(text, 4);
            QCOMPARE(gauges[0]->value(), 4);
            QCOMPARE(bar->panelText(0), text);
            QVERIFY(bar->panelWidth(0) > bar->fontMetrics().horizontalAdvance(text));
            // Widening panel 0 pushes panel 1 to the right, and the gauge has to follow it.
            QCOMPARE(gauges[0]->x(), bar->panelLeft(1));
        }
        QVERIFY(bar->findChildren<QProgressBar*>().isEmpty());
        QCOMPARE(bar->panelText(0), QString());
        QCOMPARE(bar->panelWidth(0), 50);
        // without a bar there is nothing to show
        LoadProgressDisplay none(nullptr, 9);
        none.show(text, 4);
    }

    // The record loop over a file of three records, each step giving C (counted), P (passed
    // over) or S (stop).
    void recordLoop_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QList<int>>("stepped");
        QTest::addColumn<QList<int>>("painted"); // records whose progress was painted
        QTest::addColumn<int>("stepMs");         // how long each step takes
        QTest::addColumn<int>("events");         // passes of window events
        // painted at the first counted record, at the last one and once 100 ms have gone by;
        // events after the first record, after a painted one, after the last one, and after
        // any record once 10 ms have gone by (the test's clock moves by `stepMs` at each step)
        QTest::newRow("every record counted: the first and the last painted")
            << "CCC" << true << QList<int>{1, 2, 3} << QList<int>{1, 3} << 0 << 2;
        QTest::newRow("records passed over show no progress")
            << "PCP" << true << QList<int>{1, 2, 3} << QList<int>{2} << 0 << 3;
        QTest::newRow("none counted paints nothing")
            << "PPP" << true << QList<int>{1, 2, 3} << QList<int>{} << 0 << 2;
        QTest::newRow("a stop ends the loop at its record")
            << "CSC" << false << QList<int>{1, 2} << QList<int>{1} << 0 << 1;
        QTest::newRow("slow records: events after each")
            << "PPP" << true << QList<int>{1, 2, 3} << QList<int>{} << 15 << 3;
        QTest::newRow("records quicker than a paint: the first and the last painted")
            << "CCC" << true << QList<int>{1, 2, 3} << QList<int>{1, 3} << 60 << 3;
        QTest::newRow("records of a tenth of a second: each painted")
            << "CCC" << true << QList<int>{1, 2, 3} << QList<int>{1, 2, 3} << 100 << 3;
    }
    void recordLoop() {
        QFETCH(QString, steps);
        QFETCH(bool, completed);
        QFETCH(QList<int>, stepped);
        QFETCH(QList<int>, painted);
        QFETCH(int, stepMs);
        QFETCH(int, events);
        DbfTable table;
        table.setOemTranslate(true);
        table.open(
            writeDbf({{"True", "1", "", "a"}, {"True", "2", "", "b"}, {"True", "3", "", "c"}}));
        QList<int> seenSteps;
        QList<int> seenPaints;
        int passes = 0;
        QTimer ticks;
        ticks.setInterval(0);
        connect(&ticks, &QTimer::timeout, this, [&] { ++passes; });
        ticks.start();
        bool result = false;
        {
            LoadProgressDisplay display(f->StatusBar2, table.recCount());
            result = CopyRecords(
                table, display,
                [&](int recNo) {
                    seenSteps << recNo;
                    f->folder.clock().advance(stepMs);
                    // the step reads the record it is given
                    if (table.fieldAsString("N") != QString::number(recNo)) {
                        return RecordStep::Stop;
                    }
                    const QChar step = steps[recNo - 1];
                    return step == 'C'   ? RecordStep::Counted
                           : step == 'P' ? RecordStep::Passed
                                         : RecordStep::Stop;
                },
                [&](int recNo, int count, int rate, int secondsLeft) {
                    // within the first half second the rate and the time left are 0
                    seenPaints << recNo;
                    return QString("%1/%2:%3:%4").arg(recNo).arg(count).arg(rate).arg(secondsLeft);
                });
            if (!painted.isEmpty()) {
                const QString last = QString("%1/3:0:0").arg(painted.last());
                QCOMPARE(f->StatusBar2->panelText(0), last);
                QCOMPARE(f->StatusBar2->findChild<QProgressBar*>()->value(), painted.last());
            }
        }
        ticks.stop();
        QCOMPARE(result, completed);
        QCOMPARE(seenSteps, stepped);
        QCOMPARE(seenPaints, painted);
        QCOMPARE(passes, events);
        QCOMPARE(table.recNo(), completed ? 3 : stepped.last());
        QCOMPARE(table.eof(), completed);
    }

    void progress_data() {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("rateBefore");
        QTest::addColumn<int>("leftBefore");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("left");
        // 3000 ms are 3 seconds: 600 / 3 = 200 records a second, and the remaining 400 take 2
        // seconds.
        QTest::newRow("3 s at record 600 of 1000") << 3000 << 600 << 0 << 0 << 200 << 2;
        QTest::newRow("half a second rounds to 0") << 500 << 10 << 0 << 0 << 0 << 0;
        // 30 records in 2 seconds give 15 a second; the remaining 970 / 15 = 64.67 is cut to 64,
        // not rounded up.
        QTest::newRow("1.5 s rounds to 2") << 1500 << 30 << 0 << 0 << 15 << 64;
        // A half goes to the even neighbour: 2.5 becomes 2, so 50 / 2 = 25 a second and 950 / 25 =
        // 38. Rounding up to 3 would give a rate of 16.
        QTest::newRow("2.5 s rounds to the even 2") << 2500 << 50 << 0 << 0 << 25 << 38;
        // A clock that passes midnight makes the elapsed time negative; both earlier values, 7 and
        // 9, must then come back untouched.
        QTest::newRow("over midnight keeps the last values") << -5000 << 900 << 7 << 9 << 7 << 9;
        // No record in one second gives a rate of 0, by which the time left cannot be divided, so
        // the earlier 4 stays while the rate is replaced.
        QTest::newRow("rate 0 keeps the time left") << 1000 << 0 << 3 << 4 << 0 << 4;
    }
    void progress() {
        QFETCH(int, elapsed);
        QFETCH(int, recNo);
        QFETCH(int, rateBefore);
        QFETCH(int, leftBefore);
        QFETCH(int, rate);
        QFETCH(int, left);
        int r = rateBefore;
        int l = leftBefore;
        // The last two arguments carry the previous values in and the new ones out, which is why
        // they are copied into variables first.
        UpdateLoadProgress(elapsed, recNo, 1000, r, l);
        QCOMPARE(r, rate);
        QCOMPARE(l, left);
        // An empty caption still leaves the blank that separates it from the rate, and 2 seconds
        // are written as hours, minutes and seconds.
        QCOMPARE(LoadProgressText("", 200, 2), QString(" 200 зап/сек; 00:00:02 до конца загрузки"));
    }
};

// Creates the application object that the widgets need and runs the private slots. The class is
// declared in a source file, so the moc output has to be included after it.
QTEST_MAIN(TestCopy)
#include "test_copy.moc"
