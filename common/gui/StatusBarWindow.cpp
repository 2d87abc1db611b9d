#include "StatusBarWindow.h"

#include "Interaction.h"
#include "StatusBar.h"

#include <QProgressBar>

LoadProgressDisplay::LoadProgressDisplay(TStatusBar* bar, int maximum) : bar_(bar) {
    if (!bar_) {
        return;
    }
    textWidth_ = bar_->panelWidth(0);
    gauge_ = CreateStatusGauge(bar_, 1);
    gauge_->setMinimum(0);
    gauge_->setMaximum(maximum);
    gauge_->setValue(0);
    bar_->setPanelWidth(1, bar_->window()->width() - bar_->panelWidth(0) - 2);
    gauge_->resize(bar_->panelWidth(1), gauge_->height());
}

LoadProgressDisplay::~LoadProgressDisplay() {
    delete gauge_.data();
    if (!bar_) {
        return;
    }
    bar_->setPanelText(0, QString());
    if (bar_->panelWidth(0) != textWidth_) {
        bar_->setPanelWidth(1, bar_->panelWidth(0) + bar_->panelWidth(1) - textWidth_);
        bar_->setPanelWidth(0, textWidth_);
    }
}

void LoadProgressDisplay::show(const QString& text, int position) {
    if (gauge_) {
        gauge_->setValue(position);
    }
    if (bar_) {
        fit(text);
        bar_->setPanelText(0, text);
    }
}

// The progress text is longer than the first panel of a narrow window: while the load runs
// the panel grows to show all of it, and the gauge keeps the rest, or a part of it.
void LoadProgressDisplay::fit(const QString& text) {
    constexpr int SmallestGauge = 60;
    const int needed = bar_->fontMetrics().horizontalAdvance(text) + 12;
    const int total = bar_->panelWidth(0) + bar_->panelWidth(1);
    const int first = qMin(needed, total - SmallestGauge);
    if (first <= bar_->panelWidth(0)) {
        return;
    }
    bar_->setPanelWidth(0, first);
    bar_->setPanelWidth(1, total - first);
    if (gauge_) {
        gauge_->setGeometry(bar_->panelLeft(1), gauge_->y(), bar_->panelWidth(1), gauge_->height());
    }
}

namespace {
// The progress in a bar that is shown for it and hidden again when the load ends.
class ShownWhileLoading : public ProgressDisplay {
public:
    ShownWhileLoading(TStatusBar* bar, int maximum) : bar_(bar) {
        bar->show();
        display_ = std::make_unique<LoadProgressDisplay>(bar, maximum);
    }
    ~ShownWhileLoading() override {
        display_.reset();
        if (bar_) {
            bar_->hide();
        }
    }
    void show(const QString& text, int position) override { display_->show(text, position); }

private:
    QPointer<TStatusBar> bar_;
    std::unique_ptr<LoadProgressDisplay> display_;
};
} // namespace

StatusBarWindow::StatusBarWindow(TStatusBar* bar, QWidget* owner, Bar shown)
    : bar_(bar), owner_(owner ? owner
                        : bar ? bar->window()
                              : nullptr),
      shown_(shown) {}

void StatusBarWindow::showFailure(const QString& caption, const QString& text) const {
    UserInteraction().showMessage(owner_, caption, text, Interaction::Icon::Error);
}

std::unique_ptr<ProgressDisplay> StatusBarWindow::progress(int maximum) const {
    if (bar_ && shown_ == Bar::ShownWhileLoading) {
        return std::make_unique<ShownWhileLoading>(bar_, maximum);
    }
    return std::make_unique<LoadProgressDisplay>(bar_, maximum);
}
