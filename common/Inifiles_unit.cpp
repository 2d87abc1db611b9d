#include "Inifiles_unit.h"

#include "ProgramFolder.h"
#include "SafeFile_unit.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// The settings file is read and written by hand rather than through QSettings, which would
// reorder the file, escape its texts and drop the lines it does not understand. A person
// edits this file; everything but the one value written stays as it was.

namespace {

// A file carried over from a Windows workstation holds Windows-1251 text. Each line is read
// on its own: a line that is valid UTF-8 is UTF-8, any other is Windows-1251. A write keeps
// the bytes of every line it does not touch and encodes only the line it writes.
struct IniLine {
    QByteArray bytes; // as read, without the line end
    QByteArray end;   // the line's own terminator, empty for a last line without one
    QString text;
    bool changed = false;
};

struct IniFile {
    QList<IniLine> lines;
    bool byteOrderMark = false;
    bool windows1251 = false; // the file's text beyond ASCII is all Windows-1251
};

const QByteArray Utf8Mark("\xEF\xBB\xBF");

bool IsAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

QString FromWindows1251(QByteArrayView bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

// The Windows-1251 form of the text, nothing when that code page cannot hold it.
std::optional<QByteArray> ToWindows1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError() || FromWindows1251(bytes) != text) {
        return std::nullopt;
    }
    return bytes;
}

// A Windows-1251 file gets its new line in Windows-1251 as well, so that the file stays in
// one code page for the person who edits it, unless that code page cannot hold the text, or
// its bytes would be valid UTF-8 and so read back as another text.
QByteArray EncodeLine(const IniFile& ini, const QString& text) {
    if (ini.windows1251) {
        const std::optional<QByteArray> bytes = ToWindows1251(text);
        if (bytes && (IsAscii(*bytes) || !bytes->isValidUtf8())) {
            return *bytes;
        }
    }
    return text.toUtf8();
}

QString SettingsPath(const QString& fileName) {
    return QFileInfo(fileName).fileName() == fileName ? ProgramPath(fileName) : fileName;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString TrimBlanks(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlank(text[first])) {
        ++first;
    }
    while (last > first && IsBlank(text[last - 1])) {
        --last;
    }
    return text.sliced(first, last - first).toString();
}

IniFile ParseIni(const QByteArray& bytes) {
    IniFile ini;
    QByteArrayView content = bytes;
    if (content.startsWith(Utf8Mark)) {
        ini.byteOrderMark = true;
        content = content.sliced(Utf8Mark.size());
    }
    bool windowsLines = false;
    bool utf8Lines = ini.byteOrderMark;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype feed = content.indexOf('\n', start);
        IniLine line;
        if (feed < 0) {
            line.bytes = content.sliced(start).toByteArray();
            start = content.size();
        } else {
            line.bytes = content.sliced(start, feed - start).toByteArray();
            line.end = "\n";
            start = feed + 1;
        }
        if (line.bytes.endsWith('\r')) {
            line.bytes.chop(1);
            line.end.prepend('\r');
        }
        if (line.bytes.isValidUtf8()) {
            line.text = QString::fromUtf8(line.bytes);
            utf8Lines = utf8Lines || !IsAscii(line.bytes);
        } else {
            line.text = FromWindows1251(line.bytes);
            windowsLines = true;
        }
        ini.lines.append(line);
    }
    ini.windows1251 = windowsLines && !utf8Lines;
    return ini;
}

QByteArray IniBytes(const IniFile& ini) {
    QByteArray bytes = ini.byteOrderMark ? Utf8Mark : QByteArray();
    for (const IniLine& line : ini.lines) {
        bytes += (line.changed ? EncodeLine(ini, line.text) : line.bytes) + line.end;
    }
    return bytes;
}

// The name inside "[...]", nothing when the line opens no section.
std::optional<QString> SectionName(const QString& line) {
    const QString trimmed = TrimBlanks(line);
    if (!trimmed.startsWith(u'[')) {
        return std::nullopt;
    }
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0) {
        return std::nullopt;
    }
    return TrimBlanks(QStringView(trimmed).sliced(1, close - 1));
}

// The key of a "key=value" line; nothing for blank lines, comments and anything else.
std::optional<QString> KeyName(const QString& line) {
    const QString trimmed = TrimBlanks(line);
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || SectionName(line)) {
        return std::nullopt;
    }
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0) {
        return std::nullopt;
    }
    return TrimBlanks(QStringView(trimmed).first(equals));
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Place {
    qsizetype header = -1;     // the section's "[...]" line
    qsizetype sectionEnd = -1; // the line after the section's last line
    qsizetype key = -1;        // the key's line
};

// The first section of that name and the first line of the key in it, among the lines' texts.
Place Find(const QStringList& texts, const QString& section, const QString& key) {
    Place place;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const std::optional<QString> name = SectionName(texts[i]);
        if (place.header < 0) {
            if (name && SameName(*name, section)) {
                place.header = i;
            }
            continue;
        }
        if (name) {
            place.sectionEnd = i;
            return place;
        }
        if (place.key < 0) {
            const std::optional<QString> lineKey = KeyName(texts[i]);
            if (lineKey && SameName(*lineKey, key)) {
                place.key = i;
            }
        }
    }
    place.sectionEnd = texts.size();
    return place;
}

QStringList Texts(const IniFile& ini) {
    QStringList texts;
    texts.reserve(ini.lines.size());
    for (const IniLine& line : ini.lines) {
        texts.append(line.text);
    }
    return texts;
}

Place Find(const IniFile& ini, const QString& section, const QString& key) {
    return Find(Texts(ini), section, key);
}

// Blanks around a value are not part of it; a value that begins or ends with a blank, or is
// itself in double quotes, is therefore written in double quotes, which the reader removes.
QString DecodeValue(const QString& line) {
    QString value = TrimBlanks(QStringView(line).sliced(line.indexOf(u'=') + 1));
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) {
        value = value.sliced(1, value.size() - 2);
    }
    return value;
}

QString EncodeValue(const QString& value) {
    const bool quoted = value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"');
    if (!value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back()) || quoted)) {
        return u'"' + value + u'"';
    }
    return value;
}

QByteArray FileLineEnd(const IniFile& ini) {
    for (const IniLine& line : ini.lines) {
        if (!line.end.isEmpty()) {
            return line.end;
        }
    }
    return "\n";
}

// The settings file as the caller named it and, for a link, the file it points to: a write
// replaces that file and leaves the link as it is.
struct WriteTarget {
    QString path;
    QString target;
};

WriteTarget ResolveLinks(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) {
        info.setFile(info.symLinkTarget());
    }
    return {path, info.filePath()};
}

[[noreturn]] void ThrowWriteError(const WriteTarget& file, const QString& reason) {
    const QString name = file.target == file.path
                             ? file.path
                             : file.path + QStringLiteral(" (") + file.target + u')';
    throw std::runtime_error(
        QStringLiteral("Не удалось записать файл настроек %1: %2").arg(name, reason).toStdString());
}

[[noreturn]] void ThrowSystemError(const WriteTarget& file, int error) {
    ThrowWriteError(file, QString::fromLocal8Bit(strerror(error)));
}

// The status of the file a write replaces, nothing when there is none yet. Anything but a
// plain file (a folder, a pipe, a device) is refused: it could neither be read as settings
// nor be replaced safely.
std::optional<struct stat> ExistingFile(const WriteTarget& file) {
    struct stat status {};
    if (lstat(QFile::encodeName(file.target).constData(), &status) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        ThrowSystemError(file, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        ThrowWriteError(file, QStringLiteral("это не обычный файл"));
    }
    return status;
}

// The new text goes into a new file beside the old one, which replaces the old one only
// when it is complete: a full disk or any other failure leaves the old file whole.
void ReplaceFile(const WriteTarget& file, const std::optional<struct stat>& existing,
                 const QByteArray& bytes) {
    TSafeFile settings(file.target);
    if (!settings.create()) {
        ThrowWriteError(file, settings.reason());
    }
    // A file that root rewrites for a user stays the user's (only root may give a file away;
    // anyone else's file is theirs already). The file carries the database password: it is
    // the owner's alone, whatever the process's creation mask, except in a folder shared by a
    // group (a folder with the set-group-ID bit, as the installed program's folder is), whose
    // members all need it to reach the database.
    if (existing) {
        [[maybe_unused]] const int owned =
            fchown(settings.handle(), existing->st_uid, existing->st_gid);
    }
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat folderStatus {};
    if (stat(QFile::encodeName(QFileInfo(file.target).absolutePath()).constData(), &folderStatus) ==
            0 &&
        (folderStatus.st_mode & S_ISGID) != 0) {
        mode |= S_IRGRP | S_IWGRP;
    }
    if (fchmod(settings.handle(), mode) != 0) {
        ThrowSystemError(file, errno);
    }
    if (!settings.write(bytes) || !settings.commit()) {
        ThrowWriteError(file, settings.reason());
    }
}

void InsertLine(IniFile& ini, qsizetype position, const QString& text) {
    const QByteArray end = FileLineEnd(ini);
    if (position > 0 && ini.lines[position - 1].end.isEmpty()) {
        ini.lines[position - 1].end = end;
    }
    ini.lines.insert(position, IniLine{QByteArray(), end, text, true});
}

} // namespace

TIniValues TIniValues::Read(const QString& fileName) {
    // A folder under the settings file's name holds no settings; a pipe, a device or a socket
    // neither (and a pipe would not let the read end), and it is named: somebody put it there.
    const QString path = SettingsPath(fileName);
    QFile file(path);
    QString reason;
    TIniValues values;
    if (!OpenRegularFile(file, QIODevice::ReadOnly, &reason)) {
        if (errno == EINVAL && !QFileInfo(path).isDir()) {
            throw std::runtime_error(QStringLiteral("Не удалось прочитать файл настроек %1: %2")
                                         .arg(path, reason)
                                         .toStdString());
        }
        return values;
    }
    values.lines_ = Texts(ParseIni(file.readAll()));
    return values;
}

std::optional<QString> TIniValues::value(const QString& section, const QString& key) const {
    const Place place = Find(lines_, section, key);
    if (place.key < 0) {
        return std::nullopt;
    }
    return DecodeValue(lines_[place.key]);
}

QString IniReadString(const QString& fileName, const QString& section, const QString& key,
                      const QString& defaultValue) {
    return TIniValues::Read(fileName).value(section, key).value_or(defaultValue);
}

int IniReadInteger(const QString& fileName, const QString& section, const QString& key,
                   int defaultValue) {
    const QString text = IniReadString(fileName, section, key, QString());
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void IniWriteValues(const QString& fileName, const QList<IniValue>& values) {
    const WriteTarget target = ResolveLinks(SettingsPath(fileName));
    const std::optional<struct stat> existing = ExistingFile(target);
    IniFile ini;
    if (existing) {
        QFile file(target.target);
        QString reason;
        if (!OpenRegularFile(file, QIODevice::ReadOnly, &reason)) {
            ThrowWriteError(target, reason);
        }
        ini = ParseIni(file.readAll());
        file.close();
    }

    for (const IniValue& written : values) {
        const Place place = Find(ini, written.section, written.key);
        if (place.key >= 0) {
            IniLine& line = ini.lines[place.key];
            qsizetype valueStart = line.text.indexOf(u'=') + 1;
            while (valueStart < line.text.size() && IsBlank(line.text[valueStart])) {
                ++valueStart;
            }
            line.text = line.text.first(valueStart) + EncodeValue(written.value);
            line.changed = true;
        } else if (place.header >= 0) {
            // After the section's last line that is not blank, so that the blank lines that part
            // it from the next section stay where they are.
            qsizetype position = place.header + 1;
            for (qsizetype i = place.header + 1; i < place.sectionEnd; ++i) {
                if (!TrimBlanks(ini.lines[i].text).isEmpty()) {
                    position = i + 1;
                }
            }
            InsertLine(ini, position, written.key + u'=' + EncodeValue(written.value));
        } else {
            if (!ini.lines.isEmpty() && !TrimBlanks(ini.lines.last().text).isEmpty()) {
                InsertLine(ini, ini.lines.size(), QString());
            }
            InsertLine(ini, ini.lines.size(), u'[' + written.section + u']');
            InsertLine(ini, ini.lines.size(), written.key + u'=' + EncodeValue(written.value));
        }
    }

    ReplaceFile(target, existing, IniBytes(ini));
}

void IniWriteString(const QString& fileName, const QString& section, const QString& key,
                    const QString& value) {
    IniWriteValues(fileName, {{section, key, value}});
}

void IniWriteInteger(const QString& fileName, const QString& section, const QString& key,
                     int value) {
    IniWriteString(fileName, section, key, QString::number(value));
}
