#include "DbfCodec.h"

#include "DbfTableImpl.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cmath>
#include <cstring>

namespace dbf {

CodePage MakeCodePage(const char* name, int number) {
    CodePage page{name, number, false, {}};
    QStringDecoder decoder(name);
    page.valid = decoder.isValid();
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        decoder.resetState();
        const QString one = page.valid ? decoder.decode(QByteArrayView(&byte, 1)) : QString();
        page.chars[b] = one.size() == 1 ? one.at(0).unicode() : char16_t(u'?');
    }
    return page;
}

const CodePage& PageFor(bool oem) {
    static const CodePage oemPage = MakeCodePage("IBM866", 866);
    static const CodePage ansiPage = MakeCodePage("windows-1251", 1251);
    return oem ? oemPage : ansiPage;
}

ToWindows1251 MakeToWindows1251(const CodePage& page) {
    ToWindows1251 table{};
    for (int b = 0; b < 256; ++b) {
        const QString one(QChar(page.chars[b]));
        // new converters for every character: resetState() leaves an error standing
        QStringEncoder encoder("windows-1251");
        QStringDecoder decoder("windows-1251");
        const QByteArray encoded = encoder.encode(one);
        const bool kept = page.valid && encoded.size() == 1 && !encoder.hasError() &&
                          QString(decoder.decode(encoded)) == one;
        table.bytes[b] = kept ? encoded.at(0) : '?';
        table.lost[b] = !kept;
    }
    return table;
}

const ToWindows1251& ToWindows1251For(bool oem) {
    static const ToWindows1251 fromOem = MakeToWindows1251(PageFor(true));
    static const ToWindows1251 fromAnsi = MakeToWindows1251(PageFor(false));
    return oem ? fromOem : fromAnsi;
}

quint32 LittleEndian(const char* p, int bytes) {
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | uchar(p[i]);
    }
    return value;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\0';
}

// The bytes of a field without the blanks (spaces and zero bytes) that pad it.
QByteArrayView TrailingUnblanked(const char* p, int width) {
    int end = width;
    while (end > 0 && IsBlank(p[end - 1])) {
        --end;
    }
    return QByteArrayView(p, end);
}

QByteArrayView Unblanked(const char* p, int width) {
    int begin = 0;
    while (begin < width && IsBlank(p[begin])) {
        ++begin;
    }
    return TrailingUnblanked(p + begin, width - begin);
}

// What the mark of a logical field stands for; "?" and a blank leave it unset.

Logical LogicalOf(char mark) {
    switch (mark) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return Logical::True;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return Logical::False;
    case '?':
    case ' ':
        return Logical::Unset;
    default:
        return Logical::Unknown;
    }
}

// A logical field: "True", "False", or the empty text for any other mark.
QString LogicalText(char mark) {
    switch (LogicalOf(mark)) {
    case Logical::True:
        return QStringLiteral("True");
    case Logical::False:
        return QStringLiteral("False");
    default:
        return QString();
    }
}

// A date field "YYYYMMDD" as "dd.MM.yyyy"; the empty text for blanks, "00000000" and anything
// that is no date of the calendar.
QString DateText(QByteArrayView date) {
    if (date.size() != DateLength) {
        return QString();
    }
    for (const char c : date) {
        if (c < '0' || c > '9') {
            return QString();
        }
    }
    const auto number = [&](int from, int length) {
        return QByteArray(date.data() + from, length).toInt();
    };
    if (!QDate::isValid(number(0, 4), number(4, 2), number(6, 2))) {
        return QString();
    }
    const char* y = date.data();
    const char text[10] = {y[6], y[7], '.', y[4], y[5], '.', y[0], y[1], y[2], y[3]};
    return QString::fromLatin1(text, 10);
}

// A number field as it is written; the empty text for blanks and for shapelib's mark of an
// empty number.
QString NumberText(QByteArrayView number) {
    if (!number.isEmpty() && number.front() == '*') {
        return QString();
    }
    return QString::fromLatin1(number.data(), number.size());
}

// The bytes of a number, date or logical field without the spaces that pad it. A zero byte
// pads nothing there: it is a byte the value does not allow.
QByteArrayView Unspaced(const char* p, int width) {
    int begin = 0;
    while (begin < width && p[begin] == ' ') {
        ++begin;
    }
    int end = width;
    while (end > begin && p[end - 1] == ' ') {
        --end;
    }
    return QByteArrayView(p + begin, end - begin);
}

// Digits, with at most one sign in front and one decimal point.
bool IsNumber(QByteArrayView text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits > 0;
}

int Digits(QByteArrayView text, int from, int length) {
    int value = 0;
    for (int i = from; i < from + length; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// YYYYMMDD of a day of the calendar.
bool IsCalendarDate(QByteArrayView text) {
    if (text.size() != DateLength) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return QDate::isValid(Digits(text, 0, 4), Digits(text, 4, 2), Digits(text, 6, 2));
}

} // namespace dbf

using namespace dbf;

QByteArray DbfTable::Impl::encode(const Field& f, const QString& value) const {
    const CodePage& page = PageFor(oem);
    if (!page.valid) {
        fail(QStringLiteral("Кодовая страница %1 недоступна.").arg(page.number));
    }
    QStringEncoder encoder(page.name);
    const QByteArray bytes = encoder.encode(value);
    // The converter writes 0x1A (the file's end-of-file mark) or nothing for a character
    // the code page lacks, without an error: what does not come back is refused.
    QStringDecoder decoder(page.name);
    if (encoder.hasError() || QString(decoder.decode(bytes)) != value) {
        fail(QStringLiteral("Значение «%1» поля %2 файла %3 содержит символы, которых нет в "
                            "кодовой странице %4.")
                 .arg(value, f.name, fileText())
                 .arg(page.number));
    }
    return bytes;
}

QString DbfTable::Impl::decode(const char* bytes, int length) const {
    const CodePage& page = PageFor(oem);
    if (!page.valid) {
        fail(QStringLiteral("Кодовая страница %1 недоступна.").arg(page.number));
    }
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < length; ++i) {
        out[i] = QChar(page.chars[uchar(bytes[i])]);
    }
    return text;
}

QString DbfTable::Impl::shownValue(QByteArrayView bytes) const {
    const CodePage& page = PageFor(oem);
    QString text;
    for (const char c : bytes) {
        const char16_t ch = page.chars[uchar(c)];
        if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) {
            text += QStringLiteral("U+%1").arg(uint(ch), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            text += QChar(ch);
        }
    }
    return text;
}

void DbfTable::Impl::notOfType(const Field& f, QByteArrayView bytes, const QString& what) const {
    fail(QStringLiteral("в поле %1 записано «%2», а не %3").arg(f.name, shownValue(bytes), what));
}

void DbfTable::Impl::unreadableType(const Field& f) const {
    fail(QStringLiteral("Поле %1 файла %2 имеет тип %3, значения которого программа не "
                        "читает.")
             .arg(f.name, fileText(), QChar::fromLatin1(f.type)));
}

int DbfTable::Impl::windows1251(const Field& f, char* out, bool& replaced) const {
    if (record.isEmpty()) {
        return 0;
    }
    const char* p = record.constData() + f.offset;
    switch (f.type) {
    case 'C': {
        const int length = int(TrailingUnblanked(p, f.width).size());
        const ToWindows1251& table = ToWindows1251For(oem);
        for (int i = 0; i < length; ++i) {
            const uchar b = uchar(p[i]);
            out[i] = table.bytes[b];
            replaced = replaced || table.lost[b];
        }
        return length;
    }
    case 'N':
    case 'F': {
        const QByteArrayView text = Unspaced(p, f.width);
        if (!text.isEmpty() && !IsNumber(text)) {
            notOfType(f, text, QStringLiteral("число"));
        }
        std::memcpy(out, text.data(), size_t(text.size()));
        return int(text.size());
    }
    case 'D': {
        const QByteArrayView text = Unspaced(p, f.width);
        if (text.isEmpty() || text == QByteArrayView("00000000")) {
            return 0;
        }
        if (!IsCalendarDate(text)) {
            notOfType(f, text, QStringLiteral("дата календаря (ггггммдд)"));
        }
        const char* y = text.data();
        const char date[10] = {y[6], y[7], '.', y[4], y[5], '.', y[0], y[1], y[2], y[3]};
        std::memcpy(out, date, sizeof date);
        return int(sizeof date);
    }
    case 'L':
        switch (LogicalOf(p[0])) {
        case Logical::True:
            std::memcpy(out, "True", 4);
            return 4;
        case Logical::False:
            std::memcpy(out, "False", 5);
            return 5;
        case Logical::Unset:
            return 0;
        case Logical::Unknown:
            break;
        }
        notOfType(f, QByteArrayView(p, 1), QStringLiteral("логическое значение (T или F)"));
    default:
        unreadableType(f);
    }
}

void DbfTable::Impl::badValue(const Field& f, const QString& value, const QString& what) const {
    fail(QStringLiteral("Значение «%1» поля %2 файла %3 %4.").arg(value, f.name, fileText(), what));
}

QByteArray DbfTable::Impl::numberBytes(const Field& f, const QString& value) const {
    QString text = value.trimmed();
    if (text.isEmpty()) {
        return QByteArray();
    }
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    QByteArray digits;
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    if (ok) {
        digits = QByteArray::number(whole);
        if (f.decimals > 0) {
            digits += '.' + QByteArray(f.decimals, '0');
        }
    } else {
        const double number = QLocale::c().toDouble(text, &ok);
        if (!ok || !std::isfinite(number)) {
            badValue(f, value, QStringLiteral("не является числом"));
        }
        digits = QByteArray::number(number, 'f', f.decimals);
    }
    if (digits.size() > f.width) {
        badValue(f, value,
                 QStringLiteral("не помещается в поле шириной %1 с %2 знаками после точки")
                     .arg(f.width)
                     .arg(f.decimals));
    }
    return QByteArray(f.width - digits.size(), ' ') + digits;
}

QByteArray DbfTable::Impl::dateBytes(const Field& f, const QString& value) const {
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        return QByteArray();
    }
    const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid()) {
        badValue(f, value, QStringLiteral("не является датой вида дд.мм.гггг"));
    }
    return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}
