/*
 * Builds a directory grid, fills it from a data set and reads back the chosen code, with the
 * TDataSource as the grid's model throughout.
 */
#include "DirectoryGrid_unit.h"

#include "IbDataSet.h"

#include <QHeaderView>
#include <QTableView>

QTableView* NewDirectoryGrid(QWidget* parent, const QString& name, TDataSource* source) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(source);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(false);
    // Row height follows the grid's font: a font height of 16 gives rows of 22.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

void BindDirectoryGrid(QTableView* grid, TDataSource* source, IbDataSet& dataSet,
                       const QStringList& titles) {
    source->setDataSet(&dataSet);
    source->setTitles(titles);
    grid->setModel(source);
    grid->setAccessibleName(titles.join(", "));
    // Hiding belongs to the view, not the source, so a column hidden for an earlier binding is
    // shown again here.
    for (int i = 0; i < source->columnCount(); ++i) {
        grid->setColumnHidden(i, false);
    }
    // With no rows there is no cell to make current, and CurrentCode gives the empty text.
    if (source->rowCount() > 0) {
        grid->setCurrentIndex(source->index(0, 0));
    }
}

QString CurrentCode(const QTableView* grid) {
    // The cast is unchecked: the grid's model must be a TDataSource itself, not a proxy over one.
    const auto* source = static_cast<const TDataSource*>(grid->model());
    const QModelIndex current = grid->currentIndex();
    return current.isValid() ? source->text(current.row(), 0) : QString();
}
