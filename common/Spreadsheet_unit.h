#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

// A workbook made from an OOXML spreadsheet template (.xltx), filled cell by cell and written
// once as a complete file, in the manner of the spreadsheet program's automation interface:
// create the application, set DisplayAlerts and Visible, add a workbook from a template,
// write Cells(row, column).Value and Borders(index).LineStyle of the active (first) sheet.
// Nothing is shown while it is being filled; the finished file (the prints write an
// OpenDocument spreadsheet, saveAsOpenDocument) is opened in the desktop's spreadsheet program
// by OpenInSpreadsheetProgram. saveAs writes the workbook in the template's own format (.xlsx).

class ESpreadsheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Border indexes of a cell as the automation interface numbers them.
inline constexpr int BorderLeft = 1;
inline constexpr int BorderRight = 2;
inline constexpr int BorderTop = 3;
inline constexpr int BorderBottom = 4;
// The continuous line style.
inline constexpr int LineStyleContinuous = 1;

class SpreadsheetApplication {
public:
    // How a saved workbook presents itself to the spreadsheet program. Untitled keeps the
    // template's content type: LibreOffice Calc opens it as a new, untitled workbook, so the
    // user's Save asks for a name and never writes over the file made here. Named uses the
    // workbook content type: it opens under its own file name.
    enum class SavedAs { Untitled, Named };

    SpreadsheetApplication();
    ~SpreadsheetApplication();
    SpreadsheetApplication(const SpreadsheetApplication&) = delete;
    SpreadsheetApplication& operator=(const SpreadsheetApplication&) = delete;

    bool DisplayAlerts = true;
    bool Visible = false;

    // WorkBooks.Add: a new workbook from the template file; its first sheet becomes the
    // active sheet. Throws ESpreadsheetError when the template cannot be read.
    void addWorkbook(const QString& templatePath);
    bool hasWorkbook() const;

    // ActiveSheet.Cells(row, column).Value, rows and columns counted from 1. A text is
    // written as an inline string (the empty text leaves the cell without a value, keeping
    // its format), a number as a number.
    void setCellText(int row, int column, const QString& text);
    void setCellNumber(int row, int column, double value);
    // The same, shown as the value is, whatever the column's number format: a whole number
    // without decimals, a fraction with the decimals it has (the format "General").
    void setCellNumberAsItIs(int row, int column, double value);
    // ActiveSheet.Cells(row, column).Borders(index).LineStyle; index 1 to 4, style 1 (a thin
    // continuous line) or 0 (none).
    void setBorderLineStyle(int row, int column, int index, int lineStyle);
    // ActiveSheet.Range(Cells(row, firstColumn), Cells(row, lastColumn)).Merge: one cell
    // across the columns, the text of the first shown over all of them.
    void mergeCells(int row, int firstColumn, int lastColumn);

    // Writes the complete workbook, its text marked as Russian (SpreadsheetLanguageTag), to a
    // temporary name beside the path and renames it.
    // Throws ESpreadsheetError on failure; no partial file stays behind.
    void saveAs(const QString& path, SavedAs kind = SavedAs::Untitled);
    // The same workbook as an OpenDocument spreadsheet (.ods) of its first sheet, with the
    // same look and a page style of a Russian name (OpenDocumentPageStyleName), not one the
    // spreadsheet program makes of the sheet's name; Untitled writes it as a spreadsheet
    // template, which opens as a new document. Throws and leaves no file as saveAs does.
    void saveAsOpenDocument(const QString& path, SavedAs kind = SavedAs::Untitled);

private:
    struct Workbook;
    std::unique_ptr<Workbook> workbook_;
};

// The content type of an OOXML template's workbook part (a workbook's says "sheet" for
// "template").
inline constexpr const char* SpreadsheetTemplateContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";

// "A1", "C15", "AA3".
QString CellReference(int row, int column);

// The desktop's spreadsheet program ("soffice" or "libreoffice" on the PATH), or the empty
// text when none is installed.
QString FindSpreadsheetProgram();
// What the user is told when no spreadsheet program is installed, with how to get one.
QString SpreadsheetProgramMissingText();
// The spreadsheet program runs in Russian whatever the session's language settings: its menus,
// and the language of the workbook's text (LibreOffice takes a document's language from the
// locale unless its profile names one), so that Russian labels are not taken for misspelt
// English. The variables it is started with, and the words that start `program` with
// `arguments` under them (the first word is the program to start).
QStringList SpreadsheetProgramEnvironment();
QStringList SpreadsheetProgramCommand(const QString& program, const QStringList& arguments);
// The language the saved workbook is marked with (dc:language of its core properties).
inline constexpr const char* SpreadsheetLanguageTag = "ru-RU";
// Opens the file in the spreadsheet program without waiting for it, in Russian. When no program is
// installed or it cannot be started, shows a message saying what is missing and gives false.
bool OpenInSpreadsheetProgram(const QString& path);
