#include "form_SearchLpu.h"

#include "DirectoryGrid_unit.h"
#include "Directory_unit.h"
#include "dm_unit.h"
#include "form_LpuInfo.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TformSearchLpu* formSearchLpu = nullptr;

TformSearchLpu::TformSearchLpu(QWidget* owner)
    : TModalForm(owner), dialog_(qobject_cast<TformLpuInfo*>(owner)), tree_(dm->IBDB) {
    setObjectName("formSearchLpu");
    setWindowTitle("Поиск ЛПУ(СМО)");
    resize(1000, 500); // room for three lists side by side with their titles

    acLpuEnter = addWindowAction("acLpuEnter", "Выбор(Enter)",
                                 {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                                 &TformSearchLpu::acLpuEnterExecute);
    acLpuExit = addWindowAction("acLpuExit", "Выход (Esc)", {QKeySequence(Qt::Key_Escape)},
                                &TformSearchLpu::acLpuExitExecute);
    acLpuLeft = addWindowAction("acLpuLeft", "Назад", {}, &TformSearchLpu::acLpuLeftExecute);
    acLpuF2 = addWindowAction("acLpuF2", "Выбрать ЛПУ(F2)", {QKeySequence(Qt::Key_F2)},
                              &TformSearchLpu::acLpuF2Execute);

    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName("DataSource1");
    DataSource2 = new TDataSource(this);
    DataSource2->setObjectName("DataSource2");
    DataSource3 = new TDataSource(this);
    DataSource3->setObjectName("DataSource3");

    auto* column = new QVBoxLayout(this);
    auto* grids = new QHBoxLayout;
    RxDBGrid1 = addGrid("RxDBGrid1", DataSource1);
    RxDBGrid2 = addGrid("RxDBGrid2", DataSource2);
    RxDBGrid3 = addGrid("RxDBGrid3", DataSource3);
    RxDBGrid2->hide();
    RxDBGrid3->hide();
    for (QTableView* grid : {RxDBGrid1, RxDBGrid2, RxDBGrid3}) {
        grids->addWidget(grid, 1);
    }
    connect(RxDBGrid2, &QTableView::doubleClicked, this,
            [this] { RunGuarded([this] { RxDBGrid2DblClick(); }); });
    column->addLayout(grids, 1);

    auto* buttons = new QHBoxLayout;
    // No button is a default one: Enter belongs to "Выбор(Enter)" whichever control has the
    // focus.
    auto button = [this, buttons](const char* name, QAction* action) {
        QPushButton* b = addActionButton(name, action, 130);
        buttons->addWidget(b);
        return b;
    };
    BitBtn1 = button("BitBtn1", acLpuEnter);
    BitBtn4 = button("BitBtn4", acLpuF2);
    BitBtn3 = button("BitBtn3", acLpuLeft);
    buttons->addStretch();
    BitBtn2 = button("BitBtn2", acLpuExit);
    BitBtn3->hide();
    BitBtn4->hide();
    column->addLayout(buttons);
}

QTableView* TformSearchLpu::addGrid(const char* name, TDataSource* source) {
    QTableView* grid = NewDirectoryGrid(this, name, source);
    grid->verticalHeader()->setFixedWidth(12);
    return grid;
}

// Binds the grid to the query's rows in the database's order, positioned on the first one,
// with its titles; a screen reader names the grid by its titles.
void TformSearchLpu::bindGrid(QTableView* grid, TDataSource* source, IbQuery& query,
                              const QStringList& titles) {
    BindDirectoryGrid(grid, source, query, titles);
    grid->resizeColumnToContents(0);
}

void TformSearchLpu::showLevel(QTableView* grid, TDataSource* source, IbQuery& query,
                               const QStringList& titles) {
    bindGrid(grid, source, query, titles);
    grid->show();
    grid->setFocus();
}

void TformSearchLpu::FirstShow() {
    FormShow();
}

void TformSearchLpu::FormShow() {
    mode_ = ChooserDirectoryFor(dialog_ ? dialog_->TipOrg->currentText() : QString());
    if (mode_ == Mode::Smo) {
        OpenSmoList(dm->IBDB, smoList_);
        bindGrid(RxDBGrid1, DataSource1, smoList_, {"Код СМО", "Наименование СМО"});
    } else {
        tree_.openTopLevel();
        bindGrid(RxDBGrid1, DataSource1, tree_.topLevel, LpuTree::TopLevelTitles);
    }
    BitBtn4->hide();
    RxDBGrid1->setFocus();
}

void TformSearchLpu::choose(const QString& code) {
    const QString name = mode_ == Mode::Smo ? SmoName(dm->IBDB, nameLookup_, code.toInt())
                                            : LpuName(dm->IBDB, nameLookup_, code.toInt());
    if (dialog_) {
        dialog_->NumberOrg->setText(code);
        dialog_->NameOrg->setText(name);
    }
    accept();
}

void TformSearchLpu::acLpuEnterExecute() {
    if (mode_ == Mode::Smo) {
        const QString code = CurrentCode(RxDBGrid1);
        if (!code.isEmpty()) {
            choose(code);
        }
        return;
    }
    if (RxDBGrid2->isHidden()) {
        const QString top = CurrentCode(RxDBGrid1);
        // An empty list has no entry to open.
        if (top.isEmpty()) {
            return;
        }
        BitBtn3->show();
        tree_.openBelowTop(top.toInt());
        showLevel(RxDBGrid2, DataSource2, tree_.belowTop, tree_.belowTopTitles());
        return;
    }
    const QString second = CurrentCode(RxDBGrid2);
    if (second.isEmpty()) {
        return;
    }
    // What the second list holds is decided by the entry it was opened for, not by a row the
    // first list has been moved to since.
    if (tree_.belowTopHolds() == LpuLevel::Institutions) {
        choose(second);
        return;
    }
    BitBtn1->hide();
    BitBtn4->show();
    tree_.openInstitutionsOf(second.toInt());
    showLevel(RxDBGrid3, DataSource3, tree_.institutions, LpuTree::InstitutionTitles);
}

// Unlike Enter, a double click takes the row itself without asking for its level, so a district is
// chosen rather than opened.
void TformSearchLpu::RxDBGrid2DblClick() {
    const QString code = CurrentCode(RxDBGrid2);
    if (!RxDBGrid2->isHidden() && !code.isEmpty()) {
        choose(code);
    }
}

void TformSearchLpu::acLpuF2Execute() {
    // Only an institution of the third list is chosen by F2.
    if (RxDBGrid3->isHidden()) {
        return;
    }
    const QString code = CurrentCode(RxDBGrid3);
    if (!code.isEmpty()) {
        choose(code);
    }
}

void TformSearchLpu::acLpuLeftExecute() {
    RxDBGrid2->hide();
    RxDBGrid3->hide();
    BitBtn3->hide();
    BitBtn1->show();
    BitBtn4->hide();
    tree_.leaveBelowTop();
    RxDBGrid1->setFocus();
}

void TformSearchLpu::acLpuExitExecute() {
    // The first list, whichever directory it shows.
    smoList_.close();
    tree_.topLevel.close();
    reject();
}
