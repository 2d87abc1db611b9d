/*
 * Keeps one column's value as a variant and converts it when it is read. The setters fit a value
 * to the column first, by size for text and by scale for numerics, and mark the field as assigned.
 * The readers try the stored type directly and otherwise go through its text; null reads as an
 * empty text, zero or an invalid date.
 */
#include "IbField.h"

#include "IbError.h"

#include <cmath>

IbField::IbField(const QString& name, Kind kind, int scale, int size)
    : name_(name), kind_(kind), scale_(scale), size_(size) {}

QString IbField::asString() const {
    if (value_.isNull()) {
        return QString();
    }
    switch (value_.typeId()) {
    case QMetaType::Double:
        // Fifteen significant digits drop the binary residue: 0.1 + 0.2 gives "0.3".
        return QString::number(value_.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value_.toDate().toString("dd.MM.yyyy");
    case QMetaType::QTime:
        return IbTime::fromTime(value_.toTime()).toString();
    case QMetaType::QDateTime:
        return IbTimestamp::fromDateTime(value_.toDateTime()).toString();
    case QMetaType::Bool:
        return value_.toBool() ? "True" : "False";
    case QMetaType::QByteArray:
        return FromWin1251(value_.toByteArray());
    default:
        break;
    }
    // These types get their ids at run time, so they can't be case labels in the switch above.
    if (value_.metaType() == QMetaType::fromType<IbDecimal>()) {
        return value_.value<IbDecimal>().toString();
    }
    if (value_.metaType() == QMetaType::fromType<IbTime>()) {
        return value_.value<IbTime>().toString();
    }
    if (value_.metaType() == QMetaType::fromType<IbTimestamp>()) {
        return value_.value<IbTimestamp>().toString();
    }
    return value_.toString();
}

qint64 IbField::asInteger() const {
    if (value_.isNull()) {
        return 0;
    }
    if (value_.metaType() == QMetaType::fromType<IbDecimal>()) {
        return value_.value<IbDecimal>().toInteger();
    }
    switch (value_.typeId()) {
    case QMetaType::LongLong:
        return value_.toLongLong();
    case QMetaType::Double: {
        const double v = value_.toDouble();
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. An infinity or NaN gives 0.
        return std::isfinite(v) ? qint64(std::llround(v)) : 0;
    }
    case QMetaType::Bool:
        return value_.toBool() ? 1 : 0;
    default:
        break;
    }
    // Texts and the types not handled above, such as a plain int, are read through their text.
    const QString text = asString().trimmed();
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (ok) {
        return v;
    }
    const qsizetype point = text.indexOf('.');
    // The scale comes from the text itself, so no decimals are lost on parsing: "12.50" has its
    // point at 2 and a size of 5, which gives 2. Going through a decimal also spares large values
    // the precision a double would lose.
    const int decimals = point < 0 ? 0 : int(text.size() - point - 1);
    if (const auto exact = IbDecimal::fromString(text, decimals)) {
        return exact->toInteger();
    }
    const double d = text.toDouble(&ok);
    // The bound lies just below the largest qint64, so the rounded result always fits; text that
    // is no number gives 0.
    return ok && std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(std::llround(d)) : 0;
}

double IbField::asFloat() const {
    if (value_.isNull()) {
        return 0;
    }
    switch (value_.typeId()) {
    case QMetaType::LongLong:
        return double(value_.toLongLong());
    case QMetaType::Double:
        return value_.toDouble();
    case QMetaType::Bool:
        return value_.toBool() ? 1 : 0;
    default:
        // the exact text of a numeric converts to the nearest double
        return asString().trimmed().toDouble();
    }
}

QDate IbField::asDate() const {
    switch (value_.typeId()) {
    case QMetaType::QDate:
        return value_.toDate();
    case QMetaType::QDateTime:
        return value_.toDateTime().date();
    default:
        if (value_.metaType() == QMetaType::fromType<IbTimestamp>()) {
            return value_.value<IbTimestamp>().date;
        }
        // Text counts only in the form "31.12.2020"; other text, and null, give an invalid date.
        return QDate::fromString(value_.toString().trimmed(), "dd.MM.yyyy");
    }
}

void IbField::setAsString(const QString& text) {
    assigned_ = true;
    // An empty text is stored as null, so the two can't be told apart afterwards.
    if (text.isEmpty()) {
        // A size of 0 means no limit; a longer text is cut silently to the column's size.
        value_ = QVariant();
    } else if (kind_ == Kind::Text && size_ > 0 && text.size() > size_) {
        value_ = text.left(size_);
    } else if (kind_ == Kind::Numeric) {
        const auto exact = IbDecimal::fromString(text, scale_);
        // Text that can't become a decimal of this scale is kept as it stands rather than dropped.
        value_ = exact ? QVariant::fromValue(*exact) : QVariant(text);
    } else {
        value_ = text;
    }
}

void IbField::setAsInteger(qint64 value) {
    assigned_ = true;
    if (kind_ == Kind::Numeric) {
        // The number goes through its text to get the column's scale; if that fails, the plain
        // integer is stored.
        const auto exact = IbDecimal::fromString(QString::number(value), scale_);
        value_ = exact ? QVariant::fromValue(*exact) : QVariant(value);
    } else {
        value_ = value;
    }
}

void IbField::setValue(const QVariant& value) {
    // Strings follow the rules of setAsString; other types are stored unchanged, without being
    // fitted to the column's scale.
    if (value.typeId() == QMetaType::QString) {
        setAsString(value.toString());
        return;
    }
    assigned_ = true;
    value_ = value;
}

void IbField::clear() {
    // A cleared field counts as assigned, which sets a deliberate null apart from a value nobody
    // set.
    assigned_ = true;
    value_ = QVariant();
}
