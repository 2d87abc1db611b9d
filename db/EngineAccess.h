#pragma once

// What the Firebird engine inside the program does to its process, and what it needs from
// the system.

#include <array>
#include <csignal>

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
