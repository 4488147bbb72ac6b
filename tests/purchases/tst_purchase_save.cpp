// The purchase recording against the real server: a purchase on account and
// a paid one checked row by row, a failure at each step with its message and
// nothing stored, and two workstations saving at once.
#include "app/posting.h"
#include "app/w_barra_progreso.h"
#include "purchases/w_compra.h"
#include "runtime/sql/transaction.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "app/globals.h"
#include "tests/purchases/purchase_fixture.h"
#include "tests/support/commitproxy.h"
#include "tests/support/testdb.h"

#include <QCheckBox>
#include <QPointer>
#include <QTest>
#include <future>
#include <memory>
#include <thread>

using rt::Decimal;
using namespace testsupport;
using rt::Value;

namespace {

// Every date the save stamps is checked against this fixed moment, so the price change and the
// cash row are expected with 2025-02-14 whatever day the tests run.
const QDateTime kToday(QDate(2025, 2, 14), QTime(18, 30, 0));

// The state of the database that a failed save must leave untouched.
const char* kSnapshot =
    "SELECT CONCAT_WS('|', (SELECT valor FROM parametros WHERE parametro = 5),"
    " (SELECT COUNT(*) FROM compra), (SELECT COUNT(*) FROM productocompra), (SELECT COUNT(*) FROM movimiento_stock),"
    " (SELECT COUNT(*) FROM cambioprecio), (SELECT COUNT(*) FROM pagos), (SELECT COUNT(*) FROM caja),"
    " (SELECT CONCAT(entradas, '/', salidas) FROM caja_sumas),"
    " (SELECT GROUP_CONCAT(CONCAT_WS(',', id, stockactual, ifnull(fec_vencimiento, '-'), habilitado, unidad_actual)"
    "  ORDER BY id) FROM producto), (SELECT GROUP_CONCAT(saldoproveedor ORDER BY id) FROM proveedor))";

} // namespace

// Each test gets a freshly loaded database and a new purchase window from init(), fills the grid
// through addLine(), clicks through save(), then compares the recorded message boxes and the
// stored rows. The voucher counter starts at 41, so the first voucher of a save is 42 and the
// payment voucher of a paid purchase is 43. Direct reads and set-up statements go through db_,
// while the window works over rt::sqlca().
class TestPurchaseSave : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    // The frame is opened once for the whole run and the window once for each test. Both are
    // QPointers, which turn null when the widget is destroyed, so neither is left dangling.
    QPointer<rt::Frame> frame_;
    QPointer<w_compra> w_;
    std::unique_ptr<testsupport::CommitProxy> proxy_;


    // Flattens every row to one string with '|' between the columns, so a whole result compares
    // against a QStringList. Queries wrap a column in ifnull(..., '-') where an empty value has to
    // be told apart from a NULL.
    QStringList rows(const QString& sql) const
    {
        QStringList out;
        for (const QStringList& r : db_->rows(sql)) out << r.join(u'|');
        return out;
    }
    // A line as the line entry leaves it in the grid.
    void addLine(long long product, long long cantidad, const QString& unitario, const QString& psg,
                 const QString& descuento = "0", const QDate& vence = QDate(), int noNotificar = 0)
    {
        rt::DataWindow* g = w_->dw_items;
        // The row number returned here also becomes "renglon", so lines are numbered from 1 in the
        // order the test adds them.
        const long r = g->insertRow(0);
        const Decimal pu = *Decimal::parse(unitario);
        g->setItem(r, "id", product);
        g->setItem(r, "descripcion", QStringLiteral("producto %1").arg(product));
        g->setItem(r, "cantidad", cantidad);
        g->setItem(r, "precio_unitario", pu);
        g->setItem(r, "precio_sin_ganancia", *Decimal::parse(psg));
        // The line total is derived from the unit price, not passed in: 3 at 33.33 gives 99.99,
        // and 24 at 3.50 gives 84.00. The voucher totals expected below are sums of these.
        g->setItem(r, "precio", (pu * Decimal(cantidad)).round(2));
        g->setItem(r, "descuento", *Decimal::parse(descuento));
        g->setItem(r, "renglon", r);
        g->setItem(r, "fec_vencimiento", vence);
        g->setItem(r, "no_notificaciones", noNotificar);
        // Selects supplier 1 again with every line added, which is why the vouchers are expected
        // with idproveedor 1 and the balance is checked on that supplier.
        w_->ii_cliente = 1;
    }
    // Goes through the button, not a method of the window, so what the tests exercise is the path
    // a user takes. The checks after it rely on the whole save having finished when the click
    // returns.
    void save()
    {
        click(w_->pb_2);
    }

private Q_SLOTS:
    // Runs once before all tests. The proxy needs the database's port, so it is built after db_,
    // and its data source is registered here for the lost commit test to switch to.
    void initTestCase()
    {
        db_ = startWindowTests(QStringLiteral("purchase_save"));
        QVERIFY(db_);
        proxy_ = std::make_unique<testsupport::CommitProxy>(db_->port());
        QVERIFY(proxy_->isValid());
        QVERIFY(proxy_->addDataSource("molvek_proxy"));
        rt::test::setClock(kToday);
        frame_ = openTestFrame();
        QVERIFY(frame_);
    }

    // Qt Test calls this before every test function and again before each of its data rows, so no
    // row sees what an earlier one stored.
    void init()
    {
        // The extra statements run on top of the fixture and set the numbers the tests count from:
        // the counter at 41, a units value of 9 on product 107 that a save must leave alone, two
        // operations of which 7 is the highest, and cash of 100.00 in and 30.00 out, which makes
        // 70.00.
        QVERIFY(freshDatabase(*db_, {purchasefixture::kSql,
                                     QStringLiteral("UPDATE parametros SET valor = '41' WHERE parametro = 5;"
                                                    "UPDATE producto SET unidad_actual = 9 WHERE id = 107;"
                                                    "INSERT INTO operaciones (NRO_OPERACION) VALUES (3), (7);"
                                                    "INSERT INTO caja (TIPO_OPERACION, NOMBRE, IMPORTE, FECHA, NRO_OPERACION) VALUES"
                                                    " (1, 'Cliente', 100.00, '2025-02-01', 7), (2, 'Otro', 30.00, '2025-02-02', 7);")}));
        resetSeams();
        w_ = openSheet(new w_compra);
        // The new window has already chosen supplier 1 by itself, before any test touches it.
        QCOMPARE(w_->ii_cliente, 1LL);
    }

    // Runs after a failed test too, so it undoes what a test may have left halfway: a fault still
    // armed and the data source name pointing at the proxy. Both are put back before the window
    // closes and the connection ends.
    void cleanup()
    {
        proxy_->disarm();
        gs_database = db_->dsn();
        closeSheet(w_);
        rt::sqlca().disconnect();
    }

    void cleanupTestCase()
    {
        closeFrame(frame_);
        rt::test::resetClock();
    }

    // Covers one purchase with the different kinds of line side by side: a dated one, a product
    // entered twice, one with a discount and notices turned off, and one without units per box.
    void purchaseOnAccount()
    {
        addLine(101, 24, "3.50", "3.50", "0", QDate(2026, 5, 31));   // cost 2.50 moves to 3.50
        addLine(103, 3, "10.00", "10.00");                            // two rows of one product:
        addLine(102, 5, "9.00", "10.00", "10", QDate(), 1);           // "No Not." ticked
        addLine(103, 5, "10.40", "10.40");                            // 8 at 10.25, cost 10.00
        addLine(107, 2, "3.00", "3.00");                              // no units per box
        save();

        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].title, QStringLiteral("Sistema"));
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Compra guardada exitosamente"));
        // The total is 84.00 + 30.00 + 45.00 + 52.00 + 6.00 = 217.00, and saldo holds the
        // supplier's balance from before the purchase, 1000.00. The id > 500 condition would also
        // bring up a voucher numbered past the fixture's own instead of from the counter.
        QCOMPARE(rows("SELECT id, tipo, comprobante, idproveedor, total, saldo, margen, pagado, archivo, idvendedor, "
                      "ifnull(id_caja, '-') FROM compra WHERE id > 500 OR id = 42"),
                 QStringList{"42|2|1|1|217.00|1000.00|0.00|no|0|1|-"});
        QCOMPARE(db_->scalar("SELECT valor FROM parametros WHERE parametro = 5"), QStringLiteral("42"));
        // The two rows of product 103 are stored as one: 3 + 5 = 8 units, at (30.00 + 52.00) / 8 =
        // 10.25. The merged line takes its line number, 4, and its price without margin, 10.40,
        // from the later row, so number 2 is missing.
        QCOMPARE(rows("SELECT productoid, renglon, cantidad, cantidad_original, precio, preciosinganancia, descuento, "
                      "aplica_descuento, ifnull(fec_vencimiento, '-'), cantidad_restante FROM productocompra "
                      "WHERE idcompra = 42 ORDER BY renglon"),
                 (QStringList{"101|1|24|24|3.50|3.50|0.00|0|2026-05-31|24", "102|3|5|5|9.00|10.00|10.00|0|-|5",
                              "103|4|8|8|10.25|10.40|0.00|0|-|8", "107|5|2|2|3.00|3.00|0.00|0|-|2"}));
        // Stock is split into boxes and a remainder: 30 units of product 101 at 12 a box are 2 and
        // 6. A negative stock is not split, so -12 stays 0 boxes and -12 loose. Product 107 has no
        // units per box and keeps the 9 set in init().
        QCOMPARE(rows("SELECT id, stockactual, ifnull(date(fec_vencimiento), '-'), habilitado, unidad_actual, "
                      "resto_actual, unidad_minimo, resto_minimo, unidad_maximo, resto_maximo FROM producto "
                      "WHERE id IN (101, 102, 103, 107) ORDER BY id"),
                 (QStringList{"101|30|2026-05-31|1|2|6|2|6|20|10", "102|45|-|1|4|5|0|0|0|0",
                              "103|-12|-|1|0|-12|0|0|0|0", "107|7|-|1|9|0|0|0|0|0"}));
        // Each product gets one movement, with the quantity and the resulting stock also written
        // as "boxes-units". The double dash in "0--12" is the separator followed by a negative
        // remainder. Product 107 gets empty texts.
        QCOMPARE(rows("SELECT idproducto, compraid, tipo, proveedor_cliente, cantidad, stock, cantidad_caja_unidad, "
                      "stock_caja_unidad, estado FROM movimiento_stock ORDER BY id"),
                 (QStringList{"101|42|1|Alfa Distribuidora|24|30|2-0|2-6|1", "102|42|1|Alfa Distribuidora|5|45|0-5|4-5|1",
                              "103|42|1|Alfa Distribuidora|8|-12|0-8|0--12|1", "107|42|1|Alfa Distribuidora|2|7|||1"}));
        // Only the cost that moved by more than 0.5, on a line that may notify.
        QCOMPARE(rows("SELECT productoid, date(fecha), costoant, costoactual, precio1ant, precio1actual, precio2ant, "
                      "precio2actual, precio3ant, precio3actual, precio4ant, precio4actual, aplicado FROM cambioprecio"),
                 QStringList{"101|2025-02-14|2.50|3.50|2.88|4.03|3.00|4.20|3.25|3.25|NULL|NULL|0"});
        // A purchase on account adds its total to what was owed: 1000.00 + 217.00.
        QCOMPARE(db_->scalar("SELECT saldoproveedor FROM proveedor WHERE id = 1"), QStringLiteral("1217.00"));
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM pagos"), QStringLiteral("0"));
        // The two cash rows are the ones init() inserted; a purchase on account moves no cash.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM caja"), QStringLiteral("2"));

        // The window at rest.
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        // After a save the supplier in use has to match the row the list stands on, or the next
        // purchase would be booked to a supplier other than the one shown.
        QCOMPARE(w_->ii_cliente, w_->dw_cliente->getItemLong(w_->dw_cliente->getRow(), "id"));
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(w_->dw_cliente->rowCount(), 2L);
        QCOMPARE(w_->dw_productos->rowCount(), 6L);
        QCOMPARE(w_->dw_ingreso_precio->rowCount(), 1L);
    }

    // A paid purchase writes two vouchers from one click: the purchase itself, 42 with comprobante
    // 1, and its payment, 43 with comprobante 5, joined by a row in pagos.
    void paidPurchase()
    {
        addLine(104, 3, "33.33", "33.33");
        w_->cbx_pagado->setChecked(true);
        save();

        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Compra guardada exitosamente"));
        const QString caja = db_->scalar("SELECT MAX(id) FROM caja");
        // Only the payment voucher carries the cash row's id. The purchase holds the balance from
        // before, 1000.00, and the payment holds 0.00.
        QCOMPARE(rows("SELECT id, tipo, comprobante, idproveedor, total, saldo, pagado, idvendedor, ifnull(id_caja, '-') "
                      "FROM compra WHERE id IN (42, 43) ORDER BY id"),
                 (QStringList{"42|2|1|1|99.99|1000.00|si|1|-", "43|2|5|1|99.99|0.00|si|1|" + caja}));
        QCOMPARE(rows("SELECT id_factura, id_pago FROM pagos"), QStringList{"42|43"});
        // The cash row takes the highest operation number, 7, and its total_dinero is the cash
        // from before this payment: 100.00 - 30.00 = 70.00, without the 99.99 going out.
        QCOMPARE(rows("SELECT tipo_operacion, nombre, importe, fecha, nro_operacion, total_dinero FROM caja "
                      "WHERE id = " + caja),
                 QStringList{"2|Alfa Distribuidora|99.99|2025-02-14|7|70.00"});
        QCOMPARE(db_->scalar("SELECT valor FROM parametros WHERE parametro = 5"), QStringLiteral("43"));
        // Purchase and payment cancel out, so the balance ends where it began.
        QCOMPARE(db_->scalar("SELECT saldoproveedor FROM proveedor WHERE id = 1"), QStringLiteral("1000.00"));
        QCOMPARE(rows("SELECT stockactual, unidad_actual, resto_actual FROM producto WHERE id = 104"),
                 QStringList{"3|1|0"});
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio"), QStringLiteral("0"));
        QVERIFY(!w_->cbx_pagado->isChecked());
    }

    // The limit is strict and works in both directions: a move of exactly 0.50 proposes nothing,
    // 0.51 does, and so does a drop of 3.00.
    void priceChangeOnlyWhenTheCostMovesByMoreThanHalf_data()
    {
        QTest::addColumn<QString>("unitPrice");   // Azúcar común costs 10.00
        QTest::addColumn<QString>("proposal");    // costoant|costoactual, "" for none
        QTest::newRow("the same cost") << "10.00" << "";
        QTest::newRow("exactly half more") << "10.50" << "";
        QTest::newRow("a cent beyond") << "10.51" << "10.00|10.51";
        QTest::newRow("three less") << "7.00" << "10.00|7.00";
    }
    void priceChangeOnlyWhenTheCostMovesByMoreThanHalf()
    {
        QFETCH(QString, unitPrice);
        QFETCH(QString, proposal);
        addLine(103, 2, unitPrice, unitPrice);
        save();
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Compra guardada exitosamente"));
        QCOMPARE(rows("SELECT costoant, costoactual FROM cambioprecio WHERE productoid = 103"),
                 proposal.isEmpty() ? QStringList() : QStringList{proposal});
    }

    // With 12 units a box, 30 received on a stock of 6 reads "2-6" and leaves 36, which is "3-0".
    // From -20, receiving 5 leaves -15, still unsplit as "0--15". Zero and NULL units per box both
    // give empty texts, so neither may be divided by.
    void stockJournalTexts_data()
    {
        QTest::addColumn<qlonglong>("product");
        QTest::addColumn<QString>("unitsPerBox");   // "" for none
        QTest::addColumn<int>("stockBefore");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("expected");      // quantity text|stock text|stock
        QTest::newRow("boxes and loose units") << 101LL << "12" << 6 << 30 << "2-6|3-0|36";
        QTest::newRow("one box") << 103LL << "12" << 0 << 12 << "1-0|1-0|12";
        QTest::newRow("stock still negative") << 103LL << "12" << -20 << 5 << "0-5|0--15|-15";
        QTest::newRow("no units per box") << 107LL << "0" << 5 << 0 << "||5";
        QTest::newRow("units per box empty") << 107LL << "" << 5 << 2 << "||7";
    }
    void stockJournalTexts()
    {
        QFETCH(qlonglong, product);
        QFETCH(QString, unitsPerBox);
        QFETCH(int, stockBefore);
        QFETCH(int, quantity);
        QFETCH(QString, expected);
        // Ends the transaction left open by the window's reads before the product is changed
        // through the other connection.
        rt::sqlca().rollback();
        QVERIFY(db_->exec(QStringLiteral("UPDATE producto SET unidadporcaja = %1, stockactual = %2 WHERE id = %3")
                              .arg(unitsPerBox.isEmpty() ? QStringLiteral("NULL") : unitsPerBox)
                              .arg(stockBefore)
                              .arg(product)));
        addLine(product, quantity, "10.00", "10.00");
        save();
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Compra guardada exitosamente"));
        // The '-' stands in for NULL here, so the rows that expect "" prove that an empty text was
        // stored and not a NULL.
        QCOMPARE(rows("SELECT ifnull(cantidad_caja_unidad, '-'), ifnull(stock_caja_unidad, '-'), stock "
                      "FROM movimiento_stock WHERE compraid = 42"),
                 QStringList{expected});
    }

    // Each row names a trigger that makes the server refuse one statement of the save, in the
    // order the steps are listed, and the message that step must show. The last five steps before
    // the end of the table belong to a paid purchase and need the box ticked.
    void failureAtAStepStoresNothing_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("message");   // ends with "…" when the database's text follows
        const QString fail = QStringLiteral(" FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'");
        QTest::newRow("counter") << "BEFORE UPDATE ON parametros" + fail << false
                                 << "Error al guardar último nro de comprobante. …";
        QTest::newRow("line") << "BEFORE INSERT ON productocompra" + fail << false << "Error al guardar item. …";
        // The save updates producto twice, once for the stock and once for the boxes and
        // remainder. This trigger fires when the stock changes; the "box split" one fires when it
        // stays the same, so each hits its own update.
        QTest::newRow("stock") << "BEFORE UPDATE ON producto FOR EACH ROW IF NEW.stockactual <> OLD.stockactual THEN "
                                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF"
                               << false << "Error al guardar el stock. …";
        QTest::newRow("movement") << "BEFORE INSERT ON movimiento_stock" + fail << false
                                  << "Error al guardar movimientos stock";
        QTest::newRow("box split") << "BEFORE UPDATE ON producto FOR EACH ROW IF NEW.stockactual = OLD.stockactual THEN "
                                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF"
                                   << false << "Error al guardar cajas y restante";
        QTest::newRow("price change") << "BEFORE INSERT ON cambioprecio" + fail << false
                                      << "Error al guardar cambio de precios. …";
        QTest::newRow("voucher") << "BEFORE INSERT ON compra" + fail << false << "Error al guardar la compra …";
        QTest::newRow("balance") << "BEFORE UPDATE ON proveedor" + fail << false << "Error al guardar el saldo";
        // The counter is written twice in a paid purchase. Letting 42 through and refusing 43
        // makes the second write fail, after the purchase's own rows have been written.
        QTest::newRow("payment counter") << "BEFORE UPDATE ON parametros FOR EACH ROW IF NEW.valor = '43' THEN "
                                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF"
                                         << true << "Error al guardar último nro de comprobante. …";
        QTest::newRow("payment voucher") << "BEFORE INSERT ON compra FOR EACH ROW IF NEW.comprobante = 5 THEN "
                                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF"
                                         << true << "Error al guardar el comprobante de pago. …";
        QTest::newRow("payment link") << "BEFORE INSERT ON pagos" + fail << true << "Error al guardar el pago. …";
        QTest::newRow("cash") << "BEFORE INSERT ON caja" + fail << true << "Error al guardar caja. …";
        // The payment voucher is inserted before its cash row exists, and the cash id is filled in
        // by a later update of compra, which is the statement refused here.
        QTest::newRow("cash on the payment") << "BEFORE UPDATE ON compra" + fail << true
                                             << "Error al guardar caja-compra. …";
    }
    void failureAtAStepStoresNothing()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, paid);
        QFETCH(QString, message);
        // The window's reads hold the tables until its transaction ends.
        rt::sqlca().rollback();
        // The trigger bodies with IF contain semicolons, so the delimiter is changed around the
        // statement to keep it from being cut at the first one.
        QVERIFY(db_->exec("DELIMITER //\nCREATE TRIGGER t_falla " + trigger + "//\nDELIMITER ;\n"));
        // Taken after the trigger exists and before the save, as one string holding the counter,
        // the row counts, the cash sums, the products and the supplier balances. Comparing it
        // again afterwards shows whether any step survived the rollback.
        const QString before = db_->scalar(kSnapshot);
        addLine(101, 24, "3.50", "3.50", "0", QDate(2026, 5, 31));
        addLine(103, 2, "10.00", "10.00");
        w_->cbx_pagado->setChecked(paid);
        // While the message is up the transaction has ended: another
        // workstation takes the counter at once.
        QList<bool> freeAtTheBox;
        testsupport::watchCounterAtBoxes(*db_, &freeAtTheBox);
        save();
        // The observer holds the address of the local list, so it is removed before the first
        // check: a failing QCOMPARE returns from the function at once and the list goes with it.
        rt::test::setMessageBoxObserver(nullptr);
        // One entry for the one box shown, and it was free. A save that showed its message before
        // rolling back would give false, with the counter locked for as long as the user left the
        // box open.
        QCOMPARE(freeAtTheBox, QList<bool>{true});

        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        if (message.endsWith(u'…')) {
            // Dropping the "…" leaves the fixed start of the message. The text raised by the
            // trigger must follow, which shows that the server's reason reaches the user.
            const QString step = message.chopped(1);
            QVERIFY2(boxes[0].text.startsWith(step) && boxes[0].text.contains("falla de prueba"),
                     qPrintable(boxes[0].text));
        } else {
            QCOMPARE(boxes[0].text, message);
        }
        QCOMPARE(db_->scalar(kSnapshot), before);
        // The window keeps the purchase, to be saved again.
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        QCOMPARE(w_->cbx_pagado->isChecked(), paid);
        QCOMPARE(w_->ii_cliente, 1LL);
    }

    void emptyPercentageKeepsTheListsCurrentPrice_data()
    {
        QTest::addColumn<QString>("fourthPrice");   // "NULL" for none
        QTest::newRow("fourth price empty") << "NULL";
        QTest::newRow("fourth price set") << "10.06";
    }
    void emptyPercentageKeepsTheListsCurrentPrice()
    {
        // Arroz largo fino (cost 7.45) ticked on lists 1 and 4, neither with a
        // percentage; lists 2 and 3 not ticked.
        QFETCH(QString, fourthPrice);
        rt::sqlca().rollback();
        // The text "NULL" serves twice: unquoted in this statement it is the SQL null, and in the
        // expected row it is the word that ifnull() puts in its place.
        QVERIFY(db_->exec("UPDATE producto SET tilde1 = 1, porcentajeuno = NULL, tilde4 = 1, porcentajecuatro = NULL, "
                          "preciocuatro = " + fourthPrice + " WHERE id = 102"));
        addLine(102, 4, "12.35", "12.35");
        save();
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Compra guardada exitosamente"));
        // The cost moves by 4.90, from 7.45 to 12.35, so a proposal is written, yet each price is
        // the same before and after. An empty percentage must neither be taken as zero, which
        // would propose 12.35, nor turn the price into NULL.
        QCOMPARE(rows("SELECT costoant, costoactual, precio1ant, precio1actual, precio2ant, precio2actual, precio3ant, "
                      "precio3actual, ifnull(precio4ant, 'NULL'), ifnull(precio4actual, 'NULL') FROM cambioprecio "
                      "WHERE productoid = 102"),
                 QStringList{"7.45|12.35|8.57|8.57|8.94|8.94|9.69|9.69|" + fourthPrice + "|" + fourthPrice});
    }

    void lostCommitIsToldByReadingThePurchaseBack_data() { testsupport::addCommitFaultRows(); }
    // When the connection fails during the commit, the client can't know whether the server
    // carried it out. The save has to look for its purchase and report what it finds: success if
    // the rows are there, an error with the lines kept if not.
    void lostCommitIsToldByReadingThePurchaseBack()
    {
        QFETCH(int, fault);
        QFETCH(bool, paid);
        // With the answer lost the server has already committed, so the purchase exists although
        // the client saw a failure. The other faults leave nothing stored.
        const bool stored = testsupport::CommitProxy::Fault(fault) == testsupport::CommitProxy::Fault::AnswerLost;
        gs_database = QStringLiteral("molvek_proxy");   // the save's fresh connection goes through the proxy
        const QString before = db_->scalar(kSnapshot);
        addLine(101, 24, "3.50", "3.50", "0", QDate(2026, 5, 31));
        addLine(103, 2, "10.00", "10.00");
        w_->cbx_pagado->setChecked(paid);
        QList<bool> freeAtTheBox;
        testsupport::watchCounterAtBoxes(*db_, &freeAtTheBox);
        // Armed last, after the snapshot and the lines, so that the commit it hits is the save's
        // own.
        proxy_->arm(testsupport::CommitProxy::Fault(fault));
        const int firedBefore = proxy_->fired();
        save();
        rt::test::setMessageBoxObserver(nullptr);
        // Exactly one more fault has fired, which proves that the save really went through the
        // proxy and met it.
        QCOMPARE(proxy_->fired(), firedBefore + 1);
        QCOMPARE(freeAtTheBox, QList<bool>{true});
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(!w_barra_progreso::instance());
        if (stored) {
            QCOMPARE(boxes[0].text, QStringLiteral("Compra guardada exitosamente"));
            QCOMPARE(w_->dw_items->rowCount(), 0L);
        } else {
            QCOMPARE(boxes[0].title, QStringLiteral("Error"));
            QVERIFY2(boxes[0].text.startsWith("Error al confirmar los cambios. "), qPrintable(boxes[0].text));
            QCOMPARE(db_->scalar(kSnapshot), before);
            QCOMPARE(w_->dw_items->rowCount(), 2L);
            QCOMPARE(w_->cbx_pagado->isChecked(), paid);
            // The next click stores the kept lines once.
            rt::test::clearShownBoxes();
            save();
            QCOMPARE(rt::test::shownBoxes().size(), 1);
            QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Compra guardada exitosamente"));
        }
        // Shared by both outcomes: saved at once or on the second click, the purchase is there a
        // single time under number 42. Saving again after a commit that did go through would show
        // up here as extra rows, and below as a stock above 30.
        QCOMPARE(rows("SELECT idcompra, productoid, cantidad FROM productocompra WHERE idcompra > 500 OR idcompra = 42 "
                      "ORDER BY productoid"),
                 (QStringList{"42|101|24", "42|103|2"}));
        // The total is 24 x 3.50 + 2 x 10.00 = 104.00, and a paid purchase adds its payment as 43.
        QCOMPARE(rows("SELECT id, comprobante, total FROM compra WHERE id > 500 OR id IN (42, 43) ORDER BY id"),
                 (paid ? QStringList{"42|1|104.00", "43|5|104.00"} : QStringList{"42|1|104.00"}));
        QCOMPARE(db_->scalar("SELECT stockactual FROM producto WHERE id = 101"), QStringLiteral("30"));
        QCOMPARE(db_->scalar("SELECT saldoproveedor FROM proveedor WHERE id = 1"),
                 paid ? QStringLiteral("1000.00") : QStringLiteral("1104.00"));
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM caja"), paid ? QStringLiteral("3") : QStringLiteral("2"));
    }

    void heldCounterLockFailsTheSave()
    {
        // Another workstation holds the counter row; this one gives up waiting.
        rt::sqlca().setLockWaitTimeout(1);   // the program's own session setting
        rt::Transaction other;
        QVERIFY(db_->connect(other));
        // Reading the next number locks the counter row until that transaction ends, so the row
        // stays held through the whole save below.
        QVERIFY(app::posting::nextVoucherNumber(other).has_value());
        const QString before = db_->scalar(kSnapshot);
        addLine(103, 2, "10.00", "10.00");
        save();
        other.rollback();
        other.disconnect();
        // The connection object is shared by all tests, so the normal wait is restored before any
        // check can leave the function.
        rt::sqlca().setLockWaitTimeout(rt::Transaction::kLockWaitSeconds);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        // The fixed part is 49 characters long, so a size above 50 means that the database's own
        // text follows it.
        QVERIFY2(boxes[0].text.startsWith("Error al recuperar el último nro de comprobante. ") && boxes[0].text.size() > 50,
                 qPrintable(boxes[0].text));
        QCOMPARE(db_->scalar(kSnapshot), before);
        QCOMPARE(w_->dw_items->rowCount(), 1L);
    }

    // The number must be read under a lock that lasts until the commit. Otherwise both sides would
    // read 41 and draw 42.
    void twoWorkstationsSavingAtOnceGetDifferentNumbers()
    {
        // The other workstation draws its number first and commits a moment
        // later, while this one's save waits for the counter.
        std::promise<void> locked;
        std::promise<long long> drawn;
        std::thread other([&] {
            rt::Transaction t;
            db_->connect(t);
            const long long n = app::posting::nextVoucherNumber(t).value_or(-1);
            app::posting::writeVoucherNumber(n, t);
            t.execute("INSERT INTO compra (ID, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL, PAGADO) VALUES (?, 2, 1, 2, 1, 'no')",
                      {Value(n)});
            // Signalled once the number is drawn and written but not committed. The pause that
            // follows gives the save time to start and run into the lock.
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            t.commit();
            t.disconnect();
            drawn.set_value(n);
        });
        locked.get_future().wait();
        addLine(103, 2, "10.00", "10.00");
        save();
        // Joined before the first check, because the thread uses locals of this function, and
        // leaving with it still joinable would end the program.
        other.join();
        const long long theirs = drawn.get_future().get();
        QCOMPARE(theirs, 42LL);
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Compra guardada exitosamente"));
        // Voucher 42 belongs to the other workstation, recognisable by supplier 2. The save
        // waited, read the committed 42 and took 43.
        QCOMPARE(rows("SELECT id, idproveedor FROM compra WHERE id IN (42, 43) ORDER BY id"),
                 (QStringList{"42|2", "43|1"}));
        QCOMPARE(db_->scalar("SELECT valor FROM parametros WHERE parametro = 5"), QStringLiteral("43"));
    }

    // "Guardar" without lines writes nothing: no voucher, the counter, the
    // supplier's balance and the cash as they were; no box.
    void purchaseWithoutLinesRecordsNothing_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::addColumn<bool>("linesRemoved");
        QTest::newRow("on account") << false << false;
        QTest::newRow("paid") << true << false;
        QTest::newRow("its lines removed") << false << true;
    }
    void purchaseWithoutLinesRecordsNothing()
    {
        QFETCH(bool, paid);
        QFETCH(bool, linesRemoved);
        if (linesRemoved) {
            addLine(104, 3, "33.33", "33.33");
            // The grid is empty again but has held a line, and so has gone through a different
            // state from a window just opened.
            QCOMPARE(w_->dw_items->deleteRow(1), 1);
        }
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        w_->cbx_pagado->setChecked(paid);
        rt::sqlca().rollback();
        const QString before = db_->scalar(kSnapshot);
        save();
        QVERIFY(rt::test::shownBoxes().isEmpty());
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(db_->scalar(kSnapshot), before);
        QCOMPARE(db_->scalar("SELECT valor FROM parametros WHERE parametro = 5"), QStringLiteral("41"));
        // The fixture's own vouchers lie between 498 and 500, so anything outside that range would
        // come from the save.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM compra WHERE id > 500 OR id < 498"), QStringLiteral("0"));
        // The tick stays as the user left it, unlike after a successful save, which clears it.
        QCOMPARE(w_->cbx_pagado->isChecked(), paid);
    }

    // A supplier whose balance is empty (NULL) owes nothing before the
    // purchase: the voucher's balance is 0.00, and a purchase on account
    // leaves its total as the balance.
    void emptySupplierBalanceCountsAsNone_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("balanceAfter");
        QTest::newRow("on account") << false << "99.99";
        // The '-' means that the balance is still NULL after a paid purchase, not changed to 0.00.
        QTest::newRow("paid") << true << "-";
    }
    void emptySupplierBalanceCountsAsNone()
    {
        QFETCH(bool, paid);
        QFETCH(QString, balanceAfter);
        rt::sqlca().rollback();
        QVERIFY(db_->exec("UPDATE proveedor SET saldoproveedor = NULL WHERE id = 1;"));
        addLine(104, 3, "33.33", "33.33");
        w_->cbx_pagado->setChecked(paid);
        save();
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Compra guardada exitosamente"));
        QCOMPARE(rows("SELECT total, saldo, pagado FROM compra WHERE id = 42"),
                 QStringList{QStringLiteral("99.99|0.00|") + (paid ? "si" : "no")});
        QCOMPARE(db_->scalar("SELECT IFNULL(saldoproveedor, '-') FROM proveedor WHERE id = 1"), balanceAfter);
    }

    void noSupplierRecordsNothing()
    {
        rt::sqlca().rollback();
        // Leaves no supplier enabled, so the list comes back empty when it is read again, and the
        // window is then set to supplier 0 to match.
        QVERIFY(db_->exec("UPDATE proveedor SET habilitado = 2;"));
        w_->dw_cliente->retrieve();
        QCOMPARE(w_->dw_cliente->rowCount(), 0L);
        w_->ii_cliente = 0;
        const QString before = db_->scalar(kSnapshot);
        save();
        QVERIFY(rt::test::shownBoxes().isEmpty());
        QCOMPARE(db_->scalar(kSnapshot), before);
    }
};

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestPurchaseSave)
#include "tst_purchase_save.moc"
