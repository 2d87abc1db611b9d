#pragma once

#include "ModalForm.h"
#include "OwnOrganisation_unit.h"
#include "Razdel1Grid_unit.h"
#include "Razdel1_unit.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The entry window of one Section I form: month, year and insurance company, the form's cells
// in a grid, forming (F2), saving with its checks (F4), printing (F5) and the exchange file
// (F6).
class TformEnterRazdel1 : public TModalForm {
    Q_OBJECT
public:
    explicit TformEnterRazdel1(QWidget* owner);
    ~TformEnterRazdel1() override;

    // How a cell is painted: Razdel1CellLook, by which the grid's delegate paints it.
    using CellLook = TCellLook;
    static CellLook DBGridEh1DrawColumnCell(int row, bool selected); // row counted from 1

    QLabel* Label1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLabel* Label2;
    QComboBox* RxDBComboBox1;
    QLineEdit* DateEdit1;
    QPushButton* BitBtn1;
    TDBGridEh* DBGridEh1;
    TRazdel1Source* DataSource4;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn5;
    QAction* acCreateRazdel1;
    QAction* acSaveRazdel1;
    QAction* acPrintRazdel1;
    QAction* acExitRazdel1;
    QAction* acFileRazdel1;

    int OrgId = 0;
    QString SmoName;
    int SmoId = 0;
    QString CurrentGuid;
    int RowCount = 0;
    int ColCount = 0;
    int ShowPackButton = 1;

public slots:
    void acCreateRazdel1Execute();
    void acSaveRazdel1Execute();
    // The stored cells of the formed form in a new workbook from "templates/razdel1.xltx",
    // opened in the spreadsheet program.
    void acPrintRazdel1Execute();
    void acExitRazdel1Execute();
    void acFileRazdel1Execute();

protected:
    void FirstShow() override;
    void done(int result) override;

private:
    void FormShow();
    // The steps of forming, in their order; each shows and logs its own failure.
    // A lookup that failed is shown, and so is a row not found when `missing` is given.
    bool lookedUp(Razdel1Lookup lookup, const Razdel1Failure& failure,
                  const QString& missing = QString());
    // The form opened for editing, or the period of the new form the boxes choose.
    bool startInstance(Razdel1Instance& instance);
    bool readOrganisation(OwnOrganisation& organisation);
    bool findTemplate(const OwnOrganisation& organisation, const QDate& period,
                      Razdel1Template& form);
    // The stored form of the period and company, created when there is none.
    bool findOrCreateInstance(const OwnOrganisation& organisation, const QString& smoName,
                              Razdel1Instance& instance);
    bool readFormCells(const QString& guid, const Razdel1Template& form,
                       QList<QStringList>& values);
    void fillGrid(const Razdel1Instance& instance, const QString& smoName,
                  const Razdel1Template& form, const QList<QStringList>& values);
    bool FillRazdel1(int orgType, int orgId, Razdel1Instance& instance);
    // The stored text of a cell; false when the read failed (shown and logged).
    bool SeekValue(const QString& guid, int r, int c, QString& value);
    void takeBackForming();
    bool prepareScratchTable(int cols);
    void showGrid(int rows, int cols);
    void clearGrid();
    void backToFirstRow(const QModelIndex& current);
    // A save that ran into another desk's save of the same form.
    void saveConflicted(const QString& stepMessage);
    bool saveCells();

    bool editMode_ = false;
    QString cellsGuid_; // the instance whose cells `cells_` holds, read once per forming
    Razdel1Cells cells_;
    QString editGuid_;
};

extern TformEnterRazdel1* formEnterRazdel1;
