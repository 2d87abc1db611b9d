#pragma once

#include "LogFiles.h"
#include "Outcome.h"

#include <QString>
#include <exception>

class FailureReporter;
class QWidget;

// Flags of ShowAndLog.
inline constexpr int ShowFlag = 1;
inline constexpr int LogFlag = 2;

// Bit 1: a message box with the caption "Ошибка!" and one OK button (through the seam).
// Bit 2: WriteLog(file, text, ShowAndLogLines). A log name without a folder goes to the program
// folder.
void ShowAndLog(const QString& text, const QString& logFileName, int flags,
                QWidget* owner = nullptr);
// The same, the box shown by `shownBy` over the window it stands for.
void ShowAndLog(const QString& text, const QString& logFileName, int flags,
                const FailureReporter& shownBy);

// The general error handler's display: the text of an error that escaped a handler, in a box
// over the main window with the caption "Ошибка"; the program goes on.
void ShowApplicationError(const QString& text);

// How a window reports a failed outcome: its text in a box with the caption "Ошибка!" over
// `owner`, or over the main window when the outcome says so (ShowAndLog, show only), and the same
// text in the outcome's log with its line limit. A general error is shown by ShowApplicationError;
// a success or a failure already reported shows nothing. Gives whether the outcome succeeded.
bool ShowFailure(const Outcome& outcome, QWidget* owner = nullptr);

// ShowFailure of a failure of "tabelix.log".
void ShowAndLogFailure(const QString& text, int lineLimit, QWidget* owner = nullptr);

// Runs `handler`; an error that escapes it is shown by the general error handler's display
// (ShowApplicationError), and the program goes on. Gives false when one escaped.
template <typename Handler> bool RunShowingErrors(Handler&& handler);

// Appends "dd.MM.yyyy HH:mm:ss -- text" and a CR LF, then trims the file to its last
// lineLimit lines. Gives the number of lines left, or 0 when nothing was written (a limit
// below 1, or a file that cannot be opened or written). Line breaks inside the text make
// further lines.
int WriteLog(const QString& logFileName, const QString& text, int lineLimit);

// Keeps the last lineLimit lines of the file; gives the number of lines left.
int TrimLog(const QString& logFileName, int lineLimit);

// The lines of one log from a writer of many lines in a row (a service's output), written a
// batch at a time: add() stamps a line as WriteLog does, flush() appends the lines added since
// the last one in one write, and the file is trimmed to its last lineLimit lines at the first
// flush, whenever it has grown a margin (a quarter of the limit, at least 100 lines) past the
// limit, and at finish(). It is thus never read back at every line; between flushes it may
// hold up to the margin more than the limit, and after finish() no more than the limit. Lines
// that cannot be written are lost, as WriteLog loses them; a failing trim throws, as in
// WriteLog. A limit below 1 writes nothing.
class TLogBatch {
public:
    TLogBatch(const QString& logFileName, int lineLimit);
    ~TLogBatch(); // finish(), a failing trim swallowed
    TLogBatch(const TLogBatch&) = delete;
    TLogBatch& operator=(const TLogBatch&) = delete;

    void add(const QString& text);
    // Appends the pending lines; false when they could not be written (they are dropped).
    bool flush();
    // flush() and the trim to the limit; the lines the file holds as TrimLog gives them, or 0
    // when this batch wrote nothing.
    int finish();
    qsizetype pendingLines() const { return pendingLines_; }

private:
    QString fileName_;
    int limit_;
    QByteArray pending_;
    qsizetype pendingLines_ = 0;
    qsizetype fileLines_ = -1; // as far as this batch knows; -1 until its first trim
    bool finished_ = false;
};

template <typename Handler> bool RunShowingErrors(Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        ShowApplicationError(QString::fromStdString(e.what()));
    }
    return false;
}
