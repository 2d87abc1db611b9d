#include "Archive_unit.h"

#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The copy is made beside the earlier one and takes its place only when it is complete, so a
// failed copy (a full disk, a read error) leaves the earlier copy as it was.
QString CopyReplacing(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return "Не удалось открыть файл " + source + ": " + in.errorString();
    }
    const QFileInfo targetInfo(target);
    QTemporaryFile out(targetInfo.absolutePath() + u'/' + targetInfo.fileName() +
                       QStringLiteral(".XXXXXX.part"));
    if (!out.open()) {
        return "Не удалось создать файл в папке " + targetInfo.absolutePath() + ": " +
               out.errorString();
    }
    TPartFileLock lock(out.fileName());
    const auto failed = [&](const QString& reason) {
        return "Не удалось записать копию " + target + ": " + reason;
    };
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 count = in.read(buffer.data(), buffer.size());
        if (count < 0) {
            return "Не удалось прочитать файл " + source + ": " + in.errorString();
        }
        if (count == 0) {
            break;
        }
        if (out.write(buffer.constData(), count) != count) {
            return failed(out.errorString());
        }
    }
    if (!out.flush()) {
        return failed(out.errorString());
    }
    if (fsync(out.handle()) != 0) {
        return failed(SystemErrorText(errno));
    }
    if (!out.setPermissions(in.permissions())) {
        return failed(out.errorString());
    }
    if (rename(QFile::encodeName(out.fileName()).constData(),
               QFile::encodeName(target).constData()) != 0) {
        return failed(SystemErrorText(errno));
    }
    out.setAutoRemove(false);
    SyncFolderOf(target);
    return QString();
}

bool Failed(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool TPartFileLock::lock(const QString& path) {
    release();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void TPartFileLock::release() {
    if (fd_ >= 0) {
        ::close(fd_); // the lock goes with the descriptor
        fd_ = -1;
    }
}

void RemoveStalePartFiles(const QString& folder, bool subfolders) {
    const QDateTime settled = QDateTime::currentDateTime().addSecs(-StalePartSeconds);
    QDirIterator entries(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden,
                         subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (entries.fileInfo().lastModified() > settled) {
            continue; // may be a write that has not taken its lock yet
        }
        TPartFileLock probe;
        if (probe.lock(path)) {
            // Nobody writes it: no writer holds the lock, and none can take it meanwhile.
            QFile::remove(path);
        }
    }
}

void SyncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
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
    return ArchiveCopy(fileName, QStringLiteral("out"), QDate::currentDate(), error);
}

bool ArchiveIncoming(const QString& fileName, QString* error) {
    return ArchiveCopy(fileName, QStringLiteral("in"), QDate::currentDate(), error);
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
