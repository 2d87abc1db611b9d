#include "Interaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

Interaction* Installed = nullptr;
Interaction* ProgramOwn = nullptr;
// The main window as a widget for the boxes' owner, and as the object that says when it is gone.
QWidget* MainWindow = nullptr;
QPointer<QObject> MainWindowObject;

constexpr int RejectedResult = 0; // QDialog::Rejected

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

// A program without windows: what a box says goes to the standard error.
class WindowlessInteraction : public ProcessInteraction {
public:
    void showMessage(QWidget*, const QString& caption, const QString& text, Icon) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    Button ask(QWidget* owner, const QString& caption, const QString& text, Icon icon,
               const QList<Button>& buttons) override {
        showMessage(owner, caption, text, icon);
        for (Button least : {Button::Cancel, Button::No}) {
            if (buttons.contains(least)) {
                return least;
            }
        }
        return buttons.value(0, Button::Cancel);
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString existingFolder(QWidget*, const QString&, const QString&) override { return {}; }
    int execModal(QDialog*) override { return RejectedResult; }
};

} // namespace

Interaction& UserInteraction() {
    static WindowlessInteraction windowless;
    return Installed != nullptr ? *Installed : ProgramOwn != nullptr ? *ProgramOwn : windowless;
}

void SetUserInteraction(Interaction* interaction) {
    Installed = interaction;
}

void SetProgramInteraction(Interaction* interaction) {
    ProgramOwn = interaction;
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
    return RejectedResult;
}

Interaction::RunResult ProcessInteraction::runProgram(const QString& program,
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

bool ProcessInteraction::openUrl(const QString& address) {
    // Through the same launcher as every other program, so that the desktop's helper holds
    // none of our files either.
    return StartDetachedProgram(QStringLiteral("xdg-open"), {address}).started;
}

Interaction::RunResult ProcessInteraction::openFile(const QString& launcher, const QString& path,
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
    return MainWindowObject.isNull() ? nullptr : MainWindow;
}

void SetMainWindow(QWidget* window, QObject* sameWindow) {
    MainWindow = window;
    MainWindowObject = sameWindow;
}
