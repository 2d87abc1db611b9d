#include "Strings_unit.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QUuid>
#include <bitset>

namespace {

qsizetype LastDelimiter(const QString& text, const QString& delimiters) {
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (delimiters.contains(text[i])) {
            return i;
        }
    }
    return -1;
}

QString TwoDigits(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

// The password is scrambled byte by byte in Windows-1251, the code page of the stored
// texts. Both masks are below 32: an exclusive or with such a mask keeps the three high bits
// of a code, so a character from the blank upwards stays at 32 or above and never becomes a
// zero, a carriage return or a line feed that the settings file could not hold. Every one of
// the 256 codes of Windows-1251 has a character (0x98 decodes to U+0098), so the scrambled
// bytes always turn back into the same characters.
constexpr char OddMask = 0x15;
constexpr char EvenMask = 0x0E;

QByteArray Scramble(QByteArray bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Position i + 1 counted from 1: odd positions take the first mask.
        bytes[i] = char(bytes[i] ^ (i % 2 == 0 ? OddMask : EvenMask));
    }
    return bytes;
}

QByteArray ToWindows1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

QString FromWindows1251(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

const QString CryptMarker = QStringLiteral("Crypted");

// The characters of the text that a scrambled password cannot carry, each once, in their
// order: those that Windows-1251 has no code for, and the control characters below the blank
// (some of them scramble into a zero, a carriage return or a line feed).
QStringList UnstorableCharacters(const QString& text) {
    QStringList found;
    for (const char32_t code : text.toUcs4()) {
        const QString character = QString::fromUcs4(&code, 1);
        QString name;
        if (code < 0x20) {
            name = QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
        } else if (FromWindows1251(ToWindows1251(character)) != character) {
            name = character;
        }
        if (!name.isEmpty() && !found.contains(name)) {
            found.append(name);
        }
    }
    return found;
}

// Which units of the basic plane Windows-1251 has a code for, read once from the converter:
// one that it writes as its substitute byte 0x1A (other than U+001A itself), or as nothing
// at all, has none.
const std::bitset<0x10000>& Windows1251Units() {
    static const std::bitset<0x10000> units = [] {
        std::bitset<0x10000> fits;
        QStringEncoder encoder("windows-1251");
        for (int u = 0; u < 0x10000; ++u) {
            if (QChar::isSurrogate(char32_t(u))) {
                continue;
            }
            const QChar unit{char16_t(u)};
            const QByteArray encoded = encoder.encode(QStringView(&unit, 1));
            fits[size_t(u)] = encoded.size() == 1 && (encoded[0] != '\x1A' || u == 0x1A);
        }
        // The converter writes U+0098 as byte 0x98, which has no letter in the code page.
        fits[0x98] = false;
        return fits;
    }();
    return units;
}

QString CodePointName(char32_t code) {
    return QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QStringList CharactersOutsideWindows1251(const QString& text) {
    const std::bitset<0x10000>& units = Windows1251Units();
    QStringList found;
    for (const char32_t code : text.toUcs4()) {
        if (code < 0x10000 && units[code]) {
            continue;
        }
        const QString character = QString::fromUcs4(&code, 1);
        const QChar::Category category = QChar::category(code);
        const bool invisible =
            category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Other_NotAssigned || category == QChar::Other_Surrogate ||
            category == QChar::Other_PrivateUse || QChar::isSpace(code);
        const QString name = invisible ? CodePointName(code) : character;
        if (!found.contains(name)) {
            found.append(name);
        }
    }
    return found;
}

bool FitsWindows1251(const QString& text) {
    const std::bitset<0x10000>& units = Windows1251Units();
    for (const QChar c : text) {
        if (!units[c.unicode()]) {
            return false;
        }
    }
    return true;
}

QStringList ControlCharacters(const QString& text) {
    QStringList found;
    for (const QChar c : text) {
        if (IsControlCode(c.unicode())) {
            const QString name = CodePointName(c.unicode());
            if (!found.contains(name)) {
                found.append(name);
            }
        }
    }
    return found;
}

int CountParts(const QString& text, const QString& delimiters) {
    int count = 1;
    for (QChar c : text) {
        if (delimiters.contains(c)) {
            ++count;
        }
    }
    return count;
}

QString ExtractPart(const QString& text, const QString& delimiters, int index) {
    const int count = CountParts(text, delimiters);
    if (count == 1) {
        return index > 1 ? QString() : text;
    }
    QString rest = text;
    // Cut the parts after the wanted one from the end; an index beyond the count cuts
    // nothing, one below 1 cuts down to the first part.
    for (qint64 cuts = qint64(count) - index; cuts > 0; --cuts) {
        const qsizetype last = LastDelimiter(rest, delimiters);
        if (last < 0) {
            break;
        }
        rest.truncate(last);
    }
    return rest.sliced(LastDelimiter(rest, delimiters) + 1);
}

QString FormatSeconds(int seconds) {
    const int hours = seconds / 3600;
    const int minutes = seconds / 60 - hours * 60;
    return TwoDigits(hours) + u':' + TwoDigits(minutes) + u':' + TwoDigits(seconds % 60);
}

QString NewGuidString() {
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull()) {
        return QString();
    }
    return guid.toString(QUuid::WithBraces).toUpper();
}

const QStringList& MonthNames() {
    static const QStringList names = {
        QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
        QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
    return names;
}

QString PeriodDateText(const QString& monthName, const QString& yearText) {
    QString result = QStringLiteral("01.");
    const qsizetype month = MonthNames().indexOf(monthName);
    if (month >= 0) {
        result += TwoDigits(int(month) + 1) + u'.';
    }
    return result + yearText;
}

QString PeriodCaption(const QString& dateText) {
    const QString month = dateText.mid(3, 2);
    QString result;
    for (int i = 1; i <= 12; ++i) {
        if (month == TwoDigits(i)) {
            result = MonthNames()[i - 1] + u' ';
            break;
        }
    }
    return result + dateText.mid(6, 4);
}

QString CryptString(const QString& text) {
    const QStringList unstorable = UnstorableCharacters(text);
    if (!unstorable.isEmpty()) {
        throw ECryptError(
            QStringLiteral("Пароль содержит символы, которые нельзя сохранить в файле настроек: ") +
            unstorable.join(QStringLiteral(", ")));
    }
    return CryptMarker + FromWindows1251(Scramble(ToWindows1251(text)));
}

QString UnCryptString(const QString& stored) {
    // A character that no scrambled form holds was typed in by hand: without it the text
    // would turn into another password.
    if (!stored.startsWith(CryptMarker) || FromWindows1251(ToWindows1251(stored)) != stored) {
        throw ECryptError();
    }
    return FromWindows1251(Scramble(ToWindows1251(stored.sliced(CryptMarker.size()))));
}

QString CountText(long long count, const QString& one, const QString& few, const QString& many) {
    const long long n = count < 0 ? -count : count;
    const long long lastTwo = n % 100;
    const long long last = n % 10;
    const QString& noun = lastTwo >= 11 && lastTwo <= 14 ? many
                          : last == 1                    ? one
                          : last >= 2 && last <= 4       ? few
                                                         : many;
    return QString::number(count) + u' ' + noun;
}
