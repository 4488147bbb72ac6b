// Recording a sale from the real window on the real server: every table it
// writes, row by row; a failure at each step; the voucher counter locked by
// another workstation; two workstations saving at once; the delivery note.
#include "app/posting.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/workstation.h"
#include "salefixture.h"
#include "tests/support/commitproxy.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace salefixture;
using rt::Value;

// Drives the sale window against the real test server and checks what a press of "Guardar" leaves
// in the tables, the message boxes and the window itself. init() reloads the fixture rows, empties
// the desktop folder and opens a window before each data row; add() types lines, save() clicks the
// button, and q() and rows() read the result through the harness's own database object rather than
// the program's connection rt::sqlca(). Faults come from a trigger named t_falla, from a second
// rt::Transaction playing another workstation, or from a proxy that spoils a COMMIT. cleanup()
// takes these faults away again, so a test may stop halfway without spoiling the next one. The
// expected figures all start from the fixture: counter 41, Aceite's stock 100, customer 1 owing
// 100.00, seller 1 at 1000.00.
class TestSaleSave : public QObject {
    Q_OBJECT
private:
    Harness h_;
    // Set by init() for each data row and closed by cleanup(); no test may keep it, or anything
    // taken from it, for a later one.
    w_nueva_venta* w_ = nullptr;
    // Built in initTestCase() and not with the object, because it needs the server's port, known
    // from h_.db once the harness has started. It stays up for the whole run and passes the
    // program's traffic only after throughProxy().
    std::unique_ptr<testsupport::CommitProxy> proxy_;
    // Stands in for the user's desktop. Tests remove the folder, turn it into a file or make it
    // read-only, so init() relies only on its path and makes the folder anew.
    QTemporaryDir desktop_;

    QList<rt::test::ShownBox> boxes() { return rt::test::shownBoxes(); }
    // Values come back as text, so a comparison with "100.00" also fixes the number of decimals.
    QString q(const QString& sql) { return h_.db->scalar(sql); }
    // An SQL NULL arrives as the text "NULL", which is how the expected rows tell it from an empty
    // string.
    QList<QStringList> rows(const QString& sql) { return h_.db->rows(sql); }

    // A line with a price of its own typed into the form.
    void add(long productRow, qint64 quantity, const char* price = nullptr, const QString& comment = QString())
    {
        // setRow() may answer something other than 1 when the row is already the current one, so
        // being on the right row counts as well. A failed check in this helper returns from add()
        // only and the calling test runs on, which is why callers with several lines compare
        // rowCount() afterwards.
        QVERIFY(w_->dw_productos->setRow(productRow) == 1 || w_->dw_productos->getRow() == productRow);
        // Row 1 can already be the current row, and then moving to it need not raise the row-focus
        // event that prepares the entry form. It is raised by hand so that the form belongs to
        // this product before the quantity is set.
        if (productRow == 1) w_->dw_productos->triggerRowFocusChanged(1L);
        w_->dw_ingreso_precio->setItem(1, "cantidad", Value(quantity));
        // Without a price the one the form shows stays, 10.25 for Aceite. The dereference needs
        // text that parses as a decimal.
        if (price) w_->dw_ingreso_precio->setItem(1, "precio", Value(*rt::Decimal::parse(QString::fromLatin1(price))));
        if (!comment.isNull()) w_->dw_ingreso_precio->setItem(1, "comentario", comment);
        // The Enter key below goes to whichever widget has the focus, so the form must take it
        // first and the pending events must have run.
        w_->dw_ingreso_precio->setFocus();
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
    }
    // Aceite on three rows at three prices, and Fideos between them.
    void threeRowsOfOneProduct()
    {
        // Product row 1 is the product with ID 1 and row 4 the one with ID 6. The four lines add
        // up to 20.50 + 3.33 + 33.00 + 12.00 = 68.83, the total the tables are checked for.
        add(1, 2);             // Aceite 2 x 10.25 = 20.50
        add(4, 1);             // Fideos 1 x 3.33
        add(1, 3, "11");       // Aceite 3 x 11 = 33.00
        add(1, 1, "12");       // Aceite 1 x 12 = 12.00
        QCOMPARE(w_->dw_items->rowCount(), 4L);
        QVERIFY(boxes().isEmpty());
    }
    void save()
    {
        click(w_->pb_2);
    }
    // Compares each table a sale writes with its fixture state. It expects caja and compra to be
    // empty, so it does not fit a test that put cash rows in beforehand or let another workstation
    // store a voucher. The two favourites are customer 1's products 1 and 4.
    void checkNothingStored()
    {
        QCOMPARE(q("SELECT COUNT(*) FROM compra"), QStringLiteral("0"));
        QCOMPARE(q("SELECT COUNT(*) FROM productocompra"), QStringLiteral("0"));
        QCOMPARE(q("SELECT COUNT(*) FROM movimiento_stock"), QStringLiteral("0"));
        QCOMPARE(q("SELECT COUNT(*) FROM caja"), QStringLiteral("0"));
        QCOMPARE(q("SELECT CONCAT(ENTRADAS, '|', SALIDAS) FROM caja_sumas"), QStringLiteral("0.00|0.00"));
        QCOMPARE(q("SELECT COUNT(*) FROM pagos"), QStringLiteral("0"));
        QCOMPARE(q("SELECT COUNT(*) FROM productosfavoritos"), QStringLiteral("2"));
        QCOMPARE(q("SELECT VALOR FROM parametros WHERE PARAMETRO = 5"), QStringLiteral("41"));
        QCOMPARE(q("SELECT STOCKACTUAL FROM producto WHERE ID = 1"), QStringLiteral("100"));
        QCOMPARE(q("SELECT SALDOCUENTA FROM cliente WHERE ID = 1"), QStringLiteral("100.00"));
        QCOMPARE(q("SELECT VENTAS FROM vendedor WHERE ID = 1"), QStringLiteral("1000.00"));
    }

    // The program's connection goes through the proxy from here on.
    void throughProxy()
    {
        // Must be set before the reconnection, which is what moves the program to the proxy's data
        // source. Checks through h_.db do not take this way, so they still work while the proxy
        // loses a COMMIT or refuses connections.
        gs_database = QStringLiteral("molvek_proxy");
        f_reconectar();
        QVERIFY(rt::sqlca().isConnected());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A missing server fails the run instead of skipping it, so an environment without a
        // database cannot pass for a good result.
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        QVERIFY(h_.start("sale_save"));
        rt::test::setDesktopFolder(desktop_.path());
        proxy_ = std::make_unique<testsupport::CommitProxy>(h_.db->port());
        QVERIFY(proxy_->isValid());
        // throughProxy() connects by this same name; the two must change together.
        QVERIFY(proxy_->addDataSource("molvek_proxy"));
    }
    void init()
    {
        QVERIFY(h_.loadRows());
        // Whatever the last test left in the desktop folder goes, and an empty folder takes its
        // place, so a PDF found later was written by the test that looks for it.
        QDir(desktop_.path()).removeRecursively();
        QDir().mkpath(desktop_.path());
        w_ = h_.open();
        QVERIFY(w_);
    }
    void cleanup()
    {
        // Runs after failed tests too. The proxy is put at rest and accepts connections again
        // before the database name goes back to the direct data source, so no later connection of
        // the program meets a fault armed for this test.
        proxy_->disarm();
        proxy_->refuseNewConnections(false);
        gs_database = h_.db->dsn();
        h_.close();
        rt::sqlca().rollback();   // the program's reads hold the tables a trigger is made on
        // A trigger left behind would make the next test's saves fail. Dropping it needs the
        // table's metadata lock, which an open transaction that has read the table would keep from
        // it; hence the rollback first.
        h_.db->exec("DROP TRIGGER IF EXISTS t_falla;");
        // counterLockedByAnotherWorkstation() shortens the wait to one second on this same
        // connection object.
        rt::sqlca().setLockWaitTimeout(rt::Transaction::kLockWaitSeconds);
    }

    // ---- a sale, row by row ---------------------------------------------------------------------------

    void saleRecordedInEveryTable_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("ledger");      // cash rows before the sale
        QTest::addColumn<QString>("cashBefore");
        QTest::newRow("unpaid") << false << "" << "";
        // The cash before the sale is 100 + 50 - 30 + 10 = 130.00: operations 1 and 4 add,
        // operation 2 takes away.
        QTest::newRow("paid") << true
                              << "INSERT INTO caja (TIPO_OPERACION, IMPORTE) VALUES (1, 100), (1, 50), (2, 30), (4, 10);"
                              << "130.00";
        // With no earlier row the cash before the sale must come out as 0.00, not as NULL.
        QTest::newRow("paid, empty ledger") << true << "" << "0.00";
    }
    void saleRecordedInEveryTable()
    {
        QFETCH(bool, paid);
        QFETCH(QString, ledger);
        QFETCH(QString, cashBefore);
        if (!ledger.isEmpty()) QVERIFY(h_.db->exec(ledger));
        // Remembered so that the sale's cash row can be told from the ledger rows put in above;
        // IFNULL gives 0 when the ledger is empty.
        const QString firstCash = q("SELECT IFNULL(MAX(ID), 0) FROM caja");
        threeRowsOfOneProduct();
        // A seller other than the default 1, so that the voucher shows whether the choice was
        // stored and the window later shows whether it was reset.
        w_->dw_vendedor->setItem(1, "vendedor", Value(3));
        w_->sle_mensaje->setText(QStringLiteral("Entregar temprano"));
        w_->cbx_pagado->setChecked(paid);
        save();

        // Exactly one box: a further message, even a harmless one, fails the test.
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Sistema"));
        QCOMPARE(boxes().first().text, QStringLiteral("Compra guardada exitosamente"));
        QVERIFY(!w_barra_progreso::instance());

        // The sale's voucher and its lines: Aceite merged at its last row.
        QCOMPARE(rows("SELECT TOTAL, IDPROVEEDOR, PAGADO, TIPO, ARCHIVO, COMPROBANTE, IDVENDEDOR, MARGEN, SALDO, MENSAJE, "
                      "ID_CAJA FROM compra WHERE ID = 42"),
                 (QList<QStringList>{{"68.83", "1", paid ? "si" : "no", "1", "0", "2", "3", "10.00", "100.00",
                                      "Entregar temprano", "NULL"}}));
        // Aceite's three rows become one of 2 + 3 + 1 = 6 units at row 4, the last place it was
        // typed, while Fideos keeps row 2. The price without margin is the average 65.50 / 6 =
        // 10.92, and with the customer's 10 % it is 12.01; for Fideos 3.33 becomes 3.66. The
        // voucher's total stays 68.83, the sum without the margin.
        QCOMPARE(rows("SELECT PRODUCTOID, RENGLON, CANTIDAD, CANTIDAD_ORIGINAL, PRECIO, PRECIOSINGANANCIA, DESCUENTO, "
                      "APLICA_DESCUENTO, COMENTARIO, ACTUALIZA_STOCK, COSTO_PRODUCTO FROM productocompra "
                      "WHERE IDCOMPRA = 42 ORDER BY RENGLON"),
                 (QList<QStringList>{{"6", "2", "1", "1", "3.66", "3.33", "0.00", "0", "", "1", "2"},
                                     {"1", "4", "6", "6", "12.01", "10.92", "0.00", "0", "", "1", "8"}}));
        // Stock, its six box figures and the journal with the stock the update left.
        QCOMPARE(rows("SELECT ID, STOCKACTUAL, UNIDAD_ACTUAL, RESTO_ACTUAL, UNIDAD_MINIMO, RESTO_MINIMO, UNIDAD_MAXIMO, "
                      "RESTO_MAXIMO FROM producto WHERE ID IN (1, 6) ORDER BY ID"),
                 (QList<QStringList>{{"1", "94", "7", "10", "2", "6", "20", "10"},
                                     {"6", "19", "1", "7", "0", "0", "0", "0"}}));
        // Boxes hold 12 units: 94 left is 7 boxes and 10 units, "7-10", and the 6 sold are "0-6".
        // For Fideos 19 left gives "1-7". STOCK must be the figure after the sale, not the one
        // before it.
        QCOMPARE(rows("SELECT IDPRODUCTO, COMPRAID, TIPO, PROVEEDOR_CLIENTE, CANTIDAD, STOCK, CANTIDAD_CAJA_UNIDAD, "
                      "STOCK_CAJA_UNIDAD, ESTADO FROM movimiento_stock ORDER BY ID"),
                 (QList<QStringList>{{"6", "42", "2", "ANA PEREZ", "1", "19", "0-1", "1-7", "1"},
                                     {"1", "42", "2", "ANA PEREZ", "6", "94", "0-6", "7-10", "1"}}));
        // Fideos becomes a favourite; Aceite was one already.
        QCOMPARE(rows("SELECT IDPRODUCTO FROM productosfavoritos WHERE IDCLIENTE = 1 ORDER BY IDPRODUCTO"),
                 (QList<QStringList>{{"1"}, {"4"}, {"6"}}));
        // An unpaid sale raises the balance from 100.00 to 168.83; a paid one leaves it where it
        // was. The margin stays 10.00 since the test does not change it.
        QCOMPARE(rows("SELECT SALDOCUENTA, GANANCIA FROM cliente WHERE ID = 1"),
                 (QList<QStringList>{{paid ? "100.00" : "168.83", "10.00"}}));
        // The 68.83 is expected on seller 1, 1000.00 before, while the sale's voucher carries the
        // chosen seller 3.
        QCOMPARE(rows("SELECT ID, VENTAS FROM vendedor ORDER BY ID"),
                 (QList<QStringList>{{"1", "1068.83"}, {"3", "0.00"}, {"4", "0.00"}}));
        // A paid sale uses two numbers, 42 for the sale and 43 for its payment voucher, so the
        // counter ends one higher.
        QCOMPARE(q("SELECT VALOR FROM parametros WHERE PARAMETRO = 5"), paid ? QStringLiteral("43") : QStringLiteral("42"));
        if (paid) {
            const QString cash = q("SELECT MAX(ID) FROM caja");
            QVERIFY(cash.toLongLong() > firstCash.toLongLong());
            // The payment voucher differs from the sale's: COMPROBANTE 3 instead of 2, seller 1,
            // margin and balance 0.00, no message, and ID_CAJA pointing at the cash row written
            // with it.
            QCOMPARE(rows("SELECT TOTAL, IDPROVEEDOR, PAGADO, TIPO, ARCHIVO, COMPROBANTE, IDVENDEDOR, MARGEN, SALDO, "
                          "MENSAJE, ID_CAJA FROM compra WHERE ID = 43"),
                     (QList<QStringList>{{"68.83", "1", "si", "1", "0", "3", "1", "0.00", "0.00", "NULL", cash}}));
            QCOMPARE(rows("SELECT ID_FACTURA, ID_PAGO FROM pagos"), (QList<QStringList>{{"42", "43"}}));
            // TOTAL_DINERO is the cash before this sale, 130.00 with the ledger above, and does
            // not include the 68.83 of the row itself.
            QCOMPARE(rows("SELECT TIPO_OPERACION, NOMBRE, IMPORTE, FECHA, NRO_OPERACION, TOTAL_DINERO FROM caja "
                          "WHERE ID = " + cash),
                     (QList<QStringList>{{"1", "ANA PEREZ", "68.83", rt::today().toString(Qt::ISODate), "7",
                                          cashBefore}}));
        } else {
            QCOMPARE(q("SELECT COUNT(*) FROM compra"), QStringLiteral("1"));
            QCOMPARE(q("SELECT COUNT(*) FROM pagos"), QStringLiteral("0"));
            QCOMPARE(q("SELECT COUNT(*) FROM caja"), QStringLiteral("0"));
        }

        // The window is ready for the next sale.
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        // Zero means no customer chosen; the seller goes back to 1, and the customer list is full
        // again with its 4 rows.
        QCOMPARE(w_->ii_cliente, 0LL);
        QCOMPARE(w_->dw_vendedor->getItemLong(1, "vendedor"), 1LL);
        QVERIFY(!w_->cbx_pagado->isChecked() && !w_->cbx_imprimir->isChecked());
        QCOMPARE(w_->sle_mensaje->text(), QString());
        QCOMPARE(w_->dw_productos->dataObject(), QStringLiteral("d_productos"));
        QCOMPARE(w_->dw_cliente->rowCount(), 4L);
        QVERIFY(w_->ln_producto->isVisibleTo(w_) && !w_->ln_favorito->isVisibleTo(w_));
    }

    // ---- failures ----------------------------------------------------------------------------------------

    void failureAtEachStep_data()
    {
        QTest::addColumn<QString>("trigger");    // table, event and condition of the failing statement
        // Set for the rows whose failing statement runs only in a paid sale: payment voucher,
        // link, cash entry and its number on the payment.
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("message");
        // True when the message must end with the server's own error text; false when the box
        // holds the fixed message alone, as for the stock movement.
        QTest::addColumn<bool>("databaseText");
        QTest::newRow("counter write-back") << "BEFORE UPDATE ON parametros FOR EACH ROW BEGIN" << false
                                            << "Error al guardar último nro de comprobante. " << true;
        QTest::newRow("voucher line") << "BEFORE INSERT ON productocompra FOR EACH ROW BEGIN" << false
                                      << "Error al guardar item. " << true;
        // A save updates producto twice, first the stock and then the box figures. The condition
        // lets this trigger fail only the first; the "box split" row has the opposite condition
        // and fails only the second.
        QTest::newRow("stock") << "BEFORE UPDATE ON producto FOR EACH ROW BEGIN IF NEW.STOCKACTUAL <> OLD.STOCKACTUAL THEN"
                               << false << "Error al guardar el stock." << true;
        QTest::newRow("stock movement") << "BEFORE INSERT ON movimiento_stock FOR EACH ROW BEGIN" << false
                                        << "Error al guardar movimientos stock" << false;
        QTest::newRow("box split") << "BEFORE UPDATE ON producto FOR EACH ROW BEGIN IF NEW.STOCKACTUAL = OLD.STOCKACTUAL THEN"
                                   << false << "Error al guardar cajas y restante. " << true;
        QTest::newRow("favourite") << "BEFORE INSERT ON productosfavoritos FOR EACH ROW BEGIN" << false
                                   << "Error al guardar favoritos. " << true;
        // Both vouchers of a paid sale go into compra, so COMPROBANTE picks the insert that fails:
        // 2 here, 3 in the "payment voucher" row.
        QTest::newRow("voucher") << "BEFORE INSERT ON compra FOR EACH ROW BEGIN IF NEW.COMPROBANTE = 2 THEN" << false
                                 << "Error al guardar la compra " << true;
        // cliente is updated for the balance and again for the margin. A changed SALDOCUENTA marks
        // the first statement, an unchanged one the second, as in the "margin" row.
        QTest::newRow("balance") << "BEFORE UPDATE ON cliente FOR EACH ROW BEGIN IF NEW.SALDOCUENTA <> OLD.SALDOCUENTA THEN"
                                 << false << "Error al guardar el saldo. " << true;
        QTest::newRow("seller") << "BEFORE UPDATE ON vendedor FOR EACH ROW BEGIN" << false
                                << "Error al actualizar vendedor. " << true;
        QTest::newRow("margin") << "BEFORE UPDATE ON cliente FOR EACH ROW BEGIN IF NEW.SALDOCUENTA = OLD.SALDOCUENTA THEN"
                                << false << "Error al actualizar margen de ganancia. " << true;
        QTest::newRow("payment voucher") << "BEFORE INSERT ON compra FOR EACH ROW BEGIN IF NEW.COMPROBANTE = 3 THEN"
                                         << true << "Error al guardar el comprobante de pago." << true;
        QTest::newRow("payment link") << "BEFORE INSERT ON pagos FOR EACH ROW BEGIN" << true
                                      << "Error al guardar el pago." << true;
        QTest::newRow("cash entry") << "BEFORE INSERT ON caja FOR EACH ROW BEGIN" << true << "Error al guardar caja. "
                                    << true;
        // compra is otherwise only inserted into, so a trigger on its UPDATE hits the statement
        // that notes the cash row on the payment voucher.
        QTest::newRow("cash entry on the payment") << "BEFORE UPDATE ON compra FOR EACH ROW BEGIN" << true
                                                   << "Error al guardar caja-compra. " << true;
    }
    void failureAtEachStep()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, paid);
        QFETCH(QString, message);
        QFETCH(bool, databaseText);
        // The data rows give only the head of the trigger. One ending in THEN has opened an IF
        // that must be closed before END; one ending in BEGIN has not.
        const bool conditional = trigger.endsWith(u"THEN");
        rt::sqlca().rollback();   // the program's reads hold the tables a trigger is made on
        // The body holds semicolons of its own, so the delimiter is changed to // while the
        // trigger is made and put back after it. SIGNAL with state 45000 makes the statement that
        // fires the trigger fail with the given text.
        QVERIFY(h_.db->exec("DELIMITER //\nCREATE TRIGGER t_falla " + trigger
                            + " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; "
                            + (conditional ? "END IF; " : "") + "END //\nDELIMITER ;\n"));
        add(1, 2);
        add(4, 1);
        w_->cbx_pagado->setChecked(paid);
        // While the message is up the transaction has ended: another
        // workstation takes the counter at once.
        QList<bool> freeAtTheBox;
        testsupport::watchCounterAtBoxes(*h_.db, &freeAtTheBox);
        save();
        // The observer writes into a local list, so it must be gone before this function ends, and
        // before the second save below shows its own box.
        rt::test::setMessageBoxObserver(nullptr);
        // Comparing with a list of one true checks two things at once: a single box appeared, and
        // the counter was free while it was up.
        QCOMPARE(freeAtTheBox, QList<bool>{true});
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Error"));
        const QString text = boxes().first().text;
        if (databaseText) {
            QVERIFY2(text.startsWith(message) && text.endsWith(u"falla de prueba"), qPrintable(text));
        } else {
            QCOMPARE(text, message);
        }
        QVERIFY(!w_barra_progreso::instance());
        // The main window must take input again after a failure, otherwise the user could not try
        // once more.
        QVERIFY(rt::frame()->isEnabled());
        checkNothingStored();
        // The screen stays for another try.
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        QCOMPARE(w_->ii_cliente, 1LL);
        QCOMPARE(w_->cbx_pagado->isChecked(), paid);
        QCOMPARE(w_->dw_productos->dataObject(), QStringLiteral("d_productos"));
        QCOMPARE(w_->dw_productos->rowCount(), 4L);

        // Saved again once the fault is gone.
        rt::sqlca().rollback();
        // The failed save and the checks of the window may have left the program's connection in a
        // new read transaction; the rollback above ends it so that DROP TRIGGER does not wait.
        QVERIFY(h_.db->exec("DROP TRIGGER t_falla"));
        rt::test::clearShownBoxes();
        save();
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().text, QStringLiteral("Compra guardada exitosamente"));
        // The failed try gave its number back with the rollback, so the second one gets 42 again
        // and stores each of the two lines once.
        QCOMPARE(q("SELECT COUNT(*) FROM productocompra WHERE IDCOMPRA = 42"), QStringLiteral("2"));
    }

    void activationWhileSavingRefreshesNothing()
    {
        // The server drops the connection while the lines are being written,
        // and the program comes back to the front at that moment: the refresh
        // must not reconnect under the save (the rest of the sale would be
        // committed without its voucher number). The save fails whole.
        add(1, 2);
        add(4, 1);
        bool fired = false;
        QTimer poll;
        poll.setInterval(0);
        // save() does not return until the sale has ended, so the fault has to come from inside
        // it: a timer with interval 0 runs whenever the save lets events through, and looks for
        // the progress window on its first product.
        connect(&poll, &QTimer::timeout, this, [&] {
            w_barra_progreso* p = w_barra_progreso::instance();
            if (fired || !p || !p->estatus->text().startsWith(u"Producto 1 ")) return;
            // Set before anything else because processEvents() below can run this same timer
            // again; without it the connection would be killed a second time.
            fired = true;
            QVERIFY(h_.killConnection());
            rt::frame()->activateWindow();
            QCoreApplication::processEvents();
            Harness::activateProgram();
        });
        poll.start();
        save();
        poll.stop();
        // Without this the test could pass having never caught the save on its first product, with
        // no connection dropped at all.
        QVERIFY(fired);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Error"));
        // The first statement to meet the dead connection is a line's insert, so that step's
        // message is expected. A silent reconnection would let the later steps succeed on a new
        // session instead.
        QVERIFY2(boxes().first().text.startsWith(u"Error al guardar item. "), qPrintable(boxes().first().text));
        checkNothingStored();
        QCOMPARE(w_->dw_items->rowCount(), 2L);
    }

    void counterLockedByAnotherWorkstation()
    {
        // Keeps the test short: the save gives up after about one second of waiting. cleanup()
        // puts the usual limit back.
        rt::sqlca().setLockWaitTimeout(1);   // the program's own session setting
        rt::Transaction other;
        QVERIFY(h_.db->connect(other));
        // Reading the next number locks the counter's row until this transaction ends, so the
        // rollback may come only after save() has returned.
        QVERIFY(app::posting::nextVoucherNumber(other).has_value());   // holds the counter
        add(1, 2);
        save();
        other.rollback();
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Error"));
        // The fixed part of the message has 49 characters, so a length above 50 shows that a
        // reason from the database follows it.
        QVERIFY2(boxes().first().text.startsWith(u"Error al recuperar el último nro de comprobante. ")
                     && boxes().first().text.size() > 50,
                 qPrintable(boxes().first().text));
        QVERIFY(!w_barra_progreso::instance());
        checkNothingStored();
        QCOMPARE(w_->dw_items->rowCount(), 1L);
    }

    void twoWorkstationsGetTwoNumbers()
    {
        // The other workstation draws a number and commits its sale while
        // this one is already waiting for the counter.
        std::atomic<bool> locked{false};
        std::atomic<bool> ok{false};
        // The other workstation has a transaction of its own, made, used and closed inside this
        // thread.
        std::thread other([&] {
            rt::Transaction t;
            if (!h_.db->connect(t)) return;
            const auto nro = app::posting::nextVoucherNumber(t);
            locked = true;
            // Long enough for this workstation to type its line, press "Guardar" and reach the
            // counter while the lock is still held.
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            if (!nro) return;
            app::posting::writeVoucherNumber(*nro, t);
            t.execute("INSERT INTO compra (ID, TOTAL, IDPROVEEDOR, PAGADO, TIPO, ARCHIVO, COMPROBANTE, IDVENDEDOR) "
                      "VALUES (?, 5, 2, 'no', 1, 0, 2, 1)",
                      {Value(*nro)});
            t.execute("INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, CANTIDAD, RENGLON) VALUES (?, 2, 1, 1)",
                      {Value(*nro)});
            ok = t.sqlCode() >= 0 && t.commit() >= 0;
            t.disconnect();
        });
        while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        add(1, 2);
        w_->cbx_pagado->setChecked(true);
        save();
        // ok has its final value only once the thread has ended.
        other.join();
        QVERIFY(ok);
        QCOMPARE(boxes().last().text, QStringLiteral("Compra guardada exitosamente"));
        // The other workstation committed first and has 42. This one read the counter only after
        // that commit, so its sale is 43 and its payment 44; a number read before the wait would
        // have been 42 again.
        QCOMPARE(rows("SELECT ID, IDPROVEEDOR, COMPROBANTE FROM compra ORDER BY ID"),
                 (QList<QStringList>{{"42", "2", "2"}, {"43", "1", "2"}, {"44", "1", "3"}}));
        QCOMPARE(rows("SELECT IDCOMPRA, PRODUCTOID FROM productocompra ORDER BY IDCOMPRA"),
                 (QList<QStringList>{{"42", "2"}, {"43", "1"}}));
        QCOMPARE(q("SELECT VALOR FROM parametros WHERE PARAMETRO = 5"), QStringLiteral("44"));
    }

    // ---- a commit whose answer is lost -----------------------------------------------------------------

    void lostCommitIsToldByReadingTheSaleBack_data() { testsupport::addCommitFaultRows(); }
    void lostCommitIsToldByReadingTheSaleBack()
    {
        QFETCH(int, fault);
        QFETCH(bool, paid);
        // Of the faults, AnswerLost is the one where the server has committed and only the reply
        // is missing, so the save must end as a success. In the other case nothing is stored and
        // it must end as a failure.
        const bool stored = testsupport::CommitProxy::Fault(fault) == testsupport::CommitProxy::Fault::AnswerLost;
        throughProxy();
        add(1, 2);
        add(4, 1);
        w_->cbx_pagado->setChecked(paid);
        QList<bool> freeAtTheBox;
        testsupport::watchCounterAtBoxes(*h_.db, &freeAtTheBox);
        // Armed after the lines are typed, right before the save, so that the sale's COMMIT is the
        // one that meets the fault.
        proxy_->arm(testsupport::CommitProxy::Fault(fault));
        const int firedBefore = proxy_->fired();
        save();
        rt::test::setMessageBoxObserver(nullptr);
        // One more firing than before: the fault really took place, and took place once.
        QCOMPARE(proxy_->fired(), firedBefore + 1);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(freeAtTheBox, QList<bool>{true});
        QVERIFY(!w_barra_progreso::instance());
        const QString lines = "SELECT IDCOMPRA, PRODUCTOID, CANTIDAD FROM productocompra ORDER BY IDCOMPRA, PRODUCTOID";
        const QList<QStringList> saleLines{{"42", "1", "2"}, {"42", "6", "1"}};
        if (stored) {
            // Stored: the success, the window at rest.
            QCOMPARE(boxes().first().text, QStringLiteral("Compra guardada exitosamente"));
            QCOMPARE(w_->dw_items->rowCount(), 0L);
            QCOMPARE(w_->ii_cliente, 0LL);
        } else {
            QCOMPARE(boxes().first().title, QStringLiteral("Error"));
            QVERIFY2(boxes().first().text.startsWith(u"Error al confirmar los cambios. "),
                     qPrintable(boxes().first().text));
            checkNothingStored();
            QCOMPARE(w_->dw_items->rowCount(), 2L);
            QCOMPARE(w_->cbx_pagado->isChecked(), paid);
        }
        // The next click stores the kept lines once, or (the window at rest,
        // without lines) writes nothing at all.
        rt::test::clearShownBoxes();
        // Whichever way the first save ended, the tables must now hold the sale exactly once:
        // stock 100 - 2 = 98 and, if unpaid, a balance of 100.00 + 20.50 + 3.33 = 123.83.
        save();
        if (stored) {
            QVERIFY(boxes().isEmpty());
        } else {
            QCOMPARE(boxes().size(), 1);
            QCOMPARE(boxes().first().text, QStringLiteral("Compra guardada exitosamente"));
        }
        QCOMPARE(q("SELECT COUNT(*) FROM compra WHERE COMPROBANTE = 2"), QStringLiteral("1"));
        QCOMPARE(rows(lines), saleLines);
        QCOMPARE(q("SELECT STOCKACTUAL FROM producto WHERE ID = 1"), QStringLiteral("98"));
        QCOMPARE(q("SELECT COUNT(*) FROM compra WHERE COMPROBANTE = 3"), paid ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(q("SELECT COUNT(*) FROM pagos"), paid ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(q("SELECT COUNT(*) FROM caja"), paid ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(q("SELECT SALDOCUENTA FROM cliente WHERE ID = 1"),
                 paid ? QStringLiteral("100.00") : QStringLiteral("123.83"));
    }

    void voucherTakenByAnotherWorkstationAfterALostCommitIsAFailure()
    {
        // The COMMIT never reaches the server; before the program reads its
        // voucher back, another workstation draws the same number and commits
        // under it a voucher of the same customer and total, without lines.
        throughProxy();
        add(1, 2);
        bool otherSaved = false;
        // The callback runs when the fault strikes, before the program can read its voucher back.
        // That is the moment at which the number 42 is free again for someone else.
        proxy_->arm(testsupport::CommitProxy::Fault::CommitLost, [&] {
            rt::Transaction t;
            if (!h_.db->connect(t)) return;
            const auto n = app::posting::drawVoucherNumber(t);
            // Customer 1 and 20.50, the same as this sale of 2 x 10.25. Number, customer and total
            // all agree, so only the missing lines show that the voucher is not the program's own.
            t.execute("INSERT INTO compra (ID, TOTAL, IDPROVEEDOR, PAGADO, TIPO, ARCHIVO, COMPROBANTE, IDVENDEDOR) "
                      "VALUES (?, 20.50, 1, 'no', 1, 0, 2, 1)",
                      {Value(n.number)});
            otherSaved = n.failed == app::posting::Failed::Nothing && n.number == 42 && t.sqlCode() >= 0
                && t.commit() >= 0;
            t.disconnect();
        });
        const int firedBefore = proxy_->fired();
        save();
        QCOMPARE(proxy_->fired(), firedBefore + 1);
        QVERIFY(otherSaved);
        QCOMPARE(boxes().size(), 1);
        // Taking the stranger's voucher for its own would report a success and empty the window,
        // and the sale would be lost.
        QVERIFY2(boxes().first().text.startsWith(u"Error al confirmar los cambios. "), qPrintable(boxes().first().text));
        QCOMPARE(rows("SELECT ID, TOTAL FROM compra"), (QList<QStringList>{{"42", "20.50"}}));
        QCOMPARE(q("SELECT COUNT(*) FROM productocompra"), QStringLiteral("0"));
        QCOMPARE(q("SELECT STOCKACTUAL FROM producto WHERE ID = 1"), QStringLiteral("100"));
        QCOMPARE(w_->dw_items->rowCount(), 1L);
    }

    void outcomeThatCannotBeToldIsResolvedAtTheNextSave()
    {
        // The server commits, the answer is lost and the program cannot
        // connect again to read the sale back: the failure, the lines kept.
        // The next "Guardar" reads it back first and ends as a success
        // without writing it again.
        throughProxy();
        add(1, 2);
        add(4, 1);
        // Connections are refused from the moment the answer is lost, so the program's attempt to
        // read the sale back fails as well and it cannot know the outcome.
        proxy_->arm(testsupport::CommitProxy::Fault::AnswerLost, [this] { proxy_->refuseNewConnections(true); });
        const int firedBefore = proxy_->fired();
        save();
        QCOMPARE(proxy_->fired(), firedBefore + 1);
        QCOMPARE(boxes().size(), 1);
        QVERIFY2(boxes().first().text.startsWith(u"Error al confirmar los cambios. "), qPrintable(boxes().first().text));
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        // The sale is on the server although the window reported a failure; h_.db can see it
        // because it does not go through the proxy.
        QCOMPARE(q("SELECT COUNT(*) FROM productocompra WHERE IDCOMPRA = 42"), QStringLiteral("2"));
        proxy_->refuseNewConnections(false);
        rt::test::clearShownBoxes();
        save();
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().text, QStringLiteral("Compra guardada exitosamente"));
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        // One voucher, two lines, stock 98 and counter 42 show that the second click wrote
        // nothing. A sale written twice would leave 96 and 43.
        QCOMPARE(q("SELECT COUNT(*) FROM compra"), QStringLiteral("1"));
        QCOMPARE(q("SELECT COUNT(*) FROM productocompra"), QStringLiteral("2"));
        QCOMPARE(q("SELECT STOCKACTUAL FROM producto WHERE ID = 1"), QStringLiteral("98"));
        QCOMPARE(q("SELECT VALOR FROM parametros WHERE PARAMETRO = 5"), QStringLiteral("42"));
    }

    // "Guardar" without lines writes nothing (no voucher, the counter, the
    // balance, the seller's total and the customer's margin as they were)
    // and shows nothing.
    void saleWithoutLinesRecordsNothing_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::addColumn<bool>("linesRemoved");
        QTest::newRow("on account") << false << false;
        QTest::newRow("paid") << true << false;
        QTest::newRow("its lines removed") << false << true;
    }
    void saleWithoutLinesRecordsNothing()
    {
        QFETCH(bool, paid);
        QFETCH(bool, linesRemoved);
        if (linesRemoved) {
            add(1, 2);
            QCOMPARE(w_->dw_items->deleteRow(1), 1);
        }
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        // Differs from the stored 10.00, so a margin written in spite of the missing lines would
        // show in GANANCIA.
        w_->sle_margen->setText("25");
        w_->cbx_pagado->setChecked(paid);
        // With printing asked for, the empty list of boxes also shows that no delivery note was
        // tried.
        w_->cbx_imprimir->setChecked(true);
        rt::test::clearShownBoxes();
        save();
        QVERIFY(boxes().isEmpty());
        QVERIFY(!w_barra_progreso::instance());
        checkNothingStored();
        QCOMPARE(q("SELECT GANANCIA FROM cliente WHERE ID = 1"), QStringLiteral("10.00"));
        // Nothing was saved, so the form is not reset either and the user's choice stays.
        QCOMPARE(w_->cbx_pagado->isChecked(), paid);
    }

    // ---- the delivery note ----------------------------------------------------------------------------

    void deliveryNote_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("total");   // the note's "Total:"
        // The subtotal of 923,00 and the earlier balance of 50,00 make 973,00.
        QTest::newRow("folder Ventas") << "Ventas" << false << "973,00";
        // Paid at once: what is still owed is the balance before the sale.
        QTest::newRow("folder Ventas, paid") << "Ventas" << true << "50,00";
        // The folder is made when it is missing.
        QTest::newRow("no folder Ventas") << "" << false << "973,00";
        QTest::newRow("no desktop folder") << "none" << false << "973,00";
        // A note that cannot be written is said, with the reason.
        QTest::newRow("desktop that is a file") << "file" << false << "";
        QTest::newRow("folder Ventas read-only") << "read-only" << false << "";
    }
    void deliveryNote()
    {
        QFETCH(QString, desktop);
        QFETCH(bool, paid);
        QFETCH(QString, total);
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
        // Permission bits do not hold root back, so the write would succeed and the case would
        // prove nothing.
        if (desktop == "read-only" && ::geteuid() == 0) QSKIP("root writes into a read-only folder");
        const QString ventas = desktop_.path() + "/Ventas";
        if (desktop == "Ventas" || desktop == "read-only") QVERIFY(QDir(desktop_.path()).mkpath("Ventas"));
        // Reading and entering stay allowed; only creating a file in the folder is refused.
        if (desktop == "read-only") QVERIFY(QFile::setPermissions(ventas, QFile::ReadOwner | QFile::ExeOwner));
        if (desktop == "none") QVERIFY(QDir(desktop_.path()).removeRecursively());
        // With a plain file where the desktop should be, the folder Ventas cannot be made beneath
        // it.
        if (desktop == "file") {
            QVERIFY(QDir(desktop_.path()).removeRecursively());
            QFile f(desktop_.path());
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Runs on an early return from a failed check too. Without it a read-only folder, or a
        // file in the folder's place, would hinder init() when it clears the desktop for the next
        // test.
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(ventas, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (QFileInfo(desktop_.path()).isFile()) QFile::remove(desktop_.path());
            QDir().mkpath(desktop_.path());
        });
        const bool written = desktop != "file" && desktop != "read-only";
        QCOMPARE(w_->dw_cliente->setRow(2), 1);   // KIOSCO SUR 24/7, list 3, balance 50
        // The answer has to be queued before the lines are added, since the question comes up in
        // the middle of add(3, 1).
        rt::test::queueAnswer(1);                 // the shortage of Cafe molido
        add(1, 30, nullptr, "frio intenso");      // Aceite at 30, warehouse Central
        add(2, 2);                                // Banana (offer 4.50), warehouse Anexo
        add(3, 1);                                // Cafe molido: no warehouse
        w_->sle_margen->setText("12.5");
        w_->sle_mensaje->setText("Gracias");
        w_->cbx_imprimir->setChecked(true);
        w_->cbx_pagado->setChecked(paid);
        QCOMPARE(w_->dw_items->rowCount(), 3L);
        // Drops the box about the shortage, so that the count below covers the save alone.
        rt::test::clearShownBoxes();
        save();
        // The customer's name without its slash, "KIOSCO SUR 247", followed directly by the
        // voucher number 42.
        const QString path = ventas + "/KIOSCO SUR 24742.pdf";
        QCOMPARE(QFile::exists(path), written);
        QStringList texts;
        for (const auto& b : boxes()) texts << b.title + ": " + b.text;
        // The sale's success comes first and the note's result second, so a note that fails does
        // not hide that the sale was stored.
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.first(), QStringLiteral("Sistema: Compra guardada exitosamente"));
        if (written) {
            QCOMPARE(texts.last(), QStringLiteral("Sistema: PDF Generado Exitosamente"));
        } else {
            // Said under "Atención", with the file and the reason.
            const QString expected = "Atención: No se pudo guardar el PDF " + path + ": ";
            QVERIFY2(texts.last().startsWith(expected) && texts.last().size() > expected.size(), qPrintable(texts.last()));
        }
        QCOMPARE(q("SELECT COUNT(*) FROM compra WHERE COMPROBANTE = 2"), QStringLiteral("1"));
        QCOMPARE(w_->ii_cliente, 0LL);
        QVERIFY(!w_->cbx_imprimir->isChecked());
        if (!written) return;
        QProcess p;
        // -layout keeps a label and its amount on one text line, which the search for "Total:"
        // needs; the final "-" sends the text to standard output.
        p.start("pdftotext", {"-layout", path, "-"});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // The margin of 12.5 is shown rounded as "13 %" but counted in full: 30.00 x 1.125 = 33.75
        // and 4.50 x 1.125 = 5.06. 900,00 is 30 units of Aceite at the price without margin, and
        // so is the subtotal.
        for (const char* expected : {"Doc. NO valido como factura", "KIOSCO SUR 24/7", "Ruta 3 km 5", "Villa Sur",
                                     "Aceite 1L [frio]", "Banana kg", "Cafe molido", "[C x 12]", "13 %",
                                     "30,00", "33,75", "900,00", "4,50", "5,06", "Subtotal:", "923,00", "Saldo:",
                                     "50,00", "Total:", "Gracias", "Pag. 1/ 1"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + "\n" + text));
        // The line of "Total:" (not "Subtotal:") ends with the note's total.
        const QRegularExpression totalLine(QStringLiteral("(^|\\s)Total:\\s*\\$?\\s*([0-9.,]+)"));
        // The label must follow white space or the start of the text. The second capture holds the
        // digits with their separators and without a currency sign, such as "973,00".
        const QRegularExpressionMatch m = totalLine.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QCOMPARE(m.captured(2), total);
        // Lines by warehouse name: the one without a warehouse first, then Anexo, then Central.
        QVERIFY(text.indexOf("Cafe molido") < text.indexOf("Banana kg"));
        // Together with the check above this gives Cafe molido, Banana, Aceite, the reverse of the
        // order typed, so the sorting cannot be mistaken for the order of entry.
        QVERIFY(text.indexOf("Banana kg") < text.indexOf("Aceite 1L"));
    }

    void noteThatCannotBeReadStillResetsTheWindow()
    {
        // A voucher whose customer's town is gone has no note to read back;
        // the sale is recorded all the same and the window is ready for the
        // next one.
        QVERIFY(QDir(desktop_.path()).mkpath("Ventas"));
        add(1, 2);                                // Aceite 2 x 10.25
        // Done after the line is added and before the save, so the window works with a customer it
        // has already read and only the reading of the note meets the missing town.
        QVERIFY(h_.db->exec("UPDATE cliente SET LOCALIDAD = 99 WHERE ID = 1"));
        w_->dw_vendedor->setItem(1, "vendedor", Value(3));
        w_->cbx_pagado->setChecked(true);
        w_->cbx_imprimir->setChecked(true);
        save();
        QStringList texts;
        for (const auto& b : boxes()) texts << b.title + ": " + b.text;
        // The order matters here too: the sale is confirmed first, then the note's failure is told
        // as a warning.
        QCOMPARE(texts, (QStringList{"Sistema: Compra guardada exitosamente", "Atención: Error al recuperar el comprobante"}));
        QCOMPARE(rows("SELECT ID, TOTAL, COMPROBANTE FROM compra ORDER BY ID"),
                 (QList<QStringList>{{"42", "20.50", "2"}, {"43", "20.50", "3"}}));
        // Not even an empty or partial PDF may be left behind.
        QVERIFY(QDir(desktop_.path() + "/Ventas").isEmpty());
        QCOMPARE(w_->ii_cliente, 0LL);
        QCOMPARE(w_->dw_vendedor->getItemLong(1, "vendedor"), 1LL);
        QVERIFY(!w_->cbx_pagado->isChecked() && !w_->cbx_imprimir->isChecked());
    }

    void deliveryNoteFileNameKeepsToTheFolder_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "KIOSCO SUR" << "KIOSCO SUR120.pdf";
        QTest::newRow("slash") << "ALMACEN 24/7" << "ALMACEN 247120.pdf";
        // Separators and the characters reserved in file names go, dots stay: "../.." becomes
        // "....", which is no path to a parent folder once the slashes are gone.
        QTest::newRow("climbing") << "../..\\x:*?\"<>|" << "....x120.pdf";
        // The zero character is added as a QChar because a string literal would end at it. Line
        // feed, zero and tab all vanish, leaving "ABC".
        QTest::newRow("control characters") << QString("A\nB") + QChar(0) + "C\t" << "ABC120.pdf";
    }
    void deliveryNoteFileNameKeepsToTheFolder()
    {
        QFETCH(QString, customer);
        QFETCH(QString, file);
        // The voucher number follows the cleaned name with nothing between them.
        QCOMPARE(deliveryNoteFileName(customer, 120), file);
    }
};

// Creates the QApplication the windows need and runs the private slots, each _data() function
// feeding the test of the same name. The class is declared in a .cpp, so the moc output has to be
// included after it.
QTEST_MAIN(TestSaleSave)
#include "tst_sale_save.moc"
