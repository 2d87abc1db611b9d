#include "ExchangeFile_unit.h"

#include "Archive_unit.h"
#include "DbfTable.h"
#include "FbClient.h"
#include "Inifiles_unit.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "Razdel1Rules_unit.h"
#include "Razdel1Save_unit.h"
#include "Razdel1_unit.h"
#include "SafeFile_unit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <memory>

namespace {

constexpr int VWidth = 255;

// The exchange file being written, from its creation until it is complete or given up: its
// temporary file stays locked meanwhile, so that it counts as being written, not left behind.
std::unique_ptr<TSafeFile> Writing;

// The write of `path`: the one under way, or, when none was created for it, one without a
// temporary file, which nothing can complete.
TSafeFile& WritingOf(const QString& path) {
    if (!Writing || Writing->path() != path) {
        Writing = std::make_unique<TSafeFile>(path);
    }
    return *Writing;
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

// The records written into the exchange file under way, as their fields' texts in the order
// of ExchangeFileFields(): what the file must hold when it is read back.
QList<QStringList> Meant;

void AppendRecord(DbfTable& table, const Razdel1ExchangeInstance& instance, int r, int c,
                  const QString& v) {
    const QStringList texts = {FieldText(instance.guid, 38), QString::number(instance.orgId),
                               instance.periodText,          QString::number(Razdel1TrepId),
                               QString::number(r),           QString::number(c),
                               FieldText(v, VWidth)};
    table.append();
    for (int i = 0; i < texts.size(); ++i) {
        table.setFieldValue(ExchangeFileFields()[i].name, texts[i]);
    }
    table.post();
    Meant << texts;
}

// The language driver mark of a dBase file written in Windows-1251 (byte 29 of its header).
constexpr uchar AnsiLanguageDriver = 0xC9;

QString FieldLayoutDifference(const DbfTable& file) {
    const QList<DbfTable::FieldDef> fields = file.fields();
    const QList<DbfTable::FieldDef>& expected = ExchangeFileFields();
    const auto text = [](const QList<DbfTable::FieldDef>& list) {
        QStringList parts;
        for (const DbfTable::FieldDef& field : list) {
            parts << QStringLiteral("%1 %2(%3)")
                         .arg(field.name, QString(QChar(field.type)), QString::number(field.width));
        }
        return parts.join(", ");
    };
    return text(fields) == text(expected)
               ? QString()
               : "поля файла " + text(fields) + " вместо " + text(expected);
}

// What the finished file at `path` holds that differs from the records meant: the field
// layout, the code page mark, the number of records or the first record and field that
// differ; the empty text when it holds exactly what was meant.
QString ExchangeFileDifference(const QString& path, const QList<QStringList>& meant) {
    QFile bytes(path);
    QString reason;
    if (!OpenRegularFile(bytes, QIODevice::ReadOnly, &reason)) {
        return "файл не читается: " + reason;
    }
    const QByteArray header = bytes.read(32);
    bytes.close();
    if (header.size() < 32 || uchar(header[29]) != AnsiLanguageDriver) {
        return QStringLiteral("отметка кодовой страницы %1 вместо %2 (Windows-1251)")
            .arg(header.size() < 32 ? 0 : uchar(header[29]))
            .arg(AnsiLanguageDriver);
    }
    try {
        DbfTable file;
        file.setOemTranslate(false);
        file.open(path);
        if (const QString layout = FieldLayoutDifference(file); !layout.isEmpty()) {
            return layout;
        }
        if (file.recCount() != meant.size()) {
            return QStringLiteral("записей %1 вместо %2").arg(file.recCount()).arg(meant.size());
        }
        int record = 0;
        for (file.first(); !file.eof(); file.next(), ++record) {
            for (int i = 0; i < ExchangeFileFields().size(); ++i) {
                const QString name = ExchangeFileFields()[i].name;
                // dBase keeps no blanks after a character field's text, nor before a number
                const QString read = file.fieldAsString(name).trimmed();
                const QString written = meant[record][i].trimmed();
                if (read != written) {
                    return QStringLiteral("запись %1, поле %2: «%3» вместо «%4»")
                        .arg(QString::number(record + 1), name, read, written);
                }
            }
        }
        if (record != meant.size()) {
            return QStringLiteral("прочитано записей %1 вместо %2").arg(record).arg(meant.size());
        }
    } catch (const DbfError& e) {
        return e.text();
    }
    return QString();
}

} // namespace

const QList<DbfTable::FieldDef>& ExchangeFileFields() {
    static const QList<DbfTable::FieldDef> fields = {
        {"GUID", 'C', 38, 0}, {"ORG_ID", 'N', 4, 0}, {"DB", 'D', 8, 0},    {"TREP_ID", 'N', 4, 0},
        {"R", 'N', 3, 0},     {"C", 'N', 3, 0},      {"V", 'C', VWidth, 0}};
    return fields;
}

std::function<void(const QString&)> BeforeExchangeFileReadBack;

QString ExchangeFileName(const QString& periodText, int orgId) {
    // yyyymmdd from dd.mm.yyyy
    const QString period = periodText.mid(6, 4) + periodText.mid(3, 2) + periodText.mid(0, 2);
    return "FRP" + QString::number(orgId).rightJustified(3, u'0') + period + ".dbf";
}

QString ExchangeFilePath(const QString& periodText, int orgId) {
    return ProgramFolder() + "/out/" + ExchangeFileName(periodText, orgId);
}

QString ExchangeWritingPath(const QString& path) {
    return Writing && Writing->path() == path ? Writing->writingPath() : QString();
}

QString CreateFileRazdel1(const QString& periodText, int orgId) {
    const QString path = ExchangeFilePath(periodText, orgId);
    Writing = std::make_unique<TSafeFile>(path);
    // What a write killed part-way left behind; a write still running keeps its file.
    Writing->removeLeftovers();
    Writing->prepareForWriter();
    try {
        DbfTable table;
        table.setOemTranslate(false);
        table.create(Writing->writingPath(), ExchangeFileFields());
        Writing->lock();
        table.finish();
        table.open(Writing->writingPath());
        table.close();
        return path;
    } catch (const DbfError& e) {
        Writing.reset();
        const QString text = "Ошибка создания файла " + path + " : " + e.text();
        ShowAndLog(text, QString(), ShowFlag);
        WriteLog(ProgramPath(MainLogName), text, LongLogLines);
        return QString();
    }
}

void OpenExchangeFile(DbfTable& table, const QString& path) {
    Meant.clear();
    table.close();
    table.setOemTranslate(false);
    table.open(ExchangeWritingPath(path));
}

bool AppendRazdel1Instance(DbfTable& table, IbDatabase& database,
                           const Razdel1ExchangeInstance& instance, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    IbQuery query;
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
    if (!ReadCells(database, instance.guid, cells, &failure)) {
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
    TSafeFile& file = WritingOf(path);
    const auto fail = [&](const QString& text) {
        Writing.reset();
        if (error) {
            *error = text;
        }
        return false;
    };
    // Only a file that reached the disk whole takes the place of the earlier one.
    try {
        table.finish();
    } catch (const DbfError& e) {
        return fail(e.text());
    }
    // What reached the disk is read back before it is put in place: a file that differs
    // from what was meant goes nowhere.
    if (BeforeExchangeFileReadBack) {
        BeforeExchangeFileReadBack(file.writingPath());
    }
    if (const QString difference = ExchangeFileDifference(file.writingPath(), Meant);
        !difference.isEmpty()) {
        file.abandon();
        return fail("Файл " + path +
                    " не создан: прочитанный после записи, он отличается от записанного (" +
                    difference + ").");
    }
    if (!file.commit()) {
        if (file.failedStep() == TSafeFile::Step::Rename) {
            return fail("Не удалось переименовать файл " + file.writingPath() + " в " + path +
                        ": " + file.reason());
        }
        return fail("Не удалось записать файл " + file.writingPath() + ": " + file.reason());
    }
    Writing.reset();
    return true;
}

void AbandonExchangeFile(DbfTable& table, const QString& path) {
    table.close();
    WritingOf(path).abandon();
    Writing.reset();
}

bool ReadExchangeFileForms(const QString& path, Razdel1FileForms& forms) {
    forms = Razdel1FileForms();
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    try {
        DbfTable file;
        file.setOemTranslate(false);
        file.open(path);
        for (const char* field : {"GUID", "R", "C", "V"}) {
            if (!file.hasField(field)) {
                return false;
            }
        }
        for (file.first(); !file.eof(); file.next()) {
            if (file.fieldAsInteger("R") == 0 && file.fieldAsInteger("C") == 1) {
                forms.guids << file.fieldAsString("GUID").trimmed();
                forms.smoIds << int(file.fieldAsInteger("V"));
            }
        }
        file.close();
    } catch (const DbfError&) {
        forms = Razdel1FileForms();
        return false;
    }
    return true;
}

QString ExchangeFileBase(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
}

int PackExchangeFile(const QString& path, QString* refusal) {
    const ArchiverChoice archiver = ChooseArchiver();
    if (!archiver.refusal.isEmpty()) {
        if (refusal) {
            *refusal = archiver.refusal;
        }
        return -99;
    }
    const QString base = ExchangeFileBase(path);
    // The archiver adds to an archive that exists; an earlier month's archive of the same
    // name must not be left beside the new file either (its copy stays in the archive).
    QFile::remove(base + ".rar");
    return RunAndWait('"' + archiver.run + '"', "a -ep1 \"" + base + "\" \"" + path + "\"", true,
                      1);
}

bool UnpackExchangeFile(const QString& archive, const QString& folder) {
    const ArchiverChoice archiver = ChooseArchiver();
    if (!archiver.refusal.isEmpty()) {
        ShowAndLog(archiver.refusal, MainLogName, LogFlag);
        return false;
    }
    return RunProgramAndWait(archiver.run,
                             {"e", "-inul", "-o+", "-y", archive, QDir(folder).path() + "/"},
                             true) == 0;
}

QString ArchiverMissingAdvice() {
    return "Архиватор " + ArchiverProgram() +
           " не найден или не запускается. Установите пакет rar из раздела non-free Debian "
           "(sudo apt-get install rar) или положите rar от RARLAB в папку программы " +
           ExecutableFolder() +
           ", либо отключите упаковку: \"Сервис\" / \"Настройки\", флажок \"Упаковывать "
           "выходной файл в архив?\".";
}

Razdel1SendOptions Razdel1SendOptions::OneForm(bool pack, QWidget* owner) {
    Razdel1SendOptions options;
    options.announceFile = true;
    options.pack = pack;
    options.markSent = true;
    options.owner = owner;
    return options;
}

Razdel1SendOptions Razdel1SendOptions::Month(bool pack, QWidget* owner) {
    Razdel1SendOptions options;
    options.kind = Razdel1FileKind::Month;
    options.nameFileInFailures = true;
    options.logFormsFound = true;
    options.pack = pack;
    // Unpacked, the DBF file itself is what goes to the fund: it is named as one form's is.
    options.announceFile = !pack;
    options.announcePackedFile = true;
    options.packedFileReplacesDbf = true;
    options.owner = owner;
    return options;
}

namespace {

// The name of an insurance company for a question; its code when it cannot be read.
QString CompanyName(IbDatabase& database, int smoId) {
    IbQuery query;
    QString name;
    if (RunRazdel1Query(database, query, {"select name from smo where smo_id = :SMO_ID", {smoId}},
                        nullptr)) {
        if (!query.eof()) {
            name = query.field(0).asString().trimmed();
        }
        query.close();
    }
    return name.isEmpty() ? "код " + QString::number(smoId) : name;
}

// The question to ask before the send replaces what a send of the other kind left in "out";
// the empty text when there is nothing to ask.
QString ReplaceQuestion(IbDatabase& database, const QString& path,
                        const QList<Razdel1ExchangeInstance>& forms,
                        const Razdel1SendOptions& options) {
    const bool month = options.kind == Razdel1FileKind::Month;
    const QString replaceWith = month ? "Заменить его сводным отчетом за месяц по всем СМО?"
                                      : "Заменить его отчетом одной СМО?";
    Razdel1FileForms present;
    QString file = path;
    if (!QFileInfo(path).isFile()) {
        // A packed summary leaves only its archive in "out", which a packing send replaces:
        // the forms it holds are read from the file unpacked into a folder of its own.
        const QString archive = ExchangeFileBase(path) + ".rar";
        const QTemporaryDir unpacked;
        if (!options.pack || !QFileInfo(archive).isFile() || !unpacked.isValid() ||
            !UnpackExchangeFile(archive, unpacked.path()) ||
            !ReadExchangeFileForms(unpacked.filePath(QFileInfo(path).fileName()), present)) {
            return QString();
        }
        file = archive;
    } else if (!ReadExchangeFileForms(path, present)) {
        return QString();
    }
    QSet<QString> sent;
    for (const Razdel1ExchangeInstance& form : forms) {
        sent.insert(form.guid);
    }
    const QSet<QString> held(present.guids.cbegin(), present.guids.cend());
    const bool heldMonth = held.size() > 1;
    if (present.guids.isEmpty() || heldMonth == month || held == sent) {
        return QString();
    }
    if (heldMonth) {
        return "Файл " + file + " уже содержит сводный отчет за месяц (отчеты " +
               QString::number(held.size()) + " СМО). " + replaceWith;
    }
    return "Файл " + file + " уже содержит отчет одной СМО (" +
           CompanyName(database, present.smoIds.first()) + "). " + replaceWith;
}

const char* const NotMarkedSent = ". Отчетная форма не отмечена как отправленная.";

void Announce(const Razdel1SendOptions& options, const QString& text) {
    UserInteraction().showMessage(options.owner, "Сообщение", text, Interaction::Icon::Information);
}

// The forms into the file of `path`, which is complete in "out" afterwards; false after
// showing and logging why not (an earlier file of the name then stays).
bool WriteForms(DbfTable& table, IbDatabase& database, const QString& path,
                const QString& periodText, const QList<Razdel1ExchangeInstance>& forms,
                const Razdel1SendOptions& options) {
    const auto fail = [&](const char* named, const QString& reason) {
        // Nothing is archived, packed or marked; an earlier file of the name stays.
        AbandonExchangeFile(table, path);
        ShowAndLogFailure(options.nameFileInFailures ? named + path + " : " + reason : reason,
                          LongLogLines, options.owner);
        return false;
    };
    try {
        OpenExchangeFile(table, path);
    } catch (const DbfError& e) {
        return fail("Ошибка создания файла ", e.text());
    }
    if (options.logFormsFound) {
        WriteLog(ProgramPath(MainLogName),
                 "Данные за отчетную дату : " + periodText +
                     " обнаружены. Формируем отчетный файл.",
                 ShortLogLines);
    }
    QString error;
    for (const Razdel1ExchangeInstance& form : forms) {
        if (!AppendRazdel1Instance(table, database, form, &error)) {
            return fail("Ошибка записи файла ", error);
        }
    }
    if (!CompleteExchangeFile(table, path, &error)) {
        return fail("Ошибка записи файла ", error);
    }
    return true;
}

// The written file's copy into the outgoing archive, announced as the options say.
bool ArchiveWritten(const QString& path, const Razdel1SendOptions& options) {
    const QString created = "Файл " + path + " создан.";
    if (!options.announceFile) {
        WriteLog(ProgramPath(MainLogName), created, ShortLogLines);
    }
    QString error;
    if (!ArchiveOutgoing(path, &error)) {
        ShowAndLogFailure("Файл " + path + " создан, но его копия в архив не записана: " + error +
                              (options.markSent ? NotMarkedSent : ""),
                          LongLogLines, options.owner);
        return false;
    }
    if (options.announceFile) {
        Announce(options, "Файл " + path + " создан. Нажмите любую клавишу...");
        WriteLog(ProgramPath(MainLogName), created, ShortLogLines);
    }
    return true;
}

bool ArchivePacked(const QString& base, const Razdel1SendOptions& options) {
    QString error;
    // skipped when there is no archive
    if (!ArchiveOutgoing(base + ".rar", &error)) {
        ShowAndLogFailure("Копия архива " + base + ".rar не записана: " + error +
                              (options.markSent ? NotMarkedSent : ""),
                          LongLogLines, options.owner);
        return false;
    }
    return true;
}

// Packs the written file and copies the archive; false when the copy could not be written.
bool PackWritten(const QString& path, const Razdel1SendOptions& options, int& code) {
    const QString base = ExchangeFileBase(path);
    QString refusal;
    code = PackExchangeFile(path, &refusal);
    if (code == 0) {
        if (options.announcePackedFile) {
            Announce(options, "Файл " + base + ".rar" + " создан. Нажмите любую клавишу...");
        }
        WriteLog(ProgramPath(MainLogName), "Запакованный файл создан успешно.", NoticeLogLines);
        if (options.packedFileReplacesDbf) {
            if (!ArchivePacked(base, options)) {
                return false;
            }
            // What goes to the fund is the archive; the DBF file keeps its dated copy.
            QFile::remove(path);
        }
    } else {
        QString text = "Ошибка запаковки файла " + base + ", код ошибки " + QString::number(code);
        if (!refusal.isEmpty()) {
            text += "\n" + refusal;
        } else if (code == -99) {
            text += "\n" + ArchiverMissingAdvice();
        }
        // The DBF file is then all the user has to send: where it is is said.
        if (options.packedFileReplacesDbf) {
            text += "\nНеупакованный файл сохранен: " + path;
        }
        ShowAndLogFailure(text, ShortLogLines, options.owner);
    }
    return options.packedFileReplacesDbf || ArchivePacked(base, options);
}

} // namespace

Razdel1SendOutcome SendRazdel1Forms(DbfTable& table, IbDatabase& database,
                                    const QString& periodText, int orgId,
                                    const QList<Razdel1ExchangeInstance>& forms,
                                    const Razdel1SendOptions& options) {
    Razdel1SendOutcome outcome;
    const QString question =
        ReplaceQuestion(database, ExchangeFilePath(periodText, orgId), forms, options);
    if (!question.isEmpty() &&
        UserInteraction().ask(options.owner, "Подтверждение", question, Interaction::Icon::Question,
                              {Interaction::Button::Yes, Interaction::Button::No}) !=
            Interaction::Button::Yes) {
        outcome.declined = true;
        return outcome;
    }
    outcome.path = CreateFileRazdel1(periodText, orgId);
    if (outcome.path.isEmpty() ||
        !WriteForms(table, database, outcome.path, periodText, forms, options)) {
        return outcome;
    }
    outcome.written = true;
    if (options.written) {
        options.written();
    }
    // The forms count as sent only when the file and its archive copies are all written.
    if (!ArchiveWritten(outcome.path, options)) {
        return outcome;
    }
    if (options.pack) {
        int code = 0;
        const bool copied = PackWritten(outcome.path, options, code);
        outcome.packCode = code;
        if (!copied) {
            return outcome;
        }
    }
    outcome.archived = true;
    if (options.markSent) {
        // Sent, whether or not the packing succeeded; committed keeping the transaction's
        // context so that an open grid's table stays open.
        outcome.marked = true;
        for (const Razdel1ExchangeInstance& form : forms) {
            Razdel1Failure failure;
            if (!MarkInstanceSent(database, form.guid, &failure)) {
                ShowAndLog(failure.queryMessage(), QueryLogName, LogFlag, options.owner);
                outcome.marked = false;
            }
        }
    }
    outcome.setOutcome(Outcome::success());
    return outcome;
}

Razdel1SendOutcome SendRazdel1Form(DbfTable& table, IbDatabase& database,
                                   const Razdel1ExchangeInstance& form,
                                   const Razdel1SendOptions& options) {
    Razdel1SendOutcome outcome;
    const Razdel1Check check = CheckRazdel1Form(database, form.guid);
    if (check.readFailed) {
        ShowFailure(check, options.owner);
        return outcome;
    }
    Razdel1Failure failure;
    if (!RecordFirstCheck(database, form.guid, check, &failure)) {
        // the file is not held back by a status that could not be written
        WriteLog(ProgramPath(MainLogName), failure.queryMessage(), LongLogLines);
    }
    if (check.failed() &&
        UserInteraction().ask(
            options.owner, "Подтверждение",
            "Отчет не прошел проверку: " + check.text() + "\nВсе равно записать его в файл?",
            Interaction::Icon::Question,
            {Interaction::Button::Yes, Interaction::Button::No}) != Interaction::Button::Yes) {
        outcome.declined = true;
        return outcome;
    }
    return SendRazdel1Forms(table, database, form.periodText, form.orgId, {form}, options);
}
