#include "IbStatementBatch.h"

#include "IbDatabase.h"
#include "IbServices.h"
#include "IbSqlVar.h"
#include "IbStatus.h"
#include "IbTransaction.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The engine takes a statement of up to 64 KB of text, and a message of up to 64 KB.
constexpr int LongestText = 60000;
constexpr int LongestMessage = 60000;

// Quotes keep a name's case and odd characters; a quote inside is doubled, so A"B becomes "A""B".
QString Quoted(const QString& name) {
    return "\"" + QString(name).replace("\"", "\"\"") + "\"";
}

constexpr int RecordsPerServerCall = 32;

// The failure is the connection's, not the row's: no row after it would fare better.
bool ConnectionFailed(const IbDatabase& database, const IbError& e) {
    if (!database.connected()) {
        return true;
    }
    // The connection can still count as open after the engine has reported its loss, so the codes
    // of the error are looked at too.
    for (const long code :
         {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
          isc_conn_lost, isc_att_shutdown, isc_shutdown, isc_bad_db_handle}) {
        if (e.hasGdsCode(code)) {
            return true;
        }
    }
    return false;
}

} // namespace

int RecordsPerCall(const IbDatabase& database) {
    return ConnectionServer(database.databaseName).isEmpty() ? 1 : RecordsPerServerCall;
}

struct IbInsertBatch::Impl {
    IbDatabase& database;
    IbTransaction& transaction;
    QList<Column> columns;
    int perCall = 1;
    // Multiples of 8, since the constructor rounds each value's room up; an integer is thus
    // aligned for the engine, which reads it in place.
    std::vector<int> offsets; // of each column's value in a row
    int rowBytes = 0;
    // The rows that wait, each `rowBytes` long, with their lengths (-1: null) and tags.
    std::vector<char> data;
    std::vector<short> lengths;
    // In the form `sqlind` wants: -1 for null, 0 for a value. A null's entry in `lengths` has no
    // meaning and may be left from an earlier row.
    std::vector<short> nulls;
    std::vector<int> tags;
    std::vector<int> targets; // each column's type, as the engine described it
    int waiting = 0;
    RefusedRowHandler refused;

    isc_stmt_handle single = 0;
    isc_stmt_handle block = 0;
    ib::Sqlda singleIn;
    ib::Sqlda blockIn;

    Impl(IbDatabase& db, IbTransaction& tr) : database(db), transaction(tr) {}

    int count() const { return int(columns.size()); }
    char* value(int row, int column) {
        return data.data() + size_t(row) * size_t(rowBytes) + size_t(offsets[size_t(column)]);
    }
    // Index of a value in `lengths` and `nulls`, which run row by row: with 3 columns, row 2,
    // column 1 is at 7.
    size_t slot(int row, int column) const {
        return size_t(row) * size_t(count()) + size_t(column);
    }

    void prepare(isc_stmt_handle& handle, ib::Sqlda& in, const QString& text, int params) {
        ISC_STATUS_ARRAY status;
        isc_dsql_allocate_statement(status, database.handlePtr(), &handle);
        ib::Check(status, "Batch::Prepare");
        const QByteArray bytes = ToWin1251(text);
        isc_dsql_prepare(status, transaction.handlePtr(), &handle, 0, bytes.constData(), 3,
                         nullptr);
        ib::Check(status, "Batch::Prepare");
        in = ib::AllocSqlda(params);
        isc_dsql_describe_bind(status, &handle, 1, in.get());
        ib::Check(status, "Batch::Prepare");
    }

    // Has to run before the first bind() on `singleIn`, which overwrites the described types with
    // the batch's own. The low bit only says that null is allowed, so it is cleared.
    void describeTargets() {
        for (int c = 0; c < count(); ++c) {
            targets.push_back(singleIn->sqlvar[c].sqltype & ~1);
        }
    }

    // Points the variables of `in` from `first` at the waiting row `row`.
    void bind(XSQLDA* in, int first, int row) {
        // No value is copied: the variables point into the batch's vectors, which must not be
        // resized after the constructor. Binding is repeated before each execution because a
        // text's length goes into `sqllen` and changes from row to row.
        for (int c = 0; c < count(); ++c) {
            XSQLVAR& var = in->sqlvar[first + c];
            const size_t at = slot(row, c);
            var.sqldata = value(row, c);
            var.sqlind = &nulls[at];
            var.sqlscale = 0;
            var.sqlsubtype = 0;
            if (columns[c].integer) {
                var.sqltype = SQL_INT64 | 1;
                var.sqllen = sizeof(ISC_INT64);
            } else {
                var.sqltype = SQL_TEXT | 1;
                var.sqllen = lengths[at];
            }
        }
    }

    void execute(isc_stmt_handle& handle, XSQLDA* in) {
        ISC_STATUS_ARRAY status;
        isc_dsql_execute(status, transaction.handlePtr(), &handle, 1, in);
        ib::Check(status, "Batch::Execute");
    }

    QList<QVariant> rowValues(int row) {
        QList<QVariant> values;
        for (int c = 0; c < count(); ++c) {
            const size_t at = slot(row, c);
            if (nulls[at] != 0) {
                values << QVariant();
            } else if (columns[c].integer) {
                ISC_INT64 number = 0;
                // Copied out as bytes, since the buffer is a plain char array and not an ISC_INT64
                // object.
                std::memcpy(&number, value(row, c), sizeof number);
                values << QVariant(qint64(number));
            } else {
                values << FromWin1251(QByteArray(value(row, c), lengths[at]));
            }
        }
        return values;
    }

    // The waiting rows one by one: a row that the engine refuses is named, the first one
    // only unless a handler takes them.
    void sendOneByOne(int from) {
        const int rows = waiting;
        waiting = 0; // whatever comes of them, these rows no longer wait
        for (int row = from; row < rows; ++row) {
            bind(singleIn.get(), 0, row);
            try {
                execute(single, singleIn.get());
            } catch (const IbError& e) {
                // With a handler, a lost connection would otherwise be reported as a refusal of
                // each remaining row; it ends the loop instead.
                if (refused && ConnectionFailed(database, e)) {
                    throw;
                }
                // The values are decoded into the error here, as the row's buffer is filled anew
                // by later rows.
                const IbBatchError error(e, tags[size_t(row)], rowValues(row));
                if (!refused) {
                    throw error;
                }
                refused(error);
            }
        }
    }

    void sendCall() {
        // The block has parameters for exactly `perCall` rows, so this may run only when the
        // buffer is full. Row r takes the variables from r * count() on, matching the order of the
        // block's declarations.
        for (int row = 0; row < perCall; ++row) {
            bind(blockIn.get(), row * count(), row);
        }
        try {
            execute(block, blockIn.get());
        } catch (const IbError& e) {
            // Replaying makes sense only while the engine can still answer. Otherwise the waiting
            // rows are given up and the error passes on as it is.
            if (!database.connected() || (refused && ConnectionFailed(database, e))) {
                waiting = 0;
                throw;
            }
            // the call is undone as a whole: its rows go again one at a time, and the one the
            // engine refuses is named
            sendOneByOne(0);
        }
        waiting = 0;
    }

    // The row to fill next starts with every column null.
    void clearRow() {
        // Only the null flags are reset; old bytes and lengths may stay, as they are not read for
        // a null.
        const auto first = nulls.begin() + qsizetype(slot(waiting, 0));
        std::fill(first, first + count(), short(-1));
    }
};

IbInsertBatch::IbInsertBatch(IbDatabase& database, IbTransaction& transaction, const QString& table,
                             const QList<Column>& columns, int rowsPerCall)
    : d(std::make_unique<Impl>(database, transaction)) {
    d->columns = columns;
    const int n = int(columns.size());
    QStringList names;
    QStringList marks;
    int rowText = 40; // "insert into ... values (...);" beyond the names
    for (int c = 0; c < n; ++c) {
        d->offsets.push_back(d->rowBytes);
        const int size = columns[c].integer ? int(sizeof(ISC_INT64)) : qMax(1, columns[c].length);
        // An integer and a text of 20 bytes get offsets 0 and 8, and the row takes 8 + 24 = 32
        // bytes.
        d->rowBytes += (size + 7) / 8 * 8;
        names << Quoted(columns[c].name);
        marks << "?";
        rowText += int(names.back().size()) + 40; // its name, its parameter and its declaration
    }
    int messageRow = 0;
    for (const Column& column : columns) {
        // A varchar carries a 2-byte length before its bytes; the 4 more leave room for the null
        // indicator and alignment.
        messageRow += (column.integer ? 8 : column.length + 2) + 4;
    }
    // The tighter limit wins, but never below one row. For an integer ID and a 20-byte NAME, a row
    // counts 40 + 44 + 46 = 130 characters of text and 12 + 26 = 38 bytes of message, which allow
    // 461 and 1578 rows; a `rowsPerCall` of 32 then gives 32.
    d->perCall = qBound(1, qMin(LongestText / rowText, LongestMessage / qMax(1, messageRow)),
                        qMax(1, rowsPerCall));
    d->data.assign(size_t(d->perCall) * size_t(d->rowBytes), '\0');
    d->lengths.assign(size_t(d->perCall) * size_t(n), 0);
    d->nulls.assign(size_t(d->perCall) * size_t(n), -1);
    d->tags.assign(size_t(d->perCall), 0);

    transaction.startTransaction();
    const QString insert = "insert into " + table + " (" + names.join(",") + ") values ";
    d->prepare(d->single, d->singleIn, insert + "(" + marks.join(",") + ")", n);
    d->describeTargets();
    if (d->perCall > 1) {
        QStringList declarations;
        QString body;
        for (int row = 0; row < d->perCall; ++row) {
            QStringList values;
            for (int c = 0; c < n; ++c) {
                // Numbered across the whole block, so no two rows share a name: with 2 columns,
                // row 1 has a2 and a3.
                const QString param = "a" + QString::number(row * n + c);
                declarations << param + (columns[c].integer
                                             ? QString(" bigint=?")
                                             : " varchar(" + QString::number(columns[c].length) +
                                                   ")=?");
                values << ":" + param;
            }
            body += insert + "(" + values.join(",") + ");";
        }
        d->prepare(d->block, d->blockIn,
                   "execute block (" + declarations.join(",") + ") as begin " + body + " end",
                   d->perCall * n);
    }
}

// Rows that still wait are dropped, not sent. The handles are released only over a live
// connection, as they mean nothing without it.
IbInsertBatch::~IbInsertBatch() {
    ISC_STATUS_ARRAY status;
    if (d->database.connected()) {
        if (d->single) {
            isc_dsql_free_statement(status, &d->single, DSQL_drop);
        }
        if (d->block) {
            isc_dsql_free_statement(status, &d->block, DSQL_drop);
        }
    }
}

int IbInsertBatch::rowsPerCall() const {
    return d->perCall;
}

bool IbInsertBatch::textColumn(int column) const {
    const int type = d->targets[size_t(column)];
    return type == SQL_TEXT || type == SQL_VARYING;
}

bool IbInsertBatch::blobColumn(int column) const {
    return d->targets[size_t(column)] == SQL_BLOB;
}

void IbInsertBatch::setRefusedRowHandler(RefusedRowHandler handler) {
    d->refused = std::move(handler);
}

char* IbInsertBatch::text(int column) {
    return d->value(d->waiting, column);
}

void IbInsertBatch::setText(int column, int length) {
    const size_t at = d->slot(d->waiting, column);
    const int room = qMax(1, d->columns[column].length);
    // A longer length is cut to the column's: 25 for a 20-byte column stores 20. The cut does not
    // guard the buffer, so the caller must not write more than that to text().
    d->lengths[at] = short(qMin(length, room));
    d->nulls[at] = length > 0 ? 0 : -1;
}

void IbInsertBatch::setEmptyText(int column) {
    const size_t at = d->slot(d->waiting, column);
    d->lengths[at] = 0;
    // Length 0 with the null flag cleared is what tells an empty text from a null.
    d->nulls[at] = 0;
}

void IbInsertBatch::setInteger(int column, qint64 value) {
    std::memcpy(d->value(d->waiting, column), &value, sizeof value);
    d->nulls[d->slot(d->waiting, column)] = 0;
}

void IbInsertBatch::addRow(int tag) {
    d->tags[size_t(d->waiting)] = tag;
    ++d->waiting;
    // Sending here keeps `waiting` below `perCall`, so the setters and clearRow() have a row
    // inside the buffers to work on.
    if (d->waiting == d->perCall) {
        if (d->perCall == 1) {
            d->sendOneByOne(0);
        } else {
            d->sendCall();
        }
    }
    d->clearRow();
}

// Uses the single insert even for many rows, because the block cannot take fewer than `perCall`.
// With nothing waiting, nothing is sent. A row begun but not closed by addRow() is discarded.
void IbInsertBatch::flush() {
    d->sendOneByOne(0);
    d->clearRow();
}
