#pragma once

#include <QAbstractTableModel>
#include <QBasicTimer>
#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QValidator>

class IbDataSet;
class IbTable;

// The entry grid of a Section I form: the cells of the scratch table `tmp`, their editor and
// their look.

// The length of a cell's column (rp_cell.V and the scratch table's P columns).
inline constexpr int CellTextLength = 255;

// The first cell a user types in, 0-based: line 01's value; the rows above are the template's
// titles and column letters, the columns before it the names and the line numbers.
inline constexpr int FirstValueRow = 2;
inline constexpr int FirstValueColumn = 2;
bool IsValueCell(int row, int column); // 0-based

// Why a typed cell text cannot be stored as it is, or the empty text.
QString CellTextRefusal(const QString& text);

// What a cell stores of a text typed or pasted into it: the text as it is, and in a cell read
// as a number (column 3 of lines 01 to 09) the number in its one form, whatever the keyboard
// or the spreadsheet gave ("1 000,50" is stored as "1000,50"), so that the fund's file and
// the prints carry every number alike and no check or summary refuses it later.
struct TCellText {
    QString stored;
    QString refusal;         // why the cell cannot take the text; empty when it can
    bool notANumber = false; // a text that is no number in a number's cell
};
TCellText TakeCellText(int row, int column, const QString& typed); // 0-based
// What a number may look like, said after a refusal of a text that is no number.
extern const char* const NumberLooks;

// setData with this role puts back a cell's earlier text as it was (a pasted block taken
// back), even one that an earlier version stored and that is no number.
inline constexpr int EarlierTextRole = Qt::UserRole;

// Makes record `row` (from 1) the current one.
void GoToRecord(IbDataSet& table, int row);

// How a cell is painted: rows 1 and 2 blue with yellow bold text, the selected cell of the
// later rows red with bold italic text, the others as the grid paints them.
struct TCellLook {
    bool custom = false;
    QColor background;
    QColor text;
    int pointSize = 0;
    bool bold = false;
    bool italic = false;
};
TCellLook Razdel1CellLook(int row, bool selected); // row counted from 1

// The cells of the form being edited, as the scratch table `tmp` holds them: row R of the
// grid is record R of the table, column C its field P<C>. Every edit goes into the table at
// once; the texts shown are those the table holds. An edit that cannot be taken is told
// through a signal, for the window to show; the model shows nothing itself.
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

signals:
    // A typed text that the cell cannot hold: "Значение ячейки (строка NN, графа C) не
    // принято: " + why, and for a text that is no number in a number's cell what a number
    // looks like (NumberLooks). Nothing was written.
    // `index` is the cell, `typed` the text refused.
    void cellRefused(const QString& text, const QModelIndex& index, const QString& typed);
    // The table did not take the text: the engine's text. Nothing was written.
    void cellNotWritten(const QString& error);

private:
    IbTable* table_ = nullptr;
    int cols_ = 0;
    QList<QStringList> rows_;
};

// Text copied from a spreadsheet or any other program, as cells: values apart by tabs, lines
// by line ends, the line end after the last line dropped.
struct TPastedCells {
    QList<QStringList> lines;
    int count() const; // the values in all
    QString first() const;
};
TPastedCells SplitPastedText(const QString& text);
// Where a cell stands, as the boxes name it: "строка 02, графа 3" (the line's own number, or
// the row's for a header row or a line without one).
QString CellPlace(const QAbstractItemModel& model, const QModelIndex& index);
// Why the block `pasted` cannot go into the cells from `at` right and down: each cell that
// cannot take its value (a header or name cell, one beyond the form, a value the cell cannot
// hold), named by its place; empty when every value can go in.
QStringList PasteRefusals(const QAbstractItemModel& model, const QModelIndex& at,
                          const TPastedCells& pasted);
// The texts of the cells `selected` as a spreadsheet copies them: the rectangle they span,
// values apart by tabs, each line ended by a line end.
QString CopiedText(const QAbstractItemModel& model, const QModelIndexList& selected);

// The editor of a cell. A paste of one value goes into the editor, one it refuses is told; a
// paste of several values is handed to the grid as a block.
class TCellEditor : public QLineEdit {
    Q_OBJECT
public:
    TCellEditor(QWidget* parent, const QModelIndex& cell);
    void pasteCells();

signals:
    void pasteRefused(const QString& text);
    void blockPasted(const QPersistentModelIndex& cell, const TPastedCells& pasted);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPersistentModelIndex cell_;
};

// The entry grid: an editor still open can be committed to the table before the cells are
// written.
// Enter opens a value cell's editor, and Enter in the editor takes the value and goes down a
// line; Tab and Shift+Tab leave the grid from its last and first value cells.
// Ctrl+C copies the selected cells as a spreadsheet does; Ctrl+V (or Shift+Insert) pastes a
// block into the value cells from the current one, right and down, whole or not at all: a
// block that cannot go in whole changes nothing and is told through pasteRefused.
// Every key typed goes into the cell that was current when it was pressed, however fast it
// comes: a key typed while a click on the current cell waits to be told from a double-click
// opens that cell's editor with the key in it, a key the grid gets while the cell's editor is
// open goes into the editor, and typing never searches the lines for a text.
class TDBGridEh : public QTableView {
    Q_OBJECT
public:
    using QTableView::edit;
    using QTableView::QTableView;
    void keyboardSearch(const QString& search) override;
    void postEditor();
    void copySelection();
    void pasteIntoCurrent();
    // True when every value went in.
    bool pasteBlock(const QModelIndex& at, const TPastedCells& pasted);
    // A block pasted in the cell editor `editor`.
    void pasteBlockFromEditor(QWidget* editor, const QModelIndex& cell, const TPastedCells& pasted);

signals:
    void pasteRefused(const QString& text);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool focusNextPrevChild(bool next) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void dropPendingEdit();

    // A click on the current cell opens its editor once no second click has made it a
    // double-click; until then the cell waits here.
    QBasicTimer pendingEdit_;
    QPersistentModelIndex pendingCell_;
    EditTrigger lastTrigger_ = NoEditTriggers;
    bool passingKey_ = false; // a key handed to the editor, on its way back up
};

// A cell's editor takes what a cell can hold: no more characters than the column has, and no
// control characters (a tab or line feed pasted with the value would reach the printed
// workbook, where XML cannot hold them, and the file sent to the fund). The line end that
// comes with a cell copied from a spreadsheet is dropped; one inside the text refuses it.
class TCellValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Edits a cell in a centred editor of the cell's font, and paints it with Razdel1CellLook.
// Enter in the editor takes the value and closes the editor before the next key is read.
class TRazdel1Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
