#include "DbfTable.h"

#include "Clock_unit.h"
#include "SafeFile_unit.h"

#include <QByteArrayView>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <shapefil.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// dBase language driver marks of the two code pages the fund's files come in.
constexpr const char* LdidOem = "LDID/38";   // DOS Russian, 866
constexpr const char* LdidAnsi = "LDID/201"; // Windows Russian, 1251

constexpr int FileHeaderSize = 32;
constexpr int FieldDescriptorSize = 32;
constexpr char HeaderTerminator = 0x0D;
constexpr char EndOfFileMark = 0x1A;

// shapelib builds the file name itself: it strips the extension and tries ".dbf", then
// ".DBF". So that "SMO.DBF" or "rp_trep.tmp" is the file opened (and created), its open
// hook is given the exact path for the duration of one call.
thread_local QByteArray tExactPath;
thread_local QString tLastLibraryError;

// Every file shapelib opens is one of these: shapelib ignores how its writes, flushes and
// closes go, so the hooks keep the first failure for the table to report. A file that was
// written is synced to the disk before it is closed, so that a file renamed into place
// after its close holds what was written even after a power cut.
struct TrackedFile {
    FILE* file = nullptr;
    bool written = false;
    int error = 0; // errno of the first failed write, flush, sync or close
    void failed() {
        if (error == 0) {
            error = errno != 0 ? errno : EIO;
        }
    }
};

// The failure kept by the last close of a tracked file (0: none).
thread_local int tLastCloseError = 0;

TrackedFile* Tracked(SAFile file) {
    return reinterpret_cast<TrackedFile*>(file);
}

SAFile OpenExact(const char* fileName, const char* access) {
    const QByteArray requested(fileName);
    const char* actual = fileName;
    if (!tExactPath.isEmpty() && requested.toLower().endsWith(".dbf")) {
        actual = tExactPath.constData();
    }
    // Opened as open(2) would for fopen's mode, but only ever a plain file: a pipe or a device
    // put under a table's name would hold the program.
    const QByteArray mode(access);
    int flags = mode.contains('+') ? O_RDWR : mode.startsWith('r') ? O_RDONLY : O_WRONLY;
    if (mode.startsWith('w')) {
        flags |= O_CREAT | O_TRUNC;
    } else if (mode.startsWith('a')) {
        flags |= O_CREAT | O_APPEND;
    }
    const int descriptor = OpenRegularFile(QFile::decodeName(actual), flags);
    if (descriptor < 0) {
        return nullptr;
    }
    FILE* file = fdopen(descriptor, access);
    if (!file) {
        close(descriptor);
        return nullptr;
    }
    // A buffer of one size whatever the file system says its blocks are (some say a whole
    // small file): a file that changes under a load is seen at the record where it changed.
    std::setvbuf(file, nullptr, _IOFBF, 4096);
    return reinterpret_cast<SAFile>(new TrackedFile{file});
}

SAOffset ReadTracked(void* p, SAOffset size, SAOffset count, SAFile file) {
    return SAOffset(std::fread(p, size_t(size), size_t(count), Tracked(file)->file));
}

SAOffset WriteTracked(void* p, SAOffset size, SAOffset count, SAFile file) {
    TrackedFile* tracked = Tracked(file);
    tracked->written = true;
    errno = 0;
    const size_t done = std::fwrite(p, size_t(size), size_t(count), tracked->file);
    if (done < size_t(count)) {
        tracked->failed();
    }
    return SAOffset(done);
}

// A seek writes out what the buffer holds: this is where most failed writes show.
SAOffset SeekTracked(SAFile file, SAOffset offset, int whence) {
    TrackedFile* tracked = Tracked(file);
    errno = 0;
    const int result = std::fseek(tracked->file, long(offset), whence);
    if (result != 0 && tracked->written) {
        tracked->failed();
    }
    return SAOffset(result);
}

SAOffset TellTracked(SAFile file) {
    return SAOffset(std::ftell(Tracked(file)->file));
}

int FlushTracked(SAFile file) {
    TrackedFile* tracked = Tracked(file);
    errno = 0;
    const int result = std::fflush(tracked->file);
    if (result != 0 && tracked->written) {
        tracked->failed();
    }
    return result;
}

int CloseTracked(SAFile file) {
    TrackedFile* tracked = Tracked(file);
    if (tracked->written) {
        errno = 0;
        if (std::fflush(tracked->file) != 0) {
            tracked->failed();
        }
        errno = 0;
        if (fsync(fileno(tracked->file)) != 0) {
            tracked->failed();
        }
    }
    errno = 0;
    const int result = std::fclose(tracked->file);
    if (result != 0 && tracked->written) {
        tracked->failed();
    }
    tLastCloseError = tracked->error;
    delete tracked;
    return result;
}

void KeepLibraryError(const char* message) {
    tLastLibraryError = QString::fromUtf8(message);
}

class ExactPathHooks {
public:
    explicit ExactPathHooks(const QString& path) {
        SASetupDefaultHooks(&hooks_);
        hooks_.FOpen = OpenExact;
        hooks_.FRead = ReadTracked;
        hooks_.FWrite = WriteTracked;
        hooks_.FSeek = SeekTracked;
        hooks_.FTell = TellTracked;
        hooks_.FFlush = FlushTracked;
        hooks_.FClose = CloseTracked;
        hooks_.Error = KeepLibraryError;
        tExactPath = QFile::encodeName(path);
        tLastLibraryError.clear();
    }
    ~ExactPathHooks() { tExactPath.clear(); }
    ExactPathHooks(const ExactPathHooks&) = delete;
    ExactPathHooks& operator=(const ExactPathHooks&) = delete;
    SAHooks* get() { return &hooks_; }

private:
    SAHooks hooks_;
};

// The reason of the last failure, from shapelib's error hook or else from the C library.
QString FailureReason(int savedErrno) {
    if (!tLastLibraryError.isEmpty()) {
        return tLastLibraryError;
    }
    if (savedErrno != 0) {
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    }
    return QStringLiteral("библиотека shapelib отказала в записи");
}

// A single-byte code page: every byte decodes to one character through a table built once
// with Qt's decoder, which keeps the reading of large files cheap.
struct CodePage {
    const char* name;
    int number;
    bool valid;
    std::array<char16_t, 256> chars;
};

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

// The bytes of a code page turned into Windows-1251 through a table built once: a character
// that Windows-1251 lacks becomes "?" and is marked.
struct ToWindows1251 {
    std::array<char, 256> bytes;
    std::array<bool, 256> lost;
};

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
enum class Logical { True, False, Unset, Unknown };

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

constexpr int DateLength = 8; // YYYYMMDD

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

// The index of a name that more than one field of the file has.
constexpr int SharedName = -1;

struct Field {
    QString name;
    char type;
    int width;
    int decimals;
    int offset; // in the record, after the deletion flag
};

} // namespace

struct DbfTable::Impl {
    QString folder;
    QString tableName;
    bool oem = false;

    DBFHandle handle = nullptr;
    QString openPath;
    bool writable = false;
    int recordLength = 0;
    QList<Field> fields;
    QHash<QString, int> byName; // upper-case name -> index in fields; SharedName if shared
    int count = 0;              // physical records
    int current = 0;            // 0-based physical record; count at the end
    QByteArray record;          // the bytes of the current record
    bool appending = false;

    QString path() const {
        if (folder.isEmpty()) {
            return tableName;
        }
        return QDir(folder).filePath(tableName);
    }

    QString fileText() const { return QDir::toNativeSeparators(openPath); }

    // The first failure of a write or flush to the open file so far (0: none).
    int writeError() const { return handle && handle->fp ? Tracked(handle->fp)->error : 0; }

    [[noreturn]] void fail(const QString& text) const { throw DbfError(text); }

    void requireActive() const {
        if (!handle) {
            fail(
                QStringLiteral("Таблица DBF %1 не открыта.").arg(QDir::toNativeSeparators(path())));
        }
    }

    const Field& field(const QString& name) const {
        requireActive();
        auto it = byName.constFind(name);
        if (it == byName.constEnd()) {
            it = byName.constFind(name.toUpper());
        }
        if (it == byName.constEnd()) {
            fail(QStringLiteral("В файле %1 нет поля %2.").arg(fileText(), name));
        }
        if (*it == SharedName) {
            fail(QStringLiteral("В файле %1 несколько полей с именем %2.").arg(fileText(), name));
        }
        return fields.at(*it);
    }

    void takeFields() {
        fields.clear();
        byName.clear();
        const int n = DBFGetFieldCount(handle);
        int offset = 1;
        for (int i = 0; i < n; ++i) {
            char name[XBASE_FLDNAME_LEN_READ + 1] = {};
            int width = 0;
            int decimals = 0;
            DBFGetFieldInfo(handle, i, name, &width, &decimals);
            Field f{QString::fromLatin1(name).trimmed(), DBFGetNativeFieldType(handle, i), width,
                    decimals, offset};
            offset += width;
            const QString key = f.name.toUpper();
            byName.insert(key, byName.contains(key) ? SharedName : int(fields.size()));
            fields.append(f);
        }
    }

    // Reads physical record `from` or the first live record after it.
    void seekLive(int from) {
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

    void refreshRecord() {
        const char* bytes = DBFReadTuple(handle, current);
        if (bytes) {
            record = QByteArray(bytes, recordLength);
        }
    }

    void setModifiedToday() {
        const QDate today = Today();
        DBFSetLastModifiedDate(handle, today.year() - 1900, today.month(), today.day());
    }

    DBFHandle openHandle(const char* access) {
        ExactPathHooks hooks(openPath);
        return DBFOpenLL(QFile::encodeName(openPath).constData(), access, hooks.get());
    }

    // A table opened for reading is opened again for update when records are added to it.
    void makeWritable() {
        if (writable) {
            return;
        }
        DBFClose(handle);
        handle = openHandle("rb+");
        if (!handle) {
            const QString text = QStringLiteral("Не удалось открыть файл %1 для записи: %2.")
                                     .arg(fileText(), FailureReason(errno));
            handle = openHandle("rb"); // the table stays open for reading
            if (!handle) {
                resetState();
            }
            fail(text);
        }
        writable = true;
        setModifiedToday();
    }

    void resetState() {
        handle = nullptr;
        openPath.clear();
        writable = false;
        recordLength = 0;
        fields.clear();
        byName.clear();
        count = 0;
        current = 0;
        record.clear();
        appending = false;
    }

    static bool endsWithMark(QFile& f, qint64 size) {
        char last = 0;
        return f.seek(size - 1) && f.getChar(&last) && last == EndOfFileMark;
    }

    // The checks of a file that shapelib leaves to its callers (a text file or a cut-off
    // copy would otherwise be read as garbage); gives the record length.
    int checkFile(const QString& file) const {
        const QString shown = QDir::toNativeSeparators(file);
        QFile f(file);
        if (!f.exists()) {
            fail(QStringLiteral("Файл %1 не найден.").arg(shown));
        }
        if (QFileInfo(file).isDir()) {
            fail(QStringLiteral("%1 — папка, а не файл таблицы dBase.").arg(shown));
        }
        QString reason;
        if (!OpenRegularFile(f, QIODevice::ReadOnly, &reason)) {
            fail(QStringLiteral("Не удалось открыть файл %1: %2.").arg(shown, reason));
        }
        const auto notTable = [&](const QString& reason) {
            fail(QStringLiteral("Файл %1 не является таблицей dBase: %2.").arg(shown, reason));
        };
        const qint64 size = f.size();
        const QByteArray head = f.read(FileHeaderSize);
        if (head.size() < FileHeaderSize) {
            notTable(QStringLiteral("файл короче заголовка"));
        }
        const uchar version = uchar(head.at(0));
        const int level = version & 0x07;
        if (!(level == 3 || level == 4 || level == 5 || (version >= 0x30 && version <= 0x32))) {
            notTable(QStringLiteral("неизвестная версия формата"));
        }
        const quint32 records = LittleEndian(head.constData() + 4, 4);
        const int headerLength = int(LittleEndian(head.constData() + 8, 2));
        const int length = int(LittleEndian(head.constData() + 10, 2));
        if (headerLength < FileHeaderSize + FieldDescriptorSize + 1 || length < 2) {
            notTable(QStringLiteral("неверная длина заголовка или записи"));
        }
        if (size < headerLength) {
            notTable(QStringLiteral("файл короче своего заголовка"));
        }
        const QByteArray descriptors = f.read(headerLength - FileHeaderSize);
        int widths = 0;
        int at = 0;
        for (; at < descriptors.size() && descriptors.at(at) != HeaderTerminator;
             at += FieldDescriptorSize) {
            if (at + FieldDescriptorSize > descriptors.size()) {
                notTable(QStringLiteral("описание полей оборвано"));
            }
            const char type = descriptors.at(at + 11);
            if (!(type >= 'A' && type <= 'Z') && type != '@' && type != '+') {
                notTable(QStringLiteral("неизвестный тип поля"));
            }
            widths += uchar(descriptors.at(at + 16));
        }
        if (at >= descriptors.size()) {
            notTable(QStringLiteral("нет конца описания полей"));
        }
        if (at == 0) {
            notTable(QStringLiteral("нет ни одного поля"));
        }
        if (widths + 1 > length) {
            notTable(QStringLiteral("поля длиннее записи"));
        }
        if (widths + 1 != length) {
            fail(QStringLiteral("Файл %1 поврежден: длина записи по заголовку %2 байт, а поля "
                                "занимают %3.")
                     .arg(shown)
                     .arg(length)
                     .arg(widths + 1));
        }
        const qint64 data = size - headerLength;
        const qint64 present = data / length;
        if (present < qint64(records)) {
            fail(QStringLiteral("Файл %1 поврежден: записей по заголовку %2, а данных хватает "
                                "только на %3.")
                     .arg(shown, QString::number(records), QString::number(present)));
        }
        // After the records only the end-of-file mark may follow: more is data the header
        // does not count, which a reader trusting the header would pass over.
        const qint64 beyond = data - qint64(records) * length;
        if (beyond > 1 || (beyond == 1 && !endsWithMark(f, size))) {
            fail(QStringLiteral("Файл %1 поврежден: по заголовку в нем %2 записей по %3 байт "
                                "после заголовка в %4 байт, а длина файла %5 байт.")
                     .arg(shown, QString::number(records))
                     .arg(length)
                     .arg(headerLength)
                     .arg(size));
        }
        return length;
    }

    QByteArray encode(const Field& f, const QString& value) const {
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

    QString decode(const char* bytes, int length) const {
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

    // A value that breaks its field's type as a box shows it: each control character by its
    // code, as it would not show.
    QString shownValue(QByteArrayView bytes) const {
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

    [[noreturn]] void notOfType(const Field& f, QByteArrayView bytes, const QString& what) const {
        fail(QStringLiteral("в поле %1 записано «%2», а не %3")
                 .arg(f.name, shownValue(bytes), what));
    }

    [[noreturn]] void unreadableType(const Field& f) const {
        fail(QStringLiteral("Поле %1 файла %2 имеет тип %3, значения которого программа не "
                            "читает.")
                 .arg(f.name, fileText(), QChar::fromLatin1(f.type)));
    }

    const Field& fieldAt(int index) const {
        requireActive();
        if (index < 0 || index >= fields.size()) {
            fail(QStringLiteral("В файле %1 нет поля номер %2.").arg(fileText()).arg(index + 1));
        }
        return fields.at(index);
    }

    int windows1251(const Field& f, char* out, bool& replaced) const {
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

    [[noreturn]] void badValue(const Field& f, const QString& value, const QString& what) const {
        fail(QStringLiteral("Значение «%1» поля %2 файла %3 %4.")
                 .arg(value, f.name, fileText(), what));
    }

    // A number as the field holds it: right-aligned, with the field's decimals. Formatted
    // here rather than by shapelib, whose printf follows the process locale (Qt takes it
    // from the environment) and would write a decimal comma under a Russian locale.
    QByteArray numberBytes(const Field& f, const QString& value) const {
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

    QByteArray dateBytes(const Field& f, const QString& value) const {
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

    // shapelib copies the bytes as they are (cut to the field, filled with blanks): every
    // check of the value is made before.
    int writeDirectly(int field, const QByteArray& bytes) {
        return DBFWriteAttributeDirectly(handle, current, field,
                                         const_cast<char*>(bytes.constData()));
    }

    void checkWrite(int result, const Field& f) const {
        if (!result) {
            fail(QStringLiteral("Не удалось записать поле %1 в файл %2: %3.")
                     .arg(f.name, fileText(), FailureReason(0)));
        }
    }

    void write(const Field& f, const QString& value) {
        const int index = int(&f - fields.constData());
        tLastLibraryError.clear();
        switch (f.type) {
        case 'N':
        case 'F':
            checkWrite(writeDirectly(index, numberBytes(f, value)), f);
            break;
        case 'D':
            checkWrite(writeDirectly(index, dateBytes(f, value)), f);
            break;
        case 'L': {
            const QString text = value.trimmed();
            if (text.isEmpty()) {
                checkWrite(DBFWriteNULLAttribute(handle, current, index), f);
            } else if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                checkWrite(DBFWriteLogicalAttribute(handle, current, index, 'T'), f);
            } else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                checkWrite(DBFWriteLogicalAttribute(handle, current, index, 'F'), f);
            } else {
                badValue(f, value, QStringLiteral("должно быть True, False или пустым"));
            }
            break;
        }
        case 'C': {
            const QByteArray bytes = encode(f, value);
            if (bytes.size() > f.width) {
                badValue(f, value, QStringLiteral("длиннее поля (%1 символов)").arg(f.width));
            }
            checkWrite(DBFWriteStringAttribute(handle, current, index, bytes.constData()), f);
            break;
        }
        default:
            fail(QStringLiteral("Поле %1 файла %2 имеет тип %3, запись в который не "
                                "поддерживается.")
                     .arg(f.name, fileText(), QChar::fromLatin1(f.type)));
        }
        refreshRecord();
    }
};

DbfTable::DbfTable() : d(new Impl) {}

DbfTable::~DbfTable() {
    close();
    delete d;
}

void DbfTable::setDatabaseName(const QString& folder) {
    d->folder = folder;
}

void DbfTable::setTableName(const QString& fileName) {
    d->tableName = fileName;
}

QString DbfTable::path() const {
    return d->path();
}

void DbfTable::open() {
    close();
    const QString file = d->path();
    if (file.isEmpty()) {
        throw DbfError(QStringLiteral("Не задано имя файла DBF."));
    }
    const int recordLength = d->checkFile(file);
    d->openPath = file;
    d->handle = d->openHandle("rb");
    if (!d->handle) {
        const QString reason = FailureReason(errno);
        d->resetState();
        throw DbfError(QStringLiteral("Не удалось открыть файл %1 как таблицу dBase: %2.")
                           .arg(QDir::toNativeSeparators(file), reason));
    }
    d->recordLength = recordLength;
    d->count = DBFGetRecordCount(d->handle);
    d->takeFields();
    first();
}

void DbfTable::open(const QString& path) {
    d->folder.clear();
    d->tableName = path;
    open();
}

void DbfTable::close() {
    if (!d->handle) {
        return;
    }
    DBFClose(d->handle);
    d->resetState();
}

void DbfTable::finish() {
    if (!d->handle) {
        return;
    }
    const QString shown = d->fileText();
    const int earlier = d->writeError();
    tLastCloseError = 0;
    DBFClose(d->handle);
    d->resetState();
    const int error = earlier != 0 ? earlier : tLastCloseError;
    if (error != 0) {
        throw DbfError(QStringLiteral("Не удалось записать файл %1: %2.")
                           .arg(shown, QString::fromLocal8Bit(std::strerror(error))));
    }
}

bool DbfTable::active() const {
    return d->handle != nullptr;
}

void DbfTable::setOemTranslate(bool on) {
    d->oem = on;
}

bool DbfTable::oemTranslate() const {
    return d->oem;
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

bool DbfTable::decodesType(char type) {
    switch (type) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
        return true;
    default:
        return false;
    }
}

QList<DbfTable::FieldDef> DbfTable::fields() const {
    QList<FieldDef> list;
    for (const Field& f : d->fields) {
        list.append({f.name, f.type, f.width, f.decimals});
    }
    return list;
}

QStringList DbfTable::fieldNames() const {
    QStringList names;
    for (const Field& f : d->fields) {
        names.append(f.name);
    }
    return names;
}

bool DbfTable::hasField(const QString& name) const {
    return d->byName.contains(name) || d->byName.contains(name.toUpper());
}

char DbfTable::fieldType(const QString& name) const {
    return d->field(name).type;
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

void DbfTable::create(const QString& path, const QList<FieldDef>& fields) {
    close();
    d->folder.clear();
    d->tableName = path;
    const QString shown = QDir::toNativeSeparators(path);
    if (path.isEmpty()) {
        throw DbfError(QStringLiteral("Не задано имя файла DBF."));
    }
    if (fields.isEmpty()) {
        throw DbfError(QStringLiteral("Для файла %1 не задано ни одного поля.").arg(shown));
    }
    QStringList names;
    for (const FieldDef& f : fields) {
        const auto badField = [&](const QString& what) {
            throw DbfError(
                QStringLiteral("Неверное описание поля %1 файла %2: %3.").arg(f.name, shown, what));
        };
        static const QRegularExpression validName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,9}$"));
        if (!validName.match(f.name).hasMatch()) {
            badField(QStringLiteral("имя должно состоять из латинских букв, цифр и _, не "
                                    "длиннее 10 символов"));
        }
        if (names.contains(f.name, Qt::CaseInsensitive)) {
            badField(QStringLiteral("имя уже занято другим полем"));
        }
        names << f.name;
        switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > XBASE_FLD_MAX_WIDTH) {
                badField(QStringLiteral("ширина символьного поля от 1 до 255"));
            }
            break;
        case 'N':
            if (f.width < 1 || f.width > 20 || f.decimals < 0 ||
                (f.decimals > 0 && f.decimals > f.width - 2)) {
                badField(QStringLiteral("неверная ширина или число знаков после точки"));
            }
            break;
        case 'L':
        case 'D':
            break;
        default:
            badField(QStringLiteral("тип должен быть C, N, L или D"));
        }
    }
    if (QFile::exists(path) && !QFile::remove(path)) {
        throw DbfError(QStringLiteral("Не удалось заменить файл %1.").arg(shown));
    }

    d->openPath = path;
    {
        ExactPathHooks hooks(path);
        d->handle = DBFCreateLL(QFile::encodeName(path).constData(), d->oem ? LdidOem : LdidAnsi,
                                hooks.get());
    }
    if (!d->handle) {
        const QString reason = FailureReason(errno);
        d->resetState();
        throw DbfError(QStringLiteral("Не удалось создать файл %1: %2.").arg(shown, reason));
    }
    d->writable = true;
    for (const FieldDef& f : fields) {
        const int width = f.type == 'L' ? 1 : f.type == 'D' ? 8 : f.width;
        const int decimals = f.type == 'N' ? f.decimals : 0;
        if (DBFAddNativeFieldType(d->handle, f.name.toLatin1().constData(), f.type, width,
                                  decimals) < 0) {
            const QString reason = FailureReason(0);
            DBFClose(d->handle);
            d->resetState();
            QFile::remove(path);
            throw DbfError(QStringLiteral("Не удалось добавить поле %1 в файл %2: %3.")
                               .arg(f.name, shown, reason));
        }
    }
    d->setModifiedToday();
    DBFUpdateHeader(d->handle); // the header is on disk even if no record follows
    d->count = 0;
    d->takeFields();
    d->recordLength = 1;
    for (const Field& f : d->fields) {
        d->recordLength += f.width;
    }
    d->seekLive(0);
}

void DbfTable::append() {
    d->requireActive();
    d->makeWritable();
    const int index = DBFGetRecordCount(d->handle);
    // Writing to the record after the last one starts a new record filled with blanks, so
    // every field that is not set stays empty.
    tLastLibraryError.clear();
    d->current = index;
    if (!d->writeDirectly(0, QByteArray())) {
        throw DbfError(QStringLiteral("Не удалось добавить запись в файл %1: %2.")
                           .arg(d->fileText(), FailureReason(0)));
    }
    d->count = DBFGetRecordCount(d->handle);
    d->refreshRecord();
    d->appending = true;
}

void DbfTable::setFieldValue(const QString& name, const QString& value) {
    const Field& f = d->field(name);
    if (!d->appending) {
        throw DbfError(QStringLiteral("Поле %1 файла %2 задается без добавленной записи.")
                           .arg(f.name, d->fileText()));
    }
    d->write(f, value);
}

void DbfTable::post() {
    d->requireActive();
    if (!d->appending) {
        throw DbfError(
            QStringLiteral("В файле %1 нет добавленной записи для сохранения.").arg(d->fileText()));
    }
    d->appending = false;
    // The record and the record count reach the file now, so that a file whose writing
    // stops halfway holds every record posted before.
    tLastLibraryError.clear();
    DBFUpdateHeader(d->handle);
    const int error = d->writeError();
    if (!tLastLibraryError.isEmpty() || error != 0) {
        throw DbfError(QStringLiteral("Не удалось сохранить запись в файле %1: %2.")
                           .arg(d->fileText(), tLastLibraryError.isEmpty()
                                                   ? QString::fromLocal8Bit(std::strerror(error))
                                                   : tLastLibraryError));
    }
}
