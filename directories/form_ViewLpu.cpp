#include "form_ViewLpu.h"

#include "DirectoryGrid_unit.h"
#include "DirectoryLoad_unit.h"
#include "Directory_unit.h"
#include "Interaction.h"
#include "StatusBar.h"
#include "dm_unit.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

TformViewLpu* formViewLpu = nullptr;

namespace {

constexpr int NameWidth = 350;
constexpr int CodeWidth = 70;

} // namespace

TformViewLpu::TformViewLpu(QWidget* owner) : TModalForm(owner), tree_(dm->IBDB) {
    setObjectName("formViewLpu");
    setWindowTitle("Лечебные учреждения Тальминской области");
    resize(1000, 600);

    acLoadLpu = addWindowAction("acLoadLpu", "Загрузка (F5)", {QKeySequence(Qt::Key_F5)},
                                &TformViewLpu::acLoadLpuExecute);
    // Enter goes down a level as "Вперед" does, Backspace back as "Назад" does.
    acUpViewLpu = addWindowAction("acUpViewLpu", "Вперед",
                                  {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                                  &TformViewLpu::acUpViewLpuExecute);
    acExitViewLpu = addWindowAction("acExitViewLpu", "Выход (Esc)", {QKeySequence(Qt::Key_Escape)},
                                    &TformViewLpu::acExitViewLpuExecute);
    acDownViewLpu = addWindowAction("acDownViewLpu", "Назад", {QKeySequence(Qt::Key_Backspace)},
                                    &TformViewLpu::acDownViewLpuExecute);

    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName("DataSource1");
    DataSource2 = new TDataSource(this);
    DataSource2->setObjectName("DataSource2");
    DataSource3 = new TDataSource(this);
    DataSource3->setObjectName("DataSource3");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 0);
    auto* grids = new QHBoxLayout;
    DBGridEh1 = addGrid("DBGridEh1", DataSource1);
    DBGridEh2 = addGrid("DBGridEh2", DataSource2);
    DBGridEh3 = addGrid("DBGridEh3", DataSource3);
    // The name column of the top level keeps its 350 pixels; the lower levels fill their grids.
    DBGridEh1->horizontalHeader()->setStretchLastSection(false);
    DBGridEh2->hide();
    DBGridEh3->hide();
    // The top level on the left, as wide as its two columns; the level below it on the right,
    // and the institutions of a district of the entry 27 under that.
    DBGridEh1->setFixedWidth(DBGridEh1->frameWidth() * 2 + CodeWidth + NameWidth +
                             DBGridEh1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
    grids->addWidget(DBGridEh1);
    auto* lower = new QVBoxLayout;
    lower->addWidget(DBGridEh2, 1);
    lower->addWidget(DBGridEh3, 1);
    grids->addLayout(lower, 1);
    // A double click on a row goes down a level, as "Вперед" does.
    for (QTableView* grid :
         {static_cast<QTableView*>(DBGridEh1), static_cast<QTableView*>(DBGridEh2)}) {
        connect(grid, &QAbstractItemView::doubleClicked, acUpViewLpu, &QAction::trigger);
    }
    DBGridEh1->horizontalHeader()->setSectionsClickable(true);
    connect(DBGridEh1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this] { RunGuarded([this] { DBGridEh1TitleClick(); }); });
    column->addLayout(grids, 1);

    auto* buttons = new QHBoxLayout;
    // No button answers Enter: the window has no Enter key of its own.
    auto button = [this, buttons](const char* name, QAction* action) {
        QPushButton* b = addActionButton(name, action, 130);
        buttons->addWidget(b);
        return b;
    };
    BitBtn1 = button("BitBtn1", acLoadLpu);
    BitBtn2 = button("BitBtn2", acUpViewLpu);
    BitBtn4 = button("BitBtn4", acDownViewLpu);
    buttons->addStretch();
    BitBtn3 = button("BitBtn3", acExitViewLpu);
    BitBtn4->hide();
    column->addLayout(buttons);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->addPanel(350);
    StatusBar1->addPanel(50);
    column->addWidget(StatusBar1);
}

QTableView* TformViewLpu::addGrid(const QString& name, TDataSource* source) {
    QTableView* grid = NewDirectoryGrid(this, name, source);
    grid->verticalHeader()->hide();
    return grid;
}

// Binds the grid to the query's rows, positioned on the first one, with its titles; the grid
// is named for a screen reader by its titles.
void TformViewLpu::bindGrid(QTableView* grid, TDataSource* source, IbQuery& query,
                            const QStringList& titles) {
    BindDirectoryGrid(grid, source, query, titles);
    // The code column is as wide as its title ("Код района" is wider than the codes).
    grid->setColumnWidth(0, qMax(CodeWidth, grid->horizontalHeader()->sectionSizeHint(0)));
}

void TformViewLpu::setTopLevelTitles() {
    DataSource1->setTitles(LpuTree::TopLevelTitles);
    DBGridEh1->setAccessibleName(LpuTree::TopLevelTitles.join(", "));
    DBGridEh1->setColumnWidth(0, CodeWidth);
    DBGridEh1->setColumnWidth(1, NameWidth);
}

void TformViewLpu::FirstShow() {
    FormShow();
}

void TformViewLpu::FormShow() {
    tree_.openTopLevel();
    bindGrid(DBGridEh1, DataSource1, tree_.topLevel, {});
    setTopLevelTitles();
    DBGridEh1->horizontalHeader()->setSectionsClickable(true);
    DBGridEh1->setFocus();
}

void TformViewLpu::DBGridEh1TitleClick() {
    if (loading_) {
        return;
    }
    tree_.reorderTopLevel();
    bindGrid(DBGridEh1, DataSource1, tree_.topLevel, {});
    setTopLevelTitles();
}

void TformViewLpu::acUpViewLpuExecute() {
    const QString top = CurrentCode(DBGridEh1);
    // An empty list has no entry to open.
    if (top.isEmpty()) {
        return;
    }
    if (DBGridEh2->isHidden()) {
        BitBtn4->show();
        tree_.openBelowTop(top.toInt());
        DBGridEh2->show();
        bindGrid(DBGridEh2, DataSource2, tree_.belowTop, tree_.belowTopTitles());
        DBGridEh2->setFocus();
    } else if (LevelBelow(top.toInt()) == LpuLevel::Districts) {
        // The district is the second level's current row, whatever top-level entry it was
        // opened for.
        const QString district = CurrentCode(DBGridEh2);
        if (district.isEmpty()) {
            return;
        }
        tree_.openInstitutionsOf(district.toInt());
        DBGridEh3->show();
        bindGrid(DBGridEh3, DataSource3, tree_.institutions, LpuTree::InstitutionTitles);
        DBGridEh3->setFocus();
    }
    // Below institutions there is nothing further: the user goes back first.
}

void TformViewLpu::acDownViewLpuExecute() {
    tree_.leaveBelowTop();
    DBGridEh2->hide();
    DBGridEh3->hide();
    BitBtn4->hide();
    DBGridEh1->setFocus();
}

void TformViewLpu::acExitViewLpuExecute() {
    close();
}

void TformViewLpu::setLoading(bool on) {
    loading_ = on;
    // Esc, the close button and the window manager end no load half way.
    setClosable(!on);
    for (QAction* action : {acLoadLpu, acUpViewLpu, acExitViewLpu, acDownViewLpu}) {
        action->setEnabled(!on);
    }
}

void TformViewLpu::acLoadLpuExecute() {
    if (loading_) {
        return;
    }
    setLoading(true);
    const DirectoryLoadOutcome outcome = [this] {
        const auto done = qScopeGuard([this] { setLoading(false); });
        return LoadDirectory(LpuDirectoryLoad(), DataModuleLoadPlace(this, StatusBar1));
    }();
    if (outcome.failed()) {
        return;
    }
    ShowModalFormAnew(formViewLpu, this);
}

bool TformViewLpu::LoadLpuFile(const QString& path) {
    setLoading(true);
    const auto done = qScopeGuard([this] { setLoading(false); });
    return LoadDirectoryFile(path, LpuDirectoryLoad(), DataModuleLoadPlace(this, StatusBar1))
        .succeeded();
}
