#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

// Counts the writes of the files of one folder. The program writes a file under a temporary
// name and renames it over the old one (TSafeFile), so each write is one file moved in under
// the file's name, as the system tells it. The system queues each event in the call that
// causes it: the count is complete as soon as the writer has returned. It merges an event
// into the one before when they are alike, so the creations of the temporary files are
// watched too: they stand between the moves and keep each move an event of its own.
class FileWrites {
public:
    explicit FileWrites(const QString& folder)
        : handle_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(handle_ < 0 ? -1
                             : inotify_add_watch(handle_, QFile::encodeName(folder).constData(),
                                                 IN_CREATE | IN_MOVED_TO)) {}
    ~FileWrites() {
        if (handle_ >= 0) {
            close(handle_);
        }
    }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    bool watching() const { return watch_ >= 0; }

    // The writes of the file `name` since the last call; -1 when the folder is not watched.
    int of(const QString& name) {
        if (!watching()) {
            return -1;
        }
        const QByteArray wanted = QFile::encodeName(name);
        int count = 0;
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t size = read(handle_, buffer, sizeof buffer);
            if (size <= 0) {
                return count; // EAGAIN: nothing more is queued
            }
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 &&
                    QByteArray(event->name) == wanted) {
                    ++count;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int handle_;
    int watch_;
};
