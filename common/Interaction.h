#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>

class QDialog;
class QObject;
class QWidget;

// Everything that waits for a person goes through this one seam: message boxes, questions,
// file and folder dialogs, modal windows and external programs. The program installs the
// real implementation; tests install one that records what would have been shown and
// answers from a queue, so that no test ever blocks.
class Interaction {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Button { Ok, Cancel, Yes, No };

    virtual ~Interaction() = default;

    // A message box with one OK button; returns when it has been closed.
    virtual void showMessage(QWidget* owner, const QString& caption, const QString& text,
                             Icon icon) = 0;
    // A question with the given buttons; gives the button the person pressed.
    virtual Button ask(QWidget* owner, const QString& caption, const QString& text, Icon icon,
                       const QList<Button>& buttons) = 0;
    // A file-open dialog; gives the chosen full path or the empty text when cancelled.
    // The filter has the form "Описание|*.ext".
    virtual QString openFileName(QWidget* owner, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    // The system's folder chooser; the empty text when cancelled.
    virtual QString existingFolder(QWidget* owner, const QString& caption,
                                   const QString& folder) = 0;
    // Shows the dialog modally and gives its result (QDialog::Accepted or Rejected).
    virtual int execModal(QDialog* dialog) = 0;

    // Starts an external program without a shell and, when wait is set, waits for it. The
    // program gets our standard streams and none of our other open files (the database and
    // the engine's lock files among them).
    struct RunResult {
        bool started = false;
        int exitCode = 0;
        QString startError; // the system's error text when it could not be started
    };
    virtual RunResult runProgram(const QString& program, const QStringList& arguments,
                                 bool wait) = 0;
    // Hands an address (a web link) to the desktop (xdg-open, started as runProgram starts a
    // program), which opens it in the person's default program for it; false when the
    // desktop's launcher could not be started.
    virtual bool openUrl(const QString& address) = 0;
    // Starts the desktop's launcher of files (xdg-open) on a file without waiting for it, as
    // runProgram starts a program. The launcher ends at once when it finds no program for the
    // file, or only when the program it ran ends: `failed` is called later, from the event
    // loop, with its exit code when it ends in failure. Gives whether it started.
    virtual RunResult openFile(const QString& launcher, const QString& path,
                               std::function<void(int exitCode)> failed) = 0;
};

// Starts programs as the desktop does (runProgram, openUrl, openFile); what waits for a person
// is left to the one that derives from it.
class ProcessInteraction : public Interaction {
public:
    RunResult runProgram(const QString& program, const QStringList& arguments, bool wait) override;
    bool openUrl(const QString& address) override;
    RunResult openFile(const QString& launcher, const QString& path,
                       std::function<void(int exitCode)> failed) override;
};

// The installed seam: the one a test has installed, else the program's own (the desktop's,
// DesktopInteraction of the windows' library, which a program with windows installs at its
// start), else the seam of a program without windows: a box's caption and text go to the
// standard error, a question gets the answer that does the least (Cancel, else No), no
// dialog opens, and programs start as the desktop starts them.
Interaction& UserInteraction();
// Installs a seam (not owned); nullptr puts the program's own back.
void SetUserInteraction(Interaction* interaction);
// The program's own seam (not owned), which SetUserInteraction(nullptr) puts back.
void SetProgramInteraction(Interaction* interaction);

// While it lives, nobody is there to answer (the program ends with the desktop session): boxes
// are not shown, a question gets the answer that does the least (Cancel, else No), no modal
// window opens and no program starts. What a box would say is in the log where its helper
// logs it. The seam installed before comes back when it goes.
class NobodyThere : public Interaction {
public:
    NobodyThere();
    ~NobodyThere() override;
    NobodyThere(const NobodyThere&) = delete;
    NobodyThere& operator=(const NobodyThere&) = delete;

    void showMessage(QWidget*, const QString&, const QString&, Icon) override {}
    Button ask(QWidget* owner, const QString& caption, const QString& text, Icon icon,
               const QList<Button>& buttons) override;
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString existingFolder(QWidget*, const QString&, const QString&) override { return {}; }
    int execModal(QDialog* dialog) override;
    RunResult runProgram(const QString&, const QStringList&, bool) override { return {}; }
    bool openUrl(const QString&) override { return false; }
    RunResult openFile(const QString&, const QString&, std::function<void(int)>) override {
        return {};
    }

private:
    Interaction* before_;
};

// A filter of the form "Описание|*.ext" (several pairs may follow one another, patterns of
// one pair separated by ";") in the form of Qt's file dialogs: "Описание (*.ext)", pairs
// joined by ";;". "*.*" becomes "*", as it means every file.
QString QtFileFilter(const QString& filter);

// The main window, the owner of boxes that the helpers show "over the main window"; nullptr
// once it is gone. Set from widget code, where a window is a QObject.
QWidget* MainWindowWidget();
void SetMainWindow(QWidget* window, QObject* sameWindow);
template <typename Window> void SetMainWindowWidget(Window* window) {
    SetMainWindow(window, window);
}
inline void SetMainWindowWidget(std::nullptr_t) {
    SetMainWindow(nullptr, nullptr);
}
