#pragma once

// What the Firebird engine inside the program does to its process, and what it needs from
// the system.

#include "SharedEngine.h"

#include <QString>
#include <array>
#include <csignal>
#include <ibase.h>

// The engine takes over SIGINT and SIGTERM at its first attachment in a process, after which
// a program that it holds goes on running when it is asked to end. Made before an
// attachment, this puts the process's own handling of the signals that end a program back
// when it goes.
class KeepTerminationSignals {
public:
    KeepTerminationSignals() {
        for (std::size_t i = 0; i < Signals.size(); ++i) {
            sigaction(Signals[i], nullptr, &saved_[i]);
        }
    }
    ~KeepTerminationSignals() {
        for (std::size_t i = 0; i < Signals.size(); ++i) {
            sigaction(Signals[i], &saved_[i], nullptr);
        }
    }
    KeepTerminationSignals(const KeepTerminationSignals&) = delete;
    KeepTerminationSignals& operator=(const KeepTerminationSignals&) = delete;

    static constexpr std::array<int, 3> Signals{SIGTERM, SIGINT, SIGHUP};

private:
    std::array<struct sigaction, Signals.size()> saved_{};
};

// The engine's text of a failed attachment; when the engine inside the program was refused
// its lock folder (as a user outside the group firebird is), followed by what to do; in
// Russian alone when another program on this computer holds the file in the engine's other way,
// or a restore or recovery of this computer holds it.
inline QString EngineAccessText(const QString& engineText, long gdsCode) {
    if (HeldByAnotherEngine(engineText)) {
        const QString wait = ServiceStepWaitText(engineText);
        return wait.isEmpty() ? QString(HeldByAnotherEngineText) : wait;
    }
    if (gdsCode != isc_sys_request || !engineText.contains("/tmp/firebird")) {
        return engineText;
    }
    return engineText + "\n" +
           "Пользователь должен входить в группу firebird, которой принадлежит папка "
           "блокировок /tmp/firebird: выполните scripts/setup.sh run и войдите в систему "
           "заново.";
}
