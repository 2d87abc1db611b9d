#include "TabelixApplication.h"

#include "DesktopInteraction.h"
#include "FocusMarkStyle.h"
#include "Messages_unit.h"
#include "tabelix_unit.h"

#include <QLibraryInfo>

TabelixApplication::TabelixApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Debian's qt6-translations-l10n; without it Qt's texts stay in English.
    if (qtTexts_.load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(&qtTexts_);
    }
    setStyle(new TFocusMarkStyle);
    UseDesktopInteraction();
}

bool TabelixApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    // An event handler that throws skips the assignment, so `handled` stays false.
    RunShowingErrors([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
