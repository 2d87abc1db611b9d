#include "SafeFile_unit.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool TPartFileLock::lock(const QString& path) {
    release();
    return take(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
}

bool TPartFileLock::lock(int descriptor) {
    release();
    // A second descriptor of the same open file: the lock belongs to the open file and stays
    // until both are closed.
    return take(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
}

bool TPartFileLock::take(int fd) {
    if (fd < 0) {
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void TPartFileLock::release() {
    if (fd_ >= 0) {
        ::close(fd_); // the lock goes with the descriptor
        fd_ = -1;
    }
}

void RemoveStalePartFiles(const QString& folder, bool subfolders) {
    const QDateTime settled = QDateTime::currentDateTime().addSecs(-StalePartSeconds);
    QDirIterator entries(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden,
                         subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (entries.fileInfo().lastModified() > settled) {
            continue; // may be a write that has not taken its lock yet
        }
        TPartFileLock probe;
        if (probe.lock(path)) {
            // Nobody writes it: no writer holds the lock, and none can take it meanwhile.
            QFile::remove(path);
        }
    }
}

void SyncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

TSafeFile::TSafeFile(const QString& path, Name name) : path_(path), name_(name) {
    if (name_ == Name::Fixed) {
        writing_ = path_ + QStringLiteral(".part");
    }
}

TSafeFile::~TSafeFile() {
    if (!committed_) {
        abandon();
    }
}

void TSafeFile::removeLeftovers() const {
    RemoveStalePartFiles(QFileInfo(path_).absolutePath());
}

bool TSafeFile::fail(Step step, int error) {
    failedStep_ = step;
    reason_ = SystemErrorText(error);
    abandon();
    return false;
}

void TSafeFile::closeHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool TSafeFile::create() {
    abandon();
    committed_ = false;
    failedStep_ = Step::None;
    reason_.clear();
    if (name_ == Name::Fixed) {
        const QByteArray writing = QFile::encodeName(writing_);
        unlink(writing.constData()); // what an earlier write of this file left
        fd_ = ::open(writing.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } else {
        QByteArray pattern = QFile::encodeName(path_ + QStringLiteral(".XXXXXX.part"));
        fd_ = mkostemps(pattern.data(), 5, O_CLOEXEC);
        if (fd_ >= 0) {
            writing_ = QFile::decodeName(pattern);
        }
    }
    if (fd_ < 0) {
        return fail(Step::Create, errno);
    }
    owned_ = true;
    lock_.lock(fd_);
    return true;
}

bool TSafeFile::write(QByteArrayView bytes) {
    if (fd_ < 0) {
        return fail(Step::Write, EBADF);
    }
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::write(fd_, bytes.data() + written, size_t(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(Step::Write, errno);
        }
        written += count;
    }
    return true;
}

void TSafeFile::prepareForWriter() {
    abandon();
    committed_ = false;
    failedStep_ = Step::None;
    reason_.clear();
    QFile::remove(writing_);
    owned_ = true;
}

bool TSafeFile::lock() {
    owned_ = true;
    return lock_.locked() || lock_.lock(writing_);
}

bool TSafeFile::commit() {
    if (failedStep_ != Step::None) {
        return false; // a failed write is never put in place
    }
    if (fd_ >= 0) {
        if (fsync(fd_) != 0) {
            return fail(Step::Sync, errno);
        }
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) {
            return fail(Step::Write, errno);
        }
    } else {
        // Another party wrote the file and closed it; what it wrote may still sit in the
        // system's cache. A file it left unreadable to us is put in place unsynced.
        const int fd = lock_.locked()
                           ? lock_.descriptor()
                           : ::open(QFile::encodeName(writing_).constData(), O_RDONLY | O_CLOEXEC);
        const int synced = fd >= 0 ? fsync(fd) : 0;
        const int error = errno;
        if (fd >= 0 && fd != lock_.descriptor()) {
            ::close(fd);
        }
        if (synced != 0) {
            return fail(Step::Sync, error);
        }
    }
    // rename() replaces the final file in one step: the earlier file is there until the new one
    // takes its place.
    if (std::rename(QFile::encodeName(writing_).constData(),
                    QFile::encodeName(path_).constData()) != 0) {
        return fail(Step::Rename, errno);
    }
    committed_ = true;
    owned_ = false;
    lock_.release();
    SyncFolderOf(path_);
    return true;
}

void TSafeFile::abandon() {
    closeHandle();
    if (owned_ && !committed_ && !writing_.isEmpty()) {
        QFile::remove(writing_);
    }
    owned_ = false;
    lock_.release();
}
