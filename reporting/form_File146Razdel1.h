#pragma once

#include "ModalForm.h"
#include "Razdel1Rules_unit.h"

#include <QList>
#include <QString>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The summary exchange file of a month: the Section I forms of every active insurance
// company of the own organisation in one file, in SMO_ID order, after checking that every
// active company has its form and that line 05 is filled (F6); and the summary print of the
// month, with the totals of column 3 of lines 01 to 09 over those forms (F7).
class Tformfile146Razdel1 : public TModalForm {
    Q_OBJECT
public:
    explicit Tformfile146Razdel1(QWidget* owner);

    QLabel* Label1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* DateEdit2; // hidden: the period date dd.mm.yyyy of the chosen month
    QFrame* Bevel1;
    QPushButton* BitBtn2; // "Создать файл (F6)"
    QPushButton* BitBtn3; // "Создать отчет (F7)"
    QPushButton* BitBtn1; // "Выход (Esc)"
    QAction* formFileRazdel1Create;
    QAction* formPrintRazdel1Create;
    QAction* formFileRazdel1Esc;

    int ShowPackButton = 1;
    int OrgType = 0;
    int OrgId = 0;
    bool OrgKnown = false;
    // Of the template in force for the month, looked up when the file is written or printed.
    int RowCount = 0;
    int ColCount = 0;

    // True when line 05 (row 7, column 3) is filled for at least one form of the month that
    // goes into the file: one of them holds exactly "0", or their values add up to more than
    // zero. A text that is not a number ends the action with an error.
    bool CheckSummaStroka5(int trepId);

public slots:
    void formFileRazdel1CreateExecute();
    // The month's forms, once every active company has one, printed by PrintMonthSummary.
    void formPrintRazdel1CreateExecute();
    void formFileRazdel1EscExecute();

protected:
    void FirstShow() override;

private:
    void FormShow();
    // The forms of the month that count (ReadMonthForms).
    QList<Razdel1MonthForm> monthForms(int trepId);
    // A read that ends the action: logged, then shown by the application's error display.
    [[noreturn]] void actionFailed(const Razdel1Failure& failure);
    // The chosen month checked (CheckMonth) and taken into DateEdit2, RowCount and ColCount,
    // with its forms; false after showing why not. `refused` begins the message of a month
    // without a template.
    bool takeMonth(const QString& refused, QList<Razdel1MonthForm>& forms);
};

extern Tformfile146Razdel1* formfile146Razdel1;
