#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <functional>

class QAction;
class QPushButton;

// The base of every modal window of the program. Minimising one of them minimises the
// whole program, so that it goes to the task bar at once; other size changes take their
// default course.
class TModalForm : public QDialog {
    Q_OBJECT
public:
    explicit TModalForm(QWidget* owner);
    void reject() override; // refused while the window is not closable
    // The program ends with the desktop session (a termination signal) while windows are
    // open: each is told before the message loops end, which close no window.
    static void TellProgramEnding();

protected:
    void changeEvent(QEvent* event) override;
    virtual void WMSize(bool minimised);

    // Run once, when the window is first shown; an error that escapes it is shown and the
    // window stays open.
    virtual void FirstShow() {}
    // Nobody may be there to answer (NobodyThere is installed); the window is not closed.
    virtual void ProgramEnding() {}
    void showEvent(QShowEvent* event) override;
    // At the first showing: a window larger than the screen its owner is on shrinks to it (as
    // far as its controls let it), and a window that would stand beyond it moves onto it.
    void fitToScreen();
    // While a window's work must not be cut short (a load), Esc, its close button and the
    // window manager do not close it.
    void setClosable(bool closable) { closable_ = closable; }
    void closeEvent(QCloseEvent* event) override;

    // An action of the window: its keys work whichever control has the focus, and whether its
    // button is shown or not; an error that escapes its handler is shown and the window goes
    // on.
    template <class Form>
    QAction* addWindowAction(const char* name, const QString& caption,
                             const QList<QKeySequence>& keys, void (Form::*handler)()) {
        QAction* action = newWindowAction(name, caption, keys);
        Form* form = static_cast<Form*>(this);
        connectHandler(action, [form, handler] { (form->*handler)(); });
        return action;
    }
    // A button that triggers the action and is enabled with it; it never takes Enter for
    // itself, so that Enter stays with the window's own action.
    QPushButton* addActionButton(const char* name, QAction* action, int minimumWidth = 0);
    // Runs a handler of the window (an action's, or a grid's signal); an error that escapes it
    // is shown and the window goes on.
    static void RunGuarded(const std::function<void()>& handler);

private:
    bool shown_ = false;
    bool closable_ = true;
    QAction* newWindowAction(const char* name, const QString& caption,
                             const QList<QKeySequence>& keys);
    void connectHandler(QAction* action, std::function<void()> handler);
};

// The modal pattern: the window is created with its owner (and what it is to show, when it
// takes more), kept in the module's variable while it is shown, shown modally and released as
// soon as the modal loop returns.
template <class Form, class... Given>
int ShowModalForm(Form*& variable, QWidget* owner, const Given&... given);
// A window shown anew over new contents (a directory after a load): `closing` closes, and a
// new window of its kind is shown modally in its place, owned by it, where it stood and as
// large. Both are released when the new one has closed.
template <class Form> int ShowModalFormAnew(Form*& variable, Form* closing);

#include "Interaction.h"

template <class Form> int RunModalForm(Form*& variable, Form* form) {
    // An opening from inside another opening of the same window (a directory shown anew after
    // a load) gives the variable back to the outer one when it ends, and each releases its own.
    Form* const outer = variable;
    variable = form;
    const int result = UserInteraction().execModal(form);
    form->deleteLater();
    if (variable == form) {
        variable = outer;
    }
    return result;
}

template <class Form, class... Given>
int ShowModalForm(Form*& variable, QWidget* owner, const Given&... given) {
    return RunModalForm(variable, new Form(owner, given...));
}

template <class Form> int ShowModalFormAnew(Form*& variable, Form* closing) {
    closing->close();
    Form* const form = new Form(closing);
    form->setGeometry(closing->geometry());
    return RunModalForm(variable, form);
}
