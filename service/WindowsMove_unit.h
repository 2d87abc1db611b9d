#pragma once

// Moving in from the Windows program: a copy of its program folder (its settings file in
// Windows-1251, its backups "ddMMyyyytabelix.gbk", its archive "arh\in" and "arh\out", the
// template files it had not taken in yet) becomes this program's settings, database, archive
// and templates in one step. The window and tabelix-prepare gather the folder and the
// person's yes; the move itself stands here.

#include "DatabasePlace_unit.h"
#include "Outcome.h"
#include "Service_unit.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class IbServices;
class LoadWindow;
class IbDatabase;

// One value of a settings file, with its section and key as the file spells them.
struct WindowsSetting {
    QString section;
    QString key;
    QString value;
};
// The values of a Windows settings file: Windows-1251 text, lines ending in CR LF (or LF),
// sections and keys in any letter case, blanks around the key and the value dropped. The file
// is read only when it is a plain file (no link, no pipe); `error` gets why it cannot be read.
QList<WindowsSetting> ReadWindowsSettings(const QString& path, QString* error);

// A backup of the Windows program: its file and the day its name carries.
struct WindowsBackup {
    QString path;
    QDate day;
};
// The backups "ddMMyyyytabelix.gbk" (in any letter case) of `folder` and of the folders right
// below it, newest day first; links and anything but plain files are passed over.
QList<WindowsBackup> WindowsBackups(const QString& folder);

// Whether the engine here can restore `backupFile`; the failure says why not, with what to do
// instead: a file that is no backup of the engine's kind (its header), or of a later format
// than Firebird 3 reads (InterBase 7 and later write other backups).
Outcome BackupFormatRefusal(const QString& backupFile);

// What the move will do, found before the person is asked.
struct WindowsMovePlan {
    QString folder;
    QString refusal;                // why nothing can be moved; empty when it can
    QString settingsFile;           // empty: the folder has none
    QList<WindowsSetting> settings; // its values
    QString serverDatabase;         // the server's database the settings name ("srv:D:\..."),
                                    // empty when the database was the Windows computer's own
    QList<WindowsBackup> backups;   // newest first
    QString backup;                 // the one to restore; empty: none (a server's database)
};
// Looks at `folder`; `chosenBackup` is the backup the person picked, empty for the newest.
WindowsMovePlan PlanWindowsMove(const QString& folder, const QString& chosenBackup = QString());

// The question asked before the move: the folder, the backup and where the current database
// is kept (`databasePath`), or that no database is restored and why.
QString WindowsMoveQuestion(const WindowsMovePlan& plan, const QString& databasePath);

// What the move did: what was taken and what was not (with why), and the boxes of the restore.
// A move that stopped (a refused backup, a restore that failed, settings that cannot be
// written) is a failure whose text is the report, with "tabelix.log" keeping 200 lines;
// nothing after the failing step was done.
struct WindowsMoveOutcome : Outcome {
    QString stopped;   // why the move stopped; empty when every step ran
    QStringList taken; // "Собственная организация: ЛПУ 5 ...", a line each
    QStringList notTaken;        // "Archiving application=C:\prog\rar.exe: ...", a line each
    DatabasePlaceResult restore; // the restore's boxes, when a backup was restored
    // The text of the one box: why it stopped, what was taken, then what was not.
    QString report() const;
};

// The move, once the person agreed, into the program folder and the database of `connection`
// (the program's `database`, which may be closed: then its settings' one): the backup of the
// plan restored as the restore window restores it (RestoreDatabase; the current database kept
// as the safety copy), the template files laid into the program folder and the start-up's
// maintenance run on the database for `window` (it completes what an older database lacks and takes
// the templates in), the archive copies joined to "arh" under their own folders (a file already
// there is never replaced: another one of the same name goes beside it under a name of its
// own), and the settings that still mean something here written to the program's settings.
// Every file from the folder is read only when it is a plain file, never through a link; what
// the move makes is readable by the owner and the group alone.
WindowsMoveOutcome MoveFromWindows(IbDatabase& database, IbServices& service,
                                   const ConnectionValues& connection, const WindowsMovePlan& plan,
                                   const RestoreJournal& journal, const LoadWindow& window);
