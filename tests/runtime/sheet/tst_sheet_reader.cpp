// The spreadsheet reader over fixtures from four generators (openpyxl, xlwt,
// libxlsxwriter and parts written by hand), checked against what the
// reference readers found in them and against the cases that matter to the
// imports: codes with leading zeros, apostrophes, dates, used ranges that
// start below row 1, the saved active cell and its current region, and files
// that are no readable workbook.

#include "runtime/sheet/workbook.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

using namespace rt::sheet;

namespace QTest {
// QCOMPARE prints a failing range through this, so CellRange{3, 2, 6, 5} shows as R3C2:R6C5.
// QtTest releases the text with delete[], which is why it comes from qstrdup. The specialisation
// must stand before the first QCOMPARE of a CellRange, or that call would already have used the
// general template.
template <> char* toString(const CellRange& r)
{
    return qstrdup(QStringLiteral("R%1C%2:R%3C%4").arg(r.firstRow).arg(r.firstColumn).arg(r.lastRow).arg(r.lastColumn).toUtf8());
}
// Row comes first here, so the cell a user knows as C5 prints as R5C3.
template <> char* toString(const CellAddress& a)
{
    return qstrdup(QStringLiteral("R%1C%2").arg(a.row).arg(a.column).toUtf8());
}
} // namespace QTest

namespace {

// An empty name gives the folder of the fixtures itself. matchesReferenceReaders_data lists that
// folder, and the "a folder" case of unreadableFiles opens it as if it were a workbook.
QString fixture(const QString& name)
{
    return QStringLiteral(MOLVEK_FIXTURES_DIR "/sheets/") + name;
}

// The words are compared with the kinds written in the .expected.json files, so renaming one here
// breaks matchesReferenceReaders for each cell of that kind. With no default label a compiler can
// warn when CellKind gains a value; until it is added, such a cell gets a null name that matches
// none of the words.
QString kindName(CellKind k)
{
    switch (k) {
    case CellKind::Empty: return QStringLiteral("Empty");
    case CellKind::Number: return QStringLiteral("Number");
    case CellKind::Text: return QStringLiteral("Text");
    case CellKind::Date: return QStringLiteral("Date");
    }
    return QString();
}

// A workbook of one sheet from its sheetData and, when given, its shared
// strings part, written to a file in dir.
Workbook workbookOf(const QTemporaryDir& dir, const QByteArray& sheetData, const QByteArray& sharedStrings = {},
                    const QByteArray& wholeSheet = {})
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The smallest chain that leads to a sheet: the package relationships name the workbook, the
    // workbook names its sheet by r1, and the workbook's relationships resolve r1 to sheet.xml. A
    // given wholeSheet replaces the complete sheet part and sheetData is then ignored. The
    // relationship r2 to strings.xml is written even when that part is not.
    QList<QPair<QByteArray, QByteArray>> parts = {
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"r1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                       "<Relationship Id=\"r1\" Type=\"" + rel + "/worksheet\" Target=\"sheet.xml\"/>"
                                       "<Relationship Id=\"r2\" Type=\"" + rel + "/sharedStrings\" Target=\"strings.xml\"/>"
                                       "</Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>"
                            "<sheet name=\"H\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/sheet.xml", wholeSheet.isEmpty() ? "<worksheet xmlns=\"" + main + "\"><sheetData>" + sheetData
                                                  + "</sheetData></worksheet>"
                                            : wholeSheet},
    };
    // Without shared strings no strings.xml is added, which leaves r2 pointing at nothing. The "no
    // table at all" case of stringIndexBeyondTheTableIsUnreadable depends on that.
    if (!sharedStrings.isEmpty()) parts.append({"xl/strings.xml", "<sst xmlns=\"" + main + "\">" + sharedStrings + "</sst>"});
    // The name is fixed, so a second call with the same dir overwrites the first workbook's file.
    // Each test that calls this makes its own directory for each data row.
    const QString path = dir.filePath(QStringLiteral("libro.xlsx"));
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return Workbook();
    // With 0 as its last argument zip_source_buffer neither copies nor frees the bytes, and they
    // are read only when zip_close writes the archive. The list of parts must therefore outlive
    // that call.
    for (const auto& [name, data] : parts)
        zip_file_add(z, name.constData(), zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0),
                     ZIP_FL_OVERWRITE);
    zip_close(z);
    // The file goes away with dir, so callers declare the directory before the workbook and keep
    // it for as long as they read.
    return Workbook::open(path);
}

// A failure is only logged here and the closed workbook is returned, so the caller still has to
// check isOpen() or compare something a closed workbook cannot give. Tests that expect a refusal
// call Workbook::open themselves, which keeps their errors out of the log.
Workbook openFixture(const QString& name)
{
    Workbook wb = Workbook::open(fixture(name));
    if (!wb.isOpen()) qWarning() << name << wb.error();
    return wb;
}

} // namespace

// QtTest runs the private slots in the order declared here and pairs each test with the slot of
// the same name ending in _data: that one fills the table, then the test runs once for each row.
// outsideReadsAreEmpty has no table and runs once. A new test has to be declared here to run at
// all, and Q_OBJECT in a .cpp file needs the .moc include at its end.
class TestSheetReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesReferenceReaders_data();
    void matchesReferenceReaders();
    void cellValues_data();
    void cellValues();
    void usedRange_data();
    void usedRange();
    void activeSheetAndCell_data();
    void activeSheetAndCell();
    void currentRegion_data();
    void currentRegion();
    void unreadableFiles_data();
    void unreadableFiles();
    void damagedCopiesNeverCrash_data();
    void damagedCopiesNeverCrash();
    void rootEntryWithSiblingsIsDamaged_data();
    void rootEntryWithSiblingsIsDamaged();
    void outsideReadsAreEmpty();
    void bigSheet_data();
    void bigSheet();
    void longTextsAreCutAtTheCellLimit_data();
    void longTextsAreCutAtTheCellLimit();
    void markupReadsAsXmlDefinesIt_data();
    void markupReadsAsXmlDefinesIt();
    void stringIndexBeyondTheTableIsUnreadable_data();
    void stringIndexBeyondTheTableIsUnreadable();
    void placesBeyondTheSheetLimitsAreUnreadable_data();
    void placesBeyondTheSheetLimitsAreUnreadable();
    void xlsColumnBeyondTheSheetLimitsIsUnreadable_data();
    void xlsColumnBeyondTheSheetLimitsIsUnreadable();
};

// Every cell of every fixture as openpyxl or xlrd read it (make_fixtures.py
// wrote their findings next to the fixtures).
void TestSheetReader::matchesReferenceReaders_data()
{
    QTest::addColumn<QString>("name");
    // The list comes from the folder, so a new fixture joins the test as soon as its
    // .expected.json lies beside it. The minimum below catches a wrong path, which would give an
    // empty list and a test that compares nothing.
    const QStringList refs = QDir(fixture(QString())).entryList({QStringLiteral("*.expected.json")}, QDir::Files);
    QVERIFY(refs.size() >= 7);
    for (const QString& r : refs) {
        // Only the suffix is cut, so "valores.xlsx.expected.json" becomes "valores.xlsx" and a
        // .xls of the same base name keeps a row of its own.
        const QString name = r.chopped(int(qstrlen(".expected.json")));
        QTest::newRow(qPrintable(name)) << name;
    }
}

void TestSheetReader::matchesReferenceReaders()
{
    QFETCH(QString, name);
    QFile f(fixture(name + QStringLiteral(".expected.json")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Each sheet holds its name, a "used" array of first row, first column, last row and last
    // column (empty for a sheet without values), and "cells" whose entries are row, column, kind,
    // text and number format, in that order. The code below reads them by position.
    const QJsonArray sheets = QJsonDocument::fromJson(f.readAll()).object().value(u"sheets").toArray();
    const Workbook wb = openFixture(name);
    QVERIFY(wb.isOpen());
    QCOMPARE(wb.sheetCount(), int(sheets.size()));
    for (int i = 0; i < sheets.size(); ++i) {
        const QJsonObject js = sheets[i].toObject();
        // Workbook counts sheets from 1 and the JSON array from 0. The sheet counts were compared
        // before the loop, so the two run in step.
        const Sheet sh = wb.sheet(i + 1);
        QCOMPARE(sh.name(), js.value(u"name").toString());
        const QJsonArray used = js.value(u"used").toArray();
        const CellRange r = sh.usedRange();
        if (used.isEmpty()) {
            QVERIFY(r.isEmpty());
        } else {
            QCOMPARE(r, (CellRange{used[0].toInt(), used[1].toInt(), used[2].toInt(), used[3].toInt()}));
        }
        // Collects the places the reference reader reported, so that the walk further down can
        // demand that every other cell of the used range is empty.
        QSet<QPair<int, int>> expected;
        for (const QJsonValue& v : js.value(u"cells").toArray()) {
            const QJsonArray c = v.toArray();
            const int row = c[0].toInt(), col = c[1].toInt();
            expected.insert({row, col});
            const Cell cell = sh.cell(row, col);
            // One data row covers a whole workbook, so the row's name does not tell which cell
            // failed. The message carries the sheet, the place and what was read.
            const QByteArray where = QStringLiteral("%1!R%2C%3").arg(sh.name()).arg(row).arg(col).toUtf8();
            QVERIFY2(kindName(cell.kind()) == c[2].toString(), QByteArray(where + " kind " + kindName(cell.kind()).toUtf8()));
            QVERIFY2(cell.text() == c[3].toString(), QByteArray(where + " text " + cell.text().toUtf8()));
            QVERIFY2(cell.numberFormat() == c[4].toString(), QByteArray(where + " format " + cell.numberFormat().toUtf8()));
        }
        // No value the reference readers did not see (in sheets small enough to walk).
        if (!r.isEmpty() && qint64(r.rowCount()) * r.columnCount() <= 200000) {
            // Both ends belong to the range. The limit above is computed in 64 bits because a
            // range like {3, 3, 1048576, 16384} has about 17 thousand million cells, more than an
            // int can hold and far too many to walk.
            for (int y = r.firstRow; y <= r.lastRow; ++y)
                for (int x = r.firstColumn; x <= r.lastColumn; ++x)
                    if (!expected.contains({y, x}))
                        QVERIFY2(sh.cell(y, x).isEmpty(), qPrintable(QStringLiteral("R%1C%2").arg(y).arg(x)));
        }
    }
}

// The cases the imports depend on, in both formats where both have them.
void TestSheetReader::cellValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<CellKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("format");

    // A cell without a value must give a null text, not merely an empty one. QCOMPARE treats the
    // two as equal, so cellValues compares isNull() as well.
    const QString null;
    // Each row here runs against both formats and must give the same kind, text, number and
    // format. Dates are stored as day counts: 45366 is 15/03/2024, and the fraction .573263888 of
    // a day is 49530 seconds, 13:45:30. The 1900 system counts a 29/02/1900 that never was as day
    // 60, hence 59 for 28/02 and 61 for 01/03.
    for (const char* ext : {".xlsx", ".xls"}) {
        const QString v = QStringLiteral("valores") + QLatin1String(ext);
        // newRow returns a reference to an object that cannot be copied, and a lambda with a
        // deduced return type would try to return a copy. It returns the address instead and each
        // use dereferences it. The file name in front keeps the tags of the two formats apart.
        auto row = [&](const char* tag) { return &QTest::newRow(qPrintable(v + QLatin1Char(' ') + QLatin1String(tag))); };
        *row("code kept with leading zeros by its format") << v << 1 << 2 << 1 << CellKind::Number << "123" << 123.0 << "00000";
        *row("text stored with an apostrophe") << v << 1 << 3 << 1 << CellKind::Text << "'0045" << 0.0 << "General";
        *row("accents and enye") << v << 1 << 3 << 2 << CellKind::Text << QStringLiteral("piña ñandú áéíóú ÁÉÍÓÚ ü") << 0.0 << "General";
        *row("heading with accent") << v << 1 << 1 << 1 << CellKind::Text << QStringLiteral("Código") << 0.0 << "General";
        *row("fraction") << v << 1 << 2 << 3 << CellKind::Number << "5.5" << 5.5 << "General";
        *row("negative with a built-in format") << v << 1 << 3 << 3 << CellKind::Number << "-3.25" << -3.25 << "0.00";
        *row("13-digit code whole") << v << 1 << 4 << 1 << CellKind::Number << "7790001234567" << 7790001234567.0 << "General";
        *row("thousands format") << v << 1 << 4 << 3 << CellKind::Number << "1234.5" << 1234.5 << "#,##0";
        *row("whole number format") << v << 1 << 4 << 4 << CellKind::Number << "4711" << 4711.0 << "0";
        *row("small number without exponent") << v << 1 << 5 << 3 << CellKind::Number << "0.0000001" << 1e-7 << "General";
        *row("true is 1") << v << 1 << 6 << 1 << CellKind::Number << "1" << 1.0 << "General";
        *row("false is 0") << v << 1 << 6 << 2 << CellKind::Number << "0" << 0.0 << "General";
        *row("date") << v << 1 << 7 << 1 << CellKind::Date << "15/03/2024" << 45366.0 << "dd/mm/yyyy";
        *row("date and time") << v << 1 << 7 << 2 << CellKind::Date << "15/03/2024 13:45:30" << 45366.573263888888 << "dd/mm/yyyy hh:mm:ss";
        *row("day before the 1900 system's extra day") << v << 1 << 7 << 3 << CellKind::Date << "28/02/1900" << 59.0 << "dd/mm/yyyy";
        *row("day after it") << v << 1 << 7 << 4 << CellKind::Date << "01/03/1900" << 61.0 << "dd/mm/yyyy";
        *row("text format") << v << 1 << 8 << 1 << CellKind::Text << "00123" << 0.0 << "@";
        *row("built-in date format by id") << v << 1 << 8 << 2 << CellKind::Date << "11/02/1900" << 42.0 << "mm-dd-yy";
        *row("empty cell") << v << 1 << 5 << 4 << CellKind::Empty << null << 0.0 << "General";
        // The 1904 system starts at day 0 on 01/01/1904, which is 1462 days after the 1900
        // system's count. 15/03/2024 is therefore 45366 - 1462 = 43904. Reading that number by the
        // wrong system would move the date by four years and a day.
        const QString d = QStringLiteral("fechas1904") + QLatin1String(ext);
        QTest::newRow(qPrintable(d + " date in the 1904 system")) << d << 1 << 1 << 1 << CellKind::Date << "15/03/2024" << 43904.0 << "dd/mm/yyyy";
        QTest::newRow(qPrintable(d + " day 0 of the 1904 system")) << d << 1 << 2 << 1 << CellKind::Date << "01/01/1904" << 0.0 << "dd/mm/yyyy";
    }
    // .xlsx only
    QTest::newRow("quote prefix is no part of the text") << "valores.xlsx" << 1 << 3 << 4 << CellKind::Text << "0012" << 0.0 << "General";
    QTest::newRow("error value is empty") << "valores.xlsx" << 1 << 6 << 3 << CellKind::Empty << null << 0.0 << "General";
    QTest::newRow("rich text runs joined, phonetic run left out") << "a_mano.xlsx" << 1 << 2 << 2 << CellKind::Text << QStringLiteral("Piña") << 0.0 << "General";
    QTest::newRow("cell without reference follows the one before") << "a_mano.xlsx" << 1 << 2 << 3 << CellKind::Text << "l\u00ednea\r\ndos" << 0.0 << "General";
    // In these files _x0041_ is an escape that reads as "A", as longTextsAreCutAtTheCellLimit
    // checks, so the same characters as plain text need their underscore escaped. They must be
    // decoded once and not again. The spaces at both ends belong to the text too.
    QTest::newRow("escaped underscore") << "a_mano.xlsx" << 1 << 2 << 4 << CellKind::Text << " literal_x0041_ " << 0.0 << "General";
    QTest::newRow("row without number follows the one before") << "a_mano.xlsx" << 1 << 3 << 1 << CellKind::Number << "123" << 123.0 << "00000";
    QTest::newRow("inline rich string") << "a_mano.xlsx" << 1 << 3 << 2 << CellKind::Text << "inline " << 0.0 << "General";
    QTest::newRow("formula text result") << "a_mano.xlsx" << 1 << 3 << 3 << CellKind::Text << "123" << 0.0 << "General";
    QTest::newRow("formula error result is empty") << "a_mano.xlsx" << 1 << 3 << 4 << CellKind::Empty << null << 0.0 << "General";
    QTest::newRow("formula without a saved result is empty") << "a_mano.xlsx" << 1 << 5 << 6 << CellKind::Empty << null << 0.0 << "General";
    // The bracketed locale must not hide the day, month and year that follow it. The half day
    // shows as 12:00:00.
    QTest::newRow("locale in a date format") << "a_mano.xlsx" << 1 << 5 << 3 << CellKind::Date << "15/03/2024 12:00:00" << 45366.5 << "[$-2C0A]dd/mm/yyyy";
    // The same half day under a format with no day, month or year is not a date: the kind stays
    // Number and the text is the plain value, not a time.
    QTest::newRow("time-only format stays a number") << "a_mano.xlsx" << 1 << 5 << 5 << CellKind::Number << "0.5" << 0.5 << "h:mm";
    QTest::newRow("exponent in the file") << "a_mano.xlsx" << 1 << 5 << 7 << CellKind::Number << "1500" << 1500.0 << "General";
    // 1,048,576 rows and 16,384 columns are the limits of a sheet, and both belong to it.
    // placesBeyondTheSheetLimitsAreUnreadable checks the first places past them.
    QTest::newRow("cell at the last row and column") << "a_mano.xlsx" << 2 << 1048576 << 16384 << CellKind::Number << "2" << 2.0 << "General";
    QTest::newRow("custom format numbered from 164") << "xlsxwriter.xlsx" << 1 << 2 << 1 << CellKind::Number << "42" << 42.0 << "00000";
    QTest::newRow("custom two-decimal format") << "xlsxwriter.xlsx" << 1 << 2 << 3 << CellKind::Number << "1234.5" << 1234.5 << "#,##0.00";
    QTest::newRow("built-in format 3") << "xlsxwriter.xlsx" << 1 << 3 << 3 << CellKind::Number << "98765" << 98765.0 << "#,##0";
    QTest::newRow("shared string with runs") << "xlsxwriter.xlsx" << 1 << 4 << 2 << CellKind::Text << "Yerba mate suave" << 0.0 << "General";
    QTest::newRow("cached formula result") << "xlsxwriter.xlsx" << 1 << 4 << 3 << CellKind::Number << "2469" << 2469.0 << "General";
    // A chart sheet holds no cells and takes no number, so the worksheet behind it is sheet 2.
    QTest::newRow("sheet after a chart sheet") << "xlsxwriter.xlsx" << 2 << 3 << 3 << CellKind::Number << "102468.5" << 102468.5 << "General";
    // .xls only: record forms written into the file by hand
    QTest::newRow("FORMULA with a STRING result") << "valores.xls" << 1 << 10 << 1 << CellKind::Text << "resultado" << 0.0 << "General";
    QTest::newRow("FORMULA with a number result") << "valores.xls" << 1 << 10 << 2 << CellKind::Number << "42.5" << 42.5 << "General";
    QTest::newRow("BOOLERR error is empty") << "valores.xls" << 1 << 10 << 3 << CellKind::Empty << null << 0.0 << "General";
    // One MULRK record holds several neighbouring cells, here columns 4 to 6 of row 10. Each value
    // is packed in 32 bits, two of them flags: whole number or floating, and divided by 100 or
    // not. The three rows check a plain whole number, a division and a sign.
    QTest::newRow("MULRK whole number") << "valores.xls" << 1 << 10 << 4 << CellKind::Number << "1" << 1.0 << "General";
    QTest::newRow("MULRK hundredths") << "valores.xls" << 1 << 10 << 5 << CellKind::Number << "2.5" << 2.5 << "General";
    QTest::newRow("MULRK negative") << "valores.xls" << 1 << 10 << 6 << CellKind::Number << "-7" << -7.0 << "General";
    QTest::newRow("LABEL with characters beyond Latin-1") << "valores.xls" << 1 << 11 << 1 << CellKind::Text << QStringLiteral("€ – ñ") << 0.0 << "General";
    QTest::newRow("RK floating") << "valores.xls" << 1 << 11 << 2 << CellKind::Number << "1.5" << 1.5 << "General";
    // The text has 7 + 3 × 3000 = 9007 characters, and the euro sign forces two bytes for each,
    // 18,014 in all. A BIFF8 record holds at most 8,224 bytes of data, so the string has to run on
    // through CONTINUE records. It stays below the 32,767 limit and must arrive whole.
    QTest::newRow("shared string across CONTINUE records")
        << "textos_largos.xls" << 1 << 701 << 1 << CellKind::Text << QStringLiteral("Largo: ") + QStringLiteral("áé€").repeated(3000) << 0.0 << "General";
}

void TestSheetReader::cellValues()
{
    QFETCH(QString, name);
    QFETCH(int, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(CellKind, kind);
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(QString, format);
    const Workbook wb = openFixture(name);
    QVERIFY(wb.isOpen());
    const Cell c = wb.sheet(sheet).cell(row, column);
    QCOMPARE(c.kind(), kind);
    QCOMPARE(c.text(), text);
    // QCOMPARE on the texts above passes for null against empty, so this line is what tells a cell
    // without a value from one with an empty text.
    QCOMPARE(c.text().isNull(), text.isNull());
    QCOMPARE(c.number(), number);
    QCOMPARE(c.numberFormat(), format);
    // The first ten characters of the expected text are its dd/mm/yyyy part, so "15/03/2024
    // 13:45:30" is checked against date() as "15/03/2024" and the time is left to the text
    // comparison.
    if (kind == CellKind::Date) QCOMPARE(dateText(c.date()), text.left(10));
}

void TestSheetReader::usedRange_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<CellRange>("range");
    QTest::addColumn<int>("rowCount");
    for (const char* ext : {".xlsx", ".xls"}) {
        const QString v = QStringLiteral("valores") + QLatin1String(ext);
        QTest::newRow(qPrintable(v + " starting below row 1")) << v << 3 << CellRange{2, 2, 12, 7} << 11;
        QTest::newRow(qPrintable(v + " empty sheet")) << v << 2 << CellRange{} << 0;
        // The .xls reaches further down and to the right because of the records written into it by
        // hand: cellValues reads them in rows 10 and 11, up to column 6. The .xlsx of the same
        // name ends at row 8, column 4.
        QTest::newRow(qPrintable(v + " from A1")) << v << 1 << CellRange{1, 1, ext == QLatin1String(".xls") ? 11 : 8, ext == QLatin1String(".xls") ? 6 : 4}
                                                 << (ext == QLatin1String(".xls") ? 11 : 8);
    }
    // The range must come from the cells present and not from the dimension saved in the file.
    // Rows 2 to 5 make 5 - 2 + 1 = 4.
    QTest::newRow("stale stored dimension") << "a_mano.xlsx" << 1 << CellRange{2, 1, 5, 7} << 4;
    // Two distant cells span 1048576 - 3 + 1 = 1048574 rows. A reader that stored the whole
    // rectangle would need room for about 17 thousand million cells.
    QTest::newRow("one far cell allocates nothing for the gap") << "a_mano.xlsx" << 2 << CellRange{3, 3, 1048576, 16384} << 1048574;
    // valores.xlsx has three sheets. Asking for a fourth gives a sheet that answers with an empty
    // range, not an error.
    QTest::newRow("no such sheet") << "valores.xlsx" << 4 << CellRange{} << 0;
}

void TestSheetReader::usedRange()
{
    QFETCH(QString, name);
    QFETCH(int, sheet);
    QFETCH(CellRange, range);
    QFETCH(int, rowCount);
    const Workbook wb = openFixture(name);
    QCOMPARE(wb.sheet(sheet).usedRange(), range);
    QCOMPARE(wb.sheet(sheet).usedRange().rowCount(), rowCount);
}

void TestSheetReader::activeSheetAndCell_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("active");
    QTest::addColumn<QString>("activeName");
    QTest::addColumn<CellAddress>("cell");
    // CellAddress takes the row first, so C5 is written {5, 3}.
    QTest::newRow("xlsx third sheet, C5") << "valores.xlsx" << 3 << 3 << QStringLiteral("Bloque") << CellAddress{5, 3};
    QTest::newRow("xls third sheet, C5") << "valores.xls" << 3 << 3 << QStringLiteral("Bloque") << CellAddress{5, 3};
    // The active sheet is counted among the worksheets alone. An index taken from the file as it
    // stands would also count the chart sheet and miss "Resumen".
    QTest::newRow("chart sheet not counted") << "xlsxwriter.xlsx" << 2 << 2 << QStringLiteral("Resumen") << CellAddress{7, 4};
    QTest::newRow("none saved: first sheet, A1") << "fechas1904.xls" << 1 << 1 << QStringLiteral("Fechas") << CellAddress{1, 1};
    QTest::newRow("active tab without selection") << "a_mano.xlsx" << 2 << 2 << QStringLiteral("Lejana") << CellAddress{1, 1};
}

void TestSheetReader::activeSheetAndCell()
{
    QFETCH(QString, name);
    QFETCH(int, sheets);
    QFETCH(int, active);
    QFETCH(QString, activeName);
    QFETCH(CellAddress, cell);
    const Workbook wb = openFixture(name);
    QCOMPARE(wb.sheetCount(), sheets);
    QCOMPARE(wb.activeSheet(), active);
    QCOMPARE(wb.sheet(active).name(), activeName);
    QCOMPARE(wb.sheet(active).activeCell(), cell);
    // The selection of the pane that has the focus, in a sheet with frozen rows.
    if (name == QLatin1String("a_mano.xlsx")) QCOMPARE(wb.sheet(1).activeCell(), (CellAddress{7, 2}));
}

void TestSheetReader::currentRegion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<CellRange>("range");
    QTest::addColumn<QString>("text");
    // The form currentRegionText gives: tabs between cells, a line end after every row including
    // the last, and an empty field for an empty cell so that the columns stay aligned. Numbers use
    // a decimal point and dates dd/mm/yyyy, whatever the locale.
    const QString block = QStringLiteral("Id\tNombre\tSaldo\tAlta\r\n1\tPérez\t10.5\t09/01/2023\r\n"
                                         "2\tNúñez\t\t31/12/2023\r\n3\tO'Brien\t-7\t\r\n");
    // The region grows while a cell with a value touches its edge, diagonals included. From R5C3
    // it stops at the empty row 7. From the empty R7C5 it reaches R6C4 by the diagonal, widens to
    // R3C2:R7C5, then meets "otro" in R8C2 and "x" in R9C3 and ends as R3C2:R9C5. Starting on the
    // gap thus joins what starting in a block keeps apart.
    for (const char* ext : {".xlsx", ".xls"}) {
        const QString v = QStringLiteral("valores") + QLatin1String(ext);
        auto row = [&](const char* tag) { return &QTest::newRow(qPrintable(v + QLatin1Char(' ') + QLatin1String(tag))); };
        *row("block around the active cell") << v << 3 << 5 << 3 << CellRange{3, 2, 6, 5} << block;
        *row("from its corner") << v << 3 << 3 << 2 << CellRange{3, 2, 6, 5} << block;
        *row("diagonal neighbours belong") << v << 3 << 8 << 2 << CellRange{8, 2, 9, 3} << QStringLiteral("otro\t\r\n\tx\r\n");
        *row("lone cell") << v << 3 << 2 << 7 << CellRange{2, 7, 2, 7} << QStringLiteral("lejos\r\n");
        *row("empty cell alone") << v << 3 << 1 << 1 << CellRange{1, 1, 1, 1} << QStringLiteral("\r\n");
        *row("empty cell between two blocks joins them") << v << 3 << 7 << 5 << CellRange{3, 2, 9, 5}
            << block + QStringLiteral("\t\t\t\r\notro\t\t\t\r\n\tx\t\t\r\n");
    }
    // Only the text with a line break gets quotes; blanks at the ends of a text do not call for
    // them. The last field of the second row is empty because that formula's result is an error,
    // yet the field stays, since the row above makes the region four columns wide.
    QTest::newRow("texts with line breaks quoted") << "a_mano.xlsx" << 1 << 2 << 1 << CellRange{2, 1, 3, 4}
        << QStringLiteral("simple\tPiña\t\"línea\r\ndos\"\t literal_x0041_ \r\n123\tinline \t123\t\r\n");
}

void TestSheetReader::currentRegion()
{
    QFETCH(QString, name);
    QFETCH(int, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(CellRange, range);
    QFETCH(QString, text);
    const Sheet sh = openFixture(name).sheet(sheet);
    QCOMPARE(sh.currentRegion(row, column), range);
    QCOMPARE(sh.currentRegionText(row, column), text);
}

void TestSheetReader::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // The messages begin at the colon and carry no file name. The comparison is exact, so a change
    // of wording in the reader has to be made here too.
    QTest::newRow("text file named .xlsx") << "no_es_libro.xlsx" << QStringLiteral(": no es un libro de Excel (.xlsx o .xls).");
    QTest::newRow("zip without a workbook") << "comprimido.xlsx" << QStringLiteral(": no es un libro de Excel (.xlsx o .xls).");
    QTest::newRow("empty file") << "vacio.xls" << QStringLiteral(": el archivo está vacío.");
    QTest::newRow("truncated xlsx") << "truncado.xlsx" << QStringLiteral(": el archivo está dañado o incompleto.");
    QTest::newRow("truncated xls") << "truncado.xls" << QStringLiteral(": el archivo está dañado o incompleto.");
    QTest::newRow("xls with a password") << "protegido.xls" << QStringLiteral(": el libro está protegido con contraseña.");
    // An .xlsx encrypted with a password is a compound file and not a zip, so the extension alone
    // would lead to the wrong reader. It must get the password message, not the one for a damaged
    // file.
    QTest::newRow("xlsx with a password") << "protegido.xlsx" << QStringLiteral(": el libro está protegido con contraseña.");
    QTest::newRow("Excel 95 workbook") << "antiguo.xls" << QStringLiteral(": el libro es de una versión de Excel anterior a 97.");
    QTest::newRow("missing file") << "no_existe.xlsx" << QStringLiteral(": no se encuentra o no se puede abrir.");
    // The empty name makes fixture() return the folder. A folder exists but cannot be read as a
    // file, and it gives the same message as a missing file.
    QTest::newRow("a folder") << "" << QStringLiteral(": no se encuentra o no se puede abrir.");
}

void TestSheetReader::unreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    const Workbook wb = Workbook::open(fixture(name));
    QVERIFY(!wb.isOpen());
    QCOMPARE(wb.error(), error);
    // A workbook that failed to open still answers: no sheets, active sheet 0, an invalid sheet,
    // and an empty cell from that sheet. Code that chains these calls relies on it.
    QCOMPARE(wb.sheetCount(), 0);
    QCOMPARE(wb.activeSheet(), 0);
    QVERIFY(!wb.sheet(1).isValid());
    QVERIFY(wb.sheet(1).cell(1, 1).isEmpty());
}

// Cut and scrambled copies of the fixtures are refused or read, never crash
// (the fuzz targets go much further, under the address sanitizer).
void TestSheetReader::damagedCopiesNeverCrash_data()
{
    QTest::addColumn<QString>("name");
    for (const char* n : {"valores.xlsx", "valores.xls", "a_mano.xlsx", "xlsxwriter.xlsx", "textos_largos.xls"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestSheetReader::damagedCopiesNeverCrash()
{
    QFETCH(QString, name);
    QFile f(fixture(name));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    // The fixed seed damages the same bytes on each run, so a failure can be repeated. Adding or
    // removing a draw changes all the copies that come after it.
    QRandomGenerator rng(4711);
    int opened = 0;
    // Whatever the bytes, the workbook is either open with no error or closed with one, never both
    // or neither. Then a cell, the saved selection and its region are read in each sheet. QCOMPARE
    // returns from the lambda alone, so after a mismatch the test is marked as failed but goes on
    // to the next copy.
    auto readAll = [&](const QByteArray& bytes) {
        const Workbook wb = Workbook::openData(bytes);
        QCOMPARE(wb.isOpen(), wb.error().isEmpty());
        for (int s = 1; s <= wb.sheetCount(); ++s) {
            const Sheet sh = wb.sheet(s);
            const CellRange r = sh.usedRange();
            sh.cell(r.firstRow, r.firstColumn).text();
            const CellRange region = sh.currentRegion(sh.activeCell().row, sh.activeCell().column);
            // A damaged copy can place cells far apart and make the region span most of a sheet.
            // The product is taken in 64 bits and the text is built only for small regions, which
            // keeps the test's time and memory within bounds.
            if (qint64(region.rowCount()) * region.columnCount() < 100000)
                sh.currentRegionText(sh.activeCell().row, sh.activeCell().column);
        }
        opened += wb.isOpen();
    };
    // The step gives about 300 cuts whatever the size: a file of 6000 bytes is cut every 21 bytes,
    // 286 times. It starts at length 0, so empty data is tried too, and the complete file is never
    // among the cuts. The 1 added keeps the step above zero for files under 300 bytes.
    for (int len = 0; len < good.size(); len += 1 + good.size() / 300) readAll(good.left(len));
    for (int i = 0; i < 300; ++i) {
        // Each copy starts from the sound bytes, so damage does not pile up. Between 1 and 8 bytes
        // are overwritten, and a draw may hit a spare byte or write the value already there, so
        // some copies still open.
        QByteArray bad = good;
        for (int k = 0; k < 1 + i % 8; ++k)
            bad[int(rng.bounded(bad.size()))] = char(rng.bounded(256));
        readAll(bad);
    }
    // If the reader refused every copy the loops would pass without reading a single sheet. At
    // least one must have opened.
    QVERIFY(opened > 0);
}

// The root entry of a compound file's directory stands alone: a sibling
// given to it makes the file damaged (the compound file library would build
// that sibling and never free it).
void TestSheetReader::rootEntryWithSiblingsIsDamaged_data()
{
    QTest::addColumn<int>("field");           // offset in the root entry
    QTest::addColumn<quint32>("value");
    QTest::addColumn<bool>("readable");
    // 0xFFFFFFFF is the compound file's mark for "no entry", and it is what the fixture already
    // holds, so this row writes back the same bytes. It shows that the patching itself does no
    // harm.
    QTest::newRow("sound") << 0x44 << 0xFFFFFFFFu << true;
    // Entry 0 is the root, so the link leads back to the entry itself and to no other. This is
    // accepted, while entry 1 in the same field is refused.
    QTest::newRow("itself as its left sibling") << 0x44 << 0u << true;
    QTest::newRow("a left sibling") << 0x44 << 1u << false;
    QTest::newRow("a right sibling") << 0x48 << 1u << false;
    QTest::newRow("a right sibling past the directory") << 0x48 << 0x03000000u << false;
}

void TestSheetReader::rootEntryWithSiblingsIsDamaged()
{
    QFETCH(int, field);
    QFETCH(quint32, value);
    QFETCH(bool, readable);
    QFile f(fixture(QStringLiteral("valores.xls")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // char may be signed, so each byte goes through quint8 first; without it a byte like 0xFF
    // would spread its sign over the higher bits.
    const auto le32 = [&](int at) {
        return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16
            | quint32(quint8(bytes[at + 3])) << 24;
    };
    // The header holds the sector size as a power of two at 0x1E and the first directory sector at
    // 0x30. The header takes the place of one sector, so sector n starts at (n + 1) << shift: with
    // a shift of 9, sector 3 starts at 2048. The root is the first entry there, so the field
    // offsets count from that point.
    const int shift = quint8(bytes[0x1E]) | quint8(bytes[0x1F]) << 8;
    const int root = int((le32(0x30) + 1) << shift);
    // Confirms that the computed place holds an empty sibling link before it is overwritten. A
    // replaced fixture with another layout fails here instead of having some unrelated bytes
    // changed.
    QCOMPARE(le32(root + field), 0xFFFFFFFFu);
    // Lowest byte first, as the format stores it: 0x03000000 is written as 00 00 00 03.
    for (int k = 0; k < 4; ++k) bytes[root + field + k] = char(value >> (8 * k) & 0xFF);
    const Workbook wb = Workbook::openData(bytes);
    QCOMPARE(wb.isOpen(), readable);
    // The untouched fixture is opened as well, so a readable copy must give the same first cell
    // and not merely open.
    if (readable) QCOMPARE(wb.sheet(1).cell(1, 1).text(), openFixture(QStringLiteral("valores.xls")).sheet(1).cell(1, 1).text());
    else QCOMPARE(wb.error(), QStringLiteral(": el archivo está dañado o incompleto."));
}

void TestSheetReader::outsideReadsAreEmpty()
{
    const Workbook wb = openFixture(QStringLiteral("valores.xlsx"));
    const Sheet sh = wb.sheet(1);
    // Rows, columns and sheets count from 1, so 0 is outside like the negative and the oversized
    // places. None of these reads may fail: cells come back empty, names and region texts null,
    // regions empty. The last lines check that a sheet that does not exist answers the same way.
    QVERIFY(sh.cell(0, 1).isEmpty());
    QVERIFY(sh.cell(1, 0).isEmpty());
    QVERIFY(sh.cell(-5, -5).isEmpty());
    QVERIFY(sh.cell(2000000, 1).isEmpty());
    QVERIFY(wb.sheet(0).cell(1, 1).isEmpty());
    QVERIFY(wb.sheet(99).name().isNull());
    QVERIFY(sh.currentRegion(0, 0).isEmpty());
    QVERIFY(sh.currentRegionText(0, 0).isNull());
}

// A big sheet reads whole and cell for cell the same, whether its rows are
// parsed on several threads or the part is read as one (which the rows
// without numbers and the row end tags inside comments and CDATA, where the
// rows' blocks may be cut, lead to): prefixed elements, rows without
// numbers and row tags inside comments included.
void TestSheetReader::bigSheet_data()
{
    // The prefix carries its colon, so that it can be put straight in front of each element name.
    // Where nothing is written between the rows, the value of "every" has no effect.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("rowNumbers");
    QTest::addColumn<QByteArray>("between");   // written between rows
    QTest::addColumn<int>("every");            // after every this many rows
    QTest::newRow("plain") << QString() << true << QByteArray() << 1;
    QTest::newRow("prefixed elements") << QStringLiteral("x:") << true << QByteArray() << 1;
    QTest::newRow("rows without numbers") << QString() << false << QByteArray() << 1;
    QTest::newRow("row tag inside a comment") << QString() << true << QByteArray("<!-- <row r=\"1\"> -->") << 1000;
    QTest::newRow("row end tag inside a comment") << QString() << true << QByteArray("<!-- </row> -->") << 1;
    QTest::newRow("row end tag inside CDATA") << QString() << true << QByteArray("<![CDATA[</row>]]>") << 1;
    QTest::newRow("prefixed row end tag in a comment") << QStringLiteral("x:") << true << QByteArray("<!-- </x:row> -->") << 7;
}

void TestSheetReader::bigSheet()
{
    QFETCH(QString, prefix);
    QFETCH(bool, rowNumbers);
    QFETCH(QByteArray, between);
    QFETCH(int, every);
    const int rows = 60000;
    const QByteArray p = prefix.toLatin1();
    // The namespace must be declared for the form in use: "x:" loses its colon and gives xmlns:x,
    // while no prefix gives the default xmlns.
    const QByteArray ns = p.isEmpty() ? QByteArray("xmlns") : QByteArray("xmlns:" + p.chopped(1));
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "worksheet " + ns
        + "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + p + "sheetViews><" + p
        + "sheetView workbookViewId=\"0\"><" + p + "selection activeCell=\"B9\"/></" + p + "sheetView></" + p
        + "sheetViews><" + p + "sheetData>";
    // The cells carry no reference, so their columns follow from their order, and in the case
    // without row numbers the rows do as well. Row 3 holds 3, "fila 3" and 0.75, so each value
    // tells which row it came from, and a block of rows put in the wrong place shows at once.
    for (int i = 1; i <= rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        sheet += "<" + p + "row" + (rowNumbers ? " r=\"" + n + "\"" : QByteArray()) + "><" + p + "c><" + p + "v>" + n
            + "</" + p + "v></" + p + "c><" + p + "c t=\"inlineStr\"><" + p + "is><" + p + "t>fila " + n + "</" + p
            + "t></" + p + "is></" + p + "c><" + p + "c s=\"0\"><" + p + "v>" + QByteArray::number(i * 0.25, 'f', 2) + "</" + p
            + "v></" + p + "c></" + p + "row>";
        // With 1 the text follows each row; with 7 it follows rows 7, 14 and so on, 8571 times in
        // all.
        if (i % every == 0) sheet += between;
    }
    sheet += "</" + p + "sheetData></" + p + "worksheet>";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QList<QPair<QByteArray, QByteArray>> parts = {
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"r1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                       "<Relationship Id=\"r1\" Type=\"" + rel + "worksheet\" Target=\"sheet.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\""
                            "http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                            "<sheet name=\"Grande\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/sheet.xml", sheet},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grande.xlsx"));
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(z);
    for (const auto& [name, data] : parts) {
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        QVERIFY(zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE) >= 0);
    }
    QCOMPARE(zip_close(z), 0);     // the buffers are read here, while parts still holds them

    const Workbook wb = Workbook::open(path);
    QVERIFY2(wb.isOpen(), qPrintable(wb.error()));
    const Sheet sh = wb.sheet(1);
    QCOMPARE(sh.usedRange(), (CellRange{1, 1, rows, 3}));
    // The selection is written before sheetData. It has to survive whichever way the rows are
    // read; B9 is row 9, column 2.
    QCOMPARE(sh.activeCell(), (CellAddress{9, 2}));
    for (int i = 1; i <= rows; ++i) {
        QCOMPARE(sh.cell(i, 1).text(), QString::number(i));
        QCOMPARE(sh.cell(i, 2).text(), QStringLiteral("fila %1").arg(i));
        // Quarters are exact in binary and in two decimals, so the product must come back equal,
        // with no allowance for rounding.
        QCOMPARE(sh.cell(i, 3).number(), i * 0.25);
        QVERIFY(sh.cell(i, 4).isEmpty());
    }
    QCOMPARE(sh.cell(rows, 2).text(), QStringLiteral("fila %1").arg(rows));
}

// A text is cut at 32,767 UTF-16 units while it is read, never between the
// halves of a surrogate pair, the same in the shared strings, in inline
// strings and in a formula's text; an escaped character counts once.
void TestSheetReader::longTextsAreCutAtTheCellLimit_data()
{
    QTest::addColumn<QByteArray>("text");      // as written in the part
    QTest::addColumn<QString>("expected");
    // Four bytes in UTF-8 but two units in UTF-16, which is what the limit counts.
    const QByteArray smile = "\xF0\x9F\x98\x80";   // U+1F600, a pair in UTF-16
    QTest::newRow("at the limit") << QByteArray(32767, 'a') << QString(32767, u'a');
    QTest::newRow("one past it") << QByteArray(32768, 'a') << QString(32767, u'a');
    QTest::newRow("far past it") << QByteArray(3'000'000, 'b') << QString(32767, u'b');
    // 32766 + 2 would be 32768, one past the limit, so the whole pair is dropped and the text ends
    // at 32766 units. In the next row 32765 + 2 lands exactly on 32767 and the pair stays.
    QTest::newRow("a pair that would pass it") << QByteArray(32766, 'a') + smile << QString(32766, u'a');
    QTest::newRow("a pair that ends at it") << QByteArray(32765, 'a') + smile
                                            << QString(32765, u'a') + QString::fromUtf8(smile);
    // Each letter is two bytes and one unit. A limit counted in bytes would stop halfway, at 16383
    // letters.
    QTest::newRow("accented letters") << QByteArray("\xC3\xB1").repeated(40000) << QString(32767, u'ñ');
    // Each escape is 7 characters in the file and one unit once read. Cutting before decoding
    // would leave 32767 / 7 = 4681 letters, so the limit has to apply to the decoded text.
    QTest::newRow("escaped characters") << QByteArray("_x0041_").repeated(40000) << QString(32767, u'A');
}

void TestSheetReader::longTextsAreCutAtTheCellLimit()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // The same text reaches the reader by its three routes: A1 through the shared strings, B1 as
    // an inline string and C1 as a formula's saved result. All three columns must be cut alike.
    const Workbook wb = workbookOf(dir,
                                   "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                   "<c r=\"B1\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>"
                                   "<c r=\"C1\" t=\"str\"><f>A1</f><v>" + text + "</v></c></row>",
                                   "<si><t>" + text + "</t></si>");
    QVERIFY2(wb.isOpen(), qPrintable(wb.error()));
    for (int column = 1; column <= 3; ++column) {
        const QString got = wb.sheet(1).cell(1, column).text();
        // The sizes are compared first so that a failure prints two numbers. The texts themselves
        // go through QVERIFY2, which names the column and does not print tens of thousands of
        // characters.
        QCOMPARE(got.size(), expected.size());
        QVERIFY2(got == expected, qPrintable(QString::number(column)));
    }
}

// The less common XML a part may hold (references, CDATA, comments, line
// ends, a document type, another encoding) reads as XML defines it, and
// broken XML makes the file unreadable. A null text: the file is unreadable.
void TestSheetReader::markupReadsAsXmlDefinesIt_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("expected");
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // The default prolog declares UTF-8. The rows on the byte order mark, the document type and
    // the other encoding pass their own, since those things can only stand before the root
    // element.
    const auto cell = [&](const QByteArray& inner, const QByteArray& prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") -> QByteArray {
        return prolog + "<worksheet " + ns + "><!-- hecho a mano --><sheetData><row r=\"1\">"
            "<c r=\"A1\" t=\"inlineStr\"><is><t>" + inner + "</t></is></c></row></sheetData></worksheet>";
    };
    QTest::newRow("plain") << cell("Aceite") << "Aceite";
    // The last two references are hexadecimal, 42 for B and F1 for ñ; the one before is decimal,
    // 65 for A.
    QTest::newRow("references") << cell("&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#xF1;") << "<&>\"'AB\u00f1";
    QTest::newRow("CDATA") << cell("a<![CDATA[<b>&c]]>d") << "a<b>&cd";
    QTest::newRow("a comment inside") << cell("a<!-- x -->b") << "ab";
    // XML turns both the pair CR LF and a lone CR into one LF before the text is handed on, so all
    // three breaks read the same.
    QTest::newRow("line ends") << cell("a\r\nb\rc\nd") << "a\nb\nc\nd";
    QTest::newRow("a byte order mark") << cell("bom", "\xEF\xBB\xBF<?xml version=\"1.0\"?>") << "bom";
    QTest::newRow("a document type") << cell("&marca;", "<!DOCTYPE worksheet [<!ENTITY marca \"Cóndor\">]>") << "Cóndor";
    // The literal is split because "\xF1a" would be taken as one longer hexadecimal escape. The
    // byte F1 is ñ in ISO-8859-1, but followed by "a" it is not valid UTF-8, so the row passes
    // only if the declared encoding is honoured.
    QTest::newRow("another encoding") << cell("Ca\xF1" "a", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") << "Caña";
    QTest::newRow("a tag left open") << cell("<b>x") << QString();
    QTest::newRow("tags crossed") << cell("<b><i>x</b></i>") << QString();
    QTest::newRow("an undefined entity") << cell("&nada;") << QString();
    QTest::newRow("bytes that are no UTF-8") << cell("a\xFF") << QString();
    // XML 1.0 does not allow U+0001 in a document, not even as a reference, so this is a broken
    // file and not an odd text.
    QTest::newRow("a control character") << cell("a\x01") << QString();
    QTest::newRow("an attribute twice") << cell("x").replace("<row r=\"1\">", "<row r=\"1\" r=\"1\">") << QString();
    // The closing tag "</worksheet>" has 12 characters. The cell itself is complete, but the part
    // ends early, and that alone must make the file unreadable.
    QTest::newRow("the root not closed") << cell("x").chopped(12) << QString();
}

void TestSheetReader::markupReadsAsXmlDefinesIt()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const Workbook wb = workbookOf(dir, {}, {}, sheet);
    // isNull and not isEmpty: a null expected text is the table's mark for a file that must be
    // refused.
    QCOMPARE(wb.isOpen(), !expected.isNull());
    if (expected.isNull()) QCOMPARE(wb.error(), QStringLiteral(": el archivo está dañado o incompleto."));
    else QCOMPARE(wb.sheet(1).cell(1, 1).text(), expected);
}

// A string cell whose index the table does not hold makes the file
// unreadable, whatever count the table declares; a cell without an index is
// only an empty cell.
void TestSheetReader::stringIndexBeyondTheTableIsUnreadable_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QByteArray>("strings");
    QTest::addColumn<bool>("readable");
    // The table holds indexes 0 and 1, so 1 is the last good one and 2 the first bad one.
    const QByteArray two = "<si><t>uno</t></si><si><t>dos</t></si>";
    QTest::newRow("last string") << QByteArray("1") << two << true;
    QTest::newRow("one past the last") << QByteArray("2") << two << false;
    // This is 2 to the power of 32. Cut to 32 bits it would turn into 0 and quietly read "uno".
    QTest::newRow("far past it") << QByteArray("4294967296") << two << false;
    // The empty list makes workbookOf leave out strings.xml, so even index 0 has nothing to point
    // to.
    QTest::newRow("no table at all") << QByteArray("0") << QByteArray() << false;
    QTest::newRow("no index") << QByteArray() << two << true;
}

void TestSheetReader::stringIndexBeyondTheTableIsUnreadable()
{
    QFETCH(QByteArray, index);
    QFETCH(QByteArray, strings);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    // Row 1 holds a sound cell with index 0 wherever there is a table, so a refusal comes from the
    // index under test in row 2.
    const Workbook wb = workbookOf(dir, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>" + index + "</v></c></row>",
                                   strings);
    QCOMPARE(wb.isOpen(), readable);
    if (!readable) QCOMPARE(wb.error(), QStringLiteral(": el archivo está dañado o incompleto."));
}

// A row numbered past 1,048,576 or a column past 16,384 (XFD) makes the
// file unreadable, never a sheet with that cell left out; the last row and
// column themselves read.
void TestSheetReader::placesBeyondTheSheetLimitsAreUnreadable_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<int>("row");             // where the value is read; 0: unreadable
    QTest::addColumn<int>("column");
    // An empty row number or reference leaves the attribute out, so the place then follows from
    // the row or cell before. The first row holds 1 and the second 7, which lets the test tell the
    // two apart.
    const auto cell = [](const QByteArray& rowNumber, const QByteArray& ref) -> QByteArray {
        return "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row" + (rowNumber.isEmpty() ? QByteArray() : " r=\"" + rowNumber + "\"")
            + "><c" + (ref.isEmpty() ? QByteArray() : " r=\"" + ref + "\"") + "><v>7</v></c></row>";
    };
    QTest::newRow("the last row") << cell("1048576", "B1048576") << 1048576 << 2;
    QTest::newRow("the last column") << cell("2", "XFD2") << 2 << 16384;
    QTest::newRow("row 1,000,000,000") << cell("1000000000", "B1000000000") << 0 << 0;
    QTest::newRow("a row number alone past the limit") << cell("1048577", QByteArray()) << 0 << 0;
    // The number fits no integer type. It must be refused as well, and not wrap round or stop at
    // some smaller row that looks valid.
    QTest::newRow("a row number past any integer") << cell("99999999999999999999999", QByteArray()) << 0 << 0;
    QTest::newRow("a cell past the last row") << cell("2", "B1048577") << 0 << 0;
    // Columns count in letters: XFD is 24 × 676 + 6 × 26 + 4 = 16384, so XFE is 16385, the first
    // one past the sheet.
    QTest::newRow("a cell past the last column") << cell("2", "XFE2") << 0 << 0;
    QTest::newRow("a column of many letters") << cell("2", "ZZZZZZ2") << 0 << 0;
    // The second cell has no reference and takes the column after XFD, 16385. The limit must hold
    // for counted places as it does for written ones.
    QByteArray wide = "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>";
    QTest::newRow("cells counted on past the last column") << wide << 0 << 0;
}

void TestSheetReader::placesBeyondTheSheetLimitsAreUnreadable()
{
    QFETCH(QByteArray, rows);
    QFETCH(int, row);
    QFETCH(int, column);
    QTemporaryDir dir;
    const Workbook wb = workbookOf(dir, rows);
    // Rows start at 1, so 0 is free to mark the cases that must not open.
    QCOMPARE(wb.isOpen(), row > 0);
    if (row == 0) {
        QCOMPARE(wb.error(), QStringLiteral(": el archivo está dañado o incompleto."));
        return;
    }
    QCOMPARE(wb.sheet(1).cell(row, column).text(), QStringLiteral("7"));
    // Besides the value, the used range must reach the row it was written in, so a cell kept in
    // the wrong place fails here.
    QCOMPARE(wb.sheet(1).usedRange().lastRow, row);
}

// The same in a .xls: a cell record whose column is past 16,384.
void TestSheetReader::xlsColumnBeyondTheSheetLimitsIsUnreadable_data()
{
    QTest::addColumn<int>("column");          // 0-based, as the record holds it
    QTest::addColumn<bool>("readable");
    // The record counts from 0, so 16383 is column 16384, the last one.
    QTest::newRow("the last column") << 16383 << true;
    QTest::newRow("one past it") << 16384 << false;
    QTest::newRow("the record's largest") << 65535 << false;
}

void TestSheetReader::xlsColumnBeyondTheSheetLimitsIsUnreadable()
{
    QFETCH(int, column);
    QFETCH(bool, readable);
    QFile f(fixture(QStringLiteral("valores.xls")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // The pattern is a record header: type 0x00FD and length 10, each lowest byte first. The
    // length 4 has to be given because the bytes include zeros, and a plain literal would end at
    // the first of them. The row follows at offset 4 and the column at 6, which is where the next
    // lines write.
    const qsizetype at = bytes.indexOf(QByteArray("\xFD\x00\x0A\x00", 4));    // the first shared-string cell
    QVERIFY(at > 0);
    // Lowest byte first again: 16384 is 0x4000 and becomes 00 40.
    bytes[at + 6] = char(column & 0xFF);
    bytes[at + 7] = char(column >> 8);
    const Workbook wb = Workbook::openData(bytes);
    QCOMPARE(wb.isOpen(), readable);
    // The moved cell is now the rightmost one, so the used range must end at its column, counted
    // from 1: 16383 + 1 = 16384.
    if (readable) QCOMPARE(wb.sheet(1).usedRange().lastColumn, column + 1);
    else QCOMPARE(wb.error(), QStringLiteral(": el archivo está dañado o incompleto."));
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestSheetReader)
#include "tst_sheet_reader.moc"
