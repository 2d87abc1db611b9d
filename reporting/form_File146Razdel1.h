#pragma once

#include "ModalForm.h"
#include "Period_unit.h"
#include "Razdel1Rules_unit.h"

#include <QList>
#include <QString>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

// The summary exchange file of a month: the Section I forms of every active insurance
// company of the own organisation in one file, in SMO_ID order, after checking that every
// active company has its form, that line 05 is filled and that every form keeps the rules
// (F6, SendMonth); and the summary print of the month, with the totals of column 3 of lines
// 01 to 09 over those forms, checked alike (F7).
class Tformfile146Razdel1 : public TModalForm {
    Q_OBJECT
public:
    explicit Tformfile146Razdel1(QWidget* owner);

    QLabel* Label1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QFrame* Bevel1;
    QPushButton* BitBtn2; // "Создать файл (F6)"
    QPushButton* BitBtn3; // "Создать отчет (F7)"
    QPushButton* BitBtn1; // "Выход (Esc)"
    QAction* formFileRazdel1Create;
    QAction* formPrintRazdel1Create;
    QAction* formFileRazdel1Esc;

    TPeriod Period; // of the month chosen, as last checked
    int ShowPackButton = 1;
    int OrgType = 0;
    int OrgId = 0;
    bool OrgKnown = false;
    // Of the template in force for the month, looked up when the file is written or printed.
    int RowCount = 0;
    int ColCount = 0;

public slots:
    void formFileRazdel1CreateExecute();
    // The month's forms, once every active company has one, printed by PrintMonthSummary.
    void formPrintRazdel1CreateExecute();
    void formFileRazdel1EscExecute();

protected:
    void FirstShow() override;

private:
    void FormShow();
    // The month and year chosen, with the own organisation; `refused` begins what is said of
    // a month that is refused.
    Razdel1MonthChoice monthChoice(const QString& refused) const;
    // The month's check shown: its period taken into Period and its template's counts into
    // RowCount and ColCount; false after showing why the month is refused.
    bool takeMonth(const Razdel1MonthCheck& check);
};

extern Tformfile146Razdel1* formfile146Razdel1;
