// The purchase window against a server of the test's own that is killed:
// the program runs on, the purchase typed in stays on screen, "Error en
// conexión" shows once, the save fails with its own message, and once the
// server is back the same purchase is saved.
#include "app/connection.h"
#include "app/w_barra_progreso.h"
#include "purchases/w_compra.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "tests/purchases/purchase_fixture.h"
#include "tests/support/privateserver.h"
#include "tests/support/windowtest.h"

#include <QPointer>
#include <QTest>

using namespace testsupport;
using rt::Decimal;
using testsupport::PrivateServer;

// Runs one purchase through a server outage, using the real window and a private server that can
// be killed and restarted. Setup starts that server, seeds it, connects through the program's own
// reconnection function and opens the window in a test frame. The single test fills the grid
// directly, kills the server, and checks the message boxes and what is left on screen. It then
// restarts the server and saves again without retyping anything, so the second half depends on the
// state left by the first.
class TestPurchaseServerDown : public QObject {
    Q_OBJECT
private:
    PrivateServer server_;
    QPointer<rt::Frame> frame_;
    QPointer<w_compra> w_;
    // Exit codes the program asked for; the test expects none.
    QList<int> exits_;

    void addLine(long long product, long long cantidad, const QString& unitario)
    {
        rt::DataWindow* g = w_->dw_items;
        // Row 0 appends, and the returned row number also becomes the line's renglon below.
        const long r = g->insertRow(0);
        const Decimal pu = *Decimal::parse(unitario);
        g->setItem(r, "id", product);
        g->setItem(r, "descripcion", QStringLiteral("producto %1").arg(product));
        g->setItem(r, "cantidad", cantidad);
        g->setItem(r, "precio_unitario", pu);
        g->setItem(r, "precio_sin_ganancia", pu);
        // The line total is computed here, since the test writes the columns itself: 3 x 10.00
        // gives 30.00 and 20 x 1.20 gives 24.00.
        g->setItem(r, "precio", (pu * Decimal(cantidad)).round(2));
        g->setItem(r, "descuento", Decimal(0));
        g->setItem(r, "renglon", r);
        g->setItem(r, "no_notificaciones", 0);
        w_->ii_cliente = 1;
    }
    void save()
    {
        click(w_->pb_2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        QVERIFY(server_.start(QStringLiteral("t_purchase_server_down")));
        QVERIFY(server_.useDataSource());
        QVERIFY(server_.exec(purchasefixture::kSql));
        // The counter starts at 41, so the purchase saved later is expected under ID 42.
        QVERIFY(server_.exec("UPDATE parametros SET valor = '41' WHERE parametro = 5;"
                             "INSERT INTO operaciones (NRO_OPERACION) VALUES (7);"));
        useForReconnection(server_);
        // Recording the code instead of quitting lets the test check that the outage never led to
        // an exit.
        rt::setExitFunction([this](int code) { exits_ << code; });
        rt::test::setUnattended(true);
        rt::installKeyTracker();
        f_reconectar();
        QVERIFY(rt::sqlca().isConnected());
        frame_ = openTestFrame();
        QVERIFY(frame_);
        w_ = openSheet(new w_compra);
    }
    void cleanupTestCase()
    {
        closeSheet(w_);
        closeFrame(frame_);
        rt::sqlca().disconnect();
        // The installed function captures this object, so it is removed before the object goes
        // away.
        rt::setExitFunction(nullptr);
        server_.stop();
    }

    void killedServerKeepsThePurchaseWarnsOnceAndSavesWhenBack()
    {
        addLine(103, 3, "10.00");
        addLine(201, 20, "1.20");
        rt::test::clearShownBoxes();
        QVERIFY(server_.kill());
        w_->onActivate();
        settle();
        // The supplier search box with lines on screen reads nothing.
        w_->dw_ingreso_cliente->setFocus();
        settle();
        save();
        const auto boxes = rt::test::shownBoxes();
        // Activation, the focus change and the save together give two boxes, so the connection
        // warning is not repeated by the save.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, QStringLiteral("Atención"));
        QCOMPARE(boxes[0].text, QStringLiteral("Error en conexión"));
        QCOMPARE(boxes[1].title, QStringLiteral("Error"));
        // Only the start is compared, because the rest of the text is not fixed here.
        QVERIFY2(boxes[1].text.startsWith(u"Error al recuperar el último nro de comprobante. "), qPrintable(boxes[1].text));
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(exits_.isEmpty());
        QVERIFY(!rt::halted());
        QCOMPARE(frame_->sheets().size(), 1);
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        QCOMPARE(w_->ii_cliente, 1LL);

        QVERIFY(server_.restart());
        rt::test::clearShownBoxes();
        // No line is added again: this save works on the rows kept through the outage.
        save();
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes().first().text, QStringLiteral("Compra guardada exitosamente"));
        // 42 follows the seeded 41, and 54.00 is 30.00 + 24.00.
        QCOMPARE(server_.scalar("SELECT CONCAT(ID, '/', TOTAL) FROM compra WHERE ID = 42"), QStringLiteral("42/54.00"));
        QCOMPARE(server_.scalar("SELECT GROUP_CONCAT(STOCKACTUAL ORDER BY ID) FROM producto WHERE ID IN (103, 201)"),
                 QStringLiteral("-17,120"));
        // A successful save empties the grid, unlike the failed one, which kept both rows.
        QCOMPARE(w_->dw_items->rowCount(), 0L);
    }
};

QTEST_MAIN(TestPurchaseServerDown)
#include "tst_purchase_server_down.moc"
