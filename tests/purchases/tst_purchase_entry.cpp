// The purchase window against the real server, driven as a user drives it:
// the supplier and product lists, the line-entry form with boxes, units and
// discount, merging and reordering lines, the pending-order dialog, the
// spreadsheet fill and the connection found again on activation.
#include "app/w_barra_progreso.h"
#include "purchases/w_busq_pedidos.h"
#include "purchases/w_compra.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/expr/format.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "tests/purchases/purchase_fixture.h"
#include "tests/support/testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace testsupport;
using rt::Value;

namespace {

// MOLVEK_FIXTURES_DIR must be a string literal, because it is pasted into the one inside
// QStringLiteral. The name is a path below that directory, such as purchases/lineas_compra.xlsx.
QString fixture(const QString& name)
{
    return QStringLiteral(MOLVEK_FIXTURES_DIR) + "/" + name;
}

// A line of the grid as text, for comparing whole lines at once.
QString line(rt::DataWindow* dw, long row)
{
    QStringList parts;
    // This order is the format of the expected strings in the tests below. "101 24 10 9 216 10 1"
    // reads as product 101, 24 units, price 10 before discount, 9 after it, amount 216, discount
    // 10, line number 1.
    for (const char* c : {"id", "cantidad", "precio_sin_ganancia", "precio_unitario", "precio", "descuento", "renglon"}) {
        const Value v = dw->getItem(row, QString::fromLatin1(c));
        // A null becomes an empty part, so it shows as two spaces in a row and differs from a
        // stored 0. Normalizing drops trailing zeros, so 7.50 and 7.5 compare as the same text.
        parts << (v.isNull() ? QString() : v.toDecimal().normalized().toString());
    }
    return parts.join(u' ');
}

// Rows count from 1 and are listed in grid order, so a comparison checks the order and number of
// the lines as well. An empty grid gives an empty list.
QStringList lines(rt::DataWindow* dw)
{
    QStringList out;
    for (long r = 1; r <= dw->rowCount(); ++r) out << line(dw, r);
    return out;
}

} // namespace

// One database and one frame serve the whole run, while the purchase window is opened anew for
// each test and data row. Lines and filters therefore do not carry over, but rows changed in the
// database do: a test that writes there puts the fixture's values back through a scope guard, as
// later tests count on them.
class TestPurchaseEntry : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    QPointer<rt::Frame> frame_;
    QPointer<w_compra> w_;

    // Finds a row by product ID, since row positions depend on sorting and filtering. Rows start
    // at 1, so 0 can stand for not found; a product hidden by the search box is not found either.
    long rowOf(rt::DataWindow* dw, long long id)
    {
        for (long r = 1; r <= dw->rowCount(); ++r)
            if (dw->getItemLong(r, "id") == id) return r;
        return 0;
    }
    // Making the row current is what fills the entry form for the product. A failed check here
    // leaves only this helper: the failure is recorded, but the calling test goes on.
    void chooseProduct(long long id)
    {
        const long r = rowOf(w_->dw_productos, id);
        QVERIFY2(r > 0, qPrintable(QString::number(id)));
        QCOMPARE(w_->dw_productos->setRow(r), 1);
    }
    // Fills the form as the user would leave it and presses Enter in it.
    void enterLine(long long product, const Value& caja, const Value& cantidad, const Value& precio,
                   const Value& descuento = Value())
    {
        // The product must come first, because choosing it writes its own box flag, quantity and
        // price into the form. The values set below then replace those.
        chooseProduct(product);
        rt::DataWindow* f = w_->dw_ingreso_precio;
        f->setItem(1, "caja", caja);
        f->setItem(1, "cantidad", cantidad);
        f->setItem(1, "precio", precio);
        f->setItem(1, "descuento", descuento);
        // Enter acts on the focused column, and it is pressed in the price column to make the
        // line. Any refusal shows up as a message box or an unchanged grid, not as a result of
        // this helper.
        f->setFocus();
        f->setColumn("precio");
        pressEnter(f);
    }

private Q_SLOTS:
    // Runs once, before the first test. The fixture is loaded and connected before the frame
    // opens, and the frame must exist before init() opens a sheet in it.
    void initTestCase()
    {
        db_ = startWindowTests(QStringLiteral("purchase_entry"), {purchasefixture::kSql}, Connect::Now);
        QVERIFY(db_);
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
    }

    // Runs before every test function and every row of a data-driven test, so each one starts with
    // an empty grid, the first supplier current and no search text.
    void init()
    {
        resetSeams();
        w_ = openSheet(new w_compra);
    }

    // Runs after a failed test too, so the next one does not find the old window. It restores
    // nothing in the database.
    void cleanup() { closeSheet(w_); }

    void cleanupTestCase()
    {
        // The frame is closed while the connection is still open; disconnecting comes last.
        closeFrame(frame_);
        rt::sqlca().disconnect();
    }

    // ---- opening and the lists ---------------------------------------------------------

    void openingShowsTheFirstSupplierAndItsActiveProducts()
    {
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(w_->windowTitle(), QStringLiteral("Compra"));
        QCOMPARE(w_->dw_cliente->rowCount(), 2L);   // disabled and unnamed suppliers are not listed
        QCOMPARE(w_->dw_cliente->getItemString(1, "nombre"), QStringLiteral("Alfa Distribuidora"));
        // ii_cliente holds the supplier's ID, not its row. Both are 1 here; for Beta both are 2.
        QCOMPARE(w_->ii_cliente, 1LL);
        QStringList names;
        for (long r = 1; r <= w_->dw_productos->rowCount(); ++r) names << w_->dw_productos->getItemString(r, "descripcion");
        // The order is by description, not by ID: Vinagre (107) comes before Yerba mate (105).
        // Arroz is listed although its HABILITADO is 2, so for products it is ESTADO that decides,
        // as Sal fina shows.
        QCOMPARE(names, (QStringList{"Aceite girasol 900", "Arroz largo fino", "Azúcar común", "Harina 000",
                                     "Vinagre", "Yerba mate"}));
        QCOMPARE(w_->dw_ingreso_cliente->rowCount(), 1L);
        QCOMPARE(w_->dw_ingreso_producto->rowCount(), 1L);
        QCOMPARE(w_->dw_ingreso_precio->rowCount(), 1L);
        // The focus may sit on an editor inside the control or on the control itself. isAncestorOf
        // is false for the widget itself, hence the second comparison.
        QVERIFY(w_->dw_ingreso_cliente->isAncestorOf(QApplication::focusWidget())
                || QApplication::focusWidget() == w_->dw_ingreso_cliente);
    }

    void choosingAnotherSupplierLoadsItsProducts()
    {
        // setRow returns 1 when the change is accepted and -1 when it is refused. With no lines
        // entered there is nothing to lose, so no question is asked.
        QCOMPARE(w_->dw_cliente->setRow(2), 1);
        QCOMPARE(w_->ii_cliente, 2LL);
        QCOMPARE(w_->dw_productos->rowCount(), 1L);
        QCOMPARE(w_->dw_productos->getItemString(1, "descripcion"), QStringLiteral("Fideos guiseros"));
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void productFillsTheFormInBoxesOrUnits_data()
    {
        // The expected values are text so that an empty box flag can be told from 0.
        QTest::addColumn<qlonglong>("product");
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("cantidad");
        QTest::addColumn<QString>("precio");
        QTest::addColumn<QString>("unitario");
        QTest::addColumn<QString>("unidades");
        // By the box the form offers one box at cost times units: 2.50 x 12 = 30. By the unit it
        // offers a full box's worth of units at the unit cost, so Arroz starts with 10 at 7.45 and
        // Yerba, with 1 a box, starts with 1.
        QTest::newRow("by the box") << 101LL << "1" << "1" << "30" << "2.5" << "12";
        QTest::newRow("by the unit") << 102LL << "0" << "10" << "7.45" << "7.45" << "10";
        QTest::newRow("flag empty: by the unit") << 105LL << "" << "1" << "5" << "5" << "1";
    }
    void productFillsTheFormInBoxesOrUnits()
    {
        QFETCH(qlonglong, product);
        QFETCH(QString, caja);
        QFETCH(QString, cantidad);
        QFETCH(QString, precio);
        QFETCH(QString, unitario);
        QFETCH(QString, unidades);
        chooseProduct(product);
        rt::DataWindow* f = w_->dw_ingreso_precio;
        QCOMPARE(f->getItem(1, "caja").toString(), caja);
        QCOMPARE(f->getItem(1, "cantidad").toString(), cantidad);
        QCOMPARE(f->getItem(1, "precio").toDecimal().normalized().toString(), precio);
        QCOMPARE(f->getItem(1, "precio_unitario").toDecimal().normalized().toString(), unitario);
        QCOMPARE(f->getItem(1, "unidad_caja").toString(), unidades);
        // The discount starts as null, not 0; the line made from it later shows 0.
        QVERIFY(f->getItem(1, "descuento").isNull());
    }

    // ---- the line-entry form ---------------------------------------------------------------

    void discountShowsTheDerivedPricesWhileTyping()
    {
        chooseProduct(102);
        // Choosing the product has put 10 in the quantity, and the typed 3 takes its place.
        // Nothing is confirmed with Enter, so the prices checked below come from the typing alone.
        typeInto(w_->dw_ingreso_precio, "cantidad", "3");
        typeInto(w_->dw_ingreso_precio, "descuento", "10");
        rt::DataWindow* f = w_->dw_ingreso_precio;
        // 7.45 less 10 % is 6.705: shown rounded, and the total from the unrounded price.
        QCOMPARE(f->getItem(1, "precio_descuento").toDecimal(), rt::Decimal::fromScaled(671, 2));
        // 6.705 x 3 = 20.115, which rounds to 20.12. Multiplying the shown price would give 6.71 x
        // 3 = 20.13.
        QCOMPARE(f->getItem(1, "total").toDecimal(), rt::Decimal::fromScaled(2012, 2));
        // The cost stays at the price before the discount.
        QCOMPARE(f->getItem(1, "costo").toDecimal(), rt::Decimal::fromScaled(745, 2));
    }

    void addingALine_data()
    {
        QTest::addColumn<qlonglong>("product");
        QTest::addColumn<int>("caja");
        QTest::addColumn<double>("cantidad");
        QTest::addColumn<double>("precio");
        QTest::addColumn<QString>("descuento");
        QTest::addColumn<QString>("expected");   // id cantidad psg unitario precio descuento renglon
        QTest::newRow("units") << 102LL << 0 << 5.0 << 7.45 << "" << "102 5 7.45 7.45 37.25 0 1";
        // Boxes are turned into units when the line is made: 2 x 12 = 24 units, 120 / 12 = 10
        // each, less 10 % is 9, and 24 x 9 = 216.
        QTest::newRow("boxes with discount") << 101LL << 1 << 2.0 << 120.0 << "10" << "101 24 10 9 216 10 1";
        // The unit price is rounded before the amount is worked out: 100 / 3 becomes 33.33, and 3
        // x 33.33 = 99.99 rather than 100.
        QTest::newRow("a box of three") << 104LL << 1 << 1.0 << 100.0 << "" << "104 3 33.33 33.33 99.99 0 1";
        // The discounted price is not rounded first: 10 less 3.33 % is 9.667, and three of them
        // make 29.001, stored as 29. From the rounded 9.67 the amount would be 29.01.
        QTest::newRow("total from the unrounded price") << 103LL << 0 << 3.0 << 10.0 << "3.33"
                                                        << "103 3 10 9.67 29 3.33 1";
        // A part of a box is fine as long as it gives whole units: 1.5 x 12 = 18. Loose units are
        // cut, not rounded, so 2.7 in the next row becomes 2.
        QTest::newRow("one and a half boxes") << 101LL << 1 << 1.5 << 30.0 << "" << "101 18 2.5 2.5 45 0 1";
        QTest::newRow("fractional units") << 102LL << 0 << 2.7 << 7.45 << "" << "102 2 7.45 7.45 14.9 0 1";
        QTest::newRow("whole discount") << 102LL << 0 << 2.0 << 7.45 << "100" << "102 2 7.45 0 0 100 1";
    }
    void addingALine()
    {
        QFETCH(qlonglong, product);
        QFETCH(int, caja);
        QFETCH(double, cantidad);
        QFETCH(double, precio);
        QFETCH(QString, descuento);
        QFETCH(QString, expected);
        // An empty discount is passed as null, as a user who skips the field would leave it. The
        // line still stores 0, which is what the expected strings hold.
        enterLine(product, caja, cantidad, precio, descuento.isEmpty() ? Value() : Value(descuento));
        QCOMPARE(lines(w_->dw_items), QStringList{expected});
        // The form is emptied for the next product: a second Enter adds nothing.
        rt::DataWindow* f = w_->dw_ingreso_precio;
        // Clearing sets the box flag to 0 and the quantity and price to null. The null quantity
        // and price are what the second Enter below meets.
        QCOMPARE(f->getItemNumber(1, "caja"), 0.0);
        QVERIFY(f->getItem(1, "cantidad").isNull());
        QVERIFY(f->getItem(1, "precio").isNull());
        QVERIFY(w_->dw_ingreso_producto->isAncestorOf(QApplication::focusWidget()));
        f->setFocus();
        f->setColumn("precio");
        pressEnter(f);
        QCOMPARE(w_->dw_items->rowCount(), 1L);
        // compute_1 is the grid's total. With a single line it must equal that line's amount in
        // the same format.
        QCOMPARE(w_->dw_items->objectText(0, "compute_1"),
                 rt::formatValue(w_->dw_items->getItem(1, "precio"), u"#,##0.00"));
    }

    // A quantity or an amount a line cannot store (the server's INT and
    // DECIMAL(18,2)) is refused when the line is made, with one box, the
    // form kept and no line changed; the largest that fits is taken.
    void lineTooLargeIsRefusedWhenMade_data()
    {
        QTest::addColumn<qlonglong>("product");
        QTest::addColumn<int>("caja");
        QTest::addColumn<double>("cantidad");
        QTest::addColumn<double>("precio");
        QTest::addColumn<bool>("taken");
        // 2147483647 is the largest INT. The price of 0.01 keeps the amount at 21474836.47, so in
        // this row and the next only the quantity is put to the test.
        QTest::newRow("the largest quantity") << 102LL << 0 << 2147483647.0 << 0.01 << true;
        QTest::newRow("one unit more") << 102LL << 0 << 2147483648.0 << 0.01 << false;
        QTest::newRow("eleven digits") << 102LL << 0 << 99999999999.0 << 7.45 << false;
        // The limit applies to units, not to what was typed: 1e9 boxes would fit an INT, but 1e9 x
        // 12 units do not.
        QTest::newRow("boxes past the quantity") << 101LL << 1 << 1e9 << 120.0 << false;
        QTest::newRow("boxes beyond any number") << 101LL << 1 << 1e300 << 120.0 << false;
        // The quantity fits an INT here, but 2e9 x 1e10 = 2e19 needs 20 digits before the point,
        // and DECIMAL(18,2) has room for 16.
        QTest::newRow("an amount past 18 digits") << 102LL << 0 << 2000000000.0 << 1e10 << false;
        // The new entry alone would fit. Added to the 5 units entered first it makes 2147483652,
        // so the check has to look at the merged quantity.
        QTest::newRow("added to a line past the quantity") << 103LL << 0 << 2147483647.0 << 0.01 << false;
    }
    void lineTooLargeIsRefusedWhenMade()
    {
        QFETCH(qlonglong, product);
        QFETCH(int, caja);
        QFETCH(double, cantidad);
        QFETCH(double, precio);
        QFETCH(bool, taken);
        // This row needs a line to merge into. It is made before the snapshot and before the boxes
        // are cleared, so only the second entry is judged.
        if (product == 103) enterLine(103, 0, 5.0, 0.01);
        const QStringList before = lines(w_->dw_items);
        rt::test::clearShownBoxes();
        enterLine(product, caja, cantidad, precio);
        if (taken) {
            QCOMPARE(boxTexts(), QStringList{});
            QCOMPARE(w_->dw_items->rowCount(), long(before.size()) + 1);
            return;
        }
        QCOMPARE(boxTexts(), QStringList{"Atención: La cantidad o el importe del renglón es demasiado grande."});
        QCOMPARE(lines(w_->dw_items), before);
        // The form keeps what was typed, for a correction.
        QCOMPARE(w_->dw_ingreso_precio->getItemNumber(1, "cantidad"), cantidad);
    }

    void boxUnitsZeroCannotBeAdded()
    {
        // Vinagre has 0 units a box, so two boxes stand for no units and 6.00 cannot be divided
        // into a unit price. The flag is set straight in the form, because a click on it would be
        // refused.
        enterLine(107, 1, 2.0, 6.0);
        QCOMPARE(w_->dw_items->rowCount(), 0L);
    }

    void boxToggleBothWays()
    {
        rt::DataWindow* f = w_->dw_ingreso_precio;
        chooseProduct(101);   // by the box: 1 box at 30.00
        // Unticking turns the box into units and its price into a unit price: 1 x 12 = 12 and 30 /
        // 12 = 2.50. Ticking again must lead back to the starting values exactly.
        clickObject(f, 1, "caja");
        QCOMPARE(f->getItemNumber(1, "caja"), 0.0);
        QCOMPARE(f->getItemNumber(1, "cantidad"), 12.0);
        QCOMPARE(f->getItem(1, "precio").toDecimal(), rt::Decimal::fromScaled(250, 2));
        clickObject(f, 1, "caja");
        QCOMPARE(f->getItemNumber(1, "caja"), 1.0);
        QCOMPARE(f->getItemNumber(1, "cantidad"), 1.0);
        QCOMPARE(f->getItem(1, "precio").toDecimal(), rt::Decimal(30));

        chooseProduct(102);   // by the unit: 25 units are two and a half boxes of 10
        f->setItem(1, "cantidad", 25);
        // Ticking divides the quantity and multiplies the price: 25 / 10 = 2.5 boxes at 7.45 x 10
        // = 74.50.
        clickObject(f, 1, "caja");
        QCOMPARE(f->getItemNumber(1, "cantidad"), 2.5);
        QCOMPARE(f->getItem(1, "precio").toDecimal(), rt::Decimal::fromScaled(7450, 2));
        clickObject(f, 1, "caja");
        QCOMPARE(f->getItemNumber(1, "cantidad"), 25.0);
        QCOMPARE(f->getItem(1, "precio").toDecimal(), rt::Decimal::fromScaled(745, 2));

        chooseProduct(107);   // no units per box: the tick is refused
        clickObject(f, 1, "caja");
        QCOMPARE(f->getItemNumber(1, "caja"), 0.0);
        // The quantity is 0 from the start, as the form offers one box's worth of units and
        // Vinagre has 0 a box. The refused tick changes neither it nor the price.
        QCOMPARE(f->getItemNumber(1, "cantidad"), 0.0);
        QCOMPARE(f->getItem(1, "precio").toDecimal(), rt::Decimal(3));
    }

    void unitsTickedIntoBoxesComeBackWhole_data()
    {
        QTest::addColumn<bool>("untickFirst");
        QTest::newRow("added in boxes") << false;
        QTest::newRow("ticked and unticked") << true;
    }
    // 15 / 11 is 1.3636... without end, and 0.58 x 50 in binary floating point comes out just
    // under 29. As adding a line cuts fractions of a unit, a plain multiplication would turn 29
    // into 28.
    void unitsTickedIntoBoxesComeBackWhole()
    {
        // 15 units of 11 a box, or 29 of 50, are no whole number of boxes:
        // the units they stand for are still 15 and 29, never one less.
        QFETCH(bool, untickFirst);
        QVERIFY(db_->exec("UPDATE producto SET UNIDADPORCAJA = 11 WHERE ID = 103;"
                          "UPDATE producto SET UNIDADPORCAJA = 50 WHERE ID = 102;"));
        // The guard runs even when a check below leaves the test early, so later tests find 24 and
        // 10 units a box again.
        const auto restore = qScopeGuard([this] {
            db_->exec("UPDATE producto SET UNIDADPORCAJA = 24 WHERE ID = 103;"
                      "UPDATE producto SET UNIDADPORCAJA = 10 WHERE ID = 102;");
        });
        // The window read its products when it opened, before the update. They must be read again
        // for supplier 1, or the old units per box would be used.
        w_->dw_productos->retrieve({1});
        rt::DataWindow* f = w_->dw_ingreso_precio;
        for (const auto& [product, units] : {std::pair{103LL, 15}, std::pair{102LL, 29}}) {
            chooseProduct(product);
            f->setItem(1, "cantidad", units);
            clickObject(f, 1, "caja");
            QCOMPARE(f->getItemNumber(1, "caja"), 1.0);
            if (untickFirst) {
                clickObject(f, 1, "caja");
                QCOMPARE(f->getItemNumber(1, "cantidad"), double(units));
                // Here only the form matters, so no line is added and the grid is not compared at
                // the end.
                continue;
            }
            f->setFocus();
            f->setColumn("precio");
            pressEnter(f);
        }
        if (!untickFirst)
            QCOMPARE(lines(w_->dw_items), (QStringList{"103 15 10 10 150 0 1", "102 29 7.45 7.45 216.05 0 2"}));
    }

    void secondEntryOfTheSameProductMerges()
    {
        enterLine(102, 0, 5.0, 7.45, Value("10"));
        enterLine(101, 1, 1.0, 30.0);
        enterLine(102, 0, 2.0, 8.0);
        // The quantities add up, 5 + 2 = 7, and the later price applies to all of them: 7 x 8 =
        // 56. The line keeps its first place and number although another product was entered in
        // between.
        QCOMPARE(lines(w_->dw_items), (QStringList{"102 7 8 8 56 10 1", "101 12 2.5 2.5 30 0 2"}));
    }

    void linesReorderByDragAndDeleteByTheirButton()
    {
        for (long long p : {101, 102, 103, 104}) enterLine(p, 0, 1.0, 1.0);
        rt::DataWindow* g = w_->dw_items;
        // Both points are taken before the press, while the rows are still in their first order.
        const QPoint from = g->objectRect(1, "descripcion").center();
        const QPoint to = g->objectRect(3, "descripcion").center();
        QTest::mousePress(g->surface(), Qt::LeftButton, {}, from);
        // The press alone must start the drag; no movement is needed first.
        QVERIFY(g->isDragging());
        QTest::mouseMove(g->surface(), to);
        QTest::mouseRelease(g->surface(), Qt::LeftButton, {}, to);
        QStringList order;
        for (long r = 1; r <= g->rowCount(); ++r) order << g->getItemString(r, "id") + "/" + g->getItemString(r, "renglon");
        // The dragged row and the row it is dropped on change places; the rows between do not
        // shift. The line numbers follow the new positions.
        QCOMPARE(order, (QStringList{"103/1", "102/2", "101/3", "104/4"}));
        clickObject(g, 2, "b_eliminar");
        QCOMPARE(g->rowCount(), 3L);
        order.clear();
        for (long r = 1; r <= g->rowCount(); ++r) order << g->getItemString(r, "id") + "/" + g->getItemString(r, "renglon");
        // Deleting does not renumber: number 2 is left as a gap.
        QCOMPARE(order, (QStringList{"103/1", "101/3", "104/4"}));
        QCOMPARE(g->objectText(0, "compute_1"), QStringLiteral("3,00"));
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void editingALineRepricesItAndKeepsItsQuantity()
    {
        enterLine(103, 0, 4.0, 12.5);
        rt::DataWindow* g = w_->dw_items;
        typeInto(g, "cantidad", "10");
        // Tab leaves the field, and that is what stores the typed value and reprices the line: 10
        // x 12.5 = 125.
        QTest::keyClick(g->editor(), Qt::Key_Tab);
        QCOMPARE(line(g, 1), QStringLiteral("103 10 12.5 12.5 125 0 1"));
        // The line's cost is the price that was entered, not the 10.00 of the product.
        QCOMPARE(g->getItem(1, "costo").toDecimal(), rt::Decimal::fromScaled(125, 1));
        // An emptied quantity is refused: the line keeps 10.
        typeInto(g, "cantidad", "");
        // The editor may be gone by now, in which case the key goes to the grid itself.
        QTest::keyClick(g->editor() ? g->editor() : static_cast<QWidget*>(g), Qt::Key_Tab);
        QCOMPARE(line(g, 1), QStringLiteral("103 10 12.5 12.5 125 0 1"));
        // A quantity or a price the line cannot store: the invalid-value box,
        // the line as it was.
        for (const auto& [column, text] : {std::pair{"cantidad", "99999999999"}, std::pair{"cantidad", "2147483648"},
                                           std::pair{"precio_unitario", "9999999999999999"}}) {
            rt::test::clearShownBoxes();
            typeInto(g, column, text);
            QTest::keyClick(g->editor() ? g->editor() : static_cast<QWidget*>(g), Qt::Key_Tab);
            QCOMPARE(rt::test::shownBoxes().size(), 1);
            QVERIFY2(rt::test::shownBoxes()[0].text.startsWith("El valor ingresado no es válido"),
                     qPrintable(rt::test::shownBoxes()[0].text));
            // The price row fails on the amount: sixteen nines times 10 units has 17 digits before
            // the point, one more than DECIMAL(18,2) holds.
            QCOMPARE(line(g, 1), QStringLiteral("103 10 12.5 12.5 125 0 1"));
            // Escape drops the refused text, so the next round starts from the stored value.
            if (g->editor()) QTest::keyClick(g->editor(), Qt::Key_Escape);
        }
    }

    // ---- changing the supplier of a purchase in progress -------------------------------------

    void changingTheSupplierWithLinesAsks()
    {
        enterLine(102, 0, 1.0, 7.45);
        // The answer must be queued before the action that raises the box. 2 stands for No and 1
        // for Yes.
        rt::test::queueAnswer(2);
        QCOMPARE(w_->dw_cliente->setRow(2), -1);
        QCOMPARE(boxTexts(), QStringList{"Atención: La venta actual será cancelada, desea continuar?"});
        // A refusal must leave all three as they were: the current row, the lines and the
        // remembered supplier ID.
        QCOMPARE(w_->dw_cliente->getRow(), 1L);
        QCOMPARE(w_->dw_items->rowCount(), 1L);
        QCOMPARE(w_->ii_cliente, 1LL);

        rt::test::queueAnswer(1);
        QCOMPARE(w_->dw_cliente->setRow(2), 1);
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        QCOMPARE(w_->ii_cliente, 2LL);
        QCOMPARE(w_->dw_productos->rowCount(), 1L);
    }

    void typingInTheSupplierBoxWithLinesOnlyFilters()
    {
        enterLine(102, 0, 1.0, 7.45);
        // "b" still shows Alfa Distribuidora: no question, Alfa stays current.
        typeInto(w_->dw_ingreso_cliente, "cliente", "b");
        QVERIFY(rt::test::shownBoxes().isEmpty());
        // The search matches anywhere in the name and ignores case: "b" is found in Distribuidora
        // as well as in Beta. "be" is found only in Beta.
        QCOMPARE(w_->dw_cliente->rowCount(), 2L);
        QCOMPARE(w_->dw_cliente->getItemLong(w_->dw_cliente->getRow(), "id"), 1LL);
        // "be" would hide it: the question; No puts "b" back.
        rt::test::queueAnswer(2);
        // The letter is added to the "b" already there, so a refusal has an earlier text to go
        // back to.
        QTest::keyClicks(w_->dw_ingreso_cliente->editor(), "e");
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(w_->dw_ingreso_cliente->getItemString(1, "cliente"), QStringLiteral("b"));
        QCOMPARE(w_->dw_cliente->rowCount(), 2L);
        QCOMPARE(w_->dw_items->rowCount(), 1L);
        QCOMPARE(w_->ii_cliente, 1LL);
        // Yes drops the lines and the filter goes on to Beta.
        rt::test::queueAnswer(1);
        typeInto(w_->dw_ingreso_cliente, "cliente", "be");
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        QCOMPARE(w_->dw_cliente->rowCount(), 1L);
        QCOMPARE(w_->ii_cliente, 2LL);
        QCOMPARE(w_->dw_productos->getItemString(1, "descripcion"), QStringLiteral("Fideos guiseros"));
    }

    // ---- pending orders ----------------------------------------------------------------------------

    void acceptedOrderReplacesTheLines()
    {
        // Two more lines of order 500, one without a quantity and one without a price.
        QVERIFY(db_->exec("INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, RENGLON, CANTIDAD, PRECIO) VALUES "
                          "(500, 104, 6, NULL, 5.00), (500, 105, 7, 1, NULL)"));
        // The guard deletes by product, so the four lines order 500 has in the fixture stay.
        const auto restore = qScopeGuard(
            [this] { db_->exec("DELETE FROM productocompra WHERE IDCOMPRA = 500 AND PRODUCTOID IN (104, 105)"); });
        // This line must be gone afterwards: an accepted order takes the place of what was
        // entered.
        enterLine(104, 0, 1.0, 1.0);
        QStringList seen;
        // The dialog is modal, so the click on pb_buscar returns only once it has closed. The
        // timer is set up beforehand and fires inside the dialog's event loop. What it sees is
        // collected and compared later, since a failed check in the lambda would leave the dialog
        // open.
        QTimer::singleShot(0, this, [&] {
            auto* dlg = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->findChild<w_busq_pedidos*>()
                                                           : nullptr;
            if (!dlg) {
                seen << "no dialog";
                return;
            }
            seen << dlg->windowTitle() << dlg->st_proveedor->text()
                 << QString::number(dlg->dw_encabezado->rowCount())
                 << dlg->dw_encabezado->getItemString(1, "id")
                 << QString::number(dlg->dw_renglones->rowCount());
            QTest::mouseClick(dlg->pb_aceptar, Qt::LeftButton);
        });
        click(w_->pb_buscar);
        // The two orders are 500 and 499. Order 500 has six stored lines by now, of which the
        // dialog shows five and the copy takes three.
        QCOMPARE(seen, (QStringList{"Búsqueda de Pedidos", "Alfa Distribuidora", "2", "500", "5"}));
        // Lines 1, 2 and 4 keep their numbers; the line of a product that no
        // longer exists, and those without a quantity or a price, are not
        // copied; no discount or expiry comes along.
        QCOMPARE(lines(w_->dw_items), (QStringList{"102 3 0.1 0.1 0.3  1", "101 12 2.4 2.4 28.8  2",
                                                   "103 2 9.99 9.99 19.98  4"}));
        QVERIFY(w_->dw_items->getItem(1, "fec_vencimiento").isNull());
        QCOMPARE(w_->dw_items->getItemString(1, "descripcion"), QStringLiteral("Arroz largo fino"));
        // Stock and units per box come from the product, as the order's lines hold neither.
        QCOMPARE(w_->dw_items->getItemNumber(3, "stockactual"), -20.0);
        QCOMPARE(w_->dw_items->getItemNumber(3, "unidadporcaja"), 24.0);
        // The progress window must be gone and both windows usable again once the copy ends. The
        // failing copy in the next test has to meet the same condition.
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(w_->isEnabled() && frame_->isEnabled());
    }

    void orderThatCannotBeReadStopsTheCopy()
    {
        enterLine(104, 0, 1.0, 1.0);
        // The connection is shared by the whole run, so it has to be opened again even if a check
        // fails.
        const auto reconnect = qScopeGuard([this] { db_->connect(rt::sqlca()); });
        // The server closes the connection once the order is chosen.
        QTimer::singleShot(0, this, [this] {
            if (auto* m = QApplication::activeModalWidget())
                if (auto* dlg = m->findChild<w_busq_pedidos*>()) {
                    // The command goes through the test database's own connection, because a
                    // session cannot kill itself. It is sent after the dialog has opened, so the
                    // failure falls on reading the chosen order.
                    db_->exec(QStringLiteral("KILL %1").arg(connectionId()));
                    QTest::mouseClick(dlg->pb_aceptar, Qt::LeftButton);
                }
        });
        click(w_->pb_buscar);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        // The fixed part of the message is 25 characters long, so a longer text means that a
        // reason follows it.
        QVERIFY2(boxes[0].text.startsWith("Error al leer el pedido. ") && boxes[0].text.size() > 25,
                 qPrintable(boxes[0].text));
        // The earlier line is gone as well: the grid is emptied before the order is read.
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(w_->isEnabled() && frame_->isEnabled());
    }

    void cancelledOrderKeepsTheLines()
    {
        enterLine(104, 0, 1.0, 1.0);
        QTimer::singleShot(0, this, [] {
            if (auto* m = QApplication::activeModalWidget())
                if (auto* dlg = m->findChild<w_busq_pedidos*>()) QTest::mouseClick(dlg->pb_cancelar, Qt::LeftButton);
        });
        click(w_->pb_buscar);
        QCOMPARE(lines(w_->dw_items), QStringList{"104 1 1 1 1 0 1"});
    }

    // ---- lines from a spreadsheet ------------------------------------------------------------------

    void spreadsheetFillsTheLines_data()
    {
        // Both formats have to give exactly the same lines and the same message.
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "purchases/lineas_compra.xlsx";
        QTest::newRow("xls") << "purchases/lineas_compra.xls";
    }
    void spreadsheetFillsTheLines()
    {
        QFETCH(QString, file);
        // A filter that hides every product does not hide them from the codes.
        typeInto(w_->dw_ingreso_producto, "cliente", "yerba");
        QCOMPARE(w_->dw_productos->rowCount(), 1L);
        // The queued name answers the file dialog, so no real one waits for input.
        rt::test::queueFileName(fixture(file));
        click(w_->pb_excel);
        const auto dialogs = rt::test::shownFileDialogs();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].title, QStringLiteral("Abrir Archivo"));
        QCOMPARE(dialogs[0].extension, QStringLiteral("XLSX"));
        QCOMPARE(dialogs[0].filter, QStringLiteral("Archivos de Microsoft Office Excel 2013(*.xlsx ),*.xlsx, Archivos "
                                                   "de Microsoft Office Excel 2003(*.xls ),*.xls"));
        // 00123 by its invoice code, in boxes of 12; A01 twice, merged; 0123 by
        // its supplier code behind an apostrophe; HAR3 in a box of 3.
        QCOMPARE(lines(w_->dw_items), (QStringList{"101 24 10 10 240 0 1", "102 7 7.46 7.46 52.22 0 2",
                                                   "103 3 10 10 30 0 3", "104 3 33.33 33.33 99.99 0 4"}));
        // Codes without a match do not stop the import; they are gathered into one message.
        QCOMPARE(boxTexts(), QStringList{"Atención: Códigos nuevos: Código - ARZ1 - ZZZ9 - .005"});
        QCOMPARE(w_->dw_productos->rowCount(), 1L);   // the search box's filter stays
        // The last line added becomes the current one.
        QCOMPARE(w_->dw_items->getRow(), 4L);
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(frame_->isEnabled());
    }

    void spreadsheetCodeOfSeveralProductsGivesEachALine()
    {
        // Aceite (12 a box) stands for the same price-list line as Harina (3 a box).
        QVERIFY(db_->exec("UPDATE productosproveedor SET ID_PROD_PROVEEDOR = 14 WHERE IDPRODUCTO = 101"));
        const auto restore = qScopeGuard(
            [this] { db_->exec("UPDATE productosproveedor SET ID_PROD_PROVEEDOR = 11 WHERE IDPRODUCTO = 101"); });
        // The changed link is seen only after the products are read again.
        w_->dw_productos->retrieve({1});
        rt::test::queueFileName(fixture("purchases/varios_productos.xlsx"));
        click(w_->pb_excel);
        // Each product divides the same boxes by its own units: two boxes at 120 are 24 units at
        // 10 for Aceite and 6 units at 40 for Harina, 240 either way.
        QCOMPARE(lines(w_->dw_items), (QStringList{"101 24 10 10 240 0 1", "104 6 40 40 240 0 2"}));
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void spreadsheetCodePrefersTheInvoiceCodeAtEverySearch()
    {
        // H3 is Harina's invoice code and the supplier code of Aceite (before
        // it in the list) and of Yerba (after it): the first search finds
        // Harina, the next one Yerba; Aceite is passed over.
        QVERIFY(db_->exec("INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, CODIGO_FACTURA, "
                          "PRECIO_VENTA) VALUES (18, 1, 'OTRA LINEA', 'H3', 'X18', 1);"
                          "UPDATE productosproveedor SET ID_PROD_PROVEEDOR = 18 WHERE IDPRODUCTO IN (101, 105)"));
        const auto restore = qScopeGuard([this] {
            db_->exec("UPDATE productosproveedor SET ID_PROD_PROVEEDOR = 11 WHERE IDPRODUCTO = 101;"
                      "UPDATE productosproveedor SET ID_PROD_PROVEEDOR = 0 WHERE IDPRODUCTO = 105;"
                      "DELETE FROM productosdelproveedor WHERE ID = 18");
        });
        w_->dw_productos->retrieve({1});
        rt::test::queueFileName(fixture("purchases/varios_productos.xlsx"));
        click(w_->pb_excel);
        // Yerba has 1 unit a box, so its two boxes at 120 stay 2 units at 120.
        QCOMPARE(lines(w_->dw_items), (QStringList{"104 6 40 40 240 0 1", "105 2 120 120 240 0 2"}));
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void spreadsheetRowsBelowAnEmptyTopAreRead()
    {
        rt::test::queueFileName(fixture("purchases/desde_fila3.xlsx"));
        click(w_->pb_excel);
        // Reading that stopped at the first empty row would give no lines here.
        QCOMPARE(lines(w_->dw_items), (QStringList{"102 4 7 7 28 0 1", "104 6 30 30 180 0 2"}));
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void spreadsheetThatIsNoWorkbookChangesNothing()
    {
        // The line is there to show that an unreadable file leaves the grid alone.
        enterLine(104, 0, 1.0, 1.0);
        rt::test::queueFileName(fixture("sheets/no_es_libro.xlsx"));
        click(w_->pb_excel);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Atención"));
        QVERIFY2(boxes[0].text.startsWith("No se puede leer el archivo no_es_libro.xlsx: "), qPrintable(boxes[0].text));
        QCOMPARE(lines(w_->dw_items), QStringList{"104 1 1 1 1 0 1"});
        QVERIFY(!w_barra_progreso::instance());
    }

    void cancelledFileDialogChangesNothing()
    {
        // A null name stands for a dialog that was cancelled.
        rt::test::queueFileName(QString());
        click(w_->pb_excel);
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    // ---- activation -------------------------------------------------------------------------------

    void activationFindsAClosedConnectionAgain_data()
    {
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<bool>("lost");
        // The remaining case, no lines and a connection that still works, has its own test at the
        // end.
        QTest::newRow("without lines") << false << true;
        QTest::newRow("with lines") << true << true;
        QTest::newRow("with lines, connection kept") << true << false;
    }
    void activationFindsAClosedConnectionAgain()
    {
        QFETCH(bool, withLines);
        QFETCH(bool, lost);
        // A supplier and a product of Beta that another workstation added.
        QVERIFY(db_->exec("INSERT INTO proveedor (ID, NOMBRE, SALDOPROVEEDOR, HABILITADO) VALUES (9, 'Zeta Nueva', 0, 1);"
                          "INSERT INTO producto (ID, DESCRIPCION, COSTO, UNIDADPORCAJA, STOCKACTUAL, ESTADO, HABILITADO) "
                          "VALUES (202, 'Fideos moñito', 1.10, 20, 0, 1, 1);"
                          "INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, PRECIO_BULTO) "
                          "VALUES (202, 2, 0, 0);"));
        const auto restore = qScopeGuard([this] {
            db_->exec("DELETE FROM proveedor WHERE ID = 9; DELETE FROM productosproveedor WHERE IDPRODUCTO = 202;"
                      "DELETE FROM producto WHERE ID = 202;");
        });
        // Beta is made current because it is not the first supplier: falling back to row 1 after a
        // reload would show.
        QCOMPARE(w_->dw_cliente->setRow(2), 1);
        if (withLines) {
            chooseProduct(201);
            w_->dw_ingreso_precio->setItem(1, "cantidad", 3);
            // The entry action is called directly, without the Enter key.
            w_->ue_accion();
            QCOMPARE(w_->dw_items->rowCount(), 1L);
        }
        const qint64 before = connectionId();
        if (lost) QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(before)));
        int productReads = 0;
        w_->dw_productos->retrieveend = [&productReads](long) { ++productReads; };
        // The hook refers to a local counter, so it must be taken off before the counter goes. The
        // guard is declared after the counter and is therefore destroyed first.
        const auto unhook = qScopeGuard([this] { w_->dw_productos->retrieveend = nullptr; });
        w_->onActivate();
        // Reloading the suppliers and putting the old one back could each read the products;
        // together they may do so only once.
        QCOMPARE(productReads, 1);   // the products are read once
        const qint64 after = connectionId();
        // A lost connection must come back as a new session, and a working one must be kept.
        QVERIFY(after > 0 && (after != before) == lost);
        QVERIFY(rt::test::shownBoxes().isEmpty());
        // The supplier list is read again only after a lost connection.
        QCOMPARE(w_->dw_cliente->rowCount(), lost ? 3L : 2L);
        if (withLines) {
            // The supplier of the lines is put back, and its products loaded again.
            QCOMPARE(w_->dw_items->rowCount(), 1L);
            QCOMPARE(w_->ii_cliente, 2LL);
            QCOMPARE(w_->dw_cliente->getItemLong(w_->dw_cliente->getRow(), "id"), 2LL);
            // The new product shows up even when the connection was kept, so with lines present
            // the products are read again in both cases.
            QCOMPARE(w_->dw_productos->rowCount(), 2L);
            QCOMPARE(w_->dw_productos->getItemString(1, "descripcion"), QStringLiteral("Fideos guiseros"));
            // The flag must be off again after the restore, and the refused change below shows
            // that the question is back.
            QVERIFY(!w_->ib_restaurar);
            // The user's next change of supplier asks again.
            rt::test::queueAnswer(2);
            QCOMPARE(w_->dw_cliente->setRow(1), -1);
            QCOMPARE(rt::test::shownBoxes().size(), 1);
        } else {
            // The reloaded list's current supplier and its products.
            QCOMPARE(w_->dw_cliente->getRow(), 1L);
            QCOMPARE(w_->dw_productos->rowCount(), 6L);
        }
    }

    void activationWithAWorkingConnectionReloadsNothingWithoutLines()
    {
        // The typed filter marks the list: one product left after activation means the search
        // still holds.
        typeInto(w_->dw_ingreso_producto, "cliente", "arroz");
        const qint64 before = connectionId();
        w_->onActivate();
        QCOMPARE(connectionId(), before);
        QCOMPARE(w_->dw_productos->rowCount(), 1L);
    }
};

// The macro creates the application object and runs the private slots in the order they are
// declared. The moc file is included because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestPurchaseEntry)
#include "tst_purchase_entry.moc"
