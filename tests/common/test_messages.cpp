#include "Interaction.h"
#include "Messages_unit.h"
#include "StatusBar.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

class TestMessages : public QObject {
    Q_OBJECT

private:
    // A log of `count` numbered lines, each ended by CR LF.
    static void writeLines(const QString& path, int count) {
        QFile f(path);
        // A failed QVERIFY here leaves only this helper; the calling test goes on, already marked
        // as failed. A count of 0 still creates the file, empty.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 1; i <= count; ++i) {
            // These lines carry no time stamp, unlike those of WriteLog; logTexts() gives the bare
            // text for both kinds.
            f.write(QByteArray("line ") + QByteArray::number(i) + "\r\n");
        }
    }

private slots:
    void writeLog_data() {
        QTest::addColumn<int>("linesBefore");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QStringList>("lastLines");

        // The result is the number of lines the file holds after the call, but 0 when the limit is
        // below 1, even though three lines are still there.
        QTest::newRow("limit 0 writes nothing")
            << 3 << "new" << 0 << 0 << "line 1" << QStringList{"line 3"};
        QTest::newRow("negative limit writes nothing")
            << 3 << "new" << -5 << 0 << "line 1" << QStringList{"line 3"};
        QTest::newRow("120 lines with limit 100 keep the last 100")
            << 120 << "new" << 100 << 100 << "line 22" << QStringList{"line 120", "new"};
        QTest::newRow("below the limit all lines stay")
            << 10 << "new" << 100 << 11 << "line 1" << QStringList{"line 10", "new"};
        QTest::newRow("new file") << 0 << "Данные сохранены." << 50 << 1 << "Данные сохранены."
                                  << QStringList{"Данные сохранены."};
        QTest::newRow("line break makes two lines, both counted by the trim")
            << 5 << "first\nsecond" << 3 << 3 << "line 5" << QStringList{"first", "second"};
        // CR LF counts as one break; taken as two it would add an empty line and give 3.
        QTest::newRow("cr lf inside the text")
            << 0 << "first\r\nsecond" << 10 << 2 << "first" << QStringList{"first", "second"};
        QTest::newRow("limit 1 keeps only the new line")
            << 4 << "new" << 1 << 1 << "new" << QStringList{"new"};
    }
    void writeLog() {
        QFETCH(int, linesBefore);
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, result);
        QFETCH(QString, firstLine);
        QFETCH(QStringList, lastLines);
        TestProgramFolder folder;
        const QString log = folder.file(MainLogName);
        // With no lines before, the file is not made at all, so WriteLog has to create it.
        if (linesBefore > 0) {
            writeLines(log, linesBefore);
        }
        const QByteArray before = FileBytes(log);

        QCOMPARE(WriteLog(log, text, limit), result);

        const QStringList texts = folder.logTexts(MainLogName);
        // Nothing may be written under such a limit, so the bytes are compared; the line count
        // would be 3 against a result of 0.
        if (limit < 1) {
            QCOMPARE(FileBytes(log), before);
        } else {
            QCOMPARE(texts.size(), result);
        }
        QCOMPARE(texts.first(), firstLine);
        QCOMPARE(texts.mid(texts.size() - lastLines.size()), lastLines);
    }

    void lineForm() {
        TestProgramFolder folder;
        folder.clock().setNow(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30, 900)));
        QCOMPARE(WriteLog(folder.file("morvena.log"), "Ошибка\nзапроса", 50), 2);
        const QByteArray bytes = FileBytes(folder.file("morvena.log"));

        static const QRegularExpression form(
            "^(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d) -- Ошибка\r\nзапроса\r\n$");
        const QRegularExpressionMatch match = form.match(QString::fromUtf8(bytes));
        QVERIFY2(match.hasMatch(), bytes.constData());
        QCOMPARE(match.captured(1), QString("05.03.2024 09:07:30"));
    }

    // One file written by callers with different limits holds at most the latest one.
    void latestLimitCounts() {
        TestProgramFolder folder;
        const QString log = folder.file(MainLogName);
        writeLines(log, 300);
        // 300 + 1 = 301 is within 500, so nothing is trimmed.
        QCOMPARE(WriteLog(log, "first", 500), 301);
        QCOMPARE(folder.lines(MainLogName).size(), 301);
        QCOMPARE(WriteLog(log, "second", 50), 50);
        const QStringList texts = folder.logTexts(MainLogName);
        QCOMPARE(texts.size(), 50);
        QCOMPARE(texts.first(), "line 253");
        QCOMPARE(texts.last(), "second");
    }

    void unwritableLogLosesTheLine() {
        TestProgramFolder folder;
        // The missing folder is not created for the log. Both failures come back as 0, not as an
        // exception.
        QCOMPARE(WriteLog(folder.file("missing folder/tabelix.log"), "text", 50), 0);
        QCOMPARE(WriteLog(folder.path(), "a folder is no file", 50), 0);
    }

    void trimLog_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("lf ends") << QByteArray("a\nb\nc\n") << 2 << 2 << QByteArray("b\nc\n");
        QTest::newRow("mixed ends kept as they are")
            << QByteArray("a\r\nb\nc\r\nd\n") << 3 << 3 << QByteArray("b\nc\r\nd\n");
        // Three lines, the last without a line end: "a" goes, and no end is added after "c".
        QTest::newRow("last line without an end counts")
            << QByteArray("a\nb\nc") << 2 << 2 << QByteArray("b\nc");
        QTest::newRow("within the limit untouched")
            << QByteArray("a\r\nb\r\n") << 2 << 2 << QByteArray("a\r\nb\r\n");
        // Four lines, two of them empty. With a limit of 3 only "a" goes, and the empty ones stay.
        QTest::newRow("empty lines are lines")
            << QByteArray("a\r\n\r\n\r\nb\r\n") << 3 << 3 << QByteArray("\r\n\r\nb\r\n");
        QTest::newRow("empty file") << QByteArray() << 5 << 0 << QByteArray();
        // Here 0 clears the file, whereas WriteLog with limit 0 leaves it as it was.
        QTest::newRow("limit 0 empties the file") << QByteArray("a\nb\n") << 0 << 0 << QByteArray();
    }
    void trimLog() {
        QFETCH(QByteArray, content);
        QFETCH(int, limit);
        QFETCH(int, result);
        QFETCH(QByteArray, after);
        TestProgramFolder folder;
        const QString log = folder.file("dostev.log");
        QFile f(log);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // QFile buffers what it writes, so the file must be closed before TrimLog reads it from
        // disk.
        f.close();
        QCOMPARE(TrimLog(log, limit), result);
        QCOMPARE(FileBytes(log), after);
    }

    void trimOfMissingFileRaises() {
        TestProgramFolder folder;
        // TrimLog raises for a missing file, while WriteLog creates it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, TrimLog(folder.file("missing.log"), 10));
    }

    void showAndLog_data() {
        // The flags are bits: 1 shows the box, 2 writes the log, and 3 does both.
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("logName");
        QTest::addColumn<bool>("boxShown");
        QTest::addColumn<QString>("logFile"); // in the program folder, empty when none
        QTest::newRow("flag 2 with a bare name logs into the program folder, no box")
            << 2 << "morvena.log" << false << "morvena.log";
        QTest::newRow("flag 1 with an empty name only shows the box") << 1 << "" << true << "";
        QTest::newRow("flags 3 show and log") << 3 << "tabelix.log" << true << "tabelix.log";
        QTest::newRow("no flags do nothing") << 0 << "tabelix.log" << false << "";
    }
    void showAndLog() {
        QFETCH(int, flags);
        QFETCH(QString, logName);
        QFETCH(bool, boxShown);
        QFETCH(QString, logFile);
        TestProgramFolder folder;
        // The box must carry the very owner that was passed in, so a real widget is needed to
        // compare by address.
        QWidget owner;
        ShowAndLog("Ошибка открытия базы данных!!!", logName, flags, &owner);

        const auto& shown = folder.ui().messages;
        QCOMPARE(shown.size(), boxShown ? 1 : 0);
        if (boxShown) {
            QCOMPARE(shown[0].caption, "Ошибка!");
            QCOMPARE(shown[0].text, "Ошибка открытия базы данных!!!");
            QCOMPARE(shown[0].icon, Interaction::Icon::Error);
            QCOMPARE(shown[0].owner, &owner);
        }
        // The whole folder is listed rather than one name looked up, so a log written under any
        // other name there would fail the test too.
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files, logFile.isEmpty() ? QStringList() : QStringList{logFile});
        if (!logFile.isEmpty()) {
            QCOMPARE(folder.logTexts(logFile), QStringList{"Ошибка открытия базы данных!!!"});
        }
    }

    // A window shows a failed outcome in one way: the box "Ошибка!" over the window and the
    // line in the outcome's log with its limit; a success and a reported failure say nothing.
    void showFailure_data() {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("caption"); // of the box, empty when none
        QTest::addColumn<QString>("logFile"); // in the program folder, empty when none
        QTest::addColumn<int>("linesKept");
        const QString text = "Ошибка создания файла out/f.dbf";
        QTest::newRow("success") << Outcome::success() << true << ""
                                 << "" << 0;
        QTest::newRow("reported failure") << Outcome::reported() << false << ""
                                          << "" << 0;
        QTest::newRow("failure of the main log")
            << Outcome::failure(text, LongLogLines) << false << "Ошибка!"
            << "tabelix.log" << LongLogLines;
        QTest::newRow("failure with the short limit")
            << Outcome::failure(text, ShortLogLines) << false << "Ошибка!"
            << "tabelix.log" << ShortLogLines;
        QTest::newRow("failure of another log")
            << Outcome::failure(text, ShowAndLogLines, CopyLogName) << false << "Ошибка!"
            << "dostev.log" << ShowAndLogLines;
        QTest::newRow("general error, logged where it happened")
            << Outcome::generalError(text) << false << "Ошибка"
            << "" << 0;
    }
    void showFailure() {
        QFETCH(Outcome, outcome);
        QFETCH(bool, succeeded);
        QFETCH(QString, caption);
        QFETCH(QString, logFile);
        QFETCH(int, linesKept);
        TestProgramFolder folder;
        for (const char* name : {MainLogName, CopyLogName}) {
            writeLines(folder.file(name), 600);
        }
        QWidget owner;
        QCOMPARE(ShowFailure(outcome, &owner), succeeded);
        QCOMPARE(outcome.succeeded(), succeeded);
        QCOMPARE(outcome.failed(), !succeeded);

        const auto& shown = folder.ui().messages;
        QCOMPARE(shown.size(), caption.isEmpty() ? 0 : 1);
        if (!caption.isEmpty()) {
            QCOMPARE(shown[0].caption, caption);
            QCOMPARE(shown[0].text, outcome.text());
            QCOMPARE(shown[0].icon, Interaction::Icon::Error);
        }
        for (const char* name : {MainLogName, CopyLogName}) {
            const QStringList texts = folder.logTexts(name);
            if (name != logFile) {
                QCOMPARE(texts.size(), 600);
                continue;
            }
            QCOMPARE(texts.size(), linesKept);
            QCOMPARE(texts.last(), outcome.text());
            QCOMPARE(shown[0].owner, &owner);
        }
    }

    void showFailureOverTheMainWindow() {
        TestProgramFolder folder;
        QWidget main, owner;
        SetMainWindowWidget(&main);
        const auto restore = qScopeGuard([] { SetMainWindowWidget(nullptr); });
        Outcome outcome = Outcome::failure("Ошибка очистки таблицы LPU!", ShortLogLines);
        ShowFailure(outcome, &owner);
        outcome.setOverMainWindow();
        ShowFailure(outcome, &owner);
        const auto& shown = folder.ui().messages;
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].owner, &owner);
        QCOMPARE(shown[1].owner, &main);
        QCOMPARE(folder.logTexts(MainLogName), QStringList(2, "Ошибка очистки таблицы LPU!"));
    }

    // A result with data beside its outcome is asked as any outcome, and keeps its data.
    void resultWithDataKeepsItBesideItsOutcome() {
        struct Written : Outcome {
            QString path;
        };
        Written written;
        written.path = "out/f.dbf";
        QVERIFY(written.succeeded());
        written.fail("Ошибка создания файла out/f.dbf", LongLogLines);
        QVERIFY(written.failed());
        QCOMPARE(written.path, "out/f.dbf");
        QCOMPARE(static_cast<const Outcome&>(written),
                 Outcome::failure("Ошибка создания файла out/f.dbf", LongLogLines, MainLogName));
        written.setOutcome(Outcome::reported());
        QVERIFY(written.failed() && !written.toShow());
    }

    void showAndLogKeepsAFolderPart() {
        TestProgramFolder folder;
        QTemporaryDir elsewhere;
        // A name with a folder part is used as given; only a bare name goes to the program folder.
        ShowAndLog("text", elsewhere.filePath("backup.log"), LogFlag);
        QVERIFY(QFile::exists(elsewhere.filePath("backup.log")));
        QVERIFY(!QFile::exists(folder.file("backup.log")));
    }

    void showAndLogKeepsAtMost500Lines() {
        TestProgramFolder folder;
        writeLines(folder.file("vulk.log"), 600);
        ShowAndLog("last", "vulk.log", LogFlag);
        const QStringList texts = folder.logTexts("vulk.log");
        QCOMPARE(texts.size(), 500);
        QCOMPARE(texts.first(), "line 102");
        QCOMPARE(texts.last(), "last");
    }

    // A batch of many lines: flushed every `flushEvery` lines (0: only at the end), the file
    // ends with the last `limit` lines of what it held and what was added, in their order,
    // each a stamped line; between flushes it never holds more than the margin over the
    // limit.
    void logBatchKeepsTheLastLinesInOrder_data() {
        QTest::addColumn<int>("linesBefore");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("flushEvery");
        QTest::addColumn<int>("limit");
        QTest::newRow("full log of a service, a line at a time") << 10000 << 700 << 1 << 10000;
        // 3000 is no multiple of 37: 81 flushes write 2997 lines, and finish() has to write the
        // other 3.
        QTest::newRow("full log, batches of 37 lines") << 10000 << 3000 << 37 << 10000;
        QTest::newRow("full log, more lines than the limit in batches")
            << 10000 << 25000 << 500 << 10000;
        // With flushEvery 0 everything waits in memory until finish(); 9000 is below the limit, so
        // no line may go missing.
        QTest::newRow("empty log, many lines at once, nothing lost") << 0 << 9000 << 0 << 10000;
        QTest::newRow("many lines at once past the limit") << 2000 << 30000 << 0 << 10000;
        QTest::newRow("small limit, margin of 100 lines") << 40 << 1000 << 13 << 50;
        QTest::newRow("log over the limit from an earlier writer, one line")
            << 700 << 1 << 1 << 500;
    }
    void logBatchKeepsTheLastLinesInOrder() {
        QFETCH(int, linesBefore);
        QFETCH(int, added);
        QFETCH(int, flushEvery);
        QFETCH(int, limit);
        TestProgramFolder folder;
        const QString log = folder.file("backup.log");
        writeLines(log, linesBefore);
        // Must agree with the margin the batch uses: a quarter of the limit, but at least 100.
        // That is 2500 for 10000, 125 for 500, and 100 for 50, where a quarter is only 12.
        const int margin = qMax(limit / 4, 100);
        int most = 0;
        int result = -1;
        {
            TLogBatch batch(log, limit);
            for (int i = 1; i <= added; ++i) {
                batch.add("added " + QString::number(i));
                if (flushEvery > 0 && i % flushEvery == 0) {
                    QVERIFY(batch.flush());
                    QCOMPARE(batch.pendingLines(), 0);
                    // Measured right after a flush, when the file is at its longest. Rows that
                    // never flush leave this at 0.
                    most = qMax(most, int(folder.lines("backup.log").size()));
                }
            }
            // Taken inside the block, since the batch is destroyed at its end; that destruction
            // must not change the finished log.
            result = batch.finish();
        }
        QStringList expected;
        for (int i = 1; i <= linesBefore; ++i) {
            expected << "line " + QString::number(i);
        }
        for (int i = 1; i <= added; ++i) {
            expected << "added " + QString::number(i);
        }
        // Keeps the tail of all the lines in order: 2000 + 30000 with a limit of 10000 drops
        // 22000, so the list starts at "added 20001". The type is spelled out because qMax needs
        // both arguments alike.
        expected = expected.mid(qMax<qsizetype>(0, expected.size() - limit));
        QCOMPARE(result, int(expected.size()));
        QCOMPARE(folder.logTexts("backup.log"), expected);
        QVERIFY2(most <= limit + margin, qPrintable(QString::number(most)));
        static const QRegularExpression stamped(
            "^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d -- added \\d+$");
        const QStringList lines = folder.lines("backup.log");
        QVERIFY2(stamped.match(lines.last()).hasMatch(), qPrintable(lines.last()));
        QVERIFY(FileBytes(log).endsWith("\r\n"));
    }

    // The file is read back at the first flush and when it has outgrown the limit by the
    // margin, not at every flush; finish() keeps the limit, counting the file itself, so a
    // line another writer added in between is counted too.
    void logBatchTrimsPastTheMarginAndAtTheEnd() {
        TestProgramFolder folder;
        const QString log = folder.file(MainLogName);
        writeLines(log, 150);
        TLogBatch batch(log, 100); // a margin of 100 lines
        batch.add("first");
        // 150 + 1 = 151 is within 100 + 100, yet the first flush reads the file and trims it to
        // 100 all the same.
        QVERIFY(batch.flush());
        QCOMPARE(folder.lines(MainLogName).size(), 100);
        for (int i = 0; i < 80; ++i) {
            batch.add("more " + QString::number(i));
        }
        QCOMPARE(folder.lines(MainLogName).size(), 100); // nothing written before the flush
        // 100 + 80 = 180 is within the margin, so the lines are only appended.
        QVERIFY(batch.flush());
        QCOMPARE(folder.lines(MainLogName).size(), 180);
        // Raises the file to 181 behind the batch's back, while the batch still counts 180. The
        // limit of 500 keeps this call from trimming.
        QCOMPARE(WriteLog(log, "another writer", 500), 181);
        for (int i = 80; i < 100; ++i) {
            batch.add("more " + QString::number(i));
        }
        QVERIFY(batch.flush()); // 200 by its own count: within the margin
        QCOMPARE(folder.lines(MainLogName).size(), 201);
        batch.add("two\nlines");
        // The line break makes two lines, so the batch counts 200 + 2 = 202, past 200, and trims
        // the 203 lines really there down to 100.
        QVERIFY(batch.flush()); // past the margin
        QCOMPARE(folder.lines(MainLogName).size(), 100);
        batch.add("last");
        QCOMPARE(batch.finish(), 100);
        const QStringList texts = folder.logTexts(MainLogName);
        QCOMPARE(texts.size(), 100);
        // Index 94 of 100 begins the last six lines. The extra parentheses keep the commas in the
        // braces from splitting the macro's arguments.
        QCOMPARE(texts.mid(94),
                 (QStringList{"more 97", "more 98", "more 99", "two", "lines", "last"}));
        QVERIFY(texts.contains("another writer"));
        QCOMPARE(batch.finish(), 100); // again: nothing more to do
    }

    void logBatchThatCannotWrite() {
        TestProgramFolder folder;
        const QString log = folder.file(MainLogName);
        writeLines(log, 3);
        const QByteArray before = FileBytes(log);
        {
            TLogBatch none(log, 0);
            // With a limit of 0 add() keeps nothing, so flush() has nothing to write and succeeds.
            none.add("not written");
            QCOMPARE(none.pendingLines(), 0);
            QVERIFY(none.flush());
            QCOMPARE(none.finish(), 0);
        }
        QCOMPARE(FileBytes(log), before);

        // A folder in the place of the file: the lines are lost without a message.
        TLogBatch lost(folder.path(), 10);
        lost.add("lost");
        // The failed flush returns false and also drops its lines: none wait for another try, so a
        // log that cannot be written does not pile up in memory.
        QVERIFY(!lost.flush());
        QCOMPARE(lost.pendingLines(), 0);
        QCOMPARE(lost.finish(), 0);
    }

    // A batch that goes out of scope writes what it holds and keeps the limit.
    void logBatchFinishesWhenDestroyed() {
        TestProgramFolder folder;
        writeLines(folder.file("restore.log"), 10000);
        {
            TLogBatch batch(folder.file("restore.log"), 10000);
            batch.add("gbak: finishing, closing, and going home");
        }
        const QStringList texts = folder.logTexts("restore.log");
        QCOMPARE(texts.size(), 10000);
        QCOMPARE(texts.first(), "line 2");
        QCOMPARE(texts.last(), "gbak: finishing, closing, and going home");
    }

    void statusGaugeFillsTheSecondPanel() {
        TStatusBar bar;
        bar.addPanel(50);
        bar.addPanel(50);
        // The size is set by hand because the bar is never shown, and the panel and gauge
        // positions follow from it.
        bar.resize(400, 20);
        QProgressBar* gauge = CreateStatusGauge(&bar, 1);
        QCOMPARE(gauge->parent(), &bar);
        QCOMPARE(gauge->minimum(), 0);
        // isVisible() would be false under a bar that is not shown; isHidden() tells only whether
        // the gauge itself was hidden.
        QVERIFY(!gauge->isHidden());
        // The last panel takes the rest of the bar instead of its own 50: 400 - 50 - 2 = 348,
        // which is also the gauge's width.
        QCOMPARE(bar.panelWidth(1), 400 - 50 - 2);
        QCOMPARE(gauge->geometry(), QRect(51, 2, 348, 18));
        // Deleting a child takes it off its parent's list, so the bar does not delete it again at
        // the end of the test.
        delete gauge;
    }
};

QTEST_MAIN(TestMessages)
#include "test_messages.moc"
