#include "TestClock.h"

TestClock::TestClock(const QDateTime& now, qint64 step)
    : nowMs_(now.toMSecsSinceEpoch()), step_(step) {
    previous_ = SetProgramClock(this);
}

TestClock::~TestClock() {
    SetProgramClock(previous_);
}

QDateTime TestClock::now() const {
    return QDateTime::fromMSecsSinceEpoch(nowMs_);
}

qint64 TestClock::monotonicMilliseconds() const {
    return monotonic_.fetch_add(step_) + step_;
}

void TestClock::setNow(const QDateTime& now) {
    nowMs_ = now.toMSecsSinceEpoch();
}

void TestClock::advance(qint64 milliseconds) {
    nowMs_ += milliseconds;
    monotonic_ += milliseconds;
}
