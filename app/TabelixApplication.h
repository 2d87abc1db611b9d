#pragma once

#include <QApplication>
#include <QTranslator>

// The application object with the program's general error handler: an error that escapes
// an event handler is shown in a box and the program goes on. Qt's own texts (the buttons
// of the boxes, the file dialog) are in Russian, as the rest of the interface; the focused
// button carries a clear mark.
class TabelixApplication : public QApplication {
public:
    TabelixApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator qtTexts_;
};
