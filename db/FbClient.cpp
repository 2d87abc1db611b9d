/*
 * Runs SQL against Firebird through the C API of ibase.h and turns failed calls into IbError with
 * the engine's own text. A statement is prepared on first execution, starting its transaction if
 * need be; parameter values are copied into an input XSQLDA, and rows come back through an output
 * XSQLDA as QVariant values. Data sets read a whole result into memory, so moving between rows
 * needs no further calls to the engine. Databases, transactions, statements and data sets point to
 * each other without owning, and their destructors clear these links, so they may go in differing
 * orders. Ending a transaction first notifies the open data sets attached to it, and closing a
 * database ends its default transaction before the statements are dropped and the connection is
 * detached.
 */
#include "FbClient.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTime>
#include <cmath>
#include <cstring>
#include <ibase.h>

namespace {

// fb_interpret() moves `vector` on to the next message by itself and returns 0 when none is left,
// so one failure can give several lines, joined here by line breaks.
QString StatusText(const ISC_STATUS* status) {
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS* vector = status;
    while (fb_interpret(buffer, sizeof buffer, &vector) > 0) {
        lines << FromWin1251(QByteArray(buffer));
    }
    return lines.join('\n');
}

// Expects a vector that holds an error: status[1] is then the engine's code of the first error,
// which callers get as gdsCode beside the coarser SQL code.
[[noreturn]] void Raise(const ISC_STATUS* status) {
    throw IbError(StatusText(status), isc_sqlcode(status), status[1]);
}

// A vector starts with 1 and a non-zero code on failure. After success the second element is 0,
// even when warnings follow it, so warnings do not throw.
void Check(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1] != 0) {
        Raise(status);
    }
}

// An entry is the code, one length byte, then the bytes. The length has to fit that single byte,
// so a longer value is cut to 255 bytes both in the count and in the data.
void AddDpbText(QByteArray& dpb, char code, const QByteArray& value) {
    dpb.append(code);
    dpb.append(char(qMin<qsizetype>(value.size(), 255)));
    dpb.append(value.left(255));
}

// The number goes as four bytes, lowest first, whatever the byte order of the machine: 8192
// (0x2000) is written as 00 20 00 00 after the length byte 4.
void AddDpbNumber(QByteArray& dpb, char code, int value) {
    dpb.append(code);
    dpb.append(char(4));
    for (int i = 0; i < 4; ++i) {
        dpb.append(char((value >> (8 * i)) & 0xFF));
    }
}

// ":NAME" outside quotes and comments becomes "?"; the names are collected in order, each
// once, and `positions` gets the index of the name for each "?".
QString ReplaceParams(const QString& sql, QStringList& names, QList<int>& positions) {
    // For "a = :ID or b = :id or c = :X" the result is "a = ? or b = ? or c = ?", with names ID, X
    // and positions 0, 0, 1. The engine knows parameters by order alone, so `positions` is what
    // leads each mark back to its name.
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    auto isNameStart = [](QChar c) { return c.isLetter() || c == '_'; };
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // A quoted stretch is copied whole, so the colon in 'at 10:MM' is no parameter. A doubled
        // quote belongs to the text and does not end it; without a closing quote everything up to
        // the end of the statement is copied.
        if (c == '\'' || c == '"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            // The comment is copied with its line break; if that were lost, the next line of SQL
            // would become part of the comment.
            qsizetype j = sql.indexOf('\n', i);
            if (j < 0) {
                j = n - 1;
            }
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            qsizetype j = sql.indexOf("*/", i + 2);
            j = j < 0 ? n - 1 : j + 1;
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == ':' && i + 1 < n && isNameStart(sql[i + 1])) {
            // A colon that no letter or underscore follows does not come here and stays in the
            // text, as in an array slice "[1:5]".
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j])) {
                ++j;
            }
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype index = -1;
            for (qsizetype k = 0; k < names.size(); ++k) {
                if (names[k].compare(name, Qt::CaseInsensitive) == 0) {
                    index = k;
                    break;
                }
            }
            // The first spelling of a name is the one kept; later ones in another case share its
            // entry and so its value.
            if (index < 0) {
                names << name;
                index = names.size() - 1;
            }
            positions << int(index);
            out += '?';
            // `j` stands behind the name, and the loop adds one itself; without the step back the
            // character after the name would be lost.
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// Comes from calloc(), so it is released with free(). `sqln` tells the engine how many variables
// fit; the engine answers in `sqld` with how many there are, which may be more. At least one is
// allocated, so a request for 0 still gives a valid structure.
XSQLDA* AllocSqlda(int count) {
    const int n = qMax(1, count);
    auto* sqlda = static_cast<XSQLDA*>(calloc(1, XSQLDA_LENGTH(n)));
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = short(n);
    return sqlda;
}

// Places the decimal point by text, without going through a double, so all digits survive. A raw
// 1250 with scale -2 gives "12.5", 1200 gives "12", and -5 is padded to "005" and gives "-0.05".
// The sign is taken off first so that the zeros go behind it.
QString FormatScaled(qint64 raw, int scale) {
    if (scale >= 0) {
        return QString::number(raw);
    }
    const bool negative = raw < 0;
    QString digits = QString::number(raw);
    if (negative) {
        digits.remove(0, 1);
    }
    const int places = -scale;
    while (digits.size() <= places) {
        digits.prepend('0');
    }
    QString text = digits.left(digits.size() - places) + '.' + digits.right(places);
    // The point is certain to be in the text here, so the loop stops there at the latest and
    // cannot eat the zeros of the whole part: "100.00" becomes "100." and then "100".
    while (text.endsWith('0')) {
        text.chop(1);
    }
    if (text.endsWith('.')) {
        text.chop(1);
    }
    return negative ? "-" + text : text;
}

} // namespace

// ---------------------------------------------------------------------------------------

IbError::IbError(const QString& text, int sqlCode, long gdsCode)
    : std::runtime_error(text.toStdString()), sqlCode_(sqlCode), gdsCode_(gdsCode) {}

// Statement texts, text parameters and login values pass through here. The code page has one byte
// for a character, so byte lengths and character counts agree.
QByteArray ToWin1251(const QString& text) {
    QStringEncoder encoder("windows-1251", QStringConverter::Flag::Default);
    return encoder.encode(text);
}

QString FromWin1251(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

// --- IbDatabase ------------------------------------------------------------------------

IbDatabase::IbDatabase() = default;

// close() comes first because it still needs the transaction and the statements. The back pointers
// are cleared afterwards, since statements and the default transaction can outlive this object and
// would otherwise reach into it from their own destructors.
IbDatabase::~IbDatabase() {
    try {
        close();
    } catch (const IbError&) {
        // nothing more can be done at destruction
    }
    for (IbStatement* statement : statements_) {
        statement->database_ = nullptr;
    }
    if (defaultTransaction_ && defaultTransaction_->database() == this) {
        defaultTransaction_->setDatabase(nullptr);
    }
}

// The transaction is not owned. It takes this database only when it has none yet, so one already
// tied to another database keeps that tie.
void IbDatabase::setDefaultTransaction(IbTransaction* transaction) {
    defaultTransaction_ = transaction;
    if (transaction && !transaction->database()) {
        transaction->setDatabase(this);
    }
}

// Each line of `params` is "key=value". The key is trimmed and compared without regard to case,
// while the value is used exactly as written, blanks included. An unknown key throws before any
// attempt to connect; an empty one is passed over. Calling it on an open connection does nothing.
void IbDatabase::open() {
    if (connected()) {
        return;
    }
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf('=');
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (key == "user_name") {
            AddDpbText(dpb, isc_dpb_user_name, ToWin1251(value));
        } else if (key == "password") {
            AddDpbText(dpb, isc_dpb_password, ToWin1251(value));
        } else if (key == "lc_ctype") {
            AddDpbText(dpb, isc_dpb_lc_ctype, value.toLatin1());
        } else if (key == "sql_role_name") {
            AddDpbText(dpb, isc_dpb_sql_role_name, ToWin1251(value));
        } else if (key == "force_write") {
            AddDpbNumber(dpb, isc_dpb_force_write, value.toInt());
        } else if (!key.isEmpty()) {
            throw IbError(QString("Неизвестный параметр соединения: %1").arg(line));
        }
    }
    AddDpbNumber(dpb, isc_dpb_sql_dialect, sqlDialect);
    const QByteArray name = databaseName.toLocal8Bit();
    ISC_STATUS_ARRAY status;
    // The connection is made into a local handle, and handle_ is set after the check, so a failed
    // attempt leaves the object as unconnected as before.
    isc_db_handle handle = 0;
    isc_attach_database(status, short(name.size()), name.constData(), &handle, short(dpb.size()),
                        dpb.constData());
    Check(status);
    handle_ = handle;
}

// The order matters: ending the transaction and freeing the statements both need a live
// connection, so the detach comes last. Of the transactions, the default one alone is ended here;
// others on this connection have to be ended beforehand by whoever holds them.
void IbDatabase::close() {
    if (!connected()) {
        return;
    }
    if (defaultTransaction_) {
        defaultTransaction_->endByDefaultAction();
    }
    // unprepare() leaves the statements_ list unchanged, so the loop can walk it directly. The
    // statements stay registered and prepare themselves again after the next open().
    for (IbStatement* statement : statements_) {
        statement->unprepare();
    }
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &handle_);
    handle_ = 0; // the connection is gone either way
    // The check comes after the handle is cleared, so even when it throws, the object counts as
    // closed and can be opened again.
    Check(status);
}

// Works with a handle of its own and detaches at once: the connection of this object, if there is
// one, is not touched, and the new database has to be opened separately. The same character set
// serves as the database's default and for this connection.
void IbDatabase::createDatabase(const QString& name, const QString& user, const QString& password,
                                int pageSize, const QString& characterSet) {
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    AddDpbText(dpb, isc_dpb_user_name, ToWin1251(user));
    AddDpbText(dpb, isc_dpb_password, ToWin1251(password));
    AddDpbNumber(dpb, isc_dpb_page_size, pageSize);
    AddDpbText(dpb, isc_dpb_set_db_charset, characterSet.toLatin1());
    AddDpbText(dpb, isc_dpb_lc_ctype, characterSet.toLatin1());
    AddDpbNumber(dpb, isc_dpb_sql_dialect, 3);
    AddDpbNumber(dpb, isc_dpb_force_write, 1);
    const QByteArray path = name.toLocal8Bit();
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    isc_create_database(status, short(path.size()), path.constData(), &handle, short(dpb.size()),
                        dpb.constData(), 0);
    Check(status);
    isc_detach_database(status, &handle);
    Check(status);
}

// Uses the default transaction if there is one, and this may start it and leaves it running.
// Otherwise `own` is started, and its destructor ends it; `statement` is declared later and so is
// dropped before that.
QStringList IbDatabase::tableNames() {
    IbTransaction own(this);
    IbTransaction* transaction = defaultTransaction_ ? defaultTransaction_ : &own;
    IbStatement statement;
    statement.setDatabase(this);
    statement.setTransaction(transaction);
    // Keeps the user's tables: a system flag of null counts as 0, and a view is recognised by
    // having a view definition.
    statement.setSql("select rdb$relation_name from rdb$relations "
                     "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null");
    statement.execute();
    QStringList names;
    QList<QVariant> row;
    while (statement.fetch(row)) {
        names << row.value(0).toString().trimmed();
    }
    statement.closeCursor();
    return names;
}

// --- IbTransaction ---------------------------------------------------------------------

IbTransaction::IbTransaction(IbDatabase* database) : database_(database) {}

// Work that is still open is committed here, not rolled back, unless the commit fails. The data
// sets and the database may live on, so their pointers to this transaction are cleared.
IbTransaction::~IbTransaction() {
    endByDefaultAction();
    for (IbDataSet* dataSet : dataSets_) {
        dataSet->transaction_ = nullptr;
    }
    if (database_ && database_->defaultTransaction() == this) {
        database_->setDefaultTransaction(nullptr);
    }
}

// Does nothing when already active, which is why prepare() and execute() can call it every time.
void IbTransaction::startTransaction() {
    if (inTransaction()) {
        return;
    }
    if (!database_ || !database_->connected()) {
        throw IbError("Нет соединения с базой данных");
    }
    // A snapshot transaction with write access: it sees the data as of its start, and on a
    // conflict with another transaction it waits for that one to end.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
    ISC_STATUS_ARRAY status;
    isc_tr_handle handle = 0;
    isc_start_transaction(status, &handle, 1, database_->handlePtr(), short(sizeof tpb), tpb);
    Check(status);
    handle_ = handle;
}

// Data sets are told before the transaction ends, while its handle still works. On success the API
// itself sets handle_ to 0, which is what makes the transaction inactive.
void IbTransaction::commit() {
    if (!inTransaction()) {
        throw IbError("Транзакция не активна");
    }
    closeDataSets();
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &handle_);
    Check(status); // a failed commit leaves the transaction active for a rollback
}

void IbTransaction::rollback() {
    if (!inTransaction()) {
        throw IbError("Транзакция не активна");
    }
    closeDataSets();
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &handle_);
    if (status[0] == 1 && status[1] != 0) {
        handle_ = 0; // the engine drops a transaction it cannot roll back
        Raise(status);
    }
}

// The default action is commit, with rollback as the fallback when that fails. Failures of both
// are swallowed and the handle is forgotten, because destructors call this; code that must know
// whether its data was stored has to call commit() itself.
void IbTransaction::endByDefaultAction() {
    if (!inTransaction()) {
        return;
    }
    try {
        commit();
    } catch (const IbError&) {
        try {
            rollback();
        } catch (const IbError&) {
            handle_ = 0;
        }
    }
}

void IbTransaction::attach(IbDataSet* dataSet) {
    if (!dataSets_.contains(dataSet)) {
        dataSets_ << dataSet;
    }
}

void IbTransaction::detach(IbDataSet* dataSet) {
    dataSets_.removeAll(dataSet);
}

void IbTransaction::closeDataSets() {
    // Loops over a copy, so that a data set that detaches itself while being told cannot disturb
    // the iteration.
    const QList<IbDataSet*> open = dataSets_;
    for (IbDataSet* dataSet : open) {
        if (dataSet->active()) {
            dataSet->beforeTransactionEnd();
        }
    }
}

// --- IbField ---------------------------------------------------------------------------

QString IbField::asString() const {
    if (value_.isNull()) {
        return QString();
    }
    switch (kind_) {
    case Kind::Numeric:
        // The kind describes the column, but the value may be of another type: after setAsString()
        // a numeric field holds text, which is returned as typed.
        if (value_.typeId() == QMetaType::LongLong) {
            return FormatScaled(value_.toLongLong(), scale_);
        }
        return value_.toString();
    case Kind::Float:
        // Fifteen significant digits are what a double carries reliably, so 0.1 comes out as "0.1"
        // without a tail of binary rounding.
        return QString::number(value_.toDouble(), 'g', 15);
    case Kind::Date:
        return value_.toDate().toString("dd.MM.yyyy");
    case Kind::Time:
        return value_.toTime().toString("HH:mm:ss");
    case Kind::Timestamp:
        return value_.toDateTime().toString("dd.MM.yyyy HH:mm:ss");
    case Kind::Boolean:
        return value_.toBool() ? "True" : "False";
    case Kind::Blob:
        // A text blob arrives from columnValue() already as a string; the other blobs arrive as
        // bytes, which are read as Windows-1251 here.
        if (value_.typeId() == QMetaType::QByteArray) {
            return FromWin1251(value_.toByteArray());
        }
        return value_.toString();
    default:
        return value_.toString();
    }
}

qint64 IbField::asInteger() const {
    if (value_.isNull()) {
        return 0;
    }
    if (kind_ == Kind::Numeric && value_.typeId() == QMetaType::LongLong) {
        const qint64 raw = value_.toLongLong();
        const double v = double(raw) * std::pow(10.0, scale_);
        return qint64(std::llround(v));
    }
    if (kind_ == Kind::Float) {
        return qint64(std::llround(value_.toDouble()));
    }
    // Whole numbers are tried first because a double cannot hold every 64-bit value exactly. A
    // fraction is then rounded, halves away from zero: "2.5" gives 3 and "-2.5" gives -3. Text
    // that is no number gives 0.
    bool ok = false;
    const qint64 v = value_.toString().trimmed().toLongLong(&ok);
    if (ok) {
        return v;
    }
    const double d = value_.toString().trimmed().toDouble(&ok);
    return ok ? qint64(std::llround(d)) : 0;
}

double IbField::asFloat() const {
    if (value_.isNull()) {
        return 0;
    }
    if (kind_ == Kind::Numeric && value_.typeId() == QMetaType::LongLong) {
        return double(value_.toLongLong()) * std::pow(10.0, scale_);
    }
    return value_.toString().trimmed().toDouble();
}

// Accepts a date, the date part of a timestamp, or text such as "05.03.2024". Null and other text
// give an invalid QDate, so callers have to test isValid().
QDate IbField::asDate() const {
    if (value_.typeId() == QMetaType::QDate) {
        return value_.toDate();
    }
    if (value_.typeId() == QMetaType::QDateTime) {
        return value_.toDateTime().date();
    }
    return QDate::fromString(value_.toString().trimmed(), "dd.MM.yyyy");
}

// Empty text is stored as null, so the two cannot be told apart afterwards. Text longer than a
// text column is cut without an error: with size 5, "abcdefg" becomes "abcde". For other kinds the
// text is kept unchecked, and a bad value shows up when it is sent to the engine.
void IbField::setAsString(const QString& text) {
    assigned_ = true;
    if (text.isEmpty()) {
        value_ = QVariant();
    } else if (kind_ == Kind::Text && size_ > 0 && text.size() > size_) {
        value_ = text.left(size_);
    } else {
        value_ = text;
    }
}

void IbField::setAsInteger(qint64 value) {
    assigned_ = true;
    value_ = value;
}

// Strings take the way through setAsString(), so the rules for empty and overlong text hold here
// too; values of other types are stored as given.
void IbField::setValue(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        setAsString(value.toString());
        return;
    }
    assigned_ = true;
    value_ = value;
}

// Counts as an assignment, unlike the null that showRow() leaves behind when there is no current
// row.
void IbField::clear() {
    assigned_ = true;
    value_ = QVariant();
}

// --- IbStatement -----------------------------------------------------------------------

struct IbStatement::Impl {
    // Both come from AllocSqlda(). Their variables hold bare pointers into the vectors below, so
    // those vectors must not be resized between setting the pointers and the engine's use of them.
    XSQLDA* in = nullptr;
    XSQLDA* out = nullptr;
    std::vector<QByteArray> inData;
    std::vector<short> inNull;
    std::vector<XSQLVAR> described; // the input variables as the engine described them
    std::vector<QByteArray> outData;
    std::vector<short> outNull;
    bool singleton = false; // an executed procedure or a "returning" gives one row
    // The single row lies in `out` and waits for the next fetch(); closeCursor() drops it.
    bool singletonPending = false;

    ~Impl() {
        free(in);
        free(out);
    }
};

IbStatement::IbStatement() : d(std::make_unique<Impl>()) {}

// The handle is dropped while the database is still known, since freeing it needs the connection.
// Then the statement leaves the list, so that the database does not call into a destroyed object.
IbStatement::~IbStatement() {
    unprepare();
    if (database_) {
        database_->statements_.removeAll(this);
    }
}

void IbStatement::setDatabase(IbDatabase* database) {
    if (database != database_) {
        // The handle belongs to the old connection and has to be freed there, so this happens
        // before database_ changes.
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

// A prepared handle is kept: it belongs to the connection, and the transaction is named anew at
// each execution.
void IbStatement::setTransaction(IbTransaction* transaction) {
    transaction_ = transaction;
}

// Setting the same text again keeps the prepared handle and the parameter values. IbQuery and
// IbSql rely on this, as they pass their text before every use; new text discards both.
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

// With checking on, the parameters are made from the names in the text. With it off, the text goes
// to the engine as it is, and params_ stays empty until the caller appends one entry for each "?",
// in order.
void IbStatement::parseParams() {
    unprepare();
    params_.clear();
    positions_.clear();
    if (!paramCheck_) {
        preparedText_ = sql_;
        return;
    }
    QStringList names;
    preparedText_ = ReplaceParams(sql_, names, positions_);
    for (const QString& name : names) {
        IbParam param;
        param.name_ = name;
        params_ << param;
    }
}

// A name used several times in the text has one parameter, so one assignment fills all its places.
// The reference points into params_ and is void once the text changes.
IbParam& IbStatement::paramByName(const QString& name) {
    for (IbParam& param : params_) {
        if (param.name_.compare(name, Qt::CaseInsensitive) == 0) {
            return param;
        }
    }
    throw IbError(QString("Параметр %1 не найден").arg(name));
}

// Gets a handle, lets the engine compile the text, then asks for the output columns, the input
// parameters and the statement type. It does nothing when already prepared and starts the
// transaction if needed, because compiling requires one.
void IbStatement::prepare() {
    if (prepared()) {
        return;
    }
    if (!database_ || !database_->connected()) {
        throw IbError("Нет соединения с базой данных");
    }
    if (!transaction_) {
        throw IbError("Запрос не связан с транзакцией");
    }
    transaction_->startTransaction();
    ISC_STATUS_ARRAY status;
    isc_stmt_handle handle = 0;
    isc_dsql_allocate_statement(status, database_->handlePtr(), &handle);
    Check(status);
    // Stored before the compile step, so that unprepare() can free the handle if that step fails.
    handle_ = handle;

    free(d->out);
    d->out = AllocSqlda(20);
    const QByteArray text = ToWin1251(preparedText_);
    isc_dsql_prepare(status, transaction_->handlePtr(), &handle_, 0, text.constData(),
                     static_cast<unsigned short>(database_->sqlDialect), d->out);
    if (status[0] == 1 && status[1] != 0) {
        const QString message = StatusText(status);
        const int code = isc_sqlcode(status);
        const long gds = status[1];
        // Drops the allocated handle before throwing; otherwise the next prepare() could take it
        // for a finished statement.
        unprepare();
        throw IbError(message, code, gds);
    }
    // Twenty variables are a first guess. With 25 columns the engine reports sqld 25 against sqln
    // 20 without describing them all, so a larger area is made and the description asked for
    // again.
    if (d->out->sqld > d->out->sqln) {
        const int count = d->out->sqld;
        free(d->out);
        d->out = AllocSqlda(count);
        isc_dsql_describe(status, &handle_, 1, d->out);
        Check(status);
    }
    free(d->in);
    d->in = AllocSqlda(20);
    isc_dsql_describe_bind(status, &handle_, 1, d->in);
    Check(status);
    if (d->in->sqld > d->in->sqln) {
        const int count = d->in->sqld;
        free(d->in);
        d->in = AllocSqlda(count);
        isc_dsql_describe_bind(status, &handle_, 1, d->in);
        Check(status);
    }
    // bindParams() overwrites type, scale and length to suit the value it sends. This copy gives
    // every execution the engine's original description to start from.
    d->described.assign(d->in->sqlvar, d->in->sqlvar + d->in->sqld);

    static const char items[] = {isc_info_sql_stmt_type};
    char info[16] = {};
    isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof info, info);
    Check(status);
    int type = 0;
    if (info[0] == isc_info_sql_stmt_type) {
        // The answer is the item code, a two-byte length, then the number in that many bytes,
        // lowest byte first.
        const short len = short(isc_vax_integer(info + 1, 2));
        type = int(isc_vax_integer(info + 3, len));
    }
    isSelect_ = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    // A statement that is no select but has output columns, such as "insert ... returning",
    // delivers its row with the execution and opens no cursor; execute() and fetch() treat it
    // apart.
    d->singleton = !isSelect_ && d->out->sqld > 0;
    readColumns();
}

// Can be called at any time, also repeatedly. Without a connection the handle is merely forgotten,
// as there is nobody to free it with. Parameter values stay and serve the next prepare().
void IbStatement::unprepare() {
    closeCursor();
    if (handle_ != 0) {
        ISC_STATUS_ARRAY status;
        if (database_ && database_->connected()) {
            isc_dsql_free_statement(status, &handle_, DSQL_drop);
        }
        handle_ = 0;
    }
    columns_.clear();
    isSelect_ = false;
}

void IbStatement::readColumns() {
    columns_.clear();
    XSQLDA* out = d->out;
    // Both vectors get their final size before the loop stores pointers into them; growing them
    // later would leave sqldata and sqlind pointing at freed memory.
    d->outData.assign(size_t(out->sqld), QByteArray());
    d->outNull.assign(size_t(out->sqld), 0);
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& var = out->sqlvar[i];
        IbField field;
        field.name_ = FromWin1251(QByteArray(var.aliasname, var.aliasname_length));
        // The alias wins, so "select a as b" gives a field B; the column's own name is used when
        // the engine reports no alias.
        if (field.name_.isEmpty()) {
            field.name_ = FromWin1251(QByteArray(var.sqlname, var.sqlname_length));
        }
        // The lowest bit of sqltype says that the value may be null and is not part of the type.
        const int type = var.sqltype & ~1;
        field.scale_ = -var.sqlscale;
        switch (type) {
        case SQL_TEXT:
        case SQL_VARYING:
            field.kind_ = IbField::Kind::Text;
            field.size_ = var.sqllen; // one byte per character in Windows-1251
            break;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            field.kind_ = var.sqlscale < 0 ? IbField::Kind::Numeric : IbField::Kind::Integer;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            field.kind_ = IbField::Kind::Float;
            break;
        case SQL_TYPE_DATE:
            field.kind_ = IbField::Kind::Date;
            break;
        case SQL_TYPE_TIME:
            field.kind_ = IbField::Kind::Time;
            break;
        case SQL_TIMESTAMP:
            field.kind_ = IbField::Kind::Timestamp;
            break;
        case SQL_BLOB:
            field.kind_ = IbField::Kind::Blob;
            break;
        case SQL_BOOLEAN:
            field.kind_ = IbField::Kind::Boolean;
            break;
        default:
            field.kind_ = IbField::Kind::Text;
            break;
        }
        columns_ << field;
        int length = var.sqllen;
        // A varying value is preceded by two bytes of length, so varchar(20) needs 22 bytes. The
        // minimum of 8 below covers the small fixed types.
        if (type == SQL_VARYING) {
            length += 2;
        }
        d->outData[size_t(i)] = QByteArray(qMax(length, 8), '\0');
        var.sqldata = d->outData[size_t(i)].data();
        var.sqlind = &d->outNull[size_t(i)];
    }
}

// Runs before every execution and builds all buffers anew from the present parameter values. A
// place for which no value was supplied is sent as null.
void IbStatement::bindParams() {
    XSQLDA* in = d->in;
    const int count = in->sqld;
    d->inData.assign(size_t(count), QByteArray());
    d->inNull.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        XSQLVAR& var = in->sqlvar[i];
        // `var` is a reference, so this restores the engine's description in place and undoes what
        // the previous execution wrote there.
        var = d->described[size_t(i)];
        const int described = var.sqltype & ~1;
        QVariant value;
        // With named parameters the place leads through positions_ to the shared value; with
        // checking off, the order of params_ is the order of the marks.
        if (paramCheck_ && i < positions_.size()) {
            value = params_[positions_[i]].value_;
        } else if (!paramCheck_ && i < params_.size()) {
            value = params_[i].value_;
        }
        QByteArray& data = d->inData[size_t(i)];
        short& null = d->inNull[size_t(i)];
        const bool textTarget = described == SQL_TEXT || described == SQL_VARYING;
        // An empty text cannot be converted to a number or a date, so it becomes null there; for a
        // text parameter it stays an empty string.
        if (value.typeId() == QMetaType::QString && value.toString().isEmpty() && !textTarget) {
            value = QVariant();
        }
        if (value.isNull()) {
            null = -1;
            data = QByteArray(qMax<int>(var.sqllen + 2, 8), '\0');
            // The null flag counts only if the type is marked as nullable, hence the added bit.
            var.sqltype = short(var.sqltype | 1);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong: {
                // Whole numbers are sent as 64-bit integers with scale 0 whatever the target, and
                // the engine converts them to the type it needs.
                const qint64 v = value.toLongLong();
                data = QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
                var.sqltype = SQL_INT64 | 1;
                var.sqlscale = 0;
                var.sqlsubtype = 0;
                var.sqllen = sizeof v;
                break;
            }
            case QMetaType::Double:
            case QMetaType::Float: {
                const double v = value.toDouble();
                data = QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
                var.sqltype = SQL_DOUBLE | 1;
                var.sqlscale = 0;
                var.sqlsubtype = 0;
                var.sqllen = sizeof v;
                break;
            }
            case QMetaType::QDate: {
                const QDate date = value.toDate();
                struct tm t = {};
                // struct tm counts years from 1900 and months from 0: 5 March 2024 is 124, 2, 5.
                t.tm_year = date.year() - 1900;
                t.tm_mon = date.month() - 1;
                t.tm_mday = date.day();
                ISC_DATE v;
                isc_encode_sql_date(&t, &v);
                data = QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
                var.sqltype = SQL_TYPE_DATE | 1;
                var.sqlscale = 0;
                var.sqlsubtype = 0;
                var.sqllen = sizeof v;
                break;
            }
            case QMetaType::QDateTime: {
                const QDateTime moment = value.toDateTime();
                struct tm t = {};
                t.tm_year = moment.date().year() - 1900;
                t.tm_mon = moment.date().month() - 1;
                t.tm_mday = moment.date().day();
                t.tm_hour = moment.time().hour();
                t.tm_min = moment.time().minute();
                t.tm_sec = moment.time().second();
                ISC_TIMESTAMP v;
                isc_encode_timestamp(&t, &v);
                // struct tm has no fraction of a second, so milliseconds are added afterwards.
                // Engine time counts ten-thousandths of a second: 250 ms adds 2500.
                v.timestamp_time += ISC_TIME(moment.time().msec() * 10);
                data = QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
                var.sqltype = SQL_TIMESTAMP | 1;
                var.sqlscale = 0;
                var.sqlsubtype = 0;
                var.sqllen = sizeof v;
                break;
            }
            case QMetaType::QByteArray:
                // raw bytes, such as a row's RDB$DB_KEY
                data = value.toByteArray();
                var.sqltype = SQL_TEXT | 1;
                var.sqlscale = 0;
                var.sqlsubtype = 1; // OCTETS
                var.sqllen = short(data.size());
                break;
            default: {
                // Blob text is first written to a new blob in the same transaction, and the
                // parameter carries just its id. Empty text does not come here, as it became null
                // above.
                if (described == SQL_BLOB) {
                    const QByteArray bytes = ToWin1251(value.toString());
                    ISC_STATUS_ARRAY status;
                    isc_blob_handle blob = 0;
                    ISC_QUAD id = {};
                    isc_create_blob2(status, database_->handlePtr(), transaction_->handlePtr(),
                                     &blob, &id, 0, nullptr);
                    Check(status);
                    // One segment's length must fit 16 bits, so the text goes in pieces: 70000
                    // bytes are written as 32000, 32000 and 6000.
                    for (qsizetype pos = 0; pos < bytes.size(); pos += 32000) {
                        const QByteArray part = bytes.mid(pos, 32000);
                        isc_put_segment(status, &blob, static_cast<unsigned short>(part.size()),
                                        part.constData());
                        Check(status);
                    }
                    isc_close_blob(status, &blob);
                    Check(status);
                    data = QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
                    var.sqltype = SQL_BLOB | 1;
                    break;
                }
                data = ToWin1251(value.toString());
                // sqllen is a signed 16-bit number, so longer text cannot be described to the
                // engine; it is refused, not cut.
                if (data.size() > 32765) {
                    throw IbError("Слишком длинное значение параметра");
                }
                // Once the type is SQL_TEXT, the subtype is read as a character set. A number's or
                // date's subtype left standing would be mistaken for one; a text parameter keeps
                // the set the engine described.
                if (!textTarget) {
                    var.sqlsubtype = 0; // the connection's character set
                }
                var.sqltype = SQL_TEXT | 1;
                var.sqlscale = 0;
                var.sqllen = short(data.size());
                // sqllen stays 0, but sqldata still gets a real byte to point at.
                if (data.isEmpty()) {
                    data = QByteArray(1, '\0');
                }
                break;
            }
            }
        }
        // The pointers lead into inData and inNull, which stay untouched until the next
        // bindParams(), so they hold during the execution.
        var.sqldata = data.data();
        var.sqlind = &null;
    }
}

// Can be repeated with new parameter values without compiling again. A cursor left from the
// previous run is closed first, since the engine refuses to execute a statement whose cursor is
// open.
void IbStatement::execute() {
    if (!database_ || !database_->connected()) {
        throw IbError("Нет соединения с базой данных");
    }
    if (!transaction_) {
        throw IbError("Запрос не связан с транзакцией");
    }
    transaction_->startTransaction();
    closeCursor();
    prepare();
    bindParams();
    ISC_STATUS_ARRAY status;
    XSQLDA* in = d->in->sqld > 0 ? d->in : nullptr;
    if (d->singleton) {
        // The returned row is written into `out` by this very call and is kept for one fetch().
        isc_dsql_execute2(status, transaction_->handlePtr(), &handle_, 1, in, d->out);
        Check(status);
        d->singletonPending = true;
    } else {
        isc_dsql_execute(status, transaction_->handlePtr(), &handle_, 1, in);
        Check(status);
        cursorOpen_ = isSelect_;
    }
    rowsAffected_ = 0;
    if (!isSelect_) {
        static const char items[] = {isc_info_sql_records};
        char info[64] = {};
        isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof info, info);
        if (status[1] == 0 && info[0] == isc_info_sql_records) {
            // Skips the item code and the two-byte total length. What follows is a list of
            // entries, each with a code, a two-byte length and a count, up to isc_info_end.
            const char* p = info + 3;
            while (*p != isc_info_end && p < info + sizeof info - 3) {
                const char item = *p++;
                const short len = short(isc_vax_integer(p, 2));
                p += 2;
                const int count = int(isc_vax_integer(p, len));
                p += len;
                // Inserted, updated and deleted rows are added up; the count of rows selected is
                // also in the list and is left out.
                if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
                    item == isc_info_req_delete_count) {
                    rowsAffected_ += count;
                }
            }
        }
    }
}

// Converts one column of the row now in `out`. Numbers are copied out with memcpy() because the
// buffer promises no alignment. Reading a blob calls the engine within the current transaction, so
// rows must be fetched before that ends.
QVariant IbStatement::columnValue(int index) {
    XSQLVAR& var = d->out->sqlvar[index];
    if ((var.sqltype & 1) && *var.sqlind == -1) {
        return QVariant();
    }
    const int type = var.sqltype & ~1;
    const char* data = var.sqldata;
    switch (type) {
    case SQL_TEXT: {
        QByteArray bytes(data, var.sqllen);
        // Subtype 1 marks raw bytes, such as a row key. They are returned untouched, because a
        // trailing 0x20 is data there and not padding.
        if (var.sqlsubtype == 1) {
            return bytes;
        }
        // A char column is filled with blanks to its full width; they are removed, so blanks
        // stored on purpose at the end are lost as well.
        while (bytes.endsWith(' ')) {
            bytes.chop(1);
        }
        return FromWin1251(bytes);
    }
    case SQL_VARYING: {
        // The first two bytes give the actual length; the rest of the buffer may still hold parts
        // of an earlier, longer row.
        short len;
        std::memcpy(&len, data, sizeof len);
        const QByteArray bytes(data + 2, len);
        if (var.sqlsubtype == 1) {
            return bytes;
        }
        return FromWin1251(bytes);
    }
    case SQL_SHORT: {
        short v;
        std::memcpy(&v, data, sizeof v);
        return qint64(v);
    }
    case SQL_LONG: {
        ISC_LONG v;
        std::memcpy(&v, data, sizeof v);
        return qint64(v);
    }
    case SQL_INT64: {
        ISC_INT64 v;
        std::memcpy(&v, data, sizeof v);
        return qint64(v);
    }
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, data, sizeof v);
        return double(v);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE v;
        std::memcpy(&v, data, sizeof v);
        struct tm t = {};
        isc_decode_sql_date(&v, &t);
        return QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME v;
        std::memcpy(&v, data, sizeof v);
        // Engine time is in ten-thousandths of a second, so a tenth of it is milliseconds.
        return QTime::fromMSecsSinceStartOfDay(int(v / 10));
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP v;
        std::memcpy(&v, data, sizeof v);
        struct tm t = {};
        // Date and time are decoded separately, because struct tm would drop the milliseconds.
        isc_decode_sql_date(&v.timestamp_date, &t);
        return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                         QTime::fromMSecsSinceStartOfDay(int(v.timestamp_time / 10)));
    }
    case SQL_BOOLEAN:
        return bool(*data != 0);
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        ISC_STATUS_ARRAY status;
        isc_blob_handle blob = 0;
        isc_open_blob2(status, database_->handlePtr(), transaction_->handlePtr(), &blob, &id, 0,
                       nullptr);
        Check(status);
        QByteArray bytes;
        char buffer[8192];
        for (;;) {
            unsigned short got = 0;
            const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buffer, buffer);
            // isc_segment means that the segment is longer than the buffer: the piece read is
            // valid and the next call brings more of it.
            if (rc != 0 && rc != isc_segment) {
                break;
            }
            bytes.append(buffer, got);
        }
        isc_close_blob(status, &blob);
        // Subtype 1 of a blob is text, unlike in a character column, where the same number means
        // raw bytes.
        if (var.sqlsubtype == 1) {
            return FromWin1251(bytes);
        }
        return bytes;
    }
    default:
        return QVariant();
    }
}

// Gives false, with `row` empty, when there is nothing more to read, and goes on doing so until
// the next execution. The row of a singleton statement is handed out once, without asking the
// engine.
bool IbStatement::fetch(QList<QVariant>& row) {
    row.clear();
    if (d->singletonPending) {
        d->singletonPending = false;
    } else {
        if (!cursorOpen_) {
            return false;
        }
        ISC_STATUS_ARRAY status;
        const ISC_STATUS rc = isc_dsql_fetch(status, &handle_, 1, d->out);
        // 100 is the API's sign for the end of the rows; it is no error and must be caught before
        // the check.
        if (rc == 100) {
            closeCursor();
            return false;
        }
        Check(status);
    }
    row.reserve(d->out->sqld);
    for (int i = 0; i < d->out->sqld; ++i) {
        row << columnValue(i);
    }
    return true;
}

// DSQL_close ends the cursor but keeps the compiled statement for another execution, whereas
// unprepare() uses DSQL_drop to free it altogether.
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

// --- IbDataSet -------------------------------------------------------------------------

IbDataSet::~IbDataSet() {
    if (transaction_) {
        transaction_->detach(this);
    }
}

void IbDataSet::setDatabase(IbDatabase* database) {
    database_ = database;
}

// Registers with the transaction, so that its commit and rollback reach this data set; the old
// transaction is left first.
void IbDataSet::setTransaction(IbTransaction* transaction) {
    if (transaction_ == transaction) {
        return;
    }
    if (transaction_) {
        transaction_->detach(this);
    }
    transaction_ = transaction;
    if (transaction_) {
        transaction_->attach(this);
    }
}

// The rows go, but the fields stay with empty values, so looking up a field by name still works
// after closing.
void IbDataSet::close() {
    active_ = false;
    rows_.clear();
    current_ = -1;
    for (IbField& field : fields_) {
        field.value_ = QVariant();
    }
}

// Reads the result to its end and closes the cursor, so memory use grows with the number of rows.
// The field list is replaced, which voids pointers and references to fields obtained earlier.
void IbDataSet::loadRows(IbStatement& statement) {
    fields_ = statement.columns();
    rows_.clear();
    QList<QVariant> row;
    while (statement.fetch(row)) {
        rows_.push_back(row);
    }
    statement.closeCursor();
    active_ = true;
    current_ = rows_.empty() ? -1 : 0;
    showRow();
}

// Copies the current row into the fields. Position -1 (no rows) and the position behind the last
// row both show nulls. Values set in the fields but not posted are overwritten.
void IbDataSet::showRow() {
    const bool valid = current_ >= 0 && current_ < int(rows_.size());
    for (int i = 0; i < fields_.size(); ++i) {
        fields_[i].value_ = valid ? rows_[size_t(current_)].value(i) : QVariant();
        fields_[i].assigned_ = false;
    }
}

void IbDataSet::first() {
    current_ = rows_.empty() ? -1 : 0;
    showRow();
}

// May go one step behind the last row, which is what eof() reports: three rows have the positions
// 0 to 2, and 3 is the end.
void IbDataSet::next() {
    if (current_ < int(rows_.size())) {
        ++current_;
    }
    showRow();
}

// Stops at the first row; from the end position it goes back to the last row.
void IbDataSet::prior() {
    if (current_ > 0) {
        --current_;
    }
    showRow();
}

void IbDataSet::last() {
    current_ = int(rows_.size()) - 1;
    showRow();
}

bool IbDataSet::eof() const {
    return rows_.empty() || current_ >= int(rows_.size());
}

// True on the first row as well as on an empty set.
bool IbDataSet::bof() const {
    return current_ <= 0;
}

// Names match without regard to case, and the first wins if several columns share one. The pointer
// leads into fields_ and must not be kept across a reopening.
IbField* IbDataSet::findField(const QString& name) {
    for (IbField& field : fields_) {
        if (field.name_.compare(name, Qt::CaseInsensitive) == 0) {
            return &field;
        }
    }
    return nullptr;
}

IbField& IbDataSet::fieldByName(const QString& name) {
    if (IbField* field = findField(name)) {
        return *field;
    }
    throw IbError(QString("Поле %1 не найдено").arg(name));
}

// --- IbQuery ---------------------------------------------------------------------------

IbQuery::IbQuery() = default;

IbQuery::~IbQuery() {
    IbQuery::close();
}

void IbQuery::setSql(const QString& text) {
    sql_ = text.split('\n');
}

// The query's own settings reach the inner statement here, so this has to precede each
// preparation, execution or parameter access. With nothing changed it costs little and keeps the
// prepared handle and the values.
void IbQuery::syncStatement() {
    statement_.setDatabase(database_);
    statement_.setTransaction(transaction_);
    statement_.setSql(sqlText());
}

QList<IbParam>& IbQuery::params() {
    syncStatement();
    return statement_.params();
}

IbParam& IbQuery::paramByName(const QString& name) {
    syncStatement();
    return statement_.paramByName(name);
}

void IbQuery::prepare() {
    syncStatement();
    statement_.prepare();
}

// A statement that is no select is executed as well, but the data set then stays inactive and
// without rows.
void IbQuery::open() {
    close();
    syncStatement();
    statement_.execute();
    if (statement_.isSelect()) {
        loadRows(statement_);
    }
}

void IbQuery::execSql() {
    close();
    syncStatement();
    statement_.execute();
    // Rows are not read: the cursor of a select, or the row of a "returning", is discarded.
    statement_.closeCursor();
}

// The statement stays prepared with its parameter values, so a query can be reopened with new
// values without compiling again.
void IbQuery::close() {
    statement_.closeCursor();
    IbDataSet::close();
}

void IbQuery::unprepare() {
    close();
    statement_.unprepare();
}

// --- IbSql -----------------------------------------------------------------------------

IbSql::IbSql(IbDatabase* database, IbTransaction* transaction) {
    statement_.setDatabase(database);
    statement_.setTransaction(transaction);
}

// The text is handed over first, so the names come from the present SQL. Values set here survive
// until execution as long as the text stays the same.
IbParam& IbSql::paramByName(const QString& name) {
    statement_.setSql(sql_.join('\n'));
    return statement_.paramByName(name);
}

QList<IbParam>& IbSql::params() {
    statement_.setSql(sql_.join('\n'));
    return statement_.params();
}

// Any result is thrown away; the statement remains prepared for the next call.
void IbSql::execQuery() {
    statement_.setSql(sql_.join('\n'));
    statement_.execute();
    statement_.closeCursor();
}

// --- IbTable ---------------------------------------------------------------------------

IbTable::IbTable() = default;

IbTable::~IbTable() {
    IbTable::close();
}

void IbTable::open() {
    close();
    if (!database_ || !transaction_) {
        throw IbError("Таблица не связана с базой данных");
    }
    if (tableName_.trimmed().isEmpty()) {
        throw IbError("Не задано имя таблицы");
    }
    // The table name goes into the SQL as it stands, so a name that needs quotes has to bring
    // them. Parameter checking is off because the text has no named parameters.
    IbStatement select;
    select.setDatabase(database_);
    select.setTransaction(transaction_);
    select.setParamCheck(false);
    select.setSql("select rdb$db_key, t.* from " + tableName_ + " t");
    select.execute();
    loadRows(select);
    // the first column is the row's key; it is kept beside the rows, not as a field
    fields_.removeFirst();
    keys_.clear();
    keys_.reserve(rows_.size());
    for (auto& row : rows_) {
        keys_.push_back(row.takeFirst().toByteArray());
    }
    // loadRows() filled the fields while the key was still the first column; now that fields and
    // rows have both moved by one, they are filled again.
    showRow();
    state_ = State::Browse;
}

// The insert and update statements are dropped as well, because they were built from the fields of
// this opening and the next may have others.
void IbTable::close() {
    insert_.reset();
    update_.reset();
    keys_.clear();
    state_ = State::Inactive;
    IbDataSet::close();
}

// Builds both statements once per opening. Column names are quoted, with inner quotes doubled, so
// that their exact spelling and reserved words work.
void IbTable::prepareStatements() {
    if (insert_) {
        return;
    }
    QStringList columns, marks, sets;
    for (const IbField& field : fields_) {
        const QString quoted = "\"" + QString(field.name()).replace("\"", "\"\"") + "\"";
        columns << quoted;
        marks << "?";
        sets << quoted + " = ?";
    }
    insert_ = std::make_unique<IbStatement>();
    insert_->setDatabase(database_);
    insert_->setTransaction(transaction_);
    insert_->setParamCheck(false);
    // The returned key lets the new row be edited and updated without reading the table again.
    insert_->setSql("insert into " + tableName_ + " (" + columns.join(",") + ") values (" +
                    marks.join(",") + ") returning rdb$db_key");
    update_ = std::make_unique<IbStatement>();
    update_->setDatabase(database_);
    update_->setTransaction(transaction_);
    update_->setParamCheck(false);
    update_->setSql("update " + tableName_ + " set " + sets.join(",") + " where rdb$db_key = ?");
    for (IbStatement* statement : {insert_.get(), update_.get()}) {
        // Parameter checking is off, so the entries are added by hand: one for each field and, for
        // the update, one more at the end for the row's key.
        const int count = int(fields_.size()) + (statement == update_.get() ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            IbParam param;
            statement->params().append(param);
        }
    }
}

// An unposted insert or edit is discarded, not stored. The current row's fields are kept for
// cancel(), and the position does not move until post().
void IbTable::insert() {
    if (!active_) {
        throw IbError("Таблица " + tableName_ + " не открыта");
    }
    if (state_ != State::Browse) {
        cancel();
    }
    saved_ = fields_;
    for (IbField& field : fields_) {
        field.value_ = QVariant();
        field.assigned_ = false;
    }
    state_ = State::Insert;
}

void IbTable::edit() {
    if (!active_ || eof()) {
        throw IbError("Нет текущей записи таблицы " + tableName_);
    }
    // A repeated edit() changes nothing, so saved_ keeps the values from before the first change;
    // during an insert it leaves the insert going.
    if (state_ == State::Browse) {
        saved_ = fields_;
        state_ = State::Edit;
    }
}

// Sends all fields, changed or not, so an insert writes explicit nulls where nothing was set and
// column defaults do not apply. If the engine refuses, the exception leaves the state, rows and
// keys as they were, and the caller can correct the values and post again or cancel.
void IbTable::post() {
    if (state_ != State::Insert && state_ != State::Edit) {
        return;
    }
    prepareStatements();
    QList<QVariant> values;
    values.reserve(fields_.size());
    for (const IbField& field : fields_) {
        values << field.value_;
    }
    if (state_ == State::Insert) {
        for (int i = 0; i < values.size(); ++i) {
            insert_->params()[i].setValue(values[i]);
        }
        insert_->execute();
        QList<QVariant> returned;
        insert_->fetch(returned);
        // The row is kept as it was sent, so changes made by triggers are not seen until the table
        // is reopened. It goes to the end of the list and becomes the current one; its key is
        // added at the same index.
        rows_.push_back(values);
        keys_.push_back(returned.value(0).toByteArray());
        current_ = int(rows_.size()) - 1;
    } else {
        for (int i = 0; i < values.size(); ++i) {
            update_->params()[i].setValue(values[i]);
        }
        // The index after the last field is the "?" of the where clause.
        update_->params()[values.size()].setValue(keys_[size_t(current_)]);
        update_->execute();
        rows_[size_t(current_)] = values;
    }
    state_ = State::Browse;
    showRow();
}

// The position was not moved by insert() or edit(), so the row that was current before is shown
// again.
void IbTable::cancel() {
    if (state_ == State::Insert || state_ == State::Edit) {
        fields_ = saved_;
        state_ = State::Browse;
        showRow();
    }
}
