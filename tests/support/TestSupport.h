#pragma once

#include "DesktopInteraction.h"
#include "Interaction.h"
#include "TestClock.h"

#include <QAction>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

// A seam that records every box instead of showing it and answers questions, file dialogs
// and modal windows from queues. External programs run for real unless a test sets
// `programRunner`.
class RecordingInteraction : public DesktopInteraction {
public:
    struct Shown {
        QWidget* owner;
        QString caption;
        QString text;
        Icon icon;
    };
    QList<Shown> messages;

    QList<Button> answers;                            // next answers of ask()
    QStringList fileNames;                            // next answers of openFileName()
    QStringList fileDialogFolders;                    // the folders openFileName() was asked in
    QStringList folders;                              // next answers of existingFolder()
    QList<std::function<int(QDialog*)>> modalDrivers; // drive the next modal windows
    QList<QDialog*> modalsOpened;
    std::function<RunResult(const QString&, const QStringList&, bool)> programRunner;
    QStringList urlsOpened; // what openUrl() was handed; nothing is opened

    // A window DriveNextModal waits for. While its driver stands in `modalDrivers` the window
    // has not come; a test that takes the driver out (modalDrivers.clear()) waits no more.
    struct AwaitedModal {
        QString form;
    };
    // Marks the driver that holds `awaited` as one that waits for its window.
    void awaitModal(const std::shared_ptr<AwaitedModal>& awaited);
    // The windows still waited for: their drivers never ran.
    QStringList modalsNeverCome() const;
    // Fails the running test for every window waited for that never came.
    void verifyAwaitedModalsCame() const;
    ~RecordingInteraction() override;

    QStringList texts() const;
    // Takes the first shown box with this caption out of `messages` (a question the test
    // answered beforehand) and gives its text; the empty text when there is none.
    QString takeShown(const QString& caption);

    void showMessage(QWidget* owner, const QString& caption, const QString& text,
                     Icon icon) override;
    Button ask(QWidget* owner, const QString& caption, const QString& text, Icon icon,
               const QList<Button>& buttons) override;
    QString openFileName(QWidget* owner, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString existingFolder(QWidget* owner, const QString& caption, const QString& folder) override;
    int execModal(QDialog* dialog) override;
    RunResult runProgram(const QString& program, const QStringList& arguments, bool wait) override;
    bool openUrl(const QString& address) override;
    // With a programRunner, it runs the launcher (not waited for) and a failing exit code is
    // reported at once; without one, the desktop's launcher is started.
    RunResult openFile(const QString& launcher, const QString& path,
                       std::function<void(int exitCode)> failed) override;

private:
    QList<std::weak_ptr<AwaitedModal>> awaited_;
};

// A temporary program folder with a recording seam installed for the lifetime of the
// object; both are put back afterwards.
class TestProgramFolder {
public:
    TestProgramFolder();
    ~TestProgramFolder();
    TestProgramFolder(const TestProgramFolder&) = delete;
    TestProgramFolder& operator=(const TestProgramFolder&) = delete;

    QString path() const;
    QString file(const QString& name) const; // path() + "/" + name
    RecordingInteraction& ui() { return ui_; }
    // The clock the program reads while the folder lives: TestNow, standing still.
    TestClock& clock() { return clock_; }

    // The lines of a text file of the folder (CR LF or LF ends), empty when missing.
    QStringList lines(const QString& name) const;
    // The texts of log lines, without "dd.MM.yyyy HH:mm:ss -- ".
    QStringList logTexts(const QString& name) const;

private:
    QTemporaryDir dir_;
    RecordingInteraction ui_;
    TestClock clock_;
    QString previousFolder_;
    QString previousSite_;
};

// Writes `content` into a new file at `path` whose last change lies `secondsAgo` back, as a
// file a killed program left behind; false when it cannot.
bool WriteLeftoverFile(const QString& path, const QByteArray& content, int secondsAgo);
// Sets the last change of the file at `path` to `time`, so that an order of files by their
// times never hangs on how fast they were made; false when it cannot.
bool SetLastChange(const QString& path, const QDateTime& time);

class QAbstractItemView;
// A double click on the current row of a grid as the person makes it: press and release,
// then the second press that the system reports as a double click, and its release.
void DoubleClick(QAbstractItemView* grid);

// A key as the person presses it: to the control that has the focus in the active window.
void Press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Queues the person for the next modal window of type Form: `drive` acts in it, and a window
// still open afterwards is left with Esc. Another window in its place is rejected untouched
// and fails the test; so does a window that never comes, when the seam goes (a test's
// fixture at its cleanup) or at verifyAwaitedModalsCame().
template <class Form>
void DriveNextModal(RecordingInteraction& ui, std::function<void(Form*)> drive) {
    auto awaited =
        std::make_shared<RecordingInteraction::AwaitedModal>(RecordingInteraction::AwaitedModal{
            QString::fromLatin1(Form::staticMetaObject.className())});
    ui.awaitModal(awaited);
    ui.modalDrivers << [drive = std::move(drive), awaited](QDialog* dialog) {
        auto* form = qobject_cast<Form*>(dialog);
        if (!form) {
            QTest::qFail(qPrintable(QStringLiteral("the window %1 came where %2 was awaited")
                                        .arg(QString::fromLatin1(dialog->metaObject()->className()),
                                             awaited->form)),
                         __FILE__, __LINE__);
            return int(QDialog::Rejected);
        }
        drive(form);
        if (form->isVisible()) {
            Press(form, Qt::Key_Escape);
        }
        return form->result();
    };
}

// Triggers `opener` and runs `drive` in the modal window of type Form it opens, once that
// window is on the screen and active; `instance` is the program's pointer to the window.
// Gives the window's result, -2 when another window came or it never showed.
template <class Form>
int OpenShownModal(RecordingInteraction& ui, Form* const& instance, QAction* opener,
                   const std::function<void(Form*)>& drive) {
    int result = -1;
    ui.modalDrivers << [&instance, drive, &result](QDialog* dialog) {
        auto* form = qobject_cast<Form*>(dialog);
        if (!form || form != instance || !QTest::qWaitForWindowExposed(form)) {
            return -2;
        }
        form->activateWindow();
        drive(form);
        result = form->result();
        return result;
    };
    opener->trigger();
    return result;
}
