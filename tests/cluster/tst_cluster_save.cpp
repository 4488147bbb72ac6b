// Saves on a three-node Galera cluster of the test's own (loopback, started
// and stopped by the test): a save whose transaction the cluster aborts
// under it stores nothing and says so, and a workstation behind HAProxy
// saves whole on the next node once the one it wrote through is killed.
#include "runtime/sql/requestlog.h"
#include "tests/sales/salefixture.h"
#include "tests/support/cluster.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

using namespace salefixture;
using testsupport::Cluster;

class TestClusterSave : public QObject {
    Q_OBJECT
private:
    Cluster cluster_;
    Harness h_;
    w_nueva_venta* w_ = nullptr;

    QList<rt::test::ShownBox> boxes() { return rt::test::shownBoxes(); }
    // Vouchers / lines / counter / stock of product 1 / cash entries / marker rows, on node n.
    QString stored(int node)
    {
        return cluster_.scalar(
            "SET SESSION wsrep_sync_wait = 1; SELECT CONCAT((SELECT COUNT(*) FROM compra), '/', "
            "(SELECT COUNT(*) FROM productocompra), '/', (SELECT VALOR FROM parametros WHERE PARAMETRO = 5), '/', "
            "(SELECT STOCKACTUAL FROM producto WHERE ID = 1), '/', (SELECT COUNT(*) FROM caja), '/', "
            "(SELECT COUNT(*) FROM marcas_guardado))",
            node);
    }
    // Until node n has applied every write committed on the cluster before.
    bool applied(int node) { return !cluster_.scalar("SET SESSION wsrep_sync_wait = 1; SELECT 1", node).isEmpty(); }

    // The sale window on data source dsn, with two lines of a customer.
    void openSale(const QString& dsn, bool paid)
    {
        cluster_.useForReconnection(dsn);
        w_ = h_.open();
        QVERIFY(w_);
        addLine(w_, 1, 2);   // Aceite 1L
        addLine(w_, 4, 1);   // Fideos
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        w_->cbx_pagado->setChecked(paid);
        rt::test::clearShownBoxes();
    }

    // From the moment the `occurrence`-th `after` has been sent and
    // answered (the next request goes out), `then` runs once, before that
    // next request.
    static void onceAfter(const QString& after, std::function<void()> then, int occurrence = 1)
    {
        auto last = std::make_shared<QString>();
        auto seen = std::make_shared<int>(0);
        rt::setRequestLog([=](const rt::Transaction& t, const rt::Request& r) {
            if (&t != &rt::sqlca()) return;
            if (*last == after && ++*seen == occurrence) then();
            *last = r.sql;
        });
    }

    // Nothing of the sale on either node: no voucher, line, stock change,
    // cash entry, favourite, journal row, balance or seller total, the
    // counter as node 2 left it, no marker row.
    void expectNothingStored()
    {
        for (int node : {1, 2}) {
            QCOMPARE(stored(node), QStringLiteral("0/0/50/100/0/0"));
            QCOMPARE(cluster_.scalar("SELECT CONCAT((SELECT VENTAS FROM vendedor WHERE ID = 1), '/', "
                                     "(SELECT SALDOCUENTA FROM cliente WHERE ID = 1), '/', "
                                     "(SELECT COUNT(*) FROM productosfavoritos), '/', "
                                     "(SELECT COUNT(*) FROM movimiento_stock))",
                                     node),
                     QStringLiteral("1000.00/100.00/2/0"));
        }
    }

    // What makes the cluster abort a transaction under a statement of it:
    // a session on node 1 holds `lock` (a locking read); once a statement of
    // the program waits for it, node 2 commits `write` (a change of a row
    // the program's transaction has written), node 1 applies it, which
    // aborts the waiting transaction, and then the session lets go. Through
    // the driver the aborted statement reports nothing, and what the program
    // sends next runs in a new transaction. Returns once the lock is held.
    QProcess aborter_;
    bool abortWhileWaiting(const QString& lock, const QString& write,
                           const QString& busy = QStringLiteral("SELECT COUNT(*) FROM information_schema.innodb_trx WHERE trx_state = 'LOCK WAIT'"))
    {
        const QString script = QStringLiteral(R"sh(
set -e
c="$1"; d="$2"; db="$3"
coproc H { "$c" node "$d" 1 client -N -B -n "$db"; }
echo "BEGIN; %1; SELECT 'held';" >&"${H[1]}"
while read -r line <&"${H[0]}"; do [ "$line" = held ] && break; done
echo held
until [ "$("$c" node "$d" 1 client -N -B -e "%3")" -ge 1 ]; do sleep 0.05; done
"$c" node "$d" 2 client "$db" -e "%2"
"$c" node "$d" 1 client "$db" -e "SET SESSION wsrep_sync_wait = 1; SELECT 1" >/dev/null
sleep 2
echo "ROLLBACK;" >&"${H[1]}"
exec {H[1]}>&-
wait
)sh").arg(lock, write, busy);
        aborter_.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("aborter"),
                                                testsupport::sourcePath(QStringLiteral("scripts/cluster.sh")),
                                                cluster_.folder(), QStringLiteral("t_cluster_save")});
        if (!aborter_.waitForStarted(10000)) return false;
        QElapsedTimer clock;
        clock.start();
        while (!aborter_.readAllStandardOutput().contains("held") && clock.elapsed() < 60000)
            aborter_.waitForReadyRead(100);
        return clock.elapsed() < 60000;
    }
    bool aborterDone()
    {
        const bool ok = aborter_.waitForFinished(60000) && aborter_.exitCode() == 0;
        if (!ok) qWarning().noquote() << aborter_.readAllStandardError();
        return ok;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(cluster_.start(QStringLiteral("t_cluster_save")));
    }
    void cleanupTestCase() { cluster_.stop(); }
    void init()
    {
        QVERIFY(cluster_.exec(QString::fromUtf8(kRows)));
        QVERIFY(cluster_.exec("DELETE FROM marcas_guardado"));
    }
    void cleanup()
    {
        rt::setRequestLog(nullptr);
        h_.close();
        rt::sqlca().rollback();
        rt::sqlca().disconnect();
    }

    // A sale on node 1 has written the counter and waits for a product row
    // when another node commits a change of the counter: the cluster aborts
    // the sale's transaction under the waiting statement. Nothing of the
    // sale is stored, the failure is shown, and the sale stays on screen to
    // be saved again once.
    void saleAbortedUnderItByAnotherNodeStoresNothing_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::newRow("on account") << false;
        QTest::newRow("paid") << true;
    }
    void saleAbortedUnderItByAnotherNodeStoresNothing()
    {
        QFETCH(bool, paid);
        openSale(QStringLiteral("molvek_node1"), paid);
        onceAfter(QStringLiteral("UPDATE parametros SET VALOR = ? WHERE PARAMETRO = 5"), [this] {
            QVERIFY(abortWhileWaiting(QStringLiteral("SELECT ID FROM producto WHERE ID = 1 FOR UPDATE"),
                                      QStringLiteral("UPDATE parametros SET VALOR = '50' WHERE PARAMETRO = 5")));
        });
        click(w_->pb_2);
        rt::setRequestLog(nullptr);
        QVERIFY(aborterDone());
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().last().title, QStringLiteral("Error"));
        // The driver reports this abort (the statement that waited fails
        // with a deadlock); when it does not, the check before the commit
        // refuses it (the next tests).
        QCOMPARE(boxes().last().text,
                 QStringLiteral("Error al guardar el stock.Deadlock found when trying to get lock; try restarting transaction"));
        expectNothingStored();
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        rt::test::clearShownBoxes();
        click(w_->pb_2);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().last().text, QStringLiteral("Compra guardada exitosamente"));
        QCOMPARE(stored(2), paid ? QStringLiteral("2/2/52/98/1/0") : QStringLiteral("1/2/51/98/0/0"));
    }

    // The tail of a sale runs in a new transaction and no error reaches the
    // program (here: a reconnection in the middle of the save, as a list's
    // error handler may make, right after the save's last counter write,
    // while another node moves the counter; the server rolls the first half
    // back with the old connection). Without the check before the commit
    // the tail would be stored alone (it is, without it: a voucher, or a
    // payment, under a number the counter no longer holds). With it,
    // nothing is stored and the sale fails with its message.
    void saleWhoseTailRunsInANewTransactionStoresNothing_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::newRow("on account") << false;
        QTest::newRow("paid") << true;
    }
    void saleWhoseTailRunsInANewTransactionStoresNothing()
    {
        QFETCH(bool, paid);
        openSale(QStringLiteral("molvek_node1"), paid);
        onceAfter(QStringLiteral("UPDATE parametros SET VALOR = ? WHERE PARAMETRO = 5"), [this] {
            // At the save's next pause for the screen, between two statements.
            QTimer::singleShot(0, [this] {
                rt::Transaction& t = rt::sqlca();
                QVERIFY(t.connect() == 0);
                QVERIFY(cluster_.exec("UPDATE parametros SET VALOR = '50' WHERE PARAMETRO = 5", 2));
                QVERIFY(applied(1));
            });
        }, paid ? 2 : 1);
        click(w_->pb_2);
        rt::setRequestLog(nullptr);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().last().title, QStringLiteral("Error"));
        QCOMPARE(boxes().last().text,
                 QStringLiteral("Error al confirmar los cambios. "
                                "El servidor deshizo la grabación antes de confirmarla; no se guardó nada."));
        expectNothingStored();
        QCOMPARE(w_->dw_items->rowCount(), 2L);
        rt::test::clearShownBoxes();
        click(w_->pb_2);
        QCOMPARE(boxes().last().text, QStringLiteral("Compra guardada exitosamente"));
        QCOMPARE(stored(2), paid ? QStringLiteral("2/2/52/98/1/0") : QStringLiteral("1/2/51/98/0/0"));
    }

    // The same for a save that has no voucher to check: its marker row,
    // written before its first write, went with the first transaction, so
    // the commit stores nothing of what followed.
    void saveWithAMarkerWhoseTailRunsInANewTransactionStoresNothing()
    {
        cluster_.useForReconnection(QStringLiteral("molvek_node1"));
        rt::Transaction& t = rt::sqlca();
        f_reconectar();
        QVERIFY2(t.isConnected(), qPrintable(t.sqlErrText()));
        t.beginSave();
        t.markSave();
        QCOMPARE(t.execute("UPDATE cliente SET TELEFONO = 'primero' WHERE ID = 1"), 0);
        QCOMPARE(t.connect(), 0);
        QCOMPARE(t.execute("UPDATE cliente SET TELEFONO = 'segundo' WHERE ID = 2"), 0);
        QVERIFY(t.commit() < 0);
        QCOMPARE(t.sqlDbCode(), rt::Transaction::kNotConfirmed);
        QCOMPARE(t.sqlErrText(), QStringLiteral("El servidor deshizo la grabación antes de confirmarla; no se guardó nada."));
        QCOMPARE(cluster_.scalar("SET SESSION wsrep_sync_wait = 1; SELECT CONCAT(GROUP_CONCAT(TELEFONO ORDER BY ID), "
                                 "'/', (SELECT COUNT(*) FROM marcas_guardado)) FROM cliente WHERE ID IN (1, 2)", 2),
                 QStringLiteral("4211111,4222222/0"));
        // Undisturbed, the same save commits, and leaves no marker behind.
        t.beginSave();
        t.markSave();
        QCOMPARE(t.execute("UPDATE cliente SET TELEFONO = 'primero' WHERE ID = 1"), 0);
        QCOMPARE(t.execute("UPDATE cliente SET TELEFONO = 'segundo' WHERE ID = 2"), 0);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(cluster_.scalar("SET SESSION wsrep_sync_wait = 1; SELECT CONCAT(GROUP_CONCAT(TELEFONO ORDER BY ID), "
                                 "'/', (SELECT COUNT(*) FROM marcas_guardado)) FROM cliente WHERE ID IN (1, 2)", 3),
                 QStringLiteral("primero,segundo/0"));
    }

    // Behind HAProxy: the node the workstation writes through is killed;
    // once the health check has taken it as down, the next save goes to the
    // next node and is stored whole there. The killed node comes back from
    // its own position and has the sale too.
    void failoverStoresTheNextSaveWholeOnTheNextNode()
    {
        QVERIFY(cluster_.waitActive(1));
        openSale(QStringLiteral("molvek_cluster"), true);
        click(w_->pb_2);
        QCOMPARE(boxes().last().text, QStringLiteral("Compra guardada exitosamente"));
        QCOMPARE(stored(2), QStringLiteral("2/2/43/98/1/0"));

        QVERIFY(cluster_.killNode(1));
        QVERIFY(cluster_.waitActive(2));
        addLine(w_, 1, 3);
        w_->cbx_pagado->setChecked(true);
        rt::test::clearShownBoxes();
        click(w_->pb_2);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().last().text, QStringLiteral("Compra guardada exitosamente"));
        QCOMPARE(stored(2), QStringLiteral("4/3/45/95/2/0"));
        QCOMPARE(cluster_.scalar("SELECT CONCAT(c.TIPO, '/', c.COMPROBANTE, '/', c.TOTAL, '/', p.ID_PAGO, '/', "
                                 "q.COMPROBANTE, '/', q.ID_CAJA IS NOT NULL) FROM compra c JOIN pagos p ON "
                                 "p.ID_FACTURA = c.ID JOIN compra q ON q.ID = p.ID_PAGO WHERE c.ID = 44",
                                 2),
                 QStringLiteral("1/2/30.75/45/3/1"));

        QVERIFY(cluster_.startNode(1));
        QCOMPARE(stored(1), QStringLiteral("4/3/45/95/2/0"));
    }
};

QTEST_MAIN(TestClusterSave)
#include "tst_cluster_save.moc"
