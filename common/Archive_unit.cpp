#include "Archive_unit.h"

#include "Clock_unit.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "SafeFile_unit.h"
#include "Settings_unit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A second name for the earlier copy at `target`, which says when that copy was made:
// "FRP00520240501_14-30-05.dbf" beside "FRP00520240501.dbf", with "_2", "_3" ... when two
// were made in one second. The copy keeps its place until the later one takes it, so that
// there is always a file under the bare name. Gives the empty text or the system's reason.
QString KeepEarlierCopy(const QString& target, QString& kept) {
    const QDateTime made = QFileInfo(target).lastModified();
    for (int n = 1;; ++n) {
        kept = TimedName(target, made, n);
        const QByteArray from = QFile::encodeName(target);
        const QByteArray to = QFile::encodeName(kept);
        if (::link(from.constData(), to.constData()) == 0) {
            return QString();
        }
        if (errno == EEXIST) {
            continue;
        }
        // A file system without hard links: the earlier copy moves to its new name, and the
        // bare name stays empty only until the later copy is put in place.
        if (!QFileInfo::exists(kept) && std::rename(from.constData(), to.constData()) == 0) {
            return QString();
        }
        const QString reason = SystemErrorText(errno);
        kept.clear();
        return reason;
    }
}

// The copy is made beside the earlier one and takes its place only when it is complete, so a
// failed copy (a full disk, a read error) leaves the earlier copy as it was. An earlier copy
// that differs from the file is kept under a name that says when it was made.
QString CopyReplacing(const QString& source, const QString& target) {
    QFile in(source);
    QString reason;
    if (!OpenRegularFile(in, QIODevice::ReadOnly, &reason)) {
        return "Не удалось открыть файл " + source + ": " + reason;
    }
    TSafeFile out(target);
    if (!out.create()) {
        return "Не удалось создать файл в папке " + QFileInfo(target).absolutePath() + ": " +
               out.reason();
    }
    const auto failed = [&] { return "Не удалось записать копию " + target + ": " + out.reason(); };
    QString readError;
    if (!out.writeFrom(in, readError)) {
        return readError.isEmpty() ? failed()
                                   : "Не удалось прочитать файл " + source + ": " + readError;
    }
    // The copy has the permissions of the file it copies, as a plain file copy gives.
    struct stat status {};
    if (fstat(in.handle(), &status) != 0 || fchmod(out.handle(), status.st_mode & 0777) != 0) {
        return "Не удалось записать копию " + target + ": " + SystemErrorText(errno);
    }
    QString kept;
    if (QFileInfo(target).isFile() && !SameBytes(source, target)) {
        const QString reason = KeepEarlierCopy(target, kept);
        if (!reason.isEmpty()) {
            return "Не удалось сохранить прежнюю копию " + target + ": " + reason;
        }
    }
    if (!out.commit()) {
        if (!kept.isEmpty() && !QFileInfo::exists(target)) {
            std::rename(QFile::encodeName(kept).constData(), QFile::encodeName(target).constData());
        } else if (!kept.isEmpty()) {
            QFile::remove(kept);
        }
        return failed();
    }
    return QString();
}

QString OwnerName(uid_t owner) {
    const struct passwd* entry = getpwuid(owner);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(owner);
}

QString ModeText(mode_t mode) {
    return QString::number(mode & 07777, 8);
}

bool Failed(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

bool SameBytes(const QString& one, const QString& other, bool followLink) {
    QFile a(one);
    QFile b(other);
    if (!OpenRegularFile(a, QIODevice::ReadOnly, nullptr, followLink) ||
        !OpenRegularFile(b, QIODevice::ReadOnly, nullptr, followLink) || a.size() != b.size()) {
        return false;
    }
    while (!a.atEnd()) {
        const QByteArray part = a.read(64 * 1024);
        if (part.isEmpty() || part != b.read(part.size())) {
            return false;
        }
    }
    return true;
}

QString TimedName(const QString& target, const QDateTime& made, int n) {
    const QFileInfo info(target);
    const QString stem = info.absolutePath() + u'/' + info.completeBaseName() + u'_' +
                         made.toString(QStringLiteral("HH-mm-ss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return stem + (n == 1 ? QString() : u'_' + QString::number(n)) + suffix;
}

bool ArchiveCopy(const QString& fileName, const QString& direction, const QDate& day,
                 QString* error) {
    const QString root = ProgramFolder() + QStringLiteral("/arh/") + direction + u'/';
    const QString year = day.toString(QStringLiteral("yyyy"));
    const QString month = year + u'/' + day.toString(QStringLiteral("MM"));
    const QString folder = month + u'/' + day.toString(QStringLiteral("dd"));
    if (!QFileInfo(root).isDir()) {
        // Start-up makes the archive root; it is never made here.
        return Failed(error, "Нет папки архива " + root);
    }
    RemoveStalePartFiles(root, true);
    // One level at a time and never the archive root itself.
    QDir rootDir(root);
    for (const QString& level : {year, month, folder}) {
        if (!rootDir.exists(level) && !rootDir.mkdir(level)) {
            return Failed(error, "Не удалось создать папку архива " + root + level);
        }
    }
    const QString target = root + folder + u'/' + QFileInfo(fileName).fileName();
    const QFileInfo source(fileName);
    if (!source.isFile() || source.canonicalFilePath() == QFileInfo(target).canonicalFilePath()) {
        return true;
    }
    const QString failure = CopyReplacing(fileName, target);
    return failure.isEmpty() || Failed(error, failure);
}

bool ArchiveOutgoing(const QString& fileName, QString* error) {
    return ArchiveCopy(fileName, QStringLiteral("out"), Today(), error);
}

bool ArchiveIncoming(const QString& fileName, QString* error) {
    return ArchiveCopy(fileName, QStringLiteral("in"), Today(), error);
}

QString ChangeableByOthers(const QString& path, QString* real) {
    // What is not there (yet) is resolved through the folders that are.
    QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty()) {
        QString missing;
        QString existing = QFileInfo(path).absoluteFilePath();
        while (resolved.isEmpty() && existing != QStringLiteral("/")) {
            missing = u'/' + QFileInfo(existing).fileName() + missing;
            existing = QFileInfo(existing).path();
            resolved = QFileInfo(existing).canonicalFilePath();
        }
        resolved = (resolved == QStringLiteral("/") ? QString() : resolved) + missing;
    }
    if (real) {
        *real = resolved;
    }
    const uid_t user = geteuid();
    // One entry: its owner root or the user, and nobody else may write it (a folder above the
    // file's own one: unless it is sticky).
    bool missing = false;
    const auto judge = [user, &missing](const QString& entry, bool isFile, bool stickyWillDo,
                                        QString& reason) {
        struct stat status {};
        if (stat(QFile::encodeName(entry).constData(), &status) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                missing = true;
                return true;
            }
            reason = "не удалось проверить " + entry + ": " + SystemErrorText(error);
            return false;
        }
        missing = false;
        if (isFile && !S_ISREG(status.st_mode)) {
            reason = entry + " не обычный файл";
            return false;
        }
        const QString what = (isFile ? "файл " : "папка ") + entry;
        if (status.st_uid != 0 && status.st_uid != user) {
            reason = what + " принадлежит пользователю " + OwnerName(status.st_uid);
            return false;
        }
        const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (othersWrite && !(stickyWillDo && (status.st_mode & S_ISVTX) != 0)) {
            reason = (isFile ? "файл " + entry + " могут изменить"
                             : "в папку " + entry + " могут писать") +
                     " другие пользователи (права " + ModeText(status.st_mode) + ")";
            return false;
        }
        return true;
    };
    // The first folder there is holds the file, or would: others must not write it at all.
    QString reason;
    if (!judge(resolved, true, false, reason)) {
        return reason;
    }
    bool holdsIt = true;
    QString folder = resolved;
    while (folder != QStringLiteral("/")) {
        folder = QFileInfo(folder).path();
        if (!judge(folder, false, !holdsIt, reason)) {
            return reason;
        }
        holdsIt = holdsIt && missing;
    }
    return QString();
}

QString ProgramChangeableByOthers(const QString& program, QString* real) {
    if (!program.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty()) {
            if (real) {
                *real = program;
            }
            return QString();
        }
        return ChangeableByOthers(found, real);
    }
    return ChangeableByOthers(program, real);
}

QStringList SplitCommandLine(const QString& commandLine) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (QChar c : commandLine) {
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inWord) {
                words.append(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.append(word);
    }
    return words;
}

// The show mode is a Windows window show value; programs here open their windows as they
// please, so it is accepted and not used. Nor is there a wait until the new program is idle
// for input: the wait for its end is all there is. The command line is passed whole, with
// no limit on its length.
int RunAndWait(const QString& program, const QString& parameters, bool wait, int showMode) {
    Q_UNUSED(showMode);
    const QString commandLine = program + u' ' + parameters;
    QStringList arguments = SplitCommandLine(commandLine);
    const QString name = arguments.isEmpty() ? QString() : arguments.takeFirst();
    return RunProgramAndWait(name, arguments, wait, commandLine);
}

int RunProgramAndWait(const QString& program, const QStringList& arguments, bool wait,
                      const QString& shownCommand) {
    Interaction::RunResult run;
    if (program.isEmpty()) {
        run.startError = QStringLiteral("пустая командная строка");
    } else {
        run = UserInteraction().runProgram(program, arguments, wait);
    }
    QString commandLine = shownCommand;
    if (commandLine.isEmpty()) {
        commandLine = program;
        for (const QString& argument : arguments) {
            commandLine += QStringLiteral(" \"") + argument + u'"';
        }
    }
    const QString failure = QStringLiteral("!!! ОШИБКА выполнения команды ") + commandLine +
                            QStringLiteral("; код ошибки ");
    if (!run.started) {
        ShowAndLog(QStringLiteral("!!! ОШИБКА запуска процесса."), MainLogName, LogFlag);
        ShowAndLog(failure + QStringLiteral("-99 (") + run.startError + u')', MainLogName, LogFlag);
        return -99;
    }
    const int result = wait ? run.exitCode : 0;
    if (result != 0) {
        ShowAndLog(failure + QString::number(result), ProgramLogName, LogFlag);
    }
    return result;
}

namespace {

// The refusal of an archiver: what was wrong, and where an archiver may lie.
QString ArchiverRefusal(const QString& program, const QString& reason) {
    return "Архиватор " + program + " не запущен: " + reason +
           ". Программы, которые запускает tabelix, может изменять только администратор "
           "(root) или вы сами: администратор называет архиватор в файле " +
           SitePath(SettingsFileName) +
           " (раздел [Other], ключ \"Archiving application\") или кладет rar в папку программы " +
           ExecutableFolder() + "; подходит и rar, установленный в системе.";
}

ArchiverChoice Choose(const QString& program, const QString& settings) {
    ArchiverChoice choice;
    choice.program = program;
    if (!settings.isEmpty()) {
        if (const QString reason = ChangeableByOthers(settings); !reason.isEmpty()) {
            choice.refusal = ArchiverRefusal(
                program, "ее называет файл настроек " + settings +
                             ", который может изменить не только администратор: " + reason);
            return choice;
        }
    }
    if (const QString reason = ProgramChangeableByOthers(program, &choice.run); !reason.isEmpty()) {
        choice.refusal = ArchiverRefusal(program, reason);
    }
    return choice;
}

QString ArchiverSetting(const QString& settings) {
    return TSettings::Read(settings).archivingApplication().trimmed();
}

} // namespace

ArchiverChoice ChooseArchiver() {
    const QString site = SitePath(SettingsFileName);
    if (const QString named = ArchiverSetting(site); !named.isEmpty()) {
        return Choose(named, site);
    }
    if (const QString named = ArchiverSetting(SettingsFileName); !named.isEmpty()) {
        return Choose(named, ProgramPath(SettingsFileName));
    }
    const QString own = ExecutableFolder() + "/rar";
    if (QFileInfo(own).isFile()) {
        return Choose(own, QString());
    }
    return Choose(QStringLiteral("rar"), QString());
}

QString ArchiverProgram() {
    return ChooseArchiver().program;
}

bool ArchiverAtHand(const ArchiverChoice& choice) {
    const QFileInfo file(choice.run);
    return choice.refusal.isEmpty() && choice.run.contains(u'/') && file.isFile() &&
           file.isExecutable();
}
