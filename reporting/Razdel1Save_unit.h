#pragma once

#include "Razdel1Rules_unit.h"
#include "Razdel1_unit.h"

#include <QString>

class IbDataSet;
class IbDatabase;

// The save of a Section I form (F4 of the entry window) and the error status it leaves.

// What a save did. Success: the cells are stored, and `rules` is what the checks found (ERR is
// ErrNone when they hold, ErrFound with the broken rule's message when not). A failure stores
// nothing and leaves ERR as it was; with `conflict` another desk's save or removal of the form
// got in the way: the whole transaction is taken back and the grid's table closed, and the
// form must be formed anew.
struct Razdel1SaveOutcome : Outcome {
    bool conflict = false;
    Outcome rules;
};

// Writes the first `rows` records of the scratch table `table` (fields P1 to P<cols>) into the
// stored cells of form `guid`, checks the stored form (CheckRazdel1Form) and sets its error
// status by what the checks found, and commits all of it together, the table kept open on its
// record. A write, a read of the checks, the status or the commit that fails takes back what
// the save wrote and leaves the typed values in the table.
Razdel1SaveOutcome SaveRazdel1Form(IbDatabase& database, IbDataSet& table, const QString& guid,
                                   int rows, int cols);

// A form's error status as the windows show it.
struct Razdel1ErrorStatus {
    int err = 0;
    QString text;   // of status_err; "код N" when the table has no row for it
    QString reason; // with ErrFound: what the checks of the stored form find
    // "Статус ошибочности: " + text, and " — " + reason when there is one
    QString line() const;
};
bool ReadErrorStatus(IbDatabase& database, const QString& guid, Razdel1ErrorStatus& status,
                     Razdel1Failure* failure);

// A form never checked takes the outcome of a check of its stored values as its error status
// (committed keeping the transaction's context); a form checked before keeps its own.
bool RecordFirstCheck(IbDatabase& database, const QString& guid, const Razdel1Check& check,
                      Razdel1Failure* failure);
