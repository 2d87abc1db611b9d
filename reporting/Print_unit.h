#pragma once

#include "Outcome.h"
#include "PdfPrint_unit.h"
#include "PrintTemplates_unit.h"
#include "Razdel1Rules_unit.h"
#include "Razdel1_unit.h"
#include "Spreadsheet_unit.h"

#include <QDate>
#include <QList>
#include <QString>

class IbDatabase;
class QWidget;

// The printed workbooks: each print is a new workbook made from its template in the folder
// "templates", saved under a name of its own in the folder "print" of the program folder and
// opened in the spreadsheet program, where the user prints or saves it. Where no spreadsheet
// program is installed, the print is the same table as a PDF file of the folder "print",
// opened in the desktop's viewer.

inline constexpr const char* PrintFolderName = "print";

// A path in the print folder that no file had: "<stem>_<yyyyMMdd_hhmmss>.<extension>", with
// "_2", "_3"... added when that is taken. The name is taken by an empty file made there, which
// the print replaces (or removes when it fails), so that two prints of one second, of this or
// another workstation, never share it. The folder is made when missing; throws
// ESpreadsheetError when it or the file cannot be.
QString NewPrintPath(const QString& stem, const QString& extension = QStringLiteral("ods"));

// The first steps of a print: the application without alerts, hidden, with a new workbook
// from the template of the program folder (Razdel1TemplateName, SummaryTemplateName). When no
// spreadsheet program is installed or the template cannot be opened, shows what is missing
// and how to get it, and gives false; nothing is logged.
bool StartPrint(SpreadsheetApplication& excel, const char* templateName);

// The worksheet row of the form's row 1; the header line stands in row 9.
inline constexpr int FirstFormRow = 13;
inline constexpr int HeaderRow = 9;
// The row above the header that names the own organisation (OrganisationLine).
inline constexpr int OrganisationRow = 7;

// Writes the texts of a form's cells R = 1..`rows`, C = 1..`columns` from FirstFormRow on (an
// absent cell writes the empty text); gives the last worksheet row written.
int WriteFormCells(SpreadsheetApplication& excel, const Razdel1Cells& cells, int rows, int columns);

// Writes OrganisationLine() into OrganisationRow, one cell across the printed width (the
// first `columns` columns, the template's three at least).
void WriteOrganisationLine(SpreadsheetApplication& excel, int columns);

// A continuous line on the four borders (indexes 1 to 4, in that order) of every cell of rows
// `firstRow` to `lastRow`, columns 1 to `columns`; nothing when `lastRow` < `firstRow`.
void DrawCellBorders(SpreadsheetApplication& excel, int firstRow, int lastRow, int columns);

// The workbook is complete: it becomes visible, which saves it under a new name of the
// print folder and opens it in the spreadsheet program. Shows what went wrong and gives false
// when it cannot be saved or opened.
bool ShowPrint(SpreadsheetApplication& excel, const QString& stem);

// The print as a PDF file: written under a new name of the print folder ("<stem>_....pdf") and
// opened in the desktop's viewer ("xdg-open <file>", through the program's launcher). Shows
// what went wrong (the system's reason) and gives false when it cannot be written, leaving no
// file, or when the viewer cannot be started, saying where the file is. A launcher that ends
// in failure later (it found no program for PDF files) is told by a box that says where the
// file is.
bool ShowPdfPrint(const TPdfPrint& print, const QString& stem);
// The viewer of the desktop.
inline constexpr const char* PdfViewerProgram = "xdg-open";

// A formed Section I form as its print names it.
struct Razdel1PrintedForm {
    QString guid;
    QString smoName;
    int smoId = 0;
    QDate period; // the first day of the month
    int rows = 0; // of the template it was formed with
    int cols = 0;
};

// The print of a form (F5 of the entry window), from "templates/razdel1.xltx": its stored cells
// (an edit not saved is not printed), the own organisation's line, the header "Наименование СМО
// : " + the company + ". Отчетный период : " + the month name + " " + the year + " г.", the
// cells' borders; logs "Подготовка отчета по разделу 1 к печати." (75 lines) once the workbook
// is made, and opens it as "razdel1_<yyyy-MM>_smo<SMO_ID>_...", or as such a PDF file where no
// spreadsheet program is installed. A failed read of the cells is the failure (200 lines), and
// nothing is started; a print that cannot be started, saved or opened has shown why (a reported
// failure). Succeeds when the workbook was opened.
Outcome PrintRazdel1Form(IbDatabase& database, const Razdel1PrintedForm& form);

// A month's forms as its summary print takes them: every one counts, in SMO_ID order.
struct Razdel1PrintedMonth {
    QString month; // the month name and the year of the header, as chosen
    QString year;
    QDate period; // the first day of the month
    QList<Razdel1MonthForm> forms;
    int rows = 0; // of the template in force for the month
    int cols = 0;
};

// The summary print of a month (F7 of the summary window), from "templates/razdelsw.xltx": the
// forms summarised (SummariseMonth) before anything is started, the own organisation's line,
// the header "Отчетный период : " + month + " " + year + " г.", each form's cells over the same
// cells (the last form's texts stay), the totals of lines 01 to 09 as numbers, the borders;
// logs "Подготовка сводного отчета по разделу 1 к печати." (75 lines) once the workbook is
// made, and opens it as "svod_razdel1_<yyyy-MM>_..." (a PDF file where no spreadsheet program is
// installed, the totals written with the decimal comma). A failed read is the failure (200
// lines); a value that is no number or a total too large is a general error; a print that cannot
// be started, saved or opened has shown why (a reported failure). Succeeds when the workbook was
// opened.
Outcome PrintMonthSummary(IbDatabase& database, const Razdel1PrintedMonth& month);
