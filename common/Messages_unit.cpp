#include "Messages_unit.h"

#include "Clock_unit.h"
#include "Interaction.h"
#include "LoadWindow.h"
#include "ProgramFolder.h"
#include "SafeFile_unit.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

namespace {

[[noreturn]] void ThrowLogError(const QString& fileName, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("Ошибка записи журнала %1: %2").arg(fileName, reason).toStdString());
}

// "dd.MM.yyyy HH:mm:ss -- text" and CR LF; a line break inside the text starts a further line
// of the file, so the trim and every reader of the log count it as a line of its own. Adds
// the number of lines to `lines`.
void AppendLogLines(QByteArray& bytes, const QString& text, qsizetype& lines) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QString stamp = Now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    for (const QString& line : (stamp + QStringLiteral(" -- ") + text).split(lineBreak)) {
        bytes += line.toUtf8() + "\r\n";
        ++lines;
    }
}

// A log is never written through a link or into a pipe: in a folder a group shares, either
// could be put there to lead one member's lines into another's file, or to hold his program.
bool AppendToFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    if (!OpenRegularFile(file, QIODevice::WriteOnly | QIODevice::Append, nullptr, false)) {
        return false;
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written;
}

} // namespace

void ShowApplicationError(const QString& text) {
    UserInteraction().showMessage(MainWindowWidget(), "Ошибка", text, Interaction::Icon::Error);
}

namespace {

QString LogPath(const QString& logFileName) {
    return QFileInfo(logFileName).fileName() == logFileName ? ProgramPath(logFileName)
                                                            : logFileName;
}

// A box shown over a window given as a widget.
class OverOwner : public FailureReporter {
public:
    explicit OverOwner(QWidget* owner) : owner_(owner) {}
    void showFailure(const QString& caption, const QString& text) const override {
        UserInteraction().showMessage(owner_, caption, text, Interaction::Icon::Error);
    }

private:
    QWidget* owner_;
};

} // namespace

void ShowAndLog(const QString& text, const QString& logFileName, int flags, QWidget* owner) {
    ShowAndLog(text, logFileName, flags, OverOwner(owner));
}

void ShowAndLog(const QString& text, const QString& logFileName, int flags,
                const FailureReporter& shownBy) {
    const QString fileName = LogPath(logFileName);
    if (flags & ShowFlag) {
        shownBy.showFailure(QStringLiteral("Ошибка!"), text);
    }
    if (flags & LogFlag) {
        WriteLog(fileName, text, ShowAndLogLines);
    }
}

bool ShowFailure(const Outcome& outcome, QWidget* owner) {
    if (outcome.toShow() && outcome.isGeneralError()) {
        ShowApplicationError(outcome.text());
    } else if (outcome.toShow()) {
        ShowAndLog(outcome.text(), QString(), ShowFlag,
                   outcome.overMainWindow() ? MainWindowWidget() : owner);
        WriteLog(LogPath(outcome.logName()), outcome.text(), outcome.lineLimit());
    }
    return outcome.succeeded();
}

void ShowAndLogFailure(const QString& text, int lineLimit, QWidget* owner) {
    ShowFailure(Outcome::failure(text, lineLimit), owner);
}

int WriteLog(const QString& logFileName, const QString& text, int lineLimit) {
    if (lineLimit < 1) {
        return 0;
    }
    QByteArray bytes;
    qsizetype lines = 0;
    AppendLogLines(bytes, text, lines);
    if (!AppendToFile(logFileName, bytes)) {
        return 0;
    }
    return TrimLog(logFileName, lineLimit);
}

int TrimLog(const QString& logFileName, int lineLimit) {
    const int limit = qMax(lineLimit, 0);
    QFile file(logFileName);
    QString reason;
    if (!OpenRegularFile(file, QIODevice::ReadOnly, &reason, false)) {
        ThrowLogError(logFileName, reason);
    }
    const QByteArray content = file.readAll();
    file.close();

    // Lines end in LF or CR LF; a last line without an end still counts.
    QList<qsizetype> lineStarts;
    for (qsizetype start = 0; start < content.size();) {
        lineStarts.append(start);
        const qsizetype feed = content.indexOf('\n', start);
        start = feed < 0 ? content.size() : feed + 1;
    }
    const qsizetype count = lineStarts.size();
    if (count <= limit) {
        return int(count);
    }

    const QByteArray kept = limit == 0 ? QByteArray() : content.sliced(lineStarts[count - limit]);
    QFile rewritten(logFileName);
    if (!OpenRegularFile(rewritten, QIODevice::WriteOnly | QIODevice::Truncate, &reason, false)) {
        ThrowLogError(logFileName, reason);
    }
    if (rewritten.write(kept) != kept.size() || !rewritten.flush()) {
        ThrowLogError(logFileName, rewritten.errorString());
    }
    rewritten.close();
    return limit;
}

TLogBatch::TLogBatch(const QString& logFileName, int lineLimit)
    : fileName_(logFileName), limit_(lineLimit) {}

TLogBatch::~TLogBatch() {
    try {
        finish();
    } catch (const std::exception&) {
        // the lines are in the file; only its trim failed
    }
}

void TLogBatch::add(const QString& text) {
    if (limit_ < 1) {
        return;
    }
    finished_ = false;
    AppendLogLines(pending_, text, pendingLines_);
}

bool TLogBatch::flush() {
    if (pendingLines_ == 0) {
        return true;
    }
    const bool written = AppendToFile(fileName_, pending_);
    const qsizetype added = pendingLines_;
    pending_.clear();
    pendingLines_ = 0;
    if (!written) {
        return false;
    }
    // The file is read once at the first flush (it may hold any number of lines from earlier
    // writers), then only when it has outgrown the limit by the margin.
    const qsizetype margin = qMax(limit_ / 4, 100);
    if (fileLines_ < 0 || fileLines_ + added > limit_ + margin) {
        fileLines_ = TrimLog(fileName_, limit_);
    } else {
        fileLines_ += added;
    }
    return true;
}

int TLogBatch::finish() {
    flush();
    if (finished_ || fileLines_ < 0) {
        return int(qMax<qsizetype>(fileLines_, 0));
    }
    finished_ = true;
    // Counted from the file itself: another program may have written it in between.
    fileLines_ = TrimLog(fileName_, limit_);
    return int(fileLines_);
}
