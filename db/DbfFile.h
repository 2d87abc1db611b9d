#pragma once

// The file access that the DBF table gives shapelib: the exact path opened (shapelib would
// try its own spellings of the extension), only ever a plain file, and every write, flush,
// sync and close watched, so that the table can report the first failure. Internal to the
// DBF table's sources.

#include <QString>
#include <shapefil.h>

#include <cerrno>
#include <cstdio>

namespace dbf {

// Every file shapelib opens is one of these: shapelib ignores how its writes, flushes and
// closes go, so the hooks keep the first failure for the table to report. A file that was
// written is synced to the disk before it is closed, so that a file renamed into place
// after its close holds what was written even after a power cut.
struct TrackedFile {
    FILE* file = nullptr;
    bool written = false;
    int error = 0; // errno of the first failed write, flush, sync or close
    void failed() {
        if (error == 0) {
            error = errno != 0 ? errno : EIO;
        }
    }
};

TrackedFile* Tracked(SAFile file);

// The failure kept by the last close of a tracked file (0: none); set to 0 before a close
// whose failure is read.
int& LastCloseError();
// The text of shapelib's last error; cleared before a call whose failure is read from it.
QString& LastLibraryError();

// The hooks of one call of shapelib that opens a file: the exact path `path` for the length
// of the object's life.
class ExactPathHooks {
public:
    explicit ExactPathHooks(const QString& path);
    ~ExactPathHooks();
    ExactPathHooks(const ExactPathHooks&) = delete;
    ExactPathHooks& operator=(const ExactPathHooks&) = delete;
    SAHooks* get() { return &hooks_; }

private:
    SAHooks hooks_;
};

// The reason of the last failure, from shapelib's error hook or else from the C library.
QString FailureReason(int savedErrno);

} // namespace dbf
