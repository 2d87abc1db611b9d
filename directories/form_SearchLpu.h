#pragma once

#include "Directory_unit.h"
#include "FbClient.h"
#include "ModalForm.h"

#include <QString>
#include <QStringList>

class QAction;
class QPushButton;
class QTableView;
class TDataSource;
class TformLpuInfo;

// The chooser of the own organisation, opened from the own-organisation dialog: the
// insurance companies, or the institutions directory as a tree (towns and districts of the
// region, their institutions; under the entry 27 its districts and then their
// institutions). A choice writes the code and the name into the dialog's fields.
class TformSearchLpu : public TModalForm {
    Q_OBJECT
public:
    explicit TformSearchLpu(QWidget* owner);

    using Mode = ChooserDirectory;
    // Fixed when the chooser is shown: institutions when the dialog's type is exactly "ЛПУ".
    Mode mode() const { return mode_; }

    QTableView* RxDBGrid1;
    QTableView* RxDBGrid2;
    QTableView* RxDBGrid3;
    TDataSource* DataSource1;
    TDataSource* DataSource2;
    TDataSource* DataSource3;
    QAction* acLpuEnter;
    QAction* acLpuExit;
    QAction* acLpuLeft;
    QAction* acLpuF2;
    QPushButton* BitBtn1; // "Выбор(Enter)"
    QPushButton* BitBtn2; // "Выход (Esc)"
    QPushButton* BitBtn3; // "Назад"
    QPushButton* BitBtn4; // "Выбрать ЛПУ(F2)"

protected:
    void FirstShow() override;

private slots:
    void FormShow();
    void acLpuEnterExecute();
    void RxDBGrid2DblClick();
    void acLpuF2Execute();
    void acLpuLeftExecute();
    void acLpuExitExecute();

private:
    QTableView* addGrid(const char* name, TDataSource* source);
    void bindGrid(QTableView* grid, TDataSource* source, IbQuery& query, const QStringList& titles);
    // Shows the level of the tree that the query holds in the grid and gives it the focus.
    void showLevel(QTableView* grid, TDataSource* source, IbQuery& query,
                   const QStringList& titles);
    // Writes the code and the name of the chosen entry into the dialog and closes.
    void choose(const QString& code);

    TformLpuInfo* dialog_;
    Mode mode_ = Mode::Smo;
    IbQuery smoList_; // the first list of the insurance companies
    IbQuery nameLookup_;
    LpuTree tree_;
};

extern TformSearchLpu* formSearchLpu;
