// The entry parts of the sale and purchase windows as a user meets them,
// on the real server: a list read after the server closed the session, the
// figures of the entry forms read from what they show, the grids' headers,
// and the text of the search boxes when the focus comes into them.
#include "purchases/w_compra.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow/dw_render.h"
#include "runtime/expr/format.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/layout.h"
#include "tests/purchases/purchase_fixture.h"
#include "tests/sales/salefixture.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>

using namespace salefixture;
using rt::Value;

// Each test starts from a reset database with the sale window open; those about purchases call
// openPurchase() first, which puts the other window in its place. Both windows use the same
// control names, such as dw_items and dw_ingreso_precio, so a data row with a "purchase" flag can
// run one test body on either. The tests act through clicks, keys and setItem(), then compare what
// the controls show with what the tables hold.
class TestEntryForms : public QObject {
    Q_OBJECT
private:
    Harness h_;
    w_nueva_venta* venta_ = nullptr;
    // A QPointer, so that openPurchase() can tell whether the window is still there once the
    // events have run. venta_ is a plain pointer and has to be cleared by hand.
    QPointer<w_compra> compra_;

    // Goes through the test's own session, which keeps working when the program's session is
    // killed and sees only what the program has committed.
    QString q(const QString& sql) const { return h_.db->scalar(sql); }
    // Each record becomes one string with its columns joined by a bar, such as "1|99.99", so a
    // whole result can be compared as a list.
    QStringList rows(const QString& sql) const
    {
        QStringList out;
        for (const QStringList& r : h_.db->rows(sql)) out << r.join(u'|');
        return out;
    }
    // Rows count from 1, which leaves 0 free to mean that no row has this id.
    static long rowOf(rt::DataWindow* dw, long long id)
    {
        for (long r = 1; r <= dw->rowCount(); ++r)
            if (dw->getItemLong(r, "id") == id) return r;
        return 0;
    }
    // Keeps the order of the list, so a comparison with the result checks the sequence as well as
    // the contents.
    static QList<long long> ids(rt::DataWindow* dw)
    {
        QList<long long> out;
        for (long r = 1; r <= dw->rowCount(); ++r) out << dw->getItemLong(r, "id");
        return out;
    }
    // The text of an object as drawn (font and side margins) fits its box.
    static bool drawnWhole(rt::DataWindow* dw, long row, const QString& object)
    {
        // Text, box and font start with what the object itself gives; the two steps below replace
        // them where the object is the footer total or a column of the grid.
        QString text = cell(dw, row, object);
        QRect box = dw->objectRect(row, object);
        QFont font = dw->font();
        if (object == u"compute_1") {
            // The grid's footer total: its text and its box as the data object gives them.
            const rt::Value sum = dw->evaluate(QStringLiteral("sum(precio for all)"), 1);
            text = rt::formatValue(sum, dw->describe("compute_1.format"));
            // Only the width of the box is used in the measurement, so the height is a filler.
            box = QRect(0, 0, rt::unitsToPixelsX(dw->describe("compute_1.width").toInt()), 10);
        }
        QAbstractItemModel* m = dw->model();
        // Grid columns carry their object's name in the header's user role. Where one matches, the
        // cell's own font replaces the general one; the model counts rows from 0, hence row - 1.
        // An object that is no column keeps the font it had.
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == object)
                font = m->data(m->index(int(row - 1), c), Qt::FontRole).value<QFont>();
        // fitWhole() decides the font and the side margin, so the text is measured again with its
        // answer. The margin counts on both sides: in a box of 100 pixels with a margin of 2, the
        // text may take 96.
        const rt::dw::TextFit fit = rt::dw::fitWhole(text, font, 2, box.width(), dw->surface());
        const double advance = QFontMetricsF(fit.font, dw->surface()).horizontalAdvance(text);
        if (advance <= box.width() - 2 * fit.pad) return true;
        qWarning() << object << text << advance << "in" << box.width();
        return false;
    }
    // The purchase window in place of the sale window, as the launcher opens it.
    void openPurchase()
    {
        compra_ = new w_compra;
        rt::switchSheet(venta_, compra_);
        settle();
        // The switch has closed the sale window, so the pointer must not be used any more. Tests
        // that call openPurchase() go through compra_ from here on.
        venta_ = nullptr;
        QVERIFY(compra_ && compra_->isOpen());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(testsupport::databaseAvailable(), "needs the test server (scripts/test.sh)");
        QVERIFY(h_.start("entry_forms"));
        rt::installKeyTracker();
    }
    void init()
    {
        // The rows have to be complete before h_.open(), because the window reads its lists when
        // it opens. The purchase rows go in on top of the sale rows.
        QVERIFY(h_.db->reset());
        QVERIFY(h_.loadRows());
        QVERIFY(h_.db->exec(purchasefixture::kSql));
        venta_ = h_.open();
        QVERIFY(venta_);
    }
    void cleanup()
    {
        h_.close();
        rt::sqlca().rollback();   // the program's reads would hold the tables the next reset drops
        rt::sqlca().disconnect();
    }

    // ---- a list read after the server closed the session ------------------------------------

    void purchaseSupplierChosenAfterALostConnection_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("read again on the new connection") << true;
        QTest::newRow("the list cannot be read again") << false;
    }
    void purchaseSupplierChosenAfterALostConnection()
    {
        QFETCH(bool, readable);
        openPurchase();
        // Starts on the other supplier, so that a list left over from before would be recognised
        // by its product 201. setRow() gives 1 when the row was accepted.
        QCOMPARE(compra_->dw_cliente->setRow(2), 1);   // Beta Alimentos: its one product
        QCOMPARE(ids(compra_->dw_productos), QList<long long>{201});
        // The server closes the session; choosing Alfa reads its products.
        QVERIFY(h_.killConnection());
        // Renamed after the kill: a session with an open transaction that has read the table would
        // make the rename wait for its lock.
        if (!readable) QVERIFY(h_.db->exec("RENAME TABLE productosproveedor TO pp_fuera"));
        // Puts the table back however the test ends, including the early return below and a failed
        // check.
        const auto back = qScopeGuard([&] {
            if (!readable) h_.db->exec("RENAME TABLE pp_fuera TO productosproveedor");
        });
        clickObject(compra_->dw_cliente, 1, "nombre");
        settle();
        QVERIFY(rt::test::shownBoxes().isEmpty());
        QCOMPARE(compra_->ii_cliente, 1LL);
        rt::DataWindow* f = compra_->dw_ingreso_precio;
        if (!readable) {
            // Never the previous supplier's list: empty, and no product in the form.
            QCOMPARE(compra_->dw_productos->rowCount(), 0L);
            QVERIFY(f->getItem(1, "precio").isNull() && f->getItem(1, "cantidad").isNull());
            // The form is filled by hand, so quantity and price are there and only the product is
            // missing. ue_accion() must then add no line.
            f->setItem(1, "cantidad", Value(2));
            f->setItem(1, "precio", Value(rt::Decimal(5)));
            compra_->ue_accion();
            QCOMPARE(compra_->dw_items->rowCount(), 0L);
            return;
        }
        // The extra parentheses are for the macro, which would take the commas inside the braces
        // as separators of its arguments. The order is that of the list and not of the ids: 107
        // stands before 105.
        QCOMPARE(ids(compra_->dw_productos), (QList<long long>{101, 102, 103, 104, 107, 105}));
        // A click on Harina 000 (by the box of 3 at 33.33 a unit) fills the form with its own figures.
        clickObject(compra_->dw_productos, rowOf(compra_->dw_productos, 104), "descripcion");
        settle();
        QCOMPARE(f->getItemLong(1, "caja"), 1LL);
        QCOMPARE(f->getItemLong(1, "cantidad"), 1LL);
        // The price in the form is that of the box: 3 units at 33.33 make 99.99, written as 9999
        // with two decimals.
        QCOMPARE(f->getItemDecimal(1, "precio"), rt::Decimal::fromScaled(9999, 2));
        QCOMPARE(f->getItemLong(1, "unidad_caja"), 3LL);
        QCOMPARE(f->getItemLong(1, "stockactual"), 0LL);
        compra_->ue_accion();
        QCOMPARE(ids(compra_->dw_items), QList<long long>{104});
        // The save books what the form showed, to the supplier shown.
        QTest::mouseClick(compra_->pb_2, Qt::LeftButton);
        settle();
        QCOMPARE(rows("SELECT idproveedor, total FROM compra WHERE id = 42"), QStringList{"1|99.99"});
        // One box in the form becomes units in the table: a quantity of 3 at 33.33, which is again
        // the 99.99 of the purchase's total.
        QCOMPARE(rows("SELECT productoid, cantidad, precio FROM productocompra WHERE idcompra = 42"),
                 QStringList{"104|3|33.33"});
        // The 99.99 is in the balance of the supplier chosen last; the one that was current before
        // the connection was lost keeps 0.00.
        QCOMPARE(q("SELECT saldoproveedor FROM proveedor WHERE id = 1"), QStringLiteral("1099.99"));
        QCOMPARE(q("SELECT saldoproveedor FROM proveedor WHERE id = 2"), QStringLiteral("0.00"));
    }

    // ---- amounts drawn whole -----------------------------------------------------------------------

    void boxPriceOfFiveIntegerDigitsReadsWhole()
    {
        // Changed before the window opens, since the product list is read at that point.
        QVERIFY(h_.db->exec("UPDATE producto SET COSTO = 1345.50 WHERE ID = 101"));   // 12 a box: 16.146,00
        openPurchase();
        QCOMPARE(compra_->dw_productos->setRow(rowOf(compra_->dw_productos, 101)), 1);
        rt::DataWindow* f = compra_->dw_ingreso_precio;
        // With one box and no discount the three fields come to the same amount, 12 × 1345.50, yet
        // each has a box of its own that must hold it.
        for (const char* field : {"precio", "precio_descuento", "total"}) {
            QCOMPARE(cell(f, 1, field), QStringLiteral("16.146,00"));
            QVERIFY2(drawnWhole(f, 1, field), field);
        }
    }

    // Every amount field, line column and total of both windows at the
    // largest amount it is meant for is drawn whole in its box.
    void largestAmountsAreDrawnWhole_data()
    {
        QTest::addColumn<bool>("purchase");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("object");
        const QString lines = QStringLiteral("dw_items"), form = QStringLiteral("dw_ingreso_precio");
        // Each row names a window, a control and one object in it. The forms are measured field by
        // field; the line grids by unit price, line total and the footer total compute_1.
        for (const char* o : {"precio"}) QTest::addRow("sale form %s", o) << false << form << o;
        for (const char* o : {"precio_unitario", "precio", "compute_1"}) QTest::addRow("sale lines %s", o) << false << lines << o;
        for (const char* o : {"precio", "precio_descuento", "total"}) QTest::addRow("purchase form %s", o) << true << form << o;
        for (const char* o : {"precio_unitario", "precio", "compute_1"})
            QTest::addRow("purchase lines %s", o) << true << lines << o;
    }
    void largestAmountsAreDrawnWhole()
    {
        QFETCH(bool, purchase);
        QFETCH(QString, control);
        QFETCH(QString, object);
        if (purchase) openPurchase();
        rt::Window* w = purchase ? static_cast<rt::Window*>(compra_) : venta_;
        auto* dw = w->findChild<rt::DataWindow*>(control);
        const rt::Decimal largest = *rt::Decimal::parse(QStringLiteral("99999999.99"));
        if (control == u"dw_items") {
            // The footer's total of a hundred lines at the largest line total.
            for (int i = 0; i < 100; ++i) {
                // insertRow(0) appends a line and returns its number, which the calls below use.
                const long r = dw->insertRow(0);
                dw->setItem(r, "cantidad", Value(1));
                dw->setItem(r, "precio_unitario", Value(largest));
                dw->setItem(r, "precio", Value(largest));
            }
        } else {
            dw->setItem(1, object, Value(largest));
        }
        settle();
        // The lines are all alike, so the first stands for the rest.
        const long row = 1;
        QVERIFY2(drawnWhole(dw, row, object), qPrintable(object));
    }

    // ---- the grids' headers ----------------------------------------------------------------------

    void everyGridHeaderReadsWhole_data()
    {
        QTest::addColumn<bool>("purchase");
        QTest::newRow("sale lines") << false;
        QTest::newRow("purchase lines") << true;
    }
    void everyGridHeaderReadsWhole()
    {
        QFETCH(bool, purchase);
        if (purchase) openPurchase();
        rt::Window* w = purchase ? static_cast<rt::Window*>(compra_) : venta_;
        auto* grid = w->findChild<rt::DataWindow*>("dw_items");
        QHeaderView* header = nullptr;
        // A table view has a vertical header as well, so the horizontal one is picked by its
        // orientation.
        for (QHeaderView* h : grid->findChildren<QHeaderView*>())
            if (h->orientation() == Qt::Horizontal) header = h;
        QVERIFY(header && header->isVisible());
        QAbstractItemModel* m = grid->model();
        QStringList texts;
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString text = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // A column without a heading has nothing to measure and is left out of the list
            // compared below.
            if (text.isEmpty()) continue;
            texts << text;
            // The width is taken in the heading's own font, which need not be that of the cells.
            const QFontMetrics fm(m->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>());
            QVERIFY2(fm.horizontalAdvance(text) <= header->sectionSize(c),
                     qPrintable(QStringLiteral("%1: %2 px of text in a %3 px section")
                                    .arg(text).arg(fm.horizontalAdvance(text)).arg(header->sectionSize(c))));
        }
        const QStringList expected = purchase
            ? QStringList{"No Not.", "Cant.", "Descripción", "Fecha Venc.", "Precio", "Total"}
            : QStringList{"Cant.", "D. St.", "Descripcion", "Precio", "Total"};
        QCOMPARE(texts, expected);
        // Fitting would also hold for a wider column, so the first column of the purchase grid is
        // pinned to its exact width of 210 units.
        if (purchase) QCOMPARE(header->sectionSize(0), rt::unitsToPixelsX(210));
    }

    // ---- the search boxes ---------------------------------------------------------------------------

    void searchTextIsSelectedWhenTheFocusComesByEnterOrTab_data()
    {
        // The box that gets text, the control the focus leaves, the key.
        QTest::addColumn<bool>("purchase");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        // Three ways into a box for each of the two windows, six rows in all. The neighbour
        // differs: in the purchase window pb_buscar stands between the two search boxes in the tab
        // order, so both Tab and Backtab start from it, whereas in the sale window the boxes
        // follow each other directly.
        for (const bool purchase : {false, true}) {
            const char* w = purchase ? "purchase" : "sale";
            QTest::addRow("%s: Enter from the customer list", w)
                << purchase << "dw_ingreso_producto" << "dw_cliente" << int(Qt::Key_Return);
            QTest::addRow("%s: Tab into the product box", w)
                << purchase << "dw_ingreso_producto" << (purchase ? "pb_buscar" : "dw_ingreso_cliente")
                << int(Qt::Key_Tab);
            QTest::addRow("%s: Backtab into the customer box", w)
                << purchase << "dw_ingreso_cliente" << (purchase ? "pb_buscar" : "dw_ingreso_producto")
                << int(Qt::Key_Backtab);
        }
    }
    void searchTextIsSelectedWhenTheFocusComesByEnterOrTab()
    {
        QFETCH(bool, purchase);
        QFETCH(QString, box);
        QFETCH(QString, from);
        QFETCH(int, key);
        if (purchase) openPurchase();
        rt::Window* w = purchase ? static_cast<rt::Window*>(compra_) : venta_;
        auto* target = w->findChild<rt::DataWindow*>(box);
        auto* source = w->findChild<QWidget*>(from);
        QVERIFY(target && source);
        // Text typed earlier, then the focus elsewhere.
        target->setFocus();
        settle();
        target->setColumn(1);
        type(target, "a");
        source->setFocus();
        settle();
        // Without this a focus that had stayed in the box would make the key test something else.
        QVERIFY(!target->isAncestorOf(QApplication::focusWidget()));
        // Sent to the widget that really has the focus, which may be an editor inside the source
        // control. Backtab carries Shift, as it does from a keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        // Fetched after the focus has come back, because the editor must be the one now in use.
        auto* edit = qobject_cast<QLineEdit*>(target->editor());
        QVERIFY(edit);
        QWidget* fw = QApplication::focusWidget();
        QVERIFY2(edit->hasFocus(), qPrintable(fw ? fw->objectName() + "/" + fw->metaObject()->className() + " in "
                                                       + (fw->parentWidget() ? fw->parentWidget()->parentWidget()->objectName() : QString())
                                                 : QStringLiteral("none")));
        QCOMPARE(edit->selectedText(), QStringLiteral("a"));
        // Typing replaces it.
        type(target, "ce");
        QCOMPARE(edit->text(), QStringLiteral("ce"));
    }

    // ---- the purchase form's figures -----------------------------------------------------------

    void emptiedDiscountIsNoDiscountAtOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("backspace") << "backspace";
        QTest::newRow("delete") << "delete";
        QTest::newRow("select all and delete") << "select";
    }
    void emptiedDiscountIsNoDiscountAtOnce()
    {
        QFETCH(QString, how);
        openPurchase();
        rt::DataWindow* f = compra_->dw_ingreso_precio;
        QCOMPARE(compra_->dw_productos->setRow(rowOf(compra_->dw_productos, 102)), 1);   // 7.45 by the unit
        f->setFocus();
        settle();
        QCOMPARE(f->setColumn("cantidad"), 1);
        auto* edit = qobject_cast<QLineEdit*>(f->editor());
        QVERIFY(edit);
        // Selected first, so that the 3 replaces the quantity already in the field and is not
        // added to its digits.
        edit->selectAll();
        QTest::keyClicks(edit, "3");
        QCOMPARE(f->setColumn("descuento"), 1);
        // The editor is asked for again after the change of column instead of keeping the one used
        // for the quantity.
        edit = qobject_cast<QLineEdit*>(f->editor());
        QVERIFY(edit);
        QTest::keyClicks(edit, "10");
        // Ten percent off 7.45 is 6.705, shown rounded up as 6,71.
        QCOMPARE(cell(f, 1, "precio_descuento"), QStringLiteral("6,71"));
        // Either key empties the whole field (the form's numeric clear key).
        if (how == u"backspace") {
            // One key press has to clear both digits of "10", so Backspace is tried from the end
            // of the text and Delete from its start.
            edit->end(false);
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else if (how == u"delete") {
            edit->home(false);
            QTest::keyClick(edit, Qt::Key_Delete);
        } else {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
        }
        QCOMPARE(edit->text(), QString());
        // Checked before Enter: the price is back at 7,45 while the cursor is still in the emptied
        // field, and the total is 3 × 7.45 = 22,35.
        QCOMPARE(cell(f, 1, "precio_descuento"), QStringLiteral("7,45"));
        QCOMPARE(cell(f, 1, "total"), QStringLiteral("22,35"));
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
        QCOMPARE(compra_->dw_items->rowCount(), 1L);
        QCOMPARE(compra_->dw_items->getItemDecimal(1, "precio"), rt::Decimal::fromScaled(2235, 2));
        // The line stores a discount of zero, although the field it came from was left empty.
        QCOMPARE(compra_->dw_items->getItemDecimal(1, "descuento"), rt::Decimal(0));
    }

    // ---- the window at rest after a save ---------------------------------------------------------

    void afterASaveEachListIsReadOnceAndTheFormIsFilled_data()
    {
        QTest::addColumn<bool>("purchase");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("sale") << false << false;
        QTest::newRow("sale, both boxes filtering") << false << true;
        QTest::newRow("purchase") << true << false;
        QTest::newRow("purchase, both boxes filtering") << true << true;
    }
    void afterASaveEachListIsReadOnceAndTheFormIsFilled()
    {
        QFETCH(bool, purchase);
        QFETCH(bool, filtered);
        if (purchase) openPurchase();
        rt::Window* w = purchase ? static_cast<rt::Window*>(compra_) : venta_;
        auto* counterparts = w->findChild<rt::DataWindow*>("dw_cliente");
        auto* products = w->findChild<rt::DataWindow*>("dw_productos");
        auto* form = w->findChild<rt::DataWindow*>("dw_ingreso_precio");
        auto* lines = w->findChild<rt::DataWindow*>("dw_items");
        auto* save = w->findChild<QWidget*>("pb_2");
        // Taken before a search box narrows the list, as the measure for the check that no filter
        // is left after the save.
        const long allProducts = products->rowCount();
        if (filtered) {
            for (const char* box : {"dw_ingreso_cliente", "dw_ingreso_producto"}) {
                auto* dw = w->findChild<rt::DataWindow*>(box);
                dw->setFocus();
                settle();
                dw->setColumn(1);
                type(dw, "a");
            }
        }
        products->setFocus();
        settle();
        QVERIFY(products->rowCount() > 1);
        // The second row, so that finding row 1 current after the save shows a real move. The
        // check above makes sure that the filtered list still has a second row.
        QCOMPARE(products->setRow(2), 1);
        form->setItem(1, "cantidad", Value(1));
        form->setFocus();
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        QCOMPARE(lines->rowCount(), 1L);

        int counterpartReads = 0, productReads = 0;
        // Hooked in only now, just before the save, so the reads caused by opening the window and
        // by filtering are not counted.
        counterparts->retrieveend = [&](long) { ++counterpartReads; };
        products->retrieveend = [&](long) { ++productReads; };
        // The handlers refer to local counters, while the window lives on until cleanup(). They
        // have to be taken out on each way out of the test.
        const auto unhook = qScopeGuard([&] {
            counterparts->retrieveend = nullptr;
            products->retrieveend = nullptr;
        });
        QTest::mouseClick(save, Qt::LeftButton);
        settle();
        // The same query serves both cases, since a sale and a purchase are each booked in compra,
        // here with the id 42.
        QCOMPARE(q("SELECT COUNT(*) FROM compra WHERE id = 42"), QStringLiteral("1"));
        QCOMPARE(lines->rowCount(), 0L);
        // One read for each list, also where two search boxes had to be emptied.
        QCOMPARE(counterpartReads, 1);
        QCOMPARE(productReads, 1);
        // No filter left, the first product current and its figures in the form.
        QCOMPARE(products->rowCount(), allProducts);
        QCOMPARE(products->getRow(), 1L);
        // The purchase form shows the price of a box, 12 times the unit cost of the first product;
        // the sale form takes that product's price as it is.
        QCOMPARE(form->getItemDecimal(1, "precio"),
                 purchase ? compra_->dw_productos->getItemDecimal(1, "costo") * rt::Decimal(12)
                          : products->getItemDecimal(1, "precio"));
        QCOMPARE(form->getItemLong(1, "stockactual"), products->getItemLong(1, "stockactual"));
        QVERIFY(!form->getItem(1, "cantidad").isNull());
    }

    void saleProductListThatCannotBeReadAgainIsEmpty()
    {
        // The list must have rows at the start, or finding it empty at the end would say nothing.
        QVERIFY(venta_->dw_productos->rowCount() > 0);
        QVERIFY(h_.killConnection());
        QVERIFY(h_.db->exec("RENAME TABLE producto TO pp_fuera"));
        const auto back = qScopeGuard([this] { h_.db->exec("RENAME TABLE pp_fuera TO producto"); });
        // Choosing a customer makes the window read its products again, here on a new connection
        // and with the table out of reach.
        clickObject(venta_->dw_cliente, 3, "nombre");   // Mariana Sosa
        settle();
        QVERIFY(rt::test::shownBoxes().isEmpty());
        QCOMPARE(venta_->dw_productos->rowCount(), 0L);
        QVERIFY(venta_->dw_ingreso_precio->getItem(1, "precio").isNull());
        // Quantity and price are supplied by hand, so the form lacks nothing but a product. Enter
        // must still add no line, as ue_accion() adds none in the purchase window.
        venta_->dw_ingreso_precio->setItem(1, "cantidad", Value(1));
        venta_->dw_ingreso_precio->setItem(1, "precio", Value(rt::Decimal(5)));
        venta_->dw_ingreso_precio->setFocus();
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        QCOMPARE(venta_->dw_items->rowCount(), 0L);
    }
};

QTEST_MAIN(TestEntryForms)
#include "tst_entry_forms.moc"
