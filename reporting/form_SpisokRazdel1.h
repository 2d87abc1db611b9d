#pragma once

#include "FbClient.h"
#include "ModalForm.h"
#include "Razdel1_unit.h"

#include <QList>
#include <QString>

class QAction;
class QPushButton;
class QTableView;
class TDataSource;

// The list of the stored Section I forms of every organisation and insurance company, by
// period and company name: the door to the entry window for a stored form (Enter) or a new
// one (Ins), and the removal of a form (Del).
class TformSpisokRazdel1 : public TModalForm {
    Q_OBJECT
public:
    explicit TformSpisokRazdel1(QWidget* owner);

    IbQuery IBQuery4;
    TDataSource* DataSource3;
    QTableView* DBGridEh3;
    QPushButton* BitBtn1; // "Редактировать (Enter)"
    QPushButton* BitBtn2; // "Добавить (Ins)"
    QPushButton* BitBtn3; // "Удалить (Del)"
    QPushButton* BitBtn4; // "Выход (Esc)"
    QAction* acSpisokRazdel1Edit;
    QAction* acSpisokRazdel1Insert;
    QAction* acSpisokRazdel1Delete;
    QAction* acSpisokRazdel1Esc;

    // What the entry window gets when it opens: Enter sets the edit flag and the current
    // row's form, every loading of the list clears the flag.
    TEditRequest EditRequest;

public slots:
    void acSpisokRazdel1EditExecute();
    void acSpisokRazdel1InsertExecute();
    void acSpisokRazdel1DeleteExecute();
    void acSpisokRazdel1EscExecute();

protected:
    void FirstShow() override;

private:
    // Loads the list anew; also the refresh after every action.
    // Loads the list and makes the row of the form `guid` current; without it, or when the
    // form is gone, the first row.
    void FormShow(const QString& guid = QString());
    // Opens the entry window; back in the list, the row of the form it showed last (the one
    // it was opened on when it formed none) is current.
    void openEntryWindow(const QString& guid);
    // The row of the grid's current record, -1 when the list is empty.
    void showOrganisations();
    int currentRow() const;
};

extern TformSpisokRazdel1* formSpisokRazdel1;
