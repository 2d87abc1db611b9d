#pragma once

// The one record loop of a load from a DBF file into the database, which shows its progress on
// the display the window gives it (LoadProgressDisplay on a status bar). Each caller stores a
// record by its own rule and keeps its own failure rule: the template copy goes on past a failing
// record, a directory load takes all of it back.

#include <QString>
#include <functional>

class DbfTable;
class ProgressDisplay;

// Progress of a load after the record recNo of count: the elapsed milliseconds rounded to
// whole seconds (halves to the even number); when that is above 0 the rate becomes
// records per second, and when the rate is above 0 the seconds left are computed anew.
// Values not computed anew keep what they held.
void UpdateLoadProgress(int elapsedMs, int recNo, int count, int& rate, int& secondsLeft);

// What the step of one record came to.
enum class RecordStep {
    Counted, // the record is done and the progress shows it
    Passed,  // the record was passed over: the progress stays as it was
    Stop,    // the loop ends at this record
};

// The progress text after the record recNo of count, at `rate` records a second with
// `secondsLeft` seconds to go.
using LoadProgressTextOf = std::function<QString(int recNo, int count, int rate, int secondsLeft)>;

// For every record of `file`, from the current one to the end: `step` stores it (given the
// record's 1-based physical number); the file moves to the next record; after a counted
// record the rate and the time left are computed anew (UpdateLoadProgress, over the time
// since the loop began) and the text with the gauge at the record's number is painted, at
// once for the first such record and for the one at the end of the file, otherwise about
// ten times a second; window events are processed after the first record, after a painted
// one, after the last one and after any record when 10 ms have gone by since they last were,
// so that the window stays live.
// Gives false when a step stopped the loop. An error of the file's reading goes on to the
// caller.
bool CopyRecords(DbfTable& file, ProgressDisplay& display,
                 const std::function<RecordStep(int recNo)>& step,
                 const LoadProgressTextOf& progressText);
