#include "form_ViewSmo.h"

#include "DataSource_unit.h"
#include "DbfTable.h"
#include "Directory_unit.h"
#include "StatusBar.h"
#include "dm_unit.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

TformViewSmo* formViewSmo = nullptr;

namespace {

constexpr int NameWidth = 350;

} // namespace

TformViewSmo::TformViewSmo(QWidget* owner) : TModalForm(owner) {
    setObjectName("formViewSmo");
    setWindowTitle("Страховые компании Тальминской области");
    resize(580, 480);

    acLoadViewSmo = addWindowAction("acLoadViewSmo", "Загрузить (F5)", {QKeySequence(Qt::Key_F5)},
                                    &TformViewSmo::acLoadViewSmoExecute);
    // Enter is the main keyboard's and the keypad's alike.
    acOkViewSmo = addWindowAction("acOkViewSmo", "Ок (Enter)",
                                  {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                                  &TformViewSmo::acOkViewSmoExecute);
    acExitViewSmo = addWindowAction("acExitViewSmo", "Выход (Esc)", {QKeySequence(Qt::Key_Escape)},
                                    &TformViewSmo::acExitViewSmoExecute);

    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName("DataSource1");
    DataSource1->setTitles({"Код СМО", "Наименование СМО"});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 0);
    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName("DBGridEh1");
    DBGridEh1->setModel(DataSource1);
    DBGridEh1->setAccessibleName("Код СМО, Наименование СМО");
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setTabKeyNavigation(false);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(DBGridEh1->fontMetrics().height() + 6);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->horizontalHeader()->setHighlightSections(false);
    DBGridEh1->horizontalHeader()->setSectionsClickable(true);
    // The code is as wide as its title and codes need; the name keeps its 350 pixels.
    DBGridEh1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    connect(DBGridEh1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this] { RunGuarded([this] { DBGridEh1TitleClick(); }); });
    column->addWidget(DBGridEh1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1 = addActionButton("BitBtn1", acLoadViewSmo, 130));
    buttons->addStretch();
    buttons->addWidget(BitBtn2 = addActionButton("BitBtn2", acOkViewSmo, 130));
    buttons->addWidget(BitBtn3 = addActionButton("BitBtn3", acExitViewSmo, 130));
    column->addLayout(buttons);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->addPanel(250);
    StatusBar1->addPanel(50);
    column->addWidget(StatusBar1);
}

void TformViewSmo::FirstShow() {
    FormShow();
}

void TformViewSmo::bindList() {
    DataSource1->setDataSet(&IBQuery1);
    DataSource1->setTitles({"Код СМО", "Наименование СМО"});
    DBGridEh1->setColumnHidden(0, false);
    DBGridEh1->setColumnHidden(1, false);
    DBGridEh1->setColumnWidth(1, NameWidth);
    if (DataSource1->rowCount() > 0) {
        DBGridEh1->setCurrentIndex(DataSource1->index(0, 0));
    }
}

void TformViewSmo::FormShow() {
    OpenSmoList(dm->IBDB, IBQuery1);
    bindList();
    DBGridEh1->setFocus();
}

void TformViewSmo::DBGridEh1TitleClick() {
    if (loading_) {
        return;
    }
    ReorderSmoList(dm->IBDB, IBQuery1);
    bindList();
}

void TformViewSmo::acOkViewSmoExecute() {
    IBQuery1.close();
    close();
}

void TformViewSmo::acExitViewSmoExecute() {
    IBQuery1.close();
    close();
}

void TformViewSmo::setLoading(bool on) {
    loading_ = on;
    // Esc, the close button and the window manager end no load half way.
    setClosable(!on);
    // A disabled action also ignores its shortcut, so F5, Enter and Esc are dead during a load.
    for (QAction* action : {acLoadViewSmo, acOkViewSmo, acExitViewSmo}) {
        action->setEnabled(!on);
    }
}

void TformViewSmo::acLoadViewSmoExecute() {
    if (loading_) {
        return;
    }
    setLoading(true);
    const DirectoryLoadOutcome outcome = [this] {
        const auto done = qScopeGuard([this] { setLoading(false); });
        return LoadDirectory(SmoDirectoryLoad(), DataModuleLoadPlace(this, StatusBar1));
    }();
    if (outcome.failed()) {
        return;
    }
    ShowModalFormAnew(formViewSmo, this);
}
