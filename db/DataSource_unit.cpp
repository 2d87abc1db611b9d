/*
 * Copies an open data set into rows of strings in one pass and serves them to Qt views as a table.
 * setDataSet does the reading between beginResetModel and endResetModel, so that views drop their
 * old indexes. Afterwards text, data and headerData work from the copies alone, with a title
 * taking precedence over the field name of its column.
 */
#include "DataSource_unit.h"

#include "IbDataSet.h"

TDataSource::TDataSource(QObject* parent) : QAbstractTableModel(parent) {}

void TDataSource::setDataSet(IbDataSet* dataSet) {
    beginResetModel();
    fieldNames_.clear();
    rows_.clear();
    if (dataSet && dataSet->active()) {
        for (int i = 0; i < dataSet->fieldCount(); ++i) {
            fieldNames_ << dataSet->field(i).name();
        }
        for (dataSet->first(); !dataSet->eof(); dataSet->next()) {
            QStringList row;
            row.reserve(dataSet->fieldCount());
            for (int i = 0; i < dataSet->fieldCount(); ++i) {
                row << dataSet->field(i).asString();
            }
            rows_ << row;
        }
        dataSet->first();
    }
    endResetModel();
}

void TDataSource::setTitles(const QStringList& titles) {
    titles_ = titles;
    if (!fieldNames_.isEmpty() || !titles_.isEmpty()) {
        emit headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
    }
}

QString TDataSource::text(int row, int column) const {
    // The column is checked against the row itself because columnCount may be larger: with 3
    // fields and 5 titles, columns 3 and 4 give the empty text.
    if (row < 0 || row >= rows_.size() || column < 0 || column >= rows_[row].size()) {
        return QString();
    }
    return rows_[row][column];
}

int TDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TDataSource::columnCount(const QModelIndex& parent) const {
    // The columns of the statement; before any rows were bound, as many as there are titles,
    // so that an empty grid still shows what it would list.
    return parent.isValid() ? 0 : int(qMax(fieldNames_.size(), titles_.size()));
}

QVariant TDataSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return QVariant();
    }
    return text(index.row(), index.column());
}

QVariant TDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section >= 0 && section < titles_.size()) {
        return titles_[section];
    }
    // Reached by columns that have no title: with 2 titles and 4 fields, sections 2 and 3 show
    // their field names.
    if (section >= 0 && section < fieldNames_.size()) {
        return fieldNames_[section];
    }
    return QVariant();
}
