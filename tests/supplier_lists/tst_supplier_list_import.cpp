// The spreadsheet import of the supplier price-list window against the real
// server, from .xlsx and .xls files: which sheet rows become grid rows and
// with which marks, the price changes proposed for the supplier's linked
// products, the layouts that read nothing, and the imports that end early
// changing nothing.
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "supplier_lists/w_productos_proveedor.h"
#include "tests/supplier_lists/suplist_fixture.h"
#include "tests/support/windowtest.h"

#include <QDate>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <memory>

using suplistfixture::fixturePath;
using namespace testsupport;
using rt::Value;

namespace {

// Null becomes the word "null", so a null cell and an empty string give different results when
// rows are compared as joined text.
QString text(const Value& v) { return v.isNull() ? QStringLiteral("null") : v.toString(); }
// Normalizing drops trailing zeros, so an amount compares by value whatever scale it is held with:
// 11.50 and 11.5 both read "11.5".
QString dec(const Value& v) { return v.isNull() ? QStringLiteral("null") : v.toDecimal().normalized().toString(); }

// A grid row as "code agregar actualizar id".
QString marks(rt::DataWindow* dw, long r)
{
    // For example "U1 0 1 71" is a known code with its line id, and "0012 1 null null" a new one.
    return QStringList{dw->getItemString(r, "codigo"), text(dw->getItem(r, "agregar")),
                       text(dw->getItem(r, "actualizar")), text(dw->getItem(r, "id"))}
        .join(u' ');
}

// The tests compare this whole list against the grid, so both the order and the 18 entries matter.
// The 20-character code is the row whose other texts are checked at their widths of 120 and 10.
const QStringList kCodes{"0012", "*15", "PA", "C12", "C12B", "T3", "U1", "B1", "Q15", "P1", "D2", "Z0", "K1",
                         "OLD", "DUP", "ABCDEFGHIJKLMNOPQRST", "S2A", "S2B"};

} // namespace

// The database and the frame live for the whole run, while each test, and each data row of a test,
// gets its own window. A test imports by pressing the window's Excel button and then reads the
// grid, the proposed changes and the recorded boxes and dialogs. The tests share one set of
// fixture data, so one that alters it puts it back before it ends.
class TestSupplierListImport : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    QPointer<rt::Frame> frame_;
    // The guarded pointer does not own the window and turns null once the window is destroyed.
    QPointer<w_productos_proveedor> w_;

    // Rows count from 1, so 0 can stand for "not in the grid". With a repeated code the first row
    // wins.
    long rowOf(const QString& code)
    {
        for (long r = 1; r <= w_->dw_productos->rowCount(); ++r)
            if (w_->dw_productos->getItemString(r, "codigo") == code) return r;
        return 0;
    }
    QStringList codes()
    {
        QStringList out;
        for (long r = 1; r <= w_->dw_productos->rowCount(); ++r) out << w_->dw_productos->getItemString(r, "codigo");
        return out;
    }
    // Chooses the supplier in the header and imports `file` ("" cancels the
    // dialog); `dialog` false when the import is to end before its dialog.
    void import(const Value& proveedor, const QString& file, bool dialog = true)
    {
        w_->dw_ingreso_productos->setItem(1, "proveedor", proveedor);
        // The answer has to be queued before the click, because the import asks for its file while
        // the click is being handled. When no dialog is expected nothing is queued, so no unused
        // answer is left for a later import.
        if (dialog) rt::test::queueFileName(file.isEmpty() ? QString() : fixturePath(file));
        click(w_->pb_excel);
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = startWindowTests("supplier_list_import", {suplistfixture::kSql, suplistfixture::kImportSql},
                               Connect::Now);
        // Qt Test runs none of the tests when a check in here fails, so they can use the database
        // and the frame without checking them again.
        QVERIFY(db_);
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
    }

    void init()
    {
        // The recorded boxes and dialogs are compared with exact counts, so the reset comes before
        // each window opens.
        resetSeams();
        w_ = openSheet(new w_productos_proveedor);
    }

    void cleanup()
    {
        closeSheet(w_);
    }

    void cleanupTestCase()
    {
        // The frame closes while the connection is still open, and the disconnect comes last.
        closeFrame(frame_);
        rt::sqlca().disconnect();
    }

    // ---- rows and marks ------------------------------------------------------------------

    void rowWhosePriceChangeTheStoredColumnsCannotHoldIsPassedOverAndListed()
    {
        // U1's product would get a fourth price beyond any stored amount.
        QVERIFY(db_->exec("UPDATE producto SET porcentajecuatro = 1e18 WHERE id = 204"));
        // A failed check returns from the test at once, so the percentage goes back to 35 through
        // a guard and not at the end of the body. Later tests rely on it: the 35 turns a cost of
        // 10 into a fourth price of 13.5.
        const auto restore = qScopeGuard([this] { db_->exec("UPDATE producto SET porcentajecuatro = 35 WHERE id = 204"); });
        import(7, "lista_proveedor.xlsx");
        QCOMPARE(boxTexts(), QStringList{"Atención: Precios fuera de rango: U1"});
        QStringList expected = kCodes;
        // Only the one row goes; the other 17 keep their reading order.
        expected.removeAll("U1");
        QCOMPARE(codes(), expected);
        for (long r = 1; r <= w_->dw_cambios->rowCount(); ++r) QVERIFY(w_->dw_cambios->getItemLong(r, "productoid") != 204);
        // The same file proposes seven changes when every price fits, so losing the one for
        // product 204 leaves six.
        QCOMPARE(w_->dw_cambios->rowCount(), 6L);
    }

    void importReadsTheAcceptedRowsInReadingOrder_data()
    {
        QTest::addColumn<QString>("file");
        // Both file formats have to give the same result, so one set of checks serves both.
        QTest::newRow("xlsx") << "lista_proveedor.xlsx";
        QTest::newRow("xls") << "lista_proveedor.xls";
    }
    void importReadsTheAcceptedRowsInReadingOrder()
    {
        QFETCH(QString, file);
        import(7, file);
        QVERIFY2(rt::test::shownBoxes().isEmpty(), qPrintable(boxTexts().join(" | ")));
        QVERIFY(w_->ib_excel);
        QCOMPARE(w_->il_proveedor_excel, 7LL);
        // The progress window must be gone and the sheet enabled again once the import returns.
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(w_->isEnabled());
        const auto dialogs = rt::test::shownFileDialogs();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].title, QStringLiteral("Abrir Archivo"));
        // Every sheet to its last used row; passed-over rows leave no trace.
        QCOMPARE(codes(), kCodes);
        rt::DataWindow* dw = w_->dw_productos;
        for (long r = 1; r <= dw->rowCount(); ++r) {
            QCOMPARE(dw->getItemNumber(r, "idproveedor"), 7.0);
            QCOMPARE(dw->getItemNumber(r, "pp"), 1.0);
        }
        QCOMPARE(dw->getItemNumber(rowOf("PA"), "precio_venta"), 12.5);
        QCOMPARE(dw->getItemNumber(rowOf("C12"), "precio_venta"), 120.0);   // a box price stays as read
        QCOMPARE(dw->getItemString(rowOf("0012"), "descripcion"), QStringLiteral("Apostrofo"));
        QCOMPARE(dw->getItemString(rowOf("0012"), "cantidad_bulto"), QStringLiteral("1x6"));
        // A missing box text is stored as null, not as an empty string.
        QVERIFY(dw->getItem(rowOf("PA"), "cantidad_bulto").isNull());
        // Texts are cut to the grid's widths.
        const long lng = rowOf("ABCDEFGHIJKLMNOPQRST");
        QCOMPARE(dw->getItemString(lng, "descripcion").size(), 120);
        QCOMPARE(dw->getItemString(lng, "cantidad_bulto"), QStringLiteral("1234567890"));
        // Nothing was written.
        QCOMPARE(db_->scalar("SELECT count(*) FROM productosdelproveedor"), QStringLiteral("16"));
        // The proposed changes exist only in the window's grid at this point; the table stays
        // empty.
        QCOMPARE(db_->scalar("SELECT count(*) FROM cambioprecio"), QStringLiteral("0"));
    }

    // Each text is cut at its width in characters: an emoji at the cut stays
    // whole or goes whole, never half of it; a NUL in a cell is dropped.
    void textsAreCutAtTheirWidthsWithoutSplittingACharacter_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "lista_textos.xlsx";
        QTest::newRow("xls, a row with NULs") << "lista_textos.xls";
    }
    void textsAreCutAtTheirWidthsWithoutSplittingACharacter()
    {
        QFETCH(QString, file);
        // Four bytes of UTF-8 and one character, but two QChar units in a QString. A cut that
        // counted units could therefore leave half of it.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        import(7, file);
        QVERIFY2(rt::test::shownBoxes().isEmpty(), qPrintable(boxTexts().join(" | ")));
        QStringList got;
        rt::DataWindow* dw = w_->dw_productos;
        for (long r = 1; r <= dw->rowCount(); ++r)
            got << dw->getItemString(r, "codigo") + "|" + dw->getItemString(r, "descripcion") + "|"
                       + dw->getItemString(r, "cantidad_bulto");
        // In the first row the emoji is the last character that fits: 19 + 1 = 20, 119 + 1 = 120
        // and 9 + 1 = 10. In the second the plain letters and digits already fill each width, so
        // nothing follows them.
        QStringList expected{QString(19, u'E') + emoji + "|" + QString(119, u'D') + emoji + "|123456789" + emoji,
                             QString(20, u'F') + "|" + QString(120, u'G') + "|1234567890"};
        // Only the .xls file carries the row with NULs, and its description comes out as "ab" with
        // the NULs removed.
        if (file.endsWith(".xls")) expected << "NUL|ab|1x6";
        QCOMPARE(got, expected);
    }

    void eachRowIsMarkedNewOrKnown_data()
    {
        QTest::addColumn<QString>("code");
        // agregar is 1 for a code without a current line of this supplier and 0 for a known one,
        // and only a known one has an id. actualizar is 1 when the code is known or linked to a
        // product, so it is null only for a new code without a link.
        QTest::addColumn<QString>("marks");   // agregar actualizar id
        QTest::newRow("new, no link") << "0012" << "1 null null";
        QTest::newRow("new, linked") << "C12" << "1 1 null";
        QTest::newRow("known, linked") << "U1" << "0 1 71";
        QTest::newRow("known, no link") << "K1" << "0 1 72";
        QTest::newRow("its line deleted: new") << "OLD" << "1 null null";
        QTest::newRow("two lines: the lower id") << "DUP" << "0 1 74";
    }
    void eachRowIsMarkedNewOrKnown()
    {
        QFETCH(QString, code);
        QFETCH(QString, marks);
        import(7, "lista_proveedor.xlsx");
        const long r = rowOf(code);
        // Stops here when the code is missing, as row 0 is no grid row.
        QVERIFY(r > 0);
        // The fetched variable hides the helper of the same name, hence the leading colons.
        QCOMPARE(::marks(w_->dw_productos, r), code + " " + marks);
    }

    // ---- price changes -------------------------------------------------------------------

    void linkedProductsWhoseCostMovedGetChangeRows()
    {
        import(7, "lista_proveedor.xlsx");
        rt::DataWindow* c = w_->dw_cambios;
        QStringList rows;
        for (long r = 1; r <= c->rowCount(); ++r) {
            // Each row becomes one line: product, old and new cost, four pairs of old and new
            // price, then informado and aplicado. For product 203 the new cost 3.33 at 15 percent
            // gives a first price of 3.8295. Product 202 moves by 0.91, from 9.09 to 10, and is
            // proposed, whereas a move of exactly 0.90 is not. A fall counts too: 205 goes from 10
            // to 8.
            QStringList parts{text(c->getItem(r, "productoid")), dec(c->getItem(r, "costoant")),
                              dec(c->getItem(r, "costoactual"))};
            // A price that was null stays null in the proposal, as the third of product 206 and
            // the fourth of 207 show.
            for (int n = 1; n <= 4; ++n)
                parts << dec(c->getItem(r, QStringLiteral("precio%1ant").arg(n)))
                      << dec(c->getItem(r, QStringLiteral("precio%1actual").arg(n)));
            parts << text(c->getItem(r, "informado")) << text(c->getItem(r, "aplicado"));
            rows << parts.join(u' ');
            // The date is today with the time at midnight.
            QCOMPARE(c->getItem(r, "fecha").toDateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
        }
        // The main supplier's new code on top; then reading order. 201 moved
        // by exactly 0.90, 210 is per box with 0 units, 209 is the second
        // link of its code: none of them proposes.
        QCOMPARE(rows, (QStringList{
            "207 1 5 1.15 5.75 1.2 6 1.3 6.5 null null 1 0",
            "202 9.09 10 10.45 11.5 10.91 12 11.82 13 12.27 13.5 1 0",
            "203 1 3.33 1.15 3.8295 1.2 3.996 1.3 4.329 1.35 4.4955 1 0",
            "204 5 10 5.75 11.5 6 12 6.5 13 6.75 13.5 1 0",
            "205 10 8 11.5 9.2 12 9.6 13 10.4 13.5 10.8 1 0",
            "206 5 10.01 5.75 11.5115 6 12.012 null null 6.75 13.5135 1 0",
            "208 1 7 1.15 8.05 1.2 8.4 1.3 9.1 1.35 9.45 1 0"}));
    }

    // ---- layouts ---------------------------------------------------------------------------

    void layoutsWithoutAColumnEndNormally_data()
    {
        // The file is the same for both rows; the supplier chosen decides which columns are read.
        QTest::addColumn<int>("proveedor");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("emptyDescriptions");
        // No description column and no first row: from row 1, empty descriptions, no box texts.
        QTest::newRow("no description column") << 8 << 18 << true;
        QTest::newRow("no code column") << 9 << 0 << false;
    }
    void layoutsWithoutAColumnEndNormally()
    {
        QFETCH(int, proveedor);
        QFETCH(int, rows);
        QFETCH(bool, emptyDescriptions);
        import(proveedor, "lista_proveedor.xlsx");
        QVERIFY2(rt::test::shownBoxes().isEmpty(), qPrintable(boxTexts().join(" | ")));
        QVERIFY(w_->ib_excel);
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(w_->dw_productos->rowCount(), long(rows));
        // The flag is part of the loop condition, so the case that expects no rows skips these
        // checks.
        for (long r = 1; emptyDescriptions && r <= w_->dw_productos->rowCount(); ++r) {
            QCOMPARE(w_->dw_productos->getItemString(r, "descripcion"), QString());
            QVERIFY(w_->dw_productos->getItem(r, "cantidad_bulto").isNull());
        }
    }

    // ---- imports that end early ------------------------------------------------------------

    void importsThatEndEarlyChangeNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("dialogs");
        // The supplier is checked before the dialog opens, hence no dialog here and one in each of
        // the other cases.
        QTest::newRow("no supplier") << "none" << QStringList{"Atención: Debe elegir un proveedor"} << 0;
        QTest::newRow("dialog cancelled") << "cancel" << QStringList{} << 1;
        QTest::newRow("unreadable file") << "bad"
                                         << QStringList{"Atención: No se puede leer el archivo no_es_planilla.xlsx"} << 1;
        QTest::newRow("a row past the sheet's last") << "far" << QStringList{"Atención: No se puede leer el archivo fila_lejana.xlsx: el archivo está dañado o incompleto."} << 1;
    }
    void importsThatEndEarlyChangeNothing()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, boxes);
        QFETCH(int, dialogs);
        // An earlier unsaved import is on screen.
        import(7, "lista_proveedor.xlsx");
        // The grid must hold rows first, or finding it unchanged later would prove nothing.
        QCOMPARE(w_->dw_productos->rowCount(), 18L);
        const long changes = w_->dw_cambios->rowCount();
        // The first import showed a dialog of its own; clearing the records makes the counts below
        // belong to the second import alone.
        rt::test::clearShownBoxes();
        rt::test::clearShownFileDialogs();
        // The other cases choose supplier 8, so il_proveedor_excel still being 7 afterwards shows
        // that the early end left it alone.
        if (how == "none") import(Value(), "lista_proveedor.xlsx", false);
        else if (how == "cancel") import(8, QString());
        else if (how == "far") import(8, "../sheets/fila_lejana.xlsx");
        else import(8, "no_es_planilla.xlsx");
        QStringList seen = boxTexts();
        // The text for the unreadable file may go on with a detail, so only its beginning is
        // compared. The size check keeps the index valid when no box was shown.
        if (how == "bad" && seen.size() == 1) seen[0] = seen[0].left(boxes[0].size());
        QCOMPARE(seen, boxes);
        QCOMPARE(int(rt::test::shownFileDialogs().size()), dialogs);
        QCOMPARE(codes(), kCodes);
        QCOMPARE(w_->dw_cambios->rowCount(), changes);
        QVERIFY(w_->ib_excel);
        QCOMPARE(w_->il_proveedor_excel, 7LL);
        // A queued file name must have been used up by the dialog.
        QCOMPARE(rt::test::queuedFileNames(), 0);
    }

    void aLookupThatCannotBeReadEndsBeforeTheDialog()
    {
        // The window's reads are in an open transaction, whose locks would hold the renames back.
        rt::sqlca().rollback();
        QVERIFY(db_->exec("RENAME TABLE productosdelproveedor TO productosdelproveedor_fuera"));
        // The guard brings the table back even when a check fails, since the later tests need it.
        // It rolls back first for the same reason as above: reads made by the import may have left
        // a transaction open.
        const auto back = qScopeGuard([this] {
            rt::sqlca().rollback();
            db_->exec("RENAME TABLE productosdelproveedor_fuera TO productosdelproveedor");
        });
        const long before = w_->dw_productos->rowCount();
        import(7, "lista_proveedor.xlsx", false);
        const auto shown = rt::test::shownBoxes();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("Error"));
        // The fixed beginning is 21 characters long, so a longer text means that the cause of the
        // error follows it.
        QVERIFY2(shown[0].text.startsWith("Error al leer datos. ") && shown[0].text.size() > 21,
                 qPrintable(shown[0].text));
        QCOMPARE(rt::test::shownFileDialogs().size(), 0);
        QCOMPARE(w_->dw_productos->rowCount(), before);
        // The flag stays false because no import was completed in this window.
        QVERIFY(!w_->ib_excel);
    }

    void knownCodesStayKnownAfterTheServerClosedTheConnection()
    {
        // The statement goes through the test's own database handle and ends the connection that
        // the window reads through.
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        import(7, "lista_proveedor.xlsx");
        QVERIFY2(rt::test::shownBoxes().isEmpty(), qPrintable(boxTexts().join(" | ")));
        // If the lookup had come back empty, U1 would be marked as new, with 1 in agregar and a
        // null id.
        QCOMPARE(marks(w_->dw_productos, rowOf("U1")), QStringLiteral("U1 0 1 71"));
        QCOMPARE(w_->dw_cambios->rowCount(), 7L);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc code has to be included after it.
QTEST_MAIN(TestSupplierListImport)
#include "tst_supplier_list_import.moc"
