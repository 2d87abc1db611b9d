#pragma once

#include "ModalForm.h"
#include "Settings_unit.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QWidget;

// The settings dialog "Настройки": the database connection with its test, the archiver, the
// folder for backups and the packing of the exchange file. It reads "tabelix.ini" when it
// opens and writes it only when it is left with OK.
class TformSetup : public TModalForm {
    Q_OBJECT
public:
    explicit TformSetup(QWidget* owner); // throws ECryptError for a stored password it rejects

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QLineEdit* IBServer;
    QLineEdit* IBName;
    QLineEdit* UserName;
    QLineEdit* Password;
    QLineEdit* ArcExeName;
    QLineEdit* ArcDirName;
    QCheckBox* CheckBox1;
    QStatusBar* StatusBar1;

    QAction* acSave;
    QAction* acExit;
    QAction* acBaseName;
    QAction* acTestConnect;
    QAction* acArcExeName;
    QAction* acArcDirName;

    // The database name as the start-up builds it: the path alone for the engine inside the
    // program (an empty server), else server + ":" + path.
    static QString ConnectionNameOf(const QString& server, const QString& path);

    void done(int result) override;

private:
    // The parts of the window, made in this order.
    void createActions();
    void createConnectionPage();
    void createOtherPage();
    void layOut();

    void FormCreate();
    void acSaveExecute();
    void acExitExecute();
    void acBaseNameExecute();
    void acTestConnectExecute();
    void acArcExeNameExecute();
    void acArcDirNameExecute();
    // Stores the settings when the dialog is left with OK; false when they could not be.
    bool FormClose(int result);

    // Connects with the values of the page and tells the outcome in the status bar.
    void TestConnection();
    QToolButton* browseButton(const QString& name, const QString& accessibleName, QAction* action);

    TSettings settings_ = TSettings::Read(); // as the dialog opened
};

extern TformSetup* formSetup;
