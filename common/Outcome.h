#pragma once

#include "LogFiles.h"

#include <QString>

// What an action came to: success, or a failure with the text to show, the log the same text
// goes to and the number of lines that log keeps after it. A failure whose text the step has
// shown and logged where it happened (OpenQuery logs its own) is reported: it ends the action
// and nothing more is said. A general error is one the step does not handle itself: it is
// shown as the general error handler shows an error that escaped (caption "Ошибка"), logged
// only where it happened, and the program goes on.
//
// A flow that gives data as well derives its result from Outcome and keeps the data beside
// it, so that every caller asks the same succeeded():
//     struct Written : Outcome { QString path; };
class Outcome {
public:
    Outcome() = default; // success

    static Outcome success() { return {}; }
    static Outcome failure(const QString& text, int lineLimit,
                           const QString& logName = MainLogName) {
        Outcome outcome;
        outcome.fail(text, lineLimit, logName);
        return outcome;
    }
    static Outcome reported() {
        Outcome outcome;
        outcome.failed_ = true;
        return outcome;
    }

    static Outcome generalError(const QString& text) {
        Outcome outcome;
        outcome.failed_ = true;
        outcome.general_ = true;
        outcome.text_ = text;
        return outcome;
    }

    // Makes this a failure in place (for a result that carries data beside its outcome).
    void fail(const QString& text, int lineLimit, const QString& logName = MainLogName) {
        failed_ = true;
        general_ = false;
        text_ = text;
        lineLimit_ = lineLimit;
        logName_ = logName;
    }
    void setOutcome(const Outcome& outcome) { *this = outcome; }
    // The box of the failure stands over the main window, not over the window that shows it.
    void setOverMainWindow(bool over = true) { overMainWindow_ = over; }

    bool succeeded() const { return !failed_; }
    bool failed() const { return failed_; }
    // A failure that still has to be shown and logged (not a reported one).
    bool toShow() const { return failed_ && !text_.isEmpty(); }
    bool isGeneralError() const { return general_; }
    bool overMainWindow() const { return overMainWindow_; }

    const QString& text() const { return text_; }
    int lineLimit() const { return lineLimit_; }
    // A name without a folder is a file of the program folder.
    const QString& logName() const { return logName_; }

    friend bool operator==(const Outcome&, const Outcome&) = default;

private:
    bool failed_ = false;
    bool general_ = false;
    bool overMainWindow_ = false;
    QString text_;
    int lineLimit_ = 0;
    QString logName_;
};
