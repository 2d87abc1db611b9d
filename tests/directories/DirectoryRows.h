#pragma once

#include "IBFunctions_unit.h"

#include <QList>
#include <QVariant>

// The directories that the tests of the directory windows walk.

// Towns and districts of the region at the top, the entry 27 divided into districts, the
// entry 9 without institutions.
inline const QList<QList<QVariant>> LpuRows = {
    {5, "Город Абаза", 0},
    {27, "Город Тальминск", 0},
    {9, "Аскизский район", 0},
    {3, "Бейский район", 0},
    {501, "Абазинская городская больница", 5},
    {502, "Поликлиника \"O'Brien\" № 2", 5},
    {2701, "Центральный район", 27},
    {2702, "Заречный район", 27},
    {2711, "Городская больница № 1", 2701},
    {2712, "Детская поликлиника", 2701},
    {2721, "Больница Заречья", 2702},
    {301, "Бейская ЦРБ", 3},
};

// The insurance companies; the fund's own row (0) comes from the start-up maintenance.
inline const QList<QList<QVariant>> SmoRows = {
    {12, "Росгосстрах-Тальминск", "Fa"},
    {7, "О'Кей-Мед", "Fa"},
    {3, "Альфа-Страхование", "Tr"}, // no longer in use, still offered
};

// Stores both directories through `database`, each row committed; false at the first row that
// is refused (the failure is logged).
inline bool StoreDirectoryRows(IbDatabase& database) {
    for (const QList<QVariant>& row : LpuRows) {
        if (!ExecuteSql(database,
                        "insert into lpu (npp, name, nppprev) values (:NPP, :NAME, "
                        ":NPPPREV)",
                        true, row)) {
            return false;
        }
    }
    for (const QList<QVariant>& row : SmoRows) {
        if (!ExecuteSql(database,
                        "insert into smo (smo_id, name, prizn_old) values (:SMO_ID, :NAME, "
                        ":PRIZN_OLD)",
                        true, row)) {
            return false;
        }
    }
    return true;
}
