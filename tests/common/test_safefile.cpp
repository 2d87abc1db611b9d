#include "FileSizeLimit.h"
#include "LockHolder.h"
#include "PrintTemplates_unit.h"
#include "SafeFile_unit.h"
#include "Spreadsheet_unit.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(LockHolder::Kind)

namespace {

// Every entry of the folder, hidden ones too.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether a write holds the lock of the file: another lock cannot be had.
bool HeldByAWrite(const QString& path) {
    return !TPartFileLock(path).locked();
}

// Sets the last change of the file (or folder, or link itself) `secondsAgo` back.
bool Age(const QString& path, int secondsAgo) {
    const timespec then{time(nullptr) - secondsAgo, 0};
    const timespec times[2] = {then, then};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

// The temporary name the program gives a write of `path` made by the process `pid`.
QRegularExpression TemporaryNameOf(const QString& path, const QString& pid = "[0-9]+") {
    return QRegularExpression("^" + QRegularExpression::escape(path) + "\\.tabelix-" + pid +
                              "-[A-Za-z0-9]{6}\\.part$");
}

const int Old = StalePartSeconds + 60;

// The second program of the tests: safefile_writer, started and spoken to through its input.
class SecondWriter {
public:
    SecondWriter(const QString& mode, const QString& path, const QString& text) {
        process_.start(SAFEFILE_WRITER, {mode, path, text});
        if (process_.waitForStarted(60000) && process_.waitForReadyRead(60000)) {
            writingPath_ = QString::fromUtf8(process_.readLine()).trimmed();
        }
    }
    ~SecondWriter() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(60000)) {
            process_.kill();
            process_.waitForFinished(60000);
        }
    }
    SecondWriter(const SecondWriter&) = delete;
    SecondWriter& operator=(const SecondWriter&) = delete;

    // The temporary file it writes, once it has written it.
    const QString& writingPath() const { return writingPath_; }
    // Puts its file in place: what it says then.
    QString commit() {
        process_.write("commit\n");
        process_.closeWriteChannel();
        process_.waitForFinished(60000);
        return QString::fromUtf8(process_.readAll()).trimmed();
    }
    // A kill in the middle of the write.
    void kill() {
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(60000);
    }

private:
    QProcess process_;
    QString writingPath_;
};

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT

private slots:
    // The program writes the file: it goes under a temporary name of its own beside the final
    // one, locked while it is written, and takes the place of the earlier file in one step.
    // Only a plain file opens; whatever else stands under the name is refused at once, said
    // for what it is, and never waited on (a pipe that nobody serves would hold a read or a
    // write for ever).
    void onlyAPlainFileOpens_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("followLink");
        QTest::addColumn<QString>("reason"); // empty: it opens
        const QString pipe = "это именованный канал, а не обычный файл";
        QTest::newRow("a plain file") << "plain" << O_RDONLY << false << "";
        QTest::newRow("a plain file appended to")
            << "plain" << (O_WRONLY | O_APPEND) << false << "";
        QTest::newRow("a new file") << "new" << (O_WRONLY | O_CREAT) << false << "";
        QTest::newRow("a link followed") << "link" << O_RDONLY << true << "";
        QTest::newRow("a link not followed")
            << "link" << O_RDONLY << false << "это символическая ссылка, а не обычный файл";
        QTest::newRow("a pipe read") << "pipe" << O_RDONLY << true << pipe;
        QTest::newRow("a pipe written")
            << "pipe" << (O_WRONLY | O_APPEND | O_CREAT) << true << pipe;
        QTest::newRow("a pipe read and written") << "pipe" << O_RDWR << true << pipe;
        QTest::newRow("a link to a pipe") << "link to pipe" << O_RDONLY << true << pipe;
        QTest::newRow("a device") << "device" << O_RDONLY << true
                                  << "это устройство, а не обычный файл";
        QTest::newRow("a socket") << "socket" << (O_WRONLY | O_APPEND) << true
                                  << "это сокет, а не обычный файл";
        QTest::newRow("a folder") << "folder" << O_RDONLY << true << "это папка, а не обычный файл";
    }
    void onlyAPlainFileOpens() {
        QFETCH(QString, name);
        QFETCH(int, flags);
        QFETCH(bool, followLink);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const auto native = [&](const char* entry) {
            return QFile::encodeName(dir.filePath(entry));
        };
        QVERIFY(WriteFileBytes(dir.filePath("plain"), "text"));
        QCOMPARE(mkfifo(native("pipe").constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath("plain"), dir.filePath("link")));
        QVERIFY(QFile::link(dir.filePath("pipe"), dir.filePath("link to pipe")));
        QVERIFY(QFile::link("/dev/zero", dir.filePath("device")));
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, native("socket").constData(), sizeof address.sun_path);
        QVERIFY(listening >= 0 &&
                bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);

        QString why;
        const int fd = OpenRegularFile(dir.filePath(name), flags, &why, followLink);
        const int error = errno;
        close(listening);
        if (reason.isEmpty()) {
            QVERIFY2(fd >= 0, qPrintable(why));
            QCOMPARE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            QVERIFY(fcntl(fd, F_GETFD) & FD_CLOEXEC);
            close(fd);
            return;
        }
        QCOMPARE(fd, -1);
        QCOMPARE(error, EINVAL);
        QCOMPARE(why, reason);
        struct stat status {};
        QCOMPARE(lstat(native("pipe").constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
    }

    void writtenFileTakesThePlaceOfTheEarlierOne() {
        TestProgramFolder folder;
        const QString path = folder.file("FRP00520240501.dbf");
        QVERIFY(WriteFileBytes(path, "earlier"));
        TSafeFile file(path);
        QVERIFY(file.create());
        QVERIFY2(
            TemporaryNameOf(path, QString::number(getpid())).match(file.writingPath()).hasMatch(),
            qPrintable(file.writingPath()));
        QVERIFY(IsTemporaryFileName(QFileInfo(file.writingPath()).fileName()));
        QVERIFY(file.write("new "));
        QVERIFY(file.write(QByteArray(100000, 'x')));
        QVERIFY(HeldByAWrite(file.writingPath()));
        QCOMPARE(FileBytes(path), "earlier");

        QVERIFY(file.commit());
        QVERIFY(file.committed());
        QCOMPARE(file.failedStep(), TSafeFile::Step::None);
        QCOMPARE(FileBytes(path), "new " + QByteArray(100000, 'x'));
        QCOMPARE(Entries(folder.path()), QStringList{"FRP00520240501.dbf"});
        QVERIFY(!HeldByAWrite(path));
    }

    // Whatever the creation mask, nobody but the owner can read what is being written (the
    // settings carry the database password); the writer gives the file its mode.
    void fileBeingWrittenIsTheOwnersAlone() {
        TestProgramFolder folder;
        const mode_t previous = umask(0);
        TSafeFile file(folder.file("tabelix.ini"));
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
        QTest::addColumn<bool>("abandoned");
        QTest::newRow("abandoned") << true;
        QTest::newRow("destroyed unfinished") << false;
    }
    void unfinishedWriteLeavesTheEarlierFile() {
        QFETCH(bool, abandoned);
        TestProgramFolder folder;
        const QString path = folder.file("copy.rar");
        QVERIFY(WriteFileBytes(path, "earlier"));
        QString writing;
        {
            TSafeFile file(path);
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
        QCOMPARE(Entries(folder.path()), QStringList{"copy.rar"});
    }

    // A write killed half-way leaves the earlier file byte for byte; what it left is the
    // program's own temporary file, which the next sweep removes once it has stood unchanged
    // for the age limit (its lock went with the killed program).
    void killedWriteLeavesTheEarlierFile() {
        TestProgramFolder folder;
        const QString path = folder.file("05032013tabelix.gbk");
        QVERIFY(WriteFileBytes(path, "earlier"));
        SecondWriter killed("write", path, "half of the n");
        QVERIFY2(TemporaryNameOf(path).match(killed.writingPath()).hasMatch(),
                 qPrintable(killed.writingPath()));
        killed.kill();
        QCOMPARE(FileBytes(path), "earlier");
        QCOMPARE(FileBytes(killed.writingPath()), "half of the n");

        RemoveStalePartFiles(folder.path());
        QVERIFY(QFile::exists(killed.writingPath())); // it may still be written, for all we know
        QVERIFY(Age(killed.writingPath(), Old));
        RemoveStalePartFiles(folder.path());
        QCOMPARE(Entries(folder.path()), QStringList{"05032013tabelix.gbk"});
        QCOMPARE(FileBytes(path), "earlier");
    }

    // A disk that fills up while the file is written: the write says so with the system's
    // reason, the earlier file stays byte for byte and no part of the new one is left; the
    // next write that fits succeeds.
    void writePastTheSizeLimitKeepsTheEarlierFile() {
        TestProgramFolder folder;
        const QString path = folder.file("05032013tabelix.gbk");
        const QByteArray earlier(8 * 1024, 'e');
        QVERIFY(WriteFileBytes(path, earlier));
        const QByteArray later(64 * 1024, 'l');
        {
            TSafeFile file(path);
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
        QCOMPARE(Entries(folder.path()), QStringList{"05032013tabelix.gbk"});

        TSafeFile file(path);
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
        QCOMPARE(Entries(folder.path()), QStringList{"book.xlsx"});
        QVERIFY(QDir(folder.file("book.xlsx/inside")).exists());
    }

    // Another party (the engine, the DBF library) writes the temporary file under a name of
    // this write's own: a file that happens to stand under the final name + ".part" is nobody's
    // business of this write and stays as it was; the finished file is locked while the
    // program holds it, and then put in place.
    void fileWrittenByAnotherPartyIsPutInPlace() {
        TestProgramFolder folder;
        const QString path = folder.file("FRP00520240501.dbf");
        QVERIFY(WriteFileBytes(path, "earlier"));
        QVERIFY(WriteLeftoverFile(path + ".part", "another program's file", Old));
        TSafeFile file(path);
        file.prepareForWriter();
        QVERIFY2(
            TemporaryNameOf(path, QString::number(getpid())).match(file.writingPath()).hasMatch(),
            qPrintable(file.writingPath()));
        QVERIFY(!QFile::exists(file.writingPath()));

        QVERIFY(WriteFileBytes(file.writingPath(), "written by the library"));
        QVERIFY(file.lock());
        QVERIFY(HeldByAWrite(file.writingPath()));
        QCOMPARE(FileBytes(path), "earlier");
        QVERIFY(file.commit());
        QCOMPARE(FileBytes(path), "written by the library");
        QCOMPARE(Entries(folder.path()),
                 (QStringList{"FRP00520240501.dbf", "FRP00520240501.dbf.part"}));
        QCOMPARE(FileBytes(path + ".part"), "another program's file");
        QVERIFY(!HeldByAWrite(path));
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
        QCOMPARE(Entries(folder.path()), QStringList{"05032013tabelix.gbk"});

        TSafeFile none(path);
        none.prepareForWriter();
        QVERIFY(!none.lock());
        QVERIFY(!none.commit());
        QCOMPARE(none.failedStep(), TSafeFile::Step::Rename);
        QCOMPARE(none.reason(), QString::fromLocal8Bit(strerror(ENOENT)));
        QCOMPARE(FileBytes(path), "earlier");
    }

    // A file another program holds locked is never removed or replaced, whatever its name and
    // age: neither by a write of the file whose name + ".part" it bears, nor by a sweep of the
    // folder, even when it is named as the program names its own temporary files.
    void fileHeldByAnotherProgramIsLeftAlone_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<LockHolder::Kind>("lock");
        QTest::newRow("final name + .part, whole-file lock")
            << "FRP00520240501.dbf.part" << LockHolder::Kind::WholeFile;
        QTest::newRow("final name + .part, record lock")
            << "FRP00520240501.dbf.part" << LockHolder::Kind::Record;
        QTest::newRow("the program's kind of name, whole-file lock")
            << "FRP00520240501.dbf.tabelix-4242-aB3dE9.part" << LockHolder::Kind::WholeFile;
        QTest::newRow("the program's kind of name, record lock")
            << "FRP00520240501.dbf.tabelix-4242-aB3dE9.part" << LockHolder::Kind::Record;
    }
    void fileHeldByAnotherProgramIsLeftAlone() {
        QFETCH(QString, name);
        QFETCH(LockHolder::Kind, lock);
        TestProgramFolder folder;
        const QString path = folder.file("FRP00520240501.dbf");
        const QString held = folder.file(name);
        QVERIFY(WriteLeftoverFile(held, "another program's write", Old));
        LockHolder holder(held, lock);
        QVERIFY(holder.held());
        QVERIFY(Age(held, Old));

        TSafeFile party(path);
        party.removeLeftovers();
        party.prepareForWriter();
        QVERIFY(WriteFileBytes(party.writingPath(), "by the library"));
        QVERIFY(party.lock());
        QVERIFY(party.commit());
        QCOMPARE(FileBytes(path), "by the library");

        TSafeFile own(path);
        own.removeLeftovers();
        QVERIFY(own.create());
        QVERIFY(own.write("by the program"));
        QVERIFY(own.commit());
        QCOMPARE(FileBytes(path), "by the program");

        RemoveStalePartFiles(folder.path(), true);
        QCOMPARE(FileBytes(held), "another program's write");
        QCOMPARE(Entries(folder.path()), (QStringList{"FRP00520240501.dbf", name}));
        holder.release();
        if (IsTemporaryFileName(name)) {
            QVERIFY(Age(held, Old));
            RemoveStalePartFiles(folder.path());
            QCOMPARE(Entries(folder.path()), QStringList{"FRP00520240501.dbf"});
        }
    }

    // Two programs writing the same file in one folder at once, each in its own way: each
    // writes its own temporary file, neither touches the other's, and each puts a whole file
    // in place; the later one is what stays.
    void twoProgramsWritingOneFileDoNotMeet_data() {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("ownWrite");
        QTest::newRow("both write the file themselves") << "write" << true;
        QTest::newRow("the other program's library writes it") << "party" << true;
        QTest::newRow("this program's library writes it") << "write" << false;
        QTest::newRow("the libraries of both write it") << "party" << false;
    }
    void twoProgramsWritingOneFileDoNotMeet() {
        QFETCH(QString, other);
        QFETCH(bool, ownWrite);
        TestProgramFolder folder;
        const QString path = folder.file("FRP00520240501.dbf");
        QVERIFY(WriteFileBytes(path, "earlier"));
        SecondWriter second(other, path, "the other program's file");
        QVERIFY(!second.writingPath().isEmpty());

        TSafeFile file(path);
        if (ownWrite) {
            QVERIFY(file.create());
            QVERIFY(file.write("this program's file"));
        } else {
            file.prepareForWriter();
            QVERIFY(WriteFileBytes(file.writingPath(), "this program's file"));
            QVERIFY(file.lock());
        }
        QVERIFY(file.writingPath() != second.writingPath());
        QCOMPARE(FileBytes(second.writingPath()), "the other program's file");
        // Even one the other program has not changed for long is its running write.
        QVERIFY(Age(second.writingPath(), Old));
        file.removeLeftovers();
        QCOMPARE(FileBytes(second.writingPath()), "the other program's file");
        QCOMPARE(FileBytes(path), "earlier");

        QVERIFY2(TemporaryNameOf(path).match(second.writingPath()).hasMatch(),
                 qPrintable(second.writingPath()));
        QCOMPARE(second.commit(), QString("committed"));
        QCOMPARE(FileBytes(path), "the other program's file");
        QVERIFY(file.commit());
        QCOMPARE(FileBytes(path), "this program's file");
        QCOMPARE(Entries(folder.path()), QStringList{"FRP00520240501.dbf"});
    }

    // A sweep removes only what a write of the program left: a plain file named as the program
    // names its temporary files, that nobody holds and nobody changed within the age limit. A
    // user's file ending in ".part" stays whatever it is, and so does anything of the program's
    // kind of name that is no plain file. A leftover of a killed write beside it always goes,
    // so each row shows a sweep that ran.
    void sweepRemovesOnlyTheProgramsLeftovers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // "file", "folder", "link" (to a user's file)
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<bool>("removed");
        const QString ours = "FRP00520240401.dbf.tabelix-4242-aB3dE9.part";
        QTest::newRow("leftover of a killed write") << ours << "file" << Old << false << true;
        QTest::newRow("leftover of the settings, a hidden file")
            << ".tabelix.ini.tabelix-17-Zz09aa.part"
            << "file" << Old << false << true;
        QTest::newRow("changed lately: the engine's backup, which takes no lock")
            << "01032025tabelix.gbk.tabelix-4242-aB3dE9.part"
            << "file" << 0 << false << false;
        QTest::newRow("changed within the age limit")
            << ours << "file" << StalePartSeconds - 30 << false << false;
        QTest::newRow("in a subfolder, the folder alone swept")
            << "sub/" + ours << "file" << Old << false << false;
        QTest::newRow("in a subfolder, subfolders swept")
            << "sub/" + ours << "file" << Old << true << true;
        QTest::newRow("a paused download") << "debian-12.5.0-amd64-netinst.iso.part"
                                           << "file" << Old << true << false;
        QTest::newRow("a user's notes") << "notes.part"
                                        << "file" << Old << true << false;
        QTest::newRow("final name + .part") << "FRP00520240401.dbf.part"
                                            << "file" << Old << true << false;
        QTest::newRow("final name + six letters + .part") << "FRP00520240301.dbf.aBcDeF.part"
                                                          << "file" << Old << true << false;
        QTest::newRow("another program's mark") << "FRP00520240401.dbf.tabelix-4242-aB3.part"
                                                << "file" << Old << true << false;
        QTest::newRow("the mark alone, without a final name") << ".tabelix-4242-aB3dE9.part"
                                                              << "file" << Old << true << false;
        QTest::newRow("a folder of the program's kind of name")
            << ours << "folder" << Old << true << false;
        QTest::newRow("a link of the program's kind of name to a user's file")
            << ours << "link" << Old << true << false;
    }
    void sweepRemovesOnlyTheProgramsLeftovers() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, secondsAgo);
        QFETCH(bool, subfolders);
        QFETCH(bool, removed);
        TestProgramFolder folder;
        QVERIFY(QDir(folder.path()).mkdir("sub"));
        const QString path = folder.file(name);
        const QString users = folder.file("users.txt");
        QVERIFY(WriteLeftoverFile(users, "the user's own", Old));
        if (kind == "file") {
            QVERIFY(WriteLeftoverFile(path, "left", secondsAgo));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(path));
            QVERIFY(WriteLeftoverFile(path + "/inside", "kept", Old));
        } else {
            QVERIFY(QFile::link(users, path));
        }
        QVERIFY(Age(path, secondsAgo));
        const QString control = folder.file("FRP00520240201.dbf.tabelix-99-zzzzzz.part");
        QVERIFY(WriteLeftoverFile(control, "left", Old));

        RemoveStalePartFiles(folder.path(), subfolders);
        QVERIFY(!QFile::exists(control));
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
        QCOMPARE(FileBytes(users), "the user's own");
        if (kind == "folder") {
            QCOMPARE(FileBytes(path + "/inside"), "kept");
        }
    }

    // A running write of the program keeps its file however long ago it last wrote: it holds
    // its lock.
    void runningWriteKeepsItsFile() {
        TestProgramFolder folder;
        TSafeFile running(folder.file("FRP00720240501.dbf"));
        QVERIFY(running.create());
        QVERIFY(running.write("running"));
        QVERIFY(Age(running.writingPath(), Old));
        TSafeFile(folder.file("FRP00520240501.dbf")).removeLeftovers();
        RemoveStalePartFiles(folder.path(), true);
        QVERIFY(QFile::exists(running.writingPath()));
        QVERIFY(running.commit());
        QCOMPARE(FileBytes(folder.file("FRP00720240501.dbf")), "running");
    }

    // Every way the program writes a file, a print workbook among them, reaches the disk before
    // the file is renamed into place: the temporary file, the only file made in the folder and
    // named as the program names its own, is synced after its last write and before the rename,
    // and the folder is synced after it. Seen in the system calls of a second program.
    void syncedBeforeRenamedIntoPlace_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("the program writes the file") << "write";
        QTest::newRow("another party writes the file") << "party";
        QTest::newRow("a print workbook") << "workbook";
    }
    void syncedBeforeRenamedIntoPlace() {
        QFETCH(QString, mode);
        TestProgramFolder folder;
        const QString place = folder.file("place");
        QVERIFY(QDir().mkdir(place));
        const QString path =
            place + (mode == "workbook" ? "/Razdel1_20240501.xlsx" : "/tabelix.ini");
        QVERIFY(WriteFileBytes(path, "earlier"));
        WriteReportTemplates(folder.path());
        const QString trace = folder.file("trace.txt");
        QProcess traced;
        traced.start("strace", {"-f", "-y", "-s", "4096", "-o", trace, "-e",
                                "trace=open,openat,creat,write,pwrite64,writev,fsync,fdatasync,"
                                "rename,renameat,renameat2",
                                SAFEFILE_WRITER, mode,
                                mode == "workbook" ? folder.file("templates/razdel1.xltx") : path,
                                mode == "workbook" ? path : "[Init]"});
        QVERIFY2(traced.waitForStarted(60000), "strace cannot be started");
        traced.write("commit\n");
        traced.closeWriteChannel();
        QVERIFY(traced.waitForFinished(60000));
        const QString said = QString::fromUtf8(traced.readAllStandardOutput());
        QVERIFY2(traced.exitCode() == 0, qPrintable(said + traced.readAllStandardError()));
        QVERIFY2(said.endsWith(mode == "workbook" ? "saved\n" : "committed\n"), qPrintable(said));
        QVERIFY(FileBytes(path) != "earlier");
        QCOMPARE(Entries(place), QStringList{QFileInfo(path).fileName()});

        const QStringList calls = folder.lines("trace.txt");
        const QString quotedPath = '"' + path + '"';
        const QRegularExpression rename("rename(at2?)?\\(.*\"(" +
                                        QRegularExpression::escape(place) + "/[^\"]+)\", .*" +
                                        QRegularExpression::escape(quotedPath) + ".*\\) = 0");
        int renamed = -1;
        QString temporary;
        for (int i = 0; i < calls.size() && renamed < 0; ++i) {
            const QRegularExpressionMatch match = rename.match(calls[i]);
            if (match.hasMatch()) {
                renamed = i;
                temporary = match.captured(2);
            }
        }
        QVERIFY2(renamed >= 0, qPrintable(calls.join('\n')));
        QVERIFY2(TemporaryNameOf(path).match(temporary).hasMatch(), qPrintable(temporary));
        const QString descriptor = "\\(\\d+<" + QRegularExpression::escape(temporary) + ">";
        const QRegularExpression write("(write|pwrite64|writev)" + descriptor);
        const QRegularExpression sync("(fsync|fdatasync)" + descriptor + "\\) = 0");
        const QRegularExpression folderSync("fsync\\(\\d+<" + QRegularExpression::escape(place) +
                                            ">\\) = 0");
        const QRegularExpression created("\"(" + QRegularExpression::escape(place) +
                                         "/[^\"]*)\", [^)]*O_CREAT");
        int lastWrite = -1;
        int synced = -1;
        int folderSynced = -1;
        for (int i = 0; i < calls.size(); ++i) {
            if (write.match(calls[i]).hasMatch()) {
                lastWrite = i;
            }
            if (i < renamed && sync.match(calls[i]).hasMatch()) {
                synced = i;
            }
            if (i > renamed && folderSynced < 0 && folderSync.match(calls[i]).hasMatch()) {
                folderSynced = i;
            }
            const QRegularExpressionMatch made = created.match(calls[i]);
            QVERIFY2(!made.hasMatch() || made.captured(1) == temporary, qPrintable(calls[i]));
        }
        QVERIFY2(lastWrite >= 0 && lastWrite < renamed, qPrintable(calls.join('\n')));
        QVERIFY2(synced > lastWrite, qPrintable(calls.join('\n')));
        QVERIFY2(folderSynced > renamed, qPrintable(calls.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "test_safefile.moc"
