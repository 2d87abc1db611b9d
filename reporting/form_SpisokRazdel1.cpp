#include "form_SpisokRazdel1.h"

#include "Interaction.h"

#include "DataSource_unit.h"
#include "Messages_unit.h"
#include "Razdel1_unit.h"
#include "dm_unit.h"
#include "form_EnterRazdel1.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

TformSpisokRazdel1* formSpisokRazdel1 = nullptr;

namespace {

const QStringList& Titles() {
    static const QStringList titles = {"Идентификатор отчета", "Отчетный период",
                                       "Статус редактирования", "Статус ошибочности",
                                       "Наименование СМО"};
    return titles;
}
// The identifier means nothing to a person: it stands last and narrow (the rows keep it, so
// that Enter and Del act on the row's own form).
constexpr int Widths[] = {120, 100, 175, 200, 200};

// Column numbers of the model, not places on the screen: moving the identifier's header section
// leaves them unchanged, so text(row, GuidColumn) still finds the identifier.
constexpr int GuidColumn = 0;
constexpr int CaptionColumn = 1;
constexpr int SmoColumn = 4;
constexpr int DbColumn = 5;
constexpr int OrgColumn = 6;
constexpr int OrgWidth = 110;

const char* const NothingToEdit =
    "Отсутствуют данные для редактирования! Используйте клавишу Ins для добавления записи.";
const char* const OrgTitle = "Организация";
const char* const NothingToDelete = "Нет записи для удаления!!!";

} // namespace

TformSpisokRazdel1::TformSpisokRazdel1(QWidget* owner) : TModalForm(owner) {
    setObjectName("formSpisokRazdel1");
    setWindowTitle("Список введенных отчетов по разделу I");
    resize(1050, 640);

    // Enter is the main keyboard's and the keypad's alike.
    acSpisokRazdel1Edit =
        addWindowAction("acSpisokRazdel1Edit", "Редактировать (Enter)",
                        {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                        &TformSpisokRazdel1::acSpisokRazdel1EditExecute);
    acSpisokRazdel1Insert =
        addWindowAction("acSpisokRazdel1Insert", "Добавить (Ins)", {QKeySequence(Qt::Key_Insert)},
                        &TformSpisokRazdel1::acSpisokRazdel1InsertExecute);
    acSpisokRazdel1Delete =
        addWindowAction("acSpisokRazdel1Delete", "Удалить (Del)", {QKeySequence(Qt::Key_Delete)},
                        &TformSpisokRazdel1::acSpisokRazdel1DeleteExecute);
    acSpisokRazdel1Esc =
        addWindowAction("acSpisokRazdel1Esc", "Выход (Esc)", {QKeySequence(Qt::Key_Escape)},
                        &TformSpisokRazdel1::acSpisokRazdel1EscExecute);

    DataSource3 = new TDataSource(this);
    DataSource3->setObjectName("DataSource3");
    DataSource3->setTitles(Titles());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    DBGridEh3 = new QTableView(this);
    DBGridEh3->setObjectName("DBGridEh3");
    DBGridEh3->setModel(DataSource3);
    // Makes the order on the screen 1, 2, 3, 4, 0. The titles below are moved the same way, so
    // that the grid's accessible name follows the order seen.
    DBGridEh3->horizontalHeader()->moveSection(GuidColumn, SmoColumn);
    QStringList shown = Titles();
    shown.move(GuidColumn, SmoColumn);
    DBGridEh3->setAccessibleName(shown.join(", "));
    DBGridEh3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh3->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh3->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh3->setTabKeyNavigation(false);
    DBGridEh3->verticalHeader()->setDefaultSectionSize(DBGridEh3->fontMetrics().height() + 6);
    DBGridEh3->verticalHeader()->hide();
    DBGridEh3->horizontalHeader()->setHighlightSections(false);
    DBGridEh3->horizontalHeader()->setStretchLastSection(false);
    // A title wider than its column ("Отчетный период" in 100 pixels) goes onto two lines
    // instead of being cut at both ends.
    DBGridEh3->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter |
                                                       Qt::Alignment(Qt::TextWordWrap));
    // Room for the two lines: with a line spacing of 15 pixels the header is 2 * 15 + 8 = 38 high.
    DBGridEh3->horizontalHeader()->setFixedHeight(2 * DBGridEh3->fontMetrics().lineSpacing() + 8);
    column->addWidget(DBGridEh3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1 = addActionButton("BitBtn1", acSpisokRazdel1Edit, 160));
    buttons->addWidget(BitBtn2 = addActionButton("BitBtn2", acSpisokRazdel1Insert, 160));
    buttons->addWidget(BitBtn3 = addActionButton("BitBtn3", acSpisokRazdel1Delete, 160));
    buttons->addStretch();
    buttons->addWidget(BitBtn4 = addActionButton("BitBtn4", acSpisokRazdel1Esc, 160));
    column->addLayout(buttons);
}

void TformSpisokRazdel1::FirstShow() {
    FormShow();
    DBGridEh3->setFocus();
}

void TformSpisokRazdel1::FormShow(const QString& guid) {
    Razdel1Failure failure;
    const bool opened = RunRazdel1Query(dm->IBDB, IBQuery4, Razdel1ListStatement(), &failure);
    // The rows on show are those of this loading, none when it failed.
    DataSource3->setDataSet(opened ? &IBQuery4 : nullptr);
    DataSource3->setTitles(Titles());
    DBGridEh3->setColumnHidden(DbColumn, true);
    for (int i = 0; i < int(std::size(Widths)); ++i) {
        DBGridEh3->setColumnWidth(i, Widths[i]);
    }
    showOrganisations();
    int current = 0;
    for (int row = 0; !guid.isEmpty() && row < DataSource3->rowCount(); ++row) {
        if (DataSource3->text(row, GuidColumn) == guid) {
            current = row;
            break;
        }
    }
    if (DataSource3->rowCount() > 0) {
        DBGridEh3->setCurrentIndex(DataSource3->index(current, CaptionColumn));
        DBGridEh3->scrollTo(DBGridEh3->currentIndex());
    }
    if (!opened) {
        ShowAndLogFailure(failure.queryMessage(), LongLogLines, this);
        return;
    }
    EditRequest.edit = false;
}

void TformSpisokRazdel1::showOrganisations() {
    // Forms of more than one own organisation are told apart by the organisation's number.
    QSet<QString> organisations;
    for (int row = 0; row < DataSource3->rowCount(); ++row) {
        organisations.insert(DataSource3->text(row, OrgColumn));
    }
    // The organisation can be titled only when the data set has a seventh column. Five titles, the
    // present header of DbColumn and the new one make seven, so the last falls on index 6.
    if (DataSource3->columnCount() > OrgColumn) {
        QStringList titles = Titles();
        titles << DataSource3->headerData(DbColumn, Qt::Horizontal).toString() << OrgTitle;
        DataSource3->setTitles(titles);
        DBGridEh3->setColumnWidth(OrgColumn, OrgWidth);
    }
    // Rows of organisations 5, 5 and 7 make a set of two and the column shows; 5, 5 and 5 make one
    // and it is hidden, as for an empty list.
    DBGridEh3->setColumnHidden(OrgColumn, organisations.size() <= 1);
}

int TformSpisokRazdel1::currentRow() const {
    if (DataSource3->rowCount() == 0) {
        return -1;
    }
    // Without a current cell the first row stands in, so -1 tells the callers only that the list
    // is empty.
    const QModelIndex current = DBGridEh3->currentIndex();
    return current.isValid() ? current.row() : 0;
}

void TformSpisokRazdel1::acSpisokRazdel1EditExecute() {
    const int row = currentRow();
    if (row < 0) {
        ShowAndLogFailure(NothingToEdit, LongLogLines, this);
        return;
    }
    EditRequest.edit = true;
    EditRequest.period = TPeriod::FromText(DataSource3->text(row, DbColumn).left(10));
    EditRequest.smoName = DataSource3->text(row, SmoColumn);
    EditRequest.periodCaption = DataSource3->text(row, CaptionColumn);
    EditRequest.guid = DataSource3->text(row, GuidColumn);
    openEntryWindow(EditRequest.guid);
}

void TformSpisokRazdel1::openEntryWindow(const QString& guid) {
    ShownGuid.clear();
    ShowModalForm(formEnterRazdel1, this, EditRequest);
    FormShow(ShownGuid.isEmpty() ? guid : ShownGuid);
}

void TformSpisokRazdel1::acSpisokRazdel1InsertExecute() {
    // The flag is clear since the last loading: the entry window opens for a new form.
    const int row = currentRow();
    openEntryWindow(row < 0 ? QString() : DataSource3->text(row, GuidColumn));
}

void TformSpisokRazdel1::acSpisokRazdel1DeleteExecute() {
    const int row = currentRow();
    if (row < 0) {
        ShowAndLog(NothingToDelete, MainLogName, ShowFlag, this);
        return;
    }
    // A form and everything typed into it go for good: the person confirms first.
    const QString question = QString("Удалить отчет за %1 по %2?")
                                 .arg(DataSource3->text(row, 1), DataSource3->text(row, 4));
    if (UserInteraction().ask(this, "Подтверждение", question, Interaction::Icon::Question,
                              {Interaction::Button::Yes, Interaction::Button::No}) !=
        Interaction::Button::Yes) {
        return;
    }
    const QString guid = DataSource3->text(row, GuidColumn);
    // The cells and the form go together: a form is never left without its cells.
    Razdel1Failure failure;
    if (!RemoveInstance(dm->IBDB, guid, &failure)) {
        ShowAndLogFailure(RemovalFailureMessage(failure), LongLogLines, this);
        return;
    }
    FormShow();
}

void TformSpisokRazdel1::acSpisokRazdel1EscExecute() {
    // A failed loading may have left the query closed, so it is closed here only when active.
    if (IBQuery4.active()) {
        IBQuery4.close();
    }
    close();
}
