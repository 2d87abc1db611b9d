#pragma once

#include "DirectoryLoad_unit.h"
#include "FbClient.h"
#include "ModalForm.h"

#include <QString>

class QAction;
class QPushButton;
class QTableView;
class TDataSource;
class TStatusBar;

// The insurance companies directory: the list of the companies of the region, ordered by
// name or by code, and its load anew from the fund's DBF file.
class TformViewSmo : public TModalForm {
    Q_OBJECT
public:
    explicit TformViewSmo(QWidget* owner);

    bool loading() const { return loading_; }

    IbQuery IBQuery1; // the list
    QTableView* DBGridEh1;
    TDataSource* DataSource1;
    TStatusBar* StatusBar1;
    QAction* acLoadViewSmo;
    QAction* acOkViewSmo;
    QAction* acExitViewSmo;
    QPushButton* BitBtn1; // "Загрузить (F5)"
    QPushButton* BitBtn2; // "Ок (Enter)"
    QPushButton* BitBtn3; // "Выход (Esc)"

public slots:

private slots:
    void FormShow();
    void DBGridEh1TitleClick();
    void acOkViewSmoExecute();
    void acExitViewSmoExecute();
    void acLoadViewSmoExecute();

protected:
    void FirstShow() override;

private:
    // Binds the grid to the list that the query shows.
    void bindList();
    void setLoading(bool on);

    bool loading_ = false;
};

extern TformViewSmo* formViewSmo;
