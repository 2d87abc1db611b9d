#include "form_Archive.h"

#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "Strings_unit.h"
#include "dm_unit.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

TformArchive* formArchive = nullptr;
// Points to the forms window only while showExchangeFile runs it; the previous value is put back
// afterwards.
TformArchiveFile* formArchiveFile = nullptr;

namespace {

const char* const NothingToView = "В архиве нет файлов для просмотра.";
const char* const NothingToCopy = "В архиве нет файлов для копирования.";
// Captions and patterns alternate between bars, and patterns are parted by semicolons. QFileDialog
// itself expects another layout, so this string cannot be handed to it directly. Extensions stand
// in both cases for file systems that tell them apart.
const char* const ExchangeFilter =
    "Файлы обмена (*.dbf, *.rar)|*.dbf;*.DBF;*.rar;*.RAR|Все файлы|*.*";

// Widths that fit the list into a window of 1024 pixels: the date with its time, the kind
// and the period in full; the companies take what is left.
constexpr int ListWidths[] = {120, 90, 260, 165, 95, 100, 80, 65};

// Gives the archive list and the pages of a file the same read-only look, with one whole row
// selected at a time. The titles are joined into the accessible name, because a screen reader
// would otherwise have nothing to call the grid.
void SetUpGrid(QTableView* grid, const QStringList& titles) {
    grid->setAccessibleName(titles.join(", "));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the next control instead of walking through its cells.
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    // The row height follows the font: text 18 pixels high gives rows of 24.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(true);
}

} // namespace

TformArchive::TformArchive(QWidget* owner) : TModalForm(owner) {
    setObjectName("formArchive");
    setWindowTitle("Архив отправленных и полученных файлов");
    resize(1000, 640);

    // Enter is the main keyboard's and the keypad's alike.
    acArchiveView = addWindowAction("acArchiveView", "Просмотр (Enter)",
                                    {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                                    &TformArchive::acArchiveViewExecute);
    acArchiveOpenFile =
        addWindowAction("acArchiveOpenFile", "Открыть файл… (F3)",
                        {QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_O)},
                        &TformArchive::acArchiveOpenFileExecute);
    acArchiveCopy =
        addWindowAction("acArchiveCopy", "Копировать в… (F5)", {QKeySequence(Qt::Key_F5)},
                        &TformArchive::acArchiveCopyExecute);
    acArchiveEsc = addWindowAction("acArchiveEsc", "Выход (Esc)", {QKeySequence(Qt::Key_Escape)},
                                   &TformArchive::acArchiveEscExecute);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    LabelArchive = new QLabel(this);
    LabelArchive->setObjectName("LabelArchive");
    LabelArchive->setWordWrap(true);
    column->addWidget(LabelArchive);

    ArchiveList = new TArchiveListModel(this);
    ArchiveList->setObjectName("ArchiveList");
    DBGridArchive = new QTableView(this);
    DBGridArchive->setObjectName("DBGridArchive");
    DBGridArchive->setModel(ArchiveList);
    SetUpGrid(DBGridArchive, TArchiveListModel::titles());
    // The eight widths add up to 975 pixels in a window 1000 wide. The model's last column is
    // stretched to the edge by SetUpGrid, whatever width it has.
    for (int i = 0; i < int(std::size(ListWidths)); ++i) {
        DBGridArchive->setColumnWidth(i, ListWidths[i]);
    }
    // The label texts set in FirstShow start with "&", so Alt with that letter moves the keyboard
    // to the grid.
    LabelArchive->setBuddy(DBGridArchive);
    column->addWidget(DBGridArchive, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1 = addActionButton("BitBtn1", acArchiveView, 150));
    buttons->addWidget(BitBtn2 = addActionButton("BitBtn2", acArchiveOpenFile, 150));
    buttons->addWidget(BitBtn3 = addActionButton("BitBtn3", acArchiveCopy, 150));
    buttons->addStretch();
    buttons->addWidget(BitBtn4 = addActionButton("BitBtn4", acArchiveEsc, 150));
    column->addLayout(buttons);
}

// The names are read before the list is loaded, since load takes them. Without a data module
// names_ stays empty and the list is loaded all the same.
void TformArchive::FirstShow() {
    if (dm) {
        names_ = ReadArchiveNames(dm->IBDB);
    }
    ArchiveList->load(ProgramFolder(), names_);
    const QString folders = ProgramPath("arh/out") + ", " + ProgramPath("arh/in");
    LabelArchive->setText(ArchiveList->rowCount() == 0
                              ? "&Файлов в архиве нет (" + folders + ")."
                              : QString("&Файлы архива (%1), новые сверху: %2")
                                    .arg(folders)
                                    .arg(ArchiveList->rowCount()));
    // The newest file stands in row 0; making it current lets Enter and F5 work on it at once.
    if (ArchiveList->rowCount() > 0) {
        DBGridArchive->setCurrentIndex(ArchiveList->index(0, TArchiveListModel::File));
    }
    DBGridArchive->setFocus();
}

// Returns -1 only for an empty list. If there are rows but no current cell, it answers 0, so
// callers need to test just for a negative row.
int TformArchive::currentRow() const {
    if (ArchiveList->rowCount() == 0) {
        return -1;
    }
    const QModelIndex current = DBGridArchive->currentIndex();
    return current.isValid() ? current.row() : 0;
}

void TformArchive::acArchiveViewExecute() {
    const int row = currentRow();
    if (row < 0) {
        UserInteraction().showMessage(this, "Сообщение", NothingToView,
                                      Interaction::Icon::Information);
        return;
    }
    showExchangeFile(ArchiveList->file(row).path);
}

void TformArchive::acArchiveOpenFileExecute() {
    // The dialog starts in the program's "out" folder, not in the archive. An empty path means the
    // user chose nothing.
    const QString path = UserInteraction().openFileName(this, "Открыть файл обмена",
                                                        ProgramPath("out"), ExchangeFilter);
    if (!path.isEmpty()) {
        showExchangeFile(path);
    }
}

void TformArchive::showExchangeFile(const QString& path) {
    TExchangeFileContent content;
    if (!ShowFailure(ReadExchangeFileContent(path, content), this)) {
        return;
    }
    // The window shows what it is given: it is made here, filled and then shown.
    auto* form = new TformArchiveFile(this);
    form->setContent(content, names_);
    TformArchiveFile* const outer = formArchiveFile;
    formArchiveFile = form;
    UserInteraction().execModal(form);
    form->deleteLater();
    formArchiveFile = outer;
    DBGridArchive->setFocus();
}

void TformArchive::acArchiveCopyExecute() {
    const int row = currentRow();
    if (row < 0) {
        UserInteraction().showMessage(this, "Сообщение", NothingToCopy,
                                      Interaction::Icon::Information);
        return;
    }
    const TArchivedFile& file = ArchiveList->file(row);
    const QString folder = UserInteraction().existingFolder(
        this, "Папка для копии файла " + SendingName(file.path), QDir::homePath());
    if (!folder.isEmpty()) {
        ShowFailure(CopyArchivedFile(file, folder, this), this);
    }
    DBGridArchive->setFocus();
}

void TformArchive::acArchiveEscExecute() {
    close();
}

// The forms of one file.

TformArchiveFile::TformArchiveFile(QWidget* owner) : TModalForm(owner) {
    setObjectName("formArchiveFile");
    resize(900, 600);
    acArchiveFileEsc =
        addWindowAction("acArchiveFileEsc", "Закрыть (Esc)", {QKeySequence(Qt::Key_Escape)},
                        &TformArchiveFile::acArchiveFileEscExecute);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    LabelFile = new QLabel(this);
    LabelFile->setObjectName("LabelFile");
    LabelFile->setWordWrap(true);
    // The text can be selected with the mouse, so that the path or the organization can be copied.
    LabelFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(LabelFile);
    // The tabs stay empty until setContent adds a page for each form.
    PageForms = new QTabWidget(this);
    PageForms->setObjectName("PageForms");
    PageForms->setAccessibleName("Отчеты файла (Ctrl+Tab — следующий)");
    column->addWidget(PageForms, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1 = addActionButton("BitBtn1", acArchiveFileEsc, 150));
    column->addLayout(buttons);
}

// Needs at least one form in the content, because the heading takes its organization and period
// from the first. Pages are added and old ones are not removed, so call it once for each window.
void TformArchiveFile::setContent(const TExchangeFileContent& content, const TArchiveNames& names) {
    const QString name = QFileInfo(content.path).fileName();
    const TExchangeForm& first = content.forms.first();
    setWindowTitle("Файл обмена " + name);
    LabelFile->setText(QString("Файл: %1\nОрганизация: %2    Период: %3    Отчетов: %4")
                           .arg(content.dbf)
                           .arg(first.orgId)
                           .arg(PeriodCaption(first.period.toString("dd.MM.yyyy")))
                           .arg(content.forms.size()));
    for (const TExchangeForm& form : content.forms) {
        // A view does not own its model, so the window is made the model's parent and deletes it;
        // the grid belongs to the tab widget.
        auto* model = new TExchangeFormModel(form, names, this);
        auto* grid = new QTableView(PageForms);
        grid->setObjectName("DBGridForm");
        grid->setModel(model);
        SetUpGrid(grid, model->titles());
        grid->setColumnWidth(0, 70);
        grid->setColumnWidth(1, 60);
        // With four columns the third gets 520 pixels for its text and the fourth stretches over
        // what is left. Other layouts keep the default widths after the first two.
        if (model->columnCount() == 4) {
            grid->setColumnWidth(2, 520);
        }
        if (model->rowCount() > 0) {
            grid->setCurrentIndex(model->index(0, 0));
        }
        const QString company = ArchiveCompanyText(form.smoId, names);
        PageForms->addTab(grid, "СМО " + company);
        const int page = PageForms->count() - 1;
        // Two reports of one company have the same tab text; the guid in the tooltip tells them
        // apart.
        PageForms->setTabToolTip(page, "Отчет " + form.guid);
        grid->setAccessibleDescription("СМО " + company + ", отчет " + form.guid);
    }
}

void TformArchiveFile::FirstShow() {
    // The grid of the open page takes the keyboard, so the arrow keys work without a click.
    if (PageForms->count() > 0) {
        PageForms->currentWidget()->setFocus();
    }
}

void TformArchiveFile::acArchiveFileEscExecute() {
    close();
}
