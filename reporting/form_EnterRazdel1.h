#pragma once

#include "ModalForm.h"
#include "Razdel1_unit.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>

class IbTable;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The cells of the form being edited, as the scratch table `tmp` holds them: row R of the
// grid is record R of the table, column C its field P<C>. Every edit goes into the table at
// once; the texts shown are those the table holds.
class TRazdel1Source : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TRazdel1Source(QObject* parent = nullptr);

    // Shows `rows` x `cols` cells of the open table (nullptr: nothing).
    void setTable(IbTable* table, int rows, int cols);
    QString text(int row, int column) const; // 0-based; the empty text outside the cells
    // Lets the table go and keeps showing its texts, which can no longer be edited.
    void detach();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    IbTable* table_ = nullptr;
    int cols_ = 0;
    QList<QStringList> rows_;
};

// The entry grid: an editor still open can be committed to the table before the cells are
// written.
class TDBGridEh : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    void postEditor();
};

// The entry window of one Section I form: month, year and insurance company, the form's cells
// in a grid, forming (F2), saving with its checks (F4), printing (F5) and the exchange file
// (F6).
class TformEnterRazdel1 : public TModalForm {
    Q_OBJECT
public:
    explicit TformEnterRazdel1(QWidget* owner);
    ~TformEnterRazdel1() override;

    // How a cell is painted: rows 1 and 2 blue with yellow bold text, the selected cell of the
    // later rows red with bold italic text, the others as the grid paints them.
    struct CellLook {
        bool custom = false;
        QColor background;
        QColor text;
        int pointSize = 0;
        bool bold = false;
        bool italic = false;
    };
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
    bool readOrganisation(Razdel1Organisation& organisation);
    bool findTemplate(const Razdel1Organisation& organisation, const QDate& period,
                      Razdel1Template& form);
    // The stored form of the period and company, created when there is none.
    bool findOrCreateInstance(const Razdel1Organisation& organisation, const QString& smoName,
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
    bool readLineValue(int line, qint64& value);
    void failed(const QString& text);

    bool editMode_ = false;
    QString cellsGuid_; // the instance whose cells `cells_` holds, read once per forming
    Razdel1Cells cells_;
    QString editGuid_;
};

extern TformEnterRazdel1* formEnterRazdel1;
