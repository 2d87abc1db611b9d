#include "RecordCopy_unit.h"

#include "Clock_unit.h"
#include "DbfTable.h"
#include "LoadWindow.h"

#include <QCoreApplication>
#include <climits>
#include <cmath>

void UpdateLoadProgress(int elapsedMs, int recNo, int count, int& rate, int& secondsLeft) {
    const int seconds = int(std::nearbyint(elapsedMs / 1000.0));
    if (seconds > 0) {
        rate = recNo / seconds;
        if (rate > 0) {
            secondsLeft = (count - recNo) / rate;
        }
    }
}

namespace {
constexpr qint64 EventsEveryMs = 10;
} // namespace

bool CopyRecords(DbfTable& file, ProgressDisplay& display,
                 const std::function<RecordStep(int recNo)>& step,
                 const LoadProgressTextOf& progressText) {
    const int count = file.recCount();
    int rate = 0;
    int secondsLeft = 0;
    // Elapsed time on the monotonic clock: the time of day would cost a look at the time zone
    // for every record and would turn back at midnight.
    const qint64 start = MonotonicMilliseconds();
    qint64 lastShown = 0;
    bool shown = false;
    qint64 lastEvents = 0;
    bool eventsLet = false;
    bool painted = false;
    while (!file.eof()) {
        const int recNo = file.recNo();
        const RecordStep done = step(recNo);
        if (done == RecordStep::Stop) {
            return false;
        }
        file.next();
        if (done == RecordStep::Counted) {
            const qint64 now = MonotonicMilliseconds() - start;
            UpdateLoadProgress(int(qMin<qint64>(now, INT_MAX)), recNo, count, rate, secondsLeft);
            // The display follows every record but is painted about ten times a second: a
            // screen shows no more, and painting after each record costs more than storing it.
            if (!shown || now - lastShown >= 100 || file.eof()) {
                shown = true;
                lastShown = now;
                display.show(progressText(recNo, count, rate, secondsLeft), recNo);
                painted = true;
            }
        }
        // Window events go through after the first record, after a paint, after the last
        // record and otherwise every 10 ms: the windows stay as live as a screen shows, and a
        // short record costs less than a look for events.
        const qint64 now = MonotonicMilliseconds() - start;
        if (!eventsLet || painted || now - lastEvents >= EventsEveryMs || file.eof()) {
            painted = false;
            eventsLet = true;
            lastEvents = now;
            QCoreApplication::processEvents();
        }
    }
    return true;
}
