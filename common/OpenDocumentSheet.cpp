#include "OpenDocumentSheet.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <vector>

namespace {

const char* const OfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// Declares the name spaces an OpenDocument part uses on its root element.
pugi::xml_node DocumentRoot(pugi::xml_document& document, const char* name) {
    pugi::xml_node root = document.append_child(name);
    const char* const spaces[][2] = {
        {"office", OfficeNs},
        {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
        {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
        {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
        {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
        {"number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
        {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
        {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
        {"dc", "http://purl.org/dc/elements/1.1/"},
        {"of", "urn:oasis:names:tc:opendocument:xmlns:of:1.2"},
    };
    for (const auto& [prefix, uri] : spaces) {
        root.append_attribute(("xmlns:" + std::string(prefix)).c_str()) = uri;
    }
    root.append_attribute("office:version") = "1.3";
    return root;
}

std::string Serialized(const pugi::xml_document& document) {
    std::ostringstream out;
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return R"(<?xml version="1.0" encoding="UTF-8"?>)" + out.str();
}

void Set(pugi::xml_node node, const char* name, const std::string& value) {
    node.append_attribute(name) = value.c_str();
}

// A style of `family` named `name` in `parent`; gives its `properties` element.
pugi::xml_node AppendStyle(pugi::xml_node parent, const std::string& name, const char* family,
                           const char* properties) {
    pugi::xml_node style = parent.append_child("style:style");
    Set(style, "style:name", name);
    style.append_attribute("style:family") = family;
    return style.append_child(properties);
}

std::string Inches(double value) {
    return QString::number(value, 'f', 4).toStdString() + "in";
}

// OOXML measures a column in widths of the default font's digit; the spreadsheet program reads
// one as this many inches.
constexpr double InchesPerCharacter = 0.07709;
constexpr double DefaultColumnInches = 0.6689;
constexpr int MaxColumns = 1024;

// "#RRGGBB" of a colour given as ARGB; empty for the automatic, theme and indexed colours.
std::string Colour(pugi::xml_node colour) {
    const std::string rgb = colour.attribute("rgb").value();
    if (rgb.size() == 8) {
        return "#" + rgb.substr(2);
    }
    if (rgb.size() == 6) {
        return "#" + rgb;
    }
    return {};
}

// A number format of the workbook as the data style that shows numbers the same way.
struct TNumberFormat {
    bool text = false;
    bool percent = false;
    bool grouping = false;
    int integerDigits = 1;
    int decimals = 0;
    int maxDecimals = 0;
};

std::optional<TNumberFormat> NumberFormatOf(const std::string& code) {
    if (code == "@") {
        TNumberFormat format;
        format.text = true;
        return format;
    }
    // The first section, with quoted texts and escaped characters left out.
    std::string plain;
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char ch = code[i];
        if (ch == '"') {
            quoted = !quoted;
        } else if (quoted) {
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++i;
        } else if (ch == ';') {
            break;
        } else if (ch == '[') {
            i = code.find(']', i);
            if (i == std::string::npos) {
                break;
            }
        } else {
            plain += ch;
        }
    }
    if (plain.find_first_of("0#") == std::string::npos ||
        plain.find_first_of("yYmMdDhHsSeE") != std::string::npos) {
        return std::nullopt; // General, a date or a time: shown as the program's default
    }
    TNumberFormat format;
    const size_t point = plain.find('.');
    const std::string whole = plain.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : plain.substr(point);
    format.integerDigits = int(std::count(whole.begin(), whole.end(), '0'));
    format.grouping = whole.find(',') != std::string::npos;
    format.decimals = int(std::count(fraction.begin(), fraction.end(), '0'));
    format.maxDecimals = format.decimals + int(std::count(fraction.begin(), fraction.end(), '#'));
    format.percent = plain.find('%') != std::string::npos;
    return format;
}

std::string BuiltInFormat(unsigned id) {
    switch (id) {
    case 1:
        return "0";
    case 2:
        return "0.00";
    case 3:
        return "#,##0";
    case 4:
        return "#,##0.00";
    case 9:
        return "0%";
    case 10:
        return "0.00%";
    case 49:
        return "@";
    default:
        return "General";
    }
}

void AppendDataStyle(pugi::xml_node styles, const std::string& name, const TNumberFormat& format) {
    if (format.text) {
        pugi::xml_node style = styles.append_child("number:text-style");
        Set(style, "style:name", name);
        style.append_child("number:text-content");
        return;
    }
    pugi::xml_node style =
        styles.append_child(format.percent ? "number:percentage-style" : "number:number-style");
    Set(style, "style:name", name);
    pugi::xml_node number = style.append_child("number:number");
    Set(number, "number:decimal-places", std::to_string(format.maxDecimals));
    Set(number, "number:min-decimal-places", std::to_string(format.decimals));
    Set(number, "number:min-integer-digits", std::to_string(format.integerDigits));
    if (format.grouping) {
        number.append_attribute("number:grouping") = "true";
    }
    if (format.percent) {
        style.append_child("number:text").text().set("%");
    }
}

// The border of one side as the spreadsheet program draws the workbook's line styles.
std::string BorderLine(pugi::xml_node side) {
    const std::string style = side.attribute("style").value();
    if (style.empty() || style == "none") {
        return {};
    }
    std::string colour = Colour(side.child("color"));
    if (colour.empty()) {
        colour = "#000000";
    }
    std::string width = "0.74pt";
    std::string kind = "solid";
    if (style == "hair") {
        width = "0.05pt";
    } else if (style.rfind("medium", 0) == 0) {
        width = "1.75pt";
    } else if (style == "thick") {
        width = "2.5pt";
    } else if (style == "double") {
        width = "2.6pt";
        kind = "double";
    }
    if (style.find("ashDot") != std::string::npos || style.find("dashDot") != std::string::npos) {
        kind = "dash-dot";
    } else if (style.find("ashed") != std::string::npos) {
        kind = "dashed";
    } else if (style == "dotted") {
        kind = "dotted";
    }
    return width + " " + kind + " " + colour;
}

void AppendFontProperties(pugi::xml_node properties, pugi::xml_node font,
                          std::set<std::string>& faces) {
    if (const char* name = font.child("name").attribute("val").value(); *name != '\0') {
        properties.append_attribute("style:font-name") = name;
        faces.insert(name);
    }
    if (pugi::xml_node size = font.child("sz")) {
        const std::string points = std::string(size.attribute("val").value()) + "pt";
        for (const char* attribute :
             {"fo:font-size", "style:font-size-asian", "style:font-size-complex"}) {
            Set(properties, attribute, points);
        }
    }
    // <b/> and <b val="1"/> set it; <b val="0"/> clears it.
    const auto on = [&](const char* flag) {
        pugi::xml_node node = font.child(flag);
        return node && (node.attribute("val").empty() || node.attribute("val").as_bool());
    };
    if (on("b")) {
        for (const char* attribute :
             {"fo:font-weight", "style:font-weight-asian", "style:font-weight-complex"}) {
            properties.append_attribute(attribute) = "bold";
        }
    }
    if (on("i")) {
        for (const char* attribute :
             {"fo:font-style", "style:font-style-asian", "style:font-style-complex"}) {
            properties.append_attribute(attribute) = "italic";
        }
    }
    if (pugi::xml_node underline = font.child("u");
        underline && std::string(underline.attribute("val").value()) != "none") {
        properties.append_attribute("style:text-underline-style") = "solid";
        properties.append_attribute("style:text-underline-width") = "auto";
        properties.append_attribute("style:text-underline-color") = "font-color";
        if (std::string(underline.attribute("val").value()).rfind("double", 0) == 0) {
            properties.append_attribute("style:text-underline-type") = "double";
        }
    }
    if (on("strike")) {
        properties.append_attribute("style:text-line-through-style") = "solid";
    }
    if (const std::string colour = Colour(font.child("color")); !colour.empty()) {
        Set(properties, "fo:color", colour);
    }
}

template <typename Node> std::vector<pugi::xml_node> Children(Node parent, const char* name) {
    std::vector<pugi::xml_node> list;
    for (pugi::xml_node child : parent.children(name)) {
        list.push_back(child);
    }
    return list;
}

// A cell reference "B12" or "$B$12" as row and column; {0, 0} when it is none.
std::pair<int, int> CellOf(const std::string& reference) {
    int column = 0;
    size_t i = 0;
    if (i < reference.size() && reference[i] == '$') {
        ++i;
    }
    for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) {
        column = column * 26 + (reference[i] - 'A' + 1);
    }
    if (i < reference.size() && reference[i] == '$') {
        ++i;
    }
    const int row = std::atoi(reference.c_str() + i);
    return {row, column};
}

std::string ColumnLetters(int column) {
    std::string letters;
    for (int c = column; c > 0; c = (c - 1) / 26) {
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    }
    return letters;
}

int ColumnNumber(const QString& letters) {
    int column = 0;
    for (const QChar ch : letters) {
        column = column * 26 + (ch.unicode() - 'A' + 1);
    }
    return column;
}

// One end of a reference ("$C", "14") moved by `shift` unless it is anchored with "$".
QString MovedColumn(const QString& part, int shift) {
    if (part.startsWith('$') || shift == 0) {
        return part.mid(part.startsWith('$') ? 1 : 0);
    }
    return QString::fromStdString(ColumnLetters(std::max(1, ColumnNumber(part) + shift)));
}
QString MovedRow(const QString& part, int shift) {
    if (part.startsWith('$') || shift == 0) {
        return part.mid(part.startsWith('$') ? 1 : 0);
    }
    return QString::number(std::max(1, part.toInt() + shift));
}

// A formula of the workbook ("SUM(C14:C22)*2", "'Лист1'!$A$1") in the notation of the
// OpenDocument file ("of:=SUM([.C14:.C22])*2", "of:=[$'Лист1'.A1]"), its relative references
// moved by the rows and columns given (for a formula the template shares between cells).
std::string OpenFormula(const std::string& formula, int rowShift, int columnShift) {
    static const QRegularExpression reference(
        R"((?:('(?:[^']|'')+'|[^\W\d][\w.]*)!)?)"                    // the sheet
        R"((?:(\$?[A-Z]{1,3})(\$?\d+)(?::(\$?[A-Z]{1,3})(\$?\d+))?)" // cells
        R"(|(\$?[A-Z]{1,3}):(\$?[A-Z]{1,3})|(\$?\d+):(\$?\d+))(?![\w(!]))");
    const QString text = QString::fromStdString(formula).remove("_xlfn.");
    QString out = "of:=";
    int braces = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar ch = text[i];
        if (ch == '"') {
            // a text constant, its quotes doubled alike in both notations
            qsizetype end = i + 1;
            while (end < text.size() &&
                   !(text[end] == '"' && (end + 1 == text.size() || text[end + 1] != '"'))) {
                end += text[end] == '"' ? 2 : 1;
            }
            out += text.mid(i, end + 1 - i);
            i = end + 1;
            continue;
        }
        const bool afterName =
            i > 0 && (text[i - 1].isLetterOrNumber() || text[i - 1] == '_' || text[i - 1] == '.');
        const QRegularExpressionMatch match =
            afterName ? QRegularExpressionMatch()
                      : reference.match(text, i, QRegularExpression::NormalMatch,
                                        QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch()) {
            QString sheet = match.captured(1);
            if (!sheet.isEmpty() && !sheet.startsWith('\'')) {
                sheet = "'" + sheet + "'";
            }
            QString first, last;
            if (!match.captured(2).isEmpty()) {
                first = MovedColumn(match.captured(2), columnShift) +
                        MovedRow(match.captured(3), rowShift);
                if (!match.captured(4).isEmpty()) {
                    last = MovedColumn(match.captured(4), columnShift) +
                           MovedRow(match.captured(5), rowShift);
                }
            } else if (!match.captured(6).isEmpty()) {
                first = MovedColumn(match.captured(6), columnShift) + "1";
                last = MovedColumn(match.captured(7), columnShift) + "1048576";
            } else {
                first = "A" + MovedRow(match.captured(8), rowShift);
                last = "XFD" + MovedRow(match.captured(9), rowShift);
            }
            out += "[" + (sheet.isEmpty() ? QString(".") : "$" + sheet + ".") + first;
            if (!last.isEmpty()) {
                out += ":." + last;
            }
            out += "]";
            i = match.capturedEnd();
            continue;
        }
        if (ch == '{') {
            ++braces;
        } else if (ch == '}') {
            --braces;
        }
        // arguments are parted by ";", and so are an array's columns; its rows by "|"
        out += ch == ',' ? QChar(';') : ch == ';' && braces > 0 ? QChar('|') : ch;
        ++i;
    }
    return out.toStdString();
}

// The text of a string item: its own text, or the runs of a formatted one.
std::string StringItemText(pugi::xml_node item) {
    std::string text;
    for (pugi::xml_node t : item.children("t")) {
        text += t.text().get();
    }
    for (pugi::xml_node run : item.children("r")) {
        for (pugi::xml_node t : run.children("t")) {
            text += t.text().get();
        }
    }
    return text;
}

// Paragraphs of a cell's text: one for each line, runs of spaces and tabs written as the
// format keeps them (a reader would otherwise collapse them).
void AppendParagraphs(pugi::xml_node cell, const std::string& text) {
    const QString all = QString::fromStdString(text);
    for (const QString& line : all.split('\n')) {
        pugi::xml_node p = cell.append_child("text:p");
        QString pending;
        int spaces = 0;
        const auto flushText = [&] {
            if (!pending.isEmpty()) {
                p.append_child(pugi::node_pcdata).set_value(pending.toStdString().c_str());
                pending.clear();
            }
        };
        const auto flushSpaces = [&] {
            if (spaces > 0) {
                flushText();
                pugi::xml_node s = p.append_child("text:s");
                if (spaces > 1) {
                    s.append_attribute("text:c") = spaces;
                }
                spaces = 0;
            }
        };
        bool atStart = true;
        for (const QChar ch : line) {
            if (ch == '\r') {
                continue;
            }
            if (ch == ' ') {
                // One space between words stays as it is; the others are counted.
                if (atStart || spaces > 0 || pending.endsWith(' ')) {
                    ++spaces;
                } else {
                    pending += ch;
                }
            } else if (ch == '\t') {
                flushSpaces();
                flushText();
                p.append_child("text:tab");
            } else {
                flushSpaces();
                pending += ch;
            }
            atStart = false;
        }
        if (pending.endsWith(' ')) {
            pending.chop(1);
            ++spaces;
        }
        flushSpaces();
        flushText();
    }
}

struct TRange {
    int firstRow, firstColumn, lastRow, lastColumn;
};

std::optional<TRange> RangeOf(const std::string& reference) {
    const size_t colon = reference.find(':');
    const auto [r1, c1] = CellOf(reference.substr(0, colon));
    const auto [r2, c2] =
        colon == std::string::npos ? std::make_pair(r1, c1) : CellOf(reference.substr(colon + 1));
    if (r1 < 1 || c1 < 1 || r2 < r1 || c2 < c1) {
        return std::nullopt;
    }
    return TRange{r1, c1, r2, c2};
}

// The parts of a defined name's formula that refer to this sheet, without the sheet's name:
// "'Лист1'!$A$1:$C$20,'Лист1'!$1:$12" gives "$A$1:$C$20" and "$1:$12".
QStringList DefinedAreas(const pugi::xml_node workbook, const char* name) {
    QStringList areas;
    for (pugi::xml_node defined : workbook.child("definedNames").children("definedName")) {
        const pugi::xml_attribute local = defined.attribute("localSheetId");
        if (std::string(defined.attribute("name").value()) != name ||
            (!local.empty() && local.as_int() != 0)) {
            continue;
        }
        for (const QString& part : QString::fromUtf8(defined.text().get()).split(',')) {
            areas << part.mid(part.lastIndexOf('!') + 1).trimmed();
        }
    }
    return areas;
}

// A page header or footer of the workbook ("&L…&C…&R…", with codes for the page number, the
// page count, the date, the time, the sheet's and the file's name) as its three regions.
void AppendHeaderFooter(pugi::xml_node master, const char* element, const std::string& codes) {
    pugi::xml_node region = master.append_child(element);
    if (codes.empty()) {
        region.append_attribute("style:display") = "false";
        return;
    }
    const QString all = QString::fromStdString(codes);
    std::map<QChar, QString> sections{{'C', {}}};
    QChar section = 'C';
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i] != '&' || i + 1 == all.size()) {
            sections[section] += all[i];
            continue;
        }
        const QChar code = all[++i];
        if (code == 'L' || code == 'C' || code == 'R') {
            section = code;
            sections[section];
        } else if (code == '"') {
            i = all.indexOf('"', i + 1); // a font name
            if (i < 0) {
                break;
            }
        } else if (code.isDigit()) {
            while (i + 1 < all.size() && all[i + 1].isDigit()) {
                ++i; // a font size
            }
        } else if (code == '&') {
            sections[section] += '&';
        } else if (QString("PNDTAF").contains(code)) {
            sections[section] += QChar(char16_t(0xE000 + QString("PNDTAF").indexOf(code)));
        }
    }
    const std::pair<QChar, const char*> places[] = {
        {'L', "style:region-left"}, {'C', "style:region-center"}, {'R', "style:region-right"}};
    for (const auto& [key, name] : places) {
        if (!sections.count(key) || sections[key].isEmpty()) {
            continue;
        }
        pugi::xml_node p = region.append_child(name).append_child("text:p");
        QString pending;
        const auto flush = [&] {
            if (!pending.isEmpty()) {
                p.append_child(pugi::node_pcdata).set_value(pending.toStdString().c_str());
                pending.clear();
            }
        };
        for (const QChar ch : sections[key]) {
            const int field = ch.unicode() - 0xE000;
            if (field < 0 || field > 5) {
                pending += ch;
                continue;
            }
            flush();
            const char* const fields[] = {"text:page-number", "text:page-count", "text:date",
                                          "text:time",        "text:sheet-name", "text:file-name"};
            p.append_child(fields[field]);
        }
        flush();
    }
}

class TConversion {
public:
    explicit TConversion(const TOoxmlSheet& source) : source_(source) {
        const pugi::xml_node styles = source.styles.child("styleSheet");
        fonts_ = Children(styles.child("fonts"), "font");
        fills_ = Children(styles.child("fills"), "fill");
        borders_ = Children(styles.child("borders"), "border");
        formats_ = Children(styles.child("cellXfs"), "xf");
        for (pugi::xml_node format : styles.child("numFmts").children("numFmt")) {
            numberFormats_[format.attribute("numFmtId").as_uint()] =
                format.attribute("formatCode").value();
        }
        if (source.sharedStrings) {
            strings_ = Children(source.sharedStrings->child("sst"), "si");
        }
        worksheet_ = source.worksheet.child("worksheet");
        for (pugi::xml_node r : worksheet_.child("sheetData").children("row")) {
            for (pugi::xml_node c : r.children("c")) {
                const pugi::xml_node f = c.child("f");
                if (std::string(f.attribute("t").value()) == "shared" && f.attribute("ref")) {
                    const auto [row, column] = CellOf(c.attribute("r").value());
                    shared_[f.attribute("si").as_uint()] = {f.text().get(), row, column};
                }
            }
        }
    }

    PackageParts parts(const std::string& mediaType, const std::string& language) {
        const std::string content = contentPart();
        return {{"mimetype", mediaType},
                {"META-INF/manifest.xml", manifestPart(mediaType)},
                {"meta.xml", metaPart(language)},
                {"styles.xml", stylesPart(language)},
                {"content.xml", content}};
    }

private:
    const TOoxmlSheet& source_;
    pugi::xml_node worksheet_;
    std::vector<pugi::xml_node> fonts_, fills_, borders_, formats_, strings_;
    std::map<unsigned, std::string> numberFormats_;
    std::set<unsigned> usedFormats_;
    std::set<std::string> faces_;
    // The formulas the template shares between cells: the text and the cell it is written for.
    struct TSharedFormula {
        std::string text;
        int row, column;
    };
    std::map<unsigned, TSharedFormula> shared_;

    // The cell's formula in the file's notation, or the empty text.
    std::string formulaOf(pugi::xml_node c) const {
        const pugi::xml_node f = c.child("f");
        if (!f) {
            return {};
        }
        const auto [row, column] = CellOf(c.attribute("r").value());
        if (std::string(f.attribute("t").value()) == "shared" && !f.attribute("ref")) {
            const auto found = shared_.find(f.attribute("si").as_uint());
            return found == shared_.end() ? std::string()
                                          : OpenFormula(found->second.text, row - found->second.row,
                                                        column - found->second.column);
        }
        const std::string text = f.text().get();
        return text.empty() ? std::string() : OpenFormula(text, 0, 0);
    }

    static std::string CellStyleName(unsigned format) { return "ce" + std::to_string(format); }

    template <typename T> static pugi::xml_node At(const std::vector<T>& list, unsigned index) {
        return index < list.size() ? list[index] : pugi::xml_node();
    }

    std::string useFormat(unsigned format) {
        if (format >= formats_.size()) {
            return {};
        }
        usedFormats_.insert(format);
        return CellStyleName(format);
    }

    void appendCellStyle(pugi::xml_node styles, unsigned index, std::set<unsigned>& dataStyles) {
        const pugi::xml_node xf = formats_[index];
        pugi::xml_node style = styles.append_child("style:style");
        Set(style, "style:name", CellStyleName(index));
        style.append_attribute("style:family") = "table-cell";
        style.append_attribute("style:parent-style-name") = "Default";
        const unsigned numberFormat = xf.attribute("numFmtId").as_uint();
        const std::string code = numberFormats_.count(numberFormat) ? numberFormats_[numberFormat]
                                                                    : BuiltInFormat(numberFormat);
        if (NumberFormatOf(code)) {
            Set(style, "style:data-style-name", "N" + std::to_string(numberFormat));
            dataStyles.insert(numberFormat);
        }
        pugi::xml_node cell = style.append_child("style:table-cell-properties");
        const pugi::xml_node alignment = xf.child("alignment");
        const std::string horizontal = alignment.attribute("horizontal").value();
        const std::string vertical = alignment.attribute("vertical").value();
        if (!horizontal.empty() && horizontal != "general") {
            cell.append_attribute("style:text-align-source") = "fix";
            cell.append_attribute("style:repeat-content") = "false";
        }
        const pugi::xml_node fill = At(fills_, xf.attribute("fillId").as_uint());
        if (std::string(fill.child("patternFill").attribute("patternType").value()) == "solid") {
            if (const std::string colour = Colour(fill.child("patternFill").child("fgColor"));
                !colour.empty()) {
                Set(cell, "fo:background-color", colour);
            }
        }
        const pugi::xml_node border = At(borders_, xf.attribute("borderId").as_uint());
        const std::pair<const char*, const char*> sides[] = {{"left", "fo:border-left"},
                                                             {"right", "fo:border-right"},
                                                             {"top", "fo:border-top"},
                                                             {"bottom", "fo:border-bottom"}};
        for (const auto& [side, attribute] : sides) {
            const std::string line = BorderLine(border.child(side));
            Set(cell, attribute, line.empty() ? "none" : line);
        }
        if (alignment.attribute("wrapText").as_bool()) {
            cell.append_attribute("fo:wrap-option") = "wrap";
        }
        if (alignment.attribute("shrinkToFit").as_bool()) {
            cell.append_attribute("style:shrink-to-fit") = "true";
        }
        if (vertical == "top") {
            cell.append_attribute("style:vertical-align") = "top";
        } else if (vertical == "center") {
            cell.append_attribute("style:vertical-align") = "middle";
        } else {
            cell.append_attribute("style:vertical-align") = "bottom";
        }
        if (!horizontal.empty() && horizontal != "general") {
            pugi::xml_node paragraph = style.append_child("style:paragraph-properties");
            const char* align = "center";
            if (horizontal == "left") {
                align = "start";
            } else if (horizontal == "right") {
                align = "end";
            } else if (horizontal == "justify" || horizontal == "distributed") {
                align = "justify";
            }
            paragraph.append_attribute("fo:text-align") = align;
            if (const int indent = alignment.attribute("indent").as_int(); indent > 0) {
                Set(paragraph, "fo:margin-left", Inches(indent * 3 * InchesPerCharacter));
            }
        }
        AppendFontProperties(style.append_child("style:text-properties"),
                             At(fonts_, xf.attribute("fontId").as_uint()), faces_);
    }

    std::string cellText(pugi::xml_node c, std::string& type) const {
        const std::string t = c.attribute("t").value();
        const pugi::xml_node v = c.child("v");
        if (t == "inlineStr") {
            type = "string";
            return StringItemText(c.child("is"));
        }
        if (t == "s") {
            type = v ? "string" : "";
            return StringItemText(At(strings_, v.text().as_uint()));
        }
        if (!v) {
            type.clear();
            return {};
        }
        if (t == "str" || t == "e") {
            type = "string";
        } else if (t == "b") {
            type = "boolean";
        } else {
            type = "float";
        }
        return v.text().get();
    }

    void appendCell(pugi::xml_node row, pugi::xml_node c, std::string style, bool covered,
                    const TRange* span) {
        pugi::xml_node cell =
            row.append_child(covered ? "table:covered-table-cell" : "table:table-cell");
        if (c && c.attribute("s")) {
            style = useFormat(c.attribute("s").as_uint());
        }
        if (!style.empty()) {
            Set(cell, "table:style-name", style);
        }
        if (span != nullptr) {
            if (span->lastColumn > span->firstColumn) {
                cell.append_attribute("table:number-columns-spanned") =
                    span->lastColumn - span->firstColumn + 1;
            }
            if (span->lastRow > span->firstRow) {
                cell.append_attribute("table:number-rows-spanned") =
                    span->lastRow - span->firstRow + 1;
            }
        }
        if (!c || covered) {
            return;
        }
        // A formula is worked out by the spreadsheet program, over the cells written here: the
        // value the template saved with it would be out of date.
        if (const std::string formula = formulaOf(c); !formula.empty()) {
            Set(cell, "table:formula", formula);
            return;
        }
        std::string type;
        const std::string value = cellText(c, type);
        if (type.empty()) {
            return;
        }
        Set(cell, "office:value-type", type);
        if (type == "float") {
            Set(cell, "office:value", value);
        } else if (type == "boolean") {
            const bool yes = value == "1" || value == "true";
            cell.append_attribute("office:boolean-value") = yes ? "true" : "false";
            AppendParagraphs(cell, yes ? "ИСТИНА" : "ЛОЖЬ");
            return;
        }
        if (type == "string") {
            AppendParagraphs(cell, value);
        }
    }

    std::string contentPart() {
        pugi::xml_document document;
        pugi::xml_node root = DocumentRoot(document, "office:document-content");
        pugi::xml_node faceList = root.append_child("office:font-face-decls");
        pugi::xml_node automatic = root.append_child("office:automatic-styles");
        pugi::xml_node table = root.append_child("office:body")
                                   .append_child("office:spreadsheet")
                                   .append_child("table:table");
        const pugi::xml_node sheetEntry =
            source_.workbook.child("workbook").child("sheets").child("sheet");
        std::string sheetName = sheetEntry.attribute("name").value();
        if (sheetName.empty()) {
            sheetName = "Лист1";
        }
        Set(table, "table:name", sheetName);
        table.append_attribute("table:style-name") = "ta1";
        pugi::xml_node tableStyle = automatic.append_child("style:style");
        tableStyle.append_attribute("style:name") = "ta1";
        tableStyle.append_attribute("style:family") = "table";
        Set(tableStyle, "style:master-page-name", OpenDocumentPageStyleName);
        pugi::xml_node tableProperties = tableStyle.append_child("style:table-properties");
        tableProperties.append_attribute("table:display") = "true";
        tableProperties.append_attribute("style:writing-mode") = "lr-tb";

        const QString quoted = "'" + QString::fromStdString(sheetName).replace("'", "''") + "'";
        QStringList printRanges;
        for (const QString& area :
             DefinedAreas(source_.workbook.child("workbook"), "_xlnm.Print_Area")) {
            if (const auto range = RangeOf(area.toStdString())) {
                printRanges << QString("%1.%2%3:%1.%4%5")
                                   .arg(quoted)
                                   .arg(QString::fromStdString(ColumnLetters(range->firstColumn)))
                                   .arg(range->firstRow)
                                   .arg(QString::fromStdString(ColumnLetters(range->lastColumn)))
                                   .arg(range->lastRow);
            }
        }
        if (!printRanges.isEmpty()) {
            Set(table, "table:print-ranges", printRanges.join(' ').toStdString());
        }
        int titleFirst = 0;
        int titleLast = 0;
        static const QRegularExpression rowsArea(R"(^\$?(\d+):\$?(\d+)$)");
        for (const QString& area :
             DefinedAreas(source_.workbook.child("workbook"), "_xlnm.Print_Titles")) {
            if (const auto match = rowsArea.match(area); match.hasMatch()) {
                titleFirst = match.captured(1).toInt();
                titleLast = match.captured(2).toInt();
            }
        }

        // The merged ranges: each one's first cell spans it, the others are covered.
        std::map<std::pair<int, int>, TRange> spans;
        std::set<std::pair<int, int>> coveredCells;
        int lastRow = titleLast;
        int lastColumn = 0;
        for (pugi::xml_node merged : worksheet_.child("mergeCells").children("mergeCell")) {
            const auto range = RangeOf(merged.attribute("ref").value());
            if (!range || range->lastColumn > MaxColumns) {
                continue;
            }
            spans[{range->firstRow, range->firstColumn}] = *range;
            for (int r = range->firstRow; r <= range->lastRow; ++r) {
                for (int c = range->firstColumn; c <= range->lastColumn; ++c) {
                    if (r != range->firstRow || c != range->firstColumn) {
                        coveredCells.insert({r, c});
                    }
                }
            }
            lastRow = std::max(lastRow, range->lastRow);
            lastColumn = std::max(lastColumn, range->lastColumn);
        }
        std::map<int, std::map<int, pugi::xml_node>> cells;
        std::map<int, pugi::xml_node> rows;
        for (pugi::xml_node r : worksheet_.child("sheetData").children("row")) {
            const int number = r.attribute("r").as_int();
            rows[number] = r;
            lastRow = std::max(lastRow, number);
            for (pugi::xml_node c : r.children("c")) {
                const int column = CellOf(c.attribute("r").value()).second;
                if (column >= 1 && column <= MaxColumns) {
                    cells[number][column] = c;
                    lastColumn = std::max(lastColumn, column);
                }
            }
        }

        // Columns: their widths, whether they are hidden, and the style of their empty cells.
        const pugi::xml_node sheetFormat = worksheet_.child("sheetFormatPr");
        const double defaultWidth =
            sheetFormat.attribute("defaultColWidth")
                ? sheetFormat.attribute("defaultColWidth").as_double() * InchesPerCharacter
                : DefaultColumnInches;
        struct TColumn {
            double width;
            bool hidden = false;
            std::string style;
            bool operator==(const TColumn&) const = default;
        };
        std::vector<TColumn> columns(MaxColumns, TColumn{defaultWidth, false, {}});
        int describedColumns = 0;
        for (pugi::xml_node col : worksheet_.child("cols").children("col")) {
            const int first = std::max(1, col.attribute("min").as_int());
            const int last = std::min(MaxColumns, col.attribute("max").as_int());
            for (int c = first; c <= last; ++c) {
                TColumn& column = columns[c - 1];
                if (col.attribute("width")) {
                    column.width = col.attribute("width").as_double() * InchesPerCharacter;
                }
                column.hidden = col.attribute("hidden").as_bool();
                if (col.attribute("style")) {
                    column.style = useFormat(col.attribute("style").as_uint());
                }
            }
            describedColumns = std::max(describedColumns, last);
        }
        std::map<std::string, std::string> columnStyles;
        const auto columnStyle = [&](double width) {
            const std::string key = Inches(width);
            if (!columnStyles.count(key)) {
                const std::string name = "co" + std::to_string(columnStyles.size() + 1);
                columnStyles[key] = name;
                pugi::xml_node properties =
                    AppendStyle(automatic, name, "table-column", "style:table-column-properties");
                properties.append_attribute("fo:break-before") = "auto";
                Set(properties, "style:column-width", key);
            }
            return columnStyles[key];
        };
        const int shownColumns = std::max({1, lastColumn, describedColumns});
        for (int c = 1; c <= shownColumns;) {
            int repeated = 1;
            while (c + repeated <= shownColumns && columns[c + repeated - 1] == columns[c - 1]) {
                ++repeated;
            }
            pugi::xml_node column = table.append_child("table:table-column");
            Set(column, "table:style-name", columnStyle(columns[c - 1].width));
            if (repeated > 1) {
                column.append_attribute("table:number-columns-repeated") = repeated;
            }
            if (columns[c - 1].hidden) {
                column.append_attribute("table:visibility") = "collapse";
            }
            Set(column, "table:default-cell-style-name",
                columns[c - 1].style.empty() ? "Default" : columns[c - 1].style);
            c += repeated;
        }

        // Rows: a set height is kept; the others fit their text, as the spreadsheet program
        // fits a row whose height the template left to it.
        const double defaultHeight = sheetFormat.attribute("defaultRowHeight")
                                         ? sheetFormat.attribute("defaultRowHeight").as_double()
                                         : 12.75;
        std::map<std::string, std::string> rowStyles;
        const auto rowStyle = [&](double points, bool fixed) {
            const std::string key = Inches(points / 72.0) + (fixed ? "f" : "");
            if (!rowStyles.count(key)) {
                const std::string name = "ro" + std::to_string(rowStyles.size() + 1);
                rowStyles[key] = name;
                pugi::xml_node properties =
                    AppendStyle(automatic, name, "table-row", "style:table-row-properties");
                Set(properties, "style:row-height", Inches(points / 72.0));
                properties.append_attribute("fo:break-before") = "auto";
                properties.append_attribute("style:use-optimal-row-height") =
                    fixed ? "false" : "true";
            }
            return rowStyles[key];
        };
        pugi::xml_node rowParent = table;
        for (int r = 1; r <= std::max(lastRow, 1); ++r) {
            if (r == titleFirst) {
                rowParent = table.append_child("table:table-header-rows");
            }
            const pugi::xml_node source = rows.count(r) ? rows[r] : pugi::xml_node();
            const bool fixed = source.attribute("customHeight").as_bool() && source.attribute("ht");
            pugi::xml_node row = rowParent.append_child("table:table-row");
            Set(row, "table:style-name",
                rowStyle(fixed ? source.attribute("ht").as_double() : defaultHeight, fixed));
            if (source.attribute("hidden").as_bool()) {
                row.append_attribute("table:visibility") = "collapse";
            }
            const auto& rowCells = cells[r];
            int lastInRow = rowCells.empty() ? 0 : rowCells.rbegin()->first;
            for (const auto& [at, range] : spans) {
                if (range.firstRow <= r && r <= range.lastRow) {
                    lastInRow = std::max(lastInRow, range.lastColumn);
                }
            }
            int empty = 0;
            const auto flushEmpty = [&] {
                if (empty > 0) {
                    pugi::xml_node cell = row.append_child("table:table-cell");
                    if (empty > 1) {
                        cell.append_attribute("table:number-columns-repeated") = empty;
                    }
                    empty = 0;
                }
            };
            for (int c = 1; c <= lastInRow; ++c) {
                const auto found = rowCells.find(c);
                const pugi::xml_node cell =
                    found == rowCells.end() ? pugi::xml_node() : found->second;
                const bool covered = coveredCells.count({r, c}) > 0;
                const auto span = spans.find({r, c});
                if (!cell && !covered && span == spans.end()) {
                    ++empty;
                    continue;
                }
                flushEmpty();
                appendCell(row, cell, {}, covered, span == spans.end() ? nullptr : &span->second);
            }
            flushEmpty();
            if (lastInRow == 0) {
                row.append_child("table:table-cell");
            }
            if (r == titleLast) {
                rowParent = table;
            }
        }

        std::set<unsigned> dataStyles;
        // The cell styles after the data styles they name.
        pugi::xml_document cellStyleList;
        pugi::xml_node styleList = cellStyleList.append_child("list");
        for (const unsigned format : usedFormats_) {
            appendCellStyle(styleList, format, dataStyles);
        }
        for (const unsigned id : dataStyles) {
            const std::string code =
                numberFormats_.count(id) ? numberFormats_[id] : BuiltInFormat(id);
            AppendDataStyle(automatic, "N" + std::to_string(id), *NumberFormatOf(code));
        }
        for (pugi::xml_node style : styleList.children()) {
            automatic.append_copy(style);
        }
        appendFaces(faceList);
        return Serialized(document);
    }

    void appendFaces(pugi::xml_node list) const {
        for (const std::string& face : faces_) {
            pugi::xml_node declaration = list.append_child("style:font-face");
            Set(declaration, "style:name", face);
            Set(declaration, "svg:font-family",
                face.find(' ') == std::string::npos ? face : "'" + face + "'");
        }
    }

    std::string stylesPart(const std::string& language) {
        pugi::xml_document document;
        pugi::xml_node root = DocumentRoot(document, "office:document-styles");
        pugi::xml_node faceList = root.append_child("office:font-face-decls");
        pugi::xml_node styles = root.append_child("office:styles");
        pugi::xml_node defaults = styles.append_child("style:default-style");
        defaults.append_attribute("style:family") = "table-cell";
        pugi::xml_node text = defaults.append_child("style:text-properties");
        AppendFontProperties(text, At(fonts_, 0), faces_);
        const std::string tongue = language.substr(0, language.find('-'));
        const std::string country =
            language.find('-') == std::string::npos ? "" : language.substr(language.find('-') + 1);
        Set(text, "fo:language", tongue);
        Set(text, "fo:country", country);
        pugi::xml_node plain = styles.append_child("style:style");
        plain.append_attribute("style:name") = "Default";
        plain.append_attribute("style:family") = "table-cell";

        pugi::xml_node automatic = root.append_child("office:automatic-styles");
        pugi::xml_node layout = automatic.append_child("style:page-layout");
        layout.append_attribute("style:name") = "pm1";
        pugi::xml_node page = layout.append_child("style:page-layout-properties");
        const pugi::xml_node setup = worksheet_.child("pageSetup");
        double width = 8.2681;
        double height = 11.6929;
        switch (setup.attribute("paperSize").as_int(9)) {
        case 1:
            width = 8.5;
            height = 11;
            break;
        case 5:
            width = 8.5;
            height = 14;
            break;
        case 8:
            width = 11.6929;
            height = 16.5354;
            break;
        case 11:
            width = 5.8268;
            height = 8.2681;
            break;
        default:
            break;
        }
        const bool landscape = std::string(setup.attribute("orientation").value()) == "landscape";
        if (landscape) {
            std::swap(width, height);
        }
        Set(page, "fo:page-width", Inches(width));
        Set(page, "fo:page-height", Inches(height));
        page.append_attribute("style:print-orientation") = landscape ? "landscape" : "portrait";
        const pugi::xml_node margins = worksheet_.child("pageMargins");
        const std::pair<const char*, const char*> sides[] = {{"top", "fo:margin-top"},
                                                             {"bottom", "fo:margin-bottom"},
                                                             {"left", "fo:margin-left"},
                                                             {"right", "fo:margin-right"}};
        for (const auto& [side, attribute] : sides) {
            const double fallback =
                std::string(side) == "top" || std::string(side) == "bottom" ? 0.75 : 0.7;
            Set(page, attribute, Inches(margins.attribute(side).as_double(fallback)));
        }
        page.append_attribute("style:print-page-order") =
            std::string(setup.attribute("pageOrder").value()) == "overThenDown" ? "ltr" : "ttb";
        const bool fit =
            worksheet_.child("sheetPr").child("pageSetUpPr").attribute("fitToPage").as_bool();
        if (fit) {
            Set(page, "style:scale-to-X", std::to_string(setup.attribute("fitToWidth").as_int(1)));
            Set(page, "style:scale-to-Y", std::to_string(setup.attribute("fitToHeight").as_int(1)));
        } else if (setup.attribute("scale")) {
            Set(page, "style:scale-to", std::to_string(setup.attribute("scale").as_int()) + "%");
        }
        const pugi::xml_node options = worksheet_.child("printOptions");
        const bool across = options.attribute("horizontalCentered").as_bool();
        const bool down = options.attribute("verticalCentered").as_bool();
        page.append_attribute("style:table-centering") = across && down ? "both"
                                                         : across       ? "horizontal"
                                                         : down         ? "vertical"
                                                                        : "none";
        page.append_attribute("style:writing-mode") = "lr-tb";
        std::string printed = "charts drawings objects zero-values";
        if (options.attribute("gridLines").as_bool()) {
            printed += " grid";
        }
        if (options.attribute("headings").as_bool()) {
            printed += " headers";
        }
        Set(page, "style:print", printed);

        const pugi::xml_node headerFooter = worksheet_.child("headerFooter");
        const std::string header = headerFooter.child("oddHeader").text().get();
        const std::string footer = headerFooter.child("oddFooter").text().get();
        // The header and the footer stand inside the page margins, as the workbook's do.
        const auto headerSpace = [&](const std::string& codes, const char* element,
                                     const char* edge, const char* margin) {
            pugi::xml_node properties =
                layout.append_child(element).append_child("style:header-footer-properties");
            if (codes.empty()) {
                return;
            }
            const double at = margins.attribute(margin).as_double(0.3);
            const double pageMargin = margins.attribute(edge).as_double(0.75);
            Set(properties, "fo:min-height", Inches(std::max(0.1, pageMargin - at)));
            Set(properties, std::string(edge) == "top" ? "fo:margin-bottom" : "fo:margin-top",
                Inches(0.1));
        };
        headerSpace(header, "style:header-style", "top", "header");
        headerSpace(footer, "style:footer-style", "bottom", "footer");
        if (!header.empty()) {
            page.attribute("fo:margin-top")
                .set_value(Inches(margins.attribute("header").as_double(0.3)).c_str());
        }
        if (!footer.empty()) {
            page.attribute("fo:margin-bottom")
                .set_value(Inches(margins.attribute("footer").as_double(0.3)).c_str());
        }

        pugi::xml_node master =
            root.append_child("office:master-styles").append_child("style:master-page");
        Set(master, "style:name", OpenDocumentPageStyleName);
        Set(master, "style:display-name", OpenDocumentPageStyleName);
        master.append_attribute("style:page-layout-name") = "pm1";
        AppendHeaderFooter(master, "style:header", header);
        AppendHeaderFooter(master, "style:footer", footer);
        appendFaces(faceList);
        return Serialized(document);
    }

    static std::string metaPart(const std::string& language) {
        pugi::xml_document document;
        pugi::xml_node meta =
            DocumentRoot(document, "office:document-meta").append_child("office:meta");
        meta.append_child("meta:generator").text().set("tabelix");
        meta.append_child("dc:language").text().set(language.c_str());
        return Serialized(document);
    }

    static std::string manifestPart(const std::string& mediaType) {
        pugi::xml_document document;
        pugi::xml_node root = document.append_child("manifest:manifest");
        root.append_attribute("xmlns:manifest") =
            "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
        root.append_attribute("manifest:version") = "1.3";
        const std::pair<const char*, std::string> entries[] = {{"/", mediaType},
                                                               {"content.xml", "text/xml"},
                                                               {"styles.xml", "text/xml"},
                                                               {"meta.xml", "text/xml"}};
        for (const auto& [path, type] : entries) {
            pugi::xml_node entry = root.append_child("manifest:file-entry");
            entry.append_attribute("manifest:full-path") = path;
            if (std::string(path) == "/") {
                entry.append_attribute("manifest:version") = "1.3";
            }
            Set(entry, "manifest:media-type", type);
        }
        return Serialized(document);
    }
};

} // namespace

PackageParts OpenDocumentParts(const TOoxmlSheet& sheet, const std::string& mediaType,
                               const std::string& language) {
    return TConversion(sheet).parts(mediaType, language);
}
