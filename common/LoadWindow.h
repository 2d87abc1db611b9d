#pragma once

// What the helpers below the windows show: the boxes of the failures they report themselves
// and the progress of a load. The windows' side implements it (StatusBarWindow: boxes through
// UserInteraction() over a window, the progress in its status bar), so that the helpers need
// no widget.

#include <QString>
#include <memory>

// The boxes of the failures that a helper shows itself, over the window it works for.
class FailureReporter {
public:
    virtual ~FailureReporter() = default;
    // A box with the caption, the text, one OK button and the icon of an error.
    virtual void showFailure(const QString& caption, const QString& text) const = 0;
};

// Boxes over the main window (MainWindowWidget()), for a helper that works for no window of
// its own.
class OverMainWindow : public FailureReporter {
public:
    void showFailure(const QString& caption, const QString& text) const override;
};

// The progress of one load, shown while the object lives.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // The text in its place and the gauge at `position`.
    virtual void show(const QString& text, int position) = 0;
};

// The window that a load works for: its failures' boxes and its progress.
class LoadWindow : public FailureReporter {
public:
    // The progress of a load of `maximum` records, shown from now on while it lives.
    virtual std::unique_ptr<ProgressDisplay> progress(int maximum) const = 0;
};
