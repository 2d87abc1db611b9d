#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

// SIGTERM (the end of a desktop session, a shutdown), SIGINT and SIGHUP close the program
// as Esc does: the main window closes and every message loop ends, so that the program
// leaves by its ordinary way out (the open transaction ends by its default action, commit).
// The windows still open are told first, since nobody may be there to answer them.
// The handlers only write the signal's number into a socket; the closing runs in the
// message loop. Installed for the lifetime of the object; ConnectDatabase keeps them when
// the engine inside the program takes the signals over.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QWidget* mainWindow);
    ~TerminationSignals() override;

    // A signal has come and the program is closing.
    bool received() const { return received_; }

private:
    void closeProgram();

    QPointer<QWidget> mainWindow_;
    QSocketNotifier* notifier_ = nullptr;
    bool received_ = false;
};
