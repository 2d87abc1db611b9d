#include "IbStatement.h"

#include "IbDatabase.h"
#include "IbSqlVar.h"
#include "IbStatus.h"
#include "IbTransaction.h"

#include <vector>

// --- ReplaceParams -------------------------------------------------------------------------

namespace {

// A digit cannot start a name, so a colon before a number, as in ":1", stays in the text.
bool IsNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Each Skip function gives the index just past what starts at `start`, or the end of the
// text when it is not closed.

// '...' or "...", the quote doubled inside.
qsizetype SkipQuoted(const QString& sql, qsizetype start) {
    const QChar quote = sql[start];
    for (qsizetype i = start + 1; i < sql.size(); ++i) {
        if (sql[i] == quote) {
            // A doubled quote is part of the content, so both characters are passed over: 'it''s'
            // is skipped as one string, not two.
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return sql.size();
}

// q'<...>', q'(...)', q'[...]', q'{...}', or q'x...x' with any other character x.
qsizetype SkipQString(const QString& sql, qsizetype start) {
    const QChar open = sql[start + 2];
    QChar close = open;
    if (open == u'(') {
        close = u')';
    } else if (open == u'[') {
        close = u']';
    } else if (open == u'{') {
        close = u'}';
    } else if (open == u'<') {
        close = u'>';
    }
    // The end is the closing character directly followed by a quote, so a lone quote inside does
    // not count: q'[it's]' ends at "]'". The search starts past the opening character, which may
    // be the same as the closing one.
    const QString end = QString(close) + u'\'';
    const qsizetype at = sql.indexOf(end, start + 3);
    return at < 0 ? sql.size() : at + 2;
}

// To the line end, which is not part of the comment.
qsizetype SkipLineComment(const QString& sql, qsizetype start) {
    for (qsizetype i = start + 2; i < sql.size(); ++i) {
        if (sql[i] == u'\n' || sql[i] == u'\r') {
            return i;
        }
    }
    return sql.size();
}

qsizetype SkipBlockComment(const QString& sql, qsizetype start) {
    const qsizetype at = sql.indexOf(u"*/", start + 2);
    return at < 0 ? sql.size() : at + 2;
}

} // namespace

// Turns "a = :id or b = :ID or c = :x" into "a = ? or b = ? or c = ?", with names id and x and
// positions 0, 0, 1. There is one position for each mark and one name for each distinct parameter,
// so a repeated name needs its value set once.
ParamMarkers ReplaceParams(const QString& sql) {
    ParamMarkers result;
    result.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        qsizetype end = i + 1;
        if (c == u'\'' || c == u'"') {
            end = SkipQuoted(sql, i);
        } else if ((c == u'q' || c == u'Q') && next == u'\'' && i + 2 < n &&
                   (i == 0 || !IsNameChar(sql[i - 1]))) {
            // A q after a name character is the tail of a longer word and not the start of such a
            // literal. The test of i + 2 guarantees the delimiter that SkipQString() reads.
            end = SkipQString(sql, i);
        } else if (c == u'-' && next == u'-') {
            end = SkipLineComment(sql, i);
        } else if (c == u'/' && next == u'*') {
            end = SkipBlockComment(sql, i);
        } else if (c == u':' && IsNameStart(next) && (i == 0 || sql[i - 1] != u':')) {
            // The character after the colon has already passed IsNameStart(), so the name has at
            // least one character. The second colon of "::" does not begin a parameter.
            while (end < n && IsNameChar(sql[end])) {
                ++end;
            }
            const QString name = sql.mid(i + 1, end - i - 1);
            qsizetype index = 0;
            // Names match without regard to case, and the spelling of the first appearance is
            // kept.
            while (index < result.names.size() &&
                   result.names[index].compare(name, Qt::CaseInsensitive) != 0) {
                ++index;
            }
            if (index == result.names.size()) {
                result.names << name;
            }
            result.positions << int(index);
            result.text += u'?';
            i = end;
            continue;
        }
        // Literals and comments are copied whole and unchanged, so a colon inside them is not read
        // as a parameter.
        result.text += QStringView(sql).mid(i, end - i);
        i = end;
    }
    return result;
}

// --- IbStatement ---------------------------------------------------------------------------

struct IbStatement::Impl {
    // Both areas exist from the start with no variables in use, so their counts can be read before
    // the first prepare.
    ib::Sqlda in = ib::AllocSqlda(1);
    ib::Sqlda out = ib::AllocSqlda(1);
    // Binding overwrites type, length and scale, so each execution starts again from this copy.
    std::vector<XSQLVAR> described; // the parameters as the engine described them
    // Storage that the parameter variables point into; it has to live until the execute call
    // returns.
    std::vector<QByteArray> inData;
    std::vector<short> inNull;
    std::vector<QByteArray> outData;
    std::vector<short> outNull;
    bool singleton = false; // an executed procedure or a "returning" gives one row
    // The row is already in the output buffers but has not been fetched yet.
    bool singletonPending = false;

    ib::BlobContext blobs(IbDatabase* database, IbTransaction* transaction) const {
        return {database->handlePtr(), transaction->handlePtr()};
    }
};

IbStatement::IbStatement() : d(std::make_unique<Impl>()) {}

// The database keeps a list of its statements, so this one has to leave it before its memory goes.
IbStatement::~IbStatement() {
    unprepare();
    if (database_) {
        database_->statements_.removeAll(this);
    }
}

void IbStatement::setDatabase(IbDatabase* database) {
    if (database != database_) {
        // Done while database_ is still the old one, because the handle belongs to that connection
        // and has to be freed through it.
        unprepare();
        if (database_) {
            database_->statements_.removeAll(this);
        }
        database_ = database;
        if (database_) {
            database_->statements_ << this;
        }
    }
}

void IbStatement::setTransaction(IbTransaction* transaction) {
    transaction_ = transaction;
}

// Setting the same text again changes nothing, which lets callers pass it before each use without
// losing parameter values or the prepared handle.
void IbStatement::setSql(const QString& text) {
    if (text != sql_) {
        sql_ = text;
        parseParams();
    }
}

void IbStatement::setParamCheck(bool on) {
    if (on != paramCheck_) {
        paramCheck_ = on;
        parseParams();
    }
}

// Parameter values are lost here, since the list is built anew.
void IbStatement::parseParams() {
    unprepare();
    params_.clear();
    positions_.clear();
    // Without the check, the text goes to the engine as it stands and the list is left empty;
    // bindParams() then takes values by their index in it.
    if (!paramCheck_) {
        preparedText_ = sql_;
        return;
    }
    ParamMarkers markers = ReplaceParams(sql_);
    preparedText_ = std::move(markers.text);
    positions_ = std::move(markers.positions);
    for (const QString& name : markers.names) {
        IbParam param;
        param.name_ = name;
        params_ << param;
    }
}

IbParam& IbStatement::paramByName(const QString& name) {
    for (IbParam& param : params_) {
        if (param.name_.compare(name, Qt::CaseInsensitive) == 0) {
            return param;
        }
    }
    throw IbError("Statement::ParameterByName", QString("Параметр %1 не найден").arg(name));
}

void IbStatement::requireConnection(const char* operation) const {
    if (!database_ || !database_->connected()) {
        throw IbError(operation, "Нет соединения с базой данных");
    }
    if (!transaction_) {
        throw IbError(operation, "Запрос не связан с транзакцией");
    }
}

void IbStatement::prepare() {
    if (prepared()) {
        return;
    }
    requireConnection("Statement::Prepare");
    transaction_->startTransaction(); // the engine prepares in a transaction
    ISC_STATUS_ARRAY status;
    isc_stmt_handle handle = 0;
    isc_dsql_allocate_statement(status, database_->handlePtr(), &handle);
    ib::Check(status, "Statement::Prepare");
    handle_ = handle;

    d->out = ib::AllocSqlda(20);
    const QByteArray text = ToWin1251(preparedText_);
    isc_dsql_prepare(status, transaction_->handlePtr(), &handle_, 0, text.constData(),
                     static_cast<unsigned short>(database_->sqlDialect), d->out.get());
    if (ib::Failed(status)) {
        const IbError error("Statement::Prepare", ib::StatusText(status), isc_sqlcode(status),
                            ib::GdsCodes(status), false);
        unprepare();
        throw error;
    }
    if (d->out->sqld > d->out->sqln) {
        d->out = ib::AllocSqlda(d->out->sqld);
        isc_dsql_describe(status, &handle_, 1, d->out.get());
        ib::Check(status, "Statement::Prepare");
    }
    d->in = ib::AllocSqlda(20);
    isc_dsql_describe_bind(status, &handle_, 1, d->in.get());
    ib::Check(status, "Statement::Prepare");
    if (d->in->sqld > d->in->sqln) {
        d->in = ib::AllocSqlda(d->in->sqld);
        isc_dsql_describe_bind(status, &handle_, 1, d->in.get());
        ib::Check(status, "Statement::Prepare");
    }
    d->described.assign(d->in->sqlvar, d->in->sqlvar + d->in->sqld);
    d->inData.resize(size_t(d->in->sqld));
    d->inNull.resize(size_t(d->in->sqld));
    readStatementType();
    readColumns();
}

void IbStatement::readStatementType() {
    static const char items[] = {isc_info_sql_stmt_type};
    char info[16] = {};
    ISC_STATUS_ARRAY status;
    isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof info, info);
    ib::Check(status, "Statement::Prepare");
    type_ = 0;
    if (info[0] == isc_info_sql_stmt_type) {
        const short len = short(isc_vax_integer(info + 1, 2));
        type_ = int(isc_vax_integer(info + 3, len));
    }
    isSelect_ = type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
    d->singleton = !isSelect_ && d->out->sqld > 0;
}

// The order matters: closing the cursor and asking for the row count both need the handle that is
// dropped next.
void IbStatement::unprepare() {
    closeCursor();
    rowsAffected(); // the count of the last execution outlives the statement's handle
    if (handle_ != 0) {
        ISC_STATUS_ARRAY status;
        // When the connection is gone there is nothing to free on the server, and the number is
        // just forgotten.
        if (database_ && database_->connected()) {
            isc_dsql_free_statement(status, &handle_, DSQL_drop);
        }
        handle_ = 0;
    }
    columns_.clear();
    type_ = 0;
    isSelect_ = false;
}

void IbStatement::readColumns() {
    columns_.clear();
    XSQLDA* out = d->out.get();
    // Both vectors get their final size before addresses are taken; growing them inside the loop
    // would leave earlier columns pointing at freed memory.
    d->outData.assign(size_t(out->sqld), QByteArray());
    d->outNull.assign(size_t(out->sqld), 0);
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& var = out->sqlvar[i];
        columns_ << ib::DescribeColumn(var);
        d->outData[size_t(i)] = QByteArray(ib::BufferSize(var), '\0');
        var.sqldata = d->outData[size_t(i)].data();
        var.sqlind = &d->outNull[size_t(i)];
    }
}

void IbStatement::bindParams() {
    XSQLDA* in = d->in.get();
    const ib::BlobContext blobs = d->blobs(database_, transaction_);
    for (int i = 0; i < in->sqld; ++i) {
        // without the check, the parameters stand in the order of the "?" marks
        const int index = paramCheck_ ? (i < positions_.size() ? positions_[i] : -1) : i;
        static const QVariant none;
        const QVariant& value = index >= 0 && index < params_.size() ? params_[index].value_ : none;
        XSQLVAR& var = in->sqlvar[i];
        var = d->described[size_t(i)];
        ib::BindValue(var, value, d->inData[size_t(i)], d->inNull[size_t(i)], blobs);
    }
}

void IbStatement::execute() {
    requireConnection("Statement::Execute");
    closeCursor();
    prepare();
    transaction_->startTransaction();
    bindParams();
    ISC_STATUS_ARRAY status;
    XSQLDA* in = d->in->sqld > 0 ? d->in.get() : nullptr;
    if (d->singleton) {
        isc_dsql_execute2(status, transaction_->handlePtr(), &handle_, 1, in, d->out.get());
        ib::Check(status, "Statement::Execute");
        d->singletonPending = true;
    } else {
        isc_dsql_execute(status, transaction_->handlePtr(), &handle_, 1, in);
        ib::Check(status, "Statement::Execute");
        cursorOpen_ = isSelect_;
    }
    rowsAffected_ = 0;
    rowsAffectedKnown_ = isSelect_;
    if (type_ == isc_info_sql_stmt_commit || type_ == isc_info_sql_stmt_rollback) {
        rowsAffectedKnown_ = true;
        // The engine has ended the transaction and dropped its handle, unless RETAIN kept it.
        if (!transaction_->inTransaction()) {
            transaction_->endedByStatement();
        }
    }
}

// Asks the engine once per execution and keeps the answer. Without a handle or a connection the
// count is 0.
int IbStatement::rowsAffected() {
    if (!rowsAffectedKnown_) {
        rowsAffected_ =
            handle_ != 0 && database_ && database_->connected() ? readRowsAffected() : 0;
        rowsAffectedKnown_ = true;
    }
    return rowsAffected_;
}

int IbStatement::readRowsAffected() {
    static const char items[] = {isc_info_sql_records};
    char info[64] = {};
    ISC_STATUS_ARRAY status;
    isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof info, info);
    if (ib::Failed(status) || info[0] != isc_info_sql_records) {
        return 0;
    }
    int rows = 0;
    // Skips the item code and the two-byte total length. What follows is a run of counters, each
    // with a code, a two-byte length and a number. Inserted, updated and deleted rows are added up
    // and other counters are passed over: 2 inserts and 3 updates give 5.
    const char* p = info + 3;
    while (*p != isc_info_end && p < info + sizeof info - 3) {
        const char item = *p++;
        const short len = short(isc_vax_integer(p, 2));
        p += 2;
        const int count = int(isc_vax_integer(p, len));
        p += len;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
            item == isc_info_req_delete_count) {
            rows += count;
        }
    }
    return rows;
}

bool IbStatement::fetch(QList<QVariant>& row) {
    row.clear();
    if (d->singletonPending) {
        d->singletonPending = false;
    } else {
        if (!cursorOpen_) {
            return false;
        }
        ISC_STATUS_ARRAY status;
        const ISC_STATUS rc = isc_dsql_fetch(status, &handle_, 1, d->out.get());
        if (rc == 100) {
            closeCursor();
            return false;
        }
        ib::Check(status, "Statement::Fetch");
    }
    const ib::BlobContext blobs = d->blobs(database_, transaction_);
    row.reserve(d->out->sqld);
    for (int i = 0; i < d->out->sqld; ++i) {
        row << ib::ReadValue(d->out->sqlvar[i], blobs);
    }
    return true;
}

// Also discards a single row that was not fetched. DSQL_close ends just the cursor and leaves the
// statement prepared for another execution, unlike DSQL_drop in unprepare().
void IbStatement::closeCursor() {
    d->singletonPending = false;
    if (cursorOpen_) {
        cursorOpen_ = false;
        if (handle_ != 0 && database_ && database_->connected()) {
            ISC_STATUS_ARRAY status;
            isc_dsql_free_statement(status, &handle_, DSQL_close);
        }
    }
}
