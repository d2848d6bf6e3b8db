"""Reads an .xls file with xlrd (an independent reader) and prints what it found as JSON."""
import json
import sys

import xlrd


def describe(book, sheet, r, c):
    cell = sheet.cell(r, c)
    xf = book.xf_list[cell.xf_index]
    font = book.font_list[xf.font_index]
    fmt = book.format_map[xf.format_key].format_str
    fill = None
    if xf.background.fill_pattern == 1:
        fill = book.colour_map.get(xf.background.pattern_colour_index)
    colour = book.colour_map.get(font.colour_index) if font.colour_index != 0x7FFF else None
    return {"type": cell.ctype, "value": cell.value, "format": fmt, "bold": bool(font.bold),
            "fill": list(fill) if fill else None, "color": list(colour) if colour else None}


def main(path, wanted):
    """Every cell, or only the cells named "row:col" after the path (for big files)."""
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    out = {"sheet": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols, "frozen": sheet.horz_split_pos,
           "cells": [], "widths": {}, "outline": {},
           "sheets": [[s.name, s.nrows] for s in book.sheets()]}
    if wanted:
        out["picked"] = {}
        for wanted_cell in wanted:
            parts = [int(x) for x in wanted_cell.split(":")]
            # "row:col" in the first sheet, or "sheet:row:col"
            where = book.sheet_by_index(parts[0]) if len(parts) == 3 else sheet
            r, c = parts[-2], parts[-1]
            out["picked"][wanted_cell] = describe(book, where, r, c)
    else:
        for r in range(sheet.nrows):
            out["cells"].append([describe(book, sheet, r, c) for c in range(sheet.ncols)])
    for r in range(sheet.nrows):
        info = sheet.rowinfo_map.get(r)
        out["outline"][r] = info.outline_level if info else 0
    for c, info in sheet.colinfo_map.items():
        out["widths"][c] = info.width
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
