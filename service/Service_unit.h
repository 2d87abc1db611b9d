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

// The command file of the recovery in the program folder, and the repaired database it
// leaves there.
QString RecoverCommandFile();
QString RepairedDatabaseFile();

// The recovery after a failure: closes the database, runs the command file with the
// connection name, swaps the repaired database in (the damaged one becomes the safety copy)
// and opens it. Every failure puts the previous database back, or says where it is.
void RecoverDatabase(QWidget* owner);
