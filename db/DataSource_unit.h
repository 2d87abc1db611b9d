#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

class IbDataSet;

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
