#pragma once

#include <QMainWindow>
#include <QString>

class QAction;
class QPushButton;
class TStatusBar;

// The main window: a launcher of the other windows, and the start-up sequence when it is
// first shown.
class Tmainform : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmainform(QWidget* parent = nullptr);

    // Static, so the caption without the version is available before a window exists.
    static QString DesignedCaption();

    QAction* acExit;
    QAction* acSpravLpu;
    QAction* acSpravSmo;
    QAction* acEnterRazdel1;
    QAction* acFile146_1;
    QAction* acServiceLpu;
    QAction* acServiceNastr;
    QAction* acRecoverExecute;
    QAction* acBackupRestore;
    QAction* acArchive;
    QAction* acWindowsMove;
    QAction* acReceiveFundFiles;
    QAction* acUserGuide;
    QAction* acAboutProgram;
    TStatusBar* StatusBar2;

public slots:
    // The start-up sequence: settings, connection, working folders, maintenance, version.
    void FormShow();

    void acExitExecute();
    void acServiceLpuExecute();
    void acSpravLpuExecute();
    void acSpravSmoExecute();
    void acServiceNastrExecute();
    void acUserGuideExecute();
    void acAboutProgramExecute();
    void acRecoverExecuteExecute();
    void acBackupRestoreExecute();
    void acArchiveExecute();
    void acWindowsMoveExecute();
    void acReceiveFundFilesExecute();
    void acEnterRazdel1Execute();
    void acFile146_1Execute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Hides the addAction overloads inherited from QWidget, so the implementation names
    // QMainWindow explicitly to reach them.
    QAction* addAction(const QString& caption, const QKeySequence& key,
                       void (Tmainform::*handler)());
    QPushButton* addBigButton(class QGridLayout* grid, int row, QAction* action,
                              const QString& keyLabel);
    // Turns true at the first show event and is not reset.
    bool shown_ = false;
};

extern Tmainform* mainform;
