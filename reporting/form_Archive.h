#pragma once

#include "ModalForm.h"
#include "SentArchive_unit.h"

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

// The archive of sent and received files: the dated copies of arh/out and arh/in, newest
// first, with what each file is; Enter shows an exchange file's forms, F3 one chosen from the
// disk, F5 copies the chosen file (and its packed copy) to a folder to send it again.
class TformArchive : public TModalForm {
    Q_OBJECT
public:
    explicit TformArchive(QWidget* owner);

    TArchiveListModel* ArchiveList;
    QTableView* DBGridArchive;
    QLabel* LabelArchive;
    QPushButton* BitBtn1; // "Просмотр (Enter)"
    QPushButton* BitBtn2; // "Открыть файл… (F3)"
    QPushButton* BitBtn3; // "Копировать в… (F5)"
    QPushButton* BitBtn4; // "Выход (Esc)"
    QAction* acArchiveView;
    QAction* acArchiveOpenFile;
    QAction* acArchiveCopy;
    QAction* acArchiveEsc;

public slots:
    void acArchiveViewExecute();
    void acArchiveOpenFileExecute();
    void acArchiveCopyExecute();
    void acArchiveEscExecute();

protected:
    void FirstShow() override;

private:
    int currentRow() const;
    // Shows the forms of the exchange file at `path`, or says why it is not one.
    void showExchangeFile(const QString& path);
    TArchiveNames names_;
};

// The forms of one exchange file, a page with a grid for each (line, column, value).
class TformArchiveFile : public TModalForm {
    Q_OBJECT
public:
    explicit TformArchiveFile(QWidget* owner);

    // What the window shows; set before it is shown.
    void setContent(const TExchangeFileContent& content, const TArchiveNames& names);

    QLabel* LabelFile;
    QTabWidget* PageForms;
    QPushButton* BitBtn1; // "Закрыть (Esc)"
    QAction* acArchiveFileEsc;

public slots:
    void acArchiveFileEscExecute();

protected:
    void FirstShow() override;
};

extern TformArchive* formArchive;
extern TformArchiveFile* formArchiveFile;
