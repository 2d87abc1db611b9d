#include "form_BackupRestore.h"

#include "Archive_unit.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "Inifiles_unit.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "SafeFile_unit.h"
#include "Service_unit.h"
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
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

TformBackupRestore* formBackupRestore = nullptr;

namespace {

QString MainLog() {
    return ProgramPath(MainLogName);
}

// The list paints its cells through the window's own handler.
class DrawCellDelegate : public QStyledItemDelegate {
public:
    explicit DrawCellDelegate(const TformBackupRestore* form)
        : QStyledItemDelegate(const_cast<TformBackupRestore*>(form)), form_(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        form_->StringGrid1DrawCell(painter, option, index);
    }

private:
    const TformBackupRestore* form_;
};

// A failure shown in a box before `owner` and written to the program's log.
void ShowError(const QString& text, QWidget* owner) {
    ShowAndLog(text, QString(), ShowFlag, owner);
    WriteLog(MainLog(), text, 200);
}

} // namespace

TformBackupRestore::TformBackupRestore(QWidget* owner) : TModalForm(owner) {
    setObjectName("formBackupRestore");
    setWindowTitle("Резервное копирование и восстановление");
    resize(720, 480);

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
    for (QPushButton* button : {BitBtn1, BitBtn2, BitBtn3}) {
        button->setAutoDefault(false);
    }
}

QString TformBackupRestore::BackupFileName(const QDate& day) {
    return day.toString("ddMMyyyy") + "tabelix.gbk";
}

QAction* TformBackupRestore::addAction(const QString& caption, const QKeySequence& key,
                                       void (TformBackupRestore::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    QDialog::addAction(action);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TformBackupRestore::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TformBackupRestore::FormShow() {
    Memo1->clear();
    ArchiveDir = IniReadString(SettingsFileName, "Other", "Archiving directory", QString());
    if (ArchiveDir.isEmpty()) {
        ArchiveDir = ProgramFolder();
    }
    while (ArchiveDir.size() > 1 && ArchiveDir.endsWith(u'/')) {
        ArchiveDir.chop(1);
    }
    PageControl1->setCurrentIndex(0);
    ShowBackupList();
}

void TformBackupRestore::ShowBackupList() {
    const int row = StringGrid1->currentRow();
    const QStringList names =
        QDir(ArchiveDir)
            .entryList({"*.gbk"},
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Unsorted);
    StringGrid1->clearContents();
    StringGrid1->setRowCount(qMax<qsizetype>(names.size(), 1));
    StringGrid1->setItem(0, 0, new QTableWidgetItem(QString()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        StringGrid1->setItem(int(i), 0, new QTableWidgetItem(names[i]));
    }
    StringGrid1->setCurrentCell(row >= 0 && row < StringGrid1->rowCount() ? row : 0, 0);
}

void TformBackupRestore::StringGrid1DrawCell(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    QFont font = option.font;
    QBrush brush = option.palette.base();
    QColor textColour = option.palette.color(QPalette::Active, QPalette::Text);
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
    painter->save();
    painter->fillRect(option.rect, brush);
    painter->setFont(font);
    painter->setPen(textColour);
    const QRect text = option.rect.adjusted(2, 2, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

void TformBackupRestore::setBusy(bool busy) {
    busy_ = busy;
    for (QAction* action : {acBackExec, acRestExec, acClearMemo, acBackRestExit}) {
        action->setEnabled(!busy);
    }
    StringGrid1->setEnabled(!busy);
}

void TformBackupRestore::closeDatabase() {
    try {
        dm->IBDB.close();
    } catch (const IbError&) {
        // the connection is gone either way
    }
}

bool TformBackupRestore::reopenDatabase() {
    return ConnectDatabase(ConnectionName, dm->IBDB, ConnectionUser, ConnectionPassword);
}

void TformBackupRestore::serviceLine(const QString& output, const QString& logName) {
    QString line = output;
    while (!line.isEmpty() && line.back().isSpace()) {
        line.chop(1);
    }
    WriteLog(QDir(ArchiveDir).filePath(logName), line, 10000);
    Memo1->appendPlainText(line);
    QCoreApplication::processEvents();
}

void TformBackupRestore::setUpService(IbServices& service, unsigned options) {
    service.detach();
    service.serverName = ConnectionServer(ConnectionName);
    service.params.clear();
    service.params << "user_name=" + ConnectionUser << "password=" + ConnectionPassword;
    service.verbose = true;
    service.options = options;
    service.attach();
}

void TformBackupRestore::acBackExecExecute() {
    if (busy_) {
        return;
    }
    if (!dm->IBDB.connected()) {
        ShowError(NotConnectedText, this);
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
        WriteLog(MainLog(), text, 200);
    }
}

bool TformBackupRestore::backUp() {
    closeDatabase();
    WriteLog(MainLog(), "Выполняется резервное копирование...", 100);
    const QString backupFile = QDir(ArchiveDir).filePath(BackupFileName(QDate::currentDate()));
    // The engine makes it under a name of its own, so that a failing backup leaves the day's
    // earlier one; the name does not end in ".gbk" and never shows in the list.
    TSafeFile backup(backupFile);
    bool failed = false;
    try {
        setUpService(IBBackupService1, IbServices::IgnoreLimbo | IbServices::NonTransportable);
        WriteLog(MainLog(), "Имя резервного файла : " + backupFile, 200);
        backup.prepareForWriter();
        // Backups of earlier days cut short by a kill; a running one keeps its file.
        backup.removeLeftovers();
        IBBackupService1.startBackup(ConnectionFile(ConnectionName), backup.writingPath());
        QString line;
        while (IBBackupService1.nextLine(line)) {
            serviceLine(line, "backup.log");
        }
        backup.lock();
        if (!backup.commit()) {
            throw IbError("Не удалось записать файл " + backupFile + ": " + backup.reason());
        }
    } catch (const IbError& e) {
        failed = true;
        backup.abandon();
        const QString text = "Ошибка при выполнении резервного копирования : " + e.text();
        ShowError(text, MainWindowWidget());
    }
    IBBackupService1.detach();
    ShowBackupList();
    reopenDatabase();
    return !failed;
}

// The restore never takes the database away before a whole one can take its place: the
// backup is restored into a file beside the database, checked to be complete and online, and
// only then swapped in, while nobody else is attached. A kill at any instant leaves either
// the earlier database or the restored one at the program's path; the earlier one stays as
// "tabelix.old", and an earlier "tabelix.old" is kept under a dated name.
void TformBackupRestore::acRestExecExecute() {
    if (busy_) {
        return;
    }
    if (!dm->IBDB.connected()) {
        ShowError(NotConnectedText, this);
        return;
    }
    // The database the program has open, not what the settings may say by now.
    const QString path = ConnectionFile(ConnectionName);
    if (!QFileInfo(path).isFile()) {
        const QString text = MissingDatabaseText + path;
        ShowError(text, this);
        return;
    }
    // A rename never fails on an open file here, so the engine is asked who else is attached.
    if (OtherAttachments(dm->IBDB) != 0) {
        ShowError(AttachedUsersText, this);
        return;
    }
    const QTableWidgetItem* item = StringGrid1->item(qMax(StringGrid1->currentRow(), 0), 0);
    const QString backupFile = ArchiveDir + u'/' + (item ? item->text() : QString());
    const QString restoring = RestoringFileName(path);
    const QFileInfo leftover(restoring);
    if (leftover.exists() &&
        leftover.lastModified() > QDateTime::currentDateTime().addSecs(-StalePartSeconds)) {
        ShowError("Файл " + restoring +
                      " только что изменялся: базу данных сейчас "
                      "восстанавливает другая программа. Дождитесь окончания "
                      "ее работы.",
                  this);
        return;
    }
    // The database is replaced only when the person says so.
    if (UserInteraction().ask(
            this, "Подтверждение",
            "Восстановить базу данных из резервной копии " + backupFile + "? Текущая база данных " +
                path + " будет сохранена в файле " + SafetyCopyName(path) + ".",
            Interaction::Icon::Question,
            {Interaction::Button::Yes, Interaction::Button::No}) != Interaction::Button::Yes) {
        return;
    }
    if (!QFileInfo(backupFile).isDir() && !roomForRestore(path, backupFile)) {
        return;
    }

    {
        setBusy(true);
        const auto idle = qScopeGuard([this] { setBusy(false); });
        if (!restore(path, backupFile)) {
            return;
        }
    }
    const QString text = "Процесс восстановления завершен успешно.";
    UserInteraction().ask(this, "Сообщение", text, Interaction::Icon::Information,
                          {Interaction::Button::Ok, Interaction::Button::Cancel});
    WriteLog(MainLog(), text, 50);
}

bool TformBackupRestore::restore(const QString& path, const QString& backupFile) {
    const QString restoring = RestoringFileName(path);
    closeDatabase();
    QFile::remove(restoring); // what an interrupted restore left
    bool failed = false;
    try {
        setUpService(IBRestoreService1, IbServices::CreateNewDB | IbServices::UseAllSpace);
        IBRestoreService1.startRestore(backupFile, restoring, 4096, 3000);
        Memo1->clear();
        WriteLog(MainLog(), "Восстановление базы данных из резервной копии : " + backupFile, 200);
        QString line;
        while (IBRestoreService1.nextLine(line)) {
            serviceLine(line, "restore.log");
        }
    } catch (const IbError& e) {
        failed = true;
        const QString text = "Ошибка при восстановлении из резервной копии : " + e.text();
        ShowError(text, MainWindowWidget());
    }
    IBRestoreService1.detach();
    // A service that failed may have left a database that opens but lacks part of its data;
    // the engine inside the program may also end a restore from a cut backup early without an
    // error, leaving the database shut down, as a restore keeps it until its very end.
    if (!failed && !restoredDatabaseUsable(restoring)) {
        const QString text = "Ошибка при восстановлении из резервной копии : восстановление "
                             "не завершено, база данных не переведена в рабочий режим";
        ShowError(text, MainWindowWidget());
        failed = true;
    }
    if (failed) {
        QFile::remove(restoring);
        rollBack(path);
        return false;
    }

    // Another workstation may have attached while the restore ran.
    if (OtherAttachmentsOf(ConnectionName) != 0) {
        const QString kept = RestoredKeptFileName(path);
        QFile::remove(kept);
        const bool moved = QFile::rename(restoring, kept);
        ShowError(QString(AttachedUsersText) + ". База данных осталась прежней; восстановленная " +
                      "из резервной копии база данных сохранена в файле " +
                      (moved ? kept : restoring) + ".",
                  this);
        reopenDatabase();
        return false;
    }
    const QString safetyCopy = SafetyCopyName(path);
    QString error;
    if (!KeepEarlierSafetyCopy(safetyCopy)) {
        error = "Не удалось сохранить прежнюю копию " + safetyCopy;
    } else {
        PutDatabaseInPlace(restoring, path, safetyCopy, &error);
    }
    if (!error.isEmpty()) {
        QFile::remove(restoring);
        ShowError("Ошибка при восстановлении из резервной копии : " + error, MainWindowWidget());
        rollBack(path);
        return false;
    }
    if (!reopenDatabase() || !DatabaseOnline(dm->IBDB)) {
        // The restored file goes aside, and the previous one comes back in one step.
        closeDatabase();
        SetFreshDatabaseAside(path, RestoredKeptFileName(path));
        std::rename(QFile::encodeName(safetyCopy).constData(), QFile::encodeName(path).constData());
        rollBack(path);
        return false;
    }
    return true;
}

bool TformBackupRestore::roomForRestore(const QString& path, const QString& backupFile) {
    // The restored database takes about as much as the current one, and no less than its
    // backup; a tenth more leaves the disk some room.
    const qint64 needed = qMax(QFileInfo(path).size(), QFileInfo(backupFile).size()) * 11 / 10;
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (!disk.isValid() || disk.bytesAvailable() >= needed) {
        return true;
    }
    const auto megabytes = [](qint64 bytes) {
        return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
    };
    ShowError("Недостаточно места на диске для восстановления из резервной копии: нужно не "
              "меньше " +
                  megabytes(needed) + " МБ в папке " + QFileInfo(path).absolutePath() +
                  ", свободно " + megabytes(disk.bytesAvailable()) +
                  " МБ. База данных осталась прежней.",
              this);
    return false;
}

bool TformBackupRestore::restoredDatabaseUsable(const QString& restoring) {
    const QString server = ConnectionServer(ConnectionName);
    IbDatabase restored;
    IbTransaction transaction(&restored);
    restored.setDefaultTransaction(&transaction);
    try {
        OpenOwnConnection(restored, server.isEmpty() ? restoring : server + u':' + restoring);
    } catch (const IbError& e) {
        WriteLog(MainLog(), "Восстановленная база данных не открывается: " + e.text(), 200);
        return false;
    }
    const bool online = DatabaseOnline(restored);
    try {
        restored.close();
    } catch (const IbError&) {
        // only looked at
    }
    return online;
}

void TformBackupRestore::rollBack(const QString& path) {
    closeDatabase();
    const bool opened = QFileInfo(path).isFile() && reopenDatabase();
    QString text = "При выполнении восстановления из резервной копии возникли проблемы. ";
    if (opened) {
        text += "Выполнен откат на прежнюю базу данных. ";
    } else {
        const QStringList copies = SafetyCopies(path);
        text += "Вернуть прежнюю базу данных не удалось, она находится в файле " +
                (QFileInfo(path).isFile() || copies.isEmpty() ? path : copies.first()) + ". ";
    }
    text += "Для устранения проблемы обратитесь к разработчику.";
    UserInteraction().showMessage(this, "Ошибка", text, Interaction::Icon::Error);
    WriteLog(MainLog(), text, 200);
}

void TformBackupRestore::acClearMemoExecute() {
    Memo1->clear();
}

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

void TformBackupRestore::reject() {
    if (!busy_) {
        TModalForm::reject();
    }
}
