#include "SharedEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString EngineFolder = QStringLiteral(TABELIX_ENGINE_FOLDER);

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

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
    if (length >= 0 && QByteArray(present, int(length)) == Native(target)) {
        return true;
    }
    const QByteArray made = TemporaryName(folder, name);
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
    const int file = open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                          original.st_mode & S_IRWXU);
    if (file < 0) {
        return false;
    }
    const timespec times[2] = {original.st_atim, original.st_mtim};
    const bool written = write(file, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
                         futimens(file, times) == 0;
    if (close(file) != 0 || !written || rename(made.constData(), copy.constData()) != 0) {
        unlink(made.constData());
        return false;
    }
    return true;
}

bool PutCopies(const QString& folder, const QString& source) {
    const QByteArray native = Native(folder);
    struct stat status {};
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
    if (!mkdtemp(pattern.data())) {
        return QString();
    }
    FolderToRemove() = pattern;
    std::atexit(RemoveOwnRoot);
    const QString own = QFile::decodeName(pattern);
    return MakeSharedEngineRoot(own) ? own : QString();
}

} // namespace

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
    std::call_once(once, [] {
        // Its real path, for the same reason as the copies of intl.
        const QString root = QFileInfo(RootOfThisProcess()).canonicalFilePath();
        if (!root.isEmpty()) {
            setenv("FIREBIRD", Native(root).constData(), 1);
        }
    });
}

bool HeldByAnotherEngine(const QString& engineText) {
    // The engine gives this refusal no code of its own beyond an I/O error of its lock.
    return engineText.contains(
        QLatin1String("Database already opened with engine instance, incompatible with current"));
}
