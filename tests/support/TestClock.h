#pragma once

#include "Clock_unit.h"

#include <atomic>

// The day and time every test program works at, unless a test sets another: a Friday in
// December, so that the reporting month a window starts at is November of the same year.
inline const QDateTime TestNow{QDate(2026, 12, 18), QTime(10, 15, 0)};

// A clock of the test's own, installed for as long as it lives (the clock installed before it
// comes back after it): the time stands still until the test moves it, and the monotonic count
// moves by `step` milliseconds at every reading (0: only when the test moves it), so that what
// a step paints while it runs depends on the readings it makes, not on how fast the machine is.
class TestClock final : public Clock {
public:
    explicit TestClock(const QDateTime& now = TestNow, qint64 step = 0);
    ~TestClock() override;
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    QDateTime now() const override;
    qint64 monotonicMilliseconds() const override;

    void setNow(const QDateTime& now);
    void setStep(qint64 step) { step_ = step; }
    // Time goes by: both the time of day and the monotonic count move on.
    void advance(qint64 milliseconds);

private:
    std::atomic<qint64> nowMs_;
    mutable std::atomic<qint64> monotonic_{0};
    std::atomic<qint64> step_;
    Clock* previous_ = nullptr;
};
