#include "PrintTemplates_unit.h"

#include "Package_unit.h"
#include "Spreadsheet_unit.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <string>
#include <utility>

namespace {

// The parts of a print template, as WriteReportTemplate writes them.
PackageParts ReportTemplateParts(const QString& title, const QString& subtitle) {
    const std::string contentTypes =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType=")" +
        std::string(SpreadsheetTemplateContentType) +
        R"("/>)"
        R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
        R"(</Types>)";
    const std::string packageRelationships =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
        R"(</Relationships>)";
    const std::string workbook =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets>)"
        R"(<definedNames><definedName name="_xlnm.Print_Titles" localSheetId="0">'Лист1'!$1:$12</definedName></definedNames>)"
        R"(</workbook>)";
    const std::string workbookRelationships =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(</Relationships>)";
    // Formats: 0 plain, 1 the title, 2 the subtitle and header line, 3 the form's cells
    // (wrapped text, top aligned), 4 the value column: numbers with four decimals, centred,
    // 5 the line numbers, centred.
    const std::string styles =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.0000"/></numFmts>)"
        R"(<fonts count="3">)"
        R"(<font><sz val="10"/><name val="Arial"/><family val="2"/><charset val="204"/></font>)"
        R"(<font><b/><sz val="12"/><name val="Arial"/><family val="2"/><charset val="204"/></font>)"
        R"(<font><b/><sz val="10"/><name val="Arial"/><family val="2"/><charset val="204"/></font>)"
        R"(</fonts>)"
        R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
        R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
        R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
        R"(<cellXfs count="6">)"
        R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
        R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="center"/></xf>)"
        R"(<xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
        R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment vertical="top" wrapText="1"/></xf>)"
        R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1" applyAlignment="1"><alignment horizontal="center" vertical="top" wrapText="1"/></xf>)"
        R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="center" vertical="top" wrapText="1"/></xf>)"
        R"(</cellXfs>)"
        R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
        R"(</styleSheet>)";
    const auto text = [](const QString& value) { return value.toHtmlEscaped().toStdString(); };
    // Column A names the line, B its code, C the value; further columns are narrow. Fitting
    // to one page wide keeps a form of any column count on A4.
    const std::string sheet =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)"
        R"(<sheetFormatPr defaultRowHeight="12.75"/>)"
        R"(<cols>)"
        R"(<col min="1" max="1" width="60" style="3" customWidth="1"/>)"
        R"(<col min="2" max="2" width="11" style="5" customWidth="1"/>)"
        R"(<col min="3" max="3" width="16" style="4" customWidth="1"/>)"
        R"(<col min="4" max="20" width="12" style="3" customWidth="1"/>)"
        R"(</cols>)"
        R"(<sheetData>)"
        R"(<row r="2"><c r="A2" s="1" t="inlineStr"><is><t>)" +
        text(title) +
        R"(</t></is></c></row>)"
        R"(<row r="4"><c r="A4" s="2" t="inlineStr"><is><t>)" +
        text(subtitle) +
        R"(</t></is></c></row>)"
        R"(<row r="9"><c r="A9" s="2"/></row>)"
        R"(</sheetData>)"
        R"(<mergeCells count="1"><mergeCell ref="A2:C2"/></mergeCells>)"
        R"(<printOptions horizontalCentered="1"/>)"
        R"(<pageMargins left="0.6" right="0.4" top="0.6" bottom="0.6" header="0.3" footer="0.3"/>)"
        R"(<pageSetup paperSize="9" orientation="portrait" fitToWidth="1" fitToHeight="1"/>)"
        R"(</worksheet>)";
    return {{"[Content_Types].xml", contentTypes},
            {"_rels/.rels", packageRelationships},
            {"xl/workbook.xml", workbook},
            {"xl/_rels/workbook.xml.rels", workbookRelationships},
            {"xl/styles.xml", styles},
            {"xl/worksheets/sheet1.xml", sheet}};
}

// Whether the file holds exactly these parts (in any order), as the program wrote them.
bool PackageHolds(const QString& path, PackageParts expected) {
    PackageParts present;
    try {
        present = ReadPackage(path);
    } catch (const std::exception&) {
        return false;
    }
    std::sort(expected.begin(), expected.end());
    std::sort(present.begin(), present.end());
    return present == expected;
}

} // namespace

void WriteReportTemplate(const QString& path, const QString& title, const QString& subtitle) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    WritePackage(path, ReportTemplateParts(title, subtitle));
}

QStringList WriteReportTemplates(const QString& programFolder, bool onlyMissing, bool makeMissing) {
    const QDir folder(programFolder);
    using Titles = std::pair<QString, QString>;
    const struct {
        const char* name;
        const char* title;
        const char* subtitle;
        // the titles and subtitles of earlier versions: a template with one of them that
        // nobody changed is the program's own and is brought up to date
        QList<Titles> earlier;
    } prints[] = {
        {Razdel1TemplateName,
         "Раздел I. Отчет об обращениях застрахованных лиц",
         "Форма раздела I за отчетный период",
         {{"Раздел I. Отчет страховой медицинской организации",
           "Форма раздела I за отчетный период"}}},
        {SummaryTemplateName,
         "Раздел I. Сводный отчет по страховым медицинским организациям",
         "Итоги графы 3 по строкам 01–09 по всем СМО за отчетный период",
         {{"Раздел I. Сводный отчет по страховым медицинским организациям",
           "Итоги граф 3 строк 01 - 09 по всем СМО за отчетный период"}}},
    };
    QStringList written;
    for (const auto& print : prints) {
        const QString path = folder.filePath(print.name);
        if (!makeMissing && !QFileInfo::exists(path)) {
            continue;
        }
        if (onlyMissing && QFileInfo::exists(path)) {
            bool earlier = false;
            for (const auto& [title, subtitle] : print.earlier) {
                earlier = earlier || PackageHolds(path, ReportTemplateParts(title, subtitle));
            }
            if (!earlier) {
                continue;
            }
        }
        WriteReportTemplate(path, print.title, print.subtitle);
        written << path;
    }
    return written;
}
