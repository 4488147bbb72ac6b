// The repair window and the cost-correction window on the real server:
// balances recomputed from small voucher sets, the voucher counter taken
// from the highest voucher at the click, the commit before the success
// message, a failing statement that changes nothing, and the month's sale
// lines whose stored cost is rewritten from the expected one.
#include "app/globals.h"
#include "app/w_barra_progreso.h"
#include "corrections/w_arreglo_costos.h"
#include "corrections/w_configuracion.h"
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/messagebox.h"
#include "tests/support/commitproxy.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QDate>
#include <QPointer>
#include <QTest>
#include <memory>

using rt::Value;
using namespace testsupport;

namespace {

// Customers 1 to 4 and suppliers 1 to 3 with stored balances that are wrong
// (one of each null), and their vouchers. Kind 7 is booked as a credit here,
// and kind 9 has no row in comprobante: neither may count.
const char* kBalances = R"sql(
UPDATE comprobante SET SENTIDO = 1 WHERE ID = 7;
INSERT INTO cliente (ID, NOMBRE, SALDOCUENTA, ESTADO) VALUES
  (1, 'Ana', 999.00, 1), (2, 'Bruno', NULL, 1), (3, 'Carla', 5.00, 2), (4, 'Dario', 0.00, 1);
INSERT INTO proveedor (ID, NOMBRE, SALDOPROVEEDOR, HABILITADO) VALUES
  (1, 'Alfa', 1.00, 1), (2, 'Beta', NULL, 2), (3, 'Gama', 7.00, 1);
INSERT INTO compra (ID, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL) VALUES
  (1, 1, 2, 1, 100.00), (2, 1, 2, 1, 50.50), (3, 1, 3, 1, 30.00), (4, 1, 9, 1, 1000.00),
  (5, 1, 2, 2, 20.00), (6, 1, 3, 2, 20.00),
  (7, 1, 2, 4, 12.25),
  (8, 2, 1, 1, 300.00), (9, 2, 5, 1, 120.00), (10, 2, 7, 1, 5000.00), (11, 2, 9, 1, 77.00),
  (12, 2, 1, 2, 40.00),
  (13, 2, 1, 4, 11.00), (14, 1, 2, 3, 8.00);
)sql";

} // namespace

class TestCorrections : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    std::unique_ptr<testsupport::CommitProxy> proxy_;
    QPointer<rt::Frame> frame_;

    QString q(const QString& sql) { return db_->scalar(sql); }
    QList<QStringList> rows(const QString& sql) { return db_->rows(sql); }
    QList<rt::test::ShownBox> boxes() { return rt::test::shownBoxes(); }

    template <class W>
    W* open()
    {
        return openSheet(new W);
    }
    // Whether a connection of the program holds an open transaction on the
    // server (rows it changed or locked). Each repair connects afresh, so
    // every session on the test database counts.
    bool programTransactionOpen()
    {
        return db_->freshTransactionCount(
                   QStringLiteral("JOIN information_schema.processlist p ON p.ID = t.trx_mysql_thread_id "
                                  "WHERE p.DB = '%1' AND (t.trx_rows_modified > 0 OR t.trx_rows_locked > 0)")
                       .arg(db_->name()))
            != u"0";
    }
    // Three sale lines of this month whose cost is to be corrected.
    void loadThreeLines()
    {
        QVERIFY(db_->exec(QStringLiteral(R"sql(
INSERT INTO cliente (ID, NOMBRE, LISTAPRECIO) VALUES (1, 'Uno', 1);
INSERT INTO producto (ID, DESCRIPCION, PORCENTAJEUNO) VALUES (1, 'Aceite', 15), (2, 'Arroz', 10), (3, 'Sal', 25);
INSERT INTO compra (ID, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL) VALUES (1, 1, 2, 1, 0);
INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, PRECIOSINGANANCIA, COSTO_PRODUCTO) VALUES
  (1, 1, 115.00, 1), (1, 2, 110.00, 2), (1, 3, 125.00, 3);
)sql")));
    }
    // Chooses a month in the month row as a user does.
    void chooseMonth(w_arreglo_costos* w, const QString& month)
    {
        w->dw_meses->setFocus();
        w->dw_meses->setRow(1);
        w->dw_meses->setColumn(QStringLiteral("meses"));
        QCOMPARE(w->dw_meses->setText(month), 1);
        QCOMPARE(w->dw_meses->acceptText(), 1);
        settle();
    }
    QStringList listed(w_arreglo_costos* w)
    {
        QStringList out;
        for (long r = 1; r <= w->dw_renglones->rowCount(); ++r)
            out << QStringLiteral("%1/%2").arg(w->dw_renglones->getItemLong(r, "idcompra")).arg(w->dw_renglones->getItemLong(r, "productoid"));
        out.sort();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = startWindowTests(QStringLiteral("corrections"), {}, Connect::Now);
        QVERIFY(db_);
        proxy_ = std::make_unique<testsupport::CommitProxy>(db_->port());
        QVERIFY(proxy_->isValid());
        QVERIFY(proxy_->addDataSource("molvek_proxy"));
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
    }
    void init()
    {
        rt::sqlca().rollback();
        QVERIFY(db_->emptyTables());
        resetSeams();
    }
    void cleanup()
    {
        proxy_->disarm();
        gs_database = db_->dsn();
        w_barra_progreso::closeIfOpen();
        rt::test::setMessageBoxObserver(nullptr);
        if (frame_)
            for (rt::Window* s : frame_->sheets()) s->closeWindow();
        settle();
        rt::sqlca().rollback();   // the program's reads hold the tables a trigger is made on
        db_->exec(QStringLiteral("DROP TRIGGER IF EXISTS t_falla;"));
    }
    void cleanupTestCase() { closeFrame(frame_); }

    // ---- balances ---------------------------------------------------------------------------------------

    void customerBalancesAreRecomputedAndCommittedBeforeTheMessage()
    {
        QVERIFY(db_->exec(QString::fromUtf8(kBalances)));
        auto* w = open<w_configuracion>();
        QList<QStringList> seen;
        bool openTransaction = true;
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            seen = rows(QStringLiteral("SELECT ID, SALDOCUENTA FROM cliente ORDER BY ID"));
            openTransaction = programTransactionOpen();
        });
        click(w->pb_2);

        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Sistema"));
        QCOMPARE(boxes().first().text, QStringLiteral("Arreglo saldo cliente exitoso"));
        // Sales (kind 2) less payments received (kind 3); kind 9, without a
        // row in comprobante, counts in no balance; a null balance is
        // repaired too; a deleted customer is recomputed; no voucher gives 0.
        const QList<QStringList> expected{{"1", "120.50"}, {"2", "0.00"}, {"3", "8.00"}, {"4", "12.25"}};
        QCOMPARE(seen, expected);   // another connection sees them while the message is open
        QVERIFY(!openTransaction);
        QCOMPARE(rows(QStringLiteral("SELECT ID, SALDOCUENTA FROM cliente ORDER BY ID")), expected);
        // The supplier side is left alone.
        QCOMPARE(q(QStringLiteral("SELECT SALDOPROVEEDOR FROM proveedor WHERE ID = 1")), QStringLiteral("1.00"));
    }

    void supplierBalancesCountInvoicesLessPaymentsAndNeverOrders()
    {
        QVERIFY(db_->exec(QString::fromUtf8(kBalances)));
        auto* w = open<w_configuracion>();
        click(w->pb_3);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Sistema"));
        QCOMPARE(boxes().first().text, QStringLiteral("Arreglo saldo proveedor exitoso"));
        // Alfa: invoice 300 less payment 120; the order (kind 7, booked as a
        // credit in this comprobante) and kind 9 do not count. Beta, null
        // and disabled: 40. Gama has no supplier-side voucher: 0 (a customer
        // voucher with the same id does not count).
        QCOMPARE(rows(QStringLiteral("SELECT ID, SALDOPROVEEDOR FROM proveedor ORDER BY ID")),
                 (QList<QStringList>{{"1", "180.00"}, {"2", "40.00"}, {"3", "0.00"}}));
        QCOMPARE(q(QStringLiteral("SELECT SALDOCUENTA FROM cliente WHERE ID = 1")), QStringLiteral("999.00"));
    }

    void aFailingRepairRollsBackBeforeItsMessageAndChangesNothing()
    {
        QVERIFY(db_->exec(QString::fromUtf8(kBalances)));
        QVERIFY(db_->exec(QStringLiteral(
            "DELIMITER //\nCREATE TRIGGER t_falla BEFORE UPDATE ON proveedor FOR EACH ROW "
            "BEGIN IF NEW.ID = 3 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF; END //\n"
            "DELIMITER ;")));
        const QList<QStringList> before = rows(QStringLiteral("SELECT ID, SALDOPROVEEDOR FROM proveedor ORDER BY ID"));
        auto* w = open<w_configuracion>();
        bool openTransaction = true;
        rt::test::setMessageBoxObserver(
            [&](const rt::test::ShownBox&) { openTransaction = programTransactionOpen(); });
        click(w->pb_3);

        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Error"));
        QVERIFY2(boxes().first().text.startsWith(QStringLiteral("Error al arreglar saldo proveedor. ")), qPrintable(boxes().first().text));
        QVERIFY2(boxes().first().text.contains(QStringLiteral("falla de prueba")), qPrintable(boxes().first().text));
        QVERIFY(!openTransaction);
        QCOMPARE(rows(QStringLiteral("SELECT ID, SALDOPROVEEDOR FROM proveedor ORDER BY ID")), before);
    }

    // ---- voucher counter ----------------------------------------------------------------------------------

    void counterRepairWritesTheHighestVoucherAtTheClick_data()
    {
        QTest::addColumn<QString>("before");      // vouchers stored before the window opens
        QTest::addColumn<QString>("later");       // a voucher another workstation commits afterwards
        QTest::addColumn<QString>("expected");    // VALOR of the counter after the repair
        QTest::newRow("a voucher added since the window opened")
            << "INSERT INTO compra (ID, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL) VALUES (40, 1, 2, 1, 1), (41, 1, 2, 1, 1);"
            << "INSERT INTO compra (ID, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL) VALUES (42, 1, 2, 1, 1)" << "42";
        QTest::newRow("vouchers above 32767")
            << "INSERT INTO compra (ID, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL) VALUES (70000, 1, 2, 1, 1);" << ""
            << "70000";
        QTest::newRow("no voucher") << "" << "" << "NULL";
    }
    void counterRepairWritesTheHighestVoucherAtTheClick()
    {
        QFETCH(QString, before);
        QFETCH(QString, later);
        QFETCH(QString, expected);
        QVERIFY(db_->exec(QStringLiteral("UPDATE parametros SET VALOR = '7' WHERE PARAMETRO = 5;") + before));
        auto* w = open<w_configuracion>();
        if (!later.isEmpty()) {
            rt::Transaction other;
            QVERIFY(db_->connect(other));
            QCOMPARE(other.execute(later), 0);
            QCOMPARE(other.commit(), 0);
        }
        click(w->pb_1);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Sistema"));
        QCOMPARE(boxes().first().text, QStringLiteral("Arreglo nro Exitoso"));
        QCOMPARE(q(QStringLiteral("SELECT IFNULL(VALOR, 'NULL') FROM parametros WHERE PARAMETRO = 5")), expected);
        QVERIFY(!programTransactionOpen());
    }

    // ---- cost correction ----------------------------------------------------------------------------------

    void correctionRewritesTheListedLinesWithTheExpectedCost()
    {
        const QString thisMonth = QDate::currentDate().toString(QStringLiteral("MMyyyy"));
        // Customers on lists 1, 4 and 2; products with their percentages
        // (the second has no percentage for list 2, the third an id above
        // 32767). Sale 1 (list 1): 115 / 1.15 = 100, stored 90 -> listed;
        // 40000 at 10 / 1.15 = 8.695652, stored 8.70 -> equal at 2 places.
        // Sale 2 (list 4): 140 / 1.35 = 103.703704, stored 100 -> listed;
        // 40000 with no stored cost -> listed. Sale 3 (list 2) of product 2:
        // no percentage, no expected cost -> never listed. Purchase 4 holds
        // the same product at a wrong cost: never listed.
        QVERIFY(db_->exec(QStringLiteral(R"sql(
INSERT INTO cliente (ID, NOMBRE, LISTAPRECIO) VALUES (1, 'Uno', 1), (2, 'Cuatro', 4), (3, 'Dos', 2);
INSERT INTO proveedor (ID, NOMBRE) VALUES (1, 'Alfa');
INSERT INTO producto (ID, DESCRIPCION, PORCENTAJEUNO, PORCENTAJEDOS, PORCENTAJETRES, PORCENTAJECUATRO) VALUES
  (1, 'Aceite', 15, 20, 30, 35), (2, 'Arroz', 15, NULL, 30, 35), (40000, 'Yerba', 15, 20, 30, 40);
INSERT INTO compra (ID, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL) VALUES
  (1, 1, 2, 1, 0), (2, 1, 2, 2, 0), (3, 1, 2, 3, 0), (4, 2, 1, 1, 0);
INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, PRECIOSINGANANCIA, COSTO_PRODUCTO) VALUES
  (1, 1, 115.00, 90), (1, 40000, 10.00, 8.70), (2, 1, 140.00, 100), (2, 40000, 14.00, NULL),
  (3, 2, 50.00, 1), (4, 1, 115.00, 1);
)sql")));
        auto* w = open<w_arreglo_costos>();
        QCOMPARE(w->dw_meses->rowCount(), 1L);
        QCOMPARE(w->dw_renglones->rowCount(), 0L);
        rt::DataStore* months = w->dw_meses->getChild(QStringLiteral("meses"));
        QVERIFY(months);
        QVERIFY(months->rowCount() >= 1);
        QCOMPARE(months->getItemString(1, QStringLiteral("compute_0001")), thisMonth);

        chooseMonth(w, thisMonth);
        QCOMPARE(listed(w), (QStringList{"1/1", "2/1", "2/40000"}));
        click(w->cb_corregir);

        QVERIFY(boxes().isEmpty());   // a success shows nothing
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(rows(QStringLiteral("SELECT IDCOMPRA, PRODUCTOID, CAST(COSTO_PRODUCTO AS CHAR) FROM productocompra "
                                     "ORDER BY IDCOMPRA, PRODUCTOID")),
                 (QList<QStringList>{{"1", "1", "100"},
                                     {"1", "40000", "8.7"},
                                     {"2", "1", "103.703704"},
                                     {"2", "40000", "10"},
                                     {"3", "2", "1"},
                                     {"4", "1", "1"}}));
        QVERIFY(!programTransactionOpen());
        // Loaded again, the corrected lines hold the expected cost unrounded
        // and are no longer listed.
        chooseMonth(w, QStringLiteral("011999"));
        chooseMonth(w, thisMonth);
        QCOMPARE(w->dw_renglones->rowCount(), 0L);
    }

    void monthLinesFromTheFirstToTheLastSecondOfTheMonth_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("May") << "052024" << QStringList{"2", "3"};
        QTest::newRow("April, its last second") << "042024" << QStringList{"1"};
        QTest::newRow("December, up to the new year") << "122024" << QStringList{"5"};
        QTest::newRow("January of the next year") << "012025" << QStringList{"6"};
        QTest::newRow("no such month") << "132024" << QStringList{};
        QTest::newRow("no month") << "" << QStringList{};
    }
    void monthLinesFromTheFirstToTheLastSecondOfTheMonth()
    {
        // The sales lines of the month chosen ("MMyyyy"): neither a purchase
        // (7) nor the same month of another year (8).
        QFETCH(QString, month);
        QFETCH(QStringList, lines);
        QVERIFY(db_->exec(QStringLiteral(R"sql(
INSERT INTO cliente (ID, NOMBRE, LISTAPRECIO) VALUES (1, 'Uno', 1);
INSERT INTO producto (ID, DESCRIPCION, PORCENTAJEUNO) VALUES (1, 'Aceite', 15);
INSERT INTO compra (ID, TIPO, COMPROBANTE, IDPROVEEDOR, FECHA) VALUES
  (1, 1, 2, 1, '2024-04-30 23:59:59'), (2, 1, 2, 1, '2024-05-01 00:00:00'), (3, 1, 2, 1, '2024-05-31 23:59:59'),
  (4, 1, 2, 1, '2024-06-01 00:00:00'), (5, 1, 2, 1, '2024-12-31 23:59:59'), (6, 1, 2, 1, '2025-01-01 00:00:00'),
  (7, 2, 1, 1, '2024-05-10 10:00:00'), (8, 1, 2, 1, '2023-05-10 10:00:00');
INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, PRECIOSINGANANCIA, COSTO_PRODUCTO)
  SELECT ID, 1, 115.00, 1 FROM compra;
)sql")));
        rt::DataStore renglones;
        QVERIFY(renglones.setDataObject(QStringLiteral("d_renglones")));
        renglones.setTransObject(&rt::sqlca());
        QVERIFY(renglones.retrieve({Value(month)}) >= 0);
        rt::sqlca().rollback();
        QStringList got;
        for (long r = 1; r <= renglones.rowCount(); ++r) got << renglones.getItemString(r, QStringLiteral("idcompra"));
        got.sort();
        QCOMPARE(got, lines);
    }

    void correctionWithoutAMonthWritesNothingAndSaysNothing()
    {
        QVERIFY(db_->exec(QStringLiteral(R"sql(
INSERT INTO cliente (ID, NOMBRE, LISTAPRECIO) VALUES (1, 'Uno', 1);
INSERT INTO producto (ID, DESCRIPCION, PORCENTAJEUNO) VALUES (1, 'Aceite', 15);
INSERT INTO compra (ID, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL) VALUES (1, 1, 2, 1, 0);
INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, PRECIOSINGANANCIA, COSTO_PRODUCTO) VALUES (1, 1, 115.00, 1);
)sql")));
        auto* w = open<w_arreglo_costos>();
        click(w->cb_corregir);
        QVERIFY(boxes().isEmpty());
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(q(QStringLiteral("SELECT COSTO_PRODUCTO FROM productocompra")), QStringLiteral("1"));
        QVERIFY(!programTransactionOpen());
    }

    void aFailingLineRollsBackTheWholeCorrection()
    {
        const QString thisMonth = QDate::currentDate().toString(QStringLiteral("MMyyyy"));
        loadThreeLines();
        QVERIFY(db_->exec(QStringLiteral(R"sql(
DELIMITER //
CREATE TRIGGER t_falla BEFORE UPDATE ON productocompra FOR EACH ROW
  BEGIN IF NEW.PRODUCTOID = 2 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF; END //
DELIMITER ;
)sql")));
        auto* w = open<w_arreglo_costos>();
        chooseMonth(w, thisMonth);
        QCOMPARE(w->dw_renglones->rowCount(), 3L);
        bool openTransaction = true;
        bool progressOpen = true;
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            openTransaction = programTransactionOpen();
            progressOpen = w_barra_progreso::instance() != nullptr;
        });
        click(w->cb_corregir);

        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Error"));
        QCOMPARE(boxes().first().text, QStringLiteral("Error al guardar"));
        QVERIFY(!openTransaction);
        QVERIFY(!progressOpen);
        QCOMPARE(rows(QStringLiteral("SELECT PRODUCTOID, COSTO_PRODUCTO FROM productocompra ORDER BY PRODUCTOID")),
                 (QList<QStringList>{{"1", "1"}, {"2", "2"}, {"3", "3"}}));
        QCOMPARE(w->dw_renglones->rowCount(), 3L);
    }

    void lostCommitOfACorrectionShowsWhatIsStored_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("answer lost") << int(testsupport::CommitProxy::Fault::AnswerLost);
        QTest::newRow("commit lost") << int(testsupport::CommitProxy::Fault::CommitLost);
    }
    void lostCommitOfACorrectionShowsWhatIsStored()
    {
        QFETCH(int, fault);
        const bool committed = testsupport::CommitProxy::Fault(fault) == testsupport::CommitProxy::Fault::AnswerLost;
        loadThreeLines();
        auto* w = open<w_arreglo_costos>();
        chooseMonth(w, QDate::currentDate().toString(QStringLiteral("MMyyyy")));
        QCOMPARE(w->dw_renglones->rowCount(), 3L);
        gs_database = QStringLiteral("molvek_proxy");   // the correction's fresh connection goes through the proxy
        proxy_->arm(testsupport::CommitProxy::Fault(fault));
        const int firedBefore = proxy_->fired();
        bool openTransaction = true;
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) { openTransaction = programTransactionOpen(); });
        click(w->cb_corregir);
        QCOMPARE(proxy_->fired(), firedBefore + 1);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Error"));
        QVERIFY2(boxes().first().text.startsWith(QStringLiteral("Error al confirmar los cambios. ")),
                 qPrintable(boxes().first().text));
        QVERIFY(!openTransaction);
        QVERIFY(!w_barra_progreso::instance());
        const QList<QStringList> corrected{{"1", "100"}, {"2", "100"}, {"3", "100"}};
        const QList<QStringList> stored =
            rows(QStringLiteral("SELECT PRODUCTOID, CAST(COSTO_PRODUCTO AS CHAR) FROM productocompra ORDER BY PRODUCTOID"));
        QCOMPARE(stored == corrected, committed);
        // The list shows what is left to correct.
        QCOMPARE(w->dw_renglones->rowCount(), committed ? 0L : 3L);
    }

    void theFirstRepairAfterALostConnectionStores()
    {
        QVERIFY(db_->exec(QString::fromUtf8(kBalances)));
        auto* w = open<w_configuracion>();
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        click(w->pb_2);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Arreglo saldo cliente exitoso")});
        QCOMPARE(q(QStringLiteral("SELECT SALDOCUENTA FROM cliente WHERE ID = 1")), QStringLiteral("120.50"));

        // And a correction, after its lines were read.
        rt::test::clearShownBoxes();
        QVERIFY(db_->exec(QStringLiteral("DELETE FROM productocompra; DELETE FROM compra; DELETE FROM cliente; "
                                         "DELETE FROM producto;")));
        loadThreeLines();
        auto* costs = open<w_arreglo_costos>();
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        chooseMonth(costs, QDate::currentDate().toString(QStringLiteral("MMyyyy")));
        QCOMPARE(costs->dw_renglones->rowCount(), 3L);
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        click(costs->cb_corregir);
        QVERIFY(boxes().isEmpty());
        QCOMPARE(q(QStringLiteral("SELECT COUNT(*) FROM productocompra WHERE COSTO_PRODUCTO = 100")), QStringLiteral("3"));
    }
};

QTEST_MAIN(TestCorrections)
#include "tst_corrections.moc"
