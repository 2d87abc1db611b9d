#include "TabelixApplication.h"

#include "tabelix_unit.h"

#include <exception>

TabelixApplication::TabelixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TabelixApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowApplicationError(QString::fromStdString(e.what()));
    }
    return false;
}
