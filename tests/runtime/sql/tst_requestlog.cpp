// The record of what a transaction object sends: every request in order,
// statements with their texts and bound values, for one object among others;
// and a replay of the record reaching the same rows.
#include "runtime/sql/requestlog.h"
#include "runtime/sql/transaction.h"
#include "tests/support/testdb.h"

#include <QTest>

using rt::Request;
using rt::Value;

// Installs a recorder for the requests of transaction objects, keeps those of one object out of
// two, and checks their order, texts and bound values. The kept list is then run against the
// emptied table through a third object, which has to leave the same committed row. The recorder is
// told which object sent a request, so picking the right one is its own work. It is set after the
// other object connects and before the watched one does, so the record starts with the watched
// connection.
class TestRequestLog : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TestDatabase> db;

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        db = std::make_unique<testsupport::TestDatabase>(QStringLiteral("requestlog"));
        QVERIFY(db->isValid());
        QVERIFY(db->exec("CREATE TABLE rl (id INT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB;"));
    }

    void everyRequestOfOneObjectInOrderWithItsValues()
    {
        rt::Transaction watched, other;
        QVERIFY(db->connect(other));
        QList<Request> seen;
        rt::setRequestLog([&](const rt::Transaction& t, const Request& r) {
            if (&t == &watched) seen << r;
        });
        QVERIFY(db->connect(watched));
        QCOMPARE(watched.execute("INSERT INTO rl (id, name) VALUES (?, ?)", {Value(1), Value(QStringLiteral("uno"))}), 0);
        QCOMPARE(other.execute("INSERT INTO rl (id, name) VALUES (?, ?)", {Value(2), Value(QStringLiteral("dos"))}), 0);
        QList<Value> row;
        QCOMPARE(watched.selectInto("SELECT name FROM rl WHERE id = ?", {Value(1)}, &row), 0);
        QCOMPARE(watched.commit(), 0);
        QCOMPARE(watched.openCursor("SELECT id FROM rl WHERE id >= ?", {Value(0)}), 0);
        // Closing the cursor adds nothing to the record: the expected list goes straight from the
        // cursor's SELECT to the rollback.
        watched.closeCursor();
        QCOMPARE(watched.rollback(), 0);
        rt::setRequestLog(nullptr);
        QCOMPARE(watched.execute("DELETE FROM rl WHERE id = 99"), 100);   // not recorded any more
        // Releases the uncommitted row 2, whose lock would hold up the DELETE of all rows below.
        other.rollback();

        QStringList kinds;
        for (const Request& r : seen)
            kinds << (r.kind == Request::Kind::Connect    ? QStringLiteral("connect")
                      : r.kind == Request::Kind::Commit   ? QStringLiteral("commit")
                      : r.kind == Request::Kind::Rollback ? QStringLiteral("rollback")
                                                          : r.sql);
        QCOMPARE(kinds, (QStringList{"connect", "INSERT INTO rl (id, name) VALUES (?, ?)",
                                     "SELECT name FROM rl WHERE id = ?", "commit", "SELECT id FROM rl WHERE id >= ?",
                                     "rollback"}));
        QCOMPARE(seen[1].params, (QList<Value>{Value(1), Value(QStringLiteral("uno"))}));
        QCOMPARE(seen[2].params, QList<Value>{Value(1)});

        // Replayed elsewhere, the record writes the same row.
        QVERIFY(db->exec("DELETE FROM rl;"));
        rt::Transaction replay;
        // Only fills in the connection settings; the connection itself is opened by the first
        // recorded request.
        db->configure(replay);
        for (const Request& r : seen) {
            // The SELECTs of the record go through execute() too. For a statement 0 and 100 both
            // pass, and only a negative code is a failure.
            if (r.kind == Request::Kind::Connect) QCOMPARE(replay.connect(), 0);
            else if (r.kind == Request::Kind::Commit) QCOMPARE(replay.commit(), 0);
            else if (r.kind == Request::Kind::Rollback) QCOMPARE(replay.rollback(), 0);
            else QVERIFY(replay.execute(r.sql, r.params) >= 0);
        }
        QCOMPARE(db->rows("SELECT id, name FROM rl"), (QList<QStringList>{{"1", "uno"}}));
        watched.disconnect();
        other.disconnect();
        replay.disconnect();
    }
};

QTEST_GUILESS_MAIN(TestRequestLog)
#include "tst_requestlog.moc"
