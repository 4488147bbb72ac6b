// The database conventions every window follows, against the real server:
// reconnect-and-retry, the database-error handler that reconnects, the
// fresh connection, the connection probe, the save pattern's orders and its
// tested commit, and the questions' default buttons.
#include "app/connection.h"
#include "app/conventions.h"
#include "app/globals.h"
#include "app/w_barra_progreso.h"
#include "runtime/data/dataobject.h"
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/messagebox.h"
#include "runtime/core/systemerror.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QTest>
#include <memory>

using app::DisconnectFirst;
using app::RetryWhen;
using testsupport::boxTexts;
using testsupport::connectionId;

namespace {

// The filter on desde is strict, so the argument picks the outcome without touching the data: 0
// loads the three stored rows, while 100 gives an empty result that is still a successful read.
// The tests use that difference to tell "no rows" from "failed".
const char* kParametros = R"json({
  "name": "d_prueba_parametros", "style": "grid",
  "query": "SELECT parametro, valor FROM parametros WHERE parametro > :desde ORDER BY parametro",
  "arguments": [ {"name": "desde", "type": "number"} ],
  "columns": [ {"name": "parametro", "type": "long", "dbname": "parametros.parametro", "key": true},
               {"name": "valor", "type": "char(255)", "dbname": "parametros.valor"} ]
})json";
// Registering this definition succeeds because only the JSON is read. Its table does not exist, so
// a retrieve fails on the server even when the connection itself works.
const char* kBorrada = R"json({
  "name": "d_prueba_borrada", "style": "grid",
  "query": "SELECT id FROM tabla_borrada",
  "columns": [ {"name": "id", "type": "long", "dbname": "tabla_borrada.id", "key": true} ]
})json";

} // namespace

// The tests share one database, the global sqlca and the recorded message boxes. They stay
// independent because init empties marca, clears the recordings and reconnects before each test,
// and cleanup removes what a test that stopped halfway could leave behind.
class TestConventions : public QObject {
    Q_OBJECT
private:
    // Works on a connection of its own, apart from sqlca. That lets it kill sqlca's session, and
    // what it reads from marca is only what sqlca has already committed.
    std::unique_ptr<testsupport::TestDatabase> db_;
    // Exit codes the program asked for. An empty list at the end of a test shows that a lost
    // connection did not end the program.
    QList<int> exits_;

    // The id is asked through sqlca, so sqlca has to be connected when this is called; an id of 0
    // or less returns false and sends no KILL. The client side is not told, so sqlca meets the
    // loss at its next statement.
    bool killSqlca()
    {
        const qint64 id = connectionId();
        return id > 0 && db_->exec(QStringLiteral("KILL %1").arg(id));
    }
    // Uncommitted inserts of sqlca count as 0 here, which is what makes this a test of commit and
    // rollback. The number comes back as text, hence the comparisons with "0" and "1".
    QString count(const QString& table) { return db_->scalar("SELECT COUNT(*) FROM " + table); }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase makes Qt Test skip the test functions, so a missing server
        // gives one clear message rather than a failure per test.
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        db_ = std::make_unique<testsupport::TestDatabase>("app_conventions");
        QVERIFY(db_->isValid());
        QCOMPARE(rt::DataObjects::loadFromJson(kParametros), QStringList());
        QCOMPARE(rt::DataObjects::loadFromJson(kBorrada), QStringList());
        // Has to precede the first init, whose f_reconectar already connects sqlca to the test
        // database.
        testsupport::useForReconnection(*db_);
        // Replaces the real exit, so a request to end the program is recorded and the test process
        // goes on.
        rt::setExitFunction([this](int code) { exits_ << code; });
    }

    void init()
    {
        rt::test::resetHalt();
        exits_.clear();
        rt::test::clearShownBoxes();
        rt::test::clearQueuedAnswers();
        // QCOMPARE and QVERIFY return from the test at the first failure, so a test may never
        // reach its own reset. The observer left behind would hold references to that test's dead
        // local variables.
        rt::test::setMessageBoxObserver(nullptr);
        // InnoDB is named because the save tests depend on rollback and row locks, which a
        // non-transactional engine lacks. Emptying the table lets each test reuse small ids such
        // as 1 without meeting another test's key.
        QVERIFY(db_->exec("CREATE TABLE IF NOT EXISTS marca (id INT PRIMARY KEY) ENGINE=InnoDB; DELETE FROM marca;"));
        // Tests leave sqlca killed, disconnected or inside a transaction; a new connection gives
        // the next one a known start.
        f_reconectar();
        QVERIFY(rt::sqlca().isConnected());
    }
    void cleanup()
    {
        // A test that fails before its save ends leaves the progress window open, and the next
        // test's checks on instance() would then see it.
        w_barra_progreso::closeIfOpen();
        // The probe's row, should a test have taken it away.
        QVERIFY(db_->exec("INSERT IGNORE INTO parametros (PARAMETRO, VALOR, HABILITADO) "
                          "VALUES (1, 'Prueba de conexión', 1)"));
    }

    // --- reconnect-and-retry ----------------------------------------------

    void retryAfterALostConnection_data()
    {
        // The enum travels as an int, which Qt Test can store without a metatype declaration; the
        // test casts it back.
        QTest::addColumn<int>("disconnect");
        QTest::addColumn<bool>("killed");   // the server closed it, or the program had disconnected
        QTest::newRow("closed by the server") << int(DisconnectFirst::No) << true;
        QTest::newRow("closed by the server, disconnect first") << int(DisconnectFirst::Yes) << true;
        QTest::newRow("not connected") << int(DisconnectFirst::No) << false;
    }
    // The first load fails on the dead connection, sqlca is connected again and the second load
    // brings the rows. The caller sees only the final count, 3, and no message.
    void retryAfterALostConnection()
    {
        QFETCH(int, disconnect);
        QFETCH(bool, killed);
        rt::DataStore list;
        QVERIFY(list.setDataObject("d_prueba_parametros"));
        list.setTransObject(&rt::sqlca());
        if (killed) QVERIFY(killSqlca());
        else rt::sqlca().disconnect();
        const long rows = app::retrieveWithRetry(list, {rt::Value(qint64(0))}, DisconnectFirst(disconnect));
        QCOMPARE(rows, 3L);
        QCOMPARE(list.rowCount(), 3L);
        QCOMPARE(list.getItemString(2, "valor"), QStringLiteral("Distribuidora El Aljibe"));
        // The list must still be bound to sqlca after the reconnection, or its next load would
        // have no transaction to run on.
        QCOMPARE(list.transObject(), &rt::sqlca());
        QVERIFY(rt::sqlca().isConnected());
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    // RetryWhen decides whether an empty result counts as a failure, and DisconnectFirst decides
    // what happens to pending work once a retry takes place. The rows cross the two settings with
    // a load that finds rows (desde 0) and one that finds none (desde 100).
    void whatCountsAsAFailedLoad_data()
    {
        QTest::addColumn<int>("when");
        QTest::addColumn<int>("disconnect");
        QTest::addColumn<qint64>("desde");
        QTest::addColumn<bool>("reconnected");
        QTest::addColumn<bool>("pendingWorkKept");   // committed by the disconnect
        QTest::newRow("rows, negative test") << int(RetryWhen::Negative) << int(DisconnectFirst::No) << qint64(0) << false << false;
        QTest::newRow("no rows, negative test") << int(RetryWhen::Negative) << int(DisconnectFirst::No) << qint64(100) << false << false;
        QTest::newRow("no rows, zero-or-negative test") << int(RetryWhen::ZeroOrNegative) << int(DisconnectFirst::No) << qint64(100) << true << false;
        // The only case that keeps the pending row: the empty result triggers the retry, and the
        // disconnect before it commits the insert, so marca ends with 1 row.
        QTest::newRow("no rows, zero-or-negative, disconnect first") << int(RetryWhen::ZeroOrNegative) << int(DisconnectFirst::Yes) << qint64(100) << true << true;
        // DisconnectFirst::Yes has no effect by itself. The first load finds rows, so nothing is
        // disconnected, nothing is committed and the later rollback removes the insert.
        QTest::newRow("rows, zero-or-negative test") << int(RetryWhen::ZeroOrNegative) << int(DisconnectFirst::Yes) << qint64(0) << false << false;
    }
    void whatCountsAsAFailedLoad()
    {
        QFETCH(int, when);
        QFETCH(int, disconnect);
        QFETCH(qint64, desde);
        QFETCH(bool, reconnected);
        QFETCH(bool, pendingWorkKept);
        rt::DataStore list;
        QVERIFY(list.setDataObject("d_prueba_parametros"));
        list.setTransObject(&rt::sqlca());
        // Uncommitted work: a reconnection without a disconnect drops it, a
        // disconnect commits it.
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (1)"), 0);
        // The server gives each session its own id, so a different id afterwards proves a
        // reconnection even where the loaded rows look the same.
        const qint64 before = connectionId();
        // The hook runs only before a retry, still on the old connection.
        QList<qint64> hookConnections;
        app::retrieveWithRetry(list, {rt::Value(desde)}, DisconnectFirst(disconnect), RetryWhen(when),
                               [&] { hookConnections << connectionId(); });
        QCOMPARE(connectionId() != before, reconnected);
        // One entry holding the old id shows that the hook ran once and before the connection was
        // replaced; an empty list shows that it did not run.
        QCOMPARE(hookConnections, reconnected ? QList<qint64>{before} : QList<qint64>{});
        // Without a reconnection this undoes the insert. After one, the insert was either dropped
        // or committed with the old session and this has nothing to undo, so the count that
        // follows can be 1 only through the disconnect's commit.
        rt::sqlca().rollback();
        QCOMPARE(count("marca"), pendingWorkKept ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The connection works and only the table is missing, yet the retry still reconnects: it goes
    // by the negative result of the load and not by the kind of error.
    void secondFailureLeavesTheListEmptyWithoutAMessage()
    {
        // A list whose table is gone: both loads fail.
        rt::DataStore list;
        QVERIFY(list.setDataObject("d_prueba_borrada"));
        list.setTransObject(&rt::sqlca());
        int dbErrors = 0;
        // Counts the failed loads. It returns 1, the same answer as dbErrorSuppressed, and the
        // test then expects no box from the data layer.
        list.dberror = [&](const rt::DbError&) {
            ++dbErrors;
            return 1;
        };
        const qint64 before = connectionId();
        const long r = app::retrieveWithRetry(list);
        QVERIFY(r < 0);
        QCOMPARE(dbErrors, 2);                 // one retry, no more
        QVERIFY(connectionId() != before);     // after one reconnection
        QCOMPARE(list.rowCount(), 0L);
        QVERIFY(rt::test::shownBoxes().isEmpty());
        QVERIFY(!rt::halted());
    }

    // A reconnection that fails leaves the program running and sqlca
    // disconnected; "Error en conexión" shows once until a connection works
    // again, and every later action tries to connect again.
    void failingReconnectionRunsOnAndWarnsOnce()
    {
        rt::DataStore list;
        QVERIFY(list.setDataObject("d_prueba_parametros"));
        list.setTransObject(&rt::sqlca());
        rt::sqlca().disconnect();
        const QString good = gs_pass;
        // Reconnecting uses gs_pass at each attempt, so changing it makes the next attempts fail,
        // and putting the good one back makes them work again.
        gs_pass = "equivocada";
        // Counts over the whole test, as the recorded boxes are not cleared in between: 1 after
        // the three failed actions, 2 after the later failure.
        const auto warnings = [] {
            int n = 0;
            for (const auto& b : rt::test::shownBoxes())
                if (b.title == QStringLiteral("Atención") && b.text == QStringLiteral("Error en conexión")) ++n;
            return n;
        };
        int resumed = 0;
        long result = 0;
        // Three actions in a row, each through the event handler wrapper as a user's clicks would
        // be. The counter after the load reaches 3 only if the failed reconnection returns to its
        // caller each time and does not cut the handler short.
        for (int action = 0; action < 3; ++action) {
            rt::runHandler([&] {
                result = app::retrieveWithRetry(list, {rt::Value(qint64(0))});
                ++resumed;
            });
            QCoreApplication::processEvents();   // back in the event loop
        }
        QCOMPARE(resumed, 3);
        QVERIFY(result < 0);
        QCOMPARE(list.rowCount(), 0L);
        QVERIFY(exits_.isEmpty());
        QVERIFY(!rt::halted());
        QVERIFY(!rt::sqlca().isConnected());
        // Together with the next check: exactly one box appeared for three failures, and it is the
        // connection warning.
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(warnings(), 1);
        // A plain statement does not reconnect by itself. It returns -1 with the lost-connection
        // code, and connecting again is left to helpers such as retrieveWithRetry.
        QCOMPARE(rt::sqlca().execute("SELECT 1"), -1);
        QCOMPARE(rt::sqlca().sqlDbCode(), rt::Transaction::kLostConnection);
        // The next action that needs the database connects again.
        gs_pass = good;
        // The first load fails because sqlca is still disconnected, and the retry connects with
        // the good password. A result of 0 or more is enough here, since it means that the server
        // answered.
        rt::runHandler([&] { result = app::retrieveWithRetry(list, {rt::Value(qint64(1))}); });
        QVERIFY(rt::sqlca().isConnected());
        QCoreApplication::processEvents();
        QVERIFY(result >= 0);
        // After a connection that worked, a new failure warns again.
        rt::sqlca().disconnect();
        gs_pass = "equivocada";
        // The successful connection above has rearmed the warning, so this failure shows it a
        // second time.
        rt::runHandler([] { f_reconectar(); });
        gs_pass = good;
        QCOMPARE(warnings(), 2);
        QCoreApplication::processEvents();
    }

    // --- database-error reconnection ---------------------------------------

    void dbErrorHandlerReconnectsOnlyOn2006_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("2006") << 2006 << true;
        QTest::newRow("syntax error 1064") << 1064 << false;
        QTest::newRow("no permission 1142") << 1142 << false;
        QTest::newRow("duplicate key 1062") << 1062 << false;
    }
    void dbErrorHandlerReconnectsOnlyOn2006()
    {
        QFETCH(int, code);
        QFETCH(bool, reconnects);
        rt::DataStore list;
        QVERIFY(list.setDataObject("d_prueba_parametros"));
        // Starting with no transaction and with sqlca disconnected means that a binding or a
        // connection found afterwards can only be the handler's work.
        list.setTransObject(nullptr);
        rt::sqlca().disconnect();
        int after = 0;
        auto handler = app::dbErrorReconnecting(&list, [&] { ++after; });
        rt::DbError e;
        e.code = code;
        e.text = "error";
        // The answer is 1 whether or not it reconnects, so the data layer's own message stays away
        // in both cases.
        QCOMPARE(handler(e), 1);
        QCOMPARE(rt::sqlca().isConnected(), reconnects);
        QCOMPARE(list.transObject() == &rt::sqlca(), reconnects);
        // The callback follows a reconnection only; for 1064, 1142 and 1062 it is not called.
        QCOMPARE(after, reconnects ? 1 : 0);
        QCOMPARE(app::dbErrorSuppressed(e), 1);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    // Unlike retrieveWithRetry, the handler repairs the connection but leaves the failed load
    // failed. The caller has to load again, and that second call returns the 3 rows.
    void aListsLostConnectionIsRepairedByItsHandler()
    {
        rt::DataStore list;
        QVERIFY(list.setDataObject("d_prueba_parametros"));
        list.setTransObject(&rt::sqlca());
        list.dberror = app::dbErrorReconnecting(&list);
        QVERIFY(killSqlca());
        QVERIFY(list.retrieve({rt::Value(qint64(0))}) < 0);   // the failed load is not repeated
        QVERIFY(rt::sqlca().isConnected());
        QCOMPARE(list.retrieve({rt::Value(qint64(0))}), 3L);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    // Pending work is committed, not dropped, when the connection is replaced. A save that starts
    // with freshConnection, as pb_guardar_clicked does, therefore begins in an empty transaction,
    // and its rollback cannot undo earlier work.
    void freshConnectionCommitsAndConnectsAnew()
    {
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (5)"), 0);
        const qint64 before = connectionId();
        app::freshConnection();
        QVERIFY(connectionId() != before);
        QCOMPARE(count("marca"), QStringLiteral("1"));
    }

    // The probe asks whether the read worked, not what it found: with row 1 deleted the SELECT
    // succeeds with no rows and the connection still counts as alive.
    void probeFailsOnlyWhenTheReadFails_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("alive");
        QTest::newRow("working") << "working" << true;
        QTest::newRow("row 1 missing") << "no row" << true;
        QTest::newRow("closed by the server") << "killed" << false;
        QTest::newRow("not connected") << "disconnected" << false;
    }
    void probeFailsOnlyWhenTheReadFails()
    {
        QFETCH(QString, state);
        QFETCH(bool, alive);
        if (state == u"no row") QVERIFY(db_->exec("DELETE FROM parametros WHERE parametro = 1"));
        if (state == u"killed") QVERIFY(killSqlca());
        if (state == u"disconnected") rt::sqlca().disconnect();
        QCOMPARE(app::probeConnection(), alive);
        QVERIFY(rt::test::shownBoxes().isEmpty());
        // A failed probe only returns false; it shows no box and asks for no exit, so the reaction
        // is left to its caller.
        QVERIFY(exits_.isEmpty());
    }

    // --- save pattern ---------------------------------------------------------

    void failureRollsBackClosesThenShowsTheHeldBoxesAndItsMessage_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("withProgress");
        QTest::addColumn<bool>("layerBox");   // the data layer showed its own box during the save
        QTest::newRow("with the progress window") << "Error" << true << false;
        QTest::newRow("without a progress window") << "Atención" << false << false;
        QTest::newRow("the layer's box held until after the rollback") << "Error" << true << true;
    }
    // Checks the order on failure: rollback, progress window closed, held boxes, then the save's
    // own message. A box waits for the user, so showing one earlier would keep the rows locked for
    // other workstations meanwhile.
    void failureRollsBackClosesThenShowsTheHeldBoxesAndItsMessage()
    {
        QFETCH(QString, title);
        QFETCH(bool, withProgress);
        QFETCH(bool, layerBox);
        if (withProgress) w_barra_progreso::open();
        app::Save save(rt::sqlca(), title);
        // Two statements pass; the third fails on the key.
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (1)"), 0);
        // ok is given no result and looks at the transaction's last code, so it has to follow its
        // statement directly; another execute in between would replace the code being tested.
        QVERIFY(save.ok("Error al guardar item. "));
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (2)"), 0);
        QVERIFY(save.ok("Error al guardar stock. "));
        QList<bool> progressOpen;
        QStringList rowsSeen;
        // Runs at the moment a box appears and records the state then. The second connection
        // inserts id 1, which would wait while the save's transaction still held that key; the
        // one-second timeout turns such a wait into "locked".
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            progressOpen << (w_barra_progreso::instance() != nullptr);
            rowsSeen << db_->scalar("SELECT COUNT(*) FROM marca");   // another connection: locks released?
            // Another workstation takes the rows the save wrote at once.
            rowsSeen << (db_->exec("SET SESSION innodb_lock_wait_timeout = 1; INSERT INTO marca (id) VALUES (1); "
                                   "DELETE FROM marca WHERE id = 1;")
                             ? QStringLiteral("free")
                             : QStringLiteral("locked"));
        });
        if (layerBox) app::showError("Error de la base de datos");
        QVERIFY(rt::test::shownBoxes().isEmpty());   // held while the transaction is open
        // Id 2 was inserted by this same transaction, so the key fails here without any help from
        // another connection.
        rt::sqlca().execute("INSERT INTO marca (id) VALUES (2)");
        // Copied before save.ok, which rolls back on the same transaction and could change its
        // error text.
        const QString dbText = rt::sqlca().sqlErrText();
        QVERIFY(!save.ok("Error al guardar movimiento. "));
        rt::test::setMessageBoxObserver(nullptr);
        QVERIFY(save.failed());
        const int n = layerBox ? 2 : 1;
        QCOMPARE(progressOpen, QList<bool>(n, false));
        QStringList rolledBack;
        // Two entries per box: no row visible, then the key free. With the layer's box there are
        // two boxes, so the expected list is 0, free, 0, free.
        for (int i = 0; i < n; ++i) rolledBack << "0" << "free";
        QCOMPARE(rowsSeen, rolledBack);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), n);
        if (layerBox) QCOMPARE(boxes[0].text, QStringLiteral("Error de la base de datos"));
        QCOMPARE(boxes.last().title, title);
        QCOMPARE(boxes.last().text, "Error al guardar movimiento. " + dbText);
        QVERIFY(dbText.contains("Duplicate"));
        QCOMPARE(boxes.last().buttons, rt::Buttons::OK);
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(count("marca"), QStringLiteral("0"));
        // If the failure had left the transaction open, this commit would store ids 1 and 2; the
        // count stays 0 because the rollback had already ended it.
        rt::sqlca().commit();
        QCOMPARE(count("marca"), QStringLiteral("0"));   // nothing of the save remains
    }

    void saveTestsAndRollsBackTheTransactionItWasGiven()
    {
        // A second workstation's save: sqlca's own failures and work are not its own.
        rt::Transaction other;
        QVERIFY(db_->connect(other));
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (7)"), 0);
        app::Save save(other);
        QCOMPARE(other.execute("INSERT INTO marca (id) VALUES (1)"), 0);
        // This error belongs to sqlca. The next ok still passes because the save reads the code of
        // the transaction it was given.
        QVERIFY(rt::sqlca().execute("INSERT INTO tabla_que_no_existe (id) VALUES (1)") < 0);
        QVERIFY(save.ok("Error al guardar item. "));
        QVERIFY(other.execute("INSERT INTO marca (id) VALUES (1)") < 0);
        const QString dbText = other.sqlErrText();
        QVERIFY(!save.ok("Error al guardar item. "));
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, "Error al guardar item. " + dbText);
        QCOMPARE(other.commit(), 0);
        QCOMPARE(rt::sqlca().commit(), 0);
        // Id 1 went with the rollback of the other transaction, while id 7, pending on sqlca all
        // along, survived it and was committed.
        QCOMPARE(db_->rows("SELECT id FROM marca"), QList<QStringList>{{"7"}});
        other.disconnect();
    }

    // updated judges the result passed in, not the transaction's code: 1 passes and -1 fails
    // although no statement ran. The call to fail afterwards shows that its text also appears on a
    // save that has already failed.
    void failedUpdateCountsAsAFailure()
    {
        app::Save save;
        QVERIFY(save.updated(1, "Error al grabar. "));
        QVERIFY(!save.updated(-1, "Error al grabar. "));
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QVERIFY(rt::test::shownBoxes()[0].text.startsWith("Error al grabar. "));
        save.fail("Error al generar comprobante");
        QCOMPARE(rt::test::shownBoxes().constLast().text, QStringLiteral("Error al generar comprobante"));
    }

    void successCommitsClosesAndThenTellsTheUser()
    {
        w_barra_progreso::open();
        app::Save save;
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (9)"), 0);
        QVERIFY(save.ok("Error al guardar item. "));
        // Starts as true so that the check below also fails if no box is ever shown.
        bool progressOpen = true;
        QString committed;
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            progressOpen = w_barra_progreso::instance() != nullptr;
            committed = count("marca");   // another connection sees it: committed
        });
        QVERIFY(save.finish("Grabación Ok"));
        rt::test::setMessageBoxObserver(nullptr);
        QVERIFY(!progressOpen);
        QCOMPARE(committed, QStringLiteral("1"));
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Sistema"));
        QCOMPARE(boxes[0].text, QStringLiteral("Grabación Ok"));
    }

    // The server discards the open transaction of a killed session, so the insert is lost and only
    // the commit's own result reveals it. Without that test the user would be told that the
    // purchase was stored.
    void failedCommitIsAFailureOfTheSave()
    {
        w_barra_progreso::open();
        app::Save save;
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (3)"), 0);
        QVERIFY(save.ok("Error al guardar item. "));
        QVERIFY(killSqlca());   // the server closes the connection before the commit
        QVERIFY(!save.finish("Compra guardada exitosamente"));
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);   // never the success message
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.startsWith("Error al confirmar los cambios. "), qPrintable(boxes[0].text));
        // The text must be longer than its fixed beginning, which shows that the database's error
        // was appended.
        QVERIFY(boxes[0].text.size() > QStringLiteral("Error al confirmar los cambios. ").size());
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(count("marca"), QStringLiteral("0"));
    }

    // The reload runs after the commit, so it reads the stored rows, and before the progress
    // window closes, so the user does not see the old list in between. The success box comes last.
    void finishReloadsThenClosesThenTellsTheUser()
    {
        w_barra_progreso::open();
        app::Save save;
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (4)"), 0);
        QStringList order;
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox& b) {
            order << QStringLiteral("box %1, progress %2").arg(b.text, w_barra_progreso::instance() ? "open" : "closed");
        });
        QVERIFY(save.finish("Grabación Ok", [&] {
            order << QStringLiteral("reload, progress %1, stored %2")
                         .arg(w_barra_progreso::instance() ? "open" : "closed", count("marca"));
        }));
        rt::test::setMessageBoxObserver(nullptr);
        QCOMPARE(order, (QStringList{"reload, progress open, stored 1", "box Grabación Ok, progress closed"}));
    }

    void checkFailsWithTheWindowsTextAloneUnderItsTitle_data()
    {
        QTest::addColumn<bool>("byCode");   // the transaction's code, or the step's own result
        QTest::addColumn<QString>("title");  // "" for the save's own
        QTest::addColumn<QString>("shownTitle");
        QTest::newRow("the code, the save's title") << true << "" << "Error";
        QTest::newRow("the code, a title of its own") << true << "Atención" << "Atención";
        QTest::newRow("a result, a title of its own") << false << "Atención" << "Atención";
    }
    // Unlike ok, check and checkCode show the window's text without the database's error after it.
    // An empty title falls back to the save's own, "Error" by default.
    void checkFailsWithTheWindowsTextAloneUnderItsTitle()
    {
        QFETCH(bool, byCode);
        QFETCH(QString, title);
        QFETCH(QString, shownTitle);
        w_barra_progreso::open();
        app::Save save;
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (5)"), 0);
        QVERIFY(save.checkCode("Error al guardar productos", title));
        QVERIFY(save.check(true, "Error al guardar productos", title));
        QVERIFY(rt::test::shownBoxes().isEmpty());
        bool failedNow;
        if (byCode) {
            QVERIFY(rt::sqlca().execute("INSERT INTO marca (id) VALUES (5)") < 0);
            failedNow = !save.checkCode("Error al guardar productos", title);
        } else {
            // No statement failed here, yet a false result alone rolls the save back: the pending
            // id 5 is gone at the end.
            failedNow = !save.check(false, "Error al guardar productos", title);
        }
        QVERIFY(failedNow);
        QVERIFY(save.failed());
        QCOMPARE(boxTexts(), QStringList{shownTitle + ": Error al guardar productos"});
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(count("marca"), QStringLiteral("0"));
    }

    // Meant for a step that has already given its message through showMessage: fail without a text
    // adds no second box and only releases the held one after the rollback.
    void failWithoutATextRollsBackAndShowsOnlyTheHeldBoxes()
    {
        w_barra_progreso::open();
        app::Save save;
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (6)"), 0);
        app::showMessage("Atención", "Ninguna fila");   // held while the transaction is open
        QVERIFY(rt::test::shownBoxes().isEmpty());
        save.fail();
        QVERIFY(save.failed());
        QCOMPARE(boxTexts(), QStringList{"Atención: Ninguna fila"});
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(count("marca"), QStringLiteral("0"));
    }

    // When the connection dies at the commit, the save connects again and reloads first, so the
    // lists show what is stored by the time the user reads the failure.
    void aCommitLostWithTheConnectionReloadsOnANewOneBeforeTheFailure()
    {
        w_barra_progreso::open();
        const qint64 before = connectionId();
        app::Save save;
        QStringList order;
        save.setReloadOnLostCommit([&] {
            QList<rt::Value> row;
            rt::sqlca().selectInto("SELECT COUNT(*) FROM marca", {}, &row);
            order << QStringLiteral("reload on a new connection %1, read %2")
                         .arg(connectionId() != before ? "yes" : "no")
                         .arg(row.value(0).toString());
        });
        QCOMPARE(rt::sqlca().execute("INSERT INTO marca (id) VALUES (8)"), 0);
        // The reload's SELECT may open a transaction on the new connection. None may still be open
        // in this database when the box starts waiting for the user.
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            order << QStringLiteral("box, transactions open %1")
                         .arg(db_->freshTransactionCount(QStringLiteral(
                             "JOIN information_schema.processlist p ON p.ID = t.trx_mysql_thread_id WHERE p.DB = '%1'")
                                                             .arg(db_->name())));
        });
        QVERIFY(killSqlca());
        // The callback of finish belongs to success only; its text must be absent from the order
        // checked below.
        QVERIFY(!save.finish("Grabación Ok", [&] { order << "the success's reload"; }));
        rt::test::setMessageBoxObserver(nullptr);
        QCOMPARE(order, (QStringList{"reload on a new connection yes, read 0", "box, transactions open 0"}));
        QVERIFY(save.failed());
        QVERIFY(rt::sqlca().isConnected());
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.startsWith("Error al confirmar los cambios. "), qPrintable(boxes[0].text));
        QVERIFY(!w_barra_progreso::instance());
    }

    // --- questions and messages ---------------------------------------------------

    void questionsHaveTheirTitleAndDefaultButton_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("defaultButton");
        // Default 2 is "No", used for the two questions about deleting and setting stock to zero,
        // so pressing Enter without reading changes nothing. The other four default to "Yes".
        QTest::newRow("deletion") << int(app::Question::Delete) << "Atención" << 2;
        QTest::newRow("stock to zero") << int(app::Question::StockToZero) << "Atención" << 2;
        QTest::newRow("document in progress") << int(app::Question::CancelDocument) << "Atención" << 1;
        QTest::newRow("stock shortage") << int(app::Question::StockShortage) << "Atención" << 1;
        QTest::newRow("supplier link deletion") << int(app::Question::DeleteSupplierLink) << "Sistema" << 1;
        QTest::newRow("link change") << int(app::Question::ChangeLink) << "Atención" << 1;
    }
    void questionsHaveTheirTitleAndDefaultButton()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(int, defaultButton);
        const auto k = app::Question(kind);
        // Unattended: the default button answers.
        QCOMPARE(app::ask(k, "¿Desea continuar?"), defaultButton == 1);
        rt::test::queueAnswer(1);
        QVERIFY(app::ask(k, "¿Desea continuar?"));
        rt::test::queueAnswer(2);
        QVERIFY(!app::ask(k, "¿Desea continuar?"));
        for (const auto& b : rt::test::shownBoxes()) {
            QCOMPARE(b.title, title);
            QCOMPARE(b.icon, rt::Icon::Question);
            QCOMPARE(b.buttons, rt::Buttons::YesNo);
            QCOMPARE(b.defaultButton, defaultButton);
        }
    }

    // With no save in progress the boxes are shown at once, not held, and each helper supplies its
    // own title.
    void messagesHaveOneOkButton()
    {
        app::showError("Error al guardar item. ");
        app::showWarning("paso");
        app::showSuccess("Grabación Ok");
        const auto b = rt::test::shownBoxes();
        QCOMPARE(b.size(), 3);
        QCOMPARE(b[0].title, QStringLiteral("Error"));
        QCOMPARE(b[1].title, QStringLiteral("Atención"));
        QCOMPARE(b[2].title, QStringLiteral("Sistema"));
        for (const auto& box : b) QCOMPARE(box.buttons, rt::Buttons::OK);
    }
};

// The test class is declared in this source file, so the moc code generated for its Q_OBJECT has
// to be included after it.
QTEST_MAIN(TestConventions)
#include "tst_app_conventions.moc"
