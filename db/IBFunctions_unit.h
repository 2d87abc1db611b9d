#pragma once

#include "FbClient.h"
#include "Outcome.h"

#include <QList>
#include <QString>
#include <QVariant>

class LoadWindow;

// The database helpers. The connection, query and structure helpers raise no error for a
// failure of the database: each shows or logs it and tells the caller through its result.
// FieldExists and CopyDataSetToTable are the two that raise one, as said where they are
// declared. Values that come from a user,
// from stored text or from a file go in `params`, in the order of the statement's ":NAME"
// markers.

// Closes the connection (committing open work), sets exactly the four connection
// parameters and dialect 3 and opens `connectionName`. A failure is shown in a box
// "Ошибка открытия базы данных:" + the engine's text; the database stays closed.
bool ConnectDatabase(const QString& connectionName, IbDatabase& database, const QString& user,
                     const QString& password);

// Binds the query to the database and its default transaction, replaces its text and opens
// it. A failure is logged to "morvena.log".
bool OpenQuery(IbDatabase& database, IbQuery& query, const QString& statement,
               const QList<QVariant>& params = {});

// What ExecuteSql came to: success when the statement ran (and was committed when asked). A
// failure has been logged there, and so it is reported. It is true on success, so that a
// caller that asks only that writes `if (!ExecuteSql(...))`.
struct ExecuteSqlResult : Outcome {
    // The failure was another workstation's doing: it holds or has changed what the statement
    // wanted to change (a lock time-out or an update conflict).
    bool conflict = false;
    operator bool() const { return succeeded(); }
};

// Runs one statement in the shared transaction, committing when asked. A failure rolls the
// shared transaction back (all pending work), is logged to "tabelix.log", and a value that a
// primary or unique key or a unique index already holds is also shown as
// "Дублирование первичного ключа!".
ExecuteSqlResult ExecuteSql(IbDatabase& database, const QString& statement, bool commit,
                            const QList<QVariant>& params = {});

// Structure helpers.
bool TableExists(IbDatabase& database, const QString& tableName);
bool FieldExists(IbDatabase& database, const QString& tableName,
                 const QString& columnName); // throws IbError
bool IndexExists(IbDatabase& database, const QString& indexName);
bool CreateIndex(IbDatabase& database, const QString& indexName, const QString& tableName,
                 const QString& columnName);
bool AddField(IbDatabase& database, const QString& tableName, const QString& columnName,
              const QString& typeLetter, const QString& length, const QString& suffix, bool commit);
bool CreateTableFromDescriptor(IbDatabase& database, const QString& tableName,
                               const QString& descriptor);

// The type word of a created table's column for a descriptor type letter (the first
// character decides); the empty text for an unknown letter.
QString DescriptorSqlType(const QString& typeLetter);
// The type text of a column added to an existing table, with the length in its place.
QString AddedColumnType(const QString& typeLetter, const QString& length);
// The statements that the two helpers above run.
QString CreateTableStatement(const QString& tableName, const QString& descriptor);
QString AddFieldStatement(const QString& tableName, const QString& columnName,
                          const QString& typeLetter, const QString& length, const QString& suffix);

// The progress text of the copy:
// caption + " " + rate + " зап/сек; " + HH:MM:SS + " до конца загрузки"
QString LoadProgressText(const QString& caption, int rate, int secondsLeft);

// How a copy takes a record it cannot store.
enum class CopyRule {
    // The record alone is lost, shown and logged; the copy goes on.
    RecordByRecord,
    // A file from outside is stored exactly or not at all: every value must read exactly as
    // its field's type (no stray characters in a number nor more decimals than its field has,
    // a day of the calendar, a text without control characters), and the engine must take
    // every record. The first that fails takes back all that the transaction held (work
    // pending from before the copy too), is logged to "dostev.log" and raises DbfError or
    // IbError naming the record ("запись #N: "), the field and the text.
    WholeFile,
};

// Copies every record of the DBF file into a table through one parameterised insert, its
// progress shown and its failures' boxes over `window` (a gauge in panel 1 and a progress
// text in panel 0 of the window's status bar). Gives 0 when every
// record was stored, -2 when at least one failed (each failure shown and logged to
// "dostev.log"; only the failing record is lost). A file that cannot be read, or lacks a
// field of the statement, raises DbfError.
int CopyDataSetToTable(IbDatabase& database, IbQuery& query, const QString& dbfFile,
                       const QString& insertStatement, const LoadWindow& window, int commitInterval,
                       const QString& progressCaption, CopyRule rule = CopyRule::RecordByRecord);
