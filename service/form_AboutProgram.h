#pragma once

#include "ModalForm.h"

#include <QPixmap>

class QAction;
class QLabel;
class QPushButton;

// The window "О программе": the program's title, its version and release date, its licence,
// and where its user's guide is, with the guide's path as a link that opens it.
class TformAboutProgram : public TModalForm {
    Q_OBJECT
public:
    explicit TformAboutProgram(QWidget* owner);

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label9; // version
    QLabel* Label3; // licence
    QLabel* Label7; // the user's guide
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
