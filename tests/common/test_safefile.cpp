#include "FileSizeLimit.h"
#include "SafeFile_unit.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

Q_DECLARE_METATYPE(TSafeFile::Name)

class TestSafeFile : public QObject {
    Q_OBJECT

private:
    // Every entry of the folder, hidden ones too.
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Whether a write holds the lock of the file: another lock cannot be had.
    static bool heldByAWrite(const QString& path) { return !TPartFileLock(path).locked(); }
    // Sets the file's last change `secondsAgo` back.
    static bool age(const QString& path, int secondsAgo) {
        const timespec then{time(nullptr) - secondsAgo, 0};
        const timespec times[2] = {then, then};
        return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }
    static void names_data() {
        QTest::addColumn<TSafeFile::Name>("name");
        QTest::newRow("fixed .part name") << TSafeFile::Name::Fixed;
        QTest::newRow("unique .part name") << TSafeFile::Name::Unique;
    }

private slots:
    // The program writes the file: it goes under a ".part" name beside the final one, locked
    // while it is written, and takes the place of the earlier file in one step.
    void writtenFileTakesThePlaceOfTheEarlierOne_data() { names_data(); }
    void writtenFileTakesThePlaceOfTheEarlierOne() {
        QFETCH(TSafeFile::Name, name);
        TestProgramFolder folder;
        const QString path = folder.file("FRP00520240501.dbf");
        QVERIFY(WriteFileBytes(path, "earlier"));
        TSafeFile file(path, name);
        QVERIFY(file.create());
        if (name == TSafeFile::Name::Fixed) {
            QCOMPARE(file.writingPath(), path + ".part");
        } else {
            QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(path) +
                                        "\\.[A-Za-z0-9]{6}\\.part$")
                         .match(file.writingPath())
                         .hasMatch(),
                     qPrintable(file.writingPath()));
        }
        QVERIFY(file.write("new "));
        QVERIFY(file.write(QByteArray(100000, 'x')));
        QVERIFY(heldByAWrite(file.writingPath()));
        QCOMPARE(FileBytes(path), "earlier");

        QVERIFY(file.commit());
        QVERIFY(file.committed());
        QCOMPARE(file.failedStep(), TSafeFile::Step::None);
        QCOMPARE(FileBytes(path), "new " + QByteArray(100000, 'x'));
        QCOMPARE(entries(folder.path()), QStringList{"FRP00520240501.dbf"});
        QVERIFY(!heldByAWrite(path));
    }

    // Whatever the creation mask, nobody but the owner can read what is being written (the
    // settings carry the database password); the writer gives the file its mode.
    void fileBeingWrittenIsTheOwnersAlone_data() { names_data(); }
    void fileBeingWrittenIsTheOwnersAlone() {
        QFETCH(TSafeFile::Name, name);
        TestProgramFolder folder;
        const mode_t previous = umask(0);
        TSafeFile file(folder.file("tabelix.ini"), name);
        const bool created = file.create();
        umask(previous);
        QVERIFY(created);
        struct stat status {};
        QCOMPARE(stat(QFile::encodeName(file.writingPath()).constData(), &status), 0);
        QCOMPARE(int(status.st_mode & 0777), 0600);
        QCOMPARE(fchmod(file.handle(), 0640), 0);
        QVERIFY(file.write("[Init]\n"));
        QVERIFY(file.commit());
        QCOMPARE(stat(QFile::encodeName(folder.file("tabelix.ini")).constData(), &status), 0);
        QCOMPARE(int(status.st_mode & 0777), 0640);
    }

    // A write given up, or one whose object goes before it is complete, leaves the earlier
    // file byte for byte and nothing beside it.
    void unfinishedWriteLeavesTheEarlierFile_data() {
        QTest::addColumn<TSafeFile::Name>("name");
        QTest::addColumn<bool>("abandoned");
        QTest::newRow("fixed name, abandoned") << TSafeFile::Name::Fixed << true;
        QTest::newRow("fixed name, destroyed unfinished") << TSafeFile::Name::Fixed << false;
        QTest::newRow("unique name, abandoned") << TSafeFile::Name::Unique << true;
        QTest::newRow("unique name, destroyed unfinished") << TSafeFile::Name::Unique << false;
    }
    void unfinishedWriteLeavesTheEarlierFile() {
        QFETCH(TSafeFile::Name, name);
        QFETCH(bool, abandoned);
        TestProgramFolder folder;
        const QString path = folder.file("copy.rar");
        QVERIFY(WriteFileBytes(path, "earlier"));
        QString writing;
        {
            TSafeFile file(path, name);
            QVERIFY(file.create());
            writing = file.writingPath();
            QVERIFY(file.write("half of the n"));
            if (abandoned) {
                file.abandon();
                QVERIFY(!QFile::exists(writing));
                QVERIFY(!file.committed());
            }
        }
        QVERIFY(!QFile::exists(writing));
        QCOMPARE(FileBytes(path), "earlier");
        QCOMPARE(entries(folder.path()), QStringList{"copy.rar"});
    }

    // A disk that fills up while the file is written: the write says so with the system's
    // reason, the earlier file stays byte for byte and no part of the new one is left; the
    // next write that fits succeeds.
    void writePastTheSizeLimitKeepsTheEarlierFile_data() { names_data(); }
    void writePastTheSizeLimitKeepsTheEarlierFile() {
        QFETCH(TSafeFile::Name, name);
        TestProgramFolder folder;
        const QString path = folder.file("05032013tabelix.gbk");
        const QByteArray earlier(8 * 1024, 'e');
        QVERIFY(WriteFileBytes(path, earlier));
        const QByteArray later(64 * 1024, 'l');
        {
            TSafeFile file(path, name);
            FileSizeLimit full(16 * 1024);
            QVERIFY(full.active());
            QVERIFY(file.create());
            QVERIFY(!file.write(later));
            QCOMPARE(file.failedStep(), TSafeFile::Step::Write);
            QCOMPARE(file.reason(), QString::fromLocal8Bit(strerror(EFBIG)));
            QVERIFY(!file.commit());
            QVERIFY(!file.committed());
        }
        QCOMPARE(FileBytes(path), earlier);
        QCOMPARE(entries(folder.path()), QStringList{"05032013tabelix.gbk"});

        TSafeFile file(path, name);
        QVERIFY(file.create());
        QVERIFY(file.write(later));
        QVERIFY(file.commit());
        QCOMPARE(FileBytes(path), later);
    }

    // Failures of the steps around the writing: nothing is made where the folder is missing,
    // and a file that cannot take the final name (a folder stands there) is removed.
    void failedCreateAndRename() {
        TestProgramFolder folder;
        TSafeFile missing(folder.file("no such folder/book.xlsx"));
        QVERIFY(!missing.create());
        QCOMPARE(missing.failedStep(), TSafeFile::Step::Create);
        QCOMPARE(missing.reason(), QString::fromLocal8Bit(strerror(ENOENT)));

        QVERIFY(QDir(folder.path()).mkpath("book.xlsx/inside"));
        TSafeFile blocked(folder.file("book.xlsx"));
        QVERIFY(blocked.create());
        QVERIFY(blocked.write("package"));
        QVERIFY(!blocked.commit());
        QCOMPARE(blocked.failedStep(), TSafeFile::Step::Rename);
        QVERIFY(!blocked.reason().isEmpty());
        QCOMPARE(entries(folder.path()), QStringList{"book.xlsx"});
        QVERIFY(QDir(folder.file("book.xlsx/inside")).exists());
    }

    // Another party (the engine, the DBF library, libzip) writes the ".part" file: a leftover
    // of that name goes first, the finished file is locked while the program holds it, and
    // then put in place.
    void fileWrittenByAnotherPartyIsPutInPlace() {
        TestProgramFolder folder;
        const QString path = folder.file("FRP00520240501.dbf");
        QVERIFY(WriteFileBytes(path, "earlier"));
        QVERIFY(WriteFileBytes(path + ".part", "what a killed write left"));
        TSafeFile file(path);
        file.prepareForWriter();
        QCOMPARE(file.writingPath(), path + ".part");
        QVERIFY(!QFile::exists(file.writingPath()));

        QVERIFY(WriteFileBytes(file.writingPath(), "written by the library"));
        QVERIFY(file.lock());
        QVERIFY(heldByAWrite(file.writingPath()));
        QCOMPARE(FileBytes(path), "earlier");
        QVERIFY(file.commit());
        QCOMPARE(FileBytes(path), "written by the library");
        QCOMPARE(entries(folder.path()), QStringList{"FRP00520240501.dbf"});
        QVERIFY(!heldByAWrite(path));
    }

    // The other party failed: what it left goes, the earlier file stays. A party that made no
    // file leaves nothing to put in place.
    void failedWriteOfAnotherParty() {
        TestProgramFolder folder;
        const QString path = folder.file("05032013tabelix.gbk");
        QVERIFY(WriteFileBytes(path, "earlier"));
        {
            TSafeFile file(path);
            file.prepareForWriter();
            QVERIFY(WriteFileBytes(file.writingPath(), "cut sh"));
        }
        QCOMPARE(entries(folder.path()), QStringList{"05032013tabelix.gbk"});

        TSafeFile none(path);
        none.prepareForWriter();
        QVERIFY(!none.lock());
        QVERIFY(!none.commit());
        QCOMPARE(none.failedStep(), TSafeFile::Step::Rename);
        QCOMPARE(none.reason(), QString::fromLocal8Bit(strerror(ENOENT)));
        QCOMPARE(FileBytes(path), "earlier");
    }

    // Leftover ".part" files of the folder go, except one a running write holds (however long
    // ago it last wrote), one changed lately (a write that has not taken its lock yet, or the
    // engine's, which takes none) and any other file; subfolders are not looked into.
    void leftoversGoButNotARunningWrite() {
        TestProgramFolder folder;
        QVERIFY(QDir(folder.path()).mkdir("sub"));
        const int old = StalePartSeconds + 60;
        QVERIFY(WriteLeftoverFile(folder.file("FRP00520240401.dbf.part"), "cut", old));
        QVERIFY(WriteLeftoverFile(folder.file("FRP00520240301.dbf.aBcDeF.part"), "cut", old));
        QVERIFY(WriteLeftoverFile(folder.file("01032025tabelix.gbk.part"), "engine", 0));
        QVERIFY(WriteLeftoverFile(folder.file("FRP00520240201.dbf"), "sent", old));
        QVERIFY(WriteLeftoverFile(folder.file("sub/deeper.dbf.part"), "cut", old));
        TSafeFile running(folder.file("FRP00720240501.dbf"), TSafeFile::Name::Unique);
        QVERIFY(running.create());
        QVERIFY(running.write("running"));
        QVERIFY(age(running.writingPath(), old));

        TSafeFile file(folder.file("FRP00520240501.dbf"));
        file.removeLeftovers();
        QStringList expected{"01032025tabelix.gbk.part", "FRP00520240201.dbf", "sub",
                             QFileInfo(running.writingPath()).fileName()};
        expected.sort();
        QCOMPARE(entries(folder.path()), expected);
        QVERIFY(QFile::exists(folder.file("sub/deeper.dbf.part")));
        QVERIFY(running.commit());
        QCOMPARE(FileBytes(folder.file("FRP00720240501.dbf")), "running");
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "test_safefile.moc"
