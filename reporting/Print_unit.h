#pragma once

#include "Razdel1_unit.h"
#include "Spreadsheet_unit.h"

#include <QString>

// The printed workbooks: each print is a new workbook made from its template in the folder
// "templates", saved under a name of its own in the folder "print" of the program folder and
// opened in the spreadsheet program, where the user prints or saves it.

inline constexpr const char* PrintFolderName = "print";

// A path in the print folder that no file has yet: "<stem>_<yyyyMMdd_hhmmss>.xlsx", with
// "_2", "_3"... added when that is taken. The folder is made when missing; throws
// ESpreadsheetError when it cannot be.
QString NewPrintPath(const QString& stem);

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

// A continuous line on the four borders (indexes 1 to 4, in that order) of every cell of rows
// `firstRow` to `lastRow`, columns 1 to `columns`; nothing when `lastRow` < `firstRow`.
void DrawCellBorders(SpreadsheetApplication& excel, int firstRow, int lastRow, int columns);

// The workbook is complete: it becomes visible, which saves it under a new name of the
// print folder and opens it in the spreadsheet program. Shows what went wrong and gives false
// when it cannot be saved or opened.
bool ShowPrint(SpreadsheetApplication& excel, const QString& stem);
