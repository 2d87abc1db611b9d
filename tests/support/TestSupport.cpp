#include "TestSupport.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include "ProgramFolder.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

RecordingInteraction::~RecordingInteraction() {
    // Members are destroyed after this body, so `modalDrivers` still holds the drivers that never
    // ran and their windows can still be found.
    verifyAwaitedModalsCame();
}

void RecordingInteraction::awaitModal(const std::shared_ptr<AwaitedModal>& awaited) {
    // Kept as a weak pointer, because the driver's own share tells whether the window is still
    // waited for. A strong one here would make every window look as if it never came.
    awaited_.append(awaited);
}

QStringList RecordingInteraction::modalsNeverCome() const {
    QStringList forms;
    for (const std::weak_ptr<AwaitedModal>& awaited : awaited_) {
        // The driver holds it until it is taken to drive its window (or cleared away).
        if (const std::shared_ptr<AwaitedModal> waiting = awaited.lock()) {
            forms.append(waiting->form);
        }
    }
    return forms;
}

void RecordingInteraction::verifyAwaitedModalsCame() const {
    const QStringList forms = modalsNeverCome();
    if (forms.isEmpty() || QTest::currentTestFailed()) {
        return; // a test that failed already may have stopped before opening them
    }
    const QString text = QStringLiteral("the awaited window never came: ") + forms.join(", ");
    // qFail needs a running test function to blame. Outside of one the only way to be noticed is
    // to end the program.
    if (QTest::currentTestFunction() != nullptr) {
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
    } else {
        qFatal("%s", qPrintable(text));
    }
}

QStringList RecordingInteraction::texts() const {
    QStringList result;
    for (const Shown& shown : messages) {
        result.append(shown.text);
    }
    return result;
}

QString RecordingInteraction::takeShown(const QString& caption) {
    // Only the first match is taken, so a second box with the same caption stays for the next
    // call.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i].caption == caption) {
            return messages.takeAt(i).text;
        }
    }
    return QString();
}

void RecordingInteraction::showMessage(QWidget* owner, const QString& caption, const QString& text,
                                       Icon icon) {
    messages.append(Shown{owner, caption, text, icon});
}

Interaction::Button RecordingInteraction::ask(QWidget* owner, const QString& caption,
                                              const QString& text, Icon icon,
                                              const QList<Button>& buttons) {
    // Recorded before it is answered, so questions appear in `messages` along with plain messages.
    messages.append(Shown{owner, caption, text, icon});
    if (!answers.isEmpty()) {
        // The queued answer is not compared with `buttons`; the test has to queue one that the box
        // offers.
        return answers.takeFirst();
    }
    // Nobody queued an answer: the box is closed the way a person who wants out closes it.
    if (buttons.contains(Button::Cancel)) {
        return Button::Cancel;
    }
    if (buttons.contains(Button::No)) {
        return Button::No;
    }
    // Reached when neither Cancel nor No is offered: {Ok} gives Ok.
    return buttons.isEmpty() ? Button::Ok : buttons.last();
}

QString RecordingInteraction::openFileName(QWidget*, const QString&, const QString& folder,
                                           const QString&) {
    fileDialogFolders.append(folder);
    // With nothing queued the empty name means that the person chose no file, as when a file
    // dialog is cancelled.
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QStringList RecordingInteraction::openFileNames(QWidget*, const QString&, const QString& folder,
                                                const QString&) {
    fileDialogFolders.append(folder);
    return fileSelections.isEmpty() ? QStringList() : fileSelections.takeFirst();
}

QString RecordingInteraction::existingFolder(QWidget*, const QString&, const QString&) {
    return folders.isEmpty() ? QString() : folders.takeFirst();
}

int RecordingInteraction::execModal(QDialog* dialog) {
    modalsOpened.append(dialog);
    // Shown, so that the window does what it does on showing, but with no modal loop.
    dialog->show();
    int result = QDialog::Rejected;
    if (modalDrivers.isEmpty()) {
        // A window nobody queued a driver for is refused at once, so an unexpected one cannot
        // block the test.
        dialog->reject();
    } else {
        // The driver leaves the queue before it runs, so a window opened from inside it gets the
        // next driver. The driver's return value is the result, whatever the dialog itself holds.
        result = modalDrivers.takeFirst()(dialog);
    }
    dialog->hide();
    return result;
}

Interaction::RunResult RecordingInteraction::runProgram(const QString& program,
                                                        const QStringList& arguments, bool wait) {
    // An unset std::function tests false, and the program is then started by the base class.
    if (programRunner) {
        return programRunner(program, arguments, wait);
    }
    return DesktopInteraction::runProgram(program, arguments, wait);
}

Interaction::RunResult RecordingInteraction::openFile(const QString& launcher, const QString& path,
                                                      std::function<void(int)> failed) {
    if (!programRunner) {
        return DesktopInteraction::openFile(launcher, path, failed);
    }
    const RunResult result = programRunner(launcher, {path}, false);
    if (result.started && result.exitCode != 0) {
        failed(result.exitCode);
    }
    return result;
}

bool RecordingInteraction::openUrl(const QString& address) {
    urlsOpened.append(address);
    return true;
}

TestProgramFolder::TestProgramFolder()
    : previousFolder_(ProgramFolder()), previousSite_(SiteFolder()) {
    SetProgramFolder(dir_.path());
    // The administrator's settings of this computer are not the test's.
    SetSiteFolder(dir_.path() + QStringLiteral("/etc"));
    SetUserInteraction(&ui_);
}

TestProgramFolder::~TestProgramFolder() {
    SetUserInteraction(nullptr);
    SetProgramFolder(previousFolder_);
    SetSiteFolder(previousSite_);
}

QString TestProgramFolder::path() const {
    return dir_.path();
}

QString TestProgramFolder::file(const QString& name) const {
    return dir_.path() + u'/' + name;
}

QStringList TestProgramFolder::lines(const QString& name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(f.readAll());
    // Splitting an empty text would give one empty line instead of none.
    if (text.isEmpty()) {
        return {};
    }
    // Just one final line end is dropped: "a\r\nb\r\n" gives "a" and "b", while "a\n\n" keeps an
    // empty second line.
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    QStringList result = text.split(u'\n');
    for (QString& line : result) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    return result;
}

QStringList TestProgramFolder::logTexts(const QString& name) const {
    // Anchored to the start, so a date further on in the text stays, and a line without a stamp is
    // left unchanged.
    static const QRegularExpression stamp(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d -- "));
    QStringList result = lines(name);
    for (QString& line : result) {
        line.remove(stamp);
    }
    return result;
}

bool WriteLeftoverFile(const QString& path, const QByteArray& content, int secondsAgo) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        return false;
    }
    file.close(); // the close writes, and would make the file new again
    // Times of files are the system's: the program compares them with the system's clock.
    return SetLastChange(path, QDateTime::currentDateTime().addSecs(-secondsAgo));
}

bool SetLastChange(const QString& path, const QDateTime& time) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           file.setFileTime(time, QFileDevice::FileModificationTime);
}

void DoubleClick(QAbstractItemView* grid) {
    QCoreApplication::processEvents(); // a list just shown gets its place
    const QModelIndex current = grid->currentIndex();
    // visualRect counts from the viewport's corner, hence the events go to the viewport. Without a
    // current row the click lands near that corner.
    const QPoint point = current.isValid() ? grid->visualRect(current).center() : QPoint(5, 5);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

void Press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QApplication::setActiveWindow(window);
    // With no control in focus the key goes to the window itself, so Esc still reaches an
    // otherwise empty dialog.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key, modifiers);
}
