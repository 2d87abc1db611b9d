#include "SafeFile_unit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString NotRegularFileReason(unsigned mode) {
    const char* what = S_ISFIFO(mode)   ? "именованный канал"
                       : S_ISDIR(mode)  ? "папка"
                       : S_ISLNK(mode)  ? "символическая ссылка"
                       : S_ISSOCK(mode) ? "сокет"
                       : (S_ISCHR(mode) || S_ISBLK(mode)) ? "устройство"
                                                          : "особый файл";
    return QStringLiteral("это %1, а не обычный файл").arg(QString::fromUtf8(what));
}

int OpenRegularFile(const QString& path, int flags, QString* reason, bool followLink) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          flags | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW), 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        // O_NOFOLLOW says ELOOP for a link; a pipe opened for writing that nobody reads, ENXIO.
        if ((error == ELOOP || error == ENXIO) &&
            lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
            if (reason) {
                *reason = NotRegularFileReason(status.st_mode);
            }
            errno = EINVAL;
            return -1;
        }
        if (reason) {
            *reason = SystemErrorText(error);
        }
        errno = error;
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = errno;
        const bool regular = S_ISREG(status.st_mode);
        ::close(fd);
        if (reason) {
            *reason = regular || status.st_mode == 0 ? SystemErrorText(error)
                                                     : NotRegularFileReason(status.st_mode);
        }
        errno = regular || status.st_mode == 0 ? error : EINVAL;
        return -1;
    }
    return fd;
}

bool OpenRegularFile(QFile& file, QIODevice::OpenMode mode, QString* reason, bool followLink) {
    int flags = mode.testFlag(QIODevice::ReadWrite)   ? O_RDWR
                : mode.testFlag(QIODevice::WriteOnly) ? O_WRONLY
                                                      : O_RDONLY;
    if (mode.testFlag(QIODevice::WriteOnly)) {
        flags |= O_CREAT;
    }
    if (mode.testFlag(QIODevice::Append)) {
        flags |= O_APPEND;
    } else if (mode.testFlag(QIODevice::Truncate)) {
        flags |= O_TRUNC;
    }
    const int fd = OpenRegularFile(file.fileName(), flags, reason, followLink);
    if (fd < 0) {
        return false;
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        if (reason) {
            *reason = file.errorString();
        }
        ::close(fd);
        return false;
    }
    return true;
}

bool TPartFileLock::lock(const QString& path) {
    release();
    return take(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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

namespace {

// What tells the program's temporary files from anybody else's: ".tabelix-", the writing
// process, six random letters or digits, ".part".
const QRegularExpression& TemporaryNamePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^.+\\.tabelix-[0-9]+-[A-Za-z0-9]{6}\\.part$"));
    return pattern;
}

QString RandomLetters(int count) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QChar(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    }
    return text;
}

// Whether a program holds a lock of the open file: a whole-file lock, as the program's writers
// take, or a record lock, as many other programs take.
bool HeldByAnyone(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return true;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

// Removes the temporary file at `path` when it is a plain file that nobody holds and nobody
// changed since `settled`. The file is looked at through its open descriptor, and removed
// only while that descriptor's lock keeps any writer of ours off it.
void RemoveIfLeftBehind(const QString& path, time_t settled) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat opened {};
    struct stat named {};
    if (!HeldByAnyone(fd) && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        opened.st_mtime <= settled && lstat(name.constData(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
        unlink(name.constData());
    }
    ::close(fd); // the lock goes with the descriptor
}

} // namespace

QString TemporaryFileName(const QString& path) {
    const QString stem = path + QStringLiteral(".tabelix-") + QString::number(getpid()) + u'-';
    QString name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + RandomLetters(6) + QStringLiteral(".part");
        struct stat status {};
        if (lstat(QFile::encodeName(name).constData(), &status) != 0) {
            break;
        }
    }
    return name;
}

bool IsTemporaryFileName(const QString& fileName) {
    return TemporaryNamePattern().match(fileName).hasMatch();
}

void RemoveStalePartFiles(const QString& folder, bool subfolders) {
    const time_t settled = time(nullptr) - StalePartSeconds;
    QDirIterator entries(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden,
                         subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (IsTemporaryFileName(entries.fileName())) {
            RemoveIfLeftBehind(path, settled);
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

TSafeFile::TSafeFile(const QString& path) : path_(path) {}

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
    // A name that another program took meanwhile is left to it.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        writing_ = TemporaryFileName(path_);
        fd_ = ::open(QFile::encodeName(writing_).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST) {
            break;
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

bool TSafeFile::writeFrom(QIODevice& source, QString& readError) {
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 count = source.read(buffer.data(), buffer.size());
        if (count < 0) {
            readError = source.errorString();
            return false;
        }
        if (count == 0) {
            return true;
        }
        if (!write(QByteArrayView(buffer.constData(), count))) {
            return false;
        }
    }
}

void TSafeFile::prepareForWriter() {
    abandon();
    committed_ = false;
    failedStep_ = Step::None;
    reason_.clear();
    writing_ = TemporaryFileName(path_);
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
        const int fd = lock_.locked() ? lock_.descriptor()
                                      : ::open(QFile::encodeName(writing_).constData(),
                                               O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
