#include "SentArchive_unit.h"

#include "DbfTable.h"
#include "ExchangeFile_unit.h"
#include "IbDatabase.h"
#include "IbQuery.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "Razdel1_unit.h"
#include "SafeFile_unit.h"
#include "Strings_unit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

namespace {

// The length test makes the folder name match the zero-padded layout: for a month (2 digits, 1 to
// 12) "05" passes, while "5" fails on length and "13" on range. A name that is not a number fails
// through `ok`.
bool IsNumberName(const QString& name, int digits, int low, int high) {
    bool ok = false;
    const int value = name.toInt(&ok);
    return ok && name.size() == digits && value >= low && value <= high;
}

QStringList NumberFolders(const QDir& dir, int digits, int low, int high) {
    QStringList names;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (IsNumberName(name, digits, low, high)) {
            names << name;
        }
    }
    return names;
}

// The files of one dated folder, a packed copy joined to the DBF file of its name.
void AddDayFiles(const QDir& dir, ArchiveDirection direction, const QDate& day,
                 QList<TArchivedFile>& files) {
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    QHash<QString, int> dbfByBase;
    QList<QFileInfo> packed;
    for (const QFileInfo& entry : entries) {
        // A copy still being written carries this ending and must not be offered as an archived
        // file.
        if (entry.fileName().endsWith(QLatin1String(".part"))) {
            continue;
        }
        if (entry.suffix().compare(QLatin1String("rar"), Qt::CaseInsensitive) == 0) {
            packed << entry;
            continue;
        }
        TArchivedFile file;
        file.path = entry.filePath();
        file.direction = direction;
        file.day = day;
        file.modified = entry.lastModified();
        if (entry.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0) {
            // The index is taken before the append, so it is the place this file is about to get.
            // An index stays right when the list grows and moves its elements, which a pointer
            // would not. The key is in lower case, so "A.DBF" still pairs with "a.rar".
            dbfByBase.insert(entry.completeBaseName().toLower(), int(files.size()));
        }
        files << file;
    }
    for (const QFileInfo& entry : packed) {
        const auto dbf = dbfByBase.constFind(entry.completeBaseName().toLower());
        if (dbf != dbfByBase.cend()) {
            files[*dbf].packedPath = entry.filePath();
            continue;
        }
        // With no DBF file to join, the packed copy becomes an entry of its own: its path is the
        // archive and packedPath stays empty.
        files << TArchivedFile{entry.filePath(), QString(), direction, day, entry.lastModified()};
    }
}

void AddDirection(const QString& root, ArchiveDirection direction, QList<TArchivedFile>& files) {
    const QDir rootDir(root);
    for (const QString& year : NumberFolders(rootDir, 4, 1, 9999)) {
        const QDir yearDir(rootDir.filePath(year));
        for (const QString& month : NumberFolders(yearDir, 2, 1, 12)) {
            const QDir monthDir(yearDir.filePath(month));
            for (const QString& dayName : NumberFolders(monthDir, 2, 1, 31)) {
                const QDate day(year.toInt(), month.toInt(), dayName.toInt());
                // The folder ranges check each number alone, so 2023/02/30 gets this far; the date
                // check drops it because February has no such day.
                if (day.isValid()) {
                    AddDayFiles(QDir(monthDir.filePath(dayName)), direction, day, files);
                }
            }
        }
    }
}

// The code page a DBF file says its letters are in: the language driver byte of its header
// (38 and 101 DOS Russian, 201 and 87 Windows Russian); a file without one is taken as
// `oemByDefault` says.
bool FileIsOem(const QString& path, bool oemByDefault) {
    QFile file(path);
    if (!OpenRegularFile(file, QIODevice::ReadOnly)) {
        return oemByDefault;
    }
    const QByteArray header = file.read(30);
    if (header.size() < 30) {
        return oemByDefault;
    }
    switch (static_cast<unsigned char>(header[29])) {
    case 38:
    case 101:
        return true;
    case 201:
    case 87:
        return false;
    default:
        return oemByDefault;
    }
}

// Extra fields do not matter, only that each of the names is present. Field types are not looked
// at, so this is a looser test than ExchangeLayoutProblem.
bool HasFields(const DbfTable& table, const QStringList& names) {
    return std::all_of(names.cbegin(), names.cend(),
                       [&](const QString& name) { return table.hasField(name); });
}

// The names are taken once from the shared field list and kept for later calls, so recognising an
// exchange file follows any change to that list.
const QStringList& ExchangeFields() {
    static const QStringList fields = [] {
        QStringList names;
        for (const DbfTable::FieldDef& field : ExchangeFileFields()) {
            names << field.name;
        }
        return names;
    }();
    return fields;
}

// Counts all records, headers included, and collects one company per header record (R 0, C 1).
// Headers with V 5, 7 and 12 give smoIds 5, 7, 12 and the kind Month; a single header gives Form.
// Without a header the kind stays Unknown although the count is filled in.
void SummariseExchange(DbfTable& table, TArchivedFileSummary& summary) {
    summary.records = 0;
    for (table.first(); !table.eof(); table.next()) {
        ++summary.records;
        if (table.fieldAsInteger("R") != 0 || table.fieldAsInteger("C") != 1) {
            continue;
        }
        // An empty list means this is the first header, so the organisation and period shown are
        // those of the first form; later headers add only their company. The append must therefore
        // come after this test.
        if (summary.smoIds.isEmpty()) {
            summary.organisation = QString::number(table.fieldAsInteger("ORG_ID"));
            summary.period = PeriodCaption(table.fieldAsString("DB"));
        }
        summary.smoIds << int(table.fieldAsInteger("V"));
    }
    if (!summary.smoIds.isEmpty()) {
        summary.kind = summary.smoIds.size() > 1 ? ArchivedFileKind::Month : ArchivedFileKind::Form;
    }
}

// Organisation types are listed once each, in order of first appearance, and the period is the
// earliest readable date. Versions from 01.01.2013 and 01.03.2015 give "с 01.01.2013"; dates that
// do not parse are ignored, and if none parses the period stays empty.
void SummariseTemplateVersions(DbfTable& table, TArchivedFileSummary& summary) {
    summary.kind = ArchivedFileKind::TemplateVersions;
    summary.records = 0;
    QList<QDate> days;
    for (table.first(); !table.eof(); table.next()) {
        ++summary.records;
        const int type = int(table.fieldAsInteger("OTYPE"));
        if (!summary.orgTypes.contains(type)) {
            summary.orgTypes << type;
        }
        const QDate day =
            QDate::fromString(table.fieldAsString("DB"), QStringLiteral("dd.MM.yyyy"));
        if (day.isValid()) {
            days << day;
        }
    }
    if (!days.isEmpty()) {
        summary.period =
            QStringLiteral("с ") +
            std::min_element(days.cbegin(), days.cend())->toString(QStringLiteral("dd.MM.yyyy"));
    }
}

int CountRecords(DbfTable& table) {
    int count = 0;
    for (table.first(); !table.eof(); table.next()) {
        ++count;
    }
    return count;
}

// Tells the kind by the fields a table has, not by its name; the first matching set wins. The name
// only settles the code page when the header does not: files starting with FRP default to Windows
// letters, others to DOS.
void SummariseDbf(const QString& path, TArchivedFileSummary& summary) {
    const bool exchangeName =
        QFileInfo(path).fileName().startsWith(QLatin1String("FRP"), Qt::CaseInsensitive);
    DbfTable table;
    // The translation is chosen before the table is opened, from a separate short read of the
    // header.
    table.setOemTranslate(FileIsOem(path, !exchangeName));
    table.open(path);
    if (HasFields(table, ExchangeFields())) {
        SummariseExchange(table, summary);
    } else if (HasFields(table, {"TREP_ID", "OTYPE", "DB", "TROWS", "TCOLS"})) {
        SummariseTemplateVersions(table, summary);
    } else if (HasFields(table, {"TREP_ID", "R", "C", "D", "SEND"})) {
        summary.kind = ArchivedFileKind::TemplateCells;
        summary.records = CountRecords(table);
    } else if (HasFields(table, {"NPP", "NAME", "NPPPREV"})) {
        summary.kind = ArchivedFileKind::LpuDirectory;
        summary.records = CountRecords(table);
    } else if (HasFields(table, {"NPP", "NAME", "PRIZN_OLD"})) {
        summary.kind = ArchivedFileKind::SmoDirectory;
        summary.records = CountRecords(table);
    } else {
        // A readable table of no known layout stays Unknown but still gets its record count, which
        // sets it apart from an unreadable file with -1.
        summary.records = CountRecords(table);
    }
    table.close();
}

QString NotExchange(const QString& path, const QString& why) {
    return "Файл " + path + " не является файлом обмена с ВТКУ: " + why;
}

// The fields of an exchange file with the types the reader takes them as.
QString ExchangeLayoutProblem(const DbfTable& table) {
    QStringList missing;
    QStringList wrong;
    for (const DbfTable::FieldDef& field : ExchangeFileFields()) {
        if (!table.hasField(field.name)) {
            missing << field.name;
        } else if (table.fieldType(field.name) != field.type) {
            wrong << QStringLiteral("%1 типа %2 вместо %3")
                         .arg(field.name, QChar(table.fieldType(field.name)), QChar(field.type));
        }
    }
    if (!missing.isEmpty()) {
        return "нет " + QString(missing.size() > 1 ? "полей " : "поля ") + missing.join(", ");
    }
    if (!wrong.isEmpty()) {
        return "поле " + wrong.join(", поле ");
    }
    return QString();
}

// Reads the forms of a DBF file; the empty text, or what makes it no exchange file.
QString ReadExchangeForms(const QString& path, QList<TExchangeForm>& forms) {
    DbfTable table;
    table.setOemTranslate(FileIsOem(path, false));
    table.open(path);
    const QString layout = ExchangeLayoutProblem(table);
    if (!layout.isEmpty()) {
        return layout;
    }
    for (table.first(); !table.eof(); table.next()) {
        const int row = int(table.fieldAsCode("R"));
        const int column = int(table.fieldAsCode("C"));
        const QString guid = table.fieldAsString("GUID").trimmed();
        // Only the pair R 0, C 1 is a header. A record with R 0 and another C is kept as an
        // ordinary cell.
        if (row == 0 && column == 1) {
            TExchangeForm form;
            form.guid = guid;
            form.orgId = int(table.fieldAsCode("ORG_ID"));
            form.period =
                QDate::fromString(table.fieldAsString("DB"), QStringLiteral("dd.MM.yyyy"));
            form.smoId = int(table.fieldAsCode("V"));
            forms << form;
            continue;
        }
        if (forms.isEmpty()) {
            return QStringLiteral(
                       "запись %1 стоит перед первой записью заголовка отчета (R 0, C 1)")
                .arg(table.recNo());
        }
        // The GUID ties a cell to its header, so a record that strayed from another form is
        // refused rather than added to the wrong one. Both sides were trimmed when read, so
        // padding does not count as a difference.
        if (guid != forms.last().guid) {
            return QStringLiteral("запись %1 относится к отчету %2, а не к отчету %3 своего "
                                  "заголовка")
                .arg(QString::number(table.recNo()), guid, forms.last().guid);
        }
        forms.last().cells << TExchangeCell{row, column, table.fieldAsString("V")};
    }
    table.close();
    if (forms.isEmpty()) {
        return QStringLiteral("в нем нет ни одной записи заголовка отчета (R 0, C 1)");
    }
    return QString();
}

bool IsPacked(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("rar"), Qt::CaseInsensitive) == 0;
}

QString CopyFailure(const QString& file, const QString& folder, const QString& reason) {
    return "Ошибка копирования файла " + file + " в папку " + folder + ": " + reason;
}

// Copies `source` to `target` through a temporary file beside it; the empty text or the reason.
QString CopyThroughTemporary(const QString& source, const QString& target) {
    QFile in(source);
    QString reason;
    if (!OpenRegularFile(in, QIODevice::ReadOnly, &reason)) {
        return reason;
    }
    TSafeFile out(target);
    if (!out.create()) {
        return out.reason();
    }
    QString readError;
    if (!out.writeFrom(in, readError)) {
        return readError.isEmpty() ? out.reason() : readError;
    }
    if (!out.commit()) {
        return out.reason();
    }
    return QString();
}

// Canonical paths resolve links and "..", so a folder reached by a roundabout route is still
// recognised. They are empty for a path that does not exist, and the answer is then false. The
// added slash keeps "/p/arh2" from counting as inside "/p/arh".
bool InsideFolder(const QString& path, const QString& folder) {
    const QString inner = QFileInfo(path).canonicalFilePath();
    const QString outer = QFileInfo(folder).canonicalFilePath();
    return !inner.isEmpty() && !outer.isEmpty() &&
           (inner == outer || inner.startsWith(outer + u'/'));
}

} // namespace

QString TArchivedFile::name() const {
    return QFileInfo(path).fileName();
}

QList<TArchivedFile> FindArchivedFiles(const QString& programFolder) {
    QList<TArchivedFile> files;
    AddDirection(programFolder + QStringLiteral("/arh/out"), ArchiveDirection::Outgoing, files);
    AddDirection(programFolder + QStringLiteral("/arh/in"), ArchiveDirection::Incoming, files);
    // Entries equal in day, time and name keep the order they were added in, so the outgoing one
    // comes before the incoming one.
    std::stable_sort(files.begin(), files.end(),
                     [](const TArchivedFile& a, const TArchivedFile& b) {
                         if (a.day != b.day) {
                             return a.day > b.day;
                         }
                         if (a.modified != b.modified) {
                             return a.modified > b.modified;
                         }
                         return a.name() < b.name();
                     });
    return files;
}

QString ArchivedFileKindText(ArchivedFileKind kind) {
    switch (kind) {
    case ArchivedFileKind::Form:
        return QStringLiteral("Отчетная форма");
    case ArchivedFileKind::Month:
        return QStringLiteral("Сводный отчет за месяц");
    case ArchivedFileKind::TemplateVersions:
        return QStringLiteral("Шаблон отчета (версии)");
    case ArchivedFileKind::TemplateCells:
        return QStringLiteral("Шаблон отчета (ячейки)");
    case ArchivedFileKind::LpuDirectory:
        return QStringLiteral("Справочник ЛПУ");
    case ArchivedFileKind::SmoDirectory:
        return QStringLiteral("Справочник СМО");
    case ArchivedFileKind::Packed:
        return QStringLiteral("Упакованный файл");
    case ArchivedFileKind::Unknown:
        break;
    }
    return QStringLiteral("неизвестный файл");
}

// Does not throw DbfError: a list with a damaged file in it can still be shown. A packed copy is
// not unpacked for this; it gets only its kind, and its record count stays -1.
TArchivedFileSummary ReadArchivedFileSummary(const QString& path) {
    TArchivedFileSummary summary;
    if (IsPacked(path)) {
        summary.kind = ArchivedFileKind::Packed;
        return summary;
    }
    try {
        SummariseDbf(path, summary);
    } catch (const DbfError&) {
        // The error may come halfway through the records, so the partly filled summary is dropped
        // in favour of the defaults: Unknown, with -1 records.
        summary = TArchivedFileSummary();
    }
    return summary;
}

Outcome ReadExchangeFileContent(const QString& path, TExchangeFileContent& content) {
    content = TExchangeFileContent();
    content.path = path;
    content.dbf = path;
    const auto refuse = [&](const QString& why) {
        content.forms.clear();
        return Outcome::failure(NotExchange(path, why), ShortLogLines);
    };
    if (!QFileInfo(path).isFile()) {
        return refuse(QStringLiteral("файла нет"));
    }
    QTemporaryDir unpacked;
    if (IsPacked(path)) {
        if (!unpacked.isValid() || !UnpackExchangeFile(path, unpacked.path())) {
            return refuse(QStringLiteral("архиватор не смог распаковать его (") +
                          ArchiverProgram() + ")");
        }
        const QStringList inside = QDir(unpacked.path()).entryList(QDir::Files);
        if (inside.size() != 1) {
            return refuse(QStringLiteral("в архиве должен быть один файл DBF, а в нем %1")
                              .arg(inside.size()));
        }
        content.dbf = QDir(unpacked.path()).filePath(inside.first());
    }
    try {
        const QString problem = ReadExchangeForms(content.dbf, content.forms);
        if (!problem.isEmpty()) {
            return refuse(problem);
        }
    } catch (const DbfError& error) {
        return refuse(error.text());
    }
    if (IsPacked(path)) {
        content.dbf = path + " (" + QFileInfo(content.dbf).fileName() + ")";
    }
    return Outcome::success();
}

// The three queries are independent: one that fails leaves only its own table empty and the next
// still runs. Failures are not passed on, as callers fall back to bare numbers. The one query
// object is closed after each result before it is used again.
TArchiveNames ReadArchiveNames(IbDatabase& database) {
    TArchiveNames names;
    if (!database.connected()) {
        return names;
    }
    Razdel1Failure failure;
    IbQuery query;
    if (RunRazdel1Query(database, query, {"select smo_id, name from smo", {}}, &failure)) {
        for (query.first(); !query.eof(); query.next()) {
            names.companies.insert(int(query.field(0).asInteger()), query.field(1).asString());
        }
        query.close();
    }
    if (RunRazdel1Query(database, query, {"select id, name from type_org", {}}, &failure)) {
        for (query.first(); !query.eof(); query.next()) {
            names.orgTypes.insert(int(query.field(0).asInteger()),
                                  query.field(1).asString().trimmed());
        }
        query.close();
    }
    if (RunRazdel1Query(database, query, TemplateCellsStatement(), &failure)) {
        for (query.first(); !query.eof(); query.next()) {
            const int row = int(query.field(0).asInteger());
            const int column = int(query.field(1).asInteger());
            const QString text = query.field(2).asString().trimmed();
            // Columns 1 and 2 carry the name and the number of a line; cells of other columns are
            // passed over.
            if (column == 1) {
                names.lineNames.insert(row, text);
            } else if (column == 2) {
                names.lineNumbers.insert(row, text);
            }
        }
        query.close();
    }
    return names;
}

// A row absent from the template and a row with a blank number are treated alike, since the lookup
// gives an empty text for both. Row 14 then becomes "12" (14 - 2, padded to two digits), and row 2
// becomes "стр. формы 2".
QString ArchiveLineText(int row, const TArchiveNames& names) {
    const QString number = names.lineNumbers.value(row);
    if (!number.isEmpty()) {
        return number;
    }
    if (row >= 3) {
        return QStringLiteral("%1").arg(row - 2, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("стр. формы %1").arg(row);
}

QString ArchiveCompanyText(int smoId, const TArchiveNames& names) {
    const QString name = names.companies.value(smoId).trimmed();
    return name.isEmpty() ? QString::number(smoId) : QString::number(smoId) + u' ' + name;
}

QString SendingName(const QString& archivedPath) {
    const QFileInfo info(archivedPath);
    // The mark is recognised only at the very end of the base name, so similar digits in the
    // middle stay. The extension is split off first and put back, so a ".rar" copy keeps its own;
    // a name without a mark comes back unchanged.
    static const QRegularExpression timeMark(QStringLiteral("_\\d\\d-\\d\\d-\\d\\d(_\\d+)?$"));
    QString base = info.completeBaseName();
    base.remove(timeMark);
    return info.suffix().isEmpty() ? base : base + u'.' + info.suffix();
}

TArchiveCopyOutcome CopyArchivedFile(const TArchivedFile& file, const QString& folder,
                                     QWidget* owner) {
    TArchiveCopyOutcome outcome;
    const auto fail = [&](const QString& source, const QString& reason) {
        outcome.fail(CopyFailure(source, folder, reason), ShortLogLines);
        return outcome;
    };
    if (!QFileInfo(folder).isDir()) {
        return fail(file.path, QStringLiteral("нет такой папки"));
    }
    if (InsideFolder(folder, ProgramPath(QStringLiteral("arh")))) {
        return fail(file.path, QStringLiteral("это папка архива; выберите папку вне ") +
                                   ProgramPath(QStringLiteral("arh")));
    }
    QStringList sources{file.path};
    if (!file.packedPath.isEmpty()) {
        sources << file.packedPath;
    }
    QStringList names;
    for (const QString& source : sources) {
        const QString target = QDir(folder).filePath(SendingName(source));
        if (QFileInfo::exists(target)) {
            const QString question = "В папке " + folder + " уже есть файл " +
                                     QFileInfo(target).fileName() + ". Заменить его?";
            if (UserInteraction().ask(owner, QStringLiteral("Подтверждение"), question,
                                      Interaction::Icon::Question,
                                      {Interaction::Button::Yes, Interaction::Button::No}) !=
                Interaction::Button::Yes) {
                outcome.kept << target;
                continue;
            }
        }
        const QString reason = CopyThroughTemporary(source, target);
        if (!reason.isEmpty()) {
            return fail(source, reason);
        }
        outcome.copied << target;
        names << QFileInfo(target).fileName();
    }
    if (!names.isEmpty()) {
        const QString text = "Скопировано в папку " + folder + ": " + names.join(", ");
        WriteLog(ProgramPath(MainLogName), text, ShortLogLines);
        UserInteraction().showMessage(owner, QStringLiteral("Сообщение"), text,
                                      Interaction::Icon::Information);
    }
    return outcome;
}

// The list model.

TArchiveListModel::TArchiveListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The order must match the Column enum, because headerData uses the column number as an index into
// this list.
QStringList TArchiveListModel::titles() {
    return {"Дата", "Направление", "Файл", "Вид", "Организация", "Период", "СМО", "Записей"};
}

// Summaries are keyed by row number, and the same row may mean another file after a new listing,
// so they are cleared together with the list. The reset calls around the change make views drop
// their old indexes.
void TArchiveListModel::load(const QString& programFolder, const TArchiveNames& names) {
    beginResetModel();
    files_ = FindArchivedFiles(programFolder);
    names_ = names;
    summaries_.clear();
    endResetModel();
}

// Reads a file at most once per load, failed reads included, because the default summary is stored
// too. The row must be a valid one. The reference points into the hash, so use it before asking
// for another row or loading again.
const TArchivedFileSummary& TArchiveListModel::summary(int row) const {
    auto found = summaries_.find(row);
    if (found == summaries_.end()) {
        found = summaries_.insert(row, ReadArchivedFileSummary(files_[row].path));
    }
    return *found;
}

int TArchiveListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(files_.size());
}

int TArchiveListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count;
}

QString TArchiveListModel::text(int row, int column) const {
    const TArchivedFile& file = files_[row];
    switch (column) {
    case Date:
        // The time is shown only when the file's modification date agrees with its folder. A file
        // in 2024/05/01 modified on 3 May shows just "01.05.2024", since that time belongs to
        // another day.
        return file.modified.date() == file.day
                   ? file.modified.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                   : file.day.toString(QStringLiteral("dd.MM.yyyy"));
    case Direction:
        return file.direction == ArchiveDirection::Outgoing ? QStringLiteral("отправлен")
                                                            : QStringLiteral("получен");
    case File:
        return file.packedPath.isEmpty()
                   ? file.name()
                   : file.name() + QStringLiteral(" + ") + QFileInfo(file.packedPath).fileName();
    default:
        break;
    }
    // The columns handled above return without opening the file. A new column that needs only
    // names or dates belongs up there, or showing it would read every visible file.
    const TArchivedFileSummary& read = summary(row);
    switch (column) {
    case Kind:
        return ArchivedFileKindText(read.kind);
    case Organisation: {
        // Exchange files have an ORG_ID; template versions have types instead, shown as "3 name",
        // or "тип 3" when the name is unknown. Other kinds give an empty text.
        if (!read.organisation.isEmpty()) {
            return read.organisation;
        }
        QStringList types;
        for (int type : read.orgTypes) {
            const QString name = names_.orgTypes.value(type);
            types << (name.isEmpty() ? "тип " + QString::number(type)
                                     : QString::number(type) + " " + name);
        }
        return types.join(", ");
    }
    case Period:
        return read.period;
    case Companies: {
        QStringList ids;
        for (int id : read.smoIds) {
            ids << QString::number(id);
        }
        return ids.join(", ");
    }
    case Records:
        // A negative count means the records were not read and shows as blank, while an empty
        // table shows "0".
        return read.records < 0 ? QString() : QString::number(read.records);
    }
    return QString();
}

QVariant TArchiveListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return text(index.row(), index.column());
    }
    if (role == Qt::ToolTipRole) {
        if (index.column() == File) {
            return files_[index.row()].path;
        }
        // The cell shows company numbers only; the tooltip adds their names, one company per line.
        if (index.column() == Companies) {
            QStringList shown;
            for (int id : summary(index.row()).smoIds) {
                shown << ArchiveCompanyText(id, names_);
            }
            return shown.join('\n');
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == Records) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant TArchiveListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && section >= 0 &&
        section < Count) {
        return titles()[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The cells of one form.

TExchangeFormModel::TExchangeFormModel(const TExchangeForm& form, const TArchiveNames& names,
                                       QObject* parent)
    : QAbstractTableModel(parent), form_(form), names_(names),
      withNames_(!names.lineNames.isEmpty()) {}

QStringList TExchangeFormModel::titles() const {
    if (withNames_) {
        return {"Строка", "Графа", "Наименование показателя", "Значение"};
    }
    return {"Строка", "Графа", "Значение"};
}

int TExchangeFormModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(form_.cells.size());
}

// Follows the titles, so there are 4 columns with names and 3 without. The value is always last,
// at index 3 or 2, and text() must keep to the same shift.
int TExchangeFormModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(titles().size());
}

QString TExchangeFormModel::text(int row, int column) const {
    const TExchangeCell& cell = form_.cells[row];
    if (column == 0) {
        return ArchiveLineText(cell.row, names_);
    }
    if (column == 1) {
        return QString::number(cell.column);
    }
    if (withNames_ && column == 2) {
        return names_.lineNames.value(cell.row);
    }
    // Whatever column is left is the value: 2 without names, 3 with them.
    return cell.value;
}

QVariant TExchangeFormModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return text(index.row(), index.column());
    }
    // The names column is left to the view's default alignment, as long texts read badly when
    // centred; the others are centred.
    if (role == Qt::TextAlignmentRole && !(withNames_ && index.column() == 2)) {
        return int(Qt::AlignCenter);
    }
    return {};
}

QVariant TExchangeFormModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && section >= 0 &&
        section < columnCount()) {
        return titles()[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
