#include "IbDatabase.h"

#include "EngineFileRoom.h"
#include "IbServices.h"
#include "IbStatement.h"
#include "IbStatus.h"
#include "IbTransaction.h"
#include "SharedEngine.h"

namespace {

// An entry is a code, a length byte and the value. The length has a single byte, so a longer value
// is cut to 255 bytes; otherwise the engine would read its tail as further entries.
void AddDpbText(QByteArray& dpb, char code, const QByteArray& value) {
    dpb.append(code);
    dpb.append(char(qMin<qsizetype>(value.size(), 255)));
    dpb.append(value.left(255));
}

// The bytes go out lowest first whatever the machine's own order: 8192 becomes the length 4, then
// 00 20 00 00.
void AddDpbNumber(QByteArray& dpb, char code, int value) {
    dpb.append(code);
    dpb.append(char(4));
    for (int i = 0; i < 4; ++i) {
        dpb.append(char((value >> (8 * i)) & 0xFF));
    }
}

// The engine inside the program under a file size limit too small for its lock files would
// end the process; a name of a server's database never reaches it.
void RefuseEngineWithoutFileRoom(const QString& operation, const QString& databaseName) {
    if (!ConnectionServer(databaseName).isEmpty()) {
        return;
    }
    if (const QString problem = EngineFileRoomProblem(); !problem.isEmpty()) {
        throw IbError(operation, problem);
    }
}

} // namespace

IbDatabase::IbDatabase() = default;

IbDatabase::~IbDatabase() {
    // Closing comes first, while the transaction and the statements still reach this object;
    // afterwards their pointers to it are cleared, since they may outlive it.
    closeQuietly();
    for (IbStatement* statement : statements_) {
        statement->database_ = nullptr;
    }
    if (defaultTransaction_ && defaultTransaction_->database() == this) {
        defaultTransaction_->setDatabase(nullptr);
    }
}

void IbDatabase::setDefaultTransaction(IbTransaction* transaction) {
    defaultTransaction_ = transaction;
    // A transaction that already has a database keeps it; null merely leaves the connection
    // without a default.
    if (transaction && !transaction->database()) {
        transaction->setDatabase(this);
    }
}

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
            throw IbError("Database::Connect",
                          QString("Неизвестный параметр соединения: %1").arg(line));
        }
    }
    AddDpbNumber(dpb, isc_dpb_sql_dialect, sqlDialect);
    RefuseEngineWithoutFileRoom("Database::Connect", databaseName);
    UseSharedEngine();
    const QByteArray name = databaseName.toLocal8Bit();
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    isc_attach_database(status, short(name.size()), name.constData(), &handle, short(dpb.size()),
                        dpb.constData());
    ib::Check(status, "Database::Connect");
    handle_ = handle;
}

void IbDatabase::close() {
    if (!connected()) {
        return;
    }
    if (defaultTransaction_) {
        defaultTransaction_->endByDefaultAction();
    }
    for (IbStatement* statement : statements_) {
        statement->unprepare();
    }
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &handle_);
    handle_ = 0; // the connection is gone either way
    ib::Check(status, "Database::Disconnect");
}

void IbDatabase::closeQuietly() noexcept {
    try {
        close();
    } catch (const IbError&) {
        // detached all the same
    }
}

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
    RefuseEngineWithoutFileRoom("Database::Create", name);
    UseSharedEngine();
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    isc_create_database(status, short(path.size()), path.constData(), &handle, short(dpb.size()),
                        dpb.constData(), 0);
    ib::Check(status, "Database::Create");
    isc_detach_database(status, &handle);
    ib::Check(status, "Database::Create");
}

QStringList IbDatabase::tableNames() {
    IbTransaction own(this);
    // Serves only when no default transaction is set. It is declared before the statement that may
    // use it, and so is destroyed after it.
    IbTransaction* transaction = defaultTransaction_ ? defaultTransaction_ : &own;
    IbStatement statement;
    statement.setDatabase(this);
    statement.setTransaction(transaction);
    // A missing system flag counts as 0, a user table; views are left out because they carry a
    // view definition.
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
