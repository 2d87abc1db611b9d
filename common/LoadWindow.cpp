#include "LoadWindow.h"

#include "Interaction.h"

namespace {
class NoProgress : public ProgressDisplay {
public:
    void show(const QString&, int) override {}
};
} // namespace

void OverMainWindow::showFailure(const QString& caption, const QString& text) const {
    UserInteraction().showMessage(MainWindowWidget(), caption, text, Interaction::Icon::Error);
}

void NoWindow::showFailure(const QString& caption, const QString& text) const {
    UserInteraction().showMessage(nullptr, caption, text, Interaction::Icon::Error);
}

std::unique_ptr<ProgressDisplay> NoWindow::progress(int) const {
    return std::make_unique<NoProgress>();
}
