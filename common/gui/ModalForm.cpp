#include "ModalForm.h"

#include "Interaction.h"
#include "Messages_unit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <exception>

namespace {

// Whether the control with the focus is the editor of a cell of a grid.
bool CellEditorOpen() {
    for (QWidget* w = QApplication::focusWidget(); w && w->parentWidget(); w = w->parentWidget()) {
        auto* view = qobject_cast<QAbstractItemView*>(w->parentWidget()->parentWidget());
        if (view && w->parentWidget() == view->viewport()) {
            return view->indexWidget(view->currentIndex()) == w;
        }
    }
    return false;
}

// A window's own Esc and Enter act only when nothing smaller is open in it: while a
// drop-down, a popup or a cell editor is open, the key is theirs (Esc closes the popup or
// leaves the editor, Enter picks the item or takes the value), as everywhere on the desktop.
// Claiming the key in its shortcut override keeps it from the window's actions.
class TOpenControlKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool windowKey =
                key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
            if (windowKey && (QApplication::activePopupWidget() || CellEditorOpen())) {
                event->accept();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TModalForm::TModalForm(QWidget* owner) : QDialog(owner) {
    static TOpenControlKeys* keys = nullptr;
    if (!keys && qApp) {
        keys = new TOpenControlKeys(qApp);
        qApp->installEventFilter(keys);
    }
}

void TModalForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        WMSize(windowState() & Qt::WindowMinimized);
    }
    QDialog::changeEvent(event);
}

void TModalForm::WMSize(bool minimised) {
    if (!minimised) {
        return;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() && !window->isMinimized()) {
            window->setWindowState(window->windowState() | Qt::WindowMinimized);
        }
    }
}

void TModalForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) {
        return;
    }
    shown_ = true;
    fitToScreen();
    RunGuarded([this] { FirstShow(); });
    fitToScreen(); // FirstShow may have moved it
}

void TModalForm::fitToScreen() {
    const QWidget* parent = parentWidget();
    QScreen* screen = parent ? parent->screen() : this->screen();
    if (!screen) {
        return;
    }
    const QRect available = screen->availableGeometry();
    // The window manager's title bar and borders come on top of the window's own size.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize allowance = frame.isValid() && !frame.isNull() ? frame : QSize(8, 32);
    const QSize room = available.size() - allowance;
    if (width() > room.width() || height() > room.height()) {
        resize(size().boundedTo(room).expandedTo(minimumSize()));
    }
    QRect placed(pos(), size() + allowance);
    if (placed.right() > available.right()) {
        placed.moveRight(available.right());
    }
    if (placed.bottom() > available.bottom()) {
        placed.moveBottom(available.bottom());
    }
    placed.moveLeft(qMax(placed.left(), available.left()));
    placed.moveTop(qMax(placed.top(), available.top()));
    if (placed.topLeft() != pos()) {
        move(placed.topLeft());
    }
}

void TModalForm::reject() {
    if (closable_) {
        QDialog::reject();
    }
}

void TModalForm::TellProgramEnding() {
    NobodyThere nobody;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<TModalForm*>(window); form && form->isVisible()) {
            RunGuarded([form] { form->ProgramEnding(); });
        }
    }
}

void TModalForm::closeEvent(QCloseEvent* event) {
    if (!closable_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QAction* TModalForm::newWindowAction(const char* name, const QString& caption,
                                     const QList<QKeySequence>& keys) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
}

void TModalForm::RunGuarded(const std::function<void()>& handler) {
    RunShowingErrors(handler);
}

void TModalForm::connectHandler(QAction* action, std::function<void()> handler) {
    connect(action, &QAction::triggered, this,
            [handler = std::move(handler)] { RunGuarded(handler); });
}

QPushButton* TModalForm::addActionButton(const char* name, QAction* action, int minimumWidth) {
    auto* button = new QPushButton(action->text(), this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setDefault(false);
    // The caption keeps some room from the button's edges.
    const int padded = button->fontMetrics().horizontalAdvance(button->text()) + 32;
    button->setMinimumWidth(qMax(minimumWidth, padded));
    button->setEnabled(action->isEnabled());
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, button,
            [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}
