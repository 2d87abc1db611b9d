#include "SharedEngine.h"

#include "SafeFile_unit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString EngineFolder = QStringLiteral(TABELIX_ENGINE_FOLDER);

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// lstat looks at the entry itself, so a link to a suitable folder does not pass. Any permission
// bit for group or others fails it too: 0700 passes, 0750 does not.
bool OwnPrivateFolder(const QString& folder) {
    struct stat status {};
    return lstat(Native(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Another process of the same user may be making the same root at the same moment: every
// entry is made under a name of this process and renamed into place, so that both end with
// the same complete root.
QByteArray TemporaryName(const QString& folder, const QString& name) {
    return Native(folder + QStringLiteral("/.") + name + u'.' + QString::number(getpid()));
}

bool PutLink(const QString& folder, const QString& name, const QString& target) {
    const QByteArray link = Native(folder + u'/' + name);
    char present[4096];
    const ssize_t length = readlink(link.constData(), present, sizeof present);
    // readlink writes no terminating zero, hence the explicit length. A missing entry or a regular
    // file gives -1 and goes on to be replaced.
    if (length >= 0 && QByteArray(present, int(length)) == Native(target)) {
        return true;
    }
    const QByteArray made = TemporaryName(folder, name);
    // A leftover from an earlier process with the same number would make symlink fail, so it goes
    // first.
    unlink(made.constData());
    if (symlink(Native(target).constData(), made.constData()) != 0) {
        return false;
    }
    if (rename(made.constData(), link.constData()) != 0) {
        unlink(made.constData());
        return false;
    }
    return true;
}

// The engine loads its character sets (intl/libfbintl.so) only from a path that is the
// module's real path, not through a link: the files of intl are copies, kept equal to the
// installed engine's by their size and time.
bool PutCopy(const QString& folder, const QString& name, const QString& source) {
    const QByteArray copy = Native(folder + u'/' + name);
    struct stat original {};
    struct stat present {};
    if (stat(Native(source).constData(), &original) != 0) {
        return false;
    }
    // lstat keeps a link from passing as a copy, while the source above is read through any link.
    if (lstat(copy.constData(), &present) == 0 && S_ISREG(present.st_mode) &&
        present.st_size == original.st_size && present.st_mtim.tv_sec == original.st_mtim.tv_sec &&
        present.st_mtim.tv_nsec == original.st_mtim.tv_nsec) {
        return true;
    }
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = from.readAll();
    const QByteArray made = TemporaryName(folder, name);
    unlink(made.constData());
    // Only the owner's bits of the source are kept: 0755 becomes 0700, 0644 becomes 0600.
    const int file = open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                          original.st_mode & S_IRWXU);
    if (file < 0) {
        return false;
    }
    // The times are set after the write, which would change them again. Without them the
    // comparison above would fail and the file would be copied at every start.
    const timespec times[2] = {original.st_atim, original.st_mtim};
    const bool written = write(file, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
                         futimens(file, times) == 0;
    // close stands first so that the descriptor is closed even after a failed write; the rename is
    // reached only when everything before it succeeded.
    if (close(file) != 0 || !written || rename(made.constData(), copy.constData()) != 0) {
        unlink(made.constData());
        return false;
    }
    return true;
}

bool PutCopies(const QString& folder, const QString& source) {
    const QByteArray native = Native(folder);
    struct stat status {};
    // With a link left here, mkdir would report EEXIST and the copies would be aimed at the folder
    // behind the link.
    if (lstat(native.constData(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        unlink(native.constData()); // the link of an earlier root
    }
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    for (const QString& name : QDir(source).entryList(QDir::Files | QDir::Hidden)) {
        if (!PutCopy(folder, name, source + u'/' + name)) {
            return false;
        }
    }
    return true;
}

QByteArray ConfigurationText() {
    QByteArray text = "# The engine inside tabelix: programs on this computer share a database "
                      "file.\nServerMode = Classic\n";
    // The first value of a key counts, so the installed configuration comes after it.
    const QString installed = EngineFolder + QStringLiteral("/firebird.conf");
    if (QFile::exists(installed)) {
        text += "include " + Native(installed) + '\n';
    }
    return text;
}

bool PutConfiguration(const QString& folder) {
    const QByteArray text = ConfigurationText();
    QFile present(folder + QStringLiteral("/firebird.conf"));
    // An equal text leaves the file untouched, so a repeated start writes nothing here.
    if (present.open(QIODevice::ReadOnly) && present.readAll() == text) {
        return true;
    }
    const QByteArray made = TemporaryName(folder, QStringLiteral("firebird.conf"));
    unlink(made.constData());
    const int file = open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (file < 0) {
        return false;
    }
    const bool written = write(file, text.constData(), size_t(text.size())) == text.size();
    if (close(file) != 0 || !written ||
        rename(made.constData(), Native(folder + QStringLiteral("/firebird.conf"))) != 0) {
        unlink(made.constData());
        return false;
    }
    return true;
}

// An atexit handler takes no arguments, so RootOfThisProcess leaves the folder's name for
// RemoveOwnRoot here.
QByteArray& FolderToRemove() {
    static QByteArray folder;
    return folder;
}

// Links and files, and the one folder intl of copies.
void RemoveFolder(const QByteArray& folder) {
    if (DIR* listing = opendir(folder.constData())) {
        while (const dirent* entry = readdir(listing)) {
            if (qstrcmp(entry->d_name, ".") == 0 || qstrcmp(entry->d_name, "..") == 0) {
                continue;
            }
            const QByteArray path = folder + '/' + entry->d_name;
            // A link to a folder is not DT_DIR, so it is unlinked and not entered; the installed
            // engine's folders behind the links keep their contents.
            if (entry->d_type == DT_DIR) {
                RemoveFolder(path);
            } else {
                unlink(path.constData());
            }
        }
        closedir(listing);
    }
    rmdir(folder.constData());
}

extern "C" void RemoveOwnRoot() {
    RemoveFolder(FolderToRemove());
}

QString RootOfThisProcess() {
    const QString user = SharedEngineRootOfUser();
    if (MakeSharedEngineRoot(user)) {
        return user;
    }
    // Somebody else holds the user's place: a folder of this process's own instead.
    QByteArray pattern = Native(user + QStringLiteral("-XXXXXX"));
    // mkdtemp replaces the XXXXXX in place and makes the folder with mode 0700, which
    // OwnPrivateFolder requires.
    if (!mkdtemp(pattern.data())) {
        return QString();
    }
    // This first call constructs the static before atexit registers the handler. Exit work runs in
    // reverse order, so the handler still finds the name alive. Registering before the folder is
    // filled also gets a half-made root removed.
    FolderToRemove() = pattern;
    std::atexit(RemoveOwnRoot);
    const QString own = QFile::decodeName(pattern);
    return MakeSharedEngineRoot(own) ? own : QString();
}

} // namespace

// The ownership check comes before anything is written into the folder. A failure further on
// leaves the entries made so far, and a later call skips those that are already right.
bool MakeSharedEngineRoot(const QString& folder) {
    if (mkdir(Native(folder).constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    if (!OwnPrivateFolder(folder)) {
        return false;
    }
    const QStringList entries =
        QDir(EngineFolder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty()) {
        return false; // no engine installed here
    }
    for (const QString& name : entries) {
        const QString entry = EngineFolder + u'/' + name;
        if (name == QLatin1String("firebird.conf")) {
            continue;
        }
        if (!(name == QLatin1String("intl") ? PutCopies(folder + u'/' + name, entry)
                                            : PutLink(folder, name, entry))) {
            return false;
        }
    }
    return PutConfiguration(folder);
}

QString SharedEngineRootOfUser() {
    return QDir::tempPath() + QStringLiteral("/tabelix-engine-") + QString::number(geteuid());
}

void UseSharedEngine() {
    static std::once_flag once;
    // Threads that arrive during the first call wait until it has finished. An empty root leaves
    // FIREBIRD as it was; otherwise a value already set is replaced.
    std::call_once(once, [] {
        // Its real path, for the same reason as the copies of intl.
        const QString root = QFileInfo(RootOfThisProcess()).canonicalFilePath();
        if (!root.isEmpty()) {
            setenv("FIREBIRD", Native(root).constData(), 1);
        }
    });
}

QString EngineLockFolder() {
    const QString named = qEnvironmentVariable("FIREBIRD_LOCK");
    return named.isEmpty() ? QStringLiteral("/tmp/firebird") : named;
}

QString EngineLockFolderRefusal() {
    const QString folder = EngineLockFolder();
    const group* firebirdGroup = getgrnam("firebird");
    const passwd* firebirdUser = getpwnam("firebird");
    struct stat status {};
    QString reason;
    if (lstat(Native(folder).constData(), &status) != 0) {
        reason = errno == ENOENT ? QStringLiteral("ее нет") : SystemErrorText(errno);
    } else if (S_ISLNK(status.st_mode)) {
        reason = QStringLiteral("это символическая ссылка, а не папка");
    } else if (!S_ISDIR(status.st_mode)) {
        reason = QStringLiteral("это не папка");
    } else if (status.st_uid != 0 && (!firebirdUser || status.st_uid != firebirdUser->pw_uid)) {
        const passwd* owner = getpwuid(status.st_uid);
        reason = QStringLiteral("ее владелец %1, а не root или firebird")
                     .arg(owner ? QString::fromLocal8Bit(owner->pw_name)
                                : QString::number(status.st_uid));
    } else if (!firebirdGroup || status.st_gid != firebirdGroup->gr_gid) {
        const group* owner = getgrgid(status.st_gid);
        reason = QStringLiteral("ее группа %1, а не firebird")
                     .arg(owner ? QString::fromLocal8Bit(owner->gr_name)
                                : QString::number(status.st_gid));
    } else if ((status.st_mode & S_IWOTH) != 0) {
        reason = QStringLiteral("в нее может писать любой пользователь");
    } else if ((status.st_mode & S_ISVTX) == 0) {
        reason = QStringLiteral("у нее нет бита sticky, и любой из группы firebird может удалить "
                                "чужой файл блокировок");
    } else {
        return QString();
    }
    return QStringLiteral(
               "Папка блокировок Firebird %1 не годится для совместной работы с базой данных: "
               "%2. Через нее другой пользователь может помешать программе, и сохраненные "
               "данные пропадут. Папка должна принадлежать root или firebird и группе "
               "firebird, с правами 1770. Администратору: выполните sudo dpkg-reconfigure "
               "tabelix или sudo systemd-tmpfiles --create "
               "/usr/lib/tmpfiles.d/tabelix-firebird.conf (в сборке разработчика: "
               "scripts/setup.sh run).")
        .arg(folder, reason);
}

// The match rests on the engine's exact English wording; with another wording ServiceStepWaitText
// gives the empty text as well.
bool HeldByAnotherEngine(const QString& engineText) {
    // The engine gives this refusal no code of its own beyond an I/O error of its lock.
    return engineText.contains(
        QLatin1String("Database already opened with engine instance, incompatible with current"));
}

DatabaseFileHold::~DatabaseFileHold() {
    release();
}

DatabaseFileHold::Outcome DatabaseFileHold::take(const QString& path, int waitMilliseconds) {
    release();
    reason_.clear();
    const QString marker = DatabaseHoldMarkerName(path);
    // A folder the user may not write leaves the hold without its marker: the refused
    // workstation is then told only that another program holds the file.
    marker_ = open(Native(marker).constData(),
                   O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0660);
    if (marker_ >= 0) {
        if (flock(marker_, LOCK_EX | LOCK_NB) != 0) {
            close(marker_);
            marker_ = -1;
            return Outcome::InUse;
        }
        markerPath_ = marker;
    }
    // A pipe under the database's name would hold the step for ever.
    file_ = OpenRegularFile(path, O_RDONLY, &reason_);
    if (file_ < 0) {
        release();
        return Outcome::Failed;
    }
    for (int waited = 0;; waited += 100) {
        if (flock(file_, LOCK_EX | LOCK_NB) == 0) {
            return Outcome::Taken;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            reason_ = SystemErrorText(errno);
            release();
            return Outcome::Failed;
        }
        if (waited >= waitMilliseconds) {
            release();
            return Outcome::InUse;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Device and inode are compared, not names: once another file is renamed to this path, the answer
// is false although the old file is still locked.
bool DatabaseFileHold::holds(const QString& path) const {
    struct stat heldFile {};
    struct stat present {};
    return file_ >= 0 && fstat(file_, &heldFile) == 0 &&
           stat(Native(path).constData(), &present) == 0 && heldFile.st_dev == present.st_dev &&
           heldFile.st_ino == present.st_ino;
}

// The file's lock goes before the marker, so a program refused until then can still learn the
// reason. A second call does nothing.
void DatabaseFileHold::release() {
    if (file_ >= 0) {
        close(file_);
        file_ = -1;
    }
    if (marker_ >= 0) {
        // Only the marker this hold locked goes; one that somebody put in its place stays.
        struct stat own {};
        struct stat present {};
        if (fstat(marker_, &own) == 0 && lstat(Native(markerPath_).constData(), &present) == 0 &&
            own.st_dev == present.st_dev && own.st_ino == present.st_ino) {
            unlink(Native(markerPath_).constData());
        }
        close(marker_);
        marker_ = -1;
    }
    markerPath_.clear();
}

// A link and its target lead to the same marker, since the real path is used. A path that does not
// exist is taken as given.
QString DatabaseHoldMarkerName(const QString& databasePath) {
    const QString real = QFileInfo(databasePath).canonicalFilePath();
    return (real.isEmpty() ? databasePath : real) + QStringLiteral(".service");
}

bool DatabaseHeldByServiceStep(const QString& databasePath) {
    const int marker = open(Native(DatabaseHoldMarkerName(databasePath)).constData(),
                            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (marker < 0) {
        return false;
    }
    const bool held = flock(marker, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(marker);
    return held;
}

QString ServiceStepWaitText(const QString& engineText) {
    if (!HeldByAnotherEngine(engineText)) {
        return QString();
    }
    // The engine names the file it was refused: ... for file "<path>" ...
    const QLatin1String opening("for file \"");
    const qsizetype start = engineText.indexOf(opening);
    const qsizetype end = start < 0 ? -1 : engineText.indexOf(u'"', start + opening.size());
    if (end < 0) {
        return QString();
    }
    // The opening is 10 characters long: found at 20, with the closing quote at 38, it gives the 8
    // characters from 30.
    const QString path = engineText.mid(start + opening.size(), end - start - opening.size());
    if (!DatabaseHeldByServiceStep(path)) {
        return QString();
    }
    return QStringLiteral("База данных %1 сейчас восстанавливается на этом компьютере (из "
                          "резервной копии или после сбоя), подключиться к ней нельзя. "
                          "Подождите, пока восстановление закончится, и повторите.")
        .arg(path);
}
