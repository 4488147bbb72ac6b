// The price-change window against the real server: its opening, the cost
// entry, the product search box, the pending and applied views with the
// change detail, and the change-list filter box by text and by month.
#include "app/w_barra_progreso.h"
#include "prices/w_modificacion_precio.h"
#include "runtime/sql/transaction.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/messagebox.h"
#include "tests/prices/price_fixture.h"
#include "tests/support/testdb.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

using namespace pricefixture;
using rt::Value;

// Each test starts with newly filled tables and a newly opened window, so tests may run in any
// order and may leave changes behind. The database and the frame live from initTestCase to
// cleanupTestCase; init fills the tables and then opens the window, and cleanup closes it and
// drops the connection. The private helpers act on the window held in w_ as a user would. The
// tests then compare what the window shows, read through columns(), with what the server holds,
// read through db_.
class TestPriceChangeEntry : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    QPointer<rt::Frame> frame_;
    // A QPointer turns null when its window is deleted, so a window destroyed by closing leaves no
    // dangling pointer here. init points it at a new window for each test and data row.
    QPointer<w_modificacion_precio> w_;

    // Makes the product with this id the current row, and the entry form follows that row. The
    // search runs over the listed rows, so a product hidden by the search box ends in the QFAIL. A
    // failed check in a helper returns from the helper alone: the calling test still runs on,
    // already marked as failed.
    void chooseProduct(long long id)
    {
        for (long r = 1; r <= w_->dw_productos->rowCount(); ++r)
            if (w_->dw_productos->getItemLong(r, "id") == id) {
                QCOMPARE(w_->dw_productos->setRow(r), 1);
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no product %1 listed").arg(id)));
    }
    // The new cost typed into the form and Enter pressed; "DEL" and "BS"
    // empty the field with Delete or Backspace instead.
    void enterCost(const QString& typed)
    {
        rt::DataWindow* f = w_->dw_ingreso_precio;
        if (typed == u"DEL" || typed == u"BS") {
            // The key acts on the focused column, so the form and precio_nuevo have to be current
            // before Delete or Backspace is sent.
            f->setFocus();
            QCOMPARE(f->setColumn("precio_nuevo"), 1);
            pressKey(f, typed == u"DEL" ? Qt::Key_Delete : Qt::Key_Backspace);
        } else {
            typeInto(f, "precio_nuevo", typed);
        }
        pressKey(f, Qt::Key_Return);
        settle();
    }
    // Finds a row not yet filed by its agregar mark of 1. Rows count from 1, so 0 can stand for
    // "none"; with several added rows the topmost is returned.
    long addedRow() const
    {
        for (long r = 1; r <= w_->dw_cambios->rowCount(); ++r)
            if (w_->dw_cambios->getItemLong(r, "agregar") == 1) return r;
        return 0;
    }
    void reopen()
    {
        closeSheet(w_);
        rt::sqlca().rollback();
        w_ = openSheet(new w_modificacion_precio);
    }

private Q_SLOTS:
    // Runs once before the tests. If a check fails in here, Qt Test runs none of the test
    // functions, so they can rely on db_ and frame_ being set.
    void initTestCase()
    {
        db_ = startWindowTests("price_change_entry");
        QVERIFY(db_);
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
    }

    // Runs before each test function and again before each data row. The tables are filled before
    // the window is created because the window reads its lists while opening; in the other order
    // it would show the previous test's data.
    void init()
    {
        QVERIFY(freshDatabase(*db_, {kSql}));
        resetSeams();
        w_ = openSheet(new w_modificacion_precio);
    }

    // Qt Test calls this after a failed test as well, so a window left open by an early return
    // does not reach the next test.
    void cleanup()
    {
        closeSheet(w_);
        rt::sqlca().disconnect();
    }

    void cleanupTestCase()
    {
        closeFrame(frame_);
    }

    // ---- opening and layout ---------------------------------------------------------------

    void openingTicksEveryPendingChangeAndShowsTheFirstProduct()
    {
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(w_->windowTitle(), QStringLiteral("Untitled"));
        // Stored unticked, shown ticked; nothing stored by the opening.
        QCOMPARE(columns(w_->dw_cambios, {"id", "productoid", "informado", "agregar", "descripcion", "porcentaje"}),
                 QStringList{"10|4|1|0|Yerba mate|10"});
        QCOMPARE(db_->scalar("SELECT informado FROM cambioprecio WHERE id = 10"), QStringLiteral("0"));
        QVERIFY(w_->dw_cambios->isSelected(1));
        QCOMPARE(columns(w_->dw_productos, {"id"}), (QStringList{"1", "2", "3", "4"}));
        // Both cost fields start with the product's cost, 10, not with a price. columns() drops
        // trailing zeros, which is why the stored 12.50 is expected as 12.5.
        QCOMPARE(columns(w_->dw_ingreso_precio,
                         {"producto", "precio_anterior", "precio_nuevo", "preciouno", "preciodos", "preciotres",
                          "preciocuatro", "porcentajeuno", "porcentajedos", "porcentajetres", "porcentajecuatro"}),
                 QStringList{"1|10|10|13|12.5|12|13.5|30|25|20|35"});
        // O'Higgins is stored with HABILITADO 2 and must be missing here.
        QCOMPARE(columns(w_->dw_proveedor, {"nombre"}), (QStringList{"Alfa", "Beta"}));
        // Entries are typed into row 1 of these boxes, so each needs exactly one row: with none
        // there would be nowhere to type.
        for (rt::DataWindow* box : {w_->dw_ingreso_precio, w_->dw_ingreso_producto, w_->dw_productos_cambio,
                                    w_->dw_ingreso_proveedor})
            QCOMPARE(box->rowCount(), 1L);
        QVERIFY(w_->dw_ingreso_producto->isAncestorOf(QApplication::focusWidget())
                || QApplication::focusWidget() == w_->dw_ingreso_producto);
        // isHidden() tells whether the control itself was hidden. isVisible() would also depend on
        // whether its parents are on screen.
        QVERIFY(w_->dw_precios->isHidden());
        QVERIFY(w_->ln_cambios->isHidden());
        QVERIFY(!w_->ln_notificar->isHidden());
        QVERIFY(w_->loads.isEmpty());
    }

    // Calls the layout directly with a height in units, so the result does not depend on the size
    // the test frame really gets. At 1744 the list is 280 units shorter than the window (1464),
    // and both buttons start 150 units above its lower edge (1594). The expected numbers pass
    // through the same unit-to-pixel conversion as the controls.
    void layoutFollowsTheWindowHeight()
    {
        w_->wf_layout(1744);
        QCOMPARE(w_->dw_cambios->height(), rt::unitsToPixelsY(1464));
        QCOMPARE(w_->dw_cambios->pos(), QPoint(rt::unitsToPixelsX(1376), rt::unitsToPixelsY(140)));
        QCOMPARE(w_->pb_notificar->pos(), QPoint(rt::unitsToPixelsX(2476), rt::unitsToPixelsY(1594)));
        QCOMPARE(w_->pb_guardar->pos(), QPoint(rt::unitsToPixelsX(2976), rt::unitsToPixelsY(1594)));
    }

    // ---- cost entry ---------------------------------------------------------------------

    void costEntry_data()
    {
        QTest::addColumn<qlonglong>("product");   // 0: a search that matches nothing first
        QTest::addColumn<QString>("typed");
        // precio1..4actual|porcentaje|costoant|costoactual of the added row; "" for none
        QTest::addColumn<QString>("row");
        // Each price is the new cost plus that list's percentage: 12 × 1.30 = 15.6, × 1.25 = 15, ×
        // 1.20 = 14.4, × 1.35 = 16.2. The change is (12 - 10) / 10 = 20 %.
        QTest::newRow("rise at 30, 25, 20 and 35 %") << 1LL << "12" << "15.6|15|14.4|16.2|20|10|12";
        // 10.01 × 1.35 = 13.5135 stays as it is on screen; rounding to cents happens when the row
        // is stored.
        QTest::newRow("prices not rounded") << 1LL << "10.01" << "13.013|12.5125|12.012|13.5135|0.1|10|10.01";
        // An unchanged cost is accepted and gives a row with a change of 0 %.
        QTest::newRow("equal cost") << 1LL << "10" << "13|12.5|12|13.5|0|10|10";
        // (4 - 5) / 5 = -20 %, and the prices follow the lower cost: 4 × 1.10 = 4.4 up to 4 × 1.40
        // = 5.6.
        QTest::newRow("fall") << 3LL << "4" << "4.4|4.8|5.2|5.6|-20|5|4";
        QTest::newRow("zero") << 1LL << "0" << "";
        QTest::newRow("no number: refused, the cost shown is not proposed") << 1LL << "abc" << "";
        QTest::newRow("Delete empties it") << 1LL << "DEL" << "";
        QTest::newRow("Backspace empties it") << 1LL << "BS" << "";
        // No percentage for list 4: its current (empty) price stays.
        QTest::newRow("current cost 0") << 2LL << "4" << "4.4|4.4|4.4|-|-|0|4";
        QTest::newRow("no product") << 0LL << "12" << "";
    }
    // An empty expected row means that the entry must leave the list as it was. Otherwise the
    // added row is checked in full: prices, product, marks, date, position and highlight.
    void costEntry()
    {
        QFETCH(qlonglong, product);
        QFETCH(QString, typed);
        QFETCH(QString, row);
        if (product == 0) {
            // No description contains "zzz", so the list empties and the form loses its product. A
            // cost typed now has no product to belong to.
            typeInto(w_->dw_ingreso_producto, "cliente", "zzz");
            QCOMPARE(w_->dw_productos->rowCount(), 0L);
            QVERIFY(w_->dw_ingreso_precio->getItem(1, "producto").isNull());
        } else {
            chooseProduct(product);
        }
        enterCost(typed);
        if (row.isEmpty()) {
            // The one row left is the stored change of Yerba mate.
            QCOMPARE(w_->dw_cambios->rowCount(), 1L);
            return;
        }
        QCOMPARE(w_->dw_cambios->rowCount(), 2L);
        const long r = addedRow();
        // Has to come before the lookup below: with r at 0 the index r - 1 would be -1, which is
        // out of range for at().
        QVERIFY(r > 0);
        QCOMPARE(columns(w_->dw_cambios, {"precio1actual", "precio2actual", "precio3actual", "precio4actual", "porcentaje",
                                          "costoant", "costoactual"})
                     .at(int(r - 1)),
                 row);
        QCOMPARE(w_->dw_cambios->getItemLong(r, "productoid"), product);
        QCOMPARE(w_->dw_cambios->getItemLong(r, "informado"), 1LL);
        QCOMPARE(w_->dw_cambios->getItemLong(r, "aplicado"), 0LL);
        // The id stays null until the row is filed, because the database assigns it. An added row
        // can therefore be told from a stored one by its null id as well as by agregar.
        QVERIFY(w_->dw_cambios->getItem(r, "id").isNull());
        QCOMPARE(w_->dw_cambios->getItemDate(r, "fecha"), rt::today());
        QVERIFY(!w_->dw_cambios->getItemString(r, "descripcion").isEmpty());
        // Newest first: the added row leads, current and highlighted.
        QCOMPARE(r, 1L);
        QCOMPARE(w_->dw_cambios->getRow(), 1L);
        QVERIFY(w_->dw_cambios->isSelected(1));
        QVERIFY(!w_->dw_cambios->isSelected(2));
        QVERIFY(QApplication::focusWidget() == w_->dw_ingreso_producto
                || w_->dw_ingreso_producto->isAncestorOf(QApplication::focusWidget()));
        // Nothing reaches the database before a button stores it.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio"), QStringLiteral("1"));
    }

    // Separates costs turned away silently (0 boxes) from those turned away with a message (1
    // box).
    void refusedCostAddsNoRow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("boxes");   // -1: not counted here
        QTest::newRow("below 0") << "-5" << 0;
        QTest::newRow("rounds to 0") << "0.000000001" << 0;
        QTest::newRow("beyond the stored costs") << "99999999999999999999" << 1;
        // Here the cost is not what overflows: adding product 1's 30 % gives a list price one
        // digit longer before the point, and that no longer fits.
        QTest::newRow("a list price beyond the stored prices") << "9999999999999999.99" << 1;
        QTest::newRow("letters") << "abc" << -1;
    }
    void refusedCostAddsNoRow()
    {
        QFETCH(QString, typed);
        QFETCH(int, boxes);
        chooseProduct(1);
        // Empties the record of boxes so that the count below belongs to this entry alone.
        rt::test::clearShownBoxes();
        enterCost(typed);
        QCOMPARE(w_->dw_cambios->rowCount(), 1L);
        if (boxes >= 0) QCOMPARE(rt::test::shownBoxes().size(), qsizetype(boxes));
        // Runs for the "letters" case too: whether a box appears there is left open, but one that
        // does appear must carry this text.
        for (const auto& box : rt::test::shownBoxes())
            QCOMPARE(box.title + ": " + box.text,
                     QStringLiteral("Atención: El valor ingresado no es válido para la columna precio_nuevo."));
        // The form still takes a cost it can store.
        rt::test::clearShownBoxes();
        // A refused entry must not leave the form stuck on the bad text: a valid cost typed
        // straight afterwards adds its row and raises no box.
        enterCost("12");
        QCOMPARE(w_->dw_cambios->rowCount(), 2L);
        QCOMPARE(w_->dw_cambios->getItemDecimal(addedRow(), "costoactual").normalized().toString(), QStringLiteral("12"));
        QCOMPARE(rt::test::shownBoxes().size(), qsizetype(0));
    }

    void okButtonTakesTheCostBeingTyped()
    {
        chooseProduct(3);
        // Enter is deliberately not pressed, so the 6 is still being edited when the button is
        // clicked. The button has to take over the typed text first; otherwise it would work with
        // the old cost, 5.
        typeInto(w_->dw_ingreso_precio, "precio_nuevo", "6");
        clickObject(w_->dw_ingreso_precio, 1, "b_guardar");
        settle();
        // value(0) gives an empty string when the list has no rows, so the test fails with a
        // readable comparison instead of an assertion inside at(0).
        QCOMPARE(columns(w_->dw_cambios, {"productoid", "costoant", "costoactual", "agregar"}).value(0),
                 QStringLiteral("3|5|6|1"));
    }

    void enterInTheProductListMovesToTheNewCost()
    {
        w_->dw_productos->setFocus();
        chooseProduct(3);
        // The form already follows the list's current row before any key is pressed; Enter then
        // moves just the focus.
        QCOMPARE(w_->dw_ingreso_precio->getItemLong(1, "producto"), 3LL);
        QTest::keyClick(w_->dw_productos, Qt::Key_Return);
        settle();
        QCOMPARE(w_->dw_ingreso_precio->getColumnName(), QStringLiteral("precio_nuevo"));
        QVERIFY(QApplication::focusWidget() == w_->dw_ingreso_precio
                || w_->dw_ingreso_precio->isAncestorOf(QApplication::focusWidget()));
    }

    // ---- product search box -----------------------------------------------------------

    void productSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("inForm");   // the form's product, "-" for none
        QTest::newRow("lower case fragment") << "rroz" << QStringList{"1"} << "1";
        // Fideos O'Brien is the one listed product without an "a".
        QTest::newRow("several") << "a" << QStringList{"1", "2", "4"} << "1";
        // Yerba mate exists, yet a capital in the search finds nothing, while "o'b" finds O'Brien:
        // descriptions are compared in lower case and the typed text is taken as it is.
        QTest::newRow("a capital") << "Yerba" << QStringList{} << "-";
        // The apostrophe must reach the filter as plain text and not end a quoted string there.
        QTest::newRow("an apostrophe") << "o'b" << QStringList{"3"} << "3";
        QTest::newRow("no match") << "zzz" << QStringList{} << "-";
    }
    void productSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, listed);
        QFETCH(QString, inForm);
        // Starts on the last product so that the search has something to change. For "a", Yerba
        // mate stays listed, yet the form must show product 1: the search goes to the first match
        // and does not hold on to the previous product.
        chooseProduct(4);
        typeInto(w_->dw_ingreso_producto, "cliente", text);
        settle();
        QCOMPARE(columns(w_->dw_productos, {"id"}), listed);
        // With no match the form keeps its single row and just its product is empty, so the
        // comparison is with "-" and not with an empty list.
        QCOMPARE(columns(w_->dw_ingreso_precio, {"producto"}), QStringList{inForm});
        if (!listed.isEmpty()) QCOMPARE(w_->dw_productos->getRow(), 1L);
        // Enter hands the focus to the list; the text and the filter stay.
        pressKey(w_->dw_ingreso_producto, Qt::Key_Return);
        settle();
        QCOMPARE(w_->dw_ingreso_producto->getItemString(1, "cliente"), text);
        QCOMPARE(columns(w_->dw_productos, {"id"}), listed);
        // Delete empties the box and shows every product again.
        typeInto(w_->dw_ingreso_producto, "cliente", text);
        pressKey(w_->dw_ingreso_producto, Qt::Key_Delete);
        settle();
        QCOMPARE(w_->dw_ingreso_producto->getItemString(1, "cliente"), QString());
        QCOMPARE(w_->dw_productos->rowCount(), 4L);
    }

    // ---- views ------------------------------------------------------------------------

    void pendingViewDropsUnsavedRowsAndTicksAgain()
    {
        chooseProduct(1);
        enterCost("12");
        QCOMPARE(w_->dw_cambios->rowCount(), 2L);
        // There are two rows, so the stored one is whichever the added one is not.
        const long stored = addedRow() == 1 ? 2 : 1;
        // Unticked on screen only, so that the tick found after returning to the pending view can
        // come from nothing but the new load.
        w_->dw_cambios->setItem(stored, "informado", 0);

        click(w_->pb_4);
        QVERIFY(w_->appliedView());
        QVERIFY(w_->dw_ingreso_precio->isHidden());
        QVERIFY(w_->pb_notificar->isHidden());
        QVERIFY(!w_->ln_cambios->isHidden());
        QVERIFY(w_->ln_notificar->isHidden());
        // The filter box changes its data object with the view: the applied view's version also
        // offers the month. The box needs one row after each swap, or nothing could be typed into
        // it.
        QCOMPARE(w_->dw_productos_cambio->dataObject(), QStringLiteral("d_ingreso_cambio"));
        QCOMPARE(w_->dw_productos_cambio->rowCount(), 1L);
        QVERIFY(!w_->pb_guardar->isHidden());

        click(w_->pb_2);
        QVERIFY(!w_->appliedView());
        // The unsaved row of product 1 is gone, and the stored change is ticked again despite the
        // untick above.
        QCOMPARE(columns(w_->dw_cambios, {"id", "informado", "agregar"}), QStringList{"10|1|0"});
        QVERIFY(!w_->dw_ingreso_precio->isHidden());
        QVERIFY(!w_->pb_notificar->isHidden());
        QVERIFY(w_->ln_cambios->isHidden());
        QCOMPARE(w_->dw_productos_cambio->dataObject(), QStringLiteral("d_ingreso_producto"));
        QCOMPARE(w_->dw_productos_cambio->rowCount(), 1L);
    }

    void appliedViewAfterALostConnectionListsAtTheFirstClick()
    {
        QVERIFY(db_->exec("INSERT INTO cambioprecio (ID, PRODUCTOID, FECHA, COSTOANT, COSTOACTUAL, PRECIO1ACTUAL, "
                          "PRECIO2ACTUAL, PRECIO3ACTUAL, PRECIO4ACTUAL, APLICADO, INFORMADO) VALUES"
                          " (22, 3, NOW() - INTERVAL 1 DAY, 100, 112, 21, 22, 23, 24, 1, 1)"));
        // KILL ends that connection on the server while the client still believes it is open. The
        // next click has to recover by itself: the list is filled at once and no error box
        // appears.
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        click(w_->pb_4);
        QCOMPARE(columns(w_->dw_cambios, {"id"}), QStringList{"22"});
        QCOMPARE(rt::test::shownBoxes().size(), 0);
    }

    void appliedViewShowsTheChangesOfTheLastYear()
    {
        // Exactly midnight a year back is out; a second later is in; a change
        // closed without applying it never shows.
        QVERIFY(db_->exec(
            "INSERT INTO cambioprecio (ID, PRODUCTOID, FECHA, COSTOANT, COSTOACTUAL, PRECIO1ACTUAL, PRECIO2ACTUAL,"
            " PRECIO3ACTUAL, PRECIO4ACTUAL, APLICADO, INFORMADO) VALUES"
            " (20, 1, DATE(DATE_SUB(NOW(), INTERVAL 1 YEAR)), 100, 112, 1, 2, 3, 4, 1, 1),"
            " (21, 1, DATE(DATE_SUB(NOW(), INTERVAL 1 YEAR)) + INTERVAL 1 SECOND, 100, 87.5, 11, 12, 13, 14, 1, 1),"
            " (22, 3, NOW() - INTERVAL 1 DAY, 100, 112, 21, 22, 23, 24, 1, 0),"
            " (23, 3, NOW() - INTERVAL 2 DAY, 0, 5, 31, 32, 33, NULL, 1, 1);"));
        // Of the four changes, 23 and 21 remain: 20 lies exactly on the limit and 22 was closed
        // without being applied. Change 23 started from a cost of 0, so it has no percentage; 21
        // fell from 100 to 87.5, and its -12.5 is shown as "-12 %".
        click(w_->pb_4);
        // Newest first; the percentage as the query writes it.
        QCOMPARE(columns(w_->dw_cambios, {"id", "porcentaje", "descripcion"}),
                 (QStringList{"23|-|Fideos O'Brien", "21|-12 %|Arroz largo"}));

        // The row button shows the stored new prices, and a second click hides them.
        clickObject(w_->dw_cambios, 2, "b_precios");
        settle();
        QVERIFY(!w_->dw_precios->isHidden());
        QCOMPARE(columns(w_->dw_precios, {"precio1actual", "precio2actual", "precio3actual", "precio4actual"}),
                 QStringList{"11|12|13|14"});
        clickObject(w_->dw_cambios, 2, "b_precios");
        settle();
        QVERIFY(w_->dw_precios->isHidden());
        // The detail keeps its state across a switch of view.
        clickObject(w_->dw_cambios, 1, "b_precios");
        settle();
        click(w_->pb_2);
        QVERIFY(!w_->dw_precios->isHidden());
        // The detail still shows change 23 although the list beside it now holds the pending
        // changes.
        QCOMPARE(columns(w_->dw_precios, {"id"}), QStringList{"23"});
    }

    // ---- change-list filter box -------------------------------------------------------

    void filterBoxFindsStoredAndAddedRowsByText_data()
    {
        QTest::addColumn<bool>("afterSwitch");   // the pending view's own box, or the one of the opening
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");  // productoid|agregar
        QTest::newRow("an added row") << false << "o'b" << QStringList{"3|1"};
        QTest::newRow("a stored row") << false << "yerba" << QStringList{"4|0"};
        QTest::newRow("a capital finds nothing") << false << "Yerba" << QStringList{};
        // Both descriptions contain an "e". The added row carries today's date and so stands
        // before the stored one of January 2025.
        QTest::newRow("every row") << false << "e" << QStringList{"3|1", "4|0"};
        QTest::newRow("pending view's box") << true << "o'b" << QStringList{"3|1"};
    }
    void filterBoxFindsStoredAndAddedRowsByText()
    {
        QFETCH(bool, afterSwitch);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        if (afterSwitch) {
            // Has to come before the cost entry, because switching views drops rows that are not
            // yet saved. It also replaces the box of the opening.
            click(w_->pb_2);
        }
        chooseProduct(3);
        enterCost("6");
        // The two boxes name their text column differently: "cliente" in the one present at
        // opening, "producto" in the one the pending view brings.
        const QString column = afterSwitch ? "producto" : "cliente";
        typeInto(w_->dw_productos_cambio, column, text);
        settle();
        QCOMPARE(columns(w_->dw_cambios, {"productoid", "agregar"}), shown);
        if (!shown.isEmpty()) {
            // After filtering, the first remaining row becomes current and highlighted, whichever
            // row was current before.
            QCOMPARE(w_->dw_cambios->getRow(), 1L);
            QVERIFY(w_->dw_cambios->isSelected(1));
        }
        // Delete shows every row again.
        pressKey(w_->dw_productos_cambio, Qt::Key_Delete);
        settle();
        QCOMPARE(w_->dw_cambios->rowCount(), 2L);
        QCOMPARE(w_->dw_productos_cambio->getItemString(1, column), QString());
    }

    void filterBoxByMonthInTheAppliedView()
    {
        // Taken from the server because the year's limit is computed with the server's NOW(); the
        // test machine's clock may show another day.
        const QDate today = QDate::fromString(db_->scalar("SELECT CURDATE()"), Qt::ISODate);
        QVERIFY(today.isValid());
        const QDate thisMonth(today.year(), today.month(), 1);
        // With today at 2026-03-15 this gives 2025-03-31: the same month number as this month, one
        // year earlier. The two keys, 032026 and 032025, differ only in the year, so a filter that
        // looked at the month number alone would fail below.
        const QDate lastYear = thisMonth.addMonths(-11).addDays(-1);   // the month before, 11 months back
        // Vouchers of every kind give the months: December of last year and
        // January of this one across the year end, two in one month, and one
        // exactly at the start of the day a year back, which does not count.
        QList<QDate> vouchers{thisMonth, lastYear, lastYear, QDate(today.year() - 1, 12, 31)};
        // Before 15 January this date would still lie in the future, so it is left out then.
        if (QDate(today.year(), 1, 15) <= today) vouchers << QDate(today.year(), 1, 15);
        QString values;
        // Each piece ends in a comma, and the row numbered 99 added below closes the list. The
        // type alternates between 1 and 2, so the months must come from both kinds of voucher.
        for (int k = 0; k < vouchers.size(); ++k)
            values += QStringLiteral("(%1, '%2', %3, 2, 1, 1), ").arg(k + 1).arg(vouchers[k].toString(Qt::ISODate)).arg(1 + k % 2);
        values += QStringLiteral("(99, DATE(DATE_SUB(NOW(), INTERVAL 1 YEAR)), 1, 2, 1, 1)");
        QVERIFY(db_->exec(QStringLiteral(
            "INSERT INTO cambioprecio (ID, PRODUCTOID, FECHA, COSTOANT, COSTOACTUAL, APLICADO, INFORMADO) VALUES"
            " (30, 1, '%1', 10, 11, 1, 1), (31, 3, '%1', 5, 6, 1, 1), (32, 4, '%2', 100, 90, 1, 1);"
            "INSERT INTO compra (ID, FECHA, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL) VALUES %3;")
                              .arg(thisMonth.toString(Qt::ISODate), lastYear.toString(Qt::ISODate), values)));
        // Sorted as dates, before formatting: as text, "122025" would come ahead of "032026"
        // although it is the older month.
        std::sort(vouchers.begin(), vouchers.end(), std::greater<QDate>());
        QStringList expected;
        // Several vouchers can fall in one month, and each month is expected once, at its first
        // place in the sorted order.
        for (const QDate& d : vouchers)
            if (!expected.contains(d.toString("MMyyyy"))) expected << d.toString("MMyyyy");
        click(w_->pb_4);
        QCOMPARE(w_->dw_cambios->rowCount(), 3L);

        // The month list: one row per month, newest first by date.
        rt::DataStore* months = w_->dw_productos_cambio->getChild("mes");
        QVERIFY(months);
        QStringList listed;
        for (long r = 1; r <= months->rowCount(); ++r) listed << months->getItemString(r, "compute_0001");
        QCOMPARE(listed, expected);
        const QString mine = thisMonth.toString("MMyyyy");
        const QString older = lastYear.toString("MMyyyy");

        rt::DataWindow* box = w_->dw_productos_cambio;
        box->setFocus();
        QCOMPARE(box->setColumn("mes"), 1);
        // The month is given as its MMyyyy text and takes effect once acceptText() stores it, as
        // when a user picks it from the list.
        QCOMPARE(box->setText(older), 1);
        QCOMPARE(box->acceptText(), 1);
        settle();
        QCOMPARE(columns(w_->dw_cambios, {"id"}), QStringList{"32"});
        QCOMPARE(box->setText(mine), 1);
        QCOMPARE(box->acceptText(), 1);
        settle();
        // Changes 30 and 31 have the same date, so their number is compared and not their order.
        QCOMPARE(columns(w_->dw_cambios, {"id"}).size(), 2);
        // Text and month together.
        typeInto(box, "cliente", "arroz");
        settle();
        // The month chosen before still applies: the text removes Fideos (31), and the month keeps
        // the older change 32 out.
        QCOMPARE(columns(w_->dw_cambios, {"id"}), QStringList{"30"});
        QVERIFY(w_->dw_cambios->isSelected(1));
    }
};

// Supplies main() with the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPriceChangeEntry)
#include "tst_price_change_entry.moc"
