#include "Archive_unit.h"
#include "FileSizeLimit.h"
#include "Messages_unit.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>
#include <sys/stat.h>

class TestArchive : public QObject {
    Q_OBJECT

private:
    static void makeArchiveRoots(const TestProgramFolder& folder) {
        QVERIFY(QDir(folder.path()).mkpath("arh/out"));
        QVERIFY(QDir(folder.path()).mkpath("arh/in"));
    }
    // Sets the last change of `path` to `time` of today, as if the copy was made then.
    static bool SetLastChange(const QString& path, const QTime& time) {
        return ::SetLastChange(path, QDateTime(Today(), time));
    }

private slots:
    // The source lies in out/sub, yet the copy must land directly in the day's folder: only the
    // file name is taken over, not the source's own folders. Listing each level in turn also
    // catches an extra folder beside the expected one. Month and day are padded to two digits, so
    // 1 January 2025 gives 2025/01/01.
    void dayFolderLevels() {
        TestProgramFolder folder;
        makeArchiveRoots(folder);
        QVERIFY(QDir(folder.path()).mkpath("out/sub"));
        const QString source = folder.file("out/sub/FRP00520250101.dbf");
        QVERIFY(WriteFileBytes(source, "exchange file"));

        ArchiveCopy(source, "out", QDate(2025, 1, 1));

        QCOMPARE(QDir(folder.file("arh/out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{"2025"});
        QCOMPARE(QDir(folder.file("arh/out/2025")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{"01"});
        QCOMPARE(QDir(folder.file("arh/out/2025/01")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{"01"});
        QCOMPARE(QDir(folder.file("arh/out/2025/01/01")).entryList(QDir::Files),
                 QStringList{"FRP00520250101.dbf"});
        QCOMPARE(FileBytes(folder.file("arh/out/2025/01/01/FRP00520250101.dbf")), "exchange file");
        // Archiving copies and does not move, so the source must still be there.
        QVERIFY(QFile::exists(source));
    }

    void todaysFolders_data() {
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<QString>("root");
        QTest::newRow("outgoing") << true << "arh/out/";
        QTest::newRow("incoming") << false << "arh/in/";
    }
    void todaysFolders() {
        QFETCH(bool, outgoing);
        QFETCH(QString, root);
        TestProgramFolder folder;
        makeArchiveRoots(folder);
        const QString source = folder.file("rp_trep.dbf");
        const auto archive = [&] { outgoing ? ArchiveOutgoing(source) : ArchiveIncoming(source); };
        const QString copy = folder.file(root + Today().toString("yyyy/MM/dd") + "/rp_trep.dbf");

        QVERIFY(WriteFileBytes(source, "earlier"));
        archive();
        QCOMPARE(FileBytes(copy), "earlier");
        // The same file twice on one day: the later copy takes the bare name, the earlier one
        // stays beside it under the time it was made.
        QVERIFY(SetLastChange(copy, QTime(9, 15, 7)));
        QVERIFY(WriteFileBytes(source, "later"));
        archive();
        QCOMPARE(FileBytes(copy), "later");
        QCOMPARE(QFileInfo(copy).dir().entryList(QDir::Files),
                 (QStringList{"rp_trep.dbf", "rp_trep_09-15-07.dbf"}));
        QCOMPARE(FileBytes(QFileInfo(copy).dir().filePath("rp_trep_09-15-07.dbf")), "earlier");
        QCOMPARE(QDir(folder.file(outgoing ? "arh/in" : "arh/out"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Every copy of a day that differs from the one after it is kept; the same bytes again
    // make no second copy. Copies made in one second are told apart by a number.
    void everyDifferentCopyIsKept_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("sent"); // the bytes of each send, in order
        QTest::addColumn<QStringList>("kept"); // the day's folder afterwards, by name
        QTest::newRow("the same bytes twice")
            << "FRP00520240501.dbf" << QStringList{"summary", "summary"}
            << QStringList{"FRP00520240501.dbf=summary"};
        // Each send is compared with the latest copy only. The second send moves "summary" to
        // _10-00-00 and the third moves "one form" to _10-00-00_2, since that second is already
        // taken. The third "summary" is stored again although the same bytes lie under _10-00-00,
        // because the copy just before it was different.
        QTest::newRow("summary, then one form, then the summary again")
            << "FRP00520240501.dbf" << QStringList{"summary", "one form", "summary"}
            << QStringList{"FRP00520240501.dbf=summary", "FRP00520240501_10-00-00.dbf=summary",
                           "FRP00520240501_10-00-00_2.dbf=one form"};
        QTest::newRow("a packed file")
            << "FRP00520240501.rar" << QStringList{"first", "second"}
            << QStringList{"FRP00520240501.rar=second", "FRP00520240501_10-00-00.rar=first"};
        // Without an extension the time goes at the very end of the name instead of before the
        // dot.
        QTest::newRow("a name without an extension")
            << "FRP" << QStringList{"first", "second"}
            << QStringList{"FRP=second", "FRP_10-00-00=first"};
    }
    void everyDifferentCopyIsKept() {
        QFETCH(QString, name);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, kept);
        TestProgramFolder folder;
        makeArchiveRoots(folder);
        const QString source = folder.file(name);
        const QString day = folder.file("arh/out/2024/05/06");
        for (const QString& bytes : sent) {
            QVERIFY(WriteFileBytes(source, bytes.toUtf8()));
            QString error;
            QVERIFY2(ArchiveCopy(source, "out", QDate(2024, 5, 6), &error), qPrintable(error));
            // every copy of this day made at ten o'clock
            QVERIFY(SetLastChange(day + "/" + name, QTime(10, 0)));
        }
        QStringList found;
        // Hidden entries are listed too, so a temporary file left behind under a dotted name would
        // show up as an extra element. Each element joins name and content, so one comparison
        // checks both.
        for (const QString& file : QDir(day).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            found << file + "=" + QString::fromUtf8(FileBytes(day + "/" + file));
        }
        QCOMPARE(found, kept);
    }

    // With arh present but arh/out absent the copy has to fail and name the folder it lacks.
    // Creating the root instead would hide a wrongly set up program folder, so arh must still be
    // empty afterwards.
    void missingArchiveRootMakesNothing() {
        TestProgramFolder folder;
        QVERIFY(QDir(folder.path()).mkdir("arh"));
        QVERIFY(WriteFileBytes(folder.file("a.dbf"), "x"));
        QString error;
        QVERIFY(!ArchiveCopy(folder.file("a.dbf"), "out", QDate(2025, 3, 5), &error));
        QVERIFY2(error.contains("arh/out"), qPrintable(error));
        QCOMPARE(QDir(folder.file("arh")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A copy that fails half-way (a full disk; a source that cannot be read, which stops root
    // too) leaves the day's earlier copy as it was and nothing beside it; the next copy that
    // succeeds takes its name, and the earlier one is kept beside it.
    void failedCopyKeepsTheEarlierCopy_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("disk full") << QString() << true;
        // This file opens normally, but reading from its start fails because address zero is not
        // mapped. The failure thus comes after the opening and does not depend on permissions.
        QTest::newRow("source that cannot be read") << "/proc/self/mem" << false;
    }
    void failedCopyKeepsTheEarlierCopy() {
        QFETCH(QString, source);
        QFETCH(bool, diskFull);
        TestProgramFolder folder;
        makeArchiveRoots(folder);
        // A row cannot name a file in the temporary folder, which exists only once the test body
        // runs, so the disk-full row leaves the path to be filled in here.
        if (source.isEmpty()) {
            source = folder.file("FRP00520240501.dbf");
        }
        const QString day = folder.file("arh/out/2024/03/05");
        const QString copy = day + "/" + QFileInfo(source).fileName();
        QVERIFY(QDir().mkpath(day));
        QVERIFY(WriteFileBytes(copy, "earlier copy"));
        const QByteArray later(256 * 1024, 'x');
        QString error;
        if (diskFull) {
            // The source has to be written before the limit is set: at 256 KiB it is itself four
            // times the 64 KiB allowed, and the limit holds for the whole process. The copy then
            // breaks off part of the way through.
            QVERIFY(WriteFileBytes(source, later));
            // The limit lasts until the end of this block, which is what lets the repeated copy
            // further down succeed. A write beyond it reports EFBIG, hence the reason expected in
            // the message.
            FileSizeLimit full(64 * 1024);
            QVERIFY(full.active());
            QVERIFY(!ArchiveCopy(source, "out", QDate(2024, 3, 5), &error));
            QVERIFY2(error.contains(QString::fromLocal8Bit(strerror(EFBIG))), qPrintable(error));
        } else {
            QVERIFY(!ArchiveCopy(source, "out", QDate(2024, 3, 5), &error));
            QVERIFY2(error.contains(source), qPrintable(error));
        }
        QCOMPARE(FileBytes(copy), "earlier copy");
        QCOMPARE(QDir(day).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(copy).fileName()});

        // Only the disk-full row can be repeated with success; the other source stays unreadable.
        // The earlier copy is dated 08:00:00 first, so that its later name is known.
        if (diskFull) {
            QVERIFY(SetLastChange(copy, QTime(8, 0)));
            QVERIFY(ArchiveCopy(source, "out", QDate(2024, 3, 5)));
            QCOMPARE(FileBytes(copy), later);
            QCOMPARE(QDir(day).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     (QStringList{"FRP00520240501.dbf", "FRP00520240501_08-00-00.dbf"}));
            QCOMPARE(FileBytes(day + "/FRP00520240501_08-00-00.dbf"), "earlier copy");
        }
    }

    // A temporary file of the program is removed only when no write owns it: not locked by
    // its writer, and not changed lately (a write of the database server takes no lock of
    // ours). Files of other names stay, ".part" at their end or not.
    void stalePartFiles() {
        TestProgramFolder folder;
        QVERIFY(QDir().mkpath(folder.file("a/b")));
        // An old file is made one minute older than StalePartSeconds, just past the age at which
        // the cleanup may take it; a new one gets age 0 and must survive.
        const auto make = [&](const QString& name, bool old) {
            return WriteLeftoverFile(folder.file(name), "part", old ? StalePartSeconds + 60 : 0);
        };
        const QString left = "left.dbf.tabelix-4242-aB3dE9.part";
        const QString running = "running.dbf.tabelix-4243-aB3dE9.part";
        const QString fresh = "fresh.gbk.tabelix-4244-aB3dE9.part";
        const QString deeper = "a/b/deeper.dbf.tabelix-4245-aB3dE9.part";
        QVERIFY(make(left, true));
        QVERIFY(make(running, true));
        QVERIFY(make(fresh, false));
        QVERIFY(make("kept.dbf", true));
        QVERIFY(make("users.dbf.part", true));
        QVERIFY(make(deeper, true));
        TPartFileLock writer(folder.file(running));
        QVERIFY(writer.locked());
        // A second lock is refused even within one process. The cleanup called below runs in this
        // same process, so without that it would not notice that the file is in use.
        QVERIFY(!TPartFileLock(folder.file(running)).locked());

        // Without the second argument only the folder itself is cleaned, so the equally old file
        // in a/b stays until the call that passes true.
        RemoveStalePartFiles(folder.path());
        QVERIFY(!QFile::exists(folder.file(left)));
        QVERIFY(QFile::exists(folder.file(running)));
        QVERIFY(QFile::exists(folder.file(fresh)));
        QVERIFY(QFile::exists(folder.file("kept.dbf")));
        QVERIFY(QFile::exists(folder.file(deeper)));
        RemoveStalePartFiles(folder.path(), true);
        QVERIFY(!QFile::exists(folder.file(deeper)));
        // Nothing but the lock protected this file: it is old enough and has the right form of
        // name, so the next cleanup after the release removes it.
        writer.release();
        RemoveStalePartFiles(folder.path());
        QVERIFY(!QFile::exists(folder.file(running)));
        QVERIFY(QFile::exists(folder.file("users.dbf.part")));
    }

    // The copy has the permissions of the file it copies, as a plain file copy gives.
    void copyKeepsThePermissions() {
        TestProgramFolder folder;
        makeArchiveRoots(folder);
        const QString source = folder.file("FRP.rar");
        QVERIFY(WriteFileBytes(source, "packed"));
        // A new file usually gets 0644 or 0600, so 0640 on the copy can only have come from the
        // source.
        QCOMPARE(chmod(QFile::encodeName(source).constData(), 0640), 0);
        ArchiveCopy(source, "out", QDate(2024, 3, 5));
        struct stat status {};
        QCOMPARE(
            stat(QFile::encodeName(folder.file("arh/out/2024/03/05/FRP.rar")).constData(), &status),
            0);
        QCOMPARE(int(status.st_mode & 0777), 0640);
    }

    // A missing source is no reason to touch what is already archived: the copy of 5 March keeps
    // its bytes. For 6 March the folder is still created but stays empty, so the day's folder is
    // made even when there is nothing to put in it.
    void missingSourceMakesFoldersAndKeepsAnEarlierCopy() {
        TestProgramFolder folder;
        makeArchiveRoots(folder);
        const QString source = folder.file("FRP.rar");
        QVERIFY(WriteFileBytes(source, "first packing"));
        ArchiveCopy(source, "out", QDate(2024, 3, 5));
        QFile::remove(source);
        ArchiveCopy(source, "out", QDate(2024, 3, 5));
        ArchiveCopy(source, "out", QDate(2024, 3, 6));
        QCOMPARE(FileBytes(folder.file("arh/out/2024/03/05/FRP.rar")), "first packing");
        QVERIFY(QDir(folder.file("arh/out/2024/03/06")).exists());
        QVERIFY(QDir(folder.file("arh/out/2024/03/06")).isEmpty());
    }

    void splitCommandLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("blanks separate")
            << "rar a  -ep x.rar\tx.dbf" << QStringList{"rar", "a", "-ep", "x.rar", "x.dbf"};
        QTest::newRow("quotes group blanks and go")
            << "\"/home/user/my prog/rar\" a \"out/x y.rar\""
            << QStringList{"/home/user/my prog/rar", "a", "out/x y.rar"};
        QTest::newRow("quoted part inside a word")
            << "-o\"my file\".txt" << QStringList{"-omy file.txt"};
        // Empty quotes have to survive as a word of their own; dropping them would shift every
        // later argument by one place.
        QTest::newRow("empty quotes are an empty word")
            << "prog \"\" x" << QStringList{"prog", "", "x"};
        QTest::newRow("unclosed quote runs to the end")
            << "prog \"a b" << QStringList{"prog", "a b"};
        QTest::newRow("blanks only") << "   " << QStringList();
    }
    void splitCommandLine() {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(SplitCommandLine(line), words);
    }

    void runAndWait_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("wait");
        QTest::addColumn<int>("result");
        QTest::newRow("exit code 0 logs nothing") << QByteArray("exit 0") << true << 0;
        QTest::newRow("exit code 3 goes to vulk.log") << QByteArray("exit 3") << true << 3;
        // The same script as in the row above exits with 3, but a caller that does not wait gets 0
        // and no log line, since the code is not known when the call returns.
        QTest::newRow("without waiting the exit code is not seen")
            << QByteArray("exit 3") << false << 0;
    }
    void runAndWait() {
        QFETCH(QByteArray, script);
        QFETCH(bool, wait);
        QFETCH(int, result);
        TestProgramFolder folder;
        const QString program = folder.file("rar");
        QVERIFY(WriteExecutable(program, script));

        QCOMPARE(RunAndWait(program, "a x.rar x.dbf", wait, 1), result);

        // A program that ran but ended with a code other than 0 is reported in vulk.log, with the
        // full command and the code. The main log stays empty and no message is shown to the user.
        const QStringList expected =
            result == 0 ? QStringList()
                        : QStringList{"!!! ОШИБКА выполнения команды " + program +
                                      " a x.rar x.dbf; код ошибки " + QString::number(result)};
        QCOMPARE(folder.logTexts("vulk.log"), expected);
        QCOMPARE(folder.lines(MainLogName), QStringList());
        QVERIFY(folder.ui().messages.isEmpty());
    }

    // The program gets its words as the caller quoted them, and the call returns only after
    // the program has ended.
    void quotedPathsAndWaiting() {
        TestProgramFolder folder;
        QVERIFY(QDir(folder.path()).mkdir("my tools"));
        const QString program = folder.file("my tools/recover.sh");
        // The half-second sleep comes before the output, so a call that returned early would find
        // no arguments.txt. The script writes the number of its words and then each on its own
        // line; the 3 proves that "new file.gdb" arrived as one word.
        QVERIFY(WriteExecutable(
            program,
            "sleep 0.5\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/../arguments.txt\""));
        const QString parameters = "\"" + folder.file("tabelix.gdb") + "\" -v \"new file.gdb\"";

        QCOMPARE(RunAndWait("\"" + program + "\"", parameters, true, 1), 0);

        QCOMPARE(folder.lines("arguments.txt"),
                 (QStringList{"3", folder.file("tabelix.gdb"), "-v", "new file.gdb"}));
    }

    void programStartedWithoutWaiting() {
        TestProgramFolder folder;
        const QString program = folder.file("pack.sh");
        QVERIFY(WriteExecutable(program, "echo done > \"$(dirname \"$0\")/done.txt\""));
        QCOMPARE(RunAndWait(program, "", false, 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(folder.lines("done.txt"), QStringList{"done"}, 60000);
    }

    void programThatCannotStart_data() {
        QTest::addColumn<bool>("wait");
        QTest::newRow("waited for") << true;
        QTest::newRow("not waited for") << false;
    }
    void programThatCannotStart() {
        QFETCH(bool, wait);
        TestProgramFolder folder;
        // The path is never created, so the start itself fails. That gives -99 whether or not the
        // caller waits, and two lines in the main log instead of one in vulk.log.
        const QString program = folder.file("rar");
        QCOMPARE(RunAndWait(program, "a x.rar", wait, 1), -99);

        const QStringList texts = folder.logTexts(MainLogName);
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], "!!! ОШИБКА запуска процесса.");
        const QString prefix = "!!! ОШИБКА выполнения команды " + program + " a x.rar; код ошибки ";
        // After the prefix come "-99 (" with five characters and ")" with one, so a text longer
        // than the prefix plus 6 has a non-empty reason between the brackets.
        QVERIFY2(texts[1].startsWith(prefix + "-99 (") && texts[1].endsWith(")") &&
                     texts[1].size() > prefix.size() + 6,
                 qPrintable(texts[1]));
        QCOMPARE(folder.lines("vulk.log"), QStringList());
        QVERIFY(folder.ui().messages.isEmpty());
    }

    // Which files may be run for the user: the file and every folder above it root's or the
    // user's and writable by nobody else; above the file's own folder a sticky folder (as
    // /tmp) will do. A link is judged, and run, by what it leads to; a file that is not there
    // by the folder that would hold it; a bare name by what the PATH finds.
    void whatOthersMayChange_data() {
        QTest::addColumn<QString>("layout"); // what the test makes, see below
        QTest::addColumn<QString>("named");  // the path judged, relative to the test folder
        QTest::addColumn<QString>("real");   // the file to run; "=": the path itself
        QTest::addColumn<QString>("reason"); // the start of the refusal; empty: it may run
        QTest::newRow("the user's own") << "own"
                                        << "own/tool"
                                        << "=" << QString();
        QTest::newRow("a sticky folder above its own") << "sticky/own"
                                                       << "sticky/own/tool"
                                                       << "=" << QString();
        QTest::newRow("in a sticky folder itself") << "sticky"
                                                   << "sticky/tool"
                                                   << "="
                                                   << "в папку <folder>/sticky могут писать";
        QTest::newRow("a link to a program of root's in a folder others may write")
            << "shared-link"
            << "shared/tool"
            << "/usr/bin/true" << QString();
        QTest::newRow("not there, in a folder of the user's") << ""
                                                              << "own/tool"
                                                              << "=" << QString();
        QTest::newRow("not there, where others could make its folder")
            << "shared"
            << "shared/sub/tool"
            << "="
            << "в папку <folder>/shared могут писать";
    }
    void whatOthersMayChange() {
        QFETCH(QString, layout);
        QFETCH(QString, named);
        QFETCH(QString, real);
        QFETCH(QString, reason);
        TestProgramFolder folder;
        const auto folderOf = [&](const QString& name, mode_t mode) {
            QVERIFY(QDir().mkpath(folder.file(name)));
            QCOMPARE(chmod(QFile::encodeName(folder.file(name)).constData(), mode), 0);
        };
        QVERIFY(QDir().mkpath(folder.file("own")));
        if (layout == "own") {
            QVERIFY(WriteExecutable(folder.file("own/tool"), "exit 0"));
        } else if (layout.startsWith("sticky")) {
            folderOf("sticky", 01777);
            if (layout == "sticky/own") {
                folderOf("sticky/own", 0700);
            }
            QVERIFY(WriteExecutable(folder.file(layout + "/tool"), "exit 0"));
        } else if (layout.startsWith("shared")) {
            folderOf("shared", 0777);
            if (layout == "shared-link") {
                QVERIFY(QFile::link("/bin/true", folder.file("shared/tool")));
            }
        }
        QString resolved;
        const QString said = ChangeableByOthers(folder.file(named), &resolved);
        QVERIFY2(reason.isEmpty()
                     ? said.isEmpty()
                     : said.startsWith(QString(reason).replace("<folder>", folder.path())),
                 qPrintable(said));
        QCOMPARE(resolved, real == "=" ? folder.file(named) : real);
    }

    void programOnThePath() {
        QString real;
        QCOMPARE(ProgramChangeableByOthers("sh", &real), QString());
        QCOMPARE(real, QFileInfo(QStandardPaths::findExecutable("sh")).canonicalFilePath());
        QCOMPARE(ProgramChangeableByOthers("no-such-program-of-tabelix", &real), QString());
        QCOMPARE(real, QString("no-such-program-of-tabelix"));
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display. The class is declared
// in a source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
