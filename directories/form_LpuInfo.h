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

    // The number that lpuinfo.ORG_ID (numeric(4,0)) takes and the exchange file's ORG_ID
    // field (N 4) carries: a whole number of at most four digits.
    static constexpr int LargestNumber = 9999;
    static constexpr int NameLength = 50;     // lpuinfo.NAME
    static constexpr int TypeNameLength = 10; // type_org.NAME
    // The number as it is stored, or -1 when the text is not such a number.
    static int OrgNumber(const QString& text);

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
    // Writes the checked organisation into lpuinfo, commits, then into the settings.
    bool storeOrganisation(const QString& type, const QString& typeId, int number,
                           const QString& name);
    void refuse(const QString& text);
};

extern TformLpuInfo* formLpuInfo;
