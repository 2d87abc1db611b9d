#include "IbError.h"

#include "IbStatus.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <array>

IbError::IbError(const QString& text, int sqlCode, long gdsCode, bool conflict)
    : std::runtime_error(text.toStdString()), sqlCode_(sqlCode), gdsCode_(gdsCode),
      conflict_(conflict) {}

namespace {

// Every text that crosses the connection is converted, value by value. Qt opens a new ICU
// converter for every QStringEncoder, which costs more than the insert it feeds, so the
// code page is read into two tables once, from the same converter, and used from there.
struct Win1251Tables {
    // The byte of each code unit; Missing where the code page has none: the converter
    // writes its substitute 0x1A for it (but for U+001A itself) or nothing at all (a byte
    // order mark, a joiner), and for each half of a surrogate pair.
    static constexpr short Missing = -1;
    std::array<char16_t, 256> toUnicode{};
    std::array<short, 0x10000> fromUnicode{};
    bool decodes = false;

    Win1251Tables() {
        QByteArray bytes(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b) {
            bytes[b] = char(b);
        }
        const QString unicode = QStringDecoder("windows-1251").decode(bytes);
        if (unicode.size() == 256) {
            for (int b = 0; b < 256; ++b) {
                toUnicode[size_t(b)] = unicode[b].unicode();
            }
            decodes = true;
        }
        QStringEncoder encoder("windows-1251");
        for (int u = 0; u < 0x10000; ++u) {
            fromUnicode[size_t(u)] = Missing;
            if (QChar::isSurrogate(char32_t(u))) {
                continue;
            }
            const QChar unit{char16_t(u)};
            const QByteArray encoded = encoder.encode(QStringView(&unit, 1));
            if (encoded.size() == 1 && (encoded[0] != '\x1A' || u == 0x1A)) {
                fromUnicode[size_t(u)] = short(uchar(encoded[0]));
            }
        }
    }
};

const Win1251Tables& Tables() {
    static const Win1251Tables tables;
    return tables;
}

} // namespace

QByteArray ToWin1251(const QString& text) {
    const Win1251Tables& tables = Tables();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const short byte = tables.fromUnicode[unit];
        if (byte >= 0) {
            bytes[length++] = char(byte);
            continue;
        }
        // A character the code page has no code for becomes "?", never the converter's
        // substitute 0x1A (the end-of-file mark of a dBase file); a pair of surrogates is
        // one character.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        }
        bytes[length++] = '?';
    }
    bytes.truncate(length);
    return bytes;
}

QString FromWin1251(const QByteArray& bytes) {
    const Win1251Tables& tables = Tables();
    if (!tables.decodes) {
        return QStringDecoder("windows-1251").decode(bytes);
    }
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out[i] = QChar(tables.toUnicode[uchar(bytes[i])]);
    }
    return text;
}

namespace ib {

QString StatusText(const ISC_STATUS* status) {
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS* vector = status;
    while (fb_interpret(buffer, sizeof buffer, &vector) > 0) {
        lines << FromWin1251(QByteArray(buffer));
    }
    return lines.join('\n');
}

bool Failed(const ISC_STATUS* status) {
    return status[0] == 1 && status[1] != 0;
}

// Whether the status vector holds one of the codes that mean another workstation is in the
// way: a lock the time-out ran out on, or an update conflict (the engine reports it as a
// deadlock).
bool Contended(const ISC_STATUS* status) {
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_cstring) {
            p += 2;
            continue;
        }
        const ISC_STATUS value = *p++;
        if (kind == isc_arg_gds && (value == isc_lock_timeout || value == isc_update_conflict ||
                                    value == isc_deadlock || value == isc_lock_conflict)) {
            return true;
        }
    }
    return false;
}

void Raise(const ISC_STATUS* status) {
    const bool conflict = Contended(status);
    QString text = StatusText(status);
    if (conflict) {
        text += QStringLiteral("\n") + BusyAdvice;
    }
    throw IbError(text, isc_sqlcode(status), status[1], conflict);
}

void Check(const ISC_STATUS* status) {
    if (Failed(status)) {
        Raise(status);
    }
}

} // namespace ib
