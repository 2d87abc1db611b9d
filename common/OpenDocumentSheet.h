#pragma once

#include "Package_unit.h"

#include <string>

namespace pugi {
class xml_document;
}

// The first sheet of a filled OOXML workbook as an OpenDocument spreadsheet: the same cells,
// texts and numbers, fonts, alignment, number formats, borders, column widths, row heights,
// merged cells, print titles and area, and page set-up. The sheet's page style is named
// OpenDocumentPageStyleName rather than after the sheet, since the spreadsheet program shows
// that name in its status bar. A template's formulas are kept, to be worked out by the
// spreadsheet program over the cells written.
struct TOoxmlSheet {
    const pugi::xml_document& workbook; // xl/workbook.xml
    const pugi::xml_document& worksheet;
    const pugi::xml_document& styles;
    const pugi::xml_document* sharedStrings; // null when the package has none
};

inline constexpr const char* OpenDocumentPageStyleName = "Отчет";
inline constexpr const char* OpenDocumentSpreadsheetType =
    "application/vnd.oasis.opendocument.spreadsheet";
inline constexpr const char* OpenDocumentTemplateType =
    "application/vnd.oasis.opendocument.spreadsheet-template";

// The parts of the file ("mimetype" first); `mediaType` is one of the two types above, and
// `language` the text's language ("ru-RU").
PackageParts OpenDocumentParts(const TOoxmlSheet& sheet, const std::string& mediaType,
                               const std::string& language);
