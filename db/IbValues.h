#pragma once

// Exact forms of the engine's values that Qt's own types cannot hold: a scaled number
// (NUMERIC/DECIMAL) and times of day in the engine's 1/10000 of a second. A value read from
// the database is held in these forms, so that binding it again stores exactly what was read.
// QVariant converts each of them to QString; IbDecimal also to double and qlonglong, IbTime
// to QTime and IbTimestamp to QDateTime and QDate.

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

// raw / 10^scale: a numeric(15,2) holding 1234567.89 is {123456789, 2}.
struct IbDecimal {
    qint64 raw = 0;
    int scale = 0; // digits after the point, 0 to 18

    // The exact value with `scale` digits after the point, trailing zeros kept ("12.30",
    // "-0.005", "0.07"; no point when the scale is 0), as the engine casts it to text.
    QString toString() const;
    qint64 toInteger() const; // the nearest integer, halves away from zero
    double toDouble() const;  // the double nearest to the exact value

    // `text` ("12.3", " -0.005 ", "+7", ".5") at exactly `scale` digits after the point; none
    // when it is not a plain decimal number (exponents, separators), has a digit other than
    // 0 beyond `scale`, or does not fit a 64-bit integer at that scale.
    static std::optional<IbDecimal> fromString(QStringView text, int scale);

    bool operator==(const IbDecimal&) const = default;
};

// A time of day as ISC_TIME holds it: 1/10000 of a second since midnight.
struct IbTime {
    static constexpr quint32 UnitsPerSecond = 10000;
    quint32 units = 0;

    static IbTime fromTime(const QTime& time);
    QTime toTime() const; // to the millisecond: QTime has no room for the fourth decimal
    // "HH:mm:ss", followed by the four decimals ".ffff" when there is a fraction of a second.
    QString toString() const;

    bool operator==(const IbTime&) const = default;
};

struct IbTimestamp {
    QDate date;
    IbTime time;

    static IbTimestamp fromDateTime(const QDateTime& moment);
    QDateTime toDateTime() const; // local time, to the millisecond
    // "dd.MM.yyyy HH:mm:ss", with ".ffff" as for IbTime.
    QString toString() const;

    bool operator==(const IbTimestamp&) const = default;
};

Q_DECLARE_METATYPE(IbDecimal)
Q_DECLARE_METATYPE(IbTime)
Q_DECLARE_METATYPE(IbTimestamp)
