// The sale window against a server of the test's own that is killed or
// frozen: the program never ends, keeps the sale on screen, warns once with
// "Error en conexión", fails within the connection's limits, stores nothing
// half-done, and saves again once the server is back.
#include "runtime/ui/controls.h"
#include "salefixture.h"
#include "tests/support/privateserver.h"

#include <QElapsedTimer>
#include <thread>

using namespace salefixture;
using testsupport::PrivateServer;

class TestSaleServerDown : public QObject {
    Q_OBJECT
private:
    PrivateServer server_;
    Harness h_;
    w_nueva_venta* w_ = nullptr;

    QList<rt::test::ShownBox> boxes() { return rt::test::shownBoxes(); }
    int connectionWarnings()
    {
        int n = 0;
        for (const auto& b : boxes())
            if (b.title == QStringLiteral("Atención") && b.text == QStringLiteral("Error en conexión")) ++n;
        return n;
    }
    void save()
    {
        click(w_->pb_2);
    }
    QString stored()
    {
        return server_.scalar("SELECT CONCAT((SELECT COUNT(*) FROM compra), '/', (SELECT COUNT(*) FROM productocompra), "
                              "'/', (SELECT VALOR FROM parametros WHERE PARAMETRO = 5), '/', "
                              "(SELECT STOCKACTUAL FROM producto WHERE ID = 1))");
    }
    // Waits until the server holds no open transaction (a session the
    // program left is rolled back once the server sees it gone).
    bool noOpenTransaction()
    {
        for (int i = 0; i < 100; ++i) {
            if (server_.scalar("SELECT COUNT(*) FROM information_schema.innodb_trx") == QStringLiteral("0")) return true;
            QTest::qWait(200);
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        QVERIFY(server_.start(QStringLiteral("t_sale_server_down")));
        QVERIFY(server_.useDataSource());
        useForReconnection(server_);
    }
    void cleanupTestCase() { server_.stop(); }
    void init()
    {
        QVERIFY(server_.exec(QString::fromUtf8(kRows)));
        w_ = h_.open();
        QVERIFY(w_);
        addLine(w_, 1, 2);   // Aceite 1L
        addLine(w_, 4, 1);   // Fideos
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        rt::test::clearShownBoxes();
    }
    void cleanup()
    {
        h_.close();
        rt::sqlca().rollback();
        server_.exec("DROP TRIGGER IF EXISTS t_lenta;");
    }

    void killedServerKeepsTheSaleWarnsOnceAndSavesWhenBack()
    {
        QVERIFY(server_.kill());
        Harness::activateProgram();
        QCOMPARE(connectionWarnings(), 1);
        QVERIFY(!rt::sqlca().isConnected());
        // The product search filters what is on screen.
        w_->dw_ingreso_producto->setFocus();
        settle();
        w_->dw_ingreso_producto->setColumn(1);
        type(w_->dw_ingreso_producto, QStringLiteral("Fi"));
        settle();
        save();
        // The save fails with its own message, the progress window closed;
        // the warning was not shown again, the program runs on, the sale stays.
        QCOMPARE(connectionWarnings(), 1);
        QCOMPARE(boxes().size(), 2);
        QCOMPARE(boxes().last().title, QStringLiteral("Error"));
        QVERIFY2(boxes().last().text.startsWith(u"Error al recuperar el último nro de comprobante. "),
                 qPrintable(boxes().last().text));
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(h_.exits.isEmpty());
        QVERIFY(!rt::halted());
        QCOMPARE(rt::frame()->sheets().size(), 1);
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        QCOMPARE(w_->ii_cliente, 1LL);

        // Back: the next "Guardar" records the sale.
        QVERIFY(server_.restart());
        rt::test::clearShownBoxes();
        save();
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Sistema"));
        QCOMPARE(boxes().first().text, QStringLiteral("Compra guardada exitosamente"));
        QCOMPARE(stored(), QStringLiteral("1/2/42/98"));
        QCOMPARE(w_->dw_items->rowCount(), 0L);
    }

    void frozenServerOnActivationFailsWithinTheLimit()
    {
        QVERIFY(rt::sqlca().isConnected());
        QVERIFY(server_.freeze());
        QElapsedTimer clock;
        clock.start();
        Harness::activateProgram();
        const qint64 took = clock.elapsed();
        QVERIFY(server_.thaw());
        qInfo("activation against a frozen server ended after %lld ms", took);
        // The probe's read (20 s) and one reconnection (10 s), no more.
        QVERIFY2(took < 32000, qPrintable(QString::number(took)));
        QCOMPARE(connectionWarnings(), 1);
        QCOMPARE(boxes().size(), 1);
        QVERIFY(h_.exits.isEmpty());
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        // The next activation connects again and finds the sale's customer.
        QCoreApplication::processEvents();
        Harness::activateProgram();
        QVERIFY(rt::sqlca().isConnected());
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(w_->dw_cliente->getItemLong(w_->dw_cliente->getRow(), "id"), 1LL);
    }

    void frozenServerDuringASaveFailsWithinTheLimit()
    {
        // The counter's write takes a while on the server, and the server
        // stops answering in the middle of it.
        rt::sqlca().rollback();   // the program's reads hold the table the trigger is made on
        QVERIFY(server_.exec("DELIMITER //\nCREATE TRIGGER t_lenta BEFORE UPDATE ON parametros FOR EACH ROW "
                             "BEGIN IF NEW.PARAMETRO = 5 THEN DO SLEEP(3); END IF; END//\nDELIMITER ;\n"));
        const QString before = stored();
        std::thread freezer([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            server_.freeze();
        });
        QElapsedTimer clock;
        clock.start();
        save();
        const qint64 took = clock.elapsed();
        freezer.join();
        QVERIFY(server_.thaw());
        qInfo("save against a frozen server failed after %lld ms", took);
        QVERIFY2(took < 30000, qPrintable(QString::number(took)));
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Error"));
        QVERIFY2(boxes().first().text.startsWith(u"Error al guardar último nro de comprobante. "),
                 qPrintable(boxes().first().text));
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        QVERIFY(noOpenTransaction());
        QCOMPARE(stored(), before);
    }
};

QTEST_MAIN(TestSaleServerDown)
#include "tst_sale_server_down.moc"
