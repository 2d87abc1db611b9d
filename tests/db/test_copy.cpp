// The bulk copy of a DBF file into a table.

#include "DatabaseFixture.h"
#include "DbfTable.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "RecordCopy_unit.h"
#include "StatusBar.h"
#include "TestFiles.h"

#include <QDir>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <memory>

class TestCopy : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

    const QString insert = "insert into t (L,N,D,C)values (:L,:N,:D,:C)";

    QString writeDbf(const QList<QStringList>& records) {
        const QString path = f->folder.file("data.dbf");
        Write866Dbf(path, {{"L", 'L', 1, 0}, {"N", 'N', 5, 0}, {"D", 'D', 8, 0}, {"C", 'C', 20, 0}},
                    records);
        return path;
    }
    int copy(const QString& path, int commitInterval = 500000, const QString& caption = "") {
        return CopyDataSetToTable(f->IBDB, f->IBQuery1, path, insert, f->StatusBar2, commitInterval,
                                  caption);
    }
    QStringList rows() {
        return f->column("select coalesce(l, 'null') || '|' || coalesce(n, 'null') || "
                         "'|' || coalesce(d, 'null') || '|' || coalesce(c, 'null') "
                         "from t order by n");
    }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                   "create table t (l numeric(2,0), n numeric(4,0), d date, "
                                   "c varchar(6))",
                                   true));
    }
    void cleanup() { f.reset(); }

    void valuesArriveInTheirTextForms() {
        const QString path = writeDbf({{"True", "", "01.03.2013", "Март"},
                                       {"False", "5", "", "Ёлка"},
                                       {"", "7", "29.02.2024", ""}});
        QCOMPARE(copy(path), 0);
        QVERIFY(!f->IBTransaction1.inTransaction());
        QCOMPARE(rows(),
                 (QStringList{"-1|0|2013-03-01|Март", "0|5|null|Ёлка", "-1|7|2024-02-29|"}));
        QVERIFY(f->folder.ui().messages.isEmpty());
        QCOMPARE(f->StatusBar2->panelText(0), QString());
        QVERIFY(f->StatusBar2->findChildren<QProgressBar*>().isEmpty());
    }

    void failingRecordAloneIsLost() {
        // work pending from before the copy, and a record whose text is too long for C
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB, "insert into t (n) values (1)", false));
        const QString path = writeDbf({{"True", "2", "", "ок"},
                                       {"True", "3", "", "слишком длинно"},
                                       {"False", "4", "", "да"}});
        QCOMPARE(copy(path), -2);
        QCOMPARE(f->folder.ui().messages.size(), 1);
        const QString text = f->folder.ui().messages[0].text;
        QVERIFY(text.startsWith("Ошибка выполнения запроса " + insert + "\n: "));
        QVERIFY(text.endsWith("Запись #2"));
        QCOMPARE(f->folder.ui().messages[0].owner, f->window.get());
        QVERIFY(f->folder.lines("dostev.log").join('\n').contains("Запись #2"));
        QCOMPARE(rows(), (QStringList{"null|1|null|null", "-1|2|null|ок", "0|4|null|да"}));
    }

    void commitIntervalOfOneCommitsEachRecord() {
        const QString path =
            writeDbf({{"True", "2", "", "a"}, {"True", "3", "", "b"}, {"False", "4", "", "c"}});
        // The copy lets window events through after every record: what another connection
        // sees at those moments is what had been committed by then.
        QList<qint64> committed;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] { committed << f->committedCount("t"); });
        watch.start();
        QCOMPARE(copy(path, 1, "Загрузка"), 0);
        watch.stop();
        QCOMPARE(committed, (QList<qint64>{1, 2, 3}));
        QCOMPARE(f->committedCount("t"), 3);
    }

    void emptyFileStoresNothing() {
        const QString path = writeDbf({});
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
                                                    f->StatusBar2, 1, ""));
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
            f->IBDB.close();
        }
        f->StatusBar2->setPanelText(0, "перед загрузкой");
        try {
            copy(path);
            QFAIL("the copy ended as if it were complete");
        } catch (const std::exception& e) {
            const QString text = QString::fromStdString(e.what());
            if (cause == "cut") {
                QVERIFY2(dynamic_cast<const DbfError*>(&e), qPrintable(text));
                QVERIFY2(text.startsWith("Ошибка чтения записи"), qPrintable(text));
                QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
            } else {
                QVERIFY2(dynamic_cast<const IbError*>(&e), qPrintable(text));
            }
        }
        QVERIFY(f->StatusBar2->findChildren<QProgressBar*>().isEmpty());
        QCOMPARE(f->StatusBar2->panelText(0), QString());
        QVERIFY(!f->IBQuery1.active());
        QVERIFY(!f->IBTransaction1.inTransaction());
        if (cause == "cut") {
            // the records stored before the cut are not left pending, to be committed by
            // whatever commits next
            QVERIFY_SQL(*f, ExecuteSql(f->IBDB, "insert into t (n) values (1)", true));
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
            LoadProgressDisplay display(bar, 9);
            const QList<QProgressBar*> gauges = bar->findChildren<QProgressBar*>();
            QCOMPARE(gauges.size(), 1);
            QCOMPARE(gauges[0]->maximum(), 9);
            QCOMPARE(gauges[0]->value(), 0);
            QCOMPARE(bar->panelWidth(1), f->window->width() - 50 - 2);
            display.show(text, 4);
            QCOMPARE(gauges[0]->value(), 4);
            QCOMPARE(bar->panelText(0), text);
            QVERIFY(bar->panelWidth(0) > bar->fontMetrics().horizontalAdvance(text));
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
        QTest::newRow("every record counted: the first and the last painted")
            << "CCC" << true << QList<int>{1, 2, 3} << QList<int>{1, 3};
        QTest::newRow("records passed over show no progress")
            << "PCP" << true << QList<int>{1, 2, 3} << QList<int>{2};
        QTest::newRow("none counted paints nothing")
            << "PPP" << true << QList<int>{1, 2, 3} << QList<int>{};
        QTest::newRow("a stop ends the loop at its record")
            << "CSC" << false << QList<int>{1, 2} << QList<int>{1};
    }
    void recordLoop() {
        QFETCH(QString, steps);
        QFETCH(bool, completed);
        QFETCH(QList<int>, stepped);
        QFETCH(QList<int>, painted);
        DbfTable table;
        table.setOemTranslate(true);
        table.open(
            writeDbf({{"True", "1", "", "a"}, {"True", "2", "", "b"}, {"True", "3", "", "c"}}));
        QList<int> seenSteps;
        QList<int> seenPaints;
        int events = 0;
        QTimer ticks;
        ticks.setInterval(0);
        connect(&ticks, &QTimer::timeout, this, [&] { ++events; });
        ticks.start();
        bool result = false;
        {
            LoadProgressDisplay display(f->StatusBar2, table.recCount());
            result = CopyRecords(
                table, display,
                [&](int recNo) {
                    seenSteps << recNo;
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
        // painted about ten times a second: between the first and the last, a slow machine
        // may paint one more
        QVERIFY2(seenPaints.isEmpty() == painted.isEmpty(), qPrintable(steps));
        if (!painted.isEmpty()) {
            QCOMPARE(seenPaints.first(), painted.first());
            QCOMPARE(seenPaints.last(), painted.last());
        }
        // window events after every record the loop went past
        QVERIFY2(events >= (completed ? stepped.size() : stepped.size() - 1),
                 qPrintable(QString::number(events)));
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
        QTest::newRow("3 s at record 600 of 1000") << 3000 << 600 << 0 << 0 << 200 << 2;
        QTest::newRow("half a second rounds to 0") << 500 << 10 << 0 << 0 << 0 << 0;
        QTest::newRow("1.5 s rounds to 2") << 1500 << 30 << 0 << 0 << 15 << 64;
        QTest::newRow("2.5 s rounds to the even 2") << 2500 << 50 << 0 << 0 << 25 << 38;
        QTest::newRow("over midnight keeps the last values") << -5000 << 900 << 7 << 9 << 7 << 9;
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
        UpdateLoadProgress(elapsed, recNo, 1000, r, l);
        QCOMPARE(r, rate);
        QCOMPARE(l, left);
        QCOMPARE(LoadProgressText("", 200, 2), QString(" 200 зап/сек; 00:00:02 до конца загрузки"));
    }
};

QTEST_MAIN(TestCopy)
#include "test_copy.moc"
