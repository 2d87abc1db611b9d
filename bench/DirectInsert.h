#pragma once

// The reference loops of the load benchmarks, written on the client library alone: one
// transaction and one prepared insert with "?" markers, whose parameters the loop points at
// its own buffers, no wrapper in between. It is the least such a load can cost.

#include "FbClient.h"

#include <QByteArray>
#include <ibase.h>
#include <vector>

class DirectInsert {
public:
    // `before` (when given) runs first in the same transaction: "delete from lpu" for a load
    // that replaces a directory.
    DirectInsert(IbDatabase& database, const QByteArray& insert, int parameters,
                 const char* before = nullptr)
        : database_(database), sqlda_(XSQLDA_LENGTH(parameters)) {
        isc_start_transaction(status_, &transaction_, 1, database_.handlePtr(), 0, nullptr);
        if (before) {
            isc_dsql_execute_immediate(status_, database_.handlePtr(), &transaction_, 0, before, 3,
                                       nullptr);
            if (failed()) {
                return;
            }
        }
        isc_dsql_allocate_statement(status_, database_.handlePtr(), &statement_);
        isc_dsql_prepare(status_, &transaction_, &statement_, 0, insert.constData(), 3, nullptr);
        if (failed()) {
            return;
        }
        in()->version = SQLDA_VERSION1;
        in()->sqln = short(parameters);
        isc_dsql_describe_bind(status_, &statement_, 1, in());
        prepared_ = !failed();
    }
    ~DirectInsert() {
        isc_dsql_free_statement(status_, &statement_, DSQL_drop);
        if (transaction_) {
            isc_commit_transaction(status_, &transaction_);
        }
    }
    DirectInsert(const DirectInsert&) = delete;
    DirectInsert& operator=(const DirectInsert&) = delete;

    bool prepared() const { return prepared_; }
    XSQLVAR& parameter(int i) { return in()->sqlvar[i]; }
    // Points parameter `i` at a text (null with `isNull`), which must live until execute().
    void setText(int i, QByteArray& text, short& isNull) {
        XSQLVAR& var = parameter(i);
        var.sqltype = SQL_TEXT | 1;
        var.sqlsubtype = 0;
        var.sqlscale = 0;
        var.sqllen = short(text.size());
        var.sqldata = text.data();
        var.sqlind = &isNull;
    }
    // Points parameter `i` at a whole number (null with `isNull`).
    void setInteger(int i, ISC_INT64& value, short& isNull) {
        XSQLVAR& var = parameter(i);
        var.sqltype = SQL_INT64 | 1;
        var.sqlsubtype = 0;
        var.sqlscale = 0;
        var.sqllen = sizeof(ISC_INT64);
        var.sqldata = reinterpret_cast<char*>(&value);
        var.sqlind = &isNull;
    }
    // The same with a length of its own, for a buffer that is reused from record to record.
    void setText(int i, char* bytes, int length, short& isNull) {
        XSQLVAR& var = parameter(i);
        var.sqltype = SQL_TEXT | 1;
        var.sqlsubtype = 0;
        var.sqlscale = 0;
        var.sqllen = short(length);
        var.sqldata = bytes;
        var.sqlind = &isNull;
    }
    bool execute() {
        if (isc_dsql_execute(status_, &transaction_, &statement_, 1, in())) {
            failed();
            return false;
        }
        return true;
    }

private:
    XSQLDA* in() { return reinterpret_cast<XSQLDA*>(sqlda_.data()); }
    bool failed() {
        if (status_[0] == 1 && status_[1] != 0) {
            isc_print_status(status_);
            return true;
        }
        return false;
    }

    IbDatabase& database_;
    std::vector<char> sqlda_;
    ISC_STATUS_ARRAY status_{};
    isc_tr_handle transaction_ = 0;
    isc_stmt_handle statement_ = 0;
    bool prepared_ = false;
};
