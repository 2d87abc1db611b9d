#include "IbValues.h"

#include <QVariant>
#include <limits>

namespace {

// exponent must be 0 to 18: 10^18 fits a qint64, 10^19 overflows.
constexpr qint64 Pow10(int exponent) {
    qint64 value = 1;
    for (int i = 0; i < exponent; ++i) {
        value *= 10;
    }
    return value;
}

QString TwoDigits(int value) {
    return QString::number(value).rightJustified(2, '0');
}

// So that QVariant::toString() and the like work on the forms above as on Qt's own types.
const bool ConvertersRegistered = [] {
    QMetaType::registerConverter<IbDecimal, QString>(&IbDecimal::toString);
    QMetaType::registerConverter<IbDecimal, double>(&IbDecimal::toDouble);
    QMetaType::registerConverter<IbDecimal, qlonglong>(
        [](const IbDecimal& value) { return qlonglong(value.toInteger()); });
    QMetaType::registerConverter<IbTime, QString>(&IbTime::toString);
    QMetaType::registerConverter<IbTime, QTime>(&IbTime::toTime);
    QMetaType::registerConverter<IbTimestamp, QString>(&IbTimestamp::toString);
    QMetaType::registerConverter<IbTimestamp, QDateTime>(&IbTimestamp::toDateTime);
    QMetaType::registerConverter<IbTimestamp, QDate>(
        [](const IbTimestamp& value) { return value.date; });
    return true;
}();

} // namespace

// --- IbDecimal ---------------------------------------------------------------------------

QString IbDecimal::toString() const {
    QString digits = QString::number(raw);
    if (scale <= 0) {
        return digits;
    }
    // The sign is taken off the text, since negating raw would overflow for -2^63. For {-5, 3},
    // "5" is padded to "0005", then becomes "0.005" and "-0.005".
    const bool negative = raw < 0;
    if (negative) {
        digits.remove(0, 1);
    }
    if (digits.size() <= scale) {
        digits.prepend(QString(scale - digits.size() + 1, '0'));
    }
    digits.insert(digits.size() - scale, '.');
    return negative ? '-' + digits : digits;
}

qint64 IbDecimal::toInteger() const {
    if (scale <= 0) {
        return raw;
    }
    const qint64 unit = Pow10(scale);
    qint64 whole = raw / unit;
    const qint64 rest = raw % unit; // with the sign of raw
    // Doubling rest cannot overflow, as it stays below 2 * 10^18. {25, 1} gives whole 2 and rest
    // 5, and 10 >= 10 makes it 3; {-25, 1} gives -3.
    if (2 * (rest < 0 ? -rest : rest) >= unit) {
        whole += raw < 0 ? -1 : 1;
    }
    return whole;
}

double IbDecimal::toDouble() const {
    // The text is exact, and its conversion gives the nearest double; raw / 10^scale would
    // round twice once raw exceeds 2^53.
    return toString().toDouble();
}

std::optional<IbDecimal> IbDecimal::fromString(QStringView text, int scale) {
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // The negative range reaches one further, so digits are gathered unsigned and the sign is
    // applied at the end.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    auto push = [&](unsigned digit) {
        // Tested before multiplying, so magnitude cannot wrap. For a positive number,
        // 922337203685477580 followed by 7 passes, followed by 8 is refused.
        if (magnitude > (limit - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
        return true;
    };
    int digits = 0;
    int decimals = -1; // digits taken after the point; -1 before it
    for (const QChar c : text) {
        if (c == u'.') {
            if (decimals >= 0) {
                return std::nullopt;
            }
            decimals = 0;
            continue;
        }
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        ++digits;
        if (decimals >= 0) {
            // Once the scale is used up, further zeros are dropped: at scale 1, "1.500" gives raw
            // 15, while "1.55" is refused.
            if (decimals == scale) {
                if (c != u'0') {
                    return std::nullopt; // more decimals than the column holds
                }
                continue;
            }
            ++decimals;
        }
        if (!push(unsigned(c.unicode() - u'0'))) {
            return std::nullopt;
        }
    }
    // Refuses the empty text, a lone sign and a lone point; "5." has a digit and passes.
    if (digits == 0) {
        return std::nullopt;
    }
    // Missing decimals become zeros: at scale 2, "12.3" leaves the loop as 123 and ends as 1230,
    // and "7" ends as 700.
    for (int i = qMax(decimals, 0); i < scale; ++i) {
        if (!push(0)) {
            return std::nullopt;
        }
    }
    // modulo 2^64, so that -2^63 comes out right
    return IbDecimal{negative ? qint64(0 - magnitude) : qint64(magnitude), scale};
}

// --- IbTime ------------------------------------------------------------------------------

IbTime IbTime::fromTime(const QTime& time) {
    // One millisecond is 10 units; a whole day, 864000000 units, fits a quint32.
    return IbTime{quint32(time.msecsSinceStartOfDay()) * (UnitsPerSecond / 1000)};
}

QTime IbTime::toTime() const {
    return QTime::fromMSecsSinceStartOfDay(int(units / (UnitsPerSecond / 1000)));
}

QString IbTime::toString() const {
    const quint32 seconds = units / UnitsPerSecond;
    const quint32 fraction = units % UnitsPerSecond;
    QString text = TwoDigits(int(seconds / 3600)) + ':' + TwoDigits(int(seconds / 60 % 60)) + ':' +
                   TwoDigits(int(seconds % 60));
    // 50 units must read ".0050"; without the padding they would look like half a second.
    if (fraction != 0) {
        text += '.' + QString::number(fraction).rightJustified(4, '0');
    }
    return text;
}

// --- IbTimestamp -------------------------------------------------------------------------

IbTimestamp IbTimestamp::fromDateTime(const QDateTime& moment) {
    return IbTimestamp{moment.date(), IbTime::fromTime(moment.time())};
}

QDateTime IbTimestamp::toDateTime() const {
    return QDateTime(date, time.toTime());
}

QString IbTimestamp::toString() const {
    return date.toString("dd.MM.yyyy") + ' ' + time.toString();
}
