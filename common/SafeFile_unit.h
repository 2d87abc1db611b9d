#pragma once

#include <QByteArrayView>
#include <QString>

// Files are written under a ".part" name beside their final one and take its place only when
// they are complete and on the disk: a write that fails (a full disk) or is killed half-way
// leaves the earlier file byte for byte. While a program writes one it holds the lock of the
// ".part" file, so that another program (or desk) clearing the folder knows that the write is
// running.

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

// Removes the ".part" files of `folder` (and of its subfolders with `subfolders`) that no
// running write owns: not locked by a writer, and not changed for a while (a write made by
// the database server, which takes no lock of ours, changes its file all the time).
void RemoveStalePartFiles(const QString& folder, bool subfolders = false);
// How long an unlocked ".part" file must have stood unchanged to count as left behind.
inline constexpr int StalePartSeconds = 120;

// Syncs the folder of `path`, so that a rename made in it survives a power cut.
void SyncFolderOf(const QString& path);
// The system's text for an error number (errno).
QString SystemErrorText(int error);

// One file written safely. Either the program writes it:
//
//     TSafeFile file(path);
//     if (!file.create() || !file.write(bytes) || !file.commit()) ... file.reason() ...
//
// or another party (the database engine, the DBF library, libzip) writes the temporary file
// and the program only locks it, syncs it and puts it in place:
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
    // Fixed: "<final name>.part", one write of that file at a time (a leftover of that name is
    // replaced). Unique: "<final name>.XXXXXX.part", so that several programs writing the same
    // file at once do not meet; only for a file the program writes itself.
    enum class Name { Fixed, Unique };
    // The step that failed.
    enum class Step { None, Create, Write, Sync, Rename };

    explicit TSafeFile(const QString& path, Name name = Name::Fixed);
    ~TSafeFile();
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    const QString& path() const { return path_; }
    // The temporary file: known from the start for a Fixed name, once create() made it for a
    // Unique one.
    const QString& writingPath() const { return writing_; }

    // Removes the ".part" files of the final file's folder that no running write owns.
    void removeLeftovers() const;

    // The program writes the file: creates the temporary file, readable and writable by its
    // owner only, and holds its lock.
    bool create();
    // Writes every byte or fails.
    bool write(QByteArrayView bytes);
    // The open temporary file, for its owner and mode (fchown, fchmod); -1 when none is open.
    int handle() const { return fd_; }

    // Another party writes the temporary file: a leftover of its name is removed.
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
    Name name_;
    int fd_ = -1;
    TPartFileLock lock_;
    bool owned_ = false; // the temporary file is this write's: abandoning removes it
    bool committed_ = false;
    Step failedStep_ = Step::None;
    QString reason_;
};
