#pragma once

// Putting a complete database file in the place of the program's database, as the restore
// from a backup and the recovery after a failure do: the files kept beside the database, the
// checks the new database must pass, the swap that never leaves the path without a whole
// database, and the way back to the previous one when the new one is refused.

#include "Outcome.h"

#include <QList>
#include <QString>
#include <QStringList>

class DatabaseFileHold;
class IbDatabase;
class QWidget;

inline constexpr const char* NotConnectedText =
    "В данный момент отсутствует подключение к базе данных. Проверьте настройки на сервер и "
    "файл данных, перезапустите программу и попытайтесь еще раз.";
inline constexpr const char* AttachedUsersText =
    "В данный момент к базе данных подключены пользователи, поэтому выполнить восстановление "
    "не представляется возможным";
inline constexpr const char* MissingDatabaseText = "Отсутствует файл базы данных ";

// The values the program connected with at start-up: the connection name (server, a colon,
// the database path; the bare path for the engine inside the program), user and password.
struct ConnectionValues {
    QString name;
    QString user;
    QString password;
};

// The number of attachments of other programs (or of other connections of this one) to the
// database that `database` is connected to; -1 when it cannot be asked. Asked in a
// transaction of its own, so that the engine's snapshot of its attachments is taken now.
int OtherAttachments(IbDatabase& database);

// Whether the database that `database` is connected to is in normal use, not shut down as a
// restore leaves it until its very end; false when that cannot be asked.
bool DatabaseOnline(IbDatabase& database);

// Opens a connection of its own to `databaseName` with the user and password of
// `connection`, `database` having its default transaction; throws IbError.
void OpenOwnConnection(IbDatabase& database, const QString& databaseName,
                       const ConnectionValues& connection);

// How long a server may take to close a database file once the program's own attachment went:
// a step waits that long for the file before it says that others are attached. A test whose
// file is held by another program on purpose sets it shorter, since nothing there closes.
inline constexpr int DefaultEngineClosingMilliseconds = 3000;
int EngineClosingMilliseconds();
void SetEngineClosingMilliseconds(int milliseconds);

// Takes the database file at `path` for a service step (DatabaseFileHold): the check for other
// attachments that the engine cannot escape, made as well without an attachment of the
// program's own (a database too damaged to open). With `engineClosing`, an engine that is
// still closing the file after the program's own connection went is waited for a moment.
// Gives why it cannot be taken: other attachments (AttachedUsersText), or the system's reason.
QString TakeDatabaseForStep(DatabaseFileHold& hold, const QString& path, bool engineClosing);

// The database path with its extension replaced by ".old".
QString SafetyCopyName(const QString& databasePath);
// Gives a safety copy left by an earlier restore or recovery a name of its own, dated by its
// last change ("tabelix.old" -> "tabelix.20261218-101500.old"), so that the next one does
// not take its place. True when nothing stands at `safetyCopy` any more.
bool KeepEarlierSafetyCopy(const QString& safetyCopy);

// What a restore uses beside the database at `databasePath`: the file it restores into
// ("tabelix.gdb.restoring", which takes the database's place only once it is complete and
// online), and the name a restored database is kept under when it could not take that place.
QString RestoringFileName(const QString& databasePath);
QString RestoredKeptFileName(const QString& databasePath);
// The safety copies beside the database: "tabelix.old" and its dated copies, newest first.
QStringList SafetyCopies(const QString& databasePath);

// After a swapped-in database failed to open: gives it the name `aside` (a second name for the
// file, or a rename where the file system has none), so that the previous database can take
// the path back in one step. True when it stands at `aside`.
bool SetFreshDatabaseAside(const QString& path, const QString& aside);

// Where the new database comes from. A restore makes it from a backup beside the database:
// it is checked on a connection of its own to open and be online, takes the place only while
// no other workstation is attached, and is removed when it cannot take the place. The
// recovery's command file leaves a repaired one, which stays where it is when refused.
enum class PlacedFrom { Backup, Repair };

struct DatabasePlacement {
    PlacedFrom from;
    QString path;       // the program's database, its connection closed
    QString fresh;      // the complete new database
    QString safetyCopy; // the name the current database is kept under
    QString freshAside; // the name the new database is kept under when it cannot stay
};

// A box of the outcome: a failure (caption "Ошибка!", over the window or over the main
// window), or the restore's rollback (caption "Ошибка", over the window). The text of each
// goes into "tabelix.log" with 200 lines kept.
struct PlaceNotice {
    enum class Box { Failure, Rollback };
    Box box;
    bool overMainWindow;
    QString text;
};

// Whether the new database took the place, and the boxes to show, in their order. The
// program's connection is open again on whichever database stands at the path, unless
// ConnectDatabase refused it (it shows its own box then).
// Success: the new database took the place. A failure is told by the notices.
struct DatabasePlaceResult : Outcome {
    DatabasePlaceResult() : Outcome(Outcome::reported()) {}
    QList<PlaceNotice> notices;
};

// Puts the new database in place: an earlier safety copy is kept under its dated name, the
// current database becomes the safety copy and the new one takes the path in one step (a kill
// at any instant leaves a whole database at the path), and the program's `database` is
// reopened on it with `connection`. A new database that does not open or is not online goes
// aside and the previous one takes the path back. `hold` is the step's hold of the database
// (taken here when the step has none), released once the new database stands at the path;
// a database that others hold keeps its place.
DatabasePlaceResult PutDatabaseInPlace(IbDatabase& database, const ConnectionValues& connection,
                                       const DatabasePlacement& placement, DatabaseFileHold& hold);
DatabasePlaceResult PutDatabaseInPlace(IbDatabase& database, const ConnectionValues& connection,
                                       const DatabasePlacement& placement);

// The outcome when the new database does not take the place for `reason` and the previous one
// never left it: the program's connection is reopened on it, and the boxes say so.
DatabasePlaceResult LeavePreviousInPlace(IbDatabase& database, const ConnectionValues& connection,
                                         const DatabasePlacement& placement, const QString& reason);

// Shows the boxes of an outcome over `owner` (a failure that belongs over the main window over
// that one) and logs each.
void ShowDatabasePlaceOutcome(const DatabasePlaceResult& result, QWidget* owner);
