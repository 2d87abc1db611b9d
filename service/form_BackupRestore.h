#pragma once

#include "IbServices.h"
#include "ModalForm.h"

#include <QDate>
#include <QString>

class QAction;
class QLabel;
class QModelIndex;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QStyleOptionViewItem;
class QTabWidget;
class QTableWidget;

// The window "Резервное копирование и восстановление": the backups of the archiving folder,
// a backup of the database through the server's backup service and a restore from a chosen
// backup through its restore service, with the service's output in the journal.
class TformBackupRestore : public TModalForm {
    Q_OBJECT
public:
    explicit TformBackupRestore(QWidget* owner);

    // The backup of a day: ddMMyyyy + "tabelix.gbk" (05032013tabelix.gbk), whatever the
    // locale writes dates like.
    static QString BackupFileName(const QDate& day);

    QLabel* Label1; // "Резервные копии"
    QTableWidget* StringGrid1;
    QLabel* Label2; // "Журнал"
    QPlainTextEdit* Memo1;
    QTabWidget* PageControl1;
    QPushButton* BitBtn1; // "Начать копирование"
    QPushButton* BitBtn2; // "Начать восстановление"
    QPushButton* BitBtn3; // "Очистить"
    QPushButton* BitBtn4; // "Выход (Esc)"
    QAction* acBackExec;
    QAction* acRestExec;
    QAction* acClearMemo;
    QAction* acBackRestExit;
    IbServices IBBackupService1;
    IbServices IBRestoreService1;

    QString ArchiveDir; // read when the window is shown

    // Paints one cell of the list: the chosen backup, while the list has not the focus, red
    // with bold italic text.
    void StringGrid1DrawCell(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const;

public slots:
    void FormShow();
    void ShowBackupList();
    void acBackExecExecute();
    void acRestExecExecute();
    void acClearMemoExecute();
    void acBackRestExitExecute();
    // Esc and the close box do nothing while a service runs.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addAction(const QString& caption, const QKeySequence& key,
                       void (TformBackupRestore::*handler)());
    void setBusy(bool busy);
    void closeDatabase();
    bool reopenDatabase();
    // The busy part of a backup; it shows and logs its own failure.
    bool backUp();
    bool busy_ = false;
};

extern TformBackupRestore* formBackupRestore;
