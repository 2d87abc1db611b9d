#include "LoadWindow.h"

#include "Interaction.h"

void OverMainWindow::showFailure(const QString& caption, const QString& text) const {
    UserInteraction().showMessage(MainWindowWidget(), caption, text, Interaction::Icon::Error);
}
