#pragma once

#include "DbfFileReader.h"
#include "Razdel1_unit.h"

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

// The values of lines 01 to 09 (R 3 to 11, C 3) in the exchange files that a test left in
// "out" and in the outgoing archive of the program folder `folder`, each read from its bytes,
// that the summary of the month would refuse as no number: "<file>: R C V" each. For the tests
// that write files, whose files must be what the fund can take.
inline QStringList RefusedSentValues(const QString& folder) {
    QStringList refused;
    for (const char* place : {"out", "arh/out"}) {
        QDirIterator files(QDir(folder).filePath(place), {"*.dbf", "*.DBF"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const DbfFile file(path);
            if (!file.valid || file.fields.size() < 7 || file.fields[0].name != "GUID" ||
                file.fields[4].name != "R" || file.fields[5].name != "C") {
                continue; // not an exchange file
            }
            for (const QStringList& record : file.records) {
                const int r = record[4].toInt();
                qint64 value = 0;
                if (r >= 3 && r <= 11 && record[5] == "3" && !CellValue(record[6], value)) {
                    refused << path + ": " + record[4] + " " + record[5] + " " + record[6];
                }
            }
        }
    }
    return refused;
}
