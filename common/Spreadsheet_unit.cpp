#include "Spreadsheet_unit.h"

#include "Interaction.h"
#include "OpenDocumentSheet.h"
#include "Package_unit.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>
#include <iterator>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// The characters XML 1.0 allows: a control character other than tab, line feed and carriage
// return, a lone surrogate, U+FFFE or U+FFFF make the whole sheet unreadable (LibreOffice
// drops everything from that cell on, other readers refuse the file), so they are left out.
QString XmlCharacters(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A proper pair is copied whole and the index steps past its second half. A half without
        // its partner falls through to the test below, where 0xD800 to 0xDFFF lies between the two
        // allowed ranges, so it is dropped.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept += text[i];
            kept += text[++i];
            continue;
        }
        const bool allowed = u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF) ||
                             (u >= 0xE000 && u <= 0xFFFD);
        if (allowed) {
            kept += text[i];
        }
    }
    return kept;
}

const char* const TemplateType = SpreadsheetTemplateContentType;
const char* const WorkbookType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

// The raw format adds no indentation or line breaks, so saving puts no new white space between the
// elements of a part.
std::string Serialize(const pugi::xml_document& document) {
    std::ostringstream out;
    document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

// load_buffer works on its own copy of the data, so the part's string may be replaced later while
// the tree is still in use.
void Parse(pugi::xml_document& document, const std::string& data, const QString& what) {
    if (!document.load_buffer(data.data(), data.size())) {
        throw ESpreadsheetError(QString("Шаблон испорчен: %1").arg(what).toStdString());
    }
}

std::string* FindPart(PackageParts& parts, const std::string& name) {
    for (auto& [partName, data] : parts) {
        if (partName == name) {
            return &data;
        }
    }
    return nullptr;
}

const char* const CorePropertiesType = "application/vnd.openxmlformats-package.core-properties+xml";
const char* const CorePropertiesRelation =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
const char* const DublinCore = "http://purl.org/dc/elements/1.1/";
// The root already binds the dc prefix, so MarkRussianLanguage finds it here as it does in a
// template's own part and adds just the language element.
const char* const EmptyCoreProperties =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"/>)";

// The part the package's relationships name as its core properties; its relationship and
// content type are added when the template has none.
std::string CorePropertiesPart(PackageParts& parts, pugi::xml_document& contentTypes) {
    std::string* packageRelationships = FindPart(parts, "_rels/.rels");
    if (packageRelationships == nullptr) {
        throw ESpreadsheetError("В шаблоне нет части _rels/.rels");
    }
    pugi::xml_document relationships;
    Parse(relationships, *packageRelationships, "_rels/.rels");
    pugi::xml_node list = relationships.child("Relationships");
    for (pugi::xml_node r : list.children("Relationship")) {
        const std::string target = r.attribute("Target").value();
        if (std::string(r.attribute("Type").value()) == CorePropertiesRelation) {
            return target.empty() || target[0] != '/' ? target : target.substr(1);
        }
    }
    const std::string part = "docProps/core.xml";
    std::string id;
    for (int n = 1; id.empty() || list.find_child_by_attribute("Relationship", "Id", id.c_str());
         ++n) {
        id = "rId" + std::to_string(n);
    }
    pugi::xml_node r = list.append_child("Relationship");
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = CorePropertiesRelation;
    r.append_attribute("Target") = part.c_str();
    *packageRelationships = Serialize(relationships);
    pugi::xml_node type = contentTypes.child("Types").append_child("Override");
    type.append_attribute("PartName") = ("/" + part).c_str();
    type.append_attribute("ContentType") = CorePropertiesType;
    return part;
}

// Marks the workbook's text as Russian where a package says its language: dc:language of its
// core properties, as the spreadsheet programs write it.
void MarkRussianLanguage(PackageParts& parts, pugi::xml_document& contentTypes) {
    const std::string part = CorePropertiesPart(parts, contentTypes);
    std::string* data = FindPart(parts, part);
    if (data == nullptr) {
        parts.emplace_back(part, EmptyCoreProperties);
        data = &parts.back().second;
    }
    pugi::xml_document properties;
    Parse(properties, *data, QString::fromStdString(part));
    pugi::xml_node root = properties.document_element();
    std::string prefix;
    for (pugi::xml_attribute a : root.attributes()) {
        const std::string name = a.name();
        if (name.rfind("xmlns:", 0) == 0 && std::string(a.value()) == DublinCore) {
            prefix = name.substr(6);
        }
    }
    if (prefix.empty()) {
        prefix = "dc";
        root.append_attribute("xmlns:dc") = DublinCore;
    }
    const std::string element = prefix + ":language";
    pugi::xml_node language = root.child(element.c_str());
    if (!language) {
        language = root.append_child(element.c_str());
    }
    language.text().set(SpreadsheetLanguageTag);
    *data = Serialize(properties);
}

// "xl/worksheets/sheet1.xml" from the target "worksheets/sheet1.xml" of the workbook's
// relationships, which may also be absolute ("/xl/worksheets/sheet1.xml").
std::string PartFromTarget(const std::string& target) {
    if (!target.empty() && target[0] == '/') {
        return target.substr(1);
    }
    return "xl/" + target;
}

void CheckIndexes(int row, int column) {
    // Rows and columns count from 1, and the upper bounds are the size of an xlsx sheet: 1048576
    // rows and 16384 columns, the last of which is XFD.
    if (row < 1 || column < 1 || row > 1048576 || column > 16384) {
        throw ESpreadsheetError(
            QString("Неверный адрес ячейки (%1, %2)").arg(row).arg(column).toStdString());
    }
}

} // namespace

QString CellReference(int row, int column) {
    QString letters;
    // Column letters have no zero digit, hence the c - 1 at both places. 28 gives 27 % 26 = 1,
    // "B", then 27 / 26 = 1, "A", so "AB"; 26 gives "Z" and stops, as 25 / 26 is 0.
    for (int c = column; c > 0; c = (c - 1) / 26) {
        letters.prepend(QChar('A' + (c - 1) % 26));
    }
    return letters + QString::number(row);
}

namespace {

// The column of a cell reference: 1 for "A7", 27 for "AA7"; 0 for none.
int ColumnOfReference(const char* reference) {
    int column = 0;
    // The reverse of CellReference, which stops at the first character that is not a capital
    // letter: for "AB7" the value goes 1, then 1 * 26 + 2 = 28, and the "7" ends it.
    for (const char* p = reference; *p >= 'A' && *p <= 'Z'; ++p) {
        column = column * 26 + (*p - 'A' + 1);
    }
    return column;
}

} // namespace

struct SpreadsheetApplication::Workbook {
    PackageParts parts;
    std::string sheetPart;
    pugi::xml_document sheet;
    pugi::xml_document styles;
    pugi::xml_document contentTypes;
    // The border sides drawn on each cell (bit 0 left, 1 right, 2 top, 3 bottom).
    std::map<std::pair<int, int>, unsigned> borders;

    // For parts that a workbook cannot do without: unlike FindPart, a missing one throws. The
    // reference is good until a part is appended to the list.
    std::string& part(const std::string& name) {
        for (auto& [partName, data] : parts) {
            if (partName == name) {
                return data;
            }
        }
        throw ESpreadsheetError(
            QString("В шаблоне нет части %1").arg(QString::fromStdString(name)).toStdString());
    }

    pugi::xml_node sheetData() {
        pugi::xml_node worksheet = sheet.child("worksheet");
        pugi::xml_node data = worksheet.child("sheetData");
        if (!data) {
            // sheetData follows the sheet's column and view settings and comes before the rest.
            pugi::xml_node after = worksheet.child("cols");
            // The cols element stands after sheetFormatPr in a worksheet, so when both are present
            // the new element must follow cols; sheetFormatPr is tried only without it.
            if (!after) {
                after = worksheet.child("sheetFormatPr");
            }
            data = after ? worksheet.insert_child_after("sheetData", after)
                         : worksheet.prepend_child("sheetData");
        }
        return data;
    }

    // The style a new cell takes: that of its column, when the template sets one.
    unsigned columnStyle(int column) {
        // One col element covers a range of columns. With the report template's min 4 and max 20,
        // column 7 takes style 3, while column 21 lies in no range and takes the default style 0.
        for (pugi::xml_node col : sheet.child("worksheet").child("cols").children("col")) {
            if (col.attribute("min").as_int() <= column &&
                column <= col.attribute("max").as_int()) {
                return col.attribute("style").as_uint();
            }
        }
        return 0;
    }

    // The rows and cells of the sheet by number, so that writing a cell costs the same in the
    // thousandth row as in the first: made from the template's sheet at the first cell.
    std::map<int, pugi::xml_node> rowNodes;
    // The key is row first, then column, so the cells of one row lie side by side in the map in
    // column order. cell() depends on this to find the neighbour before which a new cell belongs.
    std::map<std::pair<int, int>, pugi::xml_node> cellNodes;
    bool indexed = false;

    // The maps hold pugixml handles, which stay good while their nodes remain in the tree. Code
    // that removes or moves row or cell nodes must therefore update the maps too; clearValue
    // touches only what is inside a cell.
    void indexSheet() {
        for (pugi::xml_node r : sheetData().children("row")) {
            const int number = r.attribute("r").as_int();
            rowNodes.emplace(number, r);
            for (pugi::xml_node c : r.children("c")) {
                cellNodes.emplace(
                    std::make_pair(number, ColumnOfReference(c.attribute("r").value())), c);
            }
        }
        indexed = true;
    }

    // Gives the cell's node and creates the row and the cell when the sheet has none, so asking
    // for a cell can change the sheet. The setters and applyBorders come through here, which keeps
    // the tree and the two maps in step.
    pugi::xml_node cell(int row, int column) {
        CheckIndexes(row, column);
        if (!indexed) {
            indexSheet();
        }
        const auto key = std::make_pair(row, column);
        if (auto found = cellNodes.find(key); found != cellNodes.end()) {
            return found->second;
        }
        pugi::xml_node rowNode;
        if (auto found = rowNodes.find(row); found != rowNodes.end()) {
            rowNode = found->second;
        } else {
            // Rows stay in their order.
            pugi::xml_node data = sheetData();
            // upper_bound gives the next row after the new one. With rows 2, 4 and 9 in the sheet,
            // row 5 goes before row 9, and row 13 has no later row and is appended.
            const auto later = rowNodes.upper_bound(row);
            rowNode = later == rowNodes.end() ? data.append_child("row")
                                              : data.insert_child_before("row", later->second);
            rowNode.append_attribute("r") = row;
            rowNodes.emplace(row, rowNode);
        }
        // Cells of a row stay in column order.
        const auto later = cellNodes.upper_bound(key);
        // The next key in the map may belong to a later row, so the row is compared as well. With
        // A4 and A9 present, a new B4 finds A9 next, which is in another row, and is appended to
        // row 4.
        pugi::xml_node created = later != cellNodes.end() && later->first.first == row
                                     ? rowNode.insert_child_before("c", later->second)
                                     : rowNode.append_child("c");
        created.append_attribute("r") = CellReference(row, column).toStdString().c_str();
        // Style 0 is what a cell without the attribute has anyway, so it is not written.
        if (const unsigned style = columnStyle(column)) {
            created.append_attribute("s") = style;
        }
        cellNodes.emplace(key, created);
        return created;
    }

    // Removes the value in whatever form it has, a formula included, but leaves the style
    // attribute, so a template cell keeps its look when it is filled. The type must go too: a
    // number written into a cell still marked as text would be read as text.
    static void clearValue(pugi::xml_node c) {
        c.remove_attribute("t");
        while (c.first_child()) {
            c.remove_child(c.first_child());
        }
    }

    // Adds a border of the given sides to styles.xml; gives its index.
    unsigned addBorder(unsigned sides) {
        pugi::xml_node list = styles.child("styleSheet").child("borders");
        pugi::xml_node border = list.append_child("border");
        const char* const names[] = {"left", "right", "top", "bottom"};
        // Each edge is written even when it is not drawn, in the order the format fixes. Sides 5,
        // binary 0101, gives a thin left and top edge and empty right and bottom ones.
        for (int side = 0; side < 4; ++side) {
            pugi::xml_node edge = border.append_child(names[side]);
            if (sides & (1u << side)) {
                edge.append_attribute("style") = "thin";
                edge.append_child("color").append_attribute("auto") = "1";
            }
        }
        border.append_child("diagonal");
        // The index is taken from the elements present, not from the count attribute: with one
        // border in the template, the first one added gets index 1 and the count becomes 2.
        const unsigned index = static_cast<unsigned>(
            std::distance(list.children("border").begin(), list.children("border").end()) - 1);
        list.attribute("count").set_value(index + 1);
        return index;
    }

    // A new cell format of styles.xml: a copy of format `style` (the default when there is
    // none) with `attribute` set to `value` and its apply flag on; gives its index.
    unsigned derivedStyle(unsigned style, const char* attribute, unsigned value,
                          const char* applyFlag) {
        pugi::xml_node list = styles.child("styleSheet").child("cellXfs");
        pugi::xml_node base;
        unsigned index = 0;
        // A format is addressed by its position among the xf elements, so the loop counts them; a
        // style number past the end leaves the base empty.
        for (pugi::xml_node xf : list.children("xf")) {
            if (index++ == style) {
                base = xf;
                break;
            }
        }
        // The copy goes to the end, so the numbers already used by cells keep their meaning. It
        // brings the alignment along, so wrapped text stays wrapped when a border is added.
        pugi::xml_node xf = base ? list.append_copy(base) : list.append_child("xf");
        // set_value has no effect on an attribute that does not exist, so the missing ones are
        // added as 0 before the requested one is set.
        for (const char* name : {"numFmtId", "fontId", "fillId", "borderId", "xfId"}) {
            if (!xf.attribute(name)) {
                xf.append_attribute(name) = 0;
            }
        }
        xf.attribute(attribute).set_value(value);
        if (!xf.attribute(applyFlag)) {
            xf.append_attribute(applyFlag);
        }
        // The flag tells the reader to take this property from the cell's own format rather than
        // from the named style it is based on.
        xf.attribute(applyFlag).set_value("1");
        const unsigned created = static_cast<unsigned>(
            std::distance(list.children("xf").begin(), list.children("xf").end()) - 1);
        list.attribute("count").set_value(created + 1);
        return created;
    }

    // The cell format of `style` with the border `borderId`, added to styles.xml once.
    unsigned styleWithBorder(unsigned style, unsigned borderId,
                             std::map<std::pair<unsigned, unsigned>, unsigned>& made) {
        // Cells with the same style and the same border share one format; without this, a bordered
        // table would add a format for every cell.
        const auto key = std::make_pair(style, borderId);
        if (auto found = made.find(key); found == made.end()) {
            made[key] = derivedStyle(style, "borderId", borderId, "applyBorder");
        }
        return made[key];
    }

    // The cell format of `style` with the general number format, added to styles.xml once.
    unsigned styleAsItIs(unsigned style) {
        // This map lasts as long as the workbook, which is sound because formats are only appended
        // to styles.xml and a number once given does not shift.
        if (auto found = asItIs.find(style); found == asItIs.end()) {
            asItIs[style] = derivedStyle(style, "numFmtId", 0, "applyNumberFormat");
        }
        return asItIs[style];
    }
    std::map<unsigned, unsigned> asItIs;

    // Borders wait for the save because a cell's border is one object for its four sides: applying
    // each side as it is set would make a format for every step. By now the sides are known. A
    // table in columns of three styles, framed on four sides, needs one border and three formats.
    void applyBorders() {
        std::map<unsigned, unsigned> borderOfSides;
        std::map<std::pair<unsigned, unsigned>, unsigned> made;
        for (const auto& [address, sides] : borders) {
            // Sides that were all taken away again leave a zero entry; skipping it avoids creating
            // a cell in the sheet for nothing.
            if (sides == 0) {
                continue;
            }
            if (!borderOfSides.count(sides)) {
                borderOfSides[sides] = addBorder(sides);
            }
            pugi::xml_node c = cell(address.first, address.second);
            if (!c.attribute("s")) {
                c.append_attribute("s") = 0;
            }
            // The new format derives from the one the cell has now, so its number format and
            // alignment stay and just the border changes.
            c.attribute("s").set_value(
                styleWithBorder(c.attribute("s").as_uint(), borderOfSides[sides], made));
        }
        // The borders are in the styles from here on; emptying the list keeps the next save from
        // deriving the same formats again.
        borders.clear();
    }
};

// The constructor and destructor stand below the definition of Workbook because releasing a
// workbook needs its complete type.
SpreadsheetApplication::SpreadsheetApplication() = default;
SpreadsheetApplication::~SpreadsheetApplication() = default;

// Everything is read and checked in a local object that replaces workbook_ only at the end, so a
// template that fails to load leaves the workbook opened earlier in use.
void SpreadsheetApplication::addWorkbook(const QString& templatePath) {
    if (!QFileInfo(templatePath).isFile()) {
        throw ESpreadsheetError(QString("Не найден шаблон %1").arg(templatePath).toStdString());
    }
    auto workbook = std::make_unique<Workbook>();
    workbook->parts = ReadPackage(templatePath);
    Parse(workbook->contentTypes, workbook->part("[Content_Types].xml"), "[Content_Types].xml");
    pugi::xml_document book;
    Parse(book, workbook->part("xl/workbook.xml"), "xl/workbook.xml");
    pugi::xml_document relationships;
    Parse(relationships, workbook->part("xl/_rels/workbook.xml.rels"),
          "xl/_rels/workbook.xml.rels");
    // Only the first sheet is filled. workbook.xml gives its relationship id, and the workbook's
    // relationships turn that id into the name of the part. When no relationship matches, the name
    // stays empty and the template is refused below.
    const pugi::xml_node first = book.child("workbook").child("sheets").child("sheet");
    const std::string id = first.attribute("r:id").value();
    for (pugi::xml_node r : relationships.child("Relationships").children("Relationship")) {
        if (id == r.attribute("Id").value()) {
            workbook->sheetPart = PartFromTarget(r.attribute("Target").value());
        }
    }
    if (workbook->sheetPart.empty()) {
        throw ESpreadsheetError(QString("В шаблоне %1 нет листа").arg(templatePath).toStdString());
    }
    Parse(workbook->sheet, workbook->part(workbook->sheetPart),
          QString::fromStdString(workbook->sheetPart));
    Parse(workbook->styles, workbook->part("xl/styles.xml"), "xl/styles.xml");
    // addBorder and derivedStyle append to these two lists. On a missing node pugixml does nothing
    // and reports nothing, so the template is checked here, where the error can still be told.
    if (!workbook->styles.child("styleSheet").child("borders") ||
        !workbook->styles.child("styleSheet").child("cellXfs")) {
        throw ESpreadsheetError(QString("Шаблон испорчен: %1").arg("xl/styles.xml").toStdString());
    }
    workbook_ = std::move(workbook);
}

bool SpreadsheetApplication::hasWorkbook() const {
    return workbook_ != nullptr;
}

void SpreadsheetApplication::setCellText(int row, int column, const QString& text) {
    if (!workbook_) {
        throw ESpreadsheetError("Нет открытой книги");
    }
    pugi::xml_node c = workbook_->cell(row, column);
    Workbook::clearValue(c);
    // The empty text empties the cell, as it does in the spreadsheet program.
    if (text.isEmpty()) {
        // The cell element itself stays with its style, so an empty cell still shows its format,
        // and its border if one is set.
        return;
    }
    // The text is stored in the cell itself instead of in the shared string table, so no other
    // part has to be kept in step with the sheet.
    c.append_attribute("t") = "inlineStr";
    pugi::xml_node t = c.append_child("is").append_child("t");
    // The filter also drops a zero character, which would otherwise end the text early where it is
    // passed as a C string below.
    const std::string value = XmlCharacters(text).toStdString();
    // Leading or trailing spaces survive only when marked.
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace())) {
        t.append_attribute("xml:space") = "preserve";
    }
    t.text().set(value.c_str());
}

void SpreadsheetApplication::setCellNumber(int row, int column, double value) {
    if (!workbook_) {
        throw ESpreadsheetError("Нет открытой книги");
    }
    pugi::xml_node c = workbook_->cell(row, column);
    Workbook::clearValue(c);
    // Writes the fewest digits that read back as the same double, so 0.1 is stored as "0.1".
    // QString::number uses a decimal point whatever the user's locale is, as the file format
    // requires. A cell without a type attribute is read as a number.
    c.append_child("v").text().set(
        QString::number(value, 'g', QLocale::FloatingPointShortest).toStdString().c_str());
}

// The value goes first because setCellNumber may create the cell and give it the style of its
// column, from which the new format is derived. In the report template's third column 12.5 would
// show as 12.5000; here it shows as 12.5 and stays centred.
void SpreadsheetApplication::setCellNumberAsItIs(int row, int column, double value) {
    setCellNumber(row, column, value);
    pugi::xml_node c = workbook_->cell(row, column);
    if (!c.attribute("s")) {
        c.append_attribute("s") = 0;
    }
    c.attribute("s").set_value(workbook_->styleAsItIs(c.attribute("s").as_uint()));
}

void SpreadsheetApplication::mergeCells(int row, int firstColumn, int lastColumn) {
    if (!workbook_) {
        throw ESpreadsheetError("Нет открытой книги");
    }
    CheckIndexes(row, firstColumn);
    CheckIndexes(row, lastColumn);
    pugi::xml_node worksheet = workbook_->sheet.child("worksheet");
    pugi::xml_node merged = worksheet.child("mergeCells");
    if (!merged) {
        // the merged ranges follow the sheet's cells
        merged = worksheet.insert_child_after("mergeCells", workbook_->sheetData());
        merged.append_attribute("count") = 0;
    }
    const std::string reference =
        (CellReference(row, firstColumn) + ':' + CellReference(row, lastColumn)).toStdString();
    merged.append_child("mergeCell").append_attribute("ref") = reference.c_str();
    if (!merged.attribute("count")) {
        merged.append_attribute("count") = 0;
    }
    merged.attribute("count").set_value(static_cast<unsigned>(
        std::distance(merged.children("mergeCell").begin(), merged.children("mergeCell").end())));
}

void SpreadsheetApplication::setBorderLineStyle(int row, int column, int index, int lineStyle) {
    if (!workbook_) {
        throw ESpreadsheetError("Нет открытой книги");
    }
    CheckIndexes(row, column);
    // A continuous line or 0, which takes the line away, are the only styles accepted; addBorder
    // draws each side as a thin line, so no other style could be kept.
    if (index < BorderLeft || index > BorderBottom ||
        (lineStyle != LineStyleContinuous && lineStyle != 0)) {
        throw ESpreadsheetError(
            QString("Неверная граница ячейки: %1, %2").arg(index).arg(lineStyle).toStdString());
    }
    // Only the wish is recorded: the sheet and styles change at the next save. A cell not
    // mentioned before starts with no sides.
    unsigned& sides = workbook_->borders[{row, column}];
    // Sides are numbered from 1 and bits from 0, so index 3 sets bit 2, the value 4, for the top.
    // Left and then top gives 1 | 4 = 5, and removing the left one afterwards leaves 4.
    const unsigned bit = 1u << (index - 1);
    sides = lineStyle == LineStyleContinuous ? (sides | bit) : (sides & ~bit);
}

void SpreadsheetApplication::saveAs(const QString& path, SavedAs kind) {
    if (!workbook_) {
        throw ESpreadsheetError("Нет открытой книги");
    }
    // The order matters: the borders change the sheet and the styles, and the language mark
    // changes the content types and may append a part, so both must come before the trees are
    // serialized. The workbook stays open and can be changed and saved again.
    workbook_->applyBorders();
    MarkRussianLanguage(workbook_->parts, workbook_->contentTypes);
    // The type is set for both kinds because the template may carry either. With the template type
    // a spreadsheet program opens the file as a new untitled document, so saving there does not
    // overwrite this file.
    for (pugi::xml_node o : workbook_->contentTypes.child("Types").children("Override")) {
        if (std::string(o.attribute("PartName").value()) == "/xl/workbook.xml") {
            o.attribute("ContentType")
                .set_value(kind == SavedAs::Untitled ? TemplateType : WorkbookType);
        }
    }
    workbook_->part("[Content_Types].xml") = Serialize(workbook_->contentTypes);
    workbook_->part(workbook_->sheetPart) = Serialize(workbook_->sheet);
    workbook_->part("xl/styles.xml") = Serialize(workbook_->styles);
    WritePackage(path, workbook_->parts);
}

void SpreadsheetApplication::saveAsOpenDocument(const QString& path, SavedAs kind) {
    if (!workbook_) {
        throw ESpreadsheetError("Нет открытой книги");
    }
    workbook_->applyBorders();
    pugi::xml_document book;
    Parse(book, workbook_->part("xl/workbook.xml"), "xl/workbook.xml");
    pugi::xml_document strings;
    const std::string* stringsPart = FindPart(workbook_->parts, "xl/sharedStrings.xml");
    if (stringsPart != nullptr) {
        Parse(strings, *stringsPart, "xl/sharedStrings.xml");
    }
    const TOoxmlSheet sheet{book, workbook_->sheet, workbook_->styles,
                            stringsPart != nullptr ? &strings : nullptr};
    WritePackage(path, OpenDocumentParts(sheet,
                                         kind == SavedAs::Untitled ? OpenDocumentTemplateType
                                                                   : OpenDocumentSpreadsheetType,
                                         SpreadsheetLanguageTag));
}

// Searches the PATH for the two names in turn; the empty text means neither was found, and callers
// must test for it.
QString FindSpreadsheetProgram() {
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

QString SpreadsheetProgramMissingText() {
    return "Не найдена программа электронных таблиц (LibreOffice Calc): отчет нельзя открыть для "
           "печати. Установите LibreOffice Calc "
           "(sudo apt-get install libreoffice-calc).";
}

// LC_ALL overrides LANG and the separate locale categories, and LANGUAGE chooses the language of
// translated messages, so the program starts in Russian whatever the user's session is set to.
QStringList SpreadsheetProgramEnvironment() {
    return {"LC_ALL=ru_RU.UTF-8", "LANG=ru_RU.UTF-8", "LANGUAGE=ru_RU:ru"};
}

QStringList SpreadsheetProgramCommand(const QString& program, const QStringList& arguments) {
    // env(1) sets the variables and runs the program in its own place: no shell, and the
    // program holds only what was handed to env.
    const QString env = QStringLiteral("/usr/bin/env");
    // Without a usable env the program is still started directly, with the environment it inherits
    // instead of the Russian settings.
    if (!QFileInfo(env).isExecutable()) {
        return QStringList{program} + arguments;
    }
    return QStringList{env} + SpreadsheetProgramEnvironment() + QStringList{program} + arguments;
}

// True means only that the start succeeded, not that the program could read the book. Both
// failures are shown to the user here, so the caller need not report them; without LibreOffice the
// message also tells where the book was saved.
bool OpenInSpreadsheetProgram(const QString& path) {
    const QString program = FindSpreadsheetProgram();
    if (program.isEmpty()) {
        UserInteraction().showMessage(nullptr, "Ошибка!",
                                      SpreadsheetProgramMissingText() + " Книга сохранена в " +
                                          QDir::toNativeSeparators(path) + ".",
                                      Interaction::Icon::Error);
        return false;
    }
    QStringList command = SpreadsheetProgramCommand(program, {"--calc", path});
    // The first element is what is actually started, env or the program itself, and the rest are
    // its arguments.
    const QString started = command.takeFirst();
    const Interaction::RunResult result = UserInteraction().runProgram(started, command, false);
    if (!result.started) {
        UserInteraction().showMessage(nullptr, "Ошибка!",
                                      "Не удается запустить " + program + " : " + result.startError,
                                      Interaction::Icon::Error);
        return false;
    }
    return true;
}
