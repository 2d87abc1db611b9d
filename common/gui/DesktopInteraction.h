#pragma once

#include "Interaction.h"

// The desktop implementation of the seam: real boxes, dialogs and QDialog::exec, and programs
// started as ProcessInteraction starts them.
class DesktopInteraction : public ProcessInteraction {
public:
    void showMessage(QWidget* owner, const QString& caption, const QString& text,
                     Icon icon) override;
    Button ask(QWidget* owner, const QString& caption, const QString& text, Icon icon,
               const QList<Button>& buttons) override;
    QString openFileName(QWidget* owner, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString existingFolder(QWidget* owner, const QString& caption, const QString& folder) override;
    int execModal(QDialog* dialog) override;
};

// Makes the desktop implementation the program's own seam (SetProgramInteraction); a program
// with windows does so at its start.
void UseDesktopInteraction();
