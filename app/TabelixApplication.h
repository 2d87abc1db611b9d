#pragma once

#include <QApplication>

// The application object with the program's general error handler: an error that escapes
// an event handler is shown in a box and the program goes on.
class TabelixApplication : public QApplication {
public:
    TabelixApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
