#include "ModalForm.h"

#include "Interaction.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QPushButton>
#include <QWidget>
#include <exception>

TModalForm::TModalForm(QWidget* owner) : QDialog(owner) {}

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
    RunGuarded([this] { FirstShow(); });
}

void TModalForm::reject() {
    if (closable_) {
        QDialog::reject();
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
    try {
        handler();
    } catch (const std::exception& e) {
        UserInteraction().showMessage(MainWindowWidget(), "Ошибка",
                                      QString::fromStdString(e.what()), Interaction::Icon::Error);
    }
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
    if (minimumWidth > 0) {
        button->setMinimumWidth(minimumWidth);
    }
    button->setEnabled(action->isEnabled());
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, button,
            [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}
