// "Guardar" and "Notificar" of the price-change window against the real
// server: the rows filed once with their ids, the status texts, the ticks
// stored and applied, rows hidden by the filter box treated like shown ones,
// another workstation's changes left pending, and each failure with its
// message, shown after the rollback and the progress window's close, and
// nothing of the run stored.
#include "app/markedrows.h"
#include "app/pricechange.h"
#include "app/w_barra_progreso.h"
#include "prices/w_modificacion_precio.h"
#include "runtime/sql/transaction.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "tests/prices/price_fixture.h"
#include "tests/support/commitproxy.h"
#include "tests/support/testdb.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>
#include <utility>

using namespace pricefixture;
using rt::Value;

namespace {

// The state a failed run must leave untouched.
const char* kSnapshot =
    "SELECT CONCAT_WS('#', (SELECT GROUP_CONCAT(CONCAT_WS(',', id, productoid, date(fecha), costoactual, "
    " ifnull(precio4actual, '-'), aplicado, informado) ORDER BY id) FROM cambioprecio),"
    " (SELECT GROUP_CONCAT(CONCAT_WS(',', id, costo, preciouno, ifnull(preciocuatro, '-')) ORDER BY id) FROM producto),"
    " (SELECT COUNT(*) FROM carga_lista), (SELECT GROUP_CONCAT(ifnull(ultima_actualizacion, '-')) FROM proveedor))";

} // namespace

class TestPriceChangeSave : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    std::unique_ptr<testsupport::CommitProxy> proxy_;
    QPointer<rt::Frame> frame_;
    QPointer<w_modificacion_precio> w_;

    QStringList rows(const QString& sql) const
    {
        QStringList out;
        for (const QStringList& r : db_->rows(sql)) out << r.join(u'|');
        return out;
    }
    void chooseProduct(long long id)
    {
        for (long r = 1; r <= w_->dw_productos->rowCount(); ++r)
            if (w_->dw_productos->getItemLong(r, "id") == id) {
                QCOMPARE(w_->dw_productos->setRow(r), 1);
                return;
            }
        QFAIL("product not listed");
    }
    void enterCost(long long product, const QString& cost)
    {
        chooseProduct(product);
        typeInto(w_->dw_ingreso_precio, "precio_nuevo", cost);
        pressKey(w_->dw_ingreso_precio, Qt::Key_Return);
        settle();
    }
    long rowOfProduct(long long product) const
    {
        for (long r = 1; r <= w_->dw_cambios->rowCount(); ++r)
            if (w_->dw_cambios->getItemLong(r, "productoid") == product) return r;
        return 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = startWindowTests("price_change_save");
        QVERIFY(db_);
        proxy_ = std::make_unique<testsupport::CommitProxy>(db_->port());
        QVERIFY(proxy_->isValid());
        QVERIFY(proxy_->addDataSource("molvek_proxy"));
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
    }

    void init()
    {
        // A pending change whose product is gone: not listed, closed by "Notificar".
        QVERIFY(freshDatabase(*db_, {kSql, "INSERT INTO cambioprecio (ID, PRODUCTOID, FECHA, COSTOANT, COSTOACTUAL,"
                                           " APLICADO, INFORMADO) VALUES (11, 999, '2025-01-11', 1, 2, 0, 1);"}));
        resetSeams();
        rt::test::setMessageBoxObserver(nullptr);
        w_ = openSheet(new w_modificacion_precio);
        QCOMPARE(w_->dw_cambios->rowCount(), 1L);
    }

    void cleanup()
    {
        proxy_->disarm();
        gs_database = db_->dsn();
        rt::test::setMessageBoxObserver(nullptr);
        closeSheet(w_);
        rt::sqlca().disconnect();
    }

    void cleanupTestCase()
    {
        closeFrame(frame_);
    }

    // ---- Guardar ----------------------------------------------------------------------

    void guardarFilesTheAddedRowsOnce()
    {
        enterCost(1, "10.01");
        enterCost(3, "6");
        QCOMPARE(w_->dw_cambios->rowCount(), 3L);
        const QStringList status = clickWatchingStatus(w_->pb_guardar);
        // (the progress window's own text first)
        QCOMPARE(status.mid(status.indexOf("Producto 1 de 3")),
                 (QStringList{"Producto 1 de 3", "Producto 2 de 3", "Producto 3 de 3"}));
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambios guardados exitosamente"});
        QVERIFY(!w_barra_progreso::instance());
        const QString today = rt::today().toString(Qt::ISODate);
        // Stored rounded to cents; the stored tick; never applied here.
        QCOMPARE(rows("SELECT productoid, fecha, costoant, costoactual, precio1ant, precio1actual, precio2actual, "
                      "precio3actual, precio4ant, precio4actual, aplicado, informado FROM cambioprecio WHERE id > 11 "
                      "ORDER BY productoid"),
                 (QStringList{"1|" + today + " 00:00:00|10.00|10.01|13.00|13.01|12.51|12.01|13.50|13.51|0|1",
                              "3|" + today + " 00:00:00|5.00|6.00|5.50|6.60|7.20|7.80|7.00|8.40|0|1"}));
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM producto WHERE id = 1 AND costo = 10.00"), QStringLiteral("1"));
        // The rows on screen are the stored ones now, unrounded as before.
        const long r1 = rowOfProduct(1);
        QCOMPARE(w_->dw_cambios->getItemLong(r1, "agregar"), 0LL);
        QCOMPARE(QString::number(w_->dw_cambios->getItemLong(r1, "id")),
                 db_->scalar("SELECT id FROM cambioprecio WHERE productoid = 1"));
        QCOMPARE(w_->dw_cambios->getItemDecimal(r1, "precio4actual").normalized().toString(), QStringLiteral("13.5135"));
        // The refresh: the first product in the form, one row in each box.
        QCOMPARE(w_->dw_ingreso_precio->getItemLong(1, "producto"), 1LL);
        for (rt::DataWindow* box : {w_->dw_ingreso_precio, w_->dw_ingreso_producto, w_->dw_productos_cambio,
                                    w_->dw_ingreso_proveedor})
            QCOMPARE(box->rowCount(), 1L);
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM carga_lista"), QStringLiteral("0"));

        // A second "Guardar" files nothing.
        rt::test::clearShownBoxes();
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambios guardados exitosamente"});
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio"), QStringLiteral("4"));
    }

    void searchTextAndFilterStayThroughGuardar()
    {
        typeInto(w_->dw_ingreso_producto, "cliente", "o'b");
        settle();
        enterCost(3, "6");
        click(w_->pb_guardar);
        QCOMPARE(w_->dw_ingreso_producto->getItemString(1, "cliente"), QStringLiteral("o'b"));
        QCOMPARE(columns(w_->dw_productos, {"id"}), QStringList{"3"});
        QCOMPARE(w_->dw_ingreso_precio->getItemLong(1, "producto"), 3LL);
    }

    void manyChangesInsertedTogetherKeepTheirOrderAndIds()
    {
        // Rows with and without a tick, mixed: each id is its own row's.
        QList<app::pricechange::Change> changes;
        for (const auto& [product, tick] : {std::pair<long long, int>{3, 1}, {1, -1}, {4, 0}, {1, 1}}) {
            app::pricechange::Change c;
            c.day = QDate(2026, 3, 4);
            c.product = product;
            c.costBefore = Value(rt::Decimal(5));
            c.cost = Value(rt::Decimal::parse(u"6.125").value());
            if (tick >= 0) c.tick = tick;
            changes << c;
        }
        rt::Transaction& t = rt::sqlca();
        const QList<qint64> ids = app::pricechange::insertChanges(changes, t);
        QVERIFY2(t.sqlCode() >= 0, qPrintable(t.sqlErrText()));
        QCOMPARE(ids.size(), changes.size());
        QStringList got;
        for (qint64 id : ids) {
            QList<Value> row;
            QCOMPARE(t.selectInto(QStringLiteral("SELECT CONCAT_WS('|', productoid, costoactual, aplicado, informado) "
                                                 "FROM cambioprecio WHERE id = ?"),
                                  {Value(id)}, &row),
                     0);
            got << row[0].toString();
        }
        // (the column's default tick, 1, for the row without one)
        QCOMPARE(got, (QStringList{"3|6.13|0|1", "1|6.13|0|1", "4|6.13|0|0", "1|6.13|0|1"}));
        QList<Value> marked;
        t.selectInto(QStringLiteral("SELECT COUNT(*) FROM cambioprecio WHERE aplicado < 0"), {}, &marked);
        QCOMPARE(marked.value(0).toInt(), 0LL);
        t.rollback();
    }

    // Rows read back by their mark are taken only when they are exactly the
    // rows sent, in the order sent.
    void markedRowsAreReadBackOnlyAsSent_data()
    {
        QTest::addColumn<QList<int>>("stored");   // the products of the rows carrying the mark
        QTest::addColumn<QList<int>>("sent");
        QTest::newRow("as sent") << QList<int>{3, 4, 3} << QList<int>{3, 4, 3};
        QTest::newRow("in another order") << QList<int>{3, 4} << QList<int>{4, 3};
        QTest::newRow("one more carrying the mark") << QList<int>{3, 4, 1} << QList<int>{3, 4};
        QTest::newRow("one fewer") << QList<int>{3} << QList<int>{3, 4};
    }
    void markedRowsAreReadBackOnlyAsSent()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QList<int>, sent);
        rt::Transaction& t = rt::sqlca();
        app::MarkedRows marked(t, QStringLiteral("cambioprecio"), QStringLiteral("APLICADO"), QStringLiteral("PRODUCTOID"));
        QVERIFY(marked.begin());
        QVERIFY(marked.mark().toInt() < 0);
        QList<QList<Value>> sets;
        for (int product : stored) sets.append({Value(product), marked.mark()});
        QVERIFY(t.executeBatch(QStringLiteral("INSERT INTO cambioprecio (FECHA, PRODUCTOID, APLICADO) "
                                              "VALUES ('2026-03-04', ?, ?)"),
                               sets)
                >= 0);
        QList<Value> expected;
        for (int product : sent) expected << Value(product);
        const QList<qint64> ids = marked.readBack(expected);
        const bool asSent = stored == sent;
        if (!asSent) {
            QVERIFY(ids.isEmpty());
            QVERIFY(t.sqlCode() < 0);
            QVERIFY2(t.sqlErrText().contains(u"Las filas guardadas no se pudieron leer de nuevo"), qPrintable(t.sqlErrText()));
            t.rollback();
            return;
        }
        QCOMPARE(ids.size(), stored.size());
        QVERIFY(marked.clear(Value(0)));
        QStringList got;
        for (qint64 id : ids) {
            QList<Value> row;
            QCOMPARE(t.selectInto(QStringLiteral("SELECT CONCAT_WS('|', PRODUCTOID, APLICADO) FROM cambioprecio WHERE ID = ?"),
                                  {Value(id)}, &row),
                     0);
            got << row[0].toString();
        }
        QCOMPARE(got, (QStringList{"3|0", "4|0", "3|0"}));
        t.rollback();
    }

    // ---- Notificar --------------------------------------------------------------------

    void notificarAppliesTheTickedRowsAndClosesItsList()
    {
        enterCost(1, "10.01");
        enterCost(3, "6");
        click(w_->pb_guardar);
        rt::test::clearShownBoxes();
        // Fideos unticked after "Guardar": its tick is stored by id.
        w_->dw_cambios->setItem(rowOfProduct(3), "informado", 0);
        // Another workstation files a change after the list was read.
        QVERIFY(db_->exec("INSERT INTO cambioprecio (ID, PRODUCTOID, FECHA, COSTOANT, COSTOACTUAL, APLICADO, INFORMADO)"
                          " VALUES (50, 3, '2025-02-01', 5, 7, 0, 1);"));
        const QStringList status = clickWatchingStatus(w_->pb_notificar);
        QVERIFY2(status.contains("Producto 3 de 3") && status.last() == "Guardando cambios...", qPrintable(status.join(", ")));
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambio guardado exitosamente"});
        // Applied: the rounded cost and prices; the floating fourth price too.
        QCOMPARE(rows("SELECT id, costo, preciouno, preciodos, preciotres, preciocuatro FROM producto WHERE id IN (1, 3, 4) "
                      "ORDER BY id"),
                 (QStringList{"1|10.01|13.01|12.51|12.01|13.51", "3|5.00|5.50|6.00|6.50|7",
                              "4|110.00|126.50|132.00|143.00|148.5"}));
        QCOMPARE(rows("SELECT productoid, aplicado, informado FROM cambioprecio ORDER BY id"),
                 (QStringList{"4|1|1", "999|1|1", "1|1|1", "3|1|0", "3|0|1"}));
        // The list read again, ticked; the form empty.
        QCOMPARE(columns(w_->dw_cambios, {"id", "informado"}), QStringList{"50|1"});
        QCOMPARE(w_->dw_ingreso_precio->rowCount(), 1L);
        QVERIFY(w_->dw_ingreso_precio->getItem(1, "producto").isNull());
        QCOMPARE(w_->dw_ingreso_producto->rowCount(), 1L);
        // With no product in the form the cost entry adds nothing.
        typeInto(w_->dw_ingreso_precio, "precio_nuevo", "3");
        pressKey(w_->dw_ingreso_precio, Qt::Key_Return);
        settle();
        QCOMPARE(w_->dw_cambios->rowCount(), 1L);
    }

    void notificarFilesAndAppliesAnAddedRowOnce()
    {
        enterCost(1, "12");
        click(w_->pb_notificar);
        QCOMPARE(rows("SELECT productoid, costoactual, precio1actual, aplicado, informado FROM cambioprecio "
                      "WHERE productoid = 1"),
                 QStringList{"1|12.00|15.60|1|1"});
        QCOMPARE(db_->scalar("SELECT costo FROM producto WHERE id = 1"), QStringLiteral("12.00"));
    }

    void rowsHiddenByTheFilterAreFiledAndApplied()
    {
        enterCost(1, "12");
        typeInto(w_->dw_productos_cambio, "cliente", "yerba");
        settle();
        QCOMPARE(columns(w_->dw_cambios, {"productoid"}), QStringList{"4"});
        click(w_->pb_guardar);
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio WHERE productoid = 1 AND aplicado = 0"),
                 QStringLiteral("1"));
        QCOMPARE(columns(w_->dw_cambios, {"productoid"}), QStringList{"4"});
        click(w_->pb_notificar);
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio WHERE productoid = 1"), QStringLiteral("1"));
        QCOMPARE(rows("SELECT id, costo FROM producto WHERE id IN (1, 4) ORDER BY id"),
                 (QStringList{"1|12.00", "4|110.00"}));
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio WHERE aplicado = 0"), QStringLiteral("0"));
    }

    void staleListAppliesNothingOfAChangeClosedElsewhere()
    {
        // The list holds change 10 (Yerba mate 100 → 110), shown ticked.
        QCOMPARE(columns(w_->dw_cambios, {"id", "informado"}), QStringList{"10|1"});
        // Another workstation closes it and applies a newer change meanwhile.
        QVERIFY(db_->exec("UPDATE cambioprecio SET aplicado = 1 WHERE id = 10;"
                          "INSERT INTO cambioprecio (ID, PRODUCTOID, FECHA, COSTOANT, COSTOACTUAL, PRECIO1ACTUAL, APLICADO,"
                          " INFORMADO) VALUES (60, 4, '2025-02-01', 100, 120, 138, 1, 1);"
                          "UPDATE producto SET costo = 120, preciouno = 138, preciodos = 144, preciotres = 156,"
                          " preciocuatro = 162 WHERE id = 4;"));
        click(w_->pb_notificar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambio guardado exitosamente"});
        // The newer prices stay; change 10 keeps the tick it was closed with.
        QCOMPARE(rows("SELECT costo, preciouno, preciodos, preciotres, preciocuatro FROM producto WHERE id = 4"),
                 QStringList{"120.00|138.00|144.00|156.00|162"});
        QCOMPARE(rows("SELECT id, aplicado, informado FROM cambioprecio WHERE productoid = 4 ORDER BY id"),
                 (QStringList{"10|1|0", "60|1|1"}));
        // The list shows what is stored: nothing pending.
        QCOMPARE(w_->dw_cambios->rowCount(), 0L);
    }

    void newestTickedChangeOfAProductIsApplied()
    {
        // Yerba mate: the stored change of 2025-01-10 and a cost typed today,
        // which the list shows first. Arroz: two changes of one day, the
        // higher id the newer, stored in the list's reverse order.
        QVERIFY(db_->exec("INSERT INTO cambioprecio (ID, PRODUCTOID, FECHA, COSTOANT, COSTOACTUAL, PRECIO1ACTUAL,"
                          " APLICADO, INFORMADO) VALUES (71, 1, '2025-03-01', 10, 12, 15, 0, 1),"
                          " (70, 1, '2025-03-01', 10, 11, 14, 0, 1);"));
        closeSheet(w_);
        w_ = openSheet(new w_modificacion_precio);
        enterCost(4, "120");
        QCOMPARE(columns(w_->dw_cambios, {"productoid", "costoactual"}).first(), QStringLiteral("4|120"));
        click(w_->pb_notificar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambio guardado exitosamente"});
        QCOMPARE(rows("SELECT id, costo, preciouno FROM producto WHERE id IN (1, 4) ORDER BY id"),
                 (QStringList{"1|12.00|15.00", "4|120.00|138.00"}));
        // The older ones are closed as applied.
        QCOMPARE(rows("SELECT id, aplicado, informado FROM cambioprecio WHERE id IN (10, 70, 71) ORDER BY id"),
                 (QStringList{"10|1|1", "70|1|1", "71|1|1"}));
    }

    void rowsTheFilterHidesAreTickedAfterTheReload()
    {
        typeInto(w_->dw_productos_cambio, "cliente", "yerba");
        settle();
        // Filed by another workstation after the load, unticked: Arroz, which the filter hides.
        QVERIFY(db_->exec("INSERT INTO cambioprecio (ID, PRODUCTOID, FECHA, COSTOANT, COSTOACTUAL, PRECIO1ACTUAL,"
                          " PRECIO2ACTUAL, PRECIO3ACTUAL, PRECIO4ACTUAL, APLICADO, INFORMADO)"
                          " VALUES (80, 1, '2025-03-01', 10, 11, 14.3, 13.75, 13.2, 14.85, 0, 0);"));
        click(w_->pb_notificar);
        QCOMPARE(w_->dw_cambios->rowCount(), 0L);
        QCOMPARE(w_->dw_cambios->filteredCount(), 1L);
        QCOMPARE(w_->dw_cambios->getItem(1, "informado", rt::Buffer::Filter).toInt(), 1LL);
        // The second "Notificar" applies it, hidden as it is.
        rt::test::clearShownBoxes();
        click(w_->pb_notificar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambio guardado exitosamente"});
        QCOMPARE(rows("SELECT costo, preciouno, preciocuatro FROM producto WHERE id = 1"), QStringList{"11.00|14.30|14.85"});
        QCOMPARE(rows("SELECT aplicado, informado FROM cambioprecio WHERE id = 80"), QStringList{"1|1"});
    }

    // ---- failures -----------------------------------------------------------------------

    void lostCommitReplyShowsWhatIsStoredBeforeTheMessage()
    {
        gs_database = QStringLiteral("molvek_proxy");   // the save's fresh connections go through the proxy
        enterCost(1, "12");
        // An import's load totals give the second transaction its work.
        w_->loads.record({1, 10, 1, 0});
        // While the change rows' transaction runs, the proxy is armed: the
        // next connection, that of the load totals, loses its commit's answer.
        bool armed = false;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, [&] {
            if (armed || !w_barra_progreso::instance()) return;
            proxy_->arm(testsupport::CommitProxy::Fault::AnswerLost);
            armed = true;
        });
        const int firedBefore = proxy_->fired();
        watch.start();
        click(w_->pb_guardar);
        watch.stop();
        QVERIFY(armed);
        QCOMPARE(proxy_->fired(), firedBefore + 1);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].title == "Error" && boxes[0].text.startsWith("Error al confirmar los cambios. "),
                 qPrintable(boxes[0].text));
        QVERIFY(!w_barra_progreso::instance());
        // The screen shows what is stored: the filed row, read back and ticked.
        QCOMPARE(columns(w_->dw_cambios, {"productoid", "agregar", "informado"}), (QStringList{"1|0|1", "4|0|1"}));
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio WHERE productoid = 1"), QStringLiteral("1"));
        // The next "Guardar" files nothing again.
        rt::test::clearShownBoxes();
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambios guardados exitosamente"});
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio WHERE productoid = 1"), QStringLiteral("1"));
    }

    void guardarWithoutImportsCommitsOnlyTheChangeRows()
    {
        // Without imports nothing follows the change rows' commit: a lost
        // answer of a later connection's commit does not touch the save.
        gs_database = QStringLiteral("molvek_proxy");
        enterCost(1, "12");
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, [&] {
            if (w_barra_progreso::instance()) proxy_->arm(testsupport::CommitProxy::Fault::AnswerLost);
        });
        watch.start();
        click(w_->pb_guardar);
        watch.stop();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Cambios guardados exitosamente"});
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio WHERE productoid = 1"), QStringLiteral("1"));
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM carga_lista"), QStringLiteral("0"));
    }

    void failureStoresNothingOfTheRun_data()
    {
        QTest::addColumn<bool>("notificar");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        const QString fail = QStringLiteral(" FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'");
        QTest::newRow("Guardar, a change row") << false << "BEFORE INSERT ON cambioprecio" + fail
                                               << "Error al guardar cambio de precios. ";
        QTest::newRow("Notificar, a change row") << true << "BEFORE INSERT ON cambioprecio" + fail
                                                 << "Error al guardar cambio de precios. ";
        QTest::newRow("Notificar, the prices") << true << "BEFORE UPDATE ON producto" + fail
                                               << "Error al guardar precios. ";
        QTest::newRow("Notificar, a tick") << true
                                           << "BEFORE UPDATE ON cambioprecio FOR EACH ROW IF NEW.aplicado = OLD.aplicado "
                                              "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF"
                                           << "Error al guardar cambio informado. ";
        QTest::newRow("Notificar, the closing") << true
                                                << "BEFORE UPDATE ON cambioprecio FOR EACH ROW IF NEW.aplicado = 1 THEN "
                                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF"
                                                << "Error al guardar aplicación de precios. ";
    }
    void failureStoresNothingOfTheRun()
    {
        QFETCH(bool, notificar);
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        rt::sqlca().rollback();
        QVERIFY(db_->exec("DELIMITER //\nCREATE TRIGGER t_falla " + trigger + "//\nDELIMITER ;\n"));
        const QString before = db_->scalar(kSnapshot);
        enterCost(1, "12");
        enterCost(3, "6");
        const long r3 = rowOfProduct(3);
        w_->dw_cambios->setItem(r3, "informado", 0);

        // When the box shows, the progress window is closed and the run's
        // locks are gone (it was rolled back): another session takes the rows.
        QStringList atBox;
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            atBox << (w_barra_progreso::instance() ? "progress open" : "progress closed")
                  << db_->scalar("SELECT COUNT(*) FROM producto WHERE id IN (1, 4) FOR UPDATE NOWAIT");
        });
        click(notificar ? static_cast<QWidget*>(w_->pb_notificar) : static_cast<QWidget*>(w_->pb_guardar));
        rt::test::setMessageBoxObserver(nullptr);

        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.startsWith(message) && boxes[0].text.endsWith("falla de prueba"), qPrintable(boxes[0].text));
        QCOMPARE(atBox, (QStringList{"progress closed", "2"}));
        QCOMPARE(db_->scalar(kSnapshot), before);
        // The list keeps its rows, marks and ticks, to be saved again.
        QCOMPARE(w_->dw_cambios->rowCount(), 3L);
        QCOMPARE(w_->dw_cambios->getItemLong(rowOfProduct(1), "agregar"), 1LL);
        QCOMPARE(w_->dw_cambios->getItemLong(rowOfProduct(3), "informado"), 0LL);
        QVERIFY(frame_->isEnabled());

        QVERIFY(db_->exec("DROP TRIGGER t_falla"));
        rt::test::clearShownBoxes();
        click(notificar ? static_cast<QWidget*>(w_->pb_notificar) : static_cast<QWidget*>(w_->pb_guardar));
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].title, QStringLiteral("Sistema"));
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cambioprecio WHERE productoid IN (1, 3)"), QStringLiteral("2"));
    }
};

QTEST_MAIN(TestPriceChangeSave)
#include "tst_price_change_save.moc"
