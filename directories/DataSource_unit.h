#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

class IbDataSet;
class QTableView;
class QWidget;

// What a grid shows of a data set (the designer's DataSource1...): the rows that the data
// set holds when it is bound, in the order the database gave them, as their text form. The
// rows stay on show after the data set is closed (a commit closes it), until it is bound
// anew. Column titles are the grid's own; the cells are read-only.
class TDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);

    // Takes the rows of the data set and leaves it positioned on its first row; nullptr, or
    // a data set that is not open, shows no rows.
    void setDataSet(IbDataSet* dataSet);
    void setTitles(const QStringList& titles);

    // The text of a cell; the empty text outside the rows.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList fieldNames_;
    QStringList titles_;
    QList<QStringList> rows_;
};

// A read-only grid of a directory on the source: whole rows selected one at a time, Tab
// leaving the grid, titles that do not sort, the last column taking the width that is left.
QTableView* NewDirectoryGrid(QWidget* parent, const QString& name, TDataSource* source);
// Binds the grid's source to the data set's rows, in the database's order, with the titles
// (which also name the grid for a screen reader), every column shown and the first row
// current.
void BindDirectoryGrid(QTableView* grid, TDataSource* source, IbDataSet& dataSet,
                       const QStringList& titles);
// The code (column 0) of the grid's current row; the empty text when there is none.
QString CurrentCode(const QTableView* grid);
