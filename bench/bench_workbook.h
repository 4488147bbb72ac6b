/*
 * Packs an .xlsx, which is a zip of XML parts, from XML that the caller has already built. The
 * relationship and workbook parts are made here, while the sheet and the shared strings go in byte
 * for byte, so escaping them is the caller's job. The result is false when the archive cannot be
 * opened or its closing fails.
 */
#pragma once
// A workbook of one sheet ("Hoja1") written for the sheet benchmarks: the
// sheet part given whole and, when given, a shared strings part.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <zip.h>

inline bool writeBenchWorkbook(const QString& path, const QByteArray& sheet, const QByteArray& sharedStrings = {})
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // A reader follows ids from part to part: the root relationships lead to xl/workbook.xml,
    // whose r:id "r1" leads to sheet1.xml. Ids count per .rels part, so "r1" can stand in both.
    QList<QPair<QByteArray, QByteArray>> parts = {
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"r1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                       "<Relationship Id=\"r1\" Type=\"" + rel + "/worksheet\" Target=\"sheet1.xml\"/>"
                                       + (sharedStrings.isEmpty() ? QByteArray()
                                                                  : "<Relationship Id=\"r2\" Type=\"" + rel
                                                                        + "/sharedStrings\" Target=\"sharedStrings.xml\"/>")
                                       + "</Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>"
                            "<sheet name=\"Hoja1\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/sheet1.xml", sheet},
    };
    if (!sharedStrings.isEmpty()) parts.append({"xl/sharedStrings.xml", sharedStrings});
    int err = 0;
    // ZIP_TRUNCATE drops what an existing file held, so no part of an earlier workbook stays.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    // The last argument 0 leaves each buffer owned by its QByteArray; libzip must not free it.
    for (const auto& [name, data] : parts)
        zip_file_add(z, name.constData(), zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0),
                     ZIP_FL_OVERWRITE);
    return zip_close(z) == 0;     // the buffers are read here, while parts still holds them
}
