#!/usr/bin/python3
"""Writes the spreadsheet benchmark's supplier price list: a row count of
rows (50,000 by default) of six columns, a code text "PR-000001", a
description with accents and a dash, a price (format 0.00), units (an
integer), a date (format dd/mm/yyyy) and a numeric code (format 00000), which
makes about two distinct shared strings a row. It is written as
lista_<rows>.xlsx (parts written as a spreadsheet application writes them:
shared strings, styles with the formats) and lista_<rows>.xls (xlwt, BIFF8,
in sheets of 50,000 rows) into the folder given. With --reference it then
times python3-openpyxl in read-only mode (and xlrd) reading every cell of them.

    sheet_bench_files.py FOLDER [--rows N] [--reference]

Run by sheet_bench and sheet_pairs.py; needs Debian's python3-openpyxl,
python3-xlwt, python3-xlrd.
"""

import datetime
import os
import random
import sys
import time
import zipfile
from xml.sax.saxutils import escape

ROWS = 50000
XLS_SHEET_ROWS = 50000
HEAD = ["Código", "Descripción", "Precio", "Unidades", "Fecha", "Código numérico"]
WORDS = ("Aceite Arroz Azúcar Café Fideos Galletitas Harina Jabón Leche Mate Polenta "
         "Sal Té Vinagre Yerba Atún Arvejas Choclo Durazno Lentejas Mayonesa Mostaza").split()
BRANDS = "Ñandú Cóndor Andina Pampa Serrana Litoral Patagonia Cuyana".split()
EPOCH = datetime.date(1899, 12, 30)


def rows(count):
    rnd = random.Random(4711)
    for i in range(1, count + 1):
        code = "PR-%06d" % i
        desc = "%s %s – %d g n.º %d" % (rnd.choice(WORDS), rnd.choice(BRANDS), rnd.choice((250, 500, 1000)), i)
        price = round(rnd.uniform(50, 25000), 2)
        units = rnd.choice((6, 10, 12, 20, 24, 48))
        day = datetime.date(2024, 1, 1) + datetime.timedelta(days=rnd.randrange(730))
        yield [code, desc, price, units, day, rnd.randrange(1, 99999)]


def col_name(c):
    return "ABCDEF"[c]


def write_xlsx(path, count):
    strings, index = [], {}

    def sst(s):
        if s not in index:
            index[s] = len(strings)
            strings.append(s)
        return index[s]

    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
           '<dimension ref="A1:F%d"/><sheetViews><sheetView workbookViewId="0">'
           '<selection activeCell="A1" sqref="A1"/></sheetView></sheetViews><sheetData>' % (count + 1)]
    out.append('<row r="1">' + "".join('<c r="%s1" t="s"><v>%d</v></c>' % (col_name(c), sst(h))
                                       for c, h in enumerate(HEAD)) + "</row>")
    styles = {2: ' s="2"', 4: ' s="3"', 5: ' s="1"'}
    for r, row in enumerate(rows(count), start=2):
        cells = []
        for c, v in enumerate(row):
            ref = "%s%d" % (col_name(c), r)
            if isinstance(v, str):
                cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, sst(v)))
            else:
                if isinstance(v, datetime.date):
                    v = (v - EPOCH).days
                cells.append('<c r="%s"%s><v>%r</v></c>' % (ref, styles.get(c, ""), v))
        out.append('<row r="%d">%s</row>' % (r, "".join(cells)))
    out.append("</sheetData></worksheet>")

    shared = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">'
              % (len(strings), len(strings))]
    shared += ["<si><t>%s</t></si>" % escape(s) for s in strings]
    shared.append("</sst>")

    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%sofficeDocument" Target="xl/workbook.xml"/></Relationships>' % rel,
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%sworksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="%ssharedStrings" Target="sharedStrings.xml"/>'
            '<Relationship Id="rId3" Type="%sstyles" Target="styles.xml"/></Relationships>' % (rel, rel, rel),
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<bookViews><workbookView activeTab="0"/></bookViews>'
            '<sheets><sheet name="Lista" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/styles.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<numFmts count="2"><numFmt numFmtId="164" formatCode="00000"/>'
            '<numFmt numFmtId="165" formatCode="dd/mm/yyyy"/></numFmts>'
            '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
            '<fills count="1"><fill><patternFill/></fill></fills>'
            '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
            '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
            '<xf numFmtId="2" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
            '<xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
            '</styleSheet>',
        "xl/sharedStrings.xml": "".join(shared),
        "xl/worksheets/sheet1.xml": "".join(out),
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))


def write_xls(path, count):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    code = xlwt.easyxf(num_format_str="00000")
    price = xlwt.easyxf(num_format_str="0.00")
    date = xlwt.easyxf(num_format_str="dd/mm/yyyy")
    styles = {2: price, 4: date, 5: code}
    ws, r = None, 0
    for i, row in enumerate(rows(count)):
        if i % XLS_SHEET_ROWS == 0:
            ws = wb.add_sheet("Lista %d" % (i // XLS_SHEET_ROWS + 1))
            for c, h in enumerate(HEAD):
                ws.write(0, c, h)
            r = 1
        for c, v in enumerate(row):
            ws.write(r, c, v, styles.get(c, xlwt.Style.default_style))
        r += 1
    wb.save(path)


def read_openpyxl(path):
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=True)
    n = 0
    for ws in wb.worksheets:
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is not None:
                    n += len(str(cell.value)) + len(cell.number_format)
    wb.close()
    return n


def read_xlrd(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    n = 0
    for sh in book.sheets():
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype != xlrd.XL_CELL_EMPTY:
                    fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                    n += len(str(cell.value)) + len(fmt)
    return n


def reference(folder, count):
    for name, read in (("lista_%d.xlsx" % count, read_openpyxl), ("lista_%d.xls" % count, read_xlrd)):
        best = None
        for _ in range(3):
            t = time.perf_counter()
            n = read(os.path.join(folder, name))
            best = min(best or 1e9, time.perf_counter() - t)
        print("%s %s: %.3f s (%d characters)" % (read.__name__, name, best, n))


def main():
    folder = sys.argv[1]
    count = ROWS
    if "--rows" in sys.argv:
        count = int(sys.argv[sys.argv.index("--rows") + 1])
    if "--read-openpyxl" in sys.argv:
        print(read_openpyxl(folder))
        return
    if "--read-xlrd" in sys.argv:
        print(read_xlrd(folder))
        return
    write_xlsx(os.path.join(folder, "lista_%d.xlsx" % count), count)
    write_xls(os.path.join(folder, "lista_%d.xls" % count), count)
    if "--reference" in sys.argv:
        reference(folder, count)


if __name__ == "__main__":
    main()
