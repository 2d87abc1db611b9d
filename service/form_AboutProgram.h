#pragma once

#include "ModalForm.h"

#include <QPixmap>

class QAction;
class QLabel;
class QPushButton;

// The window "О программе": the program's title, its version and release date, and how to
// reach its developer, with the web address as a link.
class TformAboutProgram : public TModalForm {
    Q_OBJECT
public:
    explicit TformAboutProgram(QWidget* owner);

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label9; // version
    QLabel* Label3; // developer
    QLabel* Label5; // telephone
    QLabel* Label7; // web address
    QPushButton* BitBtn1;
    QAction* acExitAboutProgram;

    // The picture along the left edge, drawn by the program itself.
    static QPixmap Picture();

protected:
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void Label7Click();
    void Label7MouseMove();
    void FormMouseMove();
    void acExitAboutProgramExecute();
};

extern TformAboutProgram* formAboutProgram;
