#include "DesktopInteraction.h"

#include "FileDialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>

namespace {

QMessageBox::Icon BoxIcon(Interaction::Icon icon) {
    switch (icon) {
    case Interaction::Icon::Information:
        return QMessageBox::Information;
    case Interaction::Icon::Warning:
        return QMessageBox::Warning;
    case Interaction::Icon::Error:
        return QMessageBox::Critical;
    case Interaction::Icon::Question:
        return QMessageBox::Question;
    case Interaction::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton BoxButton(Interaction::Button button) {
    switch (button) {
    case Interaction::Button::Ok:
        return QMessageBox::Ok;
    case Interaction::Button::Cancel:
        return QMessageBox::Cancel;
    case Interaction::Button::Yes:
        return QMessageBox::Yes;
    case Interaction::Button::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

// Closes its box at the press of any key but a modifier alone.
class TAnyKeyCloses : public QObject {
public:
    explicit TAnyKeyCloses(QMessageBox* box) : box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool modifierAlone = key == Qt::Key_Shift || key == Qt::Key_Control ||
                                       key == Qt::Key_Alt || key == Qt::Key_Meta ||
                                       key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
            if (!modifierAlone) {
                box_->done(QMessageBox::Ok);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMessageBox* box_;
};

} // namespace

void UseDesktopInteraction() {
    static DesktopInteraction desktop;
    SetProgramInteraction(&desktop);
}

void DesktopInteraction::showMessage(QWidget* owner, const QString& caption, const QString& text,
                                     Icon icon) {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
    // A box that says "press any key" closes on any key, as it says.
    TAnyKeyCloses anyKey(&box);
    if (text.contains(QStringLiteral("Нажмите любую клавишу"))) {
        box.installEventFilter(&anyKey);
        for (QWidget* child : box.findChildren<QWidget*>()) {
            child->installEventFilter(&anyKey);
        }
    }
    box.exec();
}

Interaction::Button DesktopInteraction::ask(QWidget* owner, const QString& caption,
                                            const QString& text, Icon icon,
                                            const QList<Button>& buttons) {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::NoButton, owner);
    for (Button button : buttons) {
        box.addButton(BoxButton(button));
    }
    const int pressed = box.exec();
    for (Button button : buttons) {
        if (pressed == BoxButton(button)) {
            return button;
        }
    }
    // Closing the box without a button counts as its way out.
    if (buttons.contains(Button::Cancel)) {
        return Button::Cancel;
    }
    if (buttons.contains(Button::No)) {
        return Button::No;
    }
    return buttons.isEmpty() ? Button::Ok : buttons.last();
}

QString DesktopInteraction::openFileName(QWidget* owner, const QString& caption,
                                         const QString& folder, const QString& filter) {
    // The descriptions name their patterns as the person knows them ("Файлы dBase (*.dbf)");
    // the patterns that do the matching may say more ("*.[dD][bB][fF]").
    const auto dialog = MakeFileDialog(owner, caption, folder, QtFileFilter(filter));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    return dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()
               ? dialog->selectedFiles().constFirst()
               : QString();
}

QStringList DesktopInteraction::openFileNames(QWidget* owner, const QString& caption,
                                              const QString& folder, const QString& filter) {
    const auto dialog = MakeFileDialog(owner, caption, folder, QtFileFilter(filter));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
}

QString DesktopInteraction::existingFolder(QWidget* owner, const QString& caption,
                                           const QString& folder) {
    const auto dialog = MakeFolderDialog(owner, caption, folder);
    return dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()
               ? dialog->selectedFiles().constFirst()
               : QString();
}

int DesktopInteraction::execModal(QDialog* dialog) {
    return dialog->exec();
}
