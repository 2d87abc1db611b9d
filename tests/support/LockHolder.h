#pragma once

#include <QProcess>
#include <QString>

// Another program holding a lock of a file, as a program writing it does, until release() or
// the end of the object: flock(1) of util-linux for a whole-file lock, or a record lock
// (fcntl) of a small Python program. The holder reads its input and ends with it, so that it
// never outlives the test.
class LockHolder {
public:
    enum class Kind { WholeFile, Record };

    explicit LockHolder(const QString& path, Kind kind = Kind::WholeFile) {
        if (kind == Kind::WholeFile) {
            process_.start("flock", {"--exclusive", "--close", path, "sh", "-c", "echo held; cat"});
        } else {
            process_.start("python3", {"-c",
                                       "import fcntl, sys\n"
                                       "f = open(sys.argv[1], 'r+')\n"
                                       "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                                       "print('held', flush=True)\n"
                                       "sys.stdin.read()\n",
                                       path});
        }
        held_ = process_.waitForStarted(60000) && process_.waitForReadyRead(60000) &&
                process_.readLine().trimmed() == "held";
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Whether the holder took the lock and holds it.
    bool held() const { return held_; }
    // Lets go of the lock: the holder ends.
    void release() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        process_.closeWriteChannel();
        if (!process_.waitForFinished(60000)) {
            process_.kill();
            process_.waitForFinished(60000);
        }
        held_ = false;
    }

private:
    QProcess process_;
    bool held_ = false;
};
