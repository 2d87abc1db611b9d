#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QIODevice>
#include <QString>

// Files are written under a temporary name beside their final one and take its place only
// when they are complete and on the disk: a write that fails (a full disk) or is killed
// half-way leaves the earlier file byte for byte. The temporary name is the writer's own,
// "<final name>.tabelix-<process id>-<six letters or digits>.part", so that two programs (or
// desks) writing in one folder never meet on one name, and a file the program did not make
// is never taken for one of its own. While a program writes one it holds the lock of its
// file, so that another program clearing the folder knows that the write is running.

class TPartFileLock {
public:
    TPartFileLock() = default;
    explicit TPartFileLock(const QString& path) { lock(path); }
    ~TPartFileLock() { release(); }
    TPartFileLock(const TPartFileLock&) = delete;
    TPartFileLock& operator=(const TPartFileLock&) = delete;
    bool lock(const QString& path); // false when the file cannot be opened or is locked
    // The lock of a file the caller has open: it stays after the caller closes its descriptor.
    bool lock(int descriptor);
    void release();
    bool locked() const { return fd_ >= 0; }
    // The descriptor that holds the lock, -1 without one.
    int descriptor() const { return fd_; }

private:
    // Locks the open file of `fd` and keeps it, or closes it; false for no descriptor.
    bool take(int fd);
    int fd_ = -1;
};

// A new temporary name for the final file `path`, of the writing process: no file of that
// name stood there when it was chosen.
QString TemporaryFileName(const QString& path);
// Whether `fileName` (without its folder) is a name that TemporaryFileName gives.
bool IsTemporaryFileName(const QString& fileName);

// Removes the temporary files of `folder` (and of its subfolders with `subfolders`) that no
// running write owns: named as the program names its temporary files, not locked by a writer,
// and not changed for a while (a write made by the database server, which takes no lock of
// ours, changes its file all the time). Any other file stays, whatever its name ends in.
void RemoveStalePartFiles(const QString& folder, bool subfolders = false);
// How long an unlocked temporary file must have stood unchanged to count as left behind.
inline constexpr int StalePartSeconds = 120;

// Syncs the folder of `path`, so that a rename made in it survives a power cut.
void SyncFolderOf(const QString& path);
// The system's text for an error number (errno).
QString SystemErrorText(int error);

// Opens a file the program reads or writes in a folder others may write in (the data folder,
// its working folders): it must be a plain file. A named pipe, a device or a socket that
// somebody put under its name is refused without being waited on: the file is opened without
// blocking and looked at before anything is read or written. With `followLink` false a
// symbolic link under the name is refused too. `flags` are those of open(2) (O_RDONLY,
// O_WRONLY | O_APPEND | O_CREAT, ...). Gives the descriptor, in blocking mode again and closed
// on exec, or -1 with errno set (ENOENT for a file that is not there, EINVAL for something
// other than a plain file) and `reason`, when given, set to why.
int OpenRegularFile(const QString& path, int flags, QString* reason = nullptr,
                    bool followLink = true);
// The same for `file` (its name is the path), which then owns the descriptor; an open
// `file` gives no fileName() any more: the caller keeps the path.
bool OpenRegularFile(QFile& file, QIODevice::OpenMode mode, QString* reason = nullptr,
                     bool followLink = true);
// The reason given for a name that holds something other than a plain file: "это именованный
// канал, а не обычный файл", and so on.
QString NotRegularFileReason(unsigned mode);

// One file written safely. Either the program writes it:
//
//     TSafeFile file(path);
//     if (!file.create() || !file.write(bytes) || !file.commit()) ... file.reason() ...
//
// or another party (the database engine, the DBF library) writes the temporary file and the
// program only locks it, syncs it and puts it in place:
//
//     TSafeFile file(path);
//     file.prepareForWriter();
//     ... the other party writes file.writingPath() ...
//     file.lock();
//     if (!file.commit()) ... file.reason() ...
//
// A file neither committed nor abandoned is abandoned when the object goes.
class TSafeFile {
public:
    // The step that failed.
    enum class Step { None, Create, Write, Sync, Rename };

    explicit TSafeFile(const QString& path);
    ~TSafeFile();
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    const QString& path() const { return path_; }
    // The temporary file, a name of this write's own (TemporaryFileName): known once create()
    // or prepareForWriter() chose it.
    const QString& writingPath() const { return writing_; }

    // Removes the temporary files of the final file's folder that no running write owns.
    void removeLeftovers() const;

    // The program writes the file: creates the temporary file, readable and writable by its
    // owner only, and holds its lock.
    bool create();
    // Writes every byte or fails.
    bool write(QByteArrayView bytes);
    // Writes what is left to read of `source`: false when the reading fails (`readError` says
    // why) or the writing does (reason()).
    bool writeFrom(QIODevice& source, QString& readError);
    // The open temporary file, for its owner and mode (fchown, fchmod); -1 when none is open.
    int handle() const { return fd_; }

    // Another party writes the temporary file: chooses its name, which no file has yet; the
    // party makes the file. Nothing else of the folder is touched.
    void prepareForWriter();
    // Takes the lock of the temporary file another party has made; false when it cannot be
    // opened or another program holds it.
    bool lock();

    // Makes sure every byte reached the disk (the program's own file flushed, synced and
    // closed, each step checked; another party's file synced), renames the temporary file over
    // the final one in one step and syncs the folder. False with failedStep() and reason()
    // set; the temporary file is then removed and the earlier final file stays as it was.
    bool commit();
    // Removes the temporary file and lets go of its lock; the earlier final file stays.
    void abandon();

    bool committed() const { return committed_; }
    Step failedStep() const { return failedStep_; }
    // The system's reason of the failure.
    const QString& reason() const { return reason_; }

private:
    bool fail(Step step, int error);
    void closeHandle();

    QString path_;
    QString writing_;
    int fd_ = -1;
    TPartFileLock lock_;
    bool owned_ = false; // the temporary file is this write's: abandoning removes it
    bool committed_ = false;
    Step failedStep_ = Step::None;
    QString reason_;
};
