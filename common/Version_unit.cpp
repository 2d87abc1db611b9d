#include "Version_unit.h"

// The version block of the executable is compiled in: the project's version and the release
// date come from the build.
QString VersionInfoValue(int index) {
    switch (index) {
    case 1:
        return QStringLiteral("tabelix");
    case 2:
        return QStringLiteral("Ведение отчетных форм для обмена с ВТКУ");
    case 3:
        return QStringLiteral(TABELIX_VERSION);
    case 4:
        return QStringLiteral(TABELIX_RELEASE_DATE);
    default:
        return QString();
    }
}
