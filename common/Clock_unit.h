#pragma once

#include <QDate>
#include <QDateTime>

// The program's one reading of the clock: the local date and time that name and stamp what it
// writes (the archive's day folders, the backup's name, log lines, print names, a DBF file's
// date, the reporting month a window starts at), and a monotonic count of milliseconds that
// paces what is painted while a long step runs. Tests put a clock of their own in its place,
// so that no verdict depends on the day it runs or on how fast the machine is.
//
// Times of files (a file's last change) are the system's own and are compared with the
// system's clock, never with this one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds from an arbitrary start; never goes back.
    virtual qint64 monotonicMilliseconds() const = 0;
};

// The installed clock; the system's unless a test has installed its own.
Clock& ProgramClock();
// Installs a clock (not owned); nullptr puts the system's back. Gives the one installed
// before.
Clock* SetProgramClock(Clock* clock);

inline QDateTime Now() {
    return ProgramClock().now();
}
inline QDate Today() {
    return ProgramClock().now().date();
}
inline qint64 MonotonicMilliseconds() {
    return ProgramClock().monotonicMilliseconds();
}
