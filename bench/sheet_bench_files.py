#!/usr/bin/python3
"""Writes the spreadsheet benchmark's supplier price list, 50,000 rows of six
columns (code, description, price, box quantity text, units per box, VAT), as
lista.xlsx (parts written as a spreadsheet application writes them: shared
strings, styles with a custom code format) and lista.xls (xlwt, BIFF8), into
the folder given. With --reference it then times python3-openpyxl in
read-only mode (and xlrd) reading every cell of them.

Run by sheet_bench; needs Debian's python3-openpyxl, python3-xlwt, python3-xlrd.
"""

import os
import random
import sys
import time
import zipfile
from xml.sax.saxutils import escape

ROWS = 50000
HEAD = ["Código", "Descripción", "Precio", "Bulto", "Unidades", "IVA"]
WORDS = ("Aceite Arroz Azúcar Café Fideos Galletitas Harina Jabón Leche Mate Polenta "
         "Sal Té Vinagre Yerba Atún Arvejas Choclo Durazno Lentejas Mayonesa Mostaza").split()
BRANDS = "Ñandú Cóndor Andina Pampa Serrana Litoral Patagonia Cuyana".split()


def rows():
    rnd = random.Random(4711)
    for i in range(1, ROWS + 1):
        units = rnd.choice((6, 10, 12, 20, 24, 48))
        code = 10000 + i if i % 2 else "A-%05d" % i        # half numeric, half text codes
        desc = "%s %s %d g x %d" % (rnd.choice(WORDS), rnd.choice(BRANDS), rnd.choice((250, 500, 1000)), i % 97)
        price = round(rnd.uniform(50, 25000), 2)
        yield [code, desc, price, "caja x %d" % units, units, rnd.choice((21.0, 10.5))]


def col_name(c):
    return "ABCDEF"[c]


def write_xlsx(path):
    strings, index = [], {}

    def sst(s):
        if s not in index:
            index[s] = len(strings)
            strings.append(s)
        return index[s]

    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
           '<dimension ref="A1:F%d"/><sheetViews><sheetView workbookViewId="0">'
           '<selection activeCell="A1" sqref="A1"/></sheetView></sheetViews><sheetData>' % (ROWS + 1)]
    out.append('<row r="1">' + "".join('<c r="%s1" t="s"><v>%d</v></c>' % (col_name(c), sst(h))
                                       for c, h in enumerate(HEAD)) + "</row>")
    for r, row in enumerate(rows(), start=2):
        cells = []
        for c, v in enumerate(row):
            ref = "%s%d" % (col_name(c), r)
            if isinstance(v, str):
                cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, sst(v)))
            else:
                style = ' s="1"' if c == 0 else (' s="2"' if c == 2 else "")
                cells.append('<c r="%s"%s><v>%r</v></c>' % (ref, style, v))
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
            '<numFmts count="1"><numFmt numFmtId="164" formatCode="00000"/></numFmts>'
            '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
            '<fills count="1"><fill><patternFill/></fill></fills>'
            '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
            '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
            '<xf numFmtId="2" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
            '</styleSheet>',
        "xl/sharedStrings.xml": "".join(shared),
        "xl/worksheets/sheet1.xml": "".join(out),
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))


def write_xls(path):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Lista")
    code = xlwt.easyxf(num_format_str="00000")
    price = xlwt.easyxf(num_format_str="0.00")
    for c, h in enumerate(HEAD):
        ws.write(0, c, h)
    for r, row in enumerate(rows(), start=1):
        for c, v in enumerate(row):
            style = code if c == 0 and not isinstance(v, str) else (price if c == 2 else xlwt.Style.default_style)
            ws.write(r, c, v, style)
    wb.save(path)


def reference(folder):
    import openpyxl
    import xlrd
    for name in ("lista.xlsx",):
        best = None
        for _ in range(3):
            t = time.perf_counter()
            wb = openpyxl.load_workbook(os.path.join(folder, name), read_only=True, data_only=True)
            n = sum(1 for row in wb.active.iter_rows(values_only=True) for v in row if v is not None)
            wb.close()
            best = min(best or 1e9, time.perf_counter() - t)
        print("openpyxl read-only %s: %.3f s for %d values" % (name, best, n))
    best = None
    for _ in range(3):
        t = time.perf_counter()
        book = xlrd.open_workbook(os.path.join(folder, "lista.xls"))
        sh = book.sheet_by_index(0)
        n = sum(1 for r in range(sh.nrows) for v in sh.row_values(r) if v != "")
        best = min(best or 1e9, time.perf_counter() - t)
    print("xlrd lista.xls: %.3f s for %d values" % (best, n))


def main():
    folder = sys.argv[1]
    write_xlsx(os.path.join(folder, "lista.xlsx"))
    write_xls(os.path.join(folder, "lista.xls"))
    if "--reference" in sys.argv:
        reference(folder)


if __name__ == "__main__":
    main()
