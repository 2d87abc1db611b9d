#include "tabelix_unit.h"

#include "FundFiles_unit.h"
#include "IbServices.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "Service_unit.h"
#include "Startup_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "WindowsMove_unit.h"
#include "dm_unit.h"
#include "form_AboutProgram.h"
#include "form_Archive.h"
#include "form_BackupRestore.h"
#include "form_File146Razdel1.h"
#include "form_LpuInfo.h"
#include "form_Setup.h"
#include "form_SpisokRazdel1.h"
#include "form_UserGuide.h"
#include "form_ViewLpu.h"
#include "form_ViewSmo.h"

#include <QAction>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

// Stays null until other code assigns it; the constructor does not register the window here.
Tmainform* mainform = nullptr;

Tmainform::Tmainform(QWidget* parent) : QMainWindow(parent) {
    setObjectName("mainform");
    setWindowTitle(DesignedCaption());
    resize(870, 640);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(191, 205, 219)); // inactive caption
    setPalette(background);
    setAutoFillBackground(true);

    acExit = addAction("Вы&ход", QKeySequence(Qt::Key_Escape), &Tmainform::acExitExecute);
    acSpravLpu = addAction("Лечебные учреждения", {}, &Tmainform::acSpravLpuExecute);
    acSpravSmo =
        addAction("Страховые компании Тальминской области", {}, &Tmainform::acSpravSmoExecute);
    acEnterRazdel1 =
        addAction("Раздел I", QKeySequence(Qt::Key_F1), &Tmainform::acEnterRazdel1Execute);
    acFile146_1 = addAction("Раздел I", QKeySequence(Qt::Key_F2), &Tmainform::acFile146_1Execute);
    acServiceLpu = addAction("Данные об ЛПУ(СМО)", {}, &Tmainform::acServiceLpuExecute);
    acServiceNastr = addAction("Настройки", {}, &Tmainform::acServiceNastrExecute);
    acRecoverExecute =
        addAction("Восстановление после сбоя", {}, &Tmainform::acRecoverExecuteExecute);
    acBackupRestore =
        addAction("Резервное копирование и восстановление", {}, &Tmainform::acBackupRestoreExecute);
    acArchive =
        addAction("Архив отправленных и полученных файлов", {}, &Tmainform::acArchiveExecute);
    acWindowsMove =
        addAction("Перенести данные из Windows-версии…", {}, &Tmainform::acWindowsMoveExecute);
    acReceiveFundFiles =
        addAction("Принять файлы от ВТКУ…", {}, &Tmainform::acReceiveFundFilesExecute);
    acUserGuide = addAction("Руководство пользователя", {}, &Tmainform::acUserGuideExecute);
    acAboutProgram = addAction("О программе", {}, &Tmainform::acAboutProgramExecute);

    // Alt and the underlined letter open a menu; arrows and Enter reach its items.
    QMenuBar* bar = menuBar();
    bar->addAction(acExit);
    QMenu* directories = bar->addMenu("&Справочники");
    directories->addAction(acSpravLpu);
    directories->addAction(acSpravSmo);
    QMenu* entry = bar->addMenu("&Ввод данных");
    entry->addMenu("&Приказ № 146")->addAction(acEnterRazdel1);
    QMenu* reports = bar->addMenu("&Отчеты");
    reports->addMenu("&Файл(отчет) для ВТКУ")->addMenu("&Приказ № 146")->addAction(acFile146_1);
    QMenu* service = bar->addMenu("С&ервис");
    service->addAction(acServiceLpu);
    service->addAction(acServiceNastr);
    service->addAction(acRecoverExecute);
    service->addAction(acBackupRestore);
    service->addAction(acArchive);
    service->addAction(acWindowsMove);
    service->addAction(acReceiveFundFiles);
    QMenu* help = bar->addMenu("&Помощь");
    help->addAction(acUserGuide);
    help->addAction(acAboutProgram);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(24);
    addBigButton(grid, 0, acEnterRazdel1, "F1")->setText("Ввод данных Раздел I");
    addBigButton(grid, 1, acFile146_1, "F2")->setText("Файл/Отчет Раздел I");
    addBigButton(grid, 2, acExit, "Esc")->setText("Выход");
    column->addStretch();
    column->addLayout(grid);
    column->addStretch();
    StatusBar2 = new TStatusBar(central);
    StatusBar2->setObjectName("StatusBar2");
    StatusBar2->addPanel(50);
    StatusBar2->addPanel(50);
    StatusBar2->hide();
    column->addWidget(StatusBar2);
    setCentralWidget(central);
}

QString Tmainform::DesignedCaption() {
    return "Ведение отчетных форм для обмена с ВТКУ";
}

QAction* Tmainform::addAction(const QString& caption, const QKeySequence& key,
                              void (Tmainform::*handler)()) {
    auto* action = new QAction(caption, this);
    // An empty sequence, passed as {} by the commands without a key, leaves the action with no
    // shortcut.
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    QMainWindow::addAction(action); // keys work while the main window has the focus
    // With a null handler the action is still added to the window, but triggering it calls nothing
    // here.
    if (!handler) {
        return action;
    }
    // The handler pointer is captured by value because the lambda runs long after this call has
    // returned. A slot called directly, not through its action, does not get the RunShowingErrors
    // wrapper.
    connect(action, &QAction::triggered, this,
            [this, handler] { RunShowingErrors([this, handler] { (this->*handler)(); }); });
    return action;
}

// Puts a button and its key label side by side in one grid row and ties the button to the action.
// The label also forms the object names: "F1" gives button_F1 and keyLabel_F1, so two rows with
// the same label would share names.
QPushButton* Tmainform::addBigButton(QGridLayout* grid, int row, QAction* action,
                                     const QString& keyLabel) {
    auto* button = new QPushButton(this);
    button->setObjectName("button_" + keyLabel);
    button->setMinimumSize(360, 80);
    QFont font = button->font();
    font.setPointSize(16);
    font.setBold(true);
    button->setFont(font);
    button->setEnabled(action->isEnabled());
    // A button does not follow an action by itself, so the state is copied once above and again at
    // each change. Passing the button as context ends the connection when the button is destroyed.
    connect(action, &QAction::changed, button,
            [button, action] { button->setEnabled(action->isEnabled()); });
    // The click goes through the action instead of calling the slot, which keeps it on the same
    // path as the menu and the key.
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    auto* label = new QLabel(keyLabel, this);
    label->setObjectName("keyLabel_" + keyLabel);
    // Debian has no "Comic Sans MS", and fontconfig stands a calligraphic face in for it:
    // its look-alike (fonts-comic-neue), else a plain sans-serif face.
    QFont big;
    big.setFamilies({"Comic Sans MS", "Comic Neue"});
    big.setStyleHint(QFont::SansSerif);
    big.setPixelSize(48);
    label->setFont(big);
    grid->addWidget(button, row, 1, Qt::AlignRight);
    grid->addWidget(label, row, 2, Qt::AlignLeft);
    // Columns 0 and 3 hold no widgets; sharing the spare width equally, they keep the button and
    // label columns in the middle. Repeating this for each row changes nothing.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(3, 1);
    return button;
}

// Qt sends a show event each time the window appears again, for example after being hidden, while
// the start-up may run only once.
void Tmainform::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) {
        return;
    }
    // Set before FormShow, not after it: message boxes there run their own event loop, and another
    // show event arriving meanwhile must not start the sequence again. A failed start-up is
    // therefore not repeated by a later show either.
    shown_ = true;
    RunShowingErrors([this] { FormShow(); });
}

void Tmainform::FormShow() {
    if (RunStartupSequence(StatusBar2, this)) {
        setWindowTitle(DesignedCaption() + VersionCaption());
    }
}

void Tmainform::acExitExecute() {
    close();
}

void Tmainform::acServiceLpuExecute() {
    ShowModalForm(formLpuInfo, this);
}

void Tmainform::acServiceNastrExecute() {
    ShowModalForm(formSetup, this);
}

// The guide is shown in the program's own window, with its pictures and contents.
void Tmainform::acUserGuideExecute() {
    OpenUserGuide(this);
}

void Tmainform::acAboutProgramExecute() {
    ShowModalForm(formAboutProgram, this);
}

void Tmainform::acRecoverExecuteExecute() {
    RecoverDatabaseAsAsked(dm->IBDB, this);
}

void Tmainform::acBackupRestoreExecute() {
    ShowModalForm(formBackupRestore, this);
}

void Tmainform::acArchiveExecute() {
    ShowModalForm(formArchive, this);
}

// The move asks for the copied folder of the Windows program, then whether to go on, naming
// the backup it restores and where the current database is kept ("Нет" picks another backup
// when the folder has several), and ends with one box of what was taken and what was not.
void Tmainform::acWindowsMoveExecute() {
    const QString folder =
        UserInteraction().existingFolder(this, "Папка Windows-версии программы", QDir::homePath());
    if (folder.isEmpty()) {
        return;
    }
    WindowsMovePlan plan = PlanWindowsMove(folder);
    if (!plan.refusal.isEmpty()) {
        ShowAndLogFailure(plan.refusal, LongLogLines, this);
        return;
    }
    const ConnectionValues connection = ServiceConnection(dm->IBDB);
    const QString path = ConnectionFile(connection.name);
    if (!plan.backup.isEmpty()) {
        if (!ShowFailure(RestoreRefusal(dm->IBDB, path), this)) {
            return;
        }
    }
    const bool choice = plan.backups.size() > 1 && !plan.backup.isEmpty();
    const Interaction::Button answer = UserInteraction().ask(
        this, "Подтверждение",
        WindowsMoveQuestion(plan, path) +
            (choice ? "\n\n«Нет» — выбрать другую резервную копию." : QString()),
        Interaction::Icon::Question,
        choice ? QList<Interaction::Button>{Interaction::Button::Yes, Interaction::Button::No,
                                            Interaction::Button::Cancel}
               : QList<Interaction::Button>{Interaction::Button::Yes, Interaction::Button::No});
    if (choice && answer == Interaction::Button::No) {
        const QString backup = UserInteraction().openFileName(
            this, "Резервная копия Windows-версии", plan.folder, "Резервные копии|*.gbk;*.GBK");
        if (backup.isEmpty()) {
            return;
        }
        plan = PlanWindowsMove(folder, backup);
        if (!plan.refusal.isEmpty()) {
            ShowAndLogFailure(plan.refusal, LongLogLines, this);
            return;
        }
    } else if (answer != Interaction::Button::Yes) {
        return;
    }
    IbServices service;
    const WindowsMoveOutcome outcome =
        MoveFromWindows(dm->IBDB, service, connection, plan, {},
                        StatusBarWindow(StatusBar2, this, StatusBarWindow::Bar::ShownWhileLoading));
    if (!outcome.restore.notices.isEmpty()) {
        ShowDatabasePlaceOutcome(outcome.restore, this);
    }
    if (ShowFailure(outcome, this)) {
        UserInteraction().showMessage(this, "Перенос данных из Windows-версии", outcome.report(),
                                      Interaction::Icon::Information);
    }
}

// Templates and directories from the fund, picked together, taken in at once.
void Tmainform::acReceiveFundFilesExecute() {
    ReceiveFundFiles(this, StatusBar2);
}

void Tmainform::acEnterRazdel1Execute() {
    ShowModalForm(formSpisokRazdel1, this);
}

// Reached by F2, the reports menu and the second big button, all through acFile146_1.
void Tmainform::acFile146_1Execute() {
    ShowModalForm(formfile146Razdel1, this);
}

void Tmainform::acSpravLpuExecute() {
    ShowModalForm(formViewLpu, this);
}

void Tmainform::acSpravSmoExecute() {
    ShowModalForm(formViewSmo, this);
}
