#pragma once

// One column of a result or one field of a table row.

#include "IbValues.h"

#include <QDate>
#include <QString>
#include <QVariant>

// A value read from the database is held exactly: a NUMERIC/DECIMAL column as IbDecimal,
// a TIME as IbTime, a TIMESTAMP as IbTimestamp (both to 1/10000 of a second), a DATE as
// QDate, integers as qint64, floating point as double, text and text blobs as QString, other
// blobs and OCTETS text as QByteArray, a BOOLEAN as bool.
class IbField {
public:
    enum class Kind { Text, Integer, Numeric, Float, Date, Time, Timestamp, Blob, Boolean };

    IbField() = default;
    IbField(const QString& name, Kind kind, int scale = 0, int size = 0);

    QString name() const { return name_; }
    Kind kind() const { return kind_; }
    int scale() const { return scale_; } // digits after the point of a numeric
    int size() const { return size_; }   // character length of a text column
    bool isNull() const { return value_.isNull(); }
    QVariant value() const { return value_; }

    // The text form: numbers in decimal with "." as the point, a numeric with exactly its
    // column's decimals ("12.30" in a numeric(9,2), so that the text assigned back stores the
    // same value); dates "dd.MM.yyyy", times "HH:mm:ss" and timestamps "dd.MM.yyyy HH:mm:ss",
    // each followed by ".ffff" when there is a fraction of a second; booleans "True" and
    // "False"; null as the empty text.
    QString asString() const;
    // Numbers rounded to the nearest integer (halves away from zero); null, and text that is
    // not a number, give 0.
    qint64 asInteger() const;
    double asFloat() const; // null, and text that is not a number, give 0
    QDate asDate() const;

    // Assignment, for rows of an IbTable that are being inserted or edited. The empty text
    // makes the field null; text for a text column is cut to the column's length; text for a
    // numeric column is held as its exact value when it has no more decimals than the column
    // (else as text, which the engine converts or refuses when the row is posted).
    void setAsString(const QString& text);
    void setAsInteger(qint64 value);
    void setValue(const QVariant& value);
    void clear();

private:
    friend class IbDataSet;
    friend class IbTable;
    // The value of a row as read: not assigned.
    void show(const QVariant& value) {
        value_ = value;
        assigned_ = false;
    }

    QString name_;
    Kind kind_ = Kind::Text;
    int scale_ = 0;
    int size_ = 0;
    QVariant value_;
    bool assigned_ = false; // since the row was read, so that a post writes only these
};
