// The supplier side of the price-change window against the real server: the
// supplier search box, the supplier price-sheet import over .xlsx and .xls
// files of two layouts, and "Guardar" storing the import's rows and load
// totals for the imported supplier.
#include "app/w_barra_progreso.h"
#include "prices/w_modificacion_precio.h"
#include "runtime/sql/transaction.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "tests/prices/price_fixture.h"
#include "tests/support/testdb.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <memory>

using namespace pricefixture;
using rt::Value;

namespace {

// The products of Alfa's sheet, each costing 10.00 unless said, at 15, 20,
// 30 and 35 %, and their links to Alfa (code, per box, units per box, main).
const QString kLinks = QStringLiteral(R"sql(
INSERT INTO proveedor (ID, NOMBRE, HABILITADO, COLUMNA_CODIGO, COLUMNA_PRECIO, FILA_DESDE) VALUES (4, 'D''Angelo', 1, 1, 2, 1);
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      PORCENTAJEUNO, PORCENTAJEDOS, PORCENTAJETRES, PORCENTAJECUATRO, UNIDADPORCAJA, ESTADO) VALUES
  (101, 'Prod 101', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1), (102, 'Prod 102', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1),
  (103, 'Prod 103', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1), (105, 'Prod 105', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1),
  (106, 'Prod 106', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1), (107, 'Prod 107', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1),
  (108, 'Prod 108', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1), (109, 'Prod 109', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1),
  (110, 'Prod 110', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1), (111, 'Prod 111', 5, 5.75, 6, 6.5, 6.75, 15, 20, 30, 35, 12, 1),
  (112, 'Prod 112', 1, 1.15, 1.2, 1.3, 1.35, 15, 20, 30, 35, 12, 1), (113, 'Prod 113', 1, 1.15, 1.2, 1.3, 1.35, 15, 20, 30, 35, 6, 1),
  (114, 'Prod 114', 1, 1.15, 1.2, 1.3, 1.35, 15, 20, 30, 35, 1, 1), (115, 'Prod 115', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1),
  (116, 'Prod 116', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1), (117, 'Prod 117', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1),
  (118, 'Prod 118', 5, 5.75, 6, 6.5, 6.75, 15, 20, 30, 35, 1, 1), (119, 'Prod 119', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 0, 1),
  (120, 'Prod 120', 0, 0, 0, 0, 0, 15, 20, 30, 35, 1, 1), (121, 'Prod 121', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 2),
  (122, 'Prod 122', 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 1, 1);
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO, PRINCIPAL) VALUES
  (101, 1, 'AB-12', 0, 1), (102, 1, '4711', 0, 1), (103, 1, '.5', 0, 0), (105, 1, '', 0, 0), (106, 1, 'DOLAR', 0, NULL),
  (107, 1, 'CERO', 0, 0), (108, 1, 'NEG', 0, 0), (109, 1, 'VACIO', 0, 0), (110, 1, 'O''K', 0, 0), (111, 1, 'CAJA', 1, 0),
  (112, 1, 'TRIPLE', 1, 0), (113, 1, 'TRIPLE', 1, 0), (114, 1, 'TRIPLE', NULL, 0), (115, 1, 'T1', 0, 0),
  (116, 1, 'T2', 0, 0), (117, 1, 'T3', 0, 0), (118, 1, 'Q15', 0, 0), (119, 1, 'CERO_UNI', 1, 0),
  (120, 1, 'COSTO0', 0, 0), (121, 1, 'FINAL', 0, 0), (122, 1, 'ENORME', 0, 0), (4, 1, 'YERBA', 0, 1),
  (1, 2, 'B-ARROZ', 0, 0), (3, 2, 'B-FID', 0, 1);
)sql");

// What Alfa's sheet proposes, in the list's order: the main supplier's rows
// at the top in reverse order and ticked, the stored change, the others at
// the end unticked. productoid|costoant|costoactual|precio1actual|informado|porcentaje
const QStringList kAlfaRows = {
    "102|10|15|17.25|1|50", "101|10|12|13.8|1|20", "4|100|110|126.5|1|10",
    "103|10|20|23|0|100", "106|10|12|13.8|0|20", "110|10|30|34.5|0|200", "111|5|8.33|9.5795|0|66.6",
    "112|1|10|11.5|0|900", "113|1|20|23|0|1900", "114|1|120|138|0|11900", "116|10|10.91|12.5465|0|9.1",
    "117|10|9.09|10.4535|0|-9.1", "120|0|50|57.5|0|-", "118|5|10.01|11.5115|0|100.2", "121|10|30|34.5|0|200"};

// Flattens the tables an import could touch into one string, so that comparing two copies shows
// whether anything was written. GROUP_CONCAT leaves out NULLs, so ifnull gives a supplier without
// a date a "-" and keeps its place in the string.
const char* kSnapshot =
    "SELECT CONCAT_WS('#', (SELECT GROUP_CONCAT(CONCAT_WS(',', id, aplicado, informado) ORDER BY id) FROM cambioprecio),"
    " (SELECT GROUP_CONCAT(CONCAT_WS(',', id, costo, preciouno) ORDER BY id) FROM producto),"
    " (SELECT COUNT(*) FROM carga_lista), (SELECT GROUP_CONCAT(ifnull(ultima_actualizacion, '-')) FROM proveedor))";

} // namespace

// Each test, and each data row of a test, runs between init and cleanup on a rebuilt database and
// a new window, so no test depends on another. The database object and the frame are made once and
// shared. A typical test queues a file name, clicks the import button, then compares the window's
// list, its counters, the boxes shown and the tables.
class TestPriceSheetImport : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    // QPointer turns null when its widget is destroyed, so neither this nor the window pointer
    // below can dangle after a close.
    QPointer<rt::Frame> frame_;
    QPointer<w_modificacion_precio> w_;

    // Joins the columns of each result row with "|", so that a whole query result can be compared
    // with a list of short strings.
    QStringList rows(const QString& sql) const
    {
        QStringList out;
        for (const QStringList& r : db_->rows(sql)) out << r.join(u'|');
        return out;
    }
    // Reads the columns in the same order as the fields of kAlfaRows. A change to one order must
    // be made in the other too.
    QStringList changeRows() const
    {
        return columns(w_->dw_cambios, {"productoid", "costoant", "costoactual", "precio1actual", "informado", "porcentaje"});
    }
    // Moves the list to the supplier by name, as a user's click would. QCOMPARE and QFAIL return
    // only from this helper: the failure is recorded, but the calling test runs on.
    void chooseSupplier(const QString& name)
    {
        // Datawindow rows count from 1, so the loop includes rowCount itself.
        for (long r = 1; r <= w_->dw_proveedor->rowCount(); ++r)
            if (w_->dw_proveedor->getItemString(r, "nombre") == name) {
                QCOMPARE(w_->dw_proveedor->setRow(r), 1);
                return;
            }
        QFAIL(qPrintable(name));
    }
    void import(const QString& file)
    {
        // The name has to be queued before the click, because the file dialog is answered during
        // it. An empty name plays the part of a cancelled dialog.
        rt::test::queueFileName(file.isEmpty() ? QString() : fixture(file));
        click(w_->pb_excel);
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = startWindowTests("price_sheet_import");
        QVERIFY(db_);
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
    }

    void init()
    {
        // The order matters: kLinks refers to suppliers 1 and 2 and products 1, 3 and 4, which it
        // does not insert itself, so kSql has to run first.
        QVERIFY(freshDatabase(*db_, {kSql, kLinks}));
        resetSeams();
        w_ = openSheet(new w_modificacion_precio);
        // Tests that import without calling chooseSupplier count on Alfa being the current row
        // when the window opens.
        QCOMPARE(w_->dw_proveedor->getItemString(w_->dw_proveedor->getRow(), "nombre"), QStringLiteral("Alfa"));
    }

    void cleanup()
    {
        // The window is closed while its connection is still there; only then is the connection
        // dropped.
        closeSheet(w_);
        rt::sqlca().disconnect();
    }

    void cleanupTestCase()
    {
        closeFrame(frame_);
    }

    // ---- supplier search box ---------------------------------------------------------

    void supplierSearchBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("lower case") << "alf" << QStringList{"Alfa"};
        // The capital is what makes this row differ: "alf" finds Alfa but "Alfa" finds nothing, as
        // when the typed text is matched unchanged against lower-cased names.
        QTest::newRow("a capital") << "Alfa" << QStringList{};
        // A typed percent sign acts as a wildcard and lists every supplier on offer, rather than
        // being looked for as a character.
        QTest::newRow("percent sign") << "%" << QStringList{"Alfa", "Beta", "D'Angelo"};
        // The apostrophe has to reach the filter as part of the text without ending a quoted
        // string early.
        QTest::newRow("an apostrophe") << "d'a" << QStringList{"D'Angelo"};
        QTest::newRow("e") << "e" << QStringList{"Beta", "D'Angelo"};
    }
    void supplierSearchBox()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, listed);
        typeInto(w_->dw_ingreso_proveedor, "cliente", text);
        settle();
        QCOMPARE(columns(w_->dw_proveedor, {"nombre"}), listed);
        // An empty list has current row 0, and a filled one starts at row 1. The import test
        // without a supplier relies on that 0.
        QCOMPARE(w_->dw_proveedor->getRow(), listed.isEmpty() ? 0L : 1L);
        // Enter hands the focus to the list, text and filter kept; Enter there
        // moves on to the product search box.
        pressKey(w_->dw_ingreso_proveedor, Qt::Key_Return);
        settle();
        // The focus may sit on the list itself or on a child widget inside it, such as an editor,
        // so both are accepted.
        QVERIFY(QApplication::focusWidget() == w_->dw_proveedor || w_->dw_proveedor->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(columns(w_->dw_proveedor, {"nombre"}), listed);
        QTest::keyClick(w_->dw_proveedor, Qt::Key_Return);
        settle();
        QVERIFY(QApplication::focusWidget() == w_->dw_ingreso_producto
                || w_->dw_ingreso_producto->isAncestorOf(QApplication::focusWidget()));
        // Delete, and the "X", show every supplier again.
        typeInto(w_->dw_ingreso_proveedor, "cliente", text);
        // The text was typed again just above, so that Delete has a filter to remove.
        pressKey(w_->dw_ingreso_proveedor, Qt::Key_Delete);
        settle();
        // The table holds four suppliers but the list offers three: supplier 3 is stored and never
        // listed here.
        QCOMPARE(w_->dw_proveedor->rowCount(), 3L);
        QCOMPARE(w_->dw_ingreso_proveedor->getItemString(1, "cliente"), QString());
        typeInto(w_->dw_ingreso_proveedor, "cliente", text);
        clickObject(w_->dw_ingreso_proveedor, 1, "t_x");
        settle();
        QCOMPARE(w_->dw_proveedor->rowCount(), 3L);
        QCOMPARE(w_->dw_ingreso_proveedor->getItemString(1, "cliente"), QString());
    }

    // ---- the import -----------------------------------------------------------------

    void importProposesTheChangedCosts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "prices/precios_alfa.xlsx";
        QTest::newRow("xls") << "prices/precios_alfa.xls";
    }
    void importProposesTheChangedCosts()
    {
        QFETCH(QString, file);
        // Taken before the import, to show later that proposing prices stores nothing until the
        // user saves.
        const QString before = db_->scalar(kSnapshot);
        import(file);
        const auto dialogs = rt::test::shownFileDialogs();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].title, QStringLiteral("Abrir Archivo"));
        QCOMPARE(dialogs[0].extension, QStringLiteral("XLS"));
        QCOMPARE(dialogs[0].filter, QStringLiteral("Archivos de Microsoft Office Excel 2003(*.xls ),*.xls, Archivos de "
                                                   "Microsoft Office Excel 2013(*.xlsx ),*.xlsx"));
        // The row whose price no stored cost can hold is passed over and listed.
        QCOMPARE(boxTexts(), QStringList{"Atención: Precios fuera de rango: ENORME"});
        // Products with no row here matter as much as those with one: 105 has an empty code, 119
        // is priced per box with 0 units per box, and 107, 108 and 109 also yield nothing. The
        // code TRIPLE is shared by three products: 112, 113 and 114 get 10, 20 and 120, which fits
        // one price of 120 divided by 12 units, by 6, and taken whole. Product 120 had cost 0, so
        // its percentage is "-".
        QCOMPARE(changeRows(), kAlfaRows);
        for (long r = 1; r <= w_->dw_cambios->rowCount(); ++r) {
            // Product 4 is the change already stored in the database, not a row added by the
            // import, so the marks of a new row are not expected on it.
            if (w_->dw_cambios->getItemLong(r, "productoid") == 4) continue;
            QCOMPARE(w_->dw_cambios->getItemLong(r, "agregar"), 1LL);
            QCOMPARE(w_->dw_cambios->getItemDate(r, "fecha"), rt::today());
            QVERIFY(!w_->dw_cambios->getItemString(r, "descripcion").isEmpty());
        }
        // Product 118 is the 14th row of kAlfaRows counted from 1, hence the "- 1" for the list
        // index. Its four prices are the new cost 10.01 times 1.15, 1.20, 1.30 and 1.35, still
        // unrounded in the window.
        const long r118 = 14;
        QCOMPARE(columns(w_->dw_cambios, {"precio1actual", "precio2actual", "precio3actual", "precio4actual"}).at(r118 - 1),
                 QStringLiteral("11.5115|12.012|13.013|13.5135"));
        // Rows visited: 20 of the first sheet, 5 of the second (to its last used row).
        QCOMPARE(w_->il_cambios_totales, 25LL);
        // The list has 15 rows, and one of them is the stored change, which leaves 14 proposed by
        // this import.
        QCOMPARE(w_->ii_cant_productos, 14LL);
        QCOMPARE(w_->ii_cant_nuevos, 0LL);
        QVERIFY(!w_->loads.isEmpty());
        QCOMPARE(w_->loads.all().last().supplier, 1LL);
        // The progress window must be gone and the frame enabled again, or the user could not go
        // on working after the import.
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(frame_->isEnabled());
        QVERIFY(QApplication::focusWidget() == w_->dw_ingreso_producto
                || w_->dw_ingreso_producto->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(db_->scalar(kSnapshot), before);

        // The same sheet again before saving adds nothing.
        import(file);
        QCOMPARE(changeRows(), kAlfaRows);
        // The counters describe the latest import alone: no product is added this time, and the
        // visited rows are 25 again, not 50.
        QCOMPARE(w_->ii_cant_productos, 0LL);
        QCOMPARE(w_->il_cambios_totales, 25LL);
        QCOMPARE(db_->scalar(kSnapshot), before);
    }

    void importOfTheSecondLayout_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "prices/precios_beta.xlsx";
        QTest::newRow("xls") << "prices/precios_beta.xls";
    }
    void importOfTheSecondLayout()
    {
        QFETCH(QString, file);
        chooseSupplier("Beta");
        // The name is queued by hand instead of through import(), because the click has to go
        // through the helper that collects the status texts.
        rt::test::queueFileName(fixture(file));
        const QStringList status = clickWatchingStatus(w_->pb_excel);
        // Only the rows that hold a value are walked (the second sheet's rows
        // 3 to 7 are empty).
        QCOMPARE(status.mid(status.indexOf("Hoja 1 - Fila 3 de 4")),
                 (QStringList{"Hoja 1 - Fila 3 de 4", "Hoja 1 - Fila 4 de 4", "Hoja 2 - Fila 8 de 8"}));
        // Fideos moves by 0.50 only; Arroz's second row is a duplicate.
        QCOMPARE(changeRows(), (QStringList{"4|100|110|126.5|1|10", "1|10|12.5|16.25|0|25"}));
        // The total still counts the empty rows 3 to 7 of the second sheet, although the status
        // never shows them: 2 + 6 = 8.
        QCOMPARE(w_->il_cambios_totales, 8LL);   // rows 3 to 4, then 3 to 8
        QCOMPARE(w_->ii_cant_productos, 1LL);
        QCOMPARE(w_->loads.all().last().supplier, 2LL);
    }

    void importThatEndsWithoutRows_data()
    {
        QTest::addColumn<QString>("how");
        // How many file dialogs should open. It is 0 where the import has to stop before asking
        // for a file.
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("cancel") << "cancel" << 1 << QStringList{};
        QTest::newRow("unreadable file") << "unreadable" << 1
                                         << QStringList{"Atención: No se puede leer el archivo no_es_libro.xlsx: no es "
                                                        "un libro de Excel (.xlsx o .xls)."};
        QTest::newRow("a row past the sheet's last") << "far row" << 1 << QStringList{"Atención: No se puede leer el archivo fila_lejana.xlsx: el archivo está dañado o incompleto."};
        QTest::newRow("no supplier") << "no supplier" << 0 << QStringList{};
        QTest::newRow("links unreadable") << "links" << 0 << QStringList{"Error: Error al leer los productos del proveedor. "};
    }
    void importThatEndsWithoutRows()
    {
        QFETCH(QString, how);
        QFETCH(int, dialogs);
        QFETCH(QStringList, boxes);
        // Arbitrary values that no import put there. Finding 7 and 3 again at the end proves that
        // an import without rows leaves the earlier totals alone.
        w_->il_cambios_totales = 7;
        w_->ii_cant_productos = 3;
        if (how == u"no supplier") {
            typeInto(w_->dw_ingreso_proveedor, "cliente", "zzz");
            settle();
            QCOMPARE(w_->dw_proveedor->getRow(), 0L);
        }
        if (how == u"links") {
            // A transaction left open on the window's connection can hold metadata locks on the
            // tables it has read, and the rename would wait for them. The rollback releases them
            // first.
            rt::sqlca().rollback();
            QVERIFY(db_->exec("RENAME TABLE productosproveedor TO pp_fuera"));
        }
        const QString before = db_->scalar(kSnapshot);
        // Where no dialog is due, the button is clicked without queuing a name, so no unused
        // answer is left behind.
        if (dialogs > 0)
            import(how == u"unreadable" ? "sheets/no_es_libro.xlsx" : how == u"far row" ? "sheets/fila_lejana.xlsx" : "");
        else click(w_->pb_excel);
        // The table gets its name back before the checks below, since a failed check leaves the
        // function at once.
        if (how == u"links") QVERIFY(db_->exec("RENAME TABLE pp_fuera TO productosproveedor"));
        QCOMPARE(rt::test::queuedFileNames(), 0);
        QCOMPARE(rt::test::shownFileDialogs().size(), dialogs);
        QStringList shown = boxTexts();
        if (how == u"links") {
            QCOMPARE(shown.size(), 1);
            // The server's own message follows the fixed text and is not spelled out here. The
            // test asks only for the known beginning and more than five further characters.
            QVERIFY2(shown[0].startsWith(boxes[0]) && shown[0].size() > boxes[0].size() + 5, qPrintable(shown[0]));
        } else {
            QCOMPARE(shown, boxes);
        }
        // The one row is the change that was stored before the test began.
        QCOMPARE(w_->dw_cambios->rowCount(), 1L);
        QCOMPARE(w_->il_cambios_totales, 7LL);
        QCOMPARE(w_->ii_cant_productos, 3LL);
        QVERIFY(w_->loads.isEmpty());
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(frame_->isEnabled());
        QCOMPARE(db_->scalar(kSnapshot), before);
    }

    void importInTheAppliedViewSwitchesToThePendingView()
    {
        click(w_->pb_4);
        QVERIFY(w_->appliedView());
        import("prices/precios_alfa.xlsx");
        QVERIFY(!w_->appliedView());
        QVERIFY(!w_->pb_notificar->isHidden());
        // The stored change is among these rows, so the pending list has been loaded again and not
        // just filled with the import's own rows.
        QCOMPARE(changeRows(), kAlfaRows);
    }

    // ---- storing an import ------------------------------------------------------------

    void guardarStoresTheRowsAndTheLoadTotalsOfTheImportedSupplier()
    {
        import("prices/precios_alfa.xlsx");
        rt::test::clearShownBoxes();   // the list of the row passed over
        // The current supplier is now Beta, which shows that the load is filed under the supplier
        // remembered at import time and not under the current row.
        chooseSupplier("Beta");   // another supplier clicked after the import
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambios guardados exitosamente"});
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio WHERE aplicado = 0"), QStringLiteral("15"));
        // Storing rounds to two decimals: product 111 has 9.5795 in the window and 9.58 in the
        // table, and its fourth price, 8.33 times 1.35 = 11.2455, becomes 11.25.
        QCOMPARE(rows("SELECT productoid, costoactual, precio1actual, precio4actual, informado FROM cambioprecio "
                      "WHERE productoid IN (111, 118, 120) ORDER BY productoid"),
                 (QStringList{"111|8.33|9.58|11.25|0", "118|10.01|11.51|13.51|0", "120|50.00|57.50|67.50|0"}));
        // The date is asked of the database server, so the comparison does not depend on the clock
        // of the test program.
        const QString today = db_->scalar("SELECT CURDATE()");
        QCOMPARE(rows("SELECT date(fecha_carga), idproveedor, cambios_precios_totales, cambios_precios_prod, "
                      "productos_nuevos FROM carga_lista"),
                 QStringList{today + "|1|25|14|0"});
        // Only the imported supplier gets a date. Beta, though current when saving, keeps none.
        QCOMPARE(rows("SELECT id, ifnull(date(ultima_actualizacion), '-') FROM proveedor ORDER BY id"),
                 (QStringList{"1|" + today, "2|-", "3|-", "4|-"}));
        QVERIFY(w_->loads.isEmpty());
        // A second "Guardar" writes nothing more.
        click(w_->pb_guardar);
        // The first save emptied the list of loads, so a second one has nothing to file.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM carga_lista"), QStringLiteral("1"));
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio"), QStringLiteral("15"));
    }

    void guardarStoresOneLoadForEachSupplierImported()
    {
        import("prices/precios_alfa.xlsx");
        chooseSupplier("Beta");
        import("prices/precios_beta.xlsx");
        // Beta's totals are copied now, because the next import overwrites both counters.
        const QString beta = QStringLiteral("2|%1|%2|0").arg(w_->il_cambios_totales).arg(w_->ii_cant_productos);
        // Alfa's sheet again: its second import is the one that counts.
        chooseSupplier("Alfa");
        import("prices/precios_alfa.xlsx");
        // Alfa's rows are already in the list, so the repeat proposes nothing new. This 0 replaces
        // the earlier 14 in the stored load below.
        QCOMPARE(w_->ii_cant_productos, 0LL);
        rt::test::clearShownBoxes();
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambios guardados exitosamente"});
        QCOMPARE(rows("SELECT idproveedor, cambios_precios_totales, cambios_precios_prod, productos_nuevos FROM carga_lista "
                      "ORDER BY idproveedor"),
                 (QStringList{"1|25|0|0", beta}));
        const QString today = db_->scalar("SELECT CURDATE()");
        QCOMPARE(rows("SELECT id, ifnull(date(ultima_actualizacion), '-') FROM proveedor ORDER BY id"),
                 (QStringList{"1|" + today, "2|" + today, "3|-", "4|-"}));
        QVERIFY(w_->loads.isEmpty());
    }

    void loadTotalsFailureKeepsTheStoredRows_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        // A trigger that raises an error makes the server refuse the statement, which lets the
        // test fail one chosen write while the others work.
        const QString fail = QStringLiteral(" FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'");
        QTest::newRow("load totals") << "BEFORE INSERT ON carga_lista" + fail << "Error al guardar totales. ";
        QTest::newRow("supplier's date") << "BEFORE UPDATE ON proveedor" + fail
                                         << "Error al guardar última actualización. ";
    }
    void loadTotalsFailureKeepsTheStoredRows()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        import("prices/precios_alfa.xlsx");
        rt::test::clearShownBoxes();   // the list of the row passed over
        // Creating a trigger needs the table free of locks held by an open transaction, so the
        // window's connection ends its own first.
        rt::sqlca().rollback();
        QVERIFY(db_->exec("DELIMITER //\nCREATE TRIGGER t_falla " + trigger + "//\nDELIMITER ;\n"));
        QStringList atBox;
        // The observer runs while the box is on show. Checked after the click, the progress window
        // would be closed in any case and the test would prove nothing.
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            atBox << (w_barra_progreso::instance() ? "progress open" : "progress closed");
        });
        click(w_->pb_guardar);
        // The observer refers to the local atBox, so it must be removed before this function ends.
        rt::test::setMessageBoxObserver(nullptr);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.startsWith(message) && boxes[0].text.endsWith("falla de prueba"), qPrintable(boxes[0].text));
        QCOMPARE(atBox, QStringList{"progress closed"});
        // The change rows stay stored; no load totals, no date.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio WHERE aplicado = 0"), QStringLiteral("15"));
        // The load row and the supplier's date stand or fall together: neither is stored,
        // whichever of the two writes was refused.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM carga_lista"), QStringLiteral("0"));
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM proveedor WHERE ultima_actualizacion IS NOT NULL"), QStringLiteral("0"));
        // The load is kept in memory after the failure, which is what lets the next save try
        // again.
        QVERIFY(!w_->loads.isEmpty());

        // The next "Guardar" writes only the load totals.
        QVERIFY(db_->exec("DROP TRIGGER t_falla"));
        rt::test::clearShownBoxes();
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambios guardados exitosamente"});
        // Still 15: the change rows saved before the failure are not inserted a second time.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio"), QStringLiteral("15"));
        QCOMPARE(rows("SELECT idproveedor, cambios_precios_totales, cambios_precios_prod FROM carga_lista"),
                 QStringList{"1|25|14"});
        QVERIFY(w_->loads.isEmpty());
    }

    void guardarInTheAppliedViewWritesOnlyTheLoadTotals()
    {
        import("prices/precios_beta.xlsx");
        click(w_->pb_4);   // the import's rows are dropped with the pending view
        // Beta's file was imported with Alfa still the current supplier, so the load belongs to
        // supplier 1 and was read with Alfa's layout. Its 10 visited rows, against 8 in Beta's own
        // layout, fit a start at row 2: rows 2 to 4 and 2 to 8.
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambios guardados exitosamente"});
        // Only the change that was stored from the start is there; no row of the import reached
        // the table.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio"), QStringLiteral("1"));
        QCOMPARE(rows("SELECT idproveedor, cambios_precios_totales, cambios_precios_prod FROM carga_lista"),
                 QStringList{"1|10|0"});
        QVERIFY(w_->appliedView());
    }

    void notificarLeavesTheLoadTotalsToTheNextGuardar()
    {
        import("prices/precios_alfa.xlsx");
        rt::test::clearShownBoxes();   // the list of the row passed over
        click(w_->pb_notificar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambio guardado exitosamente"});
        // The main supplier's rows were ticked and applied; the others closed as they were.
        QCOMPARE(rows("SELECT id, costo FROM producto WHERE id IN (101, 102, 103) ORDER BY id"),
                 (QStringList{"101|12.00", "102|15.00", "103|10.00"}));
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM carga_lista"), QStringLiteral("0"));
        // Applying the changes leaves the load waiting in memory, and the save that follows files
        // it with the totals of the import, 25 and 14.
        QVERIFY(!w_->loads.isEmpty());
        rt::test::clearShownBoxes();
        click(w_->pb_guardar);
        QCOMPARE(rows("SELECT idproveedor, cambios_precios_totales, cambios_precios_prod FROM carga_lista"),
                 QStringList{"1|25|14"});
        // Nothing filed twice.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio"), QStringLiteral("15"));
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPriceSheetImport)
#include "tst_price_sheet_import.moc"
