#include "ExchangeFile_unit.h"

#include "Archive_unit.h"
#include "DbfTable.h"
#include "FbClient.h"
#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "Razdel1_unit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int VWidth = 255;

// Held on the exchange file being written, from its creation until it is complete or given
// up: a file in "out" whose ".part" is locked is being written, not left behind.
TPartFileLock WritingLock;

const QList<DbfTable::FieldDef>& ExchangeFields() {
    static const QList<DbfTable::FieldDef> fields = {
        {"GUID", 'C', 38, 0}, {"ORG_ID", 'N', 4, 0}, {"DB", 'D', 8, 0},    {"TREP_ID", 'N', 4, 0},
        {"R", 'N', 3, 0},     {"C", 'N', 3, 0},      {"V", 'C', VWidth, 0}};
    return fields;
}

// The characters that have a byte in Windows-1251.
const QSet<char16_t>& AnsiCharacters() {
    static const QSet<char16_t> characters = [] {
        QSet<char16_t> set;
        QStringDecoder decoder("windows-1251");
        for (int b = 1; b < 256; ++b) {
            const char byte = char(b);
            decoder.resetState();
            const QString one = decoder.decode(QByteArrayView(&byte, 1));
            if (one.size() == 1 && one.at(0) != QChar::ReplacementCharacter) {
                set.insert(one.at(0).unicode());
            }
        }
        return set;
    }();
    return characters;
}

// A stored text as the field can hold it: a character without a byte in code page 1251 (a
// pair of surrogates counts as one) becomes "?", and the text is cut to the field's width.
QString FieldText(const QString& text, int width) {
    const QSet<char16_t>& known = AnsiCharacters();
    QString result;
    result.reserve(qMin(int(text.size()), width));
    for (qsizetype i = 0; i < text.size() && result.size() < width; ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            result += u'?';
        } else {
            result += known.contains(ch.unicode()) ? ch : QChar(u'?');
        }
    }
    return result;
}

void AppendRecord(DbfTable& table, const Razdel1ExchangeInstance& instance, int r, int c,
                  const QString& v) {
    table.append();
    table.setFieldValue("GUID", FieldText(instance.guid, 38));
    table.setFieldValue("ORG_ID", QString::number(instance.orgId));
    table.setFieldValue("DB", instance.periodText);
    table.setFieldValue("TREP_ID", QString::number(Razdel1TrepId));
    table.setFieldValue("R", QString::number(r));
    table.setFieldValue("C", QString::number(c));
    table.setFieldValue("V", FieldText(v, VWidth));
    table.post();
}

} // namespace

QString ExchangeFileName(const QString& periodText, int orgId) {
    // yyyymmdd from dd.mm.yyyy
    const QString period = periodText.mid(6, 4) + periodText.mid(3, 2) + periodText.mid(0, 2);
    return "FRP" + QString::number(orgId).rightJustified(3, u'0') + period + ".dbf";
}

QString ExchangeFilePath(const QString& periodText, int orgId) {
    return ProgramFolder() + "/out/" + ExchangeFileName(periodText, orgId);
}

QString ExchangeWritingPath(const QString& path) {
    return path + ".part";
}

QString CreateFileRazdel1(const QString& periodText, int orgId) {
    const QString path = ExchangeFilePath(periodText, orgId);
    const QString writing = ExchangeWritingPath(path);
    // What a write killed part-way left behind; a write still running keeps its file.
    RemoveStalePartFiles(QFileInfo(path).absolutePath());
    WritingLock.release();
    QFile::remove(writing);
    try {
        DbfTable table;
        table.setOemTranslate(false);
        table.create(writing, ExchangeFields());
        WritingLock.lock(writing);
        table.finish();
        table.open(writing);
        table.close();
        return path;
    } catch (const DbfError&) {
        WritingLock.release();
        QFile::remove(writing);
        const QString text = "Ошибка создания файла " + path;
        ShowAndLog(text, QString(), ShowFlag);
        WriteLog(ProgramPath(MainLogName), text, 200);
        return QString();
    }
}

void OpenExchangeFile(DbfTable& table, const QString& path) {
    table.close();
    table.setOemTranslate(false);
    table.open(ExchangeWritingPath(path));
}

bool AppendRazdel1Instance(DbfTable& table, IbDatabase& database, IbQuery& query,
                           const Razdel1ExchangeInstance& instance, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    Razdel1Failure failure;
    QSet<QPair<int, int>> marked;
    if (!RunRazdel1Query(
            database, query,
            {"select r, c from rp_tcell where trep_id = :TREP_ID and send = 1", {Razdel1TrepId}},
            &failure)) {
        return fail(failure.queryMessage());
    }
    for (query.first(); !query.eof(); query.next()) {
        marked.insert({int(query.field(0).asInteger()), int(query.field(1).asInteger())});
    }
    query.close();
    Razdel1Cells cells;
    if (!ReadCells(database, query, instance.guid, cells, &failure)) {
        return fail(failure.queryMessage());
    }
    try {
        AppendRecord(table, instance, 0, 1, QString::number(instance.smoId));
        for (int r = 1; r <= instance.rowCount; ++r) {
            for (int c = 1; c <= instance.colCount; ++c) {
                if (marked.contains({r, c})) {
                    AppendRecord(table, instance, r, c, cells.value({r, c}).value);
                }
            }
        }
    } catch (const DbfError& e) {
        return fail(e.text());
    }
    return true;
}

bool CompleteExchangeFile(DbfTable& table, const QString& path, QString* error) {
    const QString writing = ExchangeWritingPath(path);
    // Only a file that reached the disk whole takes the place of the earlier one.
    try {
        table.finish();
    } catch (const DbfError& e) {
        WritingLock.release();
        QFile::remove(writing);
        if (error) {
            *error = e.text();
        }
        return false;
    }
    // rename() of the system replaces the target in one step, so the earlier file is there
    // until the new one takes its place.
    const int renamed =
        std::rename(QFile::encodeName(writing).constData(), QFile::encodeName(path).constData());
    WritingLock.release();
    if (renamed != 0) {
        QFile::remove(writing);
        if (error) {
            *error = "Не удалось переименовать файл " + writing + " в " + path + ": " +
                     QString::fromLocal8Bit(std::strerror(errno));
        }
        return false;
    }
    SyncFolderOf(path);
    return true;
}

void AbandonExchangeFile(DbfTable& table, const QString& path) {
    table.close();
    QFile::remove(ExchangeWritingPath(path));
    WritingLock.release();
}

QString ArchiverProgram() {
    const QString setting =
        IniReadString(SettingsFileName, "Other", "Archiving application", QString()).trimmed();
    if (!setting.isEmpty()) {
        return setting;
    }
    const QString own = ExecutableFolder() + "/rar";
    if (QFileInfo(own).isFile()) {
        return own;
    }
    return "rar";
}

QString ExchangeFileBase(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
}

int PackExchangeFile(const QString& path) {
    const QString base = ExchangeFileBase(path);
    // The archiver adds to an archive that exists; an earlier month's archive of the same
    // name must not be left beside the new file either.
    QFile::remove(base + ".rar");
    return RunAndWait('"' + ArchiverProgram() + '"', "a -ep1 \"" + base + "\" \"" + path + "\"",
                      true, 1);
}

QString ArchiverMissingAdvice() {
    return "Программа упаковки " + ArchiverProgram() +
           " не найдена или не запускается. Установите пакет rar из раздела non-free Debian "
           "(sudo apt-get install rar) или положите rar от RARLAB в папку программы " +
           ExecutableFolder() +
           ", либо отключите упаковку: \"Сервис\" / \"Настройки\", флажок \"Упаковывать "
           "выходной файл в архив?\".";
}
