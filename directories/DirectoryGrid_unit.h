#pragma once

#include "DataSource_unit.h"

#include <QString>
#include <QStringList>

class IbDataSet;
class QTableView;
class QWidget;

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
