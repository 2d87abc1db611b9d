#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// Delimited texts: a text with k delimiter characters has k + 1 parts, numbered from 1.
// Any character of `delimiters` counts as a delimiter.
int CountParts(const QString& text, const QString& delimiters);
// Part number `index`; an index beyond the count gives the last part, below 1 the first.
QString ExtractPart(const QString& text, const QString& delimiters, int index);

// Seconds as a clock time "HH:MM:SS", each at least two digits; hours have no upper bound.
QString FormatSeconds(int seconds);

// A new GUID in its 38-character braced upper-case form, or the empty text.
QString NewGuidString();

// A count with its noun in the Russian form the number takes: `one` after 1, 21, 101
// ("ячейка"), `few` after 2 to 4, 22 to 24 ("ячейки"), `many` otherwise, 11 to 14 included
// ("ячеек"): CountText(2, "ячейка", "ячейки", "ячеек") is "2 ячейки".
QString CountText(long long count, const QString& one, const QString& few, const QString& many);

// The twelve month names, January first.
const QStringList& MonthNames();
// "01." + two-digit month + "." + year; a name that is none of the twelve (exactly) gives
// "01." + year.
QString PeriodDateText(const QString& monthName, const QString& yearText);
// "Март 2013" from "dd.03.2013"; a text whose characters 4 and 5 are no month number gives
// the year part alone.
QString PeriodCaption(const QString& dateText);

// Texts are stored and sent in Windows-1251. The characters of `text` that it has no code
// for, each once, in their order: a visible one as itself, an invisible one (a zero-width
// blank, a byte order mark) as "U+200B". Control characters below the blank have codes and
// are not among them.
QStringList CharactersOutsideWindows1251(const QString& text);
bool FitsWindows1251(const QString& text);
// Whether `code` is a control character: C0 (below the blank), DEL or C1 (U+0080 to U+009F).
constexpr bool IsControlCode(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}
// The characters of `text` that a typed text may not hold: the control characters, as
// "U+0009", each once, in their order.
QStringList ControlCharacters(const QString& text);

// Password scrambling for the settings file: the marker "Crypted" followed by one character
// per character of the text, each combined by exclusive or with one of two masks.
class ECryptError : public std::runtime_error {
public:
    ECryptError() : std::runtime_error("UnCryptString failed") {}
    explicit ECryptError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
// Throws ECryptError, with a message for the user that names them, for a text with characters
// that the stored form cannot carry (any outside Windows-1251, and control characters).
QString CryptString(const QString& text);
// Throws ECryptError "UnCryptString failed" for a text that CryptString did not make.
QString UnCryptString(const QString& stored);
