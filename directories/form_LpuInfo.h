#pragma once

#include "ModalForm.h"

#include <QString>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The own organisation: its type, number and name, kept in the settings file and in the one
// row of lpuinfo. Number and name may be taken from a directory through the chooser.
class TformLpuInfo : public TModalForm {
    Q_OBJECT
public:
    explicit TformLpuInfo(QWidget* owner);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QComboBox* TipOrg;
    QLineEdit* NumberOrg;
    QLineEdit* NameOrg;
    QAction* acSaveLpu;
    QAction* acExit;
    QAction* acSearchLpu;
    QPushButton* BitBtn1; // "OK (Enter)"
    QPushButton* BitBtn2; // "Выход (Esc)"
    QPushButton* BitBtn3; // "Выбрать из справочника (F2)"

public slots:
    // An accepted close stores first; when storing is refused the dialog stays open.
    void done(int result) override;

private slots:
    void FormCreate();
    void acSaveLpuExecute();
    void acExitExecute();
    void acSearchLpuExecute();

private:
    // Stores the organisation; false when it is refused or cannot be stored (said in a box).
    bool FormClose();
};

extern TformLpuInfo* formLpuInfo;
