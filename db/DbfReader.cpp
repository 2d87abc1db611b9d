#include "DbfTable.h"

#include "DbfCodec.h"
#include "DbfFile.h"
#include "DbfTableImpl.h"

#include <QLocale>
#include <cmath>
#include <cstring>

using namespace dbf;

void DbfTable::Impl::seekLive(int from) {
    for (int i = from; i < count; ++i) {
        const char* bytes = DBFReadTuple(handle, i);
        if (!bytes) {
            fail(QStringLiteral("Ошибка чтения записи %1 файла %2: %3.")
                     .arg(i + 1)
                     .arg(fileText(), FailureReason(0)));
        }
        if (DBFIsRecordDeleted(handle, i)) {
            continue;
        }
        current = i;
        // the buffer is kept from record to record: no allocation for each one
        record.resize(recordLength);
        std::memcpy(record.data(), bytes, size_t(recordLength));
        return;
    }
    current = count;
    record.clear();
}

void DbfTable::Impl::refreshRecord() {
    const char* bytes = DBFReadTuple(handle, current);
    if (bytes) {
        record = QByteArray(bytes, recordLength);
    }
}

void DbfTable::first() {
    d->requireActive();
    d->appending = false;
    d->seekLive(0);
}

void DbfTable::next() {
    d->requireActive();
    d->appending = false;
    if (d->current < d->count) {
        d->seekLive(d->current + 1);
    }
}

bool DbfTable::eof() const {
    return !d->handle || d->current >= d->count;
}

int DbfTable::recCount() const {
    return d->count;
}

int DbfTable::recNo() const {
    if (!d->handle) {
        return 0;
    }
    return d->current < d->count ? d->current + 1 : d->count;
}

QString DbfTable::fieldAsString(const QString& name) const {
    const Field& f = d->field(name);
    if (d->record.isEmpty()) {
        return QString();
    }
    const char* p = d->record.constData() + f.offset;
    switch (f.type) {
    case 'L':
        return LogicalText(p[0]);
    case 'D':
        return DateText(Unblanked(p, f.width));
    case 'N':
    case 'F':
        return NumberText(Unblanked(p, f.width));
    case 'C':
        // The blanks that fill the field are not part of the value.
        return d->decode(p, int(TrailingUnblanked(p, f.width).size()));
    default:
        throw DbfError(QStringLiteral("Поле %1 файла %2 имеет тип %3, значения которого "
                                      "программа не читает.")
                           .arg(f.name, d->fileText(), QChar::fromLatin1(f.type)));
    }
}

qint64 DbfTable::fieldAsInteger(const QString& name) const {
    const QString text = fieldAsString(name).trimmed();
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok) {
        return whole;
    }
    const double number = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(number) || std::fabs(number) > 9.0e18) {
        return 0;
    }
    return qRound64(number);
}

int DbfTable::fieldIndex(const QString& name) const {
    return int(&d->field(name) - d->fields.constData());
}

int DbfTable::valueRoom(int index) const {
    return qMax(d->fieldAt(index).width, 10);
}

int DbfTable::windows1251Value(int index, char* out, bool& replaced) const {
    return d->windows1251(d->fieldAt(index), out, replaced);
}

QString DbfTable::checkedValue(int index) const {
    QByteArray bytes(valueRoom(index), Qt::Uninitialized);
    bool replaced = false;
    const int length = windows1251Value(index, bytes.data(), replaced);
    const CodePage& page = PageFor(false);
    QString text(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i) {
        text[i] = QChar(page.chars[uchar(bytes[i])]);
    }
    return text;
}

std::optional<qint64> DbfTable::wholeNumber(QByteArrayView text) {
    qsizetype i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    qint64 value = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (++digits > 18) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    if (digits == 0) {
        return std::nullopt;
    }
    // a fraction of zeros, as a number field with decimals writes a whole number
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] == '0'; ++i) {
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

qint64 DbfTable::fieldAsCode(const QString& name) const {
    const int index = fieldIndex(name);
    const QString text = checkedValue(index).trimmed();
    if (text.isEmpty()) {
        return 0;
    }
    // a letter outside Latin-1 reads as "?", which no number has
    const std::optional<qint64> code = wholeNumber(text.toLatin1());
    if (!code) {
        throw DbfError(QStringLiteral("в поле %1 записано «%2», а не целое число").arg(name, text));
    }
    return *code;
}
