#include "Archive_unit.h"

#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace {

// The copy is made beside the earlier one and takes its place only when it is complete, so a
// failed copy (a full disk, a read error) leaves the earlier copy as it was.
void CopyReplacing(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return;
    }
    const QFileInfo targetInfo(target);
    QTemporaryFile out(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                       QStringLiteral(".XXXXXX"));
    if (!out.open()) {
        return;
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 count = in.read(buffer.data(), buffer.size());
        if (count < 0 || (count > 0 && out.write(buffer.constData(), count) != count)) {
            return;
        }
        if (count == 0) {
            break;
        }
    }
    if (!out.flush() || !out.setPermissions(in.permissions())) {
        return;
    }
    if (rename(QFile::encodeName(out.fileName()).constData(),
               QFile::encodeName(target).constData()) == 0) {
        out.setAutoRemove(false);
    }
}

} // namespace

void ArchiveCopy(const QString& fileName, const QString& direction, const QDate& day) {
    const QString root = ProgramFolder() + QStringLiteral("/arh/") + direction + u'/';
    const QString year = day.toString(QStringLiteral("yyyy"));
    const QString month = year + u'/' + day.toString(QStringLiteral("MM"));
    const QString folder = month + u'/' + day.toString(QStringLiteral("dd"));
    // One level at a time and never the archive root itself, which start-up makes: without
    // it every step fails and no copy is made.
    QDir rootDir(root);
    for (const QString& level : {year, month, folder}) {
        if (!rootDir.exists(level)) {
            rootDir.mkdir(level);
        }
    }
    const QString target = root + folder + u'/' + QFileInfo(fileName).fileName();
    const QFileInfo source(fileName);
    if (!source.isFile() || source.canonicalFilePath() == QFileInfo(target).canonicalFilePath()) {
        return;
    }
    CopyReplacing(fileName, target);
}

void ArchiveOutgoing(const QString& fileName) {
    ArchiveCopy(fileName, QStringLiteral("out"), QDate::currentDate());
}

void ArchiveIncoming(const QString& fileName) {
    ArchiveCopy(fileName, QStringLiteral("in"), QDate::currentDate());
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
    Interaction::RunResult run;
    if (arguments.isEmpty()) {
        run.startError = QStringLiteral("пустая командная строка");
    } else {
        const QString name = arguments.takeFirst();
        run = UserInteraction().runProgram(name, arguments, wait);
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
