#pragma once

#include <QString>

// The sample command file of the recovery after a failure, "recover.sh" in the program folder.
// It ships inside the program: tabelix-prepare and the start-up write it when the folder has
// none, and bring it up to date when it is exactly a sample of an earlier version; one that a
// user changed (or replaced with a procedure of their own) is kept as it is.

// The text of this version's sample.
QByteArray RecoverSampleText();

// What was done with "recover.sh" of `programFolder`.
enum class RecoverSampleResult {
    Current, // already this version's sample
    Written, // there was none
    Updated, // it was an earlier version's sample
    Kept,    // changed by a user: left as it is
    Failed,  // could not be written (reported to nobody: the recovery says it is missing)
    Refused, // not a plain file (a named pipe, a device, a link): nothing read or written
};
// `reason`, when given, says why for Refused.
RecoverSampleResult BringRecoverSampleUpToDate(const QString& programFolder,
                                               QString* reason = nullptr);
