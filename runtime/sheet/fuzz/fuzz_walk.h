#pragma once
// Opens the input as a workbook and reads what the imports read of it: every
// sheet's used range, cells along it, the active cell and its current region.

#include "runtime/sheet/workbook.h"

#include <cstddef>
#include <cstdint>

inline void walkWorkbook(const std::uint8_t* data, std::size_t size)
{
    using namespace rt::sheet;
    const Workbook wb = Workbook::openData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!wb.isOpen()) {
        if (wb.error().isEmpty()) __builtin_trap();
        return;
    }
    wb.sheet(wb.activeSheet()).name();
    for (int s = 1; s <= wb.sheetCount(); ++s) {
        const Sheet sh = wb.sheet(s);
        const CellRange r = sh.usedRange();
        int reads = 0;
        for (int y = r.firstRow; y <= r.lastRow && reads < 4096; ++y)
            for (int x = r.firstColumn; x <= r.lastColumn && reads < 4096; ++x, ++reads) {
                const Cell c = sh.cell(y, x);
                c.text();
                c.numberFormat();
            }
        const CellAddress a = sh.activeCell();
        const CellRange region = sh.currentRegion(a.row, a.column);
        if (qint64(region.rowCount()) * region.columnCount() <= 100000) sh.currentRegionText(a.row, a.column);
        sh.currentRegion(r.lastRow, r.lastColumn);
    }
}
