#!/usr/bin/python3
"""Prints the first sheet of a workbook as JSON, read with openpyxl (not the program's code):
{"sheet": title, "cells": {"A9": {"type": "s"|"n", "value": ..., "format": ...}},
 "borders": {"A13": "LRTB"}, "merged": ["A2:C2"]} -- a cell is listed when it has a value; borders give the
sides drawn with a thin line."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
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
json.dump({"sheet": sheet.title, "cells": cells, "borders": borders, "merged": merged},
          sys.stdout,
          ensure_ascii=False)
