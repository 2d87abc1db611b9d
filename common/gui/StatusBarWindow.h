#pragma once

// The status bar side of what the helpers below the windows show (LoadWindow).

#include "LoadWindow.h"

#include <QPointer>
#include <QString>

class QProgressBar;
class QWidget;
class TStatusBar;

// The progress of a load in a status bar, for as long as the object lives: a gauge from 0 to
// `maximum` in panel 1, which takes the width of the bar's window less panel 0 less 2 pixels,
// and a text in panel 0. A text wider than panel 0 widens it while the load runs (the gauge
// keeps the rest, or a part of it). The end takes the gauge away, empties panel 0 and gives
// it its width back. Without a bar nothing is shown.
class LoadProgressDisplay : public ProgressDisplay {
public:
    LoadProgressDisplay(TStatusBar* bar, int maximum);
    ~LoadProgressDisplay() override;
    LoadProgressDisplay(const LoadProgressDisplay&) = delete;
    LoadProgressDisplay& operator=(const LoadProgressDisplay&) = delete;

    void show(const QString& text, int position) override;

private:
    void fit(const QString& text);

    QPointer<TStatusBar> bar_;
    QPointer<QProgressBar> gauge_;
    int textWidth_ = 0;
};

// A window for the helpers: their failures' boxes over `owner` (the status bar's window when
// not given), a load's progress in the status bar (none without one). A bar kept hidden
// between loads (the main window's second one) is shown while a load runs.
class StatusBarWindow : public LoadWindow {
public:
    enum class Bar { AlwaysShown, ShownWhileLoading };
    explicit StatusBarWindow(TStatusBar* bar, QWidget* owner = nullptr,
                             Bar shown = Bar::AlwaysShown);

    void showFailure(const QString& caption, const QString& text) const override;
    std::unique_ptr<ProgressDisplay> progress(int maximum) const override;

private:
    QPointer<TStatusBar> bar_;
    QWidget* owner_;
    Bar shown_;
};
