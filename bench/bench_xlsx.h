#pragma once
// A one-sheet .xlsx written for the benchmarks' spreadsheet steps: its parts
// as a spreadsheet application writes them (shared strings, no styles).
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <zip.h>

// A one-sheet .xlsx of the rows given: a QString cell is a shared string,
// a number a number, an invalid QVariant no cell. A text stands once among
// the shared strings, however many cells hold it.
inline bool writeXlsx(const QString& path, const QList<QVariantList>& rows)
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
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
    const QList<QPair<QByteArray, QByteArray>> parts = {
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"r1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                       "<Relationship Id=\"r1\" Type=\"" + rel + "/worksheet\" Target=\"sheet1.xml\"/>"
                                       "<Relationship Id=\"r2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                       "</Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>"
                            "<sheet name=\"Hoja1\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/sheet1.xml", sheet},
        {"xl/sharedStrings.xml", strings},
    };
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const auto& [name, data] : parts)
        zip_file_add(z, name.constData(), zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0),
                     ZIP_FL_OVERWRITE);
    return zip_close(z) == 0;
}
