#include "Archive_unit.h"

#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace {

// The copy is made beside the earlier one and takes its place only when it is complete, so a
// failed copy (a full disk, a read error) leaves the earlier copy as it was.
QString CopyReplacing(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return "Не удалось открыть файл " + source + ": " + in.errorString();
    }
    TSafeFile out(target, TSafeFile::Name::Unique);
    if (!out.create()) {
        return "Не удалось создать файл в папке " + QFileInfo(target).absolutePath() + ": " +
               out.reason();
    }
    const auto failed = [&] { return "Не удалось записать копию " + target + ": " + out.reason(); };
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 count = in.read(buffer.data(), buffer.size());
        if (count < 0) {
            return "Не удалось прочитать файл " + source + ": " + in.errorString();
        }
        if (count == 0) {
            break;
        }
        if (!out.write(QByteArrayView(buffer.constData(), count))) {
            return failed();
        }
    }
    // The copy has the permissions of the file it copies, as a plain file copy gives.
    struct stat status {};
    if (fstat(in.handle(), &status) != 0 || fchmod(out.handle(), status.st_mode & 0777) != 0) {
        return "Не удалось записать копию " + target + ": " + SystemErrorText(errno);
    }
    return out.commit() ? QString() : failed();
}

bool Failed(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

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
