#include "Interaction.h"

#include "FileDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

Interaction* Installed = nullptr;
QPointer<QWidget> MainWindow;

QMessageBox::Icon BoxIcon(Interaction::Icon icon) {
    switch (icon) {
    case Interaction::Icon::Information:
        return QMessageBox::Information;
    case Interaction::Icon::Warning:
        return QMessageBox::Warning;
    case Interaction::Icon::Error:
        return QMessageBox::Critical;
    case Interaction::Icon::Question:
        return QMessageBox::Question;
    case Interaction::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton BoxButton(Interaction::Button button) {
    switch (button) {
    case Interaction::Button::Ok:
        return QMessageBox::Ok;
    case Interaction::Button::Cancel:
        return QMessageBox::Cancel;
    case Interaction::Button::Yes:
        return QMessageBox::Yes;
    case Interaction::Button::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

// A started program gets our standard streams and nothing else. The embedded engine opens
// the database and its lock files without close-on-exec: a spreadsheet program that inherited
// them would keep the database locked for every later program, ours included, as long as it
// stays open. Runs in the child between fork and exec, so only system calls: every
// descriptor above 2 is marked close-on-exec (QProcess's own report pipe already is, so it
// goes on working until the exec).
void KeepOnlyStandardStreams() {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    rlimit limit{};
    int last = 65536;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < rlim_t(last)) {
        last = int(limit.rlim_cur);
    }
    for (int fd = 3; fd < last; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
}

// Starts a program that outlives the wait: forked twice, so that it belongs to init and
// leaves no zombie behind, in a session of its own, its input from /dev/null and its output
// where ours goes, holding none of our other descriptors (QProcess::startDetached of Qt 6.4
// runs no child modifier, so it cannot give that). A program that cannot be executed is
// reported through a close-on-exec pipe with its errno.
Interaction::RunResult StartDetachedProgram(const QString& program, const QStringList& arguments) {
    Interaction::RunResult result;
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        result.startError = QStringLiteral("Программа не найдена: ") + program;
        return result;
    }
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(path));
    for (const QString& argument : arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        result.startError = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        result.startError = QString::fromLocal8Bit(std::strerror(error));
        return result;
    }
    if (child == 0) {
        setsid();
        if (fork() != 0) {
            _exit(0);
        }
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (input >= 0) {
            dup2(input, 0);
        }
        KeepOnlyStandardStreams();
        execv(argv[0], argv.data());
        const int error = errno;
        const ssize_t written = write(report[1], &error, sizeof error);
        (void)written; // nothing more can be done about a report that cannot be written
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t count = 0;
    do {
        count = read(report[0], &error, sizeof error);
    } while (count < 0 && errno == EINTR);
    close(report[0]);
    if (count == ssize_t(sizeof error)) {
        result.startError = QString::fromLocal8Bit(std::strerror(error));
        return result;
    }
    result.started = true;
    return result;
}

// Closes its box at the press of any key but a modifier alone.
class TAnyKeyCloses : public QObject {
public:
    explicit TAnyKeyCloses(QMessageBox* box) : box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool modifierAlone = key == Qt::Key_Shift || key == Qt::Key_Control ||
                                       key == Qt::Key_Alt || key == Qt::Key_Meta ||
                                       key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
            if (!modifierAlone) {
                box_->done(QMessageBox::Ok);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMessageBox* box_;
};

} // namespace

Interaction& UserInteraction() {
    static DesktopInteraction desktop;
    return Installed != nullptr ? *Installed : desktop;
}

void SetUserInteraction(Interaction* interaction) {
    Installed = interaction;
}

NobodyThere::NobodyThere() : before_(&UserInteraction()) {
    SetUserInteraction(this);
}

NobodyThere::~NobodyThere() {
    SetUserInteraction(before_);
}

Interaction::Button NobodyThere::ask(QWidget*, const QString&, const QString&, Icon,
                                     const QList<Button>& buttons) {
    for (Button least : {Button::Cancel, Button::No}) {
        if (buttons.contains(least)) {
            return least;
        }
    }
    return buttons.value(0, Button::Cancel);
}

int NobodyThere::execModal(QDialog*) {
    return QDialog::Rejected;
}

void DesktopInteraction::showMessage(QWidget* owner, const QString& caption, const QString& text,
                                     Icon icon) {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
    // A box that says "press any key" closes on any key, as it says.
    TAnyKeyCloses anyKey(&box);
    if (text.contains(QStringLiteral("Нажмите любую клавишу"))) {
        box.installEventFilter(&anyKey);
        for (QWidget* child : box.findChildren<QWidget*>()) {
            child->installEventFilter(&anyKey);
        }
    }
    box.exec();
}

Interaction::Button DesktopInteraction::ask(QWidget* owner, const QString& caption,
                                            const QString& text, Icon icon,
                                            const QList<Button>& buttons) {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::NoButton, owner);
    for (Button button : buttons) {
        box.addButton(BoxButton(button));
    }
    const int pressed = box.exec();
    for (Button button : buttons) {
        if (pressed == BoxButton(button)) {
            return button;
        }
    }
    // Closing the box without a button counts as its way out.
    if (buttons.contains(Button::Cancel)) {
        return Button::Cancel;
    }
    if (buttons.contains(Button::No)) {
        return Button::No;
    }
    return buttons.isEmpty() ? Button::Ok : buttons.last();
}

QString DesktopInteraction::openFileName(QWidget* owner, const QString& caption,
                                         const QString& folder, const QString& filter) {
    // The descriptions name their patterns as the person knows them ("Файлы dBase (*.dbf)");
    // the patterns that do the matching may say more ("*.[dD][bB][fF]").
    const auto dialog = MakeFileDialog(owner, caption, folder, QtFileFilter(filter));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    return dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()
               ? dialog->selectedFiles().constFirst()
               : QString();
}

QStringList DesktopInteraction::openFileNames(QWidget* owner, const QString& caption,
                                              const QString& folder, const QString& filter) {
    const auto dialog = MakeFileDialog(owner, caption, folder, QtFileFilter(filter));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
}

QString DesktopInteraction::existingFolder(QWidget* owner, const QString& caption,
                                           const QString& folder) {
    const auto dialog = MakeFileDialog(owner, caption, folder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()
               ? dialog->selectedFiles().constFirst()
               : QString();
}

int DesktopInteraction::execModal(QDialog* dialog) {
    return dialog->exec();
}

Interaction::RunResult DesktopInteraction::runProgram(const QString& program,
                                                      const QStringList& arguments, bool wait) {
    if (!wait) {
        return StartDetachedProgram(program, arguments);
    }
    RunResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The program gets no input from us and writes where we write, so that neither a read
    // from its input nor a full output pipe can hold it up.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setChildProcessModifier(KeepOnlyStandardStreams);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.startError = process.errorString();
        return result;
    }
    result.started = true;
    // The windows repaint while it runs; what the person types meanwhile waits for its end.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(100)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // A program killed by a signal has no exit code of its own; it counts as a failure.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

bool DesktopInteraction::openUrl(const QString& address) {
    // Through the same launcher as every other program, so that the desktop's helper holds
    // none of our files either.
    return StartDetachedProgram(QStringLiteral("xdg-open"), {address}).started;
}

Interaction::RunResult DesktopInteraction::openFile(const QString& launcher, const QString& path,
                                                    std::function<void(int)> failed) {
    RunResult result;
    const QString program =
        launcher.contains(u'/') ? launcher : QStandardPaths::findExecutable(launcher);
    if (program.isEmpty()) {
        result.startError = QStringLiteral("Программа не найдена: ") + launcher;
        return result;
    }
    // Not owned by a window: a launcher that holds on while its program shows the file is
    // left running, in a session of its own, when the program ends.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setChildProcessModifier([] {
        setsid();
        KeepOnlyStandardStreams();
    });
    process->start();
    if (!process->waitForStarted(-1)) {
        result.startError = process->errorString();
        delete process;
        return result;
    }
    result.started = true;
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit || exitCode != 0) {
                             failed(status == QProcess::NormalExit ? exitCode : -1);
                         }
                     });
    return result;
}

QString QtFileFilter(const QString& filter) {
    if (filter.isEmpty()) {
        return QString();
    }
    const QStringList pieces = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i < pieces.size(); i += 2) {
        const QString description = pieces[i];
        const QString patternText = i + 1 < pieces.size() ? pieces[i + 1] : description;
        QStringList patterns;
        for (const QString& pattern : patternText.split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            patterns.append(trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
        }
        filters.append(description + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters.join(QStringLiteral(";;"));
}

QWidget* MainWindowWidget() {
    return MainWindow.data();
}

void SetMainWindowWidget(QWidget* window) {
    MainWindow = window;
}
