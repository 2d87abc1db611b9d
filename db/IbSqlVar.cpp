#include "IbSqlVar.h"

#include "IbError.h"
#include "IbStatus.h"

#include <cstring>

namespace ib {

namespace {

// The engine counts days from 17 November 1858, Julian day 2400001.
constexpr qint64 IscDateEpoch = 2400001;

// Copies the bytes instead of casting the pointer, because a character buffer promises no
// alignment for T.
template <typename T> T Load(const char* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// --- reading -----------------------------------------------------------------------------

QVariant ReadText(const XSQLVAR& var) {
    QByteArray bytes(var.sqldata, var.sqllen);
    if (var.sqlsubtype == 1) { // OCTETS, such as a row's RDB$DB_KEY
        return bytes;
    }
    // A CHAR value arrives padded to its declared length: "ab" in a char(5) comes as "ab" and
    // three blanks. Trailing blanks that were stored on purpose cannot be told apart and go too.
    while (bytes.endsWith(' ')) {
        bytes.chop(1);
    }
    return FromWin1251(bytes);
}

QVariant ReadVarying(const XSQLVAR& var) {
    // The buffer starts with a two-byte length, and the text follows it. sqllen is the column's
    // capacity, not the length of this value. Trailing blanks are kept here, as there is no
    // padding.
    const QByteArray bytes(var.sqldata + 2, Load<short>(var.sqldata));
    if (var.sqlsubtype == 1) {
        return bytes;
    }
    return FromWin1251(bytes);
}

// The engine gives decimals as an integer and a negative scale: 1230 with scale -2 becomes
// IbDecimal{1230, 2}, that is 12.30, with no rounding through a double.
QVariant ReadInteger(const XSQLVAR& var, qint64 value) {
    if (var.sqlscale < 0) {
        return QVariant::fromValue(IbDecimal{value, -var.sqlscale});
    }
    return value;
}

QByteArray ReadBlob(const XSQLVAR& var, const BlobContext& blobs) {
    ISC_QUAD id = Load<ISC_QUAD>(var.sqldata);
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    isc_open_blob2(status, blobs.database, blobs.transaction, &blob, &id, 0, nullptr);
    Check(status, "Statement::Fetch");
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buffer, buffer);
        if (rc == isc_segstr_eof) {
            break;
        }
        if (rc != 0 && rc != isc_segment) {
            ISC_STATUS_ARRAY ignored;
            isc_close_blob(ignored, &blob);
            Raise("Statement::Fetch", status);
        }
        bytes.append(buffer, got);
    }
    isc_close_blob(status, &blob);
    return bytes;
}

// --- binding -----------------------------------------------------------------------------

// The buffer keeps its room from one execution to the next.
template <typename T>
void BindPlain(XSQLVAR& var, QByteArray& data, short type, const T& value, short scale = 0) {
    data.resize(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    // The low bit of a type code says that the variable may be null, which makes the engine look
    // at its indicator.
    var.sqltype = short(type | 1);
    var.sqlscale = scale;
    var.sqlsubtype = 0;
    var.sqllen = short(sizeof value);
}

// Keeps the described type and marks the value absent through the indicator. The buffer still gets
// room for the described length, with 2 bytes for a VARCHAR's length prefix and at least 8 in
// total, so sqldata points at real memory.
void BindNull(XSQLVAR& var, QByteArray& data, short& null) {
    null = -1;
    data.resize(qMax<int>(var.sqllen + 2, 8));
    var.sqltype = short(var.sqltype | 1);
}

void BindDecimal(XSQLVAR& var, QByteArray& data, const IbDecimal& value) {
    // The sign of the scale turns round again: 12.30, held as 1230 with scale 2, is sent as 1230
    // with sqlscale -2.
    BindPlain(var, data, SQL_INT64, ISC_INT64(value.raw), short(-value.scale));
}

void BindDate(XSQLVAR& var, QByteArray& data, const QDate& date) {
    // 1 January 2000 is Julian day 2451545, so 51544 is sent. ReadValue() adds the same constant
    // back.
    BindPlain(var, data, SQL_TYPE_DATE, ISC_DATE(date.toJulianDay() - IscDateEpoch));
}

void BindTime(XSQLVAR& var, QByteArray& data, const IbTime& time) {
    BindPlain(var, data, SQL_TYPE_TIME, ISC_TIME(time.units));
}

void BindTimestamp(XSQLVAR& var, QByteArray& data, const IbTimestamp& moment) {
    const ISC_TIMESTAMP value{ISC_DATE(moment.date.toJulianDay() - IscDateEpoch),
                              ISC_TIME(moment.time.units)};
    BindPlain(var, data, SQL_TIMESTAMP, value);
}

void BindOctets(XSQLVAR& var, QByteArray& data, const QByteArray& bytes) {
    data = bytes;
    var.sqltype = SQL_TEXT | 1;
    var.sqlscale = 0;
    // Subtype 1 marks the bytes as raw, so no character set conversion is applied to them.
    var.sqlsubtype = 1; // OCTETS
    var.sqllen = short(data.size());
}

void BindText(XSQLVAR& var, QByteArray& data, const QByteArray& text, bool textTarget) {
    if (text.size() > 32765) {
        throw IbError("Statement::Execute", "Слишком длинное значение параметра");
    }
    if (!textTarget) {
        var.sqlsubtype = 0; // the connection's character set
    }
    var.sqltype = SQL_TEXT | 1;
    var.sqlscale = 0;
    var.sqllen = short(text.size());
    data = text.isEmpty() ? QByteArray(1, '\0') : text;
}

void BindBlob(XSQLVAR& var, QByteArray& data, const QByteArray& bytes, const BlobContext& blobs) {
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    ISC_QUAD id = {};
    isc_create_blob2(status, blobs.database, blobs.transaction, &blob, &id, 0, nullptr);
    Check(status, "Statement::Execute");
    for (qsizetype pos = 0; pos < bytes.size(); pos += 32000) {
        const QByteArray part = bytes.mid(pos, 32000);
        isc_put_segment(status, &blob, static_cast<unsigned short>(part.size()), part.constData());
        if (Failed(status)) {
            ISC_STATUS_ARRAY ignored;
            isc_cancel_blob(ignored, &blob);
            Raise("Statement::Execute", status);
        }
    }
    isc_close_blob(status, &blob);
    Check(status, "Statement::Execute");
    const short subtype = var.sqlsubtype; // text or binary, as the target is
    BindPlain(var, data, SQL_BLOB, id);
    var.sqlsubtype = subtype;
}

} // namespace

// Zeroed memory means that sqld, the count of variables in use, starts at 0. sqln records the
// room, which the engine compares with what it needs.
Sqlda AllocSqlda(int count) {
    const int n = qMax(1, count);
    Sqlda sqlda(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n))));
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = short(n);
    return sqlda;
}

IbField DescribeColumn(const XSQLVAR& var) {
    QString name = FromWin1251(QByteArray(var.aliasname, var.aliasname_length));
    if (name.isEmpty()) {
        name = FromWin1251(QByteArray(var.sqlname, var.sqlname_length));
    }
    using Kind = IbField::Kind;
    // Masks out the nullable bit, so one case serves both the nullable and the NOT NULL form of a
    // type.
    switch (var.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
        return IbField(name, Kind::Text, 0, var.sqllen); // one byte a character in Windows-1251
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (var.sqlscale < 0) {
            return IbField(name, Kind::Numeric, -var.sqlscale);
        }
        return IbField(name, Kind::Integer);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return IbField(name, Kind::Float);
    case SQL_TYPE_DATE:
        return IbField(name, Kind::Date);
    case SQL_TYPE_TIME:
        return IbField(name, Kind::Time);
    case SQL_TIMESTAMP:
        return IbField(name, Kind::Timestamp);
    case SQL_BLOB:
        return IbField(name, Kind::Blob);
    case SQL_BOOLEAN:
        return IbField(name, Kind::Boolean);
    default:
        return IbField(name, Kind::Text);
    }
}

// A VARCHAR needs 2 bytes more for its length prefix: varchar(10) takes 12. Short columns are
// rounded up to 8, so a char(3) gets 8.
int BufferSize(const XSQLVAR& var) {
    const int length = (var.sqltype & ~1) == SQL_VARYING ? var.sqllen + 2 : var.sqllen;
    return qMax(length, 8);
}

QVariant ReadValue(const XSQLVAR& var, const BlobContext& blobs) {
    // The indicator has a meaning just when the type is marked nullable, so the bit is tested
    // first.
    if ((var.sqltype & 1) && *var.sqlind == -1) {
        return QVariant();
    }
    const char* data = var.sqldata;
    switch (var.sqltype & ~1) {
    case SQL_TEXT:
        return ReadText(var);
    case SQL_VARYING:
        return ReadVarying(var);
    case SQL_SHORT:
        return ReadInteger(var, Load<short>(data));
    case SQL_LONG:
        return ReadInteger(var, Load<ISC_LONG>(data));
    case SQL_INT64:
        return ReadInteger(var, Load<ISC_INT64>(data));
    case SQL_FLOAT:
        return double(Load<float>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Load<double>(data);
    case SQL_TYPE_DATE:
        return QDate::fromJulianDay(Load<ISC_DATE>(data) + IscDateEpoch);
    case SQL_TYPE_TIME:
        return QVariant::fromValue(IbTime{Load<ISC_TIME>(data)});
    case SQL_TIMESTAMP: {
        const auto moment = Load<ISC_TIMESTAMP>(data);
        return QVariant::fromValue(IbTimestamp{
            QDate::fromJulianDay(moment.timestamp_date + IscDateEpoch), {moment.timestamp_time}});
    }
    case SQL_BOOLEAN:
        return bool(*data != 0);
    case SQL_BLOB: {
        const QByteArray bytes = ReadBlob(var, blobs);
        if (var.sqlsubtype == 1) { // text
            return FromWin1251(bytes);
        }
        return bytes;
    }
    default:
        return QVariant();
    }
}

// Expects `var` fresh from the engine's description, since the target type is read from it before
// being overwritten. `var` ends up pointing into `data` and `null`, so both must stay in place and
// unchanged until the statement has executed.
void BindValue(XSQLVAR& var, const QVariant& value, QByteArray& data, short& null,
               const BlobContext& blobs) {
    const int target = var.sqltype & ~1;
    const bool textTarget = target == SQL_TEXT || target == SQL_VARYING;
    null = 0;
    const QMetaType type = value.metaType();
    // Empty text cannot be converted to a number or a date, so it becomes null there; for a text
    // parameter it remains an empty string.
    if (value.isNull() ||
        (type.id() == QMetaType::QString && value.toString().isEmpty() && !textTarget)) {
        BindNull(var, data, null);
    } else if (type == QMetaType::fromType<IbDecimal>()) {
        BindDecimal(var, data, value.value<IbDecimal>());
    } else if (type == QMetaType::fromType<IbTime>()) {
        BindTime(var, data, value.value<IbTime>());
    } else if (type == QMetaType::fromType<IbTimestamp>()) {
        BindTimestamp(var, data, value.value<IbTimestamp>());
    } else {
        switch (type.id()) {
        case QMetaType::Bool:
            if (target == SQL_BOOLEAN) {
                BindPlain(var, data, SQL_BOOLEAN, FB_BOOLEAN(value.toBool() ? FB_TRUE : FB_FALSE));
            } else {
                // For a target that is not BOOLEAN, such as a smallint flag, true and false go as
                // 1 and 0.
                BindPlain(var, data, SQL_INT64, ISC_INT64(value.toBool() ? 1 : 0));
            }
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            BindPlain(var, data, SQL_INT64, ISC_INT64(value.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            BindPlain(var, data, SQL_DOUBLE, value.toDouble());
            break;
        case QMetaType::QDate:
            BindDate(var, data, value.toDate());
            break;
        case QMetaType::QTime:
            BindTime(var, data, IbTime::fromTime(value.toTime()));
            break;
        case QMetaType::QDateTime:
            BindTimestamp(var, data, IbTimestamp::fromDateTime(value.toDateTime()));
            break;
        case QMetaType::QByteArray:
            if (target == SQL_BLOB) {
                BindBlob(var, data, value.toByteArray(), blobs);
            } else {
                BindOctets(var, data, value.toByteArray());
            }
            break;
        default:
            if (target == SQL_BLOB) {
                BindBlob(var, data, ToWin1251(value.toString()), blobs);
            } else {
                BindText(var, data, ToWin1251(value.toString()), textTarget);
            }
            break;
        }
    }
    // Set last, because the Bind functions may have reallocated the buffer.
    var.sqldata = data.data();
    var.sqlind = &null;
}

} // namespace ib
