#pragma once

// What the backup window and the recovery share: the other attachments to the database, the
// safety copy beside it, and the recovery after a failure itself.

#include <QString>

class IbDatabase;
class QWidget;

inline constexpr const char* NotConnectedText =
    "В данный момент отсутствует подключение к базе данных. Проверьте настройки на сервер и "
    "файл данных, перезапустите программу и попытайтесь еще раз.";
inline constexpr const char* AttachedUsersText =
    "В данный момент к базе данных подключены пользователи, поэтому выполнить восстановление "
    "не представляется возможным";
inline constexpr const char* MissingDatabaseText = "Отсутствует файл базы данных ";

// The number of attachments of other programs (or of other connections of this one) to the
// database that `database` is connected to; -1 when it cannot be asked. Asked in a
// transaction of its own, so that the engine's snapshot of its attachments is taken now.
int OtherAttachments(IbDatabase& database);

// Whether the database that `database` is connected to is in normal use, not shut down as a
// restore leaves it until its very end; false when that cannot be asked.
bool DatabaseOnline(IbDatabase& database);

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

// Puts the complete database `fresh` at `path` and keeps what stood there as `previous`
// (which must not exist): the old file is linked to its new name first and the fresh one
// renamed over the path, so that a kill at any instant leaves a whole database at `path`.
// False with the system's reason in `error`; everything then stays where it was.
bool PutDatabaseInPlace(const QString& fresh, const QString& path, const QString& previous,
                        QString* error);

// After a swapped-in database failed to open: gives it the name `aside` (a second name for the
// file, or a rename where the file system has none), so that the previous database can take
// the path back in one step. True when it stands at `aside`.
bool SetFreshDatabaseAside(const QString& path, const QString& aside);

// Opens a connection of the program's own to `connectionName` with the start-up's user and
// password, `database` having its default transaction; throws IbError.
void OpenOwnConnection(IbDatabase& database, const QString& connectionName);

// The attachments to `connectionName` other than an attachment made here to ask; -1 when
// none can be made (as to a database too damaged to open, or held by another program).
int OtherAttachmentsOf(const QString& connectionName);

// What the start-up must tell about the database it opened, or the empty text: that it is
// not online (shut down, as a restore killed part-way leaves it; `online` is then false, and
// the start-up maintenance does not run on it), or that an unfinished restore's file stands
// beside it. Either text says where the earlier database is.
QString DatabaseStartupWarning(IbDatabase& database, const QString& databasePath, bool* online);

// The command file of the recovery in the program folder, and the repaired database it
// leaves there.
QString RecoverCommandFile();
QString RepairedDatabaseFile();

// The recovery after a failure: closes the database, runs the command file with the
// connection name, swaps the repaired database in (the damaged one becomes the safety copy)
// and opens it. Every failure puts the previous database back, or says where it is.
void RecoverDatabase(QWidget* owner);
