#include "DbfFile.h"

#include "SafeFile_unit.h"

#include <QByteArray>
#include <QFile>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using dbf::Tracked;
using dbf::TrackedFile;

namespace {

// shapelib builds the file name itself: it strips the extension and tries ".dbf", then
// ".DBF". So that "SMO.DBF" or "rp_trep.tmp" is the file opened (and created), its open
// hook is given the exact path for the duration of one call.
thread_local QByteArray tExactPath;
thread_local QString tLastLibraryError;

// The failure kept by the last close of a tracked file (0: none).
thread_local int tLastCloseError = 0;

SAFile OpenExact(const char* fileName, const char* access) {
    const QByteArray requested(fileName);
    const char* actual = fileName;
    if (!tExactPath.isEmpty() && requested.toLower().endsWith(".dbf")) {
        actual = tExactPath.constData();
    }
    // Opened as open(2) would for fopen's mode, but only ever a plain file: a pipe or a device
    // put under a table's name would hold the program.
    const QByteArray mode(access);
    int flags = mode.contains('+') ? O_RDWR : mode.startsWith('r') ? O_RDONLY : O_WRONLY;
    if (mode.startsWith('w')) {
        flags |= O_CREAT | O_TRUNC;
    } else if (mode.startsWith('a')) {
        flags |= O_CREAT | O_APPEND;
    }
    const int descriptor = OpenRegularFile(QFile::decodeName(actual), flags);
    if (descriptor < 0) {
        return nullptr;
    }
    FILE* file = fdopen(descriptor, access);
    if (!file) {
        close(descriptor);
        return nullptr;
    }
    // A buffer of one size whatever the file system says its blocks are (some say a whole
    // small file): a file that changes under a load is seen at the record where it changed.
    std::setvbuf(file, nullptr, _IOFBF, 4096);
    return reinterpret_cast<SAFile>(new TrackedFile{file});
}

SAOffset ReadTracked(void* p, SAOffset size, SAOffset count, SAFile file) {
    return SAOffset(std::fread(p, size_t(size), size_t(count), Tracked(file)->file));
}

SAOffset WriteTracked(void* p, SAOffset size, SAOffset count, SAFile file) {
    TrackedFile* tracked = Tracked(file);
    tracked->written = true;
    errno = 0;
    const size_t done = std::fwrite(p, size_t(size), size_t(count), tracked->file);
    if (done < size_t(count)) {
        tracked->failed();
    }
    return SAOffset(done);
}

// A seek writes out what the buffer holds: this is where most failed writes show.
SAOffset SeekTracked(SAFile file, SAOffset offset, int whence) {
    TrackedFile* tracked = Tracked(file);
    errno = 0;
    const int result = std::fseek(tracked->file, long(offset), whence);
    if (result != 0 && tracked->written) {
        tracked->failed();
    }
    return SAOffset(result);
}

SAOffset TellTracked(SAFile file) {
    return SAOffset(std::ftell(Tracked(file)->file));
}

int FlushTracked(SAFile file) {
    TrackedFile* tracked = Tracked(file);
    errno = 0;
    const int result = std::fflush(tracked->file);
    if (result != 0 && tracked->written) {
        tracked->failed();
    }
    return result;
}

int CloseTracked(SAFile file) {
    TrackedFile* tracked = Tracked(file);
    if (tracked->written) {
        errno = 0;
        if (std::fflush(tracked->file) != 0) {
            tracked->failed();
        }
        errno = 0;
        if (fsync(fileno(tracked->file)) != 0) {
            tracked->failed();
        }
    }
    errno = 0;
    const int result = std::fclose(tracked->file);
    if (result != 0 && tracked->written) {
        tracked->failed();
    }
    tLastCloseError = tracked->error;
    delete tracked;
    return result;
}

void KeepLibraryError(const char* message) {
    tLastLibraryError = QString::fromUtf8(message);
}

} // namespace

namespace dbf {

TrackedFile* Tracked(SAFile file) {
    return reinterpret_cast<TrackedFile*>(file);
}

int& LastCloseError() {
    return tLastCloseError;
}

QString& LastLibraryError() {
    return tLastLibraryError;
}

ExactPathHooks::ExactPathHooks(const QString& path) {
    SASetupDefaultHooks(&hooks_);
    hooks_.FOpen = OpenExact;
    hooks_.FRead = ReadTracked;
    hooks_.FWrite = WriteTracked;
    hooks_.FSeek = SeekTracked;
    hooks_.FTell = TellTracked;
    hooks_.FFlush = FlushTracked;
    hooks_.FClose = CloseTracked;
    hooks_.Error = KeepLibraryError;
    tExactPath = QFile::encodeName(path);
    tLastLibraryError.clear();
}

ExactPathHooks::~ExactPathHooks() {
    tExactPath.clear();
}

QString FailureReason(int savedErrno) {
    if (!tLastLibraryError.isEmpty()) {
        return tLastLibraryError;
    }
    if (savedErrno != 0) {
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    }
    return QStringLiteral("библиотека shapelib отказала в записи");
}

} // namespace dbf
