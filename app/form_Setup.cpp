#include "form_Setup.h"

#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "Settings_unit.h"
#include "Startup_unit.h"
#include "Strings_unit.h"
#include "tabelix_unit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

TformSetup* formSetup = nullptr;

namespace {

// Each character of the password is shown as "*", whatever the desktop's style draws.
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The pointer of the dialog while a connection is tried; the arrow again however it ends.
class WaitPointer {
public:
    explicit WaitPointer(QWidget* window) : window_(window) { window_->setCursor(Qt::WaitCursor); }
    ~WaitPointer() { window_->setCursor(Qt::ArrowCursor); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;

private:
    QWidget* window_;
};

QLabel* Caption(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TformSetup::TformSetup(QWidget* owner) : TModalForm(owner) {
    setObjectName("formSetup");
    setWindowTitle("Настройки");
    resize(595, 423);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(191, 205, 219)); // inactive caption
    setPalette(background);
    setAutoFillBackground(true);

    createActions();
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    createConnectionPage();
    createOtherPage();
    layOut();
    FormCreate();
}

void TformSetup::createActions() {
    acSave = addWindowAction("acSave", "ОК (Enter)",
                             {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                             &TformSetup::acSaveExecute);
    acExit = addWindowAction("acExit", "Выход (Esc)", {QKeySequence(Qt::Key_Escape)},
                             &TformSetup::acExitExecute);
    acBaseName =
        addWindowAction("acBaseName", "Выбрать файл данных", {}, &TformSetup::acBaseNameExecute);
    // The button's caption promises F2, so the key is bound to it.
    acTestConnect = addWindowAction("acTestConnect", "Тест соединения (F2)",
                                    {QKeySequence(Qt::Key_F2)}, &TformSetup::acTestConnectExecute);
    acArcExeName =
        addWindowAction("acArcExeName", "Выбрать архиватор", {}, &TformSetup::acArcExeNameExecute);
    acArcDirName = addWindowAction("acArcDirName", "Выбрать папку резервных копий", {},
                                   &TformSetup::acArcDirNameExecute);
}

// The page "Подключение в БД": server, database file, user and password, and the test.
void TformSetup::createConnectionPage() {
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    IBServer = new QLineEdit;
    IBServer->setObjectName("IBServer");
    IBServer->setPlaceholderText(
        "пусто: база данных открывается самой программой, файл на этом компьютере");
    IBName = new QLineEdit;
    IBName->setObjectName("IBName");
    UserName = new QLineEdit;
    UserName->setObjectName("UserName");
    Password = new QLineEdit;
    Password->setObjectName("Password");
    auto* stars = new StarPasswordStyle;
    stars->setParent(Password);
    Password->setStyle(stars);
    Password->setEchoMode(QLineEdit::Password);
    QPushButton* testButton = addActionButton("BitBtn3", acTestConnect);

    auto* connection = new QGridLayout(TabSheet1);
    connection->setContentsMargins(16, 16, 16, 16);
    connection->setVerticalSpacing(12);
    connection->addWidget(Caption("Сервер InterBase", IBServer), 0, 0);
    connection->addWidget(IBServer, 0, 1);
    connection->addWidget(Caption("Файл данных InterBase", IBName), 1, 0);
    connection->addWidget(IBName, 1, 1);
    connection->addWidget(browseButton("IBNameButton", acBaseName->text(), acBaseName), 1, 2);
    connection->addWidget(Caption("Пользователь", UserName), 2, 0);
    connection->addWidget(UserName, 2, 1);
    connection->addWidget(Caption("Пароль", Password), 3, 0);
    connection->addWidget(Password, 3, 1);
    connection->addWidget(testButton, 4, 1, Qt::AlignLeft);
    connection->setColumnStretch(1, 1);
    connection->setRowStretch(5, 1);
    PageControl1->addTab(TabSheet1, "Подключение в БД");
}

// The page "Прочие": the archiver, the folder for backups and the packing.
void TformSetup::createOtherPage() {
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName("TabSheet2");
    ArcExeName = new QLineEdit;
    ArcExeName->setObjectName("ArcExeName");
    ArcExeName->setPlaceholderText("пусто: rar из папки программы или из системных папок программ");
    ArcDirName = new QLineEdit;
    ArcDirName->setObjectName("ArcDirName");
    CheckBox1 = new QCheckBox("Упаковывать выходной файл в архив?");
    CheckBox1->setObjectName("CheckBox1");

    auto* other = new QGridLayout(TabSheet2);
    other->setContentsMargins(16, 16, 16, 16);
    other->setVerticalSpacing(12);
    other->addWidget(Caption("Исполняемая программа\nархиватор", ArcExeName), 0, 0);
    other->addWidget(ArcExeName, 0, 1);
    other->addWidget(browseButton("ArcExeNameButton", acArcExeName->text(), acArcExeName), 0, 2);
    other->addWidget(Caption("Каталог для хранения\nрезервных копий", ArcDirName), 1, 0);
    other->addWidget(ArcDirName, 1, 1);
    other->addWidget(browseButton("ArcDirNameButton", acArcDirName->text(), acArcDirName), 1, 2);
    other->addWidget(CheckBox1, 2, 1);
    other->setColumnStretch(1, 1);
    other->setRowStretch(3, 1);
    PageControl1->addTab(TabSheet2, "Прочие");
}

// OK and Esc under the pages, the status bar at the bottom.
void TformSetup::layOut() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto& [name, action] :
         {std::pair{"BitBtn1", acSave}, std::pair{"BitBtn2", acExit}}) {
        QPushButton* button = addActionButton(name, action, 140);
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
        buttons->addWidget(button);
    }

    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 0);
    column->addWidget(PageControl1, 1);
    column->addLayout(buttons);
    column->addWidget(StatusBar1);
}

QToolButton* TformSetup::browseButton(const QString& name, const QString& accessibleName,
                                      QAction* action) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText("...");
    button->setToolTip(accessibleName);
    button->setAccessibleName(accessibleName);
    button->setFocusPolicy(Qt::StrongFocus);
    connect(button, &QToolButton::clicked, action, &QAction::trigger);
    return button;
}

QString TformSetup::ConnectionNameOf(const QString& server, const QString& path) {
    return ::ConnectionNameOf(server, path);
}

void TformSetup::FormCreate() {
    // The defaults are those of the start-up: the engine inside the program (no server),
    // which needs no password.
    IBServer->setText(settings_.server());
    IBName->setText(settings_.databaseFile());
    UserName->setText(settings_.userName());
    Password->setText(settings_.password());
    ArcExeName->setText(settings_.archivingApplication());
    CheckBox1->setChecked(settings_.showPackButton() != 0);
    ArcDirName->setText(settings_.archivingDirectory());
    PageControl1->setCurrentWidget(TabSheet1);
    IBServer->setFocus();
}

void TformSetup::acSaveExecute() {
    accept();
}

void TformSetup::acExitExecute() {
    reject();
}

void TformSetup::acBaseNameExecute() {
    const QString picked = UserInteraction().openFileName(
        this, "Файл данных InterBase", QFileInfo(IBName->text()).path(), "Файлы InterBase|*.gdb");
    if (!picked.isEmpty()) {
        IBName->setText(picked);
    }
    // The name in the field is tried whether a file was picked or not.
    TestConnection();
}

void TformSetup::acTestConnectExecute() {
    if (IBName->text().isEmpty()) {
        UserInteraction().showMessage(this, "Ошибка", "Не задано имя файла данных!",
                                      Interaction::Icon::Error);
        return;
    }
    StatusBar1->showMessage("Попытка соединения...");
    WaitPointer wait(this);
    // The text appears before the connection blocks; what the person does meanwhile waits.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TestConnection();
}

void TformSetup::TestConnection() {
    // An attachment of its own: the program's connection and the work pending in its one
    // transaction stay as they are, whatever the test finds and however the dialog is left.
    IbDatabase tested;
    const bool connected = ConnectDatabase(ConnectionNameOf(IBServer->text(), IBName->text()),
                                           tested, UserName->text(), Password->text());
    StatusBar1->showMessage("Соединение с " + IBName->text() + (connected ? ": OK" : ": Ошибка!"));
    tested.closeQuietly(); // nothing was done on it
}

void TformSetup::acArcExeNameExecute() {
    // Any file may be the archiver: a program here has no extension of its own.
    const QString picked = UserInteraction().openFileName(
        this, "Архиватор", QFileInfo(ArcExeName->text()).path(), "Все файлы|*");
    if (!picked.isEmpty()) {
        ArcExeName->setText(picked);
    }
}

void TformSetup::acArcDirNameExecute() {
    const QString picked = UserInteraction().existingFolder(
        this, "Папка для хранения резервных копий", ArcDirName->text());
    if (!picked.isEmpty()) {
        ArcDirName->setText(TSettings::ArchivingDirectoryFor(picked));
    }
}

void TformSetup::done(int result) {
    if (!FormClose(result)) {
        return; // the dialog stays open, its values as the person typed them
    }
    TModalForm::done(result);
}

bool TformSetup::FormClose(int result) {
    if (result != QDialog::Accepted) {
        return true;
    }
    try {
        settings_.setPassword(Password->text());
    } catch (const ECryptError& e) {
        PageControl1->setCurrentWidget(TabSheet1);
        Password->setFocus();
        UserInteraction().showMessage(this, "Ошибка", QString::fromStdString(e.what()),
                                      Interaction::Icon::Error);
        return false;
    }
    settings_.setText(SettingKey::Server, IBServer->text());
    settings_.setText(SettingKey::DatabaseFile, IBName->text());
    settings_.setText(SettingKey::UserName, UserName->text());
    settings_.setText(SettingKey::ArchivingApplication, ArcExeName->text());
    settings_.setShowPackButton(CheckBox1->isChecked());
    settings_.setText(SettingKey::ArchivingDirectory, ArcDirName->text());
    try {
        settings_.write();
    } catch (const std::exception& e) {
        ShowApplicationError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}
