#include "form_BackupRestore.h"

#include "Archive_unit.h"
#include "Clock_unit.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "Service_unit.h"
#include "Settings_unit.h"
#include "dm_unit.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

TformBackupRestore* formBackupRestore = nullptr;

namespace {

QString MainLog() {
    return ProgramPath(MainLogName);
}

// The list paints its cells through the window's own handler.
class DrawCellDelegate : public QStyledItemDelegate {
public:
    // The form becomes the delegate's parent and so deletes it, which keeps form_ valid for the
    // delegate's whole life. A QObject parent has to be non-const, hence the cast; painting itself
    // uses the form only as const.
    explicit DrawCellDelegate(const TformBackupRestore* form)
        : QStyledItemDelegate(const_cast<TformBackupRestore*>(form)), form_(form) {}
    // The base class's paint() is not called, so the style draws neither its own selection nor a
    // focus frame: everything seen in a cell comes from StringGrid1DrawCell().
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        form_->StringGrid1DrawCell(painter, option, index);
    }

private:
    const TformBackupRestore* form_;
};

// The service's output on its way to its log beside the backups and to the journal. Handing
// on every line by itself, with the window's events after it, costs the window several times
// what the service takes: the lines are gathered and handed on together, with the events,
// about ten times a second (the first line at once, so that the start shows), and what is
// left when the output ends.
class ServiceJournal {
public:
    ServiceJournal(QPlainTextEdit* memo, const QString& logFile)
        : memo_(memo), log_(logFile, ServiceLogLines) {}

    void line(const QString& output) {
        QString text = output;
        while (!text.isEmpty() && text.back().isSpace()) {
            text.chop(1);
        }
        log_.add(text);
        shown_ << text;
        if (!everShown_ || MonotonicMilliseconds() - lastShown_ >= ShowEveryMs) {
            show();
        }
    }
    // The lines not shown yet; the log kept to its limit.
    void finish() {
        show();
        log_.finish();
    }

private:
    static constexpr qint64 ShowEveryMs = 100;
    void show() {
        log_.flush();
        if (!shown_.isEmpty()) {
            memo_->appendPlainText(shown_.join(u'\n'));
            shown_.clear();
        }
        QCoreApplication::processEvents();
        everShown_ = true;
        lastShown_ = MonotonicMilliseconds();
    }
    QPlainTextEdit* memo_;
    TLogBatch log_;
    QStringList shown_;
    bool everShown_ = false;
    qint64 lastShown_ = 0;
};

} // namespace

TformBackupRestore::TformBackupRestore(QWidget* owner) : TModalForm(owner) {
    setObjectName("formBackupRestore");
    setWindowTitle("Резервное копирование и восстановление");
    resize(720, 480);

    // The actions are made before the widgets because the buttons below are built from them;
    // disabling an action in setBusy() is then enough for its button too.
    acBackExec = addAction("Начать копирование", {}, &TformBackupRestore::acBackExecExecute);
    acRestExec = addAction("Начать восстановление", {}, &TformBackupRestore::acRestExecExecute);
    acClearMemo = addAction("Очистить", {}, &TformBackupRestore::acClearMemoExecute);
    acBackRestExit = addAction("Выход (Esc)", QKeySequence(Qt::Key_Escape),
                               &TformBackupRestore::acBackRestExitExecute);
    acBackExec->setObjectName("acBackExec");
    acRestExec->setObjectName("acRestExec");
    acClearMemo->setObjectName("acClearMemo");
    acBackRestExit->setObjectName("acBackRestExit");

    Label1 = new QLabel("Резервные копии", this);
    Label1->setObjectName("Label1");
    StringGrid1 = new QTableWidget(1, 1, this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setAccessibleName("Резервные копии");
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setColumnWidth(0, 220);
    StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 8);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setItemDelegate(new DrawCellDelegate(this));
    // The column, the frame on both sides and room for a vertical scroll bar: with a frame of 1
    // and a bar of 16 pixels, 220 + 2 + 16 = 238. The names thus keep their full column when the
    // list grows long enough to scroll.
    StringGrid1->setFixedWidth(220 + 2 * StringGrid1->frameWidth() +
                               StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    Label1->setBuddy(StringGrid1);

    Label2 = new QLabel("Журнал", this);
    Label2->setObjectName("Label2");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setAccessibleName("Журнал");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Label2->setBuddy(Memo1);

    BitBtn3 = addActionButton("BitBtn3", acClearMemo);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    auto* backupPage = new QWidget;
    backupPage->setObjectName("TabSheet1");
    BitBtn1 = addActionButton("BitBtn1", acBackExec);
    auto* backupRow = new QHBoxLayout(backupPage);
    backupRow->addWidget(BitBtn1);
    backupRow->addStretch();
    auto* restorePage = new QWidget;
    restorePage->setObjectName("TabSheet2");
    BitBtn2 = addActionButton("BitBtn2", acRestExec);
    auto* restoreRow = new QHBoxLayout(restorePage);
    restoreRow->addWidget(BitBtn2);
    restoreRow->addStretch();
    PageControl1->addTab(backupPage, "Копирование");
    PageControl1->addTab(restorePage, "Восстановление");

    BitBtn4 = addActionButton("BitBtn4", acBackRestExit);
    BitBtn4->setAutoDefault(false);

    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(Label1);
    listColumn->addWidget(StringGrid1, 1);
    auto* journalColumn = new QVBoxLayout;
    journalColumn->addWidget(Label2);
    journalColumn->addWidget(Memo1, 1);
    auto* clearRow = new QHBoxLayout;
    clearRow->addStretch();
    clearRow->addWidget(BitBtn3);
    journalColumn->addLayout(clearRow);
    auto* top = new QHBoxLayout;
    top->addLayout(listColumn);
    top->addLayout(journalColumn, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn4);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top, 1);
    column->addWidget(PageControl1);
    column->addLayout(bottom);
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter in the list
    // would then press one of them and could start a service.
    for (QPushButton* button : {BitBtn1, BitBtn2, BitBtn3}) {
        button->setAutoDefault(false);
    }
}

// The name holds nothing finer than the day, so two backups made on the same day into the same
// folder have the same name.
QString TformBackupRestore::BackupFileName(const QDate& day) {
    return day.toString("ddMMyyyy") + "tabelix.gbk";
}

QAction* TformBackupRestore::addAction(const QString& caption, const QKeySequence& key,
                                       void (TformBackupRestore::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    // This class's own addAction() hides the one of QWidget, so the base has to be named. The
    // window must hold the action itself for its shortcut to work anywhere in the window.
    QDialog::addAction(action);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TformBackupRestore::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window
    // returns. Running FormShow() then would empty the journal and switch the tab back.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TformBackupRestore::FormShow() {
    Memo1->clear();
    ArchiveDir = TSettings::Read().backupFolder();
    PageControl1->setCurrentIndex(0);
    ShowBackupList();
}

void TformBackupRestore::ShowBackupList() {
    const int row = StringGrid1->currentRow();
    // The filter also takes hidden entries, and as QDir::CaseSensitive is not given, names such as
    // OLD.GBK match too.
    const QStringList names =
        QDir(ArchiveDir)
            .entryList({"*.gbk"},
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Unsorted);
    StringGrid1->clearContents();
    // With no backups the table still has one row holding an empty item, so there is always a cell
    // to make current.
    StringGrid1->setRowCount(qMax<qsizetype>(names.size(), 1));
    StringGrid1->setItem(0, 0, new QTableWidgetItem(QString()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        StringGrid1->setItem(int(i), 0, new QTableWidgetItem(names[i]));
    }
    // Keeps the row number chosen before the refresh if it still exists: row 4 stays with six
    // files and falls back to 0 with three. Before the first choice the number is -1, which gives
    // 0 as well.
    StringGrid1->setCurrentCell(row >= 0 && row < StringGrid1->rowCount() ? row : 0, 0);
}

void TformBackupRestore::StringGrid1DrawCell(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    QFont font = option.font;
    QBrush brush = option.palette.base();
    QColor textColour = option.palette.color(QPalette::Active, QPalette::Text);
    // The chosen backup has to stay visible when the focus moves to a button, so this state gets
    // the most striking look; with the focus in the list the usual highlight colours do.
    if (selected && !focused) {
        brush = QColor(Qt::red);
        font.setBold(true);
        font.setItalic(true);
        font.setPointSize(10);
        textColour = option.palette.color(QPalette::Active, QPalette::HighlightedText);
    } else if (selected) {
        brush = option.palette.brush(QPalette::Active, QPalette::Highlight);
        textColour = option.palette.color(QPalette::Active, QPalette::HighlightedText);
    }
    // The view uses one painter for all its cells, so the font and pen set here must not leak into
    // the next one.
    painter->save();
    painter->fillRect(option.rect, brush);
    painter->setFont(font);
    painter->setPen(textColour);
    const QRect text = option.rect.adjusted(2, 2, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

// The flag and the disabled controls go together: the controls stop the buttons and shortcuts, the
// flag stops closing and direct calls of the slots.
void TformBackupRestore::setBusy(bool busy) {
    busy_ = busy;
    for (QAction* action : {acBackExec, acRestExec, acClearMemo, acBackRestExit}) {
        action->setEnabled(!busy);
    }
    StringGrid1->setEnabled(!busy);
}

void TformBackupRestore::closeDatabase() {
    dm->IBDB.closeQuietly();
}

bool TformBackupRestore::reopenDatabase() {
    return ConnectDatabase(ConnectionName, dm->IBDB, ConnectionUser, ConnectionPassword);
}

void TformBackupRestore::acBackExecExecute() {
    if (busy_) {
        return;
    }
    if (!dm->IBDB.connected()) {
        ShowAndLogFailure(NotConnectedText, LongLogLines, this);
        return;
    }
    bool failed = false;
    {
        setBusy(true);
        const auto idle = qScopeGuard([this] { setBusy(false); });
        failed = !backUp();
    }
    if (!failed) {
        const QString text = "Процесс копирования завершен успешно.";
        UserInteraction().ask(this, "Сообщение", text, Interaction::Icon::Information,
                              {Interaction::Button::Ok, Interaction::Button::Cancel});
        WriteLog(MainLog(), text, LongLogLines);
    }
}

bool TformBackupRestore::backUp() {
    closeDatabase();
    const QString backupFile = QDir(ArchiveDir).filePath(BackupFileName(Today()));
    ServiceJournal journal(Memo1, QDir(ArchiveDir).filePath("backup.log"));
    const Outcome backedUp =
        BackUpDatabase(IBBackupService1, StartupConnection(), backupFile,
                       [&journal](const QString& line) { journal.line(line); });
    journal.finish();
    ShowFailure(backedUp, this);
    ShowBackupList();
    reopenDatabase();
    return backedUp.succeeded();
}

// The restore asks first, naming the backup and where the current database is kept; the
// restore itself, with its checks and the way back, is RestoreDatabase's.
void TformBackupRestore::acRestExecExecute() {
    if (busy_) {
        return;
    }
    const QTableWidgetItem* item = StringGrid1->item(qMax(StringGrid1->currentRow(), 0), 0);
    const QString backupFile = ArchiveDir + u'/' + (item ? item->text() : QString());
    RestoreDatabaseAsAsked(
        dm->IBDB, backupFile,
        [this, &backupFile](const ConnectionValues& connection) {
            setBusy(true);
            const auto idle = qScopeGuard([this] { setBusy(false); });
            ServiceJournal lines(Memo1, QDir(ArchiveDir).filePath("restore.log"));
            const RestoreJournal journal{[this] { Memo1->clear(); },
                                         [&lines](const QString& line) { lines.line(line); }};
            const DatabasePlaceResult result =
                RestoreDatabase(dm->IBDB, IBRestoreService1, connection, backupFile, journal);
            lines.finish();
            return result;
        },
        this);
}

void TformBackupRestore::acClearMemoExecute() {
    Memo1->clear();
}

// Goes through closeEvent(), and so through the same busy check as the window's close box.
void TformBackupRestore::acBackRestExitExecute() {
    close();
}

void TformBackupRestore::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore(); // the service is still writing: the window stays until it ends
        return;
    }
    TModalForm::closeEvent(event);
}

// While a service runs the exit action is disabled and its shortcut no longer takes Esc; the key
// then reaches QDialog, which calls reject(), so the check is needed here as well.
void TformBackupRestore::reject() {
    if (!busy_) {
        TModalForm::reject();
    }
}
