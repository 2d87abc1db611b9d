#include "ModalForm.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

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
