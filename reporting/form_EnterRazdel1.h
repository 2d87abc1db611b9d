#pragma once

#include "ModalForm.h"
#include "Razdel1Grid_unit.h"
#include "Razdel1_unit.h"

#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
struct Razdel1FormingChoice;

// The entry window of one Section I form: month, year and insurance company, the form's cells
// in a grid, forming (F2), saving with its checks (F4), printing (F5) and the exchange file
// (F6).
class TformEnterRazdel1 : public TModalForm {
    Q_OBJECT
public:
    // Opens the form the list hands over, or a new one when its edit flag is clear.
    explicit TformEnterRazdel1(QWidget* owner, const TEditRequest& request = TEditRequest());
    ~TformEnterRazdel1() override;
    void reject() override;

    // How a cell is painted: Razdel1CellLook, by which the grid's delegate paints it.
    using CellLook = TCellLook;
    static CellLook DBGridEh1DrawColumnCell(int row, bool selected); // row counted from 1

    QLabel* Label1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLabel* Label2;
    QComboBox* RxDBComboBox1;
    QPushButton* BitBtn1;
    TDBGridEh* DBGridEh1;
    TRazdel1Source* DataSource4;
    QLabel* Label3; // the form's error status
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4; // the exchange file (F6)
    QPushButton* BitBtn5;
    QAction* acCreateRazdel1;
    QAction* acSaveRazdel1;
    QAction* acPrintRazdel1;
    QAction* acExitRazdel1;
    QAction* acFileRazdel1;

    const TEditRequest EditRequest;
    TPeriod Period; // of the form formed; in edit mode the one handed before
    int OrgId = 0;
    QString SmoName;
    int SmoId = 0;
    QString CurrentGuid;
    int RowCount = 0;
    int ColCount = 0;
    int ShowPackButton = 1;

public slots:
    // The boxes' choice formed by FormRazdel1; the window shows its failure or the form.
    void acCreateRazdel1Execute();
    void acSaveRazdel1Execute();
    // The formed form printed by PrintRazdel1Form.
    void acPrintRazdel1Execute();
    void acExitRazdel1Execute();
    void acFileRazdel1Execute();

protected:
    void FirstShow() override;
    void ProgramEnding() override;
    void done(int result) override;

private:
    void FormShow();
    void showGrid(int rows, int cols);
    void clearGrid();
    void backToFirstRow(const QModelIndex& current);
    // A save that ran into another desk's save of the same form.
    void saveConflicted(const QString& stepMessage);
    // The stored form's error status in the status line.
    void showErrorStatus();
    // F4: the cells stored, then checked; true when both went well.
    bool saveForm(bool tellSaved);
    void setUnsaved(bool unsaved);
    // A choice in the boxes other than the formed form: asks about unsaved values, then forms
    // the chosen form, or the boxes return to the formed one. True when there was one.
    bool boxChosen();
    void showFormedChoice();
    // What the caller does after "Нет": goes on with the form shown, which then shows its
    // stored values again, or forms another one or closes.
    enum class AfterNo { ShowStored, Replaced };
    // Asks about values typed and not saved: true when the caller may go on.
    bool unsavedSettled(AfterNo afterNo = AfterNo::ShowStored);
    // The form the boxes name, and the form shown.
    Razdel1FormingChoice boxesChoice() const;
    Razdel1FormingChoice formedChoice() const;
    // Forms the chosen form into the grid, or shows why not; true when formed.
    bool formChosen(const Razdel1FormingChoice& choice);
    void cellRefused(const QString& text, const QModelIndex& index, const QString& typed);
    void reopenCell(const QPersistentModelIndex& cell, const QString& typed);

    bool editMode_ = false;
    bool refusedCell_ = false;
    bool unsaved_ = false;
    bool choosing_ = false;
    QString formedMonth_;
    QString formedYear_;
    QString editGuid_;
};

extern TformEnterRazdel1* formEnterRazdel1;
