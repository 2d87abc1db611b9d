#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A print written as a PDF file, for a desk without a spreadsheet program: the table its
// workbook would hold, laid out as the print templates lay out their sheet. The title block
// (the title, the subtitle, the own organisation's line and the header line) stands above the
// form's cells, which are bordered and fill one A4 page width in portrait; a long form runs
// over as many pages as it takes, each page beginning with the title block and the table's
// head rows. The fonts are embedded, so that the file shows its Cyrillic texts on any desk.

struct TPdfPrint {
    QString title;        // bold, centred over the columns of the line's name, code and value
    QString subtitle;     // bold
    QString organisation; // the own organisation's line
    QString header;       // the header line, bold
    int columns = 0;
    // The texts of the form's rows 1, 2, ..., `columns` texts each (a missing text is empty).
    QList<QStringList> rows;
    // The first rows (the column titles), repeated at the top of every further page.
    int headRows = 0;
};

// Writes the print to `path` as every file of the program is written: under a temporary name,
// synced, then renamed into place. Gives false with the system's reason in `reason` when it
// cannot be written; no file is then left, neither the print nor its temporary file. `pages`
// gets the number of pages written.
bool WritePdfPrint(const TPdfPrint& print, const QString& path, QString* reason,
                   int* pages = nullptr);
