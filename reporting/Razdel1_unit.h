#pragma once

#include "Period_unit.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class IbDataSet;
class IbDatabase;
class IbQuery;

// The report form model of Section I: the template in force, the stored instances and their
// cells. Every function runs in the database's one shared transaction and tells its outcome
// through its result; a failed statement is reported back with its text and the engine's
// text, never as "nothing found".

// The template number of Section I in every statement.
inline constexpr int Razdel1TrepId = 1;

// The error status of a stored form (rp_rep.ERR, an ID of status_err): never checked (a new
// form), its last save's checks held, or they found a broken rule or a line that is no number.
inline constexpr int ErrNotChecked = 1;
inline constexpr int ErrNone = 2;
inline constexpr int ErrFound = 3;

// What the list of Section I forms hands to the entry window: with the edit flag set, the
// entry window opens the list's current form; cleared, it makes a new one.
struct TEditRequest {
    bool edit = false;
    TPeriod period;        // the form's DB
    QString smoName;       // its insurance company
    QString periodCaption; // its DATE_STROK, month name and year
    QString guid;          // the instance itself
};
// The instance the entry window showed last, set by the window when it forms one: the list
// stays on it when the window closes.
extern QString ShownGuid;

// The fixed-point value of a cell text, as the checks of the entry window and the totals of
// the summary read it: ten-thousandths, rounded to the nearest (ties to even); the decimal
// separator is a comma or a point, whatever the session's language, and a text with group
// separators is no number; the empty text is 0. False for a text that is not a number. It
// reads what earlier versions stored as typed; a number typed now is stored in the form
// StoredNumberText gives, which it always reads.
bool CellValue(const QString& text, qint64& value);

// A number typed or pasted into a cell that the checks and the summary read, in the one form
// it is stored, sent and printed in: digits, a minus before a number below zero, a decimal
// comma ("1 000,50" gives "1000,50", "2.5" "2,5", "+3" "3", "0007" "7", ",5" "0,5", "5," "5",
// "-0" "0"; the decimals stay as written). Taken are: a plus or a minus, the integer part,
// a decimal comma or point and the decimals, with digits on at least one side of it. The
// integer part may have its groups apart: a blank, a no-break space or a narrow no-break
// space before each group of three digits, the first group of one to three ("1 000 000", not
// "1 00", "1000 000" or "1  000"); the decimals have no groups. Anything else (letters, an
// exponent, a second separator) is no number. Blanks around the text go; a text of blanks
// stays empty, as the empty text does (both are 0).
enum class NumberText { Taken, NotANumber, TooLarge };
NumberText StoredNumberText(const QString& typed, QString& stored);
// CellValue reads numbers smaller than this in size; a larger one is too large for a cell.
inline constexpr const char* LargestCellValue = "900 000 000 000 000";

// A statement with its values, which go to the engine as parameters (one ":NAME" marker each,
// in the order of the values).
struct Razdel1Statement {
    QString text;
    QList<QVariant> values;
    // The text with each marker replaced by its value, for logs and messages.
    QString shown() const;
};

// What a failed statement leaves: the statement as shown and the engine's text.
struct Razdel1Failure {
    QString statement;
    QString error;
    // "Ошибка при выполнении запроса : " + statement + " " + error
    QString queryMessage() const;
};

enum class Razdel1Lookup { Found, Missing, Failed };

// One stored form (rp_rep).
struct Razdel1Instance {
    QString guid;
    int orgId = 0;
    QDate period; // the first day of the month
    int smoId = 0;
    QString caption; // DATE_STROK
    int status = 0;
    int err = 0;
};

struct Razdel1Template {
    int rows = 0;
    int cols = 0;
};

Razdel1Statement TemplateInForceStatement(int orgType, const QDate& period);
Razdel1Statement InstanceStatement(int orgId, const QDate& period, int smoId);
Razdel1Statement InstanceByGuidStatement(const QString& guid);
Razdel1Statement TemplateCellsStatement();
Razdel1Statement CellStatement(const QString& guid, int r, int c);
Razdel1Statement SmoIdStatement(const QString& name);

// Binds the query to the database and its default transaction and opens the statement.
bool RunRazdel1Query(IbDatabase& database, IbQuery& query, const Razdel1Statement& statement,
                     Razdel1Failure* failure);

// The lookups below run their statements on statements of their own, in the database's
// shared transaction, and leave nothing open.

// The version of template 1 for the organisation type that applies on the period date: DE
// empty, DB not later than the period; of several, the one with the latest DB.
Razdel1Lookup FindTemplateInForce(IbDatabase& database, int orgType, const QDate& period,
                                  Razdel1Template& found, Razdel1Failure* failure);
// The instance of an organisation, period and insurance company (its first row).
Razdel1Lookup FindInstance(IbDatabase& database, int orgId, const QDate& period, int smoId,
                           QString& guid, Razdel1Failure* failure);
Razdel1Lookup FindInstanceByGuid(IbDatabase& database, const QString& guid, Razdel1Instance& found,
                                 Razdel1Failure* failure);
// The text of one stored cell; Missing (with the empty text) when the cell has no row.
Razdel1Lookup ReadCell(IbDatabase& database, const QString& guid, int r, int c, QString& value,
                       Razdel1Failure* failure);
// Every stored cell of an instance by its R and C: its text and the keys of its rows (one,
// unless the cell was stored twice), read with one statement.
struct Razdel1StoredCell {
    QString value;
    QList<QByteArray> keys; // RDB$DB_KEY
};
using Razdel1Cells = QHash<QPair<int, int>, Razdel1StoredCell>;
Razdel1Statement CellsStatement(const QString& guid);
bool ReadCells(IbDatabase& database, const QString& guid, Razdel1Cells& cells,
               Razdel1Failure* failure);

// The SMO_ID of the insurance company with exactly this name.
Razdel1Lookup FindSmoId(IbDatabase& database, const QString& name, int& smoId,
                        Razdel1Failure* failure);

// Creates an instance with a new GUID (which it writes into `instance`): its rp_rep row with
// STATUS 1 and ERR 1, the cell R = 0, C = 1 holding the SMO_ID, and one cell per template
// cell with the template's starting text. Nothing is committed; on a failure everything the
// creation wrote is taken back and the rest of the transaction stays as it was.
bool CreateInstance(IbDatabase& database, Razdel1Instance& instance, Razdel1Failure* failure);

// Removes the cells and then the rp_rep row of an instance, committing both together; on a
// failure both are taken back.
bool RemoveInstance(IbDatabase& database, const QString& guid, Razdel1Failure* failure);
// What the list window says of a removal that failed: "Ошибка удаления записи из таблицы
// RP_CELL : " (the cells) or "... RP_REP : " (the rest) + the engine's text.
QString RemovalFailureMessage(const Razdel1Failure& failure);

// The list of the stored Section I forms of every organisation and company, by period and
// company name: GUID, DATE_STROK, the two status texts, the company's name and DB. A form
// whose statuses or company are missing from their tables is left out (inner joins).
Razdel1Statement Razdel1ListStatement();

// Runs one statement that gives no rows in the shared transaction; nothing is committed.
// Gives the number of rows it changed, or -1 on a failure.
int ExecuteRazdel1(IbDatabase& database, const Razdel1Statement& statement,
                   Razdel1Failure* failure);

// The scratch table's field of column C (counting from 1) of the entry grid.
QString ScratchFieldName(int column);

// The insurance companies in use: those a new form can be made for and those that must have a
// form in the month's file. "smo_assign is null and prizn_old = 'Fa'", the columns qualified
// by `alias` when one is given.
QString ActiveSmoCondition(const QString& alias = QString());

// The names of the insurance companies a new form can be made for, in order; with `onlyOne`,
// the company `name` alone (the company of a form opened for editing).
Razdel1Statement ActiveSmoNamesStatement(bool onlyOne, const QString& name);
bool ReadActiveSmoNames(IbDatabase& database, bool onlyOne, const QString& name, QStringList& names,
                        Razdel1Failure* failure);

// Forming a new form runs under a savepoint, so that a step failing after the instance was
// created takes it back and leaves the rest of the transaction as it was.
bool BeginForming(IbDatabase& database, Razdel1Failure* failure);
void TakeBackForming(IbDatabase& database);

// Makes the scratch table `tmp` of the entry grid ready for a form of `cols` columns: the
// connection's own table (a shared one an earlier version made is made anew as such), with
// fields P1 to P<cols>, and empty. With `commit`, ends with a commit, which also makes a
// just-created instance permanent; without it, only a change of the table's structure is
// committed, and the emptied rows stay in the running transaction. On a failure the
// transaction is rolled back and `message` names the step and the engine's text.
bool PrepareScratchTable(IbDatabase& database, int cols, QString& message, bool commit = true);

// Writes the first `rows` records of the scratch table `table` (fields P1 to P<cols>) as the
// stored cells of instance `guid`, each through the keys of its rows as read by ReadCells, or
// as a new row for a cell the template gained after the form was made; nothing is committed.
// On a failure `message` says what failed and `conflict` whether another desk's save of the
// same form got in the way.
bool WriteScratchCells(IbDatabase& database, IbDataSet& table, const QString& guid, int rows,
                       int cols, QString& message, bool& conflict);
// The save's one commit, which ends the transaction, with the table kept open on the same
// record; false with `message` set when the commit fails (the transaction is then still
// active).
bool CommitScratchSave(IbDatabase& database, IbDataSet& table, QString& message);
// WriteScratchCells, then CommitScratchSave.
bool SaveScratchCells(IbDatabase& database, IbDataSet& table, const QString& guid, int rows,
                      int cols, QString& message, bool& conflict);

// Marks an instance as sent (STATUS 2) and commits, keeping the transaction's context.
bool MarkInstanceSent(IbDatabase& database, const QString& guid, Razdel1Failure* failure);
