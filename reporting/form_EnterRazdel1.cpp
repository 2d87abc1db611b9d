#include "form_EnterRazdel1.h"

#include "Clock_unit.h"
#include "ExchangeFile_unit.h"
#include "FbClient.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "PeriodBoxes.h"
#include "Print_unit.h"
#include "ProgramFolder.h"
#include "Razdel1Forming_unit.h"
#include "Razdel1Rules_unit.h"
#include "Razdel1Save_unit.h"
#include "Settings_unit.h"
#include "dm_unit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

TformEnterRazdel1* formEnterRazdel1 = nullptr;

namespace {

constexpr int RowHeight = 40;
constexpr int NumberColumnWidth = 200; // column 2, the line numbers
constexpr int ColumnWidth = 300;

const char* const NotFormed =
    "Отчетная форма не сформирована. Выберите отчетный месяц, год и СМО и нажмите "
    "\"Сформировать отчетную форму (F2)\".";
const char* const FileButtonText = "Файл для ВТКУ (F6)";
const char* const Saved = "Данные сохранены. Нажмите любую клавишу...";
const char* const Caption = "Ввод данных для I раздела";
const char* const UnsavedCaption = " — есть несохраненные значения";
const char* const SaveUnsaved = "Введенные значения не сохранены. Сохранить их?";
const char* const ReportChangedElsewhere =
    "Этот отчет сохранен на другом рабочем месте, пока он был открыт здесь (или сохраняется там "
    "сейчас). Введенные значения не сохранены: сформируйте отчет заново (F2) и повторите ввод.";

} // namespace

// --- The window --------------------------------------------------------------------------

TformEnterRazdel1::TformEnterRazdel1(QWidget* owner, const TEditRequest& request)
    : TModalForm(owner), EditRequest(request) {
    setObjectName("formEnterRazdel1");
    setWindowTitle(Caption);
    resize(870, 640);

    acCreateRazdel1 =
        addWindowAction("acCreateRazdel1", "Сформировать отчетную форму (F2)",
                        {QKeySequence(Qt::Key_F2)}, &TformEnterRazdel1::acCreateRazdel1Execute);
    acSaveRazdel1 = addWindowAction("acSaveRazdel1", "Сохранить (F4)", {QKeySequence(Qt::Key_F4)},
                                    &TformEnterRazdel1::acSaveRazdel1Execute);
    acPrintRazdel1 = addWindowAction("acPrintRazdel1", "Печать (F5)", {QKeySequence(Qt::Key_F5)},
                                     &TformEnterRazdel1::acPrintRazdel1Execute);
    acExitRazdel1 = addWindowAction("acExitRazdel1", "Выход (Esc)", {QKeySequence(Qt::Key_Escape)},
                                    &TformEnterRazdel1::acExitRazdel1Execute);
    acFileRazdel1 =
        addWindowAction("acFileRazdel1", "Записать в файл (F6)", {QKeySequence(Qt::Key_F6)},
                        &TformEnterRazdel1::acFileRazdel1Execute);

    Label1 = new QLabel("Введите отчетный месяц и год :", this);
    Label1->setObjectName("Label1");
    ComboBox1 = NewMonthBox(this);
    Label1->setBuddy(ComboBox1);
    ComboBox2 = NewYearBox(this);
    Label2 = new QLabel("Выберите СМО:", this);
    Label2->setObjectName("Label2");
    RxDBComboBox1 = new QComboBox(this);
    RxDBComboBox1->setObjectName("RxDBComboBox1");
    RxDBComboBox1->setEditable(false);
    RxDBComboBox1->setMinimumWidth(320);
    RxDBComboBox1->setAccessibleName("Выберите СМО:");
    Label2->setBuddy(RxDBComboBox1);
    for (QComboBox* box : {ComboBox1, ComboBox2, RxDBComboBox1}) {
        connect(box, &QComboBox::activated, this, [this] { boxChosen(); });
        if (QLineEdit* line = box->lineEdit()) {
            connect(line, &QLineEdit::editingFinished, this, [this] { boxChosen(); });
        }
    }

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName("DBGridEh1");
    DataSource4 = new TRazdel1Source(this);
    DataSource4->setObjectName("DataSource4");
    DBGridEh1->setModel(DataSource4);
    DBGridEh1->setItemDelegate(new TRazdel1Delegate(DBGridEh1));
    connect(DataSource4, &TRazdel1Source::cellRefused, this, &TformEnterRazdel1::cellRefused);
    connect(DataSource4, &TRazdel1Source::cellNotWritten, this, &ShowApplicationError);
    connect(DBGridEh1, &TDBGridEh::pasteRefused, this,
            [this](const QString& text) { ShowAndLogFailure(text, LongLogLines, this); });
    connect(DataSource4, &QAbstractItemModel::dataChanged, this, [this] { setUnsaved(true); });
    DBGridEh1->horizontalHeader()->hide();
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->verticalHeader()->setMinimumSectionSize(RowHeight);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(RowHeight);
    DBGridEh1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGridEh1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    DBGridEh1->setTabKeyNavigation(true);
    // F2 forms the report; typing starts an edit.
    DBGridEh1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                               QAbstractItemView::SelectedClicked);
    DBGridEh1->setAccessibleName("Ячейки отчетной формы");

    auto* column = new QVBoxLayout(this);
    auto* period = new QHBoxLayout;
    period->addWidget(Label1);
    period->addWidget(ComboBox1);
    period->addWidget(ComboBox2);
    period->addSpacing(24);
    period->addWidget(Label2);
    period->addWidget(RxDBComboBox1, 1);
    column->addLayout(period);
    auto* forming = new QHBoxLayout;
    auto tallButton = [this](const char* name, QAction* action) {
        QPushButton* button = addActionButton(name, action);
        button->setMinimumHeight(36);
        return button;
    };
    forming->addWidget(BitBtn1 = tallButton("BitBtn1", acCreateRazdel1));
    forming->addStretch();
    column->addLayout(forming);
    column->addWidget(DBGridEh1, 1);
    // What the last save's checks found, as the list shows it.
    Label3 = new QLabel(this);
    Label3->setObjectName("Label3");
    Label3->setWordWrap(true);
    Label3->setAccessibleName("Статус ошибочности");
    column->addWidget(Label3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn2 = tallButton("BitBtn2", acSaveRazdel1));
    buttons->addWidget(BitBtn3 = tallButton("BitBtn3", acPrintRazdel1));
    // The button names the file by whom it is for, as the summary window does; the action
    // keeps its own caption.
    BitBtn4 = tallButton("BitBtn4", acFileRazdel1);
    BitBtn4->setText(FileButtonText);
    BitBtn4->setAccessibleName(FileButtonText);
    BitBtn4->setMinimumWidth(BitBtn4->fontMetrics().horizontalAdvance(FileButtonText) + 32);
    buttons->addWidget(BitBtn4);
    buttons->addStretch();
    buttons->addWidget(BitBtn5 = tallButton("BitBtn5", acExitRazdel1));
    column->addLayout(buttons);
}

TformEnterRazdel1::~TformEnterRazdel1() = default;

TformEnterRazdel1::CellLook TformEnterRazdel1::DBGridEh1DrawColumnCell(int row, bool selected) {
    return Razdel1CellLook(row, selected);
}

void TformEnterRazdel1::FirstShow() {
    // Centres the window over the main one. With the main window's centre at (960, 540) and a size
    // of 870 by 640, half the size is (434, 319) and the corner goes to (526, 221).
    if (QWidget* main = MainWindowWidget(); main && main != this) {
        move(main->geometry().center() - rect().center());
    }
    FormShow();
}

void TformEnterRazdel1::FormShow() {
    editMode_ = EditRequest.edit;
    editGuid_ = EditRequest.guid;
    ShowPackButton = TSettings::Read().showPackButton();

    QStringList names;
    Razdel1Failure failure;
    if (!ReadActiveSmoNames(dm->IBDB, editMode_, EditRequest.smoName, names, &failure)) {
        ShowAndLogFailure(failure.queryMessage(), LongLogLines, this);
        return;
    }
    RxDBComboBox1->clear();
    RxDBComboBox1->addItems(names);
    // A form keeps its company when the company is no longer active.
    if (editMode_ && RxDBComboBox1->count() == 0) {
        RxDBComboBox1->addItem(EditRequest.smoName);
    }
    RxDBComboBox1->setCurrentIndex(RxDBComboBox1->count() > 0 ? 0 : -1);

    if (editMode_) {
        Period = EditRequest.period;
        const QString caption = EditRequest.periodCaption;
        const qsizetype blank = caption.indexOf(' ');
        ComboBox1->setEditText(blank < 0 ? caption : caption.left(blank));
        ComboBox2->setEditText(blank < 0 ? QString() : caption.mid(blank + 1, 4));
        RxDBComboBox1->setEnabled(false);
        ComboBox1->setEnabled(false);
        ComboBox2->setEnabled(false);
        BitBtn1->hide();
        formChosen(boxesChoice());
    } else {
        ShowReportingMonth(ComboBox1, ComboBox2, Today());
        DBGridEh1->setFocus();
        ComboBox1->setFocus();
    }
}

void TformEnterRazdel1::cellRefused(const QString& text, const QModelIndex& index,
                                    const QString& typed) {
    refusedCell_ = true;
    ShowAndLogFailure(text, LongLogLines, this);
    // The editor that held the text is closed once this returns; the keyboard goes back to
    // the cell, with the text refused, for the user to mend it.
    const QPersistentModelIndex cell(index);
    QTimer::singleShot(0, this, [this, cell, typed] { reopenCell(cell, typed); });
}

void TformEnterRazdel1::reopenCell(const QPersistentModelIndex& cell, const QString& typed) {
    // The call was put off, so by now the cell may be gone from the model or the window closed.
    if (!cell.isValid() || !isVisible()) {
        return;
    }
    DBGridEh1->setFocus();
    DBGridEh1->setCurrentIndex(cell);
    DBGridEh1->edit(cell);
    // For a cell being edited indexWidget gives its editor. The refused text replaces the stored
    // value there, so the user mends it instead of typing it anew.
    if (auto* editor = qobject_cast<QLineEdit*>(DBGridEh1->indexWidget(cell))) {
        editor->setText(typed);
        editor->setFocus();
    }
}

// --- Forming -----------------------------------------------------------------------------

void TformEnterRazdel1::acCreateRazdel1Execute() {
    // Forming replaces the grid's values: another choice in the boxes is asked about there,
    // the form shown formed anew here.
    if (boxChosen() || !unsavedSettled(AfterNo::Replaced)) {
        return;
    }
    formChosen(boxesChoice());
}

Razdel1FormingChoice TformEnterRazdel1::boxesChoice() const {
    Razdel1FormingChoice choice;
    choice.edit = editMode_;
    choice.editGuid = editGuid_;
    choice.month = ComboBox1->currentText();
    choice.year = ComboBox2->currentText();
    choice.smoName = RxDBComboBox1->currentText();
    choice.smoChosen = RxDBComboBox1->currentIndex() >= 0;
    return choice;
}

bool TformEnterRazdel1::formChosen(const Razdel1FormingChoice& choice) {
    const Razdel1Forming forming = FormRazdel1(dm->IBDB, dm->IBTable1, choice);
    if (forming.failed()) {
        if (forming.clearGrid) {
            clearGrid();
        }
        ShowFailure(forming, this);
        // The grid still holds the form formed before: the boxes name it again.
        showFormedChoice();
        return false;
    }
    OrgId = forming.instance.orgId;
    formedMonth_ = choice.month;
    formedYear_ = choice.year;
    SmoName = choice.smoName;
    SmoId = forming.instance.smoId;
    CurrentGuid = forming.instance.guid;
    ShownGuid = CurrentGuid;
    RowCount = forming.form.rows;
    ColCount = forming.form.cols;
    Period = TPeriod(forming.instance.period);
    showGrid(RowCount, ColCount);
    setUnsaved(false);
    showErrorStatus();
    if (BitBtn1->isVisible()) {
        BitBtn1->hide();
    }
    return true;
}

bool TformEnterRazdel1::boxChosen() {
    // Once a form is formed, the boxes show that form's month, year and company, or the grid
    // shows the form they name.
    if (choosing_ || editMode_ || CurrentGuid.isEmpty()) {
        return false;
    }
    if (ComboBox1->currentText() == formedMonth_ && ComboBox2->currentText() == formedYear_ &&
        RxDBComboBox1->currentText() == SmoName) {
        return false;
    }
    choosing_ = true;
    if (unsavedSettled(AfterNo::Replaced)) {
        formChosen(boxesChoice());
    }
    showFormedChoice();
    choosing_ = false;
    return true;
}

void TformEnterRazdel1::showFormedChoice() {
    if (!CurrentGuid.isEmpty() && !editMode_) {
        ComboBox1->setEditText(formedMonth_);
        ComboBox2->setEditText(formedYear_);
        // A company missing from the list gives -1, which leaves the box without a choice.
        RxDBComboBox1->setCurrentIndex(RxDBComboBox1->findText(SmoName));
    }
}

void TformEnterRazdel1::showGrid(int rows, int cols) {
    // The model gets its rows and columns first, since widths and heights can be set only for
    // sections that exist.
    DataSource4->setTable(&dm->IBTable1, rows, cols);
    QStringList titles;
    for (int c = 0; c < cols; ++c) {
        DBGridEh1->setColumnWidth(c, c == 1 ? NumberColumnWidth : ColumnWidth);
        titles << DataSource4->headerData(c, Qt::Horizontal).toString();
    }
    for (int r = 0; r < rows; ++r) {
        DBGridEh1->setRowHeight(r, RowHeight);
    }
    DBGridEh1->setAccessibleName("Ячейки отчетной формы: " + titles.join(", "));
    // The first value cell exists only if the form reaches past the heading rows and columns; a
    // smaller form gets no current cell here.
    if (rows > FirstValueRow && cols > FirstValueColumn) {
        DBGridEh1->setCurrentIndex(DataSource4->index(FirstValueRow, FirstValueColumn));
    }
    DBGridEh1->setFocus();
}

void TformEnterRazdel1::clearGrid() {
    // The scratch table no longer holds the form shown: nothing is left to save.
    dm->IBTable1.close();
    DataSource4->setTable(nullptr, 0, 0);
    CurrentGuid.clear();
    RowCount = 0;
    ColCount = 0;
    setUnsaved(false);
    showErrorStatus();
}

// --- Saving ------------------------------------------------------------------------------

void TformEnterRazdel1::saveConflicted(const QString& stepMessage) {
    // Another desk saved this form (or is saving it) since it was formed here: the save has
    // taken back what it wrote and closed the scratch table, and the form must be formed
    // anew. The typed values stay in view, for the user to copy, but cannot be saved.
    DataSource4->detach();
    CurrentGuid.clear();
    setUnsaved(false);
    Label3->clear();
    // The statement and the engine's text are for the log alone.
    QString logged = stepMessage;
    logged.replace(BusyAdvice, ReportChangedElsewhere);
    WriteLog(ProgramPath(MainLogName), logged, LongLogLines);
    ShowAndLog(ReportChangedElsewhere, QString(), ShowFlag, this);
}

void TformEnterRazdel1::showErrorStatus() {
    Razdel1ErrorStatus status;
    Razdel1Failure failure;
    if (CurrentGuid.isEmpty()) {
        Label3->clear();
    } else if (ReadErrorStatus(dm->IBDB, CurrentGuid, status, &failure)) {
        Label3->setText(status.line());
    } else {
        Label3->clear();
        if (!failure.statement.isEmpty()) {
            WriteLog(ProgramPath(MainLogName), failure.queryMessage(), LongLogLines);
        }
    }
}

void TformEnterRazdel1::backToFirstRow(const QModelIndex& current) {
    // After a save or a file the grid stands on line 01, in the value column it stood in.
    dm->IBTable1.first();
    if (DataSource4->rowCount() > FirstValueRow) {
        // The user's column is kept if it holds values. With no current cell, or one in the
        // heading columns, the first value column is taken.
        const int column = current.isValid() && current.column() >= FirstValueColumn
                               ? current.column()
                               : FirstValueColumn;
        DBGridEh1->setCurrentIndex(DataSource4->index(FirstValueRow, column));
    }
}

void TformEnterRazdel1::acSaveRazdel1Execute() {
    // A month or company typed into its box and not yet left is a choice too: the form it
    // names is formed first, and nothing is saved under another form's name.
    if (boxChosen()) {
        // The newly formed form is not saved by this key press; values typed into the earlier one
        // were already asked about in boxChosen.
        return;
    }
    saveForm(true);
}

bool TformEnterRazdel1::saveForm(bool tellSaved) {
    if (CurrentGuid.isEmpty() || !dm->IBTable1.active()) {
        ShowAndLogFailure(NotFormed, LongLogLines, this);
        return false;
    }
    const QModelIndex current = DBGridEh1->currentIndex();
    refusedCell_ = false;
    DBGridEh1->postEditor();
    if (refusedCell_) {
        return false; // the refused text stays in its editor, the stored values as they were
    }
    const Razdel1SaveOutcome saved =
        SaveRazdel1Form(dm->IBDB, dm->IBTable1, CurrentGuid, RowCount, ColCount);
    if (saved.conflict) {
        saveConflicted(saved.text());
        return false;
    }
    if (!ShowFailure(saved, this)) {
        return false;
    }
    // Stored, whatever the checks found: nothing typed is unsaved, and the error status says
    // whether the rules hold.
    setUnsaved(false);
    showErrorStatus();
    if (!ShowFailure(saved.rules, this)) {
        return false;
    }
    backToFirstRow(current);
    if (tellSaved) {
        UserInteraction().showMessage(this, "Сообщение", Saved, Interaction::Icon::Information);
    }
    WriteLog(ProgramPath(MainLogName), "Данные сохранены.", ShortLogLines);
    return true;
}

// The flag and the window title are changed together here, so the title shows what unsaved_ holds.
void TformEnterRazdel1::setUnsaved(bool unsaved) {
    unsaved_ = unsaved;
    setWindowTitle(unsaved ? QString(Caption) + UnsavedCaption : QString(Caption));
}

bool TformEnterRazdel1::unsavedSettled(AfterNo afterNo) {
    // A value still in its editor is a typed value too.
    DBGridEh1->postEditor();
    if (!unsaved_ || CurrentGuid.isEmpty()) {
        return true;
    }
    switch (UserInteraction().ask(
        this, "Подтверждение", SaveUnsaved, Interaction::Icon::Question,
        {Interaction::Button::Yes, Interaction::Button::No, Interaction::Button::Cancel})) {
    case Interaction::Button::Yes:
        return saveForm(false);
    case Interaction::Button::No:
        // What is printed or written next is what is stored, and so is what the grid shows
        // while it is done: the form is read anew from the database.
        return afterNo == AfterNo::Replaced || formChosen(formedChoice());
    default:
        return false;
    }
}

Razdel1FormingChoice TformEnterRazdel1::formedChoice() const {
    Razdel1FormingChoice choice = boxesChoice();
    if (!editMode_) {
        choice.month = formedMonth_;
        choice.year = formedYear_;
        choice.smoName = SmoName;
        choice.smoChosen = true;
    }
    return choice;
}

// --- Printing ----------------------------------------------------------------------------

void TformEnterRazdel1::acPrintRazdel1Execute() {
    if (CurrentGuid.isEmpty() || RowCount <= 0 || ColCount <= 0) {
        ShowAndLogFailure(NotFormed, LongLogLines, this);
        return;
    }
    if (boxChosen() || !unsavedSettled()) {
        return;
    }
    // The company and period of the formed form, whatever the boxes show now: the cells
    // printed are that form's.
    ShowFailure(PrintRazdel1Form(dm->IBDB,
                                 {CurrentGuid, SmoName, SmoId, Period.date(), RowCount, ColCount}),
                this);
}

// --- The exchange file ------------------------------------------------------------------

void TformEnterRazdel1::acFileRazdel1Execute() {
    if (CurrentGuid.isEmpty() || RowCount <= 0 || !dm->IBTable1.active()) {
        ShowAndLogFailure(NotFormed, LongLogLines, this);
        return;
    }
    // The file holds the stored cells: unsaved values are saved first or left out.
    if (boxChosen() || !unsavedSettled()) {
        return;
    }
    Razdel1SendOptions options = Razdel1SendOptions::OneForm(ShowPackButton == 1, this);
    const QModelIndex current = DBGridEh1->currentIndex();
    options.written = [this, current] { backToFirstRow(current); };
    SendRazdel1Form(dm->ATable1, dm->IBDB,
                    {CurrentGuid, OrgId, Period.text(), SmoId, RowCount, ColCount}, options);
    // a form never checked has been checked now
    showErrorStatus();
}

// --- Closing -----------------------------------------------------------------------------

void TformEnterRazdel1::acExitRazdel1Execute() {
    // Closing leads to reject, where unsaved values are asked about.
    close();
}

void TformEnterRazdel1::reject() {
    // The close box and Esc come here; unsaved values are saved, left or kept open.
    if (isVisible() && !unsavedSettled(AfterNo::Replaced)) {
        return;
    }
    TModalForm::reject();
}

void TformEnterRazdel1::ProgramEnding() {
    // Nobody may be there to answer the question: the values typed are saved as F4 saves
    // them rather than lost with the program, and what its boxes would say is in the log.
    DBGridEh1->postEditor();
    if (unsaved_ && !CurrentGuid.isEmpty()) {
        saveForm(false);
    }
}

// Accepting and rejecting a dialog both end here. The grid lets go of the table before it is
// closed, so that it does not draw from a closed table, and the base call that ends the modal run
// comes last.
void TformEnterRazdel1::done(int result) {
    DataSource4->setTable(nullptr, 0, 0);
    if (dm) {
        if (dm->IBTable1.active()) {
            dm->IBTable1.close();
        }
    }
    TModalForm::done(result);
}
