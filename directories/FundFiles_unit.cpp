#include "FundFiles_unit.h"

#include "Archive_unit.h"
#include "DbfTable.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "SafeFile_unit.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "dm_unit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

// A file to take: where it is now and the name the user knows it by.
struct Received {
    QString path;
    QString name;
};

// What unpacking one picked file gave: the files to take, and the entries (or the whole
// archive) refused.
struct Unpacked {
    QList<Received> files;
    QList<FundFileResult> refused;
};

FundFileResult Refused(const QString& name, const QString& text) {
    FundFileResult result;
    result.name = name;
    result.text = text;
    return result;
}

// Why an archive entry's name is not used, or the empty text: it must stay inside the archive.
QString OutsideName(const QString& name) {
    static const QRegularExpression drive("^[A-Za-z]:");
    if (name.startsWith('/') || name.startsWith('\\') || drive.match(name).hasMatch()) {
        return QStringLiteral("имя в архиве — абсолютный путь, файл не распакован");
    }
    static const QRegularExpression separators("[/\\\\]");
    if (name.split(separators).contains(QStringLiteral(".."))) {
        return QStringLiteral("имя в архиве ведет за пределы архива, файл не распакован");
    }
    return QString();
}

// The bare name of an entry: what follows its last folder.
QString BareName(const QString& name) {
    static const QRegularExpression separators("[/\\\\]");
    return name.section(separators, -1);
}

// The entries of a zip archive, each regular file written under its bare name into a folder
// of its own below `into`, so that two entries of one name stay apart.
Unpacked UnpackZip(const QString& path, const QString& shown, const QString& into) {
    Unpacked unpacked;
    QString reason;
    const int descriptor = OpenRegularFile(path, O_RDONLY, &reason);
    int error = 0;
    zip_t* archive = descriptor < 0 ? nullptr : zip_fdopen(descriptor, 0, &error);
    if (!archive) {
        if (descriptor >= 0) {
            close(descriptor);
        }
        unpacked.refused << Refused(shown, descriptor < 0 ? "архив не открыт: " + reason
                                                          : QStringLiteral("не архив zip"));
        return unpacked;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        const QString entryShown = shown + ": " + name;
        if (name.isEmpty() || name.endsWith('/') || name.endsWith('\\')) {
            continue; // a folder: its files come as entries of their own
        }
        if (const QString outside = OutsideName(name); !outside.isEmpty()) {
            unpacked.refused << Refused(entryShown, outside);
            continue;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes) ==
                0 &&
            system == ZIP_OPSYS_UNIX && !S_ISREG(attributes >> 16) && (attributes >> 16) != 0) {
            unpacked.refused << Refused(entryShown, QStringLiteral("в архиве не файл, а ссылка или "
                                                                   "устройство, не распакован"));
            continue;
        }
        const QString folder = into + "/" + QString::number(i);
        const QString target = folder + "/" + BareName(name);
        zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
        QFile out(target);
        bool written = entry && QDir().mkpath(folder) && out.open(QIODevice::WriteOnly);
        char buffer[65536];
        zip_int64_t read = 0;
        while (written && (read = zip_fread(entry, buffer, sizeof buffer)) > 0) {
            written = out.write(buffer, read) == read;
        }
        written = written && read == 0;
        out.close();
        if (entry) {
            zip_fclose(entry);
        }
        if (!written) {
            unpacked.refused << Refused(entryShown, QStringLiteral("не распакован из архива"));
            continue;
        }
        unpacked.files << Received{target, entryShown};
    }
    zip_discard(archive);
    return unpacked;
}

// The rar extractor: bsdtar, which refuses on its own every entry whose name leads out of
// the folder it unpacks into and every write through a link, run only from a system folder
// nobody but root may change.
QString RarExtractor() {
    for (const char* folder : {"/usr/bin", "/bin"}) {
        const QString program = QString(folder) + "/bsdtar";
        QString real;
        if (QFileInfo(program).isExecutable() && ChangeableByOthers(program, &real).isEmpty()) {
            return real;
        }
    }
    return QString();
}

Unpacked UnpackRar(const QString& path, const QString& shown, const QString& into) {
    Unpacked unpacked;
    const QString extractor = RarExtractor();
    if (extractor.isEmpty()) {
        unpacked.refused << Refused(shown,
                                    QStringLiteral("нет программы для распаковки архивов rar: "
                                                   "установите пакет libarchive-tools "
                                                   "(apt install libarchive-tools)"));
        return unpacked;
    }
    const QString folder = into + "/rar";
    QDir().mkpath(folder);
    const Interaction::RunResult run = UserInteraction().runProgram(
        extractor, {"-x", "-f", path, "-C", folder, "--no-same-owner", "--no-same-permissions"},
        true);
    if (!run.started || run.exitCode != 0) {
        unpacked.refused << Refused(
            shown, run.started ? QStringLiteral("архив не распакован (%1 завершилась с кодом %2)")
                                     .arg(extractor)
                                     .arg(run.exitCode)
                               : "архив не распакован: " + extractor +
                                     " не запустилась: " + run.startError);
        return unpacked;
    }
    // Only plain files, under their bare names; links are never followed.
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    found.sort();
    for (const QString& file : found) {
        unpacked.files << Received{file, shown + ": " + QDir(folder).relativeFilePath(file)};
    }
    return unpacked;
}

// A picked file is named by its bare name, or by its whole path when another picked file has
// the same name.
Unpacked Unpack(const QString& path, const QStringList& paths, const QString& into) {
    QString shown = QFileInfo(path).fileName();
    for (const QString& other : paths) {
        if (other != path && QFileInfo(other).fileName() == shown) {
            shown = QFileInfo(path).absoluteFilePath();
            break;
        }
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "zip") {
        return UnpackZip(path, shown, into);
    }
    if (suffix == "rar") {
        return UnpackRar(path, shown, into);
    }
    return {{Received{path, shown}}, {}};
}

// One file to take with what it was found to be.
struct Told {
    Received file;
    FundFileKind kind;
    FundFileResult* result = nullptr;
};

QString LoadedText(const DirectoryLoadOutcome& outcome) {
    return "загружено записей: " + QString::number(outcome.count);
}

// The archive copy of a file taken; a copy that fails is said with the file.
void Archive(FundFileResult& result, const QString& path) {
    QString error;
    if (!ArchiveIncoming(path, &error)) {
        result.text += "; копия в архив не записана: " + error;
    }
}

void TakeTemplates(QList<Told*> versions, QList<Told*> cells, const DirectoryLoadPlace& place) {
    QList<Told*> all = versions + cells;
    const auto refuseAll = [&](const QString& text) {
        for (Told* told : all) {
            told->result->text = text;
        }
    };
    if (versions.size() > 1 || cells.size() > 1) {
        refuseAll("выбрано несколько файлов шаблона одного вида, шаблоны не приняты");
        return;
    }
    if (versions.isEmpty() || cells.isEmpty()) {
        refuseAll(versions.isEmpty()
                      ? QStringLiteral("нет второго файла пары, шаблона отчетных форм (rp_trep), "
                                       "шаблоны не приняты")
                      : QStringLiteral("нет второго файла пары, шаблона ячеек (rp_tcell), "
                                       "шаблоны не приняты"));
        return;
    }
    const TemplateTakeIn takeIn = TakeInTemplates(
        *place.database,
        {{TemplateKind::Versions, versions[0]->file.path},
         {TemplateKind::Cells, cells[0]->file.path}},
        StatusBarWindow(place.statusBar, place.window, StatusBarWindow::Bar::ShownWhileLoading));
    if (!takeIn.taken) {
        refuseAll(takeIn.text + ". Шаблоны остались прежними.");
        return;
    }
    for (Told* told : all) {
        told->result->taken = true;
        told->result->text = QStringLiteral("принят");
        Archive(*told->result, told->file.path);
    }
}

void TakeDirectory(QList<Told*> files, const DirectoryLoad& load, const DirectoryLoadPlace& place) {
    if (files.size() > 1) {
        for (Told* told : files) {
            told->result->text = "выбрано несколько файлов справочника, ни один не загружен";
        }
        return;
    }
    if (files.isEmpty()) {
        return;
    }
    Told& told = *files[0];
    QStringList said;
    DirectoryLoadPlace loadPlace = place;
    loadPlace.said = &said;
    const DirectoryLoadOutcome outcome = LoadDirectoryFile(told.file.path, load, loadPlace);
    if (outcome.result == DirectoryLoadResult::Loaded) {
        told.result->taken = true;
        told.result->text = LoadedText(outcome);
        Archive(*told.result, told.file.path);
        return;
    }
    told.result->text = said.isEmpty() ? QStringLiteral("не загружен") : said.join('\n');
}

} // namespace

FundFileKind FundFileKindOf(const QString& path) {
    QStringList names;
    try {
        DbfTable table;
        table.open(path);
        for (const DbfTable::FieldDef& field : table.fields()) {
            names << field.name.toUpper();
        }
        table.close();
    } catch (const DbfError&) {
        return FundFileKind::Unknown;
    }
    const auto holds = [&](const QStringList& fields) {
        for (const QString& field : fields) {
            if (!names.contains(field)) {
                return false;
            }
        }
        return true;
    };
    QList<FundFileKind> kinds;
    if (holds({"TREP_ID", "TROWS", "TCOLS"})) {
        kinds << FundFileKind::TemplateVersions;
    }
    if (holds({"TREP_ID", "R", "C", "SEND"})) {
        kinds << FundFileKind::TemplateCells;
    }
    if (holds({"NPP", "PRIZN_OLD"})) {
        kinds << FundFileKind::SmoDirectory;
    }
    if (holds({"NPP", "NPPPREV"})) {
        kinds << FundFileKind::LpuDirectory;
    }
    return kinds.size() == 1 ? kinds[0] : FundFileKind::Unknown;
}

QString FundFileKindName(FundFileKind kind) {
    switch (kind) {
    case FundFileKind::TemplateVersions:
        return QStringLiteral("шаблон отчетных форм (rp_trep)");
    case FundFileKind::TemplateCells:
        return QStringLiteral("шаблон ячеек отчетных форм (rp_tcell)");
    case FundFileKind::SmoDirectory:
        return QStringLiteral("справочник СМО");
    case FundFileKind::LpuDirectory:
        return QStringLiteral("справочник ЛПУ");
    case FundFileKind::Unknown:
        break;
    }
    return QStringLiteral("неизвестный файл");
}

QString FundFilesOutcome::text() const {
    QStringList taken;
    QStringList refused;
    for (const FundFileResult& file : files) {
        // A file refused before it could be read (an archive's entry not unpacked) is of no
        // kind yet: only the reason follows its name.
        QString line = file.kind == FundFileKind::Unknown && !file.text.isEmpty()
                           ? file.name
                           : file.name + " — " + FundFileKindName(file.kind);
        if (!file.text.isEmpty()) {
            line += ": " + file.text;
        }
        (file.taken ? taken : refused) << line;
    }
    QStringList parts;
    if (!taken.isEmpty()) {
        parts << "Принято:\n" + taken.join('\n');
    }
    if (!refused.isEmpty()) {
        parts << "Не принято:\n" + refused.join('\n');
    }
    return parts.join("\n\n");
}

QString FundFilesFilter() {
    return QStringLiteral(
        "Файлы от ВТКУ (*.dbf, *.zip, *.rar)|*.[dD][bB][fF];*.[zZ][iI][pP];*.[rR][aA][rR]");
}

FundFilesOutcome TakeFundFiles(const QStringList& paths, const DirectoryLoadPlace& place) {
    FundFilesOutcome outcome;
    QTemporaryDir unpacked; // the archives' files; removed with what is in it
    if (!unpacked.isValid()) {
        for (const QString& path : paths) {
            outcome.files << Refused(QFileInfo(path).fileName(),
                                     "нет временной папки: " + unpacked.errorString());
        }
        outcome.fail(outcome.text(), ShortLogLines);
        return outcome;
    }
    QList<Received> received;
    int archiveNumber = 0;
    for (const QString& path : paths) {
        const Unpacked one =
            Unpack(path, paths, unpacked.path() + "/" + QString::number(archiveNumber++));
        received += one.files;
        outcome.files += one.refused;
    }
    // The results of the files to take stand after the refused entries' in the list; each
    // told file keeps its own.
    const qsizetype first = outcome.files.size();
    for (const Received& file : received) {
        FundFileResult result;
        result.name = file.name;
        result.kind = FundFileKindOf(file.path);
        outcome.files << result;
    }
    QList<Told> told;
    for (qsizetype k = 0; k < received.size(); ++k) {
        told << Told{received[k], outcome.files[first + k].kind, &outcome.files[first + k]};
    }
    QList<Told*> versions, cells, smo, lpu;
    for (Told& one : told) {
        switch (one.kind) {
        case FundFileKind::TemplateVersions:
            versions << &one;
            break;
        case FundFileKind::TemplateCells:
            cells << &one;
            break;
        case FundFileKind::SmoDirectory:
            smo << &one;
            break;
        case FundFileKind::LpuDirectory:
            lpu << &one;
            break;
        case FundFileKind::Unknown:
            break;
        }
    }
    if (!versions.isEmpty() || !cells.isEmpty()) {
        TakeTemplates(versions, cells, place);
    }
    // The loads' progress shows in the status bar, which the main window keeps hidden
    // otherwise.
    TStatusBar* statusBar = place.statusBar;
    const bool hidden = statusBar && statusBar->isHidden();
    if (hidden && !(smo.isEmpty() && lpu.isEmpty())) {
        statusBar->show();
    }
    TakeDirectory(smo, SmoDirectoryLoad(), place);
    TakeDirectory(lpu, LpuDirectoryLoad(), place);
    if (hidden) {
        statusBar->hide();
    }
    for (const FundFileResult& file : outcome.files) {
        if (!file.taken) {
            outcome.fail(outcome.text(), ShortLogLines);
            break;
        }
    }
    return outcome;
}

void ReceiveFundFiles(QWidget* window, TStatusBar* statusBar) {
    if (DirectoryLoadRunning()) {
        return;
    }
    const QStringList paths = UserInteraction().openFileNames(
        window, QStringLiteral("Файлы от ВТКУ"), DirectoryFileFolder(), FundFilesFilter());
    if (paths.isEmpty()) {
        return;
    }
    RememberDirectoryFileFolder(paths.first());
    const FundFilesOutcome outcome = TakeFundFiles(paths, DataModuleLoadPlace(window, statusBar));
    if (!ShowFailure(outcome, window)) {
        return;
    }
    const QString text = outcome.text();
    WriteLog(ProgramPath(MainLogName), text, ShortLogLines);
    UserInteraction().showMessage(window, QStringLiteral("Сообщение"), text,
                                  Interaction::Icon::Information);
}
