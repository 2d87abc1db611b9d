#include "IbError.h"

#include "IbStatus.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <array>

IbError::IbError(const QString& operation, const QString& text)
    : std::runtime_error(text.toStdString()), operation_(operation) {}

IbError::IbError(const QString& text) : std::runtime_error(text.toStdString()) {}

QString IbError::loggedText() const {
    return operation_.isEmpty() ? text() : operation_ + ": " + text();
}

IbError::IbError(const QString& operation, const QString& text, int sqlCode,
                 const QList<long>& gdsCodes, bool conflict)
    : std::runtime_error(text.toStdString()), operation_(operation), sqlCode_(sqlCode),
      gdsCodes_(gdsCodes), conflict_(conflict) {}

bool IbError::duplicateKey() const {
    return hasGdsCode(isc_unique_key_violation) || hasGdsCode(isc_no_dup);
}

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

QString EngineText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    // 0x98 is the one byte that Windows-1251 leaves without a character.
    if (!bytes.contains('\x98')) {
        return FromWin1251(bytes);
    }
    return QString::fromLatin1(bytes);
}

namespace ib {

QString StatusText(const ISC_STATUS* status) {
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS* vector = status;
    while (fb_interpret(buffer, sizeof buffer, &vector) > 0) {
        lines << EngineText(QByteArray(buffer));
    }
    return lines.join('\n');
}

bool Failed(const ISC_STATUS* status) {
    return status[0] == 1 && status[1] != 0;
}

QList<long> GdsCodes(const ISC_STATUS* status) {
    QList<long> codes;
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_cstring) {
            p += 2;
            continue;
        }
        const ISC_STATUS value = *p++;
        if (kind == isc_arg_gds) {
            codes << long(value);
        }
    }
    return codes;
}

namespace {

// Whether the codes mean another workstation is in the way: a lock the time-out ran out on,
// or an update conflict (the engine reports it as a deadlock).
bool Contended(const QList<long>& codes) {
    for (const long code : codes) {
        if (code == isc_lock_timeout || code == isc_update_conflict || code == isc_deadlock ||
            code == isc_lock_conflict) {
            return true;
        }
    }
    return false;
}

} // namespace

IbError Error(const QString& operation, const ISC_STATUS* status, const QString& text) {
    const QList<long> codes = GdsCodes(status);
    const bool conflict = Contended(codes);
    return IbError(operation, conflict ? text + QStringLiteral("\n") + BusyAdvice : text,
                   isc_sqlcode(status), codes, conflict);
}

IbError Error(const QString& operation, const ISC_STATUS* status) {
    return Error(operation, status, StatusText(status));
}

void Raise(const QString& operation, const ISC_STATUS* status) {
    throw Error(operation, status);
}

void Check(const ISC_STATUS* status, const QString& operation) {
    if (Failed(status)) {
        Raise(operation, status);
    }
}

} // namespace ib
