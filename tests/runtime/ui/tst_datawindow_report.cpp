// A report data object saved as a PDF file and read back with pdftotext.

#include "runtime/data/dataobject.h"
#include "runtime/data/datastore.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/report.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace rt;

namespace {

// A delivery note in small: header with the customer, a line per product
// with prices with and without margin, totals and the page text.
const char* kNota = R"json({
  "name": "t_nota", "style": "report",
  "columns": [
    {"name": "nombre", "type": "char(40)"},
    {"name": "fecha", "type": "datetime"},
    {"name": "total", "type": "decimal(2)"},
    {"name": "saldo", "type": "decimal(2)"},
    {"name": "margen", "type": "decimal(2)"},
    {"name": "descripcion", "type": "char(77)"},
    {"name": "cantidad", "type": "decimal(0)"},
    {"name": "unidadporcaja", "type": "decimal(0)"},
    {"name": "preciosinganancia", "type": "decimal(2)"},
    {"name": "deposito", "type": "char(40)"}
  ],
  "bands": {"header": 300, "detail": 72, "summary": 260, "footer": 80},
  "groups": [{"by": ["deposito"], "header": 72}],
  "objects": [
    {"kind": "text", "name": "t_titulo", "band": "header", "text": "Doc. NO valido como factura",
     "x": 0, "y": 0, "width": 2000, "height": 80, "font": {"size": 12, "bold": true}},
    {"kind": "text", "name": "t_fecha", "band": "header", "text": "Fecha: ", "x": 0, "y": 100, "width": 300, "height": 64},
    {"kind": "column", "name": "fecha", "band": "header", "format": "[shortdate]", "x": 320, "y": 100, "width": 600, "height": 64},
    {"kind": "text", "name": "t_cliente", "band": "header", "text": "Cliente: ", "x": 0, "y": 180, "width": 300, "height": 64},
    {"kind": "column", "name": "nombre", "band": "header", "x": 320, "y": 180, "width": 1400, "height": 64},
    {"kind": "column", "name": "deposito", "band": "header.1", "x": 0, "y": 0, "width": 1400, "height": 64,
     "font": {"bold": true}},
    {"kind": "column", "name": "cantidad", "x": 0, "y": 0, "width": 250, "height": 64, "align": "right"},
    {"kind": "column", "name": "descripcion", "x": 280, "y": 0, "width": 1300, "height": 64},
    {"kind": "compute", "name": "caja", "expression": "'[C x ' + unidadporcaja + ']'", "x": 1600, "y": 0, "width": 300, "height": 64},
    {"kind": "column", "name": "preciosinganancia", "format": "#,##0.00", "x": 1920, "y": 0, "width": 400, "height": 64, "align": "right"},
    {"kind": "compute", "name": "precio_margen", "expression": "preciosinganancia * (1 +  margen /100 )",
     "format": "#,##0.00", "x": 2340, "y": 0, "width": 400, "height": 64, "align": "right"},
    {"kind": "compute", "name": "importe", "expression": "cantidad *  preciosinganancia",
     "format": "#,##0.00", "x": 2760, "y": 0, "width": 440, "height": 64, "align": "right"},
    {"kind": "line", "name": "l_1", "band": "summary", "x": 0, "y": 10, "width": 3200, "height": 0},
    {"kind": "text", "name": "t_sub", "band": "summary", "text": "Subtotal:", "x": 2000, "y": 30, "width": 500, "height": 64},
    {"kind": "column", "name": "total", "band": "summary", "format": "#,##0.00", "x": 2760, "y": 30, "width": 440, "height": 64, "align": "right"},
    {"kind": "text", "name": "t_saldo", "band": "summary", "text": "Saldo:", "x": 2000, "y": 100, "width": 500, "height": 64},
    {"kind": "column", "name": "saldo", "band": "summary", "format": "#,##0.00", "x": 2760, "y": 100, "width": 440, "height": 64, "align": "right"},
    {"kind": "text", "name": "t_total", "band": "summary", "text": "Total:", "x": 2000, "y": 170, "width": 500, "height": 64},
    {"kind": "compute", "name": "gran_total", "band": "summary", "expression": "total +  saldo", "format": "#,##0.00",
     "x": 2760, "y": 170, "width": 440, "height": 64, "align": "right"},
    {"kind": "compute", "name": "pagina", "band": "footer", "expression": "'Pag. ' + page() + '/ ' + pageCount()",
     "x": 2600, "y": 0, "width": 600, "height": 64, "align": "right"}
  ],
  "report": {"paper": "A4", "margins": [10, 10, 10, 10]}
})json";

// A frame listed after the text it frames, red on yellow, and the document
// name in the report settings.
const char* kMarco = R"json({
  "name": "t_marco", "style": "report",
  "columns": [{"name": "nombre", "type": "char(40)"}],
  "bands": {"header": 400, "detail": 72},
  "objects": [
    {"kind": "text", "name": "t_titulo", "band": "header", "text": "Doc. NO valido como factura",
     "x": 100, "y": 100, "width": 1800, "height": 100, "font": {"size": 14, "bold": true}},
    {"kind": "rectangle", "name": "r_1", "band": "header", "x": 50, "y": 50, "width": 2000, "height": 250,
     "color": "255", "background": "65535"},
    {"kind": "column", "name": "nombre", "x": 100, "y": 0, "width": 1800, "height": 64}
  ],
  "report": {"paper": "A4", "margins": [10, 10, 10, 10], "document": "Nueva Venta"}
})json";

// The per-row input that varies between rows; fill() gives the other columns the same values in
// each row. The strings are pointers to UTF-8 literals that nobody frees.
struct Line {
    const char* deposito;
    const char* descripcion;
    int cantidad;
    // The price is a whole number of hundredths, so no binary fraction gets into the expected
    // amounts: 125050 stands for 1250.50 and 99 for 0.99.
    qint64 precioCentavos;
};

// Adds one row per Line, in list order, to a store that the callers have already given the t_nota
// data object, whose columns are named here. Header and summary columns such as nombre, total and
// saldo are ordinary columns of the row, so they are repeated in each one. The total is a fixed
// value and not the sum of the lines, so a test must not expect it to follow the quantities.
void fill(DataStore& ds, const QList<Line>& lines)
{
    for (const Line& l : lines) {
        // Row 0 means append: onePageNoteReadsBack relies on the rows printing in the order of the
        // list. The returned row number is what the setItem calls below address.
        const long r = ds.insertRow(0);
        ds.setItem(r, "nombre", QStringLiteral("KIOSCO SUR"));
        ds.setItem(r, "fecha", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
        // fromScaled takes the digits and the number of decimals: 7700 with 2 is 77.00 and 110050
        // is 1100.50, which makes the computed gran_total 1177.50.
        ds.setItem(r, "total", Decimal::fromScaled(7700, 2));
        ds.setItem(r, "saldo", Decimal::fromScaled(110050, 2));
        // The margin is a percentage, here 12.50. The precio_margen expression divides it by 100,
        // so a price is multiplied by 1.125.
        ds.setItem(r, "margen", Decimal::fromScaled(1250, 2));
        ds.setItem(r, "descripcion", QString::fromUtf8(l.descripcion));
        ds.setItem(r, "cantidad", l.cantidad);
        ds.setItem(r, "unidadporcaja", 12);
        ds.setItem(r, "preciosinganancia", Decimal::fromScaled(l.precioCentavos, 2));
        ds.setItem(r, "deposito", QString::fromUtf8(l.deposito));
    }
}

// Runs pdftotext on the file and returns its text, or an empty string if the program can't start
// or takes longer than 30 seconds. A caller looking for a text then fails on its own check, so
// there is no separate error result.
QString pdfText(const QString& path)
{
    QProcess p;
    // With -layout the text keeps its place on the page, so the cells of a row stay on one line,
    // and the final "-" sends the result to standard output instead of a file. The arguments go as
    // a list, so a path with a space needs no quoting.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Works like pdfText but returns the document properties, one "Name: value" per line, from which
// the tests read the title and the number of pages. The padding after the colon varies, so the
// callers match it with \s+.
QString pdfInfo(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each test fills its own store, saves it into its own temporary folder and inspects the result
// with the poppler tools. What the tests share is the pair of data objects that initTestCase
// registers, which they then pick by name.
class TestDataWindowReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the tests. A failure or a skip here keeps the whole class from
    // running, including the tests that don't read a PDF back.
    void initTestCase()
    {
        for (const char* json : {kNota, kMarco}) {
            // The definitions have to be loaded before setDataObject can find t_nota and t_marco
            // by name. Loading reports its problems as a list, which the check prints one per
            // line.
            const QStringList errors = DataObjects::loadFromJson(QByteArray(json));
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        }
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
    }

    // Covers the formats, the computed fields, the group headers and the page text on a note small
    // enough for a single page.
    void onePageNoteReadsBack()
    {
        QTemporaryDir dir;
        DataStore ds;
        QVERIFY(ds.setDataObject("t_nota"));
        // The two rows differ in deposito, the column the data object groups by, so each opens a
        // group of its own. The second product has a non-ASCII letter and a price below one, which
        // must print with its leading zero.
        fill(ds, {{"Central", "Yerba Suave 1kg [frio]", 30, 125050}, {"Anexo", "Piña en lata", 2, 99}});
        const QString path = dir.filePath(QStringLiteral("KIOSCO SUR120.pdf"));
        // t_nota names no document in its report settings, so the title that pdfInfo finds below
        // can come only from this argument.
        QVERIFY(saveReportAsPdf(ds, path, QStringLiteral("Nueva Venta")));
        const QString text = pdfText(path);
        QVERIFY2(text.contains(u"Doc. NO valido como factura"), qPrintable(text));
        QVERIFY(text.contains(u"KIOSCO SUR"));
        QVERIFY(text.contains(u"05/03/2024"));
        QVERIFY(text.contains(u"Yerba Suave 1kg [frio]"));
        QVERIFY(text.contains(u"Piña en lata"));
        // The expression joins texts with a decimal(0) column, so the number 12 has to be turned
        // into text without decimals.
        QVERIFY(text.contains(u"[C x 12]"));
        // The format is written "#,##0.00", with a comma for thousands and a point for decimals,
        // but the output uses the separators the other way round.
        QVERIFY(text.contains(u"1.250,50"));        // price without margin
        QVERIFY(text.contains(u"1.406,81"));        // with 12.5 % margin: 1406.8125 rounded
        QVERIFY(text.contains(u"37.515,00"));       // 30 x 1250.50
        QVERIFY(text.contains(u"0,99"));
        QVERIFY(text.contains(u"Subtotal:"));
        // This can match only the total column: the sum further down prints as 1.177,50, which has
        // 77,50 in it but not 77,00.
        QVERIFY(text.contains(u"77,00"));
        QVERIFY(text.contains(u"1.100,50"));
        QVERIFY(text.contains(u"1.177,50"));        // total + saldo
        QVERIFY(text.contains(u"Pag. 1/ 1"));
        // One group header per warehouse, in the order of the rows.
        QVERIFY(text.indexOf(u"Central") < text.indexOf(u"Yerba"));
        // The text should read Central, Yerba, Anexo, Piña. The second group header must therefore
        // come after the first product and, by the next check, before its own.
        QVERIFY(text.indexOf(u"Anexo") > text.indexOf(u"Yerba"));
        QVERIFY(text.indexOf(u"Anexo") < text.indexOf(u"Piña"));
        const QString info = pdfInfo(path);
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Nueva Venta"))), qPrintable(info));
        // The \b ends the number, so a report of 10 or 12 pages doesn't pass for one page.
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
    }

    // Goes through a DataWindow and its own saveAsPdf instead of a DataStore and the free
    // function, with enough rows to need a second page.
    void longNoteNumbersItsPages()
    {
        QTemporaryDir dir;
        DataWindow dw(nullptr, QStringLiteral("ds_comprobante"));
        QVERIFY(dw.setDataObject("t_nota"));
        QList<Line> lines;
        // The 80 rows share one deposito and so form a single group. At 72 units each they take
        // 5760 units of detail, to which each page adds its header and footer. Changing the row
        // count or the band heights can change the page count expected below.
        for (int i = 0; i < 80; ++i) lines.append({"Central", "Producto", i + 1, 100});
        fill(dw, lines);
        const QString path = dir.filePath(QStringLiteral("larga.pdf"));
        QVERIFY(dw.saveAsPdf(path, QStringLiteral("Nueva Venta")));
        const QString text = pdfText(path);
        // The first page already shows the final count, so the number of pages has to be known
        // before the text of page 1 is written.
        QVERIFY(text.contains(u"Pag. 1/ 2"));
        QVERIFY(text.contains(u"Pag. 2/ 2"));
        QCOMPARE(text.count(u"Doc. NO valido como factura"), 2);   // the header on every page
        QCOMPARE(text.count(u"Subtotal:"), 1);                     // the summary once, at the end
        // pdftotext writes the pages in order, so a text found after the footer of page 1 belongs
        // to page 2.
        QVERIFY(text.indexOf(u"Subtotal:") > text.indexOf(u"Pag. 1/ 2"));
    }

    // Checks the painting order, which text extraction can't show: r_1 comes after t_titulo in the
    // object list, yet its fill must not cover the title. The page is turned into an image and its
    // pixels are counted.
    void rectangleFramesWhatItHolds()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        QTemporaryDir dir;
        DataStore ds;
        QVERIFY(ds.setDataObject("t_marco"));
        ds.setItem(ds.insertRow(0), "nombre", QStringLiteral("KIOSCO SUR"));
        const QString path = dir.filePath(QStringLiteral("marco.pdf"));
        QVERIFY(saveReportAsPdf(ds, path));
        // No title was passed to saveReportAsPdf, so this one comes from the "document" entry of
        // the data object's report settings.
        QVERIFY(QRegularExpression(QStringLiteral("Title:\\s+Nueva Venta")).match(pdfInfo(path)).hasMatch());

        QProcess p;
        // At 72 dots per inch one pixel is one point. -singlefile leaves the page number out of
        // the output name, and the tool adds the extension itself, so the result is marco.png.
        p.start(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"), path,
                 dir.filePath(QStringLiteral("marco"))});
        QVERIFY(p.waitForFinished(30000));
        const QImage page(dir.filePath(QStringLiteral("marco.png")));
        QVERIFY(!page.isNull());
        // The yellow fill, its bounds, and what lies on and inside them.
        auto near = [](QRgb c, int r, int g, int b) {
            // Up to 59 steps of difference per colour channel are accepted, because smoothed edges
            // blend the colours with their surroundings.
            return std::abs(qRed(c) - r) < 60 && std::abs(qGreen(c) - g) < 60 && std::abs(qBlue(c) - b) < 60;
        };
        // Starts as a null rectangle. Joining each yellow pixel to it makes it grow into the
        // bounding box of the fill, so yellow pixels hidden under letters or the frame don't
        // matter.
        QRect fill;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (near(page.pixel(x, y), 255, 255, 0)) fill |= QRect(x, y, 1, 1);
        // If no yellow was found the rectangle is still empty and fails here, before its bounds
        // are used for the counts below.
        QVERIFY(fill.width() > 100 && fill.height() > 30);
        int red = 0, dark = 0;
        // The scan goes two pixels beyond the fill on each side, because the frame line is drawn
        // partly or wholly outside the yellow area.
        for (int y = fill.top() - 2; y <= fill.bottom() + 2; ++y)
            for (int x = fill.left() - 2; x <= fill.right() + 2; ++x) {
                const QRgb c = page.pixel(x, y);
                // Red counts only in a ring from two pixels outside the fill's edge to two pixels
                // inside it, so red further in would not pass for a frame.
                if (!fill.adjusted(2, 2, -2, -2).contains(x, y) && near(c, 255, 0, 0)) ++red;
                if (fill.contains(x, y) && qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90) ++dark;
            }
        // Asks for more than one red pixel per pixel of the perimeter. A fill of 300 by 40 would
        // need more than 680, which a thin line along one or two sides doesn't reach.
        QVERIFY2(red > 2 * (fill.width() + fill.height()), "the red frame goes round the fill");
        QVERIFY2(dark > 50, "the framed text shows over the fill");
        QVERIFY(pdfText(path).contains(u"Doc. NO valido como factura"));
    }

    void unwritablePathFails()
    {
        QTemporaryDir dir;
        DataStore ds;
        ds.setDataObject("t_nota");
        fill(ds, {{"Central", "Yerba", 1, 100}});
        // The folder Ventas does not exist in the new temporary folder. Saving has to report the
        // failure, and by the next check it must not leave a file there.
        QVERIFY(!saveReportAsPdf(ds, dir.filePath(QStringLiteral("Ventas/no-existe.pdf"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Ventas/no-existe.pdf"))));
        // A store that never got a data object has nothing to lay out, so saving fails even though
        // the path can be written.
        DataStore none;
        QVERIFY(!saveReportAsPdf(none, dir.filePath(QStringLiteral("x.pdf"))));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included below
// it or the program doesn't link.
QTEST_MAIN(TestDataWindowReport)
#include "tst_datawindow_report.moc"
