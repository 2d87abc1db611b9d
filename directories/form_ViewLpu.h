#pragma once

#include "DirectoryLoad_unit.h"
#include "Directory_unit.h"
#include "ModalForm.h"

#include <QString>
#include <QStringList>

class QAction;
class QPushButton;
class QTableView;
class TDataSource;
class TStatusBar;
class IbQuery;

// The medical institutions directory: the towns and districts of the region at the top, the
// institutions under them; under the entry 27, a town divided into districts, the districts
// and then their institutions. Loads the directory anew from the fund's DBF file.
class TformViewLpu : public TModalForm {
    Q_OBJECT
public:
    explicit TformViewLpu(QWidget* owner);

    // Replaces the directory with the records of the file (the load of "Загрузка (F5)"
    // without its file dialog and without the window opened anew); true when every record
    // was stored and committed.
    bool LoadLpuFile(const QString& path);
    bool loading() const { return loading_; }
    // The tree the window walks, on statements of its own.
    const LpuTree& tree() const { return tree_; }

    QTableView* DBGridEh1;
    QTableView* DBGridEh2;
    QTableView* DBGridEh3;
    TDataSource* DataSource1;
    TDataSource* DataSource2;
    TDataSource* DataSource3;
    TStatusBar* StatusBar1;
    QAction* acLoadLpu;
    QAction* acUpViewLpu;
    QAction* acExitViewLpu;
    QAction* acDownViewLpu;
    QPushButton* BitBtn1; // "Загрузка (F5)"
    QPushButton* BitBtn2; // "Вперед"
    QPushButton* BitBtn3; // "Выход (Esc)"
    QPushButton* BitBtn4; // "Назад"

public slots:

private slots:
    void FormShow();
    void DBGridEh1TitleClick();
    void acUpViewLpuExecute();
    void acDownViewLpuExecute();
    void acExitViewLpuExecute();
    void acLoadLpuExecute();

protected:
    void FirstShow() override;

private:
    QTableView* addGrid(const QString& name, TDataSource* source);
    void bindGrid(QTableView* grid, TDataSource* source, IbQuery& query, const QStringList& titles);
    void setTopLevelTitles();
    void setLoading(bool on);

    LpuTree tree_;
    bool loading_ = false;
};

extern TformViewLpu* formViewLpu;
