#pragma once

#include "DataModuleFixture.h"
#include "TestFiles.h"

#include <QMap>
#include <QString>

// A stored May 2024 form of the own organisation (5) for company `smoId`, under Guid(smoId):
// its rp_rep row, its header cell and `cells`, which map "R,C" to V.
inline void AddMay2024Form(DataModuleFixture& f, int smoId, const QMap<QString, QString>& cells) {
    const QString guid = Guid(smoId);
    f.exec("insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id, date_strok) "
           "values (:G, 5, '2024-05-01', 1, 1, 1, :SMO, 'Май 2024')",
           {guid, smoId});
    f.exec("insert into rp_cell (guid, r, c, v) values (:G, 0, 1, :V)",
           {guid, QString::number(smoId)});
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        f.exec("insert into rp_cell (guid, r, c, v) values (:G, :R, :C, :V)",
               {guid, it.key().section(',', 0, 0).toInt(), it.key().section(',', 1, 1).toInt(),
                it.value()});
    }
}

// The forms of the summary of totals: SMO_ID 3, 7 and 12 of May 2024 under a template version
// of 12 rows by 4 columns in force from 2024.
inline void AddMonthOfTotals(DataModuleFixture& f) {
    f.exec("insert into rp_trep (trep_id, name, otype, db, de, period, trows, tcols) values "
           "(1, 'Раздел I (2024)', 1, '2024-01-01', null, 1, 12, 4)");
    AddMay2024Form(f, 3,
                   {{"1,1", "Показатель"},
                    {"3,3", "10"},
                    {"4,3", "0"},
                    {"7,3", "5"},
                    {"8,3", "1,0001"},
                    {"12,3", "300"},
                    {"3,4", "x3"}});
    AddMay2024Form(f, 7,
                   {{"3,3", "2,5"}, {"4,3", "0"}, {"8,3", "2"}, {"12,3", "700"}, {"3,4", "x7"}});
    AddMay2024Form(f, 12,
                   {{"1,1", "Показатель 12"},
                    {"3,3", ""},
                    {"4,3", "0"},
                    {"7,3", "-5"},
                    {"12,3", "1200"},
                    {"3,4", "x12"}});
}
