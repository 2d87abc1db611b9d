#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// A workbook's first sheet as a reader other than the program's own sees it (openpyxl for
// an .xlsx, Python's XML parser for an .ods).
struct WorkbookContents {
    struct Cell {
        bool number = false; // a number, not a text
        QVariant value;
        QString format; // the number format
    };
    bool ok = false;
    QString error;
    QString sheet;
    QMap<QString, Cell> cells;      // "A9" -> the cell, for cells with a value
    QMap<QString, QString> borders; // "A13" -> "LRTB", the sides drawn with a thin line
    QStringList merged;             // the merged ranges, "A2:C2", in order
    QString pageStyle;              // of an OpenDocument sheet: the name of its page style

    QString text(const QString& reference) const { return cells.value(reference).value.toString(); }
};

WorkbookContents ReadWorkbook(const QString& path);

// Converts the workbook with LibreOffice Calc in headless mode (a profile of its own) into
// `format` ("csv" in UTF-8 with the cells as shown, "pdf") in `folder`; gives the path of the
// converted file, or the empty text with `error` set.
QString ConvertWithSpreadsheetProgram(const QString& path, const QString& format,
                                      const QString& folder, QString* error);
