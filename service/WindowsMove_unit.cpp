#include "WindowsMove_unit.h"

#include "Archive_unit.h"
#include "FbClient.h"
#include "IbServices.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "SafeFile_unit.h"
#include "Schema_unit.h"
#include "Settings_unit.h"
#include "Strings_unit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString NotPlainText = QStringLiteral(
    "не обычный файл и не папка (ссылка, именованный канал или устройство), не читается.");

// What the move makes is the owner's and the group's, whatever the file had on the stick.
constexpr mode_t MovedFileMode = 0660;
// The newest backup format that the engine here (Firebird 3) restores: InterBase 6 and
// Firebird 1.0 to 1.5 wrote 6, Firebird 2.0 7, 2.1 8, 2.5 9, Firebird 3 10.
constexpr qint32 NewestReadableBackupFormat = 10;

QString MainLog() {
    return ProgramPath(MainLogName);
}

// Where the archiver comes from here: rar.exe is a Windows program.
QString RarAdvice() {
    return "в Debian пакет rar из раздела non-free, или rar с сайта RARLAB в папке программы";
}

// Whether the entry at `path` is a plain file itself, not a link, a pipe or a device.
bool PlainFile(const QString& path) {
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool PlainFolder(const QString& path) {
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The entries of `folder` that are plain files (or, with `folders`, plain folders), by name.
QStringList Entries(const QString& folder, bool folders) {
    QStringList names;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = dir.filePath(name);
        if (folders ? PlainFolder(path) : PlainFile(path)) {
            names << name;
        }
    }
    return names;
}

// The entries of `folder` that are neither plain files nor plain folders (links, named pipes,
// devices, sockets): never read.
QStringList OtherEntries(const QString& folder) {
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = dir.filePath(name);
        if (!PlainFile(path) && !PlainFolder(path)) {
            paths << path;
        }
    }
    return paths;
}

// The entry of `folder` named `name` in any letter case, or the empty text.
QString EntryNamed(const QString& folder, const QString& name, bool folders) {
    for (const QString& entry : Entries(folder, folders)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return QDir(folder).filePath(entry);
        }
    }
    return QString();
}

bool LocalServer(const QString& server) {
    const QString name = server.trimmed().toLower();
    return name.isEmpty() || name == "localhost" || name == "127.0.0.1" || name == "::1";
}

// The value of `key` of `section` (any letter case); `found` says whether the file has it.
QString SettingValue(const QList<WindowsSetting>& settings, const QString& section,
                     const QString& key, bool* found = nullptr) {
    for (const WindowsSetting& setting : settings) {
        if (setting.section.compare(section, Qt::CaseInsensitive) == 0 &&
            setting.key.compare(key, Qt::CaseInsensitive) == 0) {
            if (found) {
                *found = true;
            }
            return setting.value;
        }
    }
    if (found) {
        *found = false;
    }
    return QString();
}

QString SettingValue(const QList<WindowsSetting>& settings, SettingKey key) {
    return SettingValue(settings, TSettings::SectionOf(key), TSettings::NameOf(key));
}

// Copies the plain file `source` (never through a link) to `target`, where no file stands:
// written under a temporary name and put in place whole, readable by the owner and the group
// alone. The empty text or why it failed.
QString CopyNewFile(const QString& source, const QString& target) {
    QFile in(source);
    QString reason;
    if (!OpenRegularFile(in, QIODevice::ReadOnly, &reason, false)) {
        return "не удалось открыть файл " + source + ": " + reason;
    }
    TSafeFile out(target);
    if (!out.create()) {
        return "не удалось создать файл в папке " + QFileInfo(target).absolutePath() + ": " +
               out.reason();
    }
    QString readError;
    if (!out.writeFrom(in, readError)) {
        return readError.isEmpty() ? "не удалось записать файл " + target + ": " + out.reason()
                                   : "не удалось прочитать файл " + source + ": " + readError;
    }
    if (fchmod(out.handle(), MovedFileMode) != 0) {
        return "не удалось записать файл " + target + ": " + SystemErrorText(errno);
    }
    if (QFileInfo::exists(target)) {
        return "файл " + target + " уже есть";
    }
    if (!out.commit()) {
        return "не удалось записать файл " + target + ": " + out.reason();
    }
    return QString();
}

// A name beside `target` for another file of the same name: the name with the time that file
// was made, as the archive copies keep an earlier copy ("FRP00520240501_14-30-05.dbf"), and
// "_2", "_3" ... when that is taken too.
QString NameBeside(const QString& target, const QDateTime& made) {
    for (int n = 1;; ++n) {
        const QString name = TimedName(target, made, n);
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) {
            return name;
        }
    }
}

bool IsNumberName(const QString& name, int digits, int low, int high) {
    bool ok = false;
    const int value = name.toInt(&ok);
    return ok && name.size() == digits && value >= low && value <= high;
}

// Makes `path` when it is missing, one level; false when there is no folder there after.
bool MakeFolder(const QString& path) {
    return PlainFolder(path) || (QDir().mkdir(path) && PlainFolder(path));
}

// The archive folders of the program folder, as the start-up makes them: the template files
// taken in and the moved copies go there.
bool ArchiveFoldersMade() {
    bool made = MakeFolder(ProgramFolder() + "/arh");
    for (const char* direction : {"in", "out"}) {
        made = MakeFolder(ProgramFolder() + "/arh/" + direction) && made;
    }
    return made;
}

struct ArchiveCounts {
    int copied = 0;
    int alreadyThere = 0;
    QStringList beside;   // moved files put beside one of the same name
    QStringList passed;   // files outside the dated folders
    QStringList failures; // copies that failed, with why
    QStringList others;   // links, pipes and devices, never read
};

// The dated archive copies of one direction ("in" or "out") of the Windows program's archive
// folder `from`, each joined to arh/<direction>/<year>/<month>/<day> of the program folder.
void MoveArchiveDirection(const QString& from, const QString& direction, ArchiveCounts& counts) {
    const QString root = ProgramFolder() + "/arh/" + direction;
    const auto passOver = [&counts](const QString& folder) {
        for (const QString& name : Entries(folder, false)) {
            counts.passed << QDir(folder).filePath(name);
        }
        counts.others << OtherEntries(folder);
    };
    passOver(from);
    for (const QString& year : Entries(from, true)) {
        const QString yearFolder = QDir(from).filePath(year);
        if (!IsNumberName(year, 4, 1900, 2999)) {
            counts.passed << yearFolder;
            continue;
        }
        passOver(yearFolder);
        for (const QString& month : Entries(yearFolder, true)) {
            const QString monthFolder = QDir(yearFolder).filePath(month);
            if (!IsNumberName(month, 2, 1, 12)) {
                counts.passed << monthFolder;
                continue;
            }
            passOver(monthFolder);
            for (const QString& day : Entries(monthFolder, true)) {
                const QString dayFolder = QDir(monthFolder).filePath(day);
                if (!IsNumberName(day, 2, 1, 31)) {
                    counts.passed << dayFolder;
                    continue;
                }
                for (const QString& name : Entries(dayFolder, true)) {
                    counts.passed << QDir(dayFolder).filePath(name);
                }
                counts.others << OtherEntries(dayFolder);
                const QString target = root + u'/' + year + u'/' + month + u'/' + day;
                for (const QString& name : Entries(dayFolder, false)) {
                    const QString source = QDir(dayFolder).filePath(name);
                    if (!MakeFolder(root + u'/' + year) ||
                        !MakeFolder(root + u'/' + year + u'/' + month) || !MakeFolder(target)) {
                        counts.failures << source + ": не удалось создать папку " + target;
                        continue;
                    }
                    QString copy = target + u'/' + name;
                    if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink()) {
                        if (SameBytes(source, copy, false)) {
                            ++counts.alreadyThere;
                            continue;
                        }
                        copy = NameBeside(copy, QFileInfo(source).lastModified());
                        counts.beside << copy;
                    }
                    if (const QString failure = CopyNewFile(source, copy); !failure.isEmpty()) {
                        counts.failures << source + ": " + failure;
                        continue;
                    }
                    ++counts.copied;
                }
            }
        }
    }
}

// The archive of the Windows program ("arh\in", "arh\out", names in any letter case).
void MoveArchive(const QString& folder, WindowsMoveOutcome& outcome) {
    const QString arh = EntryNamed(folder, "arh", true);
    if (arh.isEmpty()) {
        outcome.notTaken << "Архив отправленных и полученных файлов: в папке " + folder +
                                " нет папки arh.";
        return;
    }
    ArchiveCounts counts;
    if (!ArchiveFoldersMade()) {
        outcome.notTaken << "Архив отправленных и полученных файлов: не удалось создать папку " +
                                ProgramPath("arh") + ".";
        return;
    }
    for (const QString& name : Entries(arh, false)) {
        counts.passed << QDir(arh).filePath(name);
    }
    counts.others << OtherEntries(arh);
    for (const QString& entry : Entries(arh, true)) {
        const QString direction = entry.toLower();
        if (direction == "in" || direction == "out") {
            MoveArchiveDirection(QDir(arh).filePath(entry), direction, counts);
        } else {
            counts.passed << QDir(arh).filePath(entry);
        }
    }
    QString taken =
        "Архив отправленных и полученных файлов: " +
        CountText(counts.copied, "файл перенесен", "файла перенесено", "файлов перенесено") +
        " в " + ProgramPath("arh");
    if (counts.alreadyThere > 0) {
        taken += ", " + CountText(counts.alreadyThere, "файл", "файла", "файлов") + " там уже был";
    }
    outcome.taken << taken + u'.';
    if (!counts.beside.isEmpty()) {
        outcome.taken << "Файлы архива, чье имя уже занято другим файлом (он остался на месте), "
                         "положены рядом под своим именем со временем: " +
                             counts.beside.join(", ") + u'.';
    }
    for (const QString& passed : counts.passed) {
        outcome.notTaken << passed +
                                ": не в папке года, месяца и дня архива (arh\\in или arh\\out).";
    }
    for (const QString& other : counts.others) {
        outcome.notTaken << other + ": " + NotPlainText;
    }
    for (const QString& failure : counts.failures) {
        outcome.notTaken << failure + u'.';
    }
}

// The key of this program's settings that a Windows setting is (the same section and name, in
// any letter case); false for one this program does not know.
bool KnownKey(const WindowsSetting& setting, SettingKey& found) {
    for (int k = 0; k < SettingKeyCount; ++k) {
        const auto key = SettingKey(k);
        if (setting.section.compare(QLatin1String(TSettings::SectionOf(key)),
                                    Qt::CaseInsensitive) == 0 &&
            setting.key.compare(QLatin1String(TSettings::NameOf(key)), Qt::CaseInsensitive) == 0) {
            found = key;
            return true;
        }
    }
    return false;
}

// The settings that still mean something here, written to the program's settings with one
// write; the others said with why.
void MoveSettings(const WindowsMovePlan& plan, const QString& databasePath,
                  WindowsMoveOutcome& outcome) {
    if (plan.settingsFile.isEmpty()) {
        outcome.notTaken << "Настройки: в папке " + plan.folder + " нет файла tabelix.ini.";
        return;
    }
    const bool server = !plan.serverDatabase.isEmpty();
    TSettings settings = TSettings::Read();
    QStringList organisation;
    for (const WindowsSetting& setting : plan.settings) {
        const QString shown = setting.key + u'=' + setting.value;
        SettingKey key{};
        if (!KnownKey(setting, key)) {
            outcome.notTaken << u'[' + setting.section + "] " + shown +
                                    ": эта программа такой настройки не знает.";
            continue;
        }
        switch (key) {
        case SettingKey::TypeOrg:
        case SettingKey::NumberOrg:
        case SettingKey::NameOrg:
            settings.setText(key, setting.value);
            organisation << setting.value;
            break;
        case SettingKey::Server:
        case SettingKey::DatabaseFile:
            if (server) {
                settings.setText(key, setting.value);
            } else {
                outcome.notTaken << shown +
                                        ": база данных компьютера с Windows-версией; здесь база "
                                        "данных " +
                                        databasePath +
                                        (plan.backup.isEmpty()
                                             ? QString(" осталась прежней.")
                                             : QString(" восстановлена из ее резервной копии."));
            }
            break;
        case SettingKey::UserName:
            if (server) {
                settings.setText(key, setting.value);
            } else {
                outcome.notTaken << shown + ": пользователь сервера InterBase компьютера с "
                                            "Windows-версией; база данных здесь открывается с "
                                            "пользователем из настроек этой программы.";
            }
            break;
        case SettingKey::Password:
            if (!server) {
                outcome.notTaken << setting.key +
                                        ": пароль сервера InterBase компьютера с Windows-версией; "
                                        "база данных здесь открывается с паролем из настроек "
                                        "этой программы.";
                break;
            }
            try {
                settings.setPassword(UnCryptString(setting.value));
            } catch (const ECryptError& e) {
                outcome.notTaken << setting.key + ": не расшифрован (" +
                                        QString::fromStdString(e.what()) +
                                        "); задайте его в \"Сервис\" / \"Настройки\".";
            }
            break;
        case SettingKey::ShowPackButton: {
            bool number = false;
            const int value = setting.value.trimmed().toInt(&number);
            if (!number) {
                outcome.notTaken << shown + ": не число.";
                break;
            }
            settings.setShowPackButton(value != 0);
            QString line = value != 0 ? "Упаковка файла обмена в архив: включена"
                                      : "Упаковка файла обмена в архив: выключена";
            if (value != 0 && !ArchiverAtHand(ChooseArchiver())) {
                line += " (архиватора rar здесь пока нет: " + RarAdvice() + ")";
            }
            outcome.taken << line + u'.';
            break;
        }
        case SettingKey::ArchivingApplication:
            outcome.notTaken << shown +
                                    ": программа Windows, здесь она не запускается; архиватор "
                                    "здесь — rar (" +
                                    RarAdvice() + ").";
            break;
        case SettingKey::ArchivingDirectory:
            outcome.notTaken << shown + ": папка Windows; резервные копии здесь сохраняются в " +
                                    settings.backupFolder() + u'.';
            break;
        case SettingKey::DirectoryFilesFolder:
            outcome.notTaken << shown + ": папка Windows.";
            break;
        }
    }
    settings.write();
    if (!organisation.isEmpty()) {
        outcome.taken << "Собственная организация: " + organisation.join(' ') + u'.';
    }
    if (server) {
        outcome.taken << "Сервер и база данных: " + plan.serverDatabase +
                             ", с пользователем и паролем Windows-версии (действуют со "
                             "следующего запуска программы; проверьте соединение: \"Сервис\" / "
                             "\"Настройки\", \"Тест соединения (F2)\").";
    }
}

// The template files the Windows program had not taken in yet, laid into the program folder
// where the start-up takes them in. The names laid there.
QStringList MoveTemplates(const QString& folder, WindowsMoveOutcome& outcome) {
    QStringList laid;
    for (const char* name : {"rp_trep.dbf", "rp_tcell.dbf"}) {
        const QString source = EntryNamed(folder, name, false);
        if (source.isEmpty()) {
            for (const QString& other : OtherEntries(folder)) {
                if (QFileInfo(other).fileName().compare(name, Qt::CaseInsensitive) == 0) {
                    outcome.notTaken << "Шаблон " + other + ": " + NotPlainText;
                }
            }
            continue;
        }
        const QString target = ProgramPath(name);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            outcome.notTaken << "Шаблон " + source + ": в папке программы уже ждет файл " + target +
                                    ", он будет принят первым.";
            continue;
        }
        if (const QString failure = CopyNewFile(source, target); !failure.isEmpty()) {
            outcome.notTaken << "Шаблон " + source + ": " + failure + u'.';
            continue;
        }
        laid << name;
    }
    return laid;
}

} // namespace

QList<WindowsSetting> ReadWindowsSettings(const QString& path, QString* error) {
    QList<WindowsSetting> settings;
    QFile file(path);
    QString reason;
    if (!OpenRegularFile(file, QIODevice::ReadOnly, &reason, false)) {
        if (error) {
            *error = "Не удалось прочитать файл " + path + ": " + reason;
        }
        return settings;
    }
    QStringDecoder decoder("windows-1251");
    const QString text = decoder.decode(file.readAll());
    QString section;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed(); // the CR of CR LF among the blanks
        if (line.isEmpty() || line.startsWith(u';')) {
            continue;
        }
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) {
            continue;
        }
        settings << WindowsSetting{section, line.left(equals).trimmed(),
                                   line.mid(equals + 1).trimmed()};
    }
    return settings;
}

QList<WindowsBackup> WindowsBackups(const QString& folder) {
    static const QRegularExpression name(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})tabelix\\.gbk$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QList<WindowsBackup> backups;
    QStringList folders{folder};
    for (const QString& below : Entries(folder, true)) {
        folders << QDir(folder).filePath(below);
    }
    for (const QString& place : folders) {
        for (const QString& entry : Entries(place, false)) {
            const QRegularExpressionMatch match = name.match(entry);
            const QDate day = match.hasMatch()
                                  ? QDate(match.captured(3).toInt(), match.captured(2).toInt(),
                                          match.captured(1).toInt())
                                  : QDate();
            if (day.isValid()) {
                backups << WindowsBackup{QDir(place).filePath(entry), day};
            }
        }
    }
    std::stable_sort(backups.begin(), backups.end(),
                     [](const WindowsBackup& a, const WindowsBackup& b) { return a.day > b.day; });
    return backups;
}

namespace {

QString BackupFormatRefusalText(const QString& backupFile) {
    QFile file(backupFile);
    QString reason;
    if (!OpenRegularFile(file, QIODevice::ReadOnly, &reason, false)) {
        return "Не удалось открыть резервную копию " + backupFile + ": " + reason + u'.';
    }
    // A backup begins with the record of the program that wrote it (0): the attribute of the
    // backup format (2), its length (4) and the format's number, lowest byte first.
    const QByteArray header = file.read(7);
    if (header.size() < 7 || header[0] != 0 || header[1] != 2 || header[2] != 4) {
        return "Файл " + backupFile +
               " не резервная копия базы данных InterBase или Firebird, восстановить из него "
               "базу данных нельзя. Сделайте в Windows-версии новую резервную копию (\"Сервис\" / "
               "\"Резервное копирование и восстановление\", \"Начать копирование\") и перенесите "
               "данные снова, или выберите другую резервную копию.";
    }
    const qint32 format = qint32(quint8(header[3])) | qint32(quint8(header[4])) << 8 |
                          qint32(quint8(header[5])) << 16 | qint32(quint8(header[6])) << 24;
    if (format < 1 || format > NewestReadableBackupFormat) {
        return "Резервная копия " + backupFile + " сделана в формате " + QString::number(format) +
               ", а Firebird 3 восстанавливает резервные копии форматов 1–" +
               QString::number(NewestReadableBackupFormat) +
               " (InterBase до версии 6 и Firebird до версии 3); копии InterBase 7 и более "
               "поздних версий он не читает. Перенесите базу данных Windows-версии на сервер "
               "Firebird (2.5 или 3.0) на компьютере с Windows-версией, сделайте там новую "
               "резервную копию (\"Сервис\" / \"Резервное копирование и восстановление\") и "
               "перенесите данные снова.";
    }
    return QString();
}

} // namespace

Outcome BackupFormatRefusal(const QString& backupFile) {
    return RefusalOutcome(BackupFormatRefusalText(backupFile));
}

WindowsMovePlan PlanWindowsMove(const QString& folder, const QString& chosenBackup) {
    WindowsMovePlan plan;
    plan.folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (folder.isEmpty() || !QFileInfo(plan.folder).isDir()) {
        plan.fail("Папка " + folder + " не найдена.", LongLogLines);
        return plan;
    }
    plan.settingsFile = EntryNamed(plan.folder, "tabelix.ini", false);
    if (!plan.settingsFile.isEmpty()) {
        QString error;
        plan.settings = ReadWindowsSettings(plan.settingsFile, &error);
        if (!error.isEmpty()) {
            plan.fail(error, LongLogLines);
            return plan;
        }
    }
    plan.backups = WindowsBackups(plan.folder);
    if (plan.settingsFile.isEmpty() && plan.backups.isEmpty() &&
        EntryNamed(plan.folder, "arh", true).isEmpty() &&
        EntryNamed(plan.folder, "rp_trep.dbf", false).isEmpty() &&
        EntryNamed(plan.folder, "rp_tcell.dbf", false).isEmpty()) {
        plan.fail("В папке " + plan.folder +
                      " нет данных Windows-версии: ни файла tabelix.ini, ни резервных копий "
                      "(ддммггггtabelix.gbk), ни архива arh, ни шаблонов rp_trep.dbf и "
                      "rp_tcell.dbf. Выберите папку программы, скопированную с компьютера с "
                      "Windows-версией.",
                  LongLogLines);
        return plan;
    }
    const QString server = SettingValue(plan.settings, SettingKey::Server);
    const QString datafile = SettingValue(plan.settings, SettingKey::DatabaseFile);
    if (!LocalServer(server) && !datafile.isEmpty()) {
        plan.serverDatabase = server.trimmed() + u':' + datafile;
    }
    if (!chosenBackup.isEmpty()) {
        plan.backup = QFileInfo(chosenBackup).absoluteFilePath();
        if (!PlainFile(plan.backup)) {
            plan.fail("Резервная копия " + chosenBackup + " не найдена или не обычный файл.",
                      LongLogLines);
        }
    } else if (plan.serverDatabase.isEmpty() && !plan.backups.isEmpty()) {
        plan.backup = plan.backups.first().path;
    }
    return plan;
}

QString WindowsMoveQuestion(const WindowsMovePlan& plan, const QString& databasePath) {
    QString text = "Перенести данные Windows-версии из папки " + plan.folder + "? ";
    if (!plan.backup.isEmpty()) {
        text += "База данных будет восстановлена из резервной копии " + plan.backup +
                ". Текущая база данных " + databasePath + " будет сохранена в файле " +
                SafetyCopyName(databasePath) + ". ";
    } else if (!plan.serverDatabase.isEmpty()) {
        text += "База данных Windows-версии остается на сервере (" + plan.serverDatabase +
                "), резервная копия не восстанавливается. ";
    } else {
        text += "Резервной копии в папке нет: база данных останется прежней. ";
    }
    return text + "Будут перенесены настройки, архив отправленных и полученных файлов и "
                  "шаблоны.";
}

QString WindowsMoveOutcome::report() const {
    QStringList parts;
    if (!stopped.isEmpty()) {
        parts << "Перенос данных из Windows-версии не завершен: " + stopped;
    }
    const auto list = [](const QStringList& lines) {
        QStringList items;
        for (const QString& line : lines) {
            items << "• " + line;
        }
        return items.join(u'\n');
    };
    if (!taken.isEmpty()) {
        parts << "Перенесено:\n" + list(taken);
    }
    if (!notTaken.isEmpty()) {
        parts << "Не перенесено:\n" + list(notTaken);
    }
    return parts.join("\n\n");
}

WindowsMoveOutcome MoveFromWindows(IbDatabase& database, IbServices& service,
                                   const ConnectionValues& connection, const WindowsMovePlan& plan,
                                   const RestoreJournal& journal, const LoadWindow& window) {
    WindowsMoveOutcome outcome;
    const auto stop = [&outcome](const QString& reason) {
        outcome.stopped = reason;
        outcome.fail(outcome.report(), LongLogLines);
        return outcome;
    };
    if (plan.failed()) {
        return stop(plan.text());
    }
    WriteLog(MainLog(), "Перенос данных из Windows-версии: папка " + plan.folder, LongLogLines);
    const QString path = ConnectionFile(connection.name);
    if (!plan.backup.isEmpty()) {
        for (const Outcome& refusal :
             {BackupFormatRefusal(plan.backup), RestoreRefusal(database, path),
              RestoreRoomRefusal(path, plan.backup)}) {
            if (refusal.failed()) {
                return stop(refusal.text());
            }
        }
        outcome.restore = RestoreDatabase(database, service, connection, plan.backup, journal);
        if (outcome.restore.failed()) {
            return stop("база данных не восстановлена из резервной копии " + plan.backup +
                        ", она осталась прежней. Если сервер не прочитал резервную копию, "
                        "она сделана версией InterBase, которую Firebird 3 не читает "
                        "(InterBase 7 и более поздние): перенесите базу данных "
                        "Windows-версии на сервер Firebird (2.5 или 3.0), сделайте там "
                        "новую резервную копию и перенесите данные снова.");
        }
        outcome.taken << "База данных: восстановлена из резервной копии " + plan.backup +
                             "; прежняя сохранена в файле " + SafetyCopyName(path) + u'.';
        QStringList others;
        for (const WindowsBackup& backup : plan.backups) {
            if (QFileInfo(backup.path).absoluteFilePath() != plan.backup) {
                others << backup.path;
            }
        }
        if (!others.isEmpty()) {
            outcome.notTaken << "Другие резервные копии (" + others.join(", ") +
                                    "): не восстанавливались.";
        }
    } else if (!plan.serverDatabase.isEmpty()) {
        if (!plan.backups.isEmpty()) {
            outcome.notTaken << "Резервные копии: база данных Windows-версии остается на сервере "
                                "(" +
                                    plan.serverDatabase + "), копия не восстанавливалась.";
        }
    } else {
        outcome.notTaken << "База данных: в папке нет резервной копии (ддммггггtabelix.gbk), "
                            "база данных " +
                                path + " осталась прежней.";
    }

    ArchiveFoldersMade(); // a new folder's first start has not made them yet
    const QStringList templates = MoveTemplates(plan.folder, outcome);
    // The database is this program's (restored or as it was): the start-up's maintenance
    // completes what a database of the Windows program lacks and takes the templates in. A
    // server's database is reached only from the next start, which takes them in then.
    if (plan.serverDatabase.isEmpty() && database.connected() && DatabaseOnline(database)) {
        StartupMaintenance(database, window);
        for (const QString& name : templates) {
            if (QFileInfo::exists(ProgramPath(name))) {
                outcome.notTaken << "Шаблон " + name +
                                        ": не принят (причина в сообщении выше), оставлен в "
                                        "папке программы.";
            } else {
                outcome.taken << "Шаблон " + name + ": принят.";
            }
        }
    } else {
        for (const QString& name : templates) {
            outcome.taken << "Шаблон " + name + ": будет принят при следующем запуске программы.";
        }
    }

    MoveArchive(plan.folder, outcome);
    if (const QString rar = EntryNamed(plan.folder, "rar.exe", false); !rar.isEmpty()) {
        outcome.notTaken << rar +
                                ": программа Windows, здесь она не запускается; архиватор "
                                "здесь — rar (" +
                                RarAdvice() + ").";
    }
    try {
        MoveSettings(plan, path, outcome);
    } catch (const std::exception& e) {
        return stop("настройки не записаны: " + QString::fromStdString(e.what()));
    }
    WriteLog(MainLog(), outcome.report(), LongLogLines);
    return outcome;
}
