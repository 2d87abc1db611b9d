#include "Razdel1_unit.h"

#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Razdel1Grid_unit.h"
#include "Schema_unit.h"
#include "Strings_unit.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

// Writes a value as it would look in SQL, for messages only, since execution uses real parameters.
// A variant without a value gives null, and a quote inside a string is doubled, so O'Neil gives
// 'O''Neil'.
QString ShownValue(const QVariant& value) {
    if (value.isNull()) {
        return "null";
    }
    switch (value.typeId()) {
    case QMetaType::QDate:
        return "'" + value.toDate().toString("dd.MM.yyyy") + "'";
    case QMetaType::QString:
        return "'" + value.toString().replace("'", "''") + "'";
    default:
        return value.toString();
    }
}

// Runs a statement that gives no rows on a statement object of the caller's.
void Execute(IbStatement& statement, const QList<QVariant>& values) {
    // The shorter of the two lists ends the loop: surplus values are ignored and surplus markers
    // are not set here.
    for (int i = 0; i < statement.params().size() && i < values.size(); ++i) {
        statement.params()[i].setValue(values[i]);
    }
    statement.execute();
}

// Callers that need no details may pass a null failure, which makes this do nothing.
void Fail(Razdel1Failure* failure, const Razdel1Statement& statement, const QString& error) {
    if (failure) {
        failure->statement = statement.shown();
        failure->error = error;
    }
}

// A savepoint of the shared transaction, so that a failing step takes back only its own work
// and leaves the rest of the transaction (the entry grid's scratch rows) as it was.
class Savepoint {
public:
    // Sets the savepoint at once and lets an IbError through, in which case there is no object and
    // nothing to take back. There is no destructor to end the savepoint, so the owner has to call
    // release or rollback on its way out.
    Savepoint(IbDatabase& database, const char* name) : database_(database), name_(name) {
        run("savepoint " + name_);
    }
    // The word "only" ends this savepoint alone; without it the engine would also release the
    // savepoints set after it.
    void release() { run("release savepoint " + name_ + " only"); }
    // Swallows its own IbError, so it can be called while another error is being handled without
    // replacing that error.
    void rollback() {
        try {
            run("rollback to savepoint " + name_);
        } catch (const IbError&) {
            // the engine has undone the failed statement itself; nothing more can be done
        }
    }

private:
    void run(const QString& text) {
        IbStatement statement;
        statement.setDatabase(&database_);
        statement.setTransaction(database_.defaultTransaction());
        statement.setParamCheck(false);
        statement.setSql(text);
        statement.execute();
    }
    IbDatabase& database_;
    QString name_;
};

} // namespace

QString ShownGuid;

bool CellValue(const QString& text, qint64& value) {
    // Set before the first return, so a rejected text leaves 0 and not the caller's old number.
    value = 0;
    const QString trimmed = text.trimmed();
    // A text of blanks alone is trimmed to nothing and counts as an empty cell: true, with the
    // value 0.
    if (trimmed.isEmpty()) {
        return true;
    }
    // A decimal comma or a decimal point, whatever the session's language, and at most one:
    // a text with group separators ("1 000", "12,345,678", "1.000,5") is no number, so that no
    // text is a thousand in one session and one in another.
    if (trimmed.count(u',') + trimmed.count(u'.') > 1) {
        return false;
    }
    // The C locale reads a point as the decimal sign, so a comma is first turned into one: "12,34"
    // is parsed as 12.34 and ends as 123400.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double number = c.toDouble(QString(trimmed).replace(u',', u'.'), &ok);
    // A parse can succeed and still give infinity or not-a-number, which have no fixed-point
    // value.
    if (!ok || !std::isfinite(number)) {
        return false;
    }
    const double scaled = number * 10000.0;
    // A qint64 ends near 9.22e18, and converting a larger double is undefined, so the limit sits a
    // little below that. In cell terms, numbers of 9.0e14 and more in size are rejected.
    if (std::fabs(scaled) >= 9.0e18) {
        return false;
    }
    // For example, 0.03125 scales to exactly 312.5 and gives 312, while 0.09375 scales to 937.5
    // and gives 938.
    value = qint64(std::nearbyint(scaled)); // the default rounding mode: ties to even
    return true;
}

NumberText StoredNumberText(const QString& typed, QString& stored) {
    stored.clear();
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        return NumberText::Taken;
    }
    // A blank, a no-break space (Calc's "1 000,50") or a narrow one before each group of three.
    static const QRegularExpression number(
        QStringLiteral("^([+-]?)([0-9]{1,3}(?:[ \\x{00A0}\\x{202F}][0-9]{3})+|[0-9]*)"
                       "(?:[.,]([0-9]*))?$"));
    const QRegularExpressionMatch parts = number.match(text);
    if (!parts.hasMatch() || (parts.capturedLength(2) == 0 && parts.capturedLength(3) == 0)) {
        return NumberText::NotANumber;
    }
    QString integer = parts.captured(2);
    integer.remove(u' ').remove(QChar(0x00A0)).remove(QChar(0x202F));
    while (integer.size() > 1 && integer.startsWith(u'0')) {
        integer.remove(0, 1);
    }
    if (integer.isEmpty()) {
        integer = "0";
    }
    const QString decimals = parts.captured(3);
    const bool zero = integer == "0" && decimals.count(u'0') == decimals.size();
    stored = (parts.captured(1) == "-" && !zero ? "-" : "") + integer +
             (decimals.isEmpty() ? QString() : "," + decimals);
    qint64 value = 0;
    if (!CellValue(stored, value)) {
        stored.clear();
        return NumberText::TooLarge;
    }
    return NumberText::Taken;
}

// Walks the text in which ReplaceParams has put a question mark for each marker; positions gives,
// for each mark in turn, the index of its value. "where r = :R" with the value 5 is shown as
// "where r = 5". Marks are matched by counting, so a statement text should hold no question mark
// of its own.
QString Razdel1Statement::shown() const {
    const ParamMarkers markers = ReplaceParams(text);
    QString result;
    int mark = 0;
    for (const QChar ch : markers.text) {
        if (ch == '?' && mark < markers.positions.size()) {
            // An index beyond the list yields an empty variant, which is shown as null, so a
            // statement short of values can still be printed.
            const int index = markers.positions[mark++];
            result += ShownValue(values.value(index));
        } else {
            result += ch;
        }
    }
    return result;
}

QString Razdel1Failure::queryMessage() const {
    return "Ошибка при выполнении запроса : " + statement + " " + error;
}

Razdel1Statement TemplateInForceStatement(int orgType, const QDate& period) {
    return {
        "select trows, tcols, db from rp_trep where trep_id = " + QString::number(Razdel1TrepId) +
            " and otype = :OTYPE and db <= :DB and de is null order by db desc",
        {orgType, period}};
}

Razdel1Statement InstanceStatement(int orgId, const QDate& period, int smoId) {
    return {"select guid from rp_rep where org_id = :ORG_ID and trep_id = " +
                QString::number(Razdel1TrepId) + " and db = :DB and smo_id = :SMO_ID",
            {orgId, period, smoId}};
}

Razdel1Statement InstanceByGuidStatement(const QString& guid) {
    return {"select guid, org_id, db, smo_id, date_strok, status, err from rp_rep "
            "where guid = :GUID",
            {guid}};
}

Razdel1Statement TemplateCellsStatement() {
    return {"select r, c, d from rp_tcell where trep_id = " + QString::number(Razdel1TrepId), {}};
}

Razdel1Statement CellStatement(const QString& guid, int r, int c) {
    return {"select v from rp_cell where guid = :GUID and r = :R and c = :C", {guid, r, c}};
}

// The row key is read along with the text so that SaveScratchCells can update rows directly. The
// engine guarantees such a key only within the transaction that read it, so it must not be kept
// past a commit.
Razdel1Statement CellsStatement(const QString& guid) {
    return {"select r, c, v, rdb$db_key from rp_cell where guid = :GUID", {guid}};
}

Razdel1Statement SmoIdStatement(const QString& name) {
    return {"select smo_id from smo where name = :NAME", {name}};
}

// On success the query is left open and the caller reads and closes it; on an engine error while
// binding or opening it is closed here and the failure is filled in.
bool RunRazdel1Query(IbDatabase& database, IbQuery& query, const Razdel1Statement& statement,
                     Razdel1Failure* failure) {
    query.setDatabase(&database);
    query.setTransaction(database.defaultTransaction());
    // Closed before the text changes, so that a query object used earlier can be passed in again.
    query.close();
    query.setSql(statement.text);
    try {
        QList<IbParam>& params = query.params();
        for (int i = 0; i < params.size() && i < statement.values.size(); ++i) {
            params[i].setValue(statement.values[i]);
        }
        query.open();
    } catch (const IbError& e) {
        query.close();
        Fail(failure, statement, e.text());
        return false;
    }
    return true;
}

Razdel1Lookup FindTemplateInForce(IbDatabase& database, int orgType, const QDate& period,
                                  Razdel1Template& found, Razdel1Failure* failure) {
    IbQuery query;
    if (!RunRazdel1Query(database, query, TemplateInForceStatement(orgType, period), failure)) {
        return Razdel1Lookup::Failed;
    }
    const bool any = !query.isEmpty();
    // The output is written only when a row was found; on Missing or Failed the caller's values
    // stay as they were. FindInstance, FindInstanceByGuid and FindSmoId follow the same rule,
    // while ReadCell clears its output first.
    if (any) {
        query.first();
        found.rows = int(query.field(0).asInteger());
        found.cols = int(query.field(1).asInteger());
    }
    query.close();
    return any ? Razdel1Lookup::Found : Razdel1Lookup::Missing;
}

Razdel1Lookup FindInstance(IbDatabase& database, int orgId, const QDate& period, int smoId,
                           QString& guid, Razdel1Failure* failure) {
    IbQuery query;
    if (!RunRazdel1Query(database, query, InstanceStatement(orgId, period, smoId), failure)) {
        return Razdel1Lookup::Failed;
    }
    const bool any = !query.isEmpty();
    if (any) {
        query.first();
        guid = query.field(0).asString();
    }
    query.close();
    return any ? Razdel1Lookup::Found : Razdel1Lookup::Missing;
}

Razdel1Lookup FindInstanceByGuid(IbDatabase& database, const QString& guid, Razdel1Instance& found,
                                 Razdel1Failure* failure) {
    IbQuery query;
    if (!RunRazdel1Query(database, query, InstanceByGuidStatement(guid), failure)) {
        return Razdel1Lookup::Failed;
    }
    const bool any = !query.isEmpty();
    if (any) {
        query.first();
        // The field numbers follow the select list of InstanceByGuidStatement, so a column added
        // or moved there has to be matched here.
        found.guid = query.field(0).asString();
        found.orgId = int(query.field(1).asInteger());
        found.period = query.field(2).asDate();
        found.smoId = int(query.field(3).asInteger());
        found.caption = query.field(4).asString();
        found.status = int(query.field(5).asInteger());
        found.err = int(query.field(6).asInteger());
    }
    query.close();
    return any ? Razdel1Lookup::Found : Razdel1Lookup::Missing;
}

Razdel1Lookup ReadCell(IbDatabase& database, const QString& guid, int r, int c, QString& value,
                       Razdel1Failure* failure) {
    value.clear();
    IbQuery query;
    if (!RunRazdel1Query(database, query, CellStatement(guid, r, c), failure)) {
        return Razdel1Lookup::Failed;
    }
    const bool any = !query.isEmpty();
    if (any) {
        query.first();
        value = query.field(0).asString();
    }
    query.close();
    return any ? Razdel1Lookup::Found : Razdel1Lookup::Missing;
}

bool ReadCells(IbDatabase& database, const QString& guid, Razdel1Cells& cells,
               Razdel1Failure* failure) {
    cells.clear();
    IbQuery query;
    if (!RunRazdel1Query(database, query, CellsStatement(guid), failure)) {
        return false;
    }
    for (query.first(); !query.eof(); query.next()) {
        // The index operator makes an empty entry the first time a pair is met, and the empty key
        // list marks it as new. If cell (3, 4) has two rows, "10" and then "12", the entry keeps
        // "10" with both keys.
        Razdel1StoredCell& cell =
            cells[{int(query.field(0).asInteger()), int(query.field(1).asInteger())}];
        if (cell.keys.isEmpty()) {
            cell.value = query.field(2).asString();
        }
        cell.keys << query.field(3).value().toByteArray();
    }
    query.close();
    return true;
}

Razdel1Lookup FindSmoId(IbDatabase& database, const QString& name, int& smoId,
                        Razdel1Failure* failure) {
    IbQuery query;
    if (!RunRazdel1Query(database, query, SmoIdStatement(name), failure)) {
        return Razdel1Lookup::Failed;
    }
    const bool any = !query.isEmpty();
    if (any) {
        query.first();
        smoId = int(query.field(0).asInteger());
    }
    query.close();
    return any ? Razdel1Lookup::Found : Razdel1Lookup::Missing;
}

// Zero is a success that touched no rows, which is why callers test for a result below 0 and not
// for a missing count.
int ExecuteRazdel1(IbDatabase& database, const Razdel1Statement& statement,
                   Razdel1Failure* failure) {
    IbStatement sql;
    sql.setDatabase(&database);
    sql.setTransaction(database.defaultTransaction());
    // Markers are looked for only when there are values to bind; structure changes and savepoint
    // commands go to the engine as written.
    sql.setParamCheck(!statement.values.isEmpty());
    sql.setSql(statement.text);
    try {
        Execute(sql, statement.values);
        return sql.rowsAffected();
    } catch (const IbError& e) {
        Fail(failure, statement, e.text());
        return -1;
    }
}

// Writes the rp_rep row, then the cell (0, 1), then a copy of each template cell, all under a
// savepoint. A template of 200 cells therefore gives 1 row in rp_rep and 201 in rp_cell. The inner
// try takes the work back, and the outer one turns the error into the failure.
bool CreateInstance(IbDatabase& database, Razdel1Instance& instance, Razdel1Failure* failure) {
    const QString guid = NewGuidString();
    // Checked before the savepoint is set, so nothing has to be undone here.
    if (guid.isEmpty()) {
        Fail(failure, {"NewGuidString", {}}, "Не удалось получить GUID");
        return false;
    }
    const Razdel1Statement header{
        "insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id, date_strok) "
        "values (:GUID, :ORG_ID, :DB, :TREP_ID, :STATUS, :ERR, :SMO_ID, :DATE_STROK)",
        {guid, instance.orgId, instance.period, Razdel1TrepId, 1, 1, instance.smoId,
         instance.caption}};
    Razdel1Statement cell{"insert into rp_cell (guid, r, c, v) values (:GUID, :R, :C, :V)",
                          {guid, 0, 1, QString::number(instance.smoId)}};
    // Follows the statement being run, so that the catch at the end can show the one that failed
    // together with its values.
    Razdel1Statement current = header;
    // Declared outside the try blocks so that the inner catch can still close it before rolling
    // back.
    IbQuery query;
    try {
        Savepoint savepoint(database, "razdel1_create");
        try {
            IbStatement insertHeader;
            insertHeader.setDatabase(&database);
            insertHeader.setTransaction(database.defaultTransaction());
            insertHeader.setSql(header.text);
            Execute(insertHeader, header.values);

            current = TemplateCellsStatement();
            // RunRazdel1Query reports by its result and has already filled in the failure, so the
            // catch blocks are not reached and the savepoint must be rolled back here.
            if (!RunRazdel1Query(database, query, current, failure)) {
                savepoint.rollback();
                return false;
            }
            IbStatement insertCell;
            insertCell.setDatabase(&database);
            insertCell.setTransaction(database.defaultTransaction());
            insertCell.setSql(cell.text);
            current = cell;
            Execute(insertCell, cell.values);
            // The template rows are still being read while the inserts run, which is why the
            // inserts have a statement object of their own; it is given its text once and executed
            // with new values for each cell.
            for (query.first(); !query.eof(); query.next()) {
                cell.values = {guid, query.field(0).asInteger(), query.field(1).asInteger(),
                               query.field(2).value()};
                current = cell;
                Execute(insertCell, cell.values);
            }
            query.close();
            savepoint.release();
        } catch (const IbError&) {
            query.close();
            savepoint.rollback();
            throw;
        }
    } catch (const IbError& e) {
        Fail(failure, current, e.text());
        return false;
    }
    // The caller's instance is changed only after the savepoint is released, so a failed creation
    // leaves it as it was.
    instance.guid = guid;
    instance.status = 1;
    instance.err = 1;
    return true;
}

// Both deletes run under one savepoint, so a failure of the second also brings back the cells. A
// guid without rows is no failure, since a delete of 0 rows passes the tests.
bool RemoveInstance(IbDatabase& database, const QString& guid, Razdel1Failure* failure) {
    Razdel1Statement current{"delete from rp_cell where guid = :GUID", {guid}};
    try {
        Savepoint savepoint(database, "razdel1_remove");
        if (ExecuteRazdel1(database, current, failure) < 0) {
            savepoint.rollback();
            return false;
        }
        current = {"delete from rp_rep where guid = :GUID", {guid}};
        if (ExecuteRazdel1(database, current, failure) < 0) {
            savepoint.rollback();
            return false;
        }
        savepoint.release();
        current = {"commit", {}};
        // This ends the shared transaction, so other work pending in it becomes permanent along
        // with the removal.
        database.defaultTransaction()->commit();
    } catch (const IbError& e) {
        Fail(failure, current, e.text());
        return false;
    }
    return true;
}

// Column 3 gives "P3". PrepareScratchTable makes the fields by this scheme and SaveScratchCells
// finds them by it, so the two have to change together.
QString ScratchFieldName(int column) {
    return "P" + QString::number(column);
}

// With the alias "s" this gives "s.smo_assign is null and s.prizn_old = 'Fa'". The result has no
// brackets around it, so a caller joining it with "or" must add them.
QString ActiveSmoCondition(const QString& alias) {
    const QString prefix = alias.isEmpty() ? QString() : alias + ".";
    return prefix + "smo_assign is null and " + prefix + "prizn_old = 'Fa'";
}

QString RemovalFailureMessage(const Razdel1Failure& failure) {
    // The table is recognised by the statement text that RemoveInstance left in the failure.
    // Whatever does not mention rp_cell, the commit included, gets the RP_REP wording.
    const bool cells = failure.statement.contains("rp_cell", Qt::CaseInsensitive);
    return QString(cells ? "Ошибка удаления записи из таблицы RP_CELL : "
                         : "Ошибка удаления записи из таблицы RP_REP : ") +
           failure.error;
}

Razdel1Statement Razdel1ListStatement() {
    return {"select r.guid,r.date_strok, e.text, err.text, s.name, r.db, r.org_id from rp_rep r "
            "inner join status_edit e on r.status = e.id "
            "inner join status_err err on r.err = err.id "
            "inner join smo s on r.smo_id = s.smo_id where r.trep_id = " +
                QString::number(Razdel1TrepId) + " order by r.db, s.name",
            {}};
}

Razdel1Statement ActiveSmoNamesStatement(bool onlyOne, const QString& name) {
    Razdel1Statement list{"select name from smo where " + ActiveSmoCondition(), {}};
    // The name narrows the list and does not replace the condition, so a company no longer in use
    // gives an empty list even when named.
    if (onlyOne) {
        list.text += " and name = :NAME";
        list.values << name;
    }
    list.text += " order by name";
    return list;
}

bool ReadActiveSmoNames(IbDatabase& database, bool onlyOne, const QString& name, QStringList& names,
                        Razdel1Failure* failure) {
    names.clear();
    IbQuery query;
    if (!RunRazdel1Query(database, query, ActiveSmoNamesStatement(onlyOne, name), failure)) {
        return false;
    }
    for (query.first(); !query.eof(); query.next()) {
        names << query.field(0).asString();
    }
    query.close();
    return true;
}

// The savepoint lasts only as long as the transaction: a commit or full rollback, such as
// PrepareScratchTable can make, ends it. TakeBackForming is therefore of use only before that
// point. The savepoint of CreateInstance nests inside this one.
bool BeginForming(IbDatabase& database, Razdel1Failure* failure) {
    return ExecuteRazdel1(database, {"savepoint razdel1_forming", {}}, failure) >= 0;
}

void TakeBackForming(IbDatabase& database) {
    // A failure leaves the savepoint's work to the rollback of the whole transaction.
    Razdel1Failure ignored;
    ExecuteRazdel1(database, {"rollback to savepoint razdel1_forming", {}}, &ignored);
}

namespace {

// What the database holds of the scratch table: whether it is there, whether it is each
// connection's own, and its columns; read in the shared transaction, with one statement.
struct ScratchTableShape {
    bool exists = false;
    bool perConnection = false;
    QStringList columns; // upper case
};

// The join gives one row per column, each repeating the table's type. No row at all leaves the
// shape at its defaults, which means the table does not exist. The name is compared in upper case
// because the engine stores unquoted names so.
bool ReadScratchTableShape(IbDatabase& database, ScratchTableShape& shape,
                           Razdel1Failure* failure) {
    IbQuery query;
    if (!RunRazdel1Query(
            database, query,
            {"select r.rdb$relation_type, trim(f.rdb$field_name) from rdb$relations r "
             "left join rdb$relation_fields f on f.rdb$relation_name = r.rdb$relation_name "
             "where r.rdb$relation_name = 'TMP'",
             {}},
            failure)) {
        return false;
    }
    for (query.first(); !query.eof(); query.next()) {
        shape.exists = true;
        // Relation type 4 is the engine's mark of a temporary table whose rows belong to one
        // connection and outlast a commit.
        shape.perConnection = query.field(0).asInteger() == 4;
        // The left join still gives a row for a table without listed columns, with a null name:
        // the table exists, but there is no column to note.
        if (!query.field(1).isNull()) {
            shape.columns << query.field(1).asString().toUpper();
        }
    }
    query.close();
    return true;
}

} // namespace

// Brings the table to one of two ends: an existing per-connection table is widened if needed and
// emptied, and otherwise a new one is created. Columns are added but not removed, so a form of 12
// columns adds P11 and P12 to a table of 10, and a later form of 8 leaves P9 to P12 unused.
bool PrepareScratchTable(IbDatabase& database, int cols, QString& message, bool commit) {
    IbTransaction* transaction = database.defaultTransaction();
    Razdel1Failure failure;
    // Each failing step leaves through here. The whole shared transaction is rolled back, not just
    // this function's part, so an uncommitted new instance is lost too. The engine's text must be
    // in failure.error before the call.
    const auto fail = [&](const QString& prefix) {
        message = prefix + failure.error;
        transaction->rollbackQuietly();
        return false;
    };
    // Turns a failing commit into a false result with the error stored, so that it can stand in
    // one condition with the other steps.
    const auto committed = [&] {
        try {
            transaction->commit();
            return true;
        } catch (const IbError& e) {
            failure.error = e.text();
            return false;
        }
    };
    const char* const Creating = "Ошибка при создании таблицы TMP : ";
    const char* const Emptying = "Ошибка при чистке таблицы TMP : ";
    ScratchTableShape shape;
    if (!ReadScratchTableShape(database, shape, &failure)) {
        return fail(Creating);
    }
    // A database made by an earlier version has a table every desk shares: it is made anew as
    // each connection's own, so that no desk ever sees another's cells. Whether another desk
    // has done so since this transaction began is asked afresh.
    if (shape.exists && !shape.perConnection) {
        try {
            shape.perConnection = ScratchTableIsPerConnection(database);
        } catch (const IbError& e) {
            failure.error = e.text();
            return fail(Creating);
        }
    }
    if (shape.exists && !shape.perConnection) {
        // The drop is committed before the name is used again; clearing the flag below then leads
        // into the branch that creates the table.
        if (ExecuteRazdel1(database, {"drop table tmp", {}}, &failure) < 0 || !committed()) {
            return fail(Creating);
        }
        shape.exists = false;
    }
    if (shape.exists) {
        bool widened = false;
        for (int c = 1; c <= cols; ++c) {
            if (!shape.columns.contains(ScratchFieldName(c).toUpper())) {
                if (ExecuteRazdel1(
                        database,
                        {"alter table tmp add " + ScratchFieldName(c) + " VARCHAR(255)", {}},
                        &failure) < 0) {
                    return fail(Creating);
                }
                widened = true;
            }
        }
        // A widened table is used only after its new columns are committed.
        if (widened && !committed()) {
            return fail(Creating);
        }
        // The table is per-connection at this point, so this removes only the rows of this
        // connection.
        if (ExecuteRazdel1(database, {"delete from tmp", {}}, &failure) < 0) {
            return fail(Emptying);
        }
    } else {
        QStringList columns;
        for (int c = 1; c <= cols; ++c) {
            // The lower-case name is unquoted, so the engine stores p3 as P3, the name that
            // ScratchFieldName gives.
            columns << "p" + QString::number(c) + " VARCHAR(255)";
        }
        if (ExecuteRazdel1(
                database,
                {ScratchTableStatement("create table tmp (" + columns.join(", ") + ")"), {}},
                &failure) < 0) {
            return fail(Creating);
        }
        commit = true; // the new table is used only once it is committed
    }
    // The commit also makes a just-created instance permanent.
    return !commit || committed() || fail(Emptying);
}

bool WriteScratchCells(IbDatabase& database, IbDataSet& table, const QString& guid, int rows,
                       int cols, QString& message, bool& conflict) {
    conflict = false;
    // The rows of the cells are found once; each cell is then written through its row's key.
    Razdel1Cells stored;
    Razdel1Failure failure;
    if (!ReadCells(database, guid, stored, &failure)) {
        message = failure.queryMessage();
        return false;
    }
    IbStatement update;
    update.setDatabase(&database);
    update.setTransaction(database.defaultTransaction());
    update.setSql("update rp_cell set v = :V where rdb$db_key = :DB_KEY");
    IbStatement insert;
    insert.setDatabase(&database);
    insert.setTransaction(database.defaultTransaction());
    // A cell that the template gained after the form was made has no row yet.
    const Razdel1Statement insertCell{
        "insert into rp_cell (guid, r, c, v) values (:GUID, :R, :C, :V)", {}};
    insert.setSql(insertCell.text);

    table.first();
    for (int r = 1; r <= rows && !table.eof(); ++r, table.next()) {
        for (int c = 1; c <= cols; ++c) {
            const IbField* field = table.findField(ScratchFieldName(c));
            const QString text = field ? field->asString() : QString();
            // as the messages name it
            Razdel1Statement current{
                "update rp_cell set v = :V where guid = :GUID and r = :R and c = :C",
                {text, guid, r, c}};
            const Razdel1StoredCell cell = stored.value({r, c});
            // A title, name or line number is never typed: stored as it stands, it is not
            // written again, which would only make the commit write more. Every value cell is
            // written, so that a save of another desk meanwhile is still met.
            if (!IsValueCell(r - 1, c - 1) && cell.keys.size() == 1 && cell.value == text) {
                continue;
            }
            try {
                int written = 0;
                for (const QByteArray& key : cell.keys) {
                    Execute(update, {text, key});
                    written += update.rowsAffected();
                }
                if (written == 0) {
                    current = {insertCell.text, {guid, r, c, text}};
                    Execute(insert, current.values);
                }
            } catch (const IbError& e) {
                conflict = e.conflict();
                message = Razdel1Failure{current.shown(), e.text()}.queryMessage();
                return false;
            }
        }
    }
    return true;
}

bool CommitScratchSave(IbDatabase& database, IbDataSet& table, QString& message) {
    // The one commit of a save. It ends the transaction, so that the next forming reads what
    // other desks have stored since, and no old snapshot holds back the engine's clean-up.
    // The grid's table is left out of the transaction's end and stays open on its record: its
    // rows are this connection's own, and no other desk can move them.
    IbTransaction* transaction = database.defaultTransaction();
    const int record = table.recNo();
    table.setTransaction(nullptr);
    bool committed = true;
    try {
        transaction->commit();
    } catch (const IbError& e) {
        message = "Ошибка при сохранении данных : " + e.text();
        committed = false;
    }
    table.setTransaction(transaction);
    table.setRecNo(record);
    return committed;
}

bool SaveScratchCells(IbDatabase& database, IbDataSet& table, const QString& guid, int rows,
                      int cols, QString& message, bool& conflict) {
    return WriteScratchCells(database, table, guid, rows, cols, message, conflict) &&
           CommitScratchSave(database, table, message);
}

bool MarkInstanceSent(IbDatabase& database, const QString& guid, Razdel1Failure* failure) {
    // Only a result below 0 is a failure, so a guid that matches no form still ends in the commit
    // and returns true.
    if (ExecuteRazdel1(database, {"update rp_rep set status = 2 where guid = :GUID", {guid}},
                       failure) < 0) {
        return false;
    }
    try {
        // A retaining commit makes the change permanent but keeps the transaction's context, so
        // datasets open in it need not be reopened.
        database.defaultTransaction()->commitRetaining();
    } catch (const IbError& e) {
        Fail(failure, {"commit retain", {}}, e.text());
        return false;
    }
    return true;
}
