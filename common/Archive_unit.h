#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The copies follow the rules of files written under a temporary name.
#include "SafeFile_unit.h"

// Dated copies of sent and received files: the file is copied into arh/out/yyyy/MM/dd
// (arh/in/... for ArchiveIncoming) of the program folder under its bare name. A copy of that
// name already there is never lost: when its bytes differ it stays beside the new one under
// its name with the time it was made ("FRP00520240501_14-30-05.dbf"); the same bytes again
// make no second copy. The copy is written beside the earlier one under a temporary name of
// its own, every write, the flush, the sync and the close checked, and takes its place only
// when it is complete: a copy that fails leaves the earlier one byte for byte under its name,
// and gives false with the system's reason in `error`. Creates only the year, month and day
// levels. A source that is not there is nothing to archive (true). The program's stale
// temporary files under the archive root are removed first.
bool ArchiveOutgoing(const QString& fileName, QString* error = nullptr);
bool ArchiveIncoming(const QString& fileName, QString* error = nullptr);
// The copy of both for a given day into arh/<direction>/yyyy/MM/dd, direction "out" or "in".
bool ArchiveCopy(const QString& fileName, const QString& direction, const QDate& day,
                 QString* error = nullptr);

// Whether two plain files hold the same bytes (false when either cannot be read); with
// followLink false, a link in either place is not read.
bool SameBytes(const QString& one, const QString& other, bool followLink = true);
// The name beside `target` for another file of that name, which says when it was made:
// "FRP00520240501_14-30-05.dbf" beside "FRP00520240501.dbf", then "_2", "_3" ... for n.
QString TimedName(const QString& target, const QDateTime& made, int n = 1);

// Starts `program` with `parameters` (split as a shell splits words, double quotes
// honoured; no shell is involved) through the seam. With wait set, gives the exit code
// after the program has ended; without, 0 once it is started. -99 when it cannot be
// started. Failures are logged: a non-zero result to "vulk.log", a failed start as two
// lines to "tabelix.log".
int RunAndWait(const QString& program, const QString& parameters, bool wait, int showMode);
// The same with the words already apart: each argument reaches the program as it is, whatever
// it holds (a double quote, a blank). `shownCommand` is the command as the logs name it; empty:
// the program and its arguments, each in double quotes.
int RunProgramAndWait(const QString& program, const QStringList& arguments, bool wait,
                      const QString& shownCommand = QString());

// The words of a command line, split as a shell splits them: blanks separate words, double
// quotes group blanks into a word and are removed.
QStringList SplitCommandLine(const QString& commandLine);

// Why the file at `path` may be changed by somebody other than root and the user the program
// runs as, or the empty text: the file, its folder and every folder above it must be root's
// or the user's and writable by nobody else. Above the file's own folder a folder that others
// may write is accepted only with the sticky bit (as /tmp), where nobody but an entry's owner
// can rename or remove it; the file's own folder never. Links are followed: `real` gets the
// path with none, which is what is to be run or read. A file that is not there is judged by
// its folders, so that nobody else can put one there either.
QString ChangeableByOthers(const QString& path, QString* real = nullptr);

// The same for a program named as a command names it: a name without a folder is looked for
// on the PATH (the user's own choice); one that is not found there is nobody's and passes.
QString ProgramChangeableByOthers(const QString& program, QString* real = nullptr);

// The archiver: the setting "Archiving application" ("Other") of the administrator's
// settings of this computer (SitePath("tabelix.ini")), or else of the program's own
// "tabelix.ini"; when neither names one, "rar" in the executables' folder if it is there,
// otherwise "rar" (found on the PATH). It is run only when the program and the settings that
// named it are root's or the user's own, with every folder above them, and nobody else may
// change them (ChangeableByOthers): a member of the group who can write the shared data
// folder must not have his own program run by the others.
struct ArchiverChoice {
    QString program; // as it was named
    QString run;     // the file to run: the program with its links resolved
    QString refusal; // why it is not run, or empty
};
ArchiverChoice ChooseArchiver();
QString ArchiverProgram(); // ChooseArchiver().program
// Whether the chosen archiver can do its work: it is not refused and there is a program file
// to run (in the named place or on the PATH).
bool ArchiverAtHand(const ArchiverChoice& choice);
