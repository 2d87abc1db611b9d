#pragma once

// The engine's buffers of a statement's columns and parameters (XSQLDA, XSQLVAR) and the
// values they hold, in both directions: what a fetch gives and what a parameter binds use the
// same forms (IbValues.h), so a value read and bound again reaches the engine unchanged.
// For the wrapper's own sources (not part of its interface).

#include "IbField.h"

#include <QByteArray>
#include <QVariant>
#include <cstdlib>
#include <ibase.h>
#include <memory>

namespace ib {

struct SqldaFree {
    void operator()(XSQLDA* sqlda) const { std::free(sqlda); }
};
using Sqlda = std::unique_ptr<XSQLDA, SqldaFree>;
// Room for `count` variables (at least one).
Sqlda AllocSqlda(int count);

// The connection and transaction that a blob is read or written through.
struct BlobContext {
    isc_db_handle* database;
    isc_tr_handle* transaction;
};

// What the description of a result column tells its field: name (alias first), kind, scale
// and the character length of text.
IbField DescribeColumn(const XSQLVAR& var);
// The bytes that a fetched value of this column needs.
int BufferSize(const XSQLVAR& var);

// The value of a fetched column in its exact form (see IbField); null for an empty one.
QVariant ReadValue(const XSQLVAR& var, const BlobContext& blobs);

// Points `var`, the parameter as the engine described it, at `value` stored in `data` and
// `null`. Each value is sent in its own type and the engine converts it to the parameter's:
// integers as BIGINT, IbDecimal as a BIGINT of its scale, double as DOUBLE PRECISION, dates
// and times as DATE, TIME, TIMESTAMP, raw bytes as OCTETS, and anything else as its text in
// Windows-1251 (the engine parses numbers in text exactly) or, for a blob parameter, as a new
// blob. The empty text binds null, except to a text parameter.
void BindValue(XSQLVAR& var, const QVariant& value, QByteArray& data, short& null,
               const BlobContext& blobs);

} // namespace ib
