// The transaction object against a server of the test's own, which the
// tests freeze: a server that stops answering gives a failure within the
// connection's limits, whatever the data source says; and a server that
// rolls the whole transaction back on a lock wait timeout.
#include "runtime/sql/transaction.h"
#include "tests/support/privateserver.h"
#include "tests/support/testdb.h"

#include <QElapsedTimer>
#include <QTest>

using rt::Transaction;
using rt::Value;
using testsupport::PrivateServer;

class TestTransactionServer : public QObject {
    Q_OBJECT

    PrivateServer server;

    bool connect(Transaction& t)
    {
        t.dbms = QStringLiteral("ODBC");
        t.database = server.dsn();
        t.userId = server.user();
        t.dbPass = server.password();
        return t.connect() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        QVERIFY(server.start(QStringLiteral("t_transaction_server"), QStringLiteral("--innodb-rollback-on-timeout")));
        // A data source that would let a read wait a minute.
        QVERIFY(server.useDataSource(60));
        QVERIFY(server.exec(QStringLiteral("CREATE TABLE tt (id INT PRIMARY KEY, qty INT) ENGINE=InnoDB;"
                                           "INSERT INTO tt VALUES (1, 10), (2, 20);")));
    }
    void cleanupTestCase() { server.stop(); }

    void frozenServerFailsWithinTheLimits()
    {
        Transaction t;
        QVERIFY(connect(t));
        QCOMPARE(t.execute("UPDATE tt SET qty = 11 WHERE id = 1"), 0);
        QVERIFY(server.freeze());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(t.execute("UPDATE tt SET qty = 21 WHERE id = 2"), -1);
        const qint64 statement = clock.elapsed();
        QCOMPARE(t.sqlDbCode(), Transaction::kLostConnection);
        QVERIFY(t.transactionAborted());
        clock.restart();
        QVERIFY(t.connect() < 0);
        const qint64 connect = clock.elapsed();
        QVERIFY(server.thaw());
        qInfo("statement failed after %lld ms, connect after %lld ms", statement, connect);
        QVERIFY2(statement < (Transaction::kReadSeconds + 5) * 1000, qPrintable(QString::number(statement)));
        QVERIFY2(connect < (Transaction::kConnectSeconds + 5) * 1000, qPrintable(QString::number(connect)));
        // Back: the update before the freeze is not there, the next one is.
        QCOMPARE(t.connect(), 0);
        QCOMPARE(t.commit(), -1);
        t.rollback();
        QCOMPARE(t.execute("UPDATE tt SET qty = 12 WHERE id = 1"), 0);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(server.scalar("SELECT GROUP_CONCAT(qty ORDER BY id) FROM tt"), QStringLiteral("12,20"));
    }

    // This server rolls the whole transaction back on a lock wait timeout:
    // the transaction object then sends nothing more until the rollback.
    void lockWaitTimeoutEndsTheTransactionOnSuchAServer()
    {
        Transaction other, t;
        QVERIFY(connect(other) && connect(t));
        QCOMPARE(other.execute("UPDATE tt SET qty = 0 WHERE id = 2"), 0);
        t.setLockWaitTimeout(1);
        QCOMPARE(t.execute("UPDATE tt SET qty = 13 WHERE id = 1"), 0);
        QCOMPARE(t.execute("UPDATE tt SET qty = 23 WHERE id = 2"), -1);
        QCOMPARE(t.sqlDbCode(), Transaction::kLockWaitTimeout);
        QVERIFY(t.transactionAborted());
        const qint64 sent = t.statementCount();
        QCOMPARE(t.execute("UPDATE tt SET qty = 14 WHERE id = 1"), -1);
        QCOMPARE(t.sqlDbCode(), Transaction::kLockWaitTimeout);
        QCOMPARE(t.commit(), -1);
        QCOMPARE(t.statementCount(), sent);
        other.rollback();
        t.rollback();
        QCOMPARE(server.scalar("SELECT GROUP_CONCAT(qty ORDER BY id) FROM tt"), QStringLiteral("12,20"));
    }
};

QTEST_GUILESS_MAIN(TestTransactionServer)
#include "tst_transaction_server.moc"
