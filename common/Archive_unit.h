#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Dated copies of sent and received files: the file is copied (replacing an earlier copy)
// into arh/out/yyyy/MM/dd (arh/in/... for ArchiveIncoming) of the program folder under its
// bare name; a copy that fails leaves the earlier one as it was. Creates only the year, month
// and day levels; reports nothing.
void ArchiveOutgoing(const QString& fileName);
void ArchiveIncoming(const QString& fileName);
// The copy of both for a given day into arh/<direction>/yyyy/MM/dd, direction "out" or "in".
void ArchiveCopy(const QString& fileName, const QString& direction, const QDate& day);

// Starts `program` with `parameters` (split as a shell splits words, double quotes
// honoured; no shell is involved) through the seam. With wait set, gives the exit code
// after the program has ended; without, 0 once it is started. -99 when it cannot be
// started. Failures are logged: a non-zero result to "vulk.log", a failed start as two
// lines to "tabelix.log".
int RunAndWait(const QString& program, const QString& parameters, bool wait, int showMode);

// The words of a command line, split as a shell splits them: blanks separate words, double
// quotes group blanks into a word and are removed.
QStringList SplitCommandLine(const QString& commandLine);
