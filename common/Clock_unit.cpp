#include "Clock_unit.h"

#include <atomic>
#include <chrono>

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMilliseconds() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

SystemClock& TheSystemClock() {
    static SystemClock clock;
    return clock;
}

// Any thread may read it.
std::atomic<Clock*> Installed{nullptr};

} // namespace

Clock& ProgramClock() {
    Clock* clock = Installed.load(std::memory_order_acquire);
    return clock ? *clock : TheSystemClock();
}

Clock* SetProgramClock(Clock* clock) {
    return Installed.exchange(clock, std::memory_order_acq_rel);
}
