#!/usr/bin/python3
"""Prints the first sheet of a workbook as JSON, read with openpyxl (.xlsx) or with the standard
library's XML parser (.ods), not with the program's code:
{"sheet": title, "cells": {"A9": {"type": "s"|"n", "value": ..., "format": ...}},
 "borders": {"A13": "LRTB"}, "merged": ["A2:C2"], "pageStyle": name} -- a cell is listed when it
has a value; borders give the sides drawn with a thin line; pageStyle is the page style of an
OpenDocument sheet."""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ElementTree


def column_letters(column):
    letters = ""
    while column > 0:
        column, rest = divmod(column - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    cells = {}
    borders = {}
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None:
                kind = "s" if isinstance(cell.value, str) else "n"
                cells[cell.coordinate] = {
                    "type": kind,
                    "value": cell.value,
                    "format": cell.number_format,
                }
            sides = ""
            for letter, side in (("L", cell.border.left), ("R", cell.border.right),
                                 ("T", cell.border.top), ("B", cell.border.bottom)):
                if side is not None and side.style == "thin":
                    sides += letter
            if sides:
                borders[cell.coordinate] = sides
    merged = sorted(str(cells_range) for cells_range in sheet.merged_cells.ranges)
    return {"sheet": sheet.title, "cells": cells, "borders": borders, "merged": merged}


NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def paragraph_text(element):
    text = element.text or ""
    for child in element:
        if child.tag == q("text:s"):
            text += " " * int(child.get(q("text:c"), "1"))
        elif child.tag == q("text:tab"):
            text += "\t"
        elif child.tag == q("text:line-break"):
            text += "\n"
        else:
            text += paragraph_text(child)
        text += child.tail or ""
    return text


def format_code(style):
    """The number format of a data style in the workbook's notation: "0.0000", "General"."""
    if style is None:
        return "General"
    if style.tag == q("number:text-style"):
        return "@"
    number = style.find(q("number:number"))
    if number is None:
        return "General"
    decimals = int(number.get(q("number:min-decimal-places"),
                              number.get(q("number:decimal-places"), "0")))
    most = int(number.get(q("number:decimal-places"), str(decimals)))
    whole = "0" * int(number.get(q("number:min-integer-digits"), "1")) or "#"
    if number.get(q("number:grouping")) == "true":
        whole = "#,##" + whole if len(whole) == 1 else whole
    code = whole + ("." + "0" * decimals + "#" * (most - decimals) if most else "")
    if style.tag == q("number:percentage-style"):
        code += "%"
    return code


def read_ods(path):
    with zipfile.ZipFile(path) as package:
        content = ElementTree.fromstring(package.read("content.xml"))
        styles = ElementTree.fromstring(package.read("styles.xml"))
    data_styles = {}
    cell_styles = {}
    for root in (styles, content):
        for section in (root.find(q("office:styles")), root.find(q("office:automatic-styles"))):
            if section is None:
                continue
            for style in section:
                name = style.get(q("style:name"))
                if style.tag.startswith("{%s}" % NS["number"]):
                    data_styles[name] = style
                elif style.tag == q("style:style") and style.get(q("style:family")) == "table-cell":
                    cell_styles[name] = style

    def sides_of(style_name):
        style = cell_styles.get(style_name)
        if style is None:
            return ""
        properties = style.find(q("style:table-cell-properties"))
        if properties is None:
            return ""
        sides = ""
        for letter, side in (("L", "left"), ("R", "right"), ("T", "top"), ("B", "bottom")):
            line = properties.get(q("fo:border-" + side), properties.get(q("fo:border"), "none"))
            # a thin line: solid, at most one point wide
            match = re.match(r"([\d.]+)(pt|in|cm|mm)\s+solid", line)
            if match:
                points = float(match.group(1)) * {"pt": 1, "in": 72, "cm": 72 / 2.54,
                                                  "mm": 72 / 25.4}[match.group(2)]
                if points <= 1.0:
                    sides += letter
        return sides

    table = content.find(q("office:body")).find(q("office:spreadsheet")).find(q("table:table"))
    table_style = table.get(q("table:style-name"))
    page_style = None
    for style in content.find(q("office:automatic-styles")):
        if style.get(q("style:name")) == table_style and style.get(q("style:family")) == "table":
            page_style = style.get(q("style:master-page-name"))
    column_styles = []
    for column in table.iter(q("table:table-column")):
        repeated = int(column.get(q("table:number-columns-repeated"), "1"))
        column_styles += [column.get(q("table:default-cell-style-name"))] * min(repeated, 1024)

    rows = []
    for element in table.iter():
        if element.tag == q("table:table-row"):
            repeated = int(element.get(q("table:number-rows-repeated"), "1"))
            rows += [element] * min(repeated, 100000)
    cells = {}
    borders = {}
    merged = []
    for row_number, row in enumerate(rows, start=1):
        column = 0
        for cell in row:
            if cell.tag not in (q("table:table-cell"), q("table:covered-table-cell")):
                continue
            repeated = int(cell.get(q("table:number-columns-repeated"), "1"))
            for _ in range(min(repeated, 1024)):
                column += 1
                reference = column_letters(column) + str(row_number)
                style_name = cell.get(q("table:style-name"))
                if style_name is None and column <= len(column_styles):
                    style_name = column_styles[column - 1]
                sides = sides_of(style_name)
                if sides:
                    borders[reference] = sides
                across = int(cell.get(q("table:number-columns-spanned"), "1"))
                down = int(cell.get(q("table:number-rows-spanned"), "1"))
                if across > 1 or down > 1:
                    merged.append(reference + ":" + column_letters(column + across - 1) +
                                  str(row_number + down - 1))
                kind = cell.get(q("office:value-type"))
                if cell.tag != q("table:table-cell") or kind is None:
                    continue
                style = cell_styles.get(style_name)
                data_style = data_styles.get(
                    style.get(q("style:data-style-name")) if style is not None else None)
                if kind in ("float", "percentage", "currency"):
                    raw = cell.get(q("office:value"))
                    value = float(raw)
                    if re.fullmatch(r"-?\d+", raw):
                        value = int(raw)
                    cells[reference] = {"type": "n", "value": value,
                                        "format": format_code(data_style)}
                else:
                    text = "\n".join(paragraph_text(p) for p in cell.findall(q("text:p")))
                    cells[reference] = {"type": "s", "value": text,
                                        "format": format_code(data_style)}
    return {"sheet": table.get(q("table:name")), "cells": cells, "borders": borders,
            "merged": sorted(merged), "pageStyle": page_style}


path = sys.argv[1]
contents = read_ods(path) if path.lower().endswith((".ods", ".ots")) else read_xlsx(path)
json.dump(contents, sys.stdout, ensure_ascii=False)
