#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

// A small file system of its own over a folder, which can be filled up: the disk of a folder
// that runs full, for this program and the database server alike. It goes with the object.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& folder) : folder_(QFile::encodeName(folder)) {
        mounted_ = mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=4m,mode=0777") == 0;
        if (!mounted_) {
            refused_ = errno == EPERM || errno == EACCES;
            error_ = QString::fromLocal8Bit(strerror(errno));
        }
    }
    ~SmallFileSystem() {
        if (mounted_) {
            umount2(folder_.constData(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    // A root without the right to mount (a container that withholds it).
    bool refused() const { return refused_; }
    const QString& error() const { return error_; }
    // Takes all the room but `left` bytes (counted in the file system's blocks) with a file of
    // its own.
    bool fill(qint64 left) {
        struct statvfs room {};
        if (statvfs(folder_.constData(), &room) != 0) {
            return false;
        }
        const qint64 free = qint64(room.f_bavail) * qint64(room.f_frsize);
        QFile filler(QFile::decodeName(folder_) + "/filler");
        return free > left && filler.open(QIODevice::WriteOnly) &&
               filler.write(QByteArray(free - left, 'f')) == free - left && filler.flush();
    }

private:
    QByteArray folder_;
    bool mounted_ = false;
    bool refused_ = false;
    QString error_;
};
