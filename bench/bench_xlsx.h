#pragma once
// A one-sheet .xlsx of rows of values for the benchmarks' spreadsheet steps
// (shared strings, no styles), written through writeBenchWorkbook.
#include "bench/bench_workbook.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

// A one-sheet .xlsx of the rows given: a QString cell is a shared string,
// a number a number, an invalid QVariant no cell. A text stands once among
// the shared strings, however many cells hold it.
inline bool writeXlsx(const QString& path, const QList<QVariantList>& rows)
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    QByteArray strings = "<sst xmlns=\"" + main + "\">";
    QHash<QString, int> shared;
    QByteArray sheet = "<worksheet xmlns=\"" + main + "\"><sheetData>";
    for (int r = 1; r <= rows.size(); ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\">";
        const QVariantList& cells = rows[r - 1];
        for (int c = 0; c < cells.size(); ++c) {
            const QVariant& v = cells[c];
            if (!v.isValid()) continue;
            const QByteArray ref = QByteArray(1, char('A' + c % 26)).prepend(c >= 26 ? QByteArray(1, char('A' + c / 26 - 1)) : QByteArray()) + n;
            if (v.typeId() == QMetaType::QString) {
                auto it = shared.constFind(v.toString());
                if (it == shared.constEnd()) {
                    it = shared.insert(v.toString(), int(shared.size()));
                    strings += "<si><t>" + v.toString().toHtmlEscaped().toUtf8() + "</t></si>";
                }
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(it.value()) + "</v></c>";
            } else {
                sheet += "<c r=\"" + ref + "\"><v>" + v.toString().toUtf8() + "</v></c>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    strings += "</sst>";
    return writeBenchWorkbook(path, sheet, strings);
}
