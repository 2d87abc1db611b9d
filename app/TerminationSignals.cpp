#include "TerminationSignals.h"

#include "EngineAccess.h"
#include "ModalForm.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalSocket[2] = {-1, -1}; // written by the handler, read by the message loop

extern "C" void WriteSignalNumber(int signal) {
    const int saved = errno;
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(SignalSocket[0], &number, 1);
    errno = saved;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : KeepTerminationSignals::Signals) {
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

TerminationSignals::TerminationSignals(QWidget* mainWindow) : mainWindow_(mainWindow) {
    // Non-blocking, so that a burst of signals can never hold a handler up.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, SignalSocket) != 0) {
        SignalSocket[0] = SignalSocket[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(SignalSocket[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char numbers[16];
        while (::read(SignalSocket[1], numbers, sizeof numbers) > 0) {
        }
        closeProgram();
    });
    SetHandler(WriteSignalNumber);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) {
        return;
    }
    SetHandler(SIG_DFL);
    delete notifier_;
    ::close(SignalSocket[0]);
    ::close(SignalSocket[1]);
    SignalSocket[0] = SignalSocket[1] = -1;
}

void TerminationSignals::closeProgram() {
    received_ = true;
    TModalForm::TellProgramEnding();
    if (mainWindow_) {
        mainWindow_->close();
    }
    // Also the loop of a modal window or box that is open, which would otherwise hold the
    // program until a person closes it.
    QCoreApplication::exit(0);
}
