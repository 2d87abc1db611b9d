#pragma once

// The values of a DBF file as text: the two code pages of the fund's files, the text forms
// of logical, date and number fields, and the checks of a value's bytes. Internal to the DBF
// table's sources.

#include <QByteArrayView>
#include <QString>
#include <array>

namespace dbf {

// A single-byte code page: every byte decodes to one character through a table built once
// with Qt's decoder, which keeps the reading of large files cheap.
struct CodePage {
    const char* name;
    int number;
    bool valid;
    std::array<char16_t, 256> chars;
};

const CodePage& PageFor(bool oem);

// The bytes of a code page turned into Windows-1251 through a table built once: a character
// that Windows-1251 lacks becomes "?" and is marked.
struct ToWindows1251 {
    std::array<char, 256> bytes;
    std::array<bool, 256> lost;
};

const ToWindows1251& ToWindows1251For(bool oem);

enum class Logical { True, False, Unset, Unknown };
constexpr int DateLength = 8; // YYYYMMDD

quint32 LittleEndian(const char* p, int bytes);
bool IsBlank(char c);
// The bytes of a field without the blanks (spaces and zero bytes) that pad it.
QByteArrayView TrailingUnblanked(const char* p, int width);
QByteArrayView Unblanked(const char* p, int width);
Logical LogicalOf(char mark);
// A logical field: "True", "False", or the empty text for any other mark.
QString LogicalText(char mark);
// A date field "YYYYMMDD" as "dd.MM.yyyy"; the empty text for blanks, "00000000" and anything
// that is no date of the calendar.
QString DateText(QByteArrayView date);
// A number field as it is written; the empty text for blanks and for shapelib's mark of an
// empty number.
QString NumberText(QByteArrayView number);
// The bytes of a number, date or logical field without the spaces that pad it. A zero byte
// pads nothing there: it is a byte the value does not allow.
QByteArrayView Unspaced(const char* p, int width);
// Digits, with at most one sign in front and one decimal point.
bool IsNumber(QByteArrayView text);
int Digits(QByteArrayView text, int from, int length);
// YYYYMMDD of a day of the calendar.
bool IsCalendarDate(QByteArrayView text);

} // namespace dbf
