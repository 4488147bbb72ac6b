// The transaction object against a real MariaDB server through ODBC.
#include "runtime/sql/transaction.h"
#include "tests/support/testdb.h"

#include <QElapsedTimer>
#include <QTest>
#include <thread>

using rt::Decimal;
using rt::Transaction;
using rt::Value;
using testsupport::TestDatabase;

// Runs the transaction object against a live server and checks its return codes, error texts,
// bound and read values, batches, cursors and the ways a transaction ends. Before each test and
// each data row, init() rebuilds table tt with two known rows, so a test may leave committed
// changes behind. Results are also read through db, whose session sees only committed work, which
// is how the tests tell a stored change from a pending one. The codes follow one pattern: 0 for
// success, 100 for no row, negative for failure, with the server's own number in sqlDbCode().
class TestTransaction : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;

    // The condition goes into the SQL as it stands; without one, the whole table is counted. Rows
    // that an open transaction has inserted are left out until its commit.
    int count(const QString& where = QStringLiteral("1=1"))
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM tt WHERE ") + where).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        db = std::make_unique<TestDatabase>(QStringLiteral("transaction"));
        QVERIFY(db->isValid());
    }

    void init()
    {
        // Leaves row 1 as uno, 1.50, 10 and row 2 as dos, 2.25, 0, with price, d and ratio null;
        // rows that a test adds without an id are numbered from 3 on. The procedure body holds a
        // semicolon of its own, hence the change of delimiter around it.
        QVERIFY(db->exec(QStringLiteral(
            "DROP TABLE IF EXISTS tt;"
            "CREATE TABLE tt (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(60) NOT NULL DEFAULT '',"
            " amount DECIMAL(18,2), qty INT, price DOUBLE, d DATE, ratio DECIMAL(18,4))"
            " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;"
            "INSERT INTO tt (name, amount, qty) VALUES ('uno', 1.50, 10), ('dos', 2.25, 0);"
            "DROP PROCEDURE IF EXISTS p_touch;\n"
            "DELIMITER //\n"
            "CREATE PROCEDURE p_touch(IN n INT) BEGIN UPDATE tt SET qty = qty + n WHERE id = 1; END//\n"
            "DELIMITER ;\n")));
    }

    // The object knows of its own insert at once through sqlNRows(), while count() finds the row
    // only after the commit. The second insert opens a new transaction, so the rollback cannot
    // reach the first one.
    void commitIsSeenAndRollbackIsNot()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QCOMPARE(t.execute("INSERT INTO tt (name) VALUES (?)", {QString("tres")}), 0);
        QCOMPARE(t.sqlNRows(), 1);
        QCOMPARE(count("name='tres'"), 0);     // not committed yet
        QCOMPARE(t.commit(), 0);
        QCOMPARE(count("name='tres'"), 1);
        QCOMPARE(t.execute("INSERT INTO tt (name) VALUES (?)", {QString("cuatro")}), 0);
        QCOMPARE(t.rollback(), 0);
        QCOMPARE(count("name='cuatro'"), 0);
        t.disconnect();
    }

    // disconnect() commits the open transaction, unlike connect() on a connected object, which
    // discards the pending work, as connectingAConnectedObjectReplacesTheConnection shows.
    void disconnectCommits()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QCOMPARE(t.execute("UPDATE tt SET qty = ? WHERE id = ?", {77, 1}), 0);
        QCOMPARE(t.disconnect(), 0);
        QVERIFY(!t.isConnected());
        QCOMPARE(db->scalar("SELECT qty FROM tt WHERE id = 1"), QString("77"));
    }

    void selectIntoWithAndWithoutRow()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        // The list starts with one item although the query has two columns, so the unchanged size
        // and text show that a read without a row does not touch it. The next read replaces the
        // content and brings the size to 4.
        QList<Value> into{Value(QString("antes"))};
        QCOMPARE(t.selectInto("SELECT name, amount FROM tt WHERE id = ?", {999}, &into), 100);
        QCOMPARE(into.size(), 1);
        QCOMPARE(into[0].toString(), QString("antes"));   // unchanged
        QCOMPARE(t.selectInto("SELECT name, amount, qty, d FROM tt WHERE id = ?", {1}, &into), 0);
        QCOMPARE(into.size(), 4);
        QCOMPARE(into[0].toString(), QString("uno"));
        QCOMPARE(into[1].type(), rt::Type::Decimal);
        QCOMPARE(into[1].toDecimal().toString(), QString("1.50"));
        QCOMPARE(into[2].toInt(), 10);
        QVERIFY(into[3].isNull());
    }

    void syntaxErrorGivesNegativeCodeAndServerText()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QVERIFY(t.execute("UPDAT tt SET qty = 1") < 0);
        QCOMPARE(t.sqlDbCode(), 1064);
        QVERIFY2(t.sqlErrText().contains("SQL syntax"), qPrintable(t.sqlErrText()));
        QVERIFY(t.selectInto("SELECT nope FROM tt", {}, nullptr) < 0);
        QCOMPARE(t.sqlDbCode(), 1054);
        // The connection stays usable after a failed statement.
        QCOMPARE(t.selectInto("SELECT 1", {}, nullptr), 0);
    }

    // A statement's first run on a connection and its later (prepared) runs
    // read and report the same.
    void everyRunOfAStatementReadsTheSame_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QList<Value>>("params");
        QTest::newRow("with a parameter") << QString("SELECT name, amount, qty, d, price FROM tt WHERE id = ?")
                                          << QList<Value>{Value(1)};
        QTest::newRow("without parameters") << QString("SELECT name, amount, qty, d, price FROM tt WHERE id = 1")
                                            << QList<Value>{};
        QTest::newRow("aggregate") << QString("SELECT sum ( amount ), max(name), count(*) FROM tt WHERE qty >= ?")
                                   << QList<Value>{Value(0)};
    }
    void everyRunOfAStatementReadsTheSame()
    {
        QFETCH(QString, sql);
        QFETCH(QList<Value>, params);
        Transaction t;
        QVERIFY(db->connect(t));
        QList<Value> first;
        QCOMPARE(t.selectInto(sql, params, &first), 0);
        // The first run is the reference for the other two. Types are compared besides texts,
        // because a number read as a string could still show the same text.
        for (int run = 2; run <= 3; ++run) {
            QList<Value> again;
            QCOMPARE(t.selectInto(sql, params, &again), 0);
            QCOMPARE(again.size(), first.size());
            for (qsizetype i = 0; i < first.size(); ++i) {
                QCOMPARE(again[i].type(), first[i].type());
                QCOMPARE(again[i].toString(), first[i].toString());
            }
        }
    }

    // The same SQL text is used throughout, so each good run follows a failed one of the same
    // statement. Three rounds cover the first run on the connection and the later prepared ones.
    // The good rows take ids 101, 102 and 103, since all of them stay in one open transaction and
    // a fixed id would collide in the second round.
    void aFailedRunLeavesTheStatementUsable()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        const QString insert = QStringLiteral("INSERT INTO tt (id, name) VALUES (?, ?)");
        for (int run = 1; run <= 3; ++run) {
            QVERIFY(t.execute(insert, {1, QString("repetida")}) < 0);   // the key exists
            QCOMPARE(t.sqlDbCode(), 1062);
            QCOMPARE(t.execute(insert, {100 + run, QString("nueva")}), 0);
            QCOMPARE(t.sqlNRows(), 1);
        }
        t.rollback();
    }

    // A prepared query is checked by the server against the schema without running it.
    void prepareChecksTheQueryAgainstTheSchema()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QList<rt::ColumnInfo> cols;
        QCOMPARE(t.prepare("SELECT id, name, amount FROM tt WHERE qty > ?", &cols), 0);
        QCOMPARE(cols.size(), 3);
        QCOMPARE(cols[1].name, QString("name"));
        QCOMPARE(cols[2].type, rt::Type::Decimal);
        QVERIFY(t.prepare("SELECT id, nosuchcolumn FROM tt", &cols) < 0);
        QCOMPARE(t.sqlDbCode(), 1054);
        QVERIFY2(t.sqlErrText().contains("nosuchcolumn"), qPrintable(t.sqlErrText()));
        QVERIFY(t.prepare("SELECT id FROM nosuchtable") < 0);
        QCOMPARE(t.sqlDbCode(), 1146);
        // A prepared statement runs afterwards as any other.
        QList<Value> r;
        QCOMPARE(t.prepare("SELECT name FROM tt WHERE id = ?"), 0);
        QCOMPARE(t.selectInto("SELECT name FROM tt WHERE id = ?", {2}, &r), 0);
        QCOMPARE(r[0].toString(), QString("dos"));
    }

    void updateMatchingNoRowIsNotAFailure()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QCOMPARE(t.execute("UPDATE tt SET qty = 5 WHERE id = ?", {12345}), 100);
        QCOMPARE(t.sqlNRows(), 0);
        QCOMPARE(t.execute("DELETE FROM tt WHERE id = ?", {12345}), 100);
    }

    // Row 2 has amount 2.25 and qty 0. The division gives NULL and the update still returns 0,
    // because the session's strict mode goes without ERROR_FOR_DIVISION_BY_ZERO; with that mode
    // added the statement would be refused. The second query makes sure of a real null, as
    // scalar() shows one as the text NULL.
    void divisionByZeroStoresNull()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QCOMPARE(t.execute("UPDATE tt SET ratio = amount / qty WHERE id = ?", {2}), 0);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(db->scalar("SELECT ratio FROM tt WHERE id = 2"), QString("NULL"));
        QCOMPARE(db->scalar("SELECT ratio IS NULL FROM tt WHERE id = 2"), QString("1"));
    }

    // The column name holds 60 characters, so 100 are refused, and abc is no number for qty. Id 1
    // already exists, and INSERT IGNORE turns that error into a warning with no row stored, which
    // execute() still reports as a failure. The commit at the end would make a row stored by
    // mistake visible to count().
    void refusedInsertIsAFailure()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        // Strict mode: a text that does not fit is refused, and nothing is stored.
        QVERIFY(t.execute("INSERT INTO tt (name) VALUES (?)", {QString(100, u'x')}) < 0);
        QVERIFY(t.execute("INSERT INTO tt (name, qty) VALUES (?, ?)", {QString("x"), QString("abc")}) < 0);
        // An insert the server turns into a warning stores nothing: still a failure.
        QVERIFY(t.execute("INSERT IGNORE INTO tt (id, name) VALUES (?, ?)", {1, QString("otra vez")}) < 0);
        QVERIFY(!t.sqlErrText().isEmpty());
        // An INSERT ... SELECT that finds no row is no failure.
        QVERIFY(t.execute("INSERT INTO tt (name) SELECT name FROM tt WHERE id = ?", {999}) >= 0);
        t.commit();
        QCOMPARE(count(), 2);
    }

    // ---- one statement for many parameter sets ----------------------------------------------

    // The rows as the server holds them, as text.
    QList<QStringList> rowsOf(const QString& where)
    {
        // IFNULL makes a null readable as text, so whole rows can be compared as strings. The id
        // orders the rows but is not selected, because the same sets stored twice get different
        // ids.
        return db->rows(QStringLiteral("SELECT name, IFNULL(amount, 'NULL'), IFNULL(qty, 'NULL'), IFNULL(price, 'NULL'), "
                                       "IFNULL(d, 'NULL'), IFNULL(ratio, 'NULL') FROM tt WHERE ")
                        + where + QStringLiteral(" ORDER BY id"));
    }

    // The sets are stored twice, first as a batch and then one by one, and both results are read
    // back as text after a commit. In between, the batch's rows are deleted, so that the second
    // reading holds only the rows of the single runs.
    void batchStoresEverySetAsExecuteWould()
    {
        // Every kind, nulls among them, and columns whose items differ in
        // kind (a whole number among decimals, a text among numbers).
        const QList<QList<Value>> sets = {
            {QString("lote ñandú"), Decimal::parse(u"1.50").value(), 3, 2.5, QDate(2026, 1, 31), Decimal::parse(u"0.1234").value()},
            {QString(""), Value(), Value(), Value(), Value(), Value()},
            {QString("O'Brien \\ \"x\""), 7, QString("12"), 1e-3, QDate(2024, 2, 29), 2},
            {QString("último"), Decimal::parse(u"-0.05").value(), true, -4.0, QDate(1999, 12, 31), Decimal::parse(u"3.5").value()},
        };
        const QString insert = QStringLiteral("INSERT INTO tt (name, amount, qty, price, d, ratio) VALUES (?, ?, ?, ?, ?, ?)");
        Transaction t;
        QVERIFY(db->connect(t));
        QCOMPARE(t.executeBatch(insert, sets), 0);
        QCOMPARE(t.sqlNRows(), qint64(sets.size()));
        QCOMPARE(t.commit(), 0);
        const QList<QStringList> batched = rowsOf(QStringLiteral("id > 2"));
        QVERIFY(db->exec(QStringLiteral("DELETE FROM tt WHERE id > 2")));
        for (const QList<Value>& s : sets) QCOMPARE(t.execute(insert, s), 0);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(batched, rowsOf(QStringLiteral("id > 2")));
        QCOMPARE(batched.size(), sets.size());
        // An UPDATE: the rows the sets changed together; none changed is 100.
        const QString update = QStringLiteral("UPDATE tt SET qty = ? WHERE name = ?");
        // uno and dos match one row each and nadie none, so the count over the whole batch is 2
        // and the result 0. The result is 100 when no set changes a row, as in the next batch.
        QCOMPARE(t.executeBatch(update, {{5, QString("uno")}, {6, QString("nadie")}, {7, QString("dos")}}), 0);
        QCOMPARE(t.sqlNRows(), 2);
        QCOMPARE(t.executeBatch(update, {{5, QString("nadie")}, {6, QString("tampoco")}}), 100);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(db->scalar("SELECT GROUP_CONCAT(qty ORDER BY id) FROM tt WHERE id <= 2"), QString("5,7"));
        // No set at all runs nothing; one set runs as execute() does.
        QCOMPARE(t.executeBatch(insert, {}), 0);
        QCOMPARE(t.executeBatch(QStringLiteral("INSERT INTO tt (name) VALUES (?)"), {{QString("solo")}}), 0);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(count("name = 'solo'"), 1);
    }

    // Every row starts with a set that could be stored, so a batch that ran in part would have
    // something to leave behind. In the INSERT IGNORE case the server gives only a warning, as id
    // 2 exists; in the last one the second set has one value for two markers.
    void batchThatFailsIsAFailureAndRollsBackWhole_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QList<QList<Value>>>("sets");
        QTest::newRow("a text too long in the middle")
            << "INSERT INTO tt (name) VALUES (?)"
            << QList<QList<Value>>{{QString("a")}, {QString(100, u'x')}, {QString("c")}};
        QTest::newRow("a key already stored")
            << "INSERT INTO tt (id, name) VALUES (?, ?)"
            << QList<QList<Value>>{{10, QString("a")}, {1, QString("b")}, {11, QString("c")}};
        QTest::newRow("a row the server ignores")
            << "INSERT IGNORE INTO tt (id, name) VALUES (?, ?)"
            << QList<QList<Value>>{{10, QString("a")}, {2, QString("b")}};
        QTest::newRow("a text for a number")
            << "INSERT INTO tt (name, qty) VALUES (?, ?)"
            << QList<QList<Value>>{{QString("a"), 1}, {QString("b"), QString("abc")}};
        QTest::newRow("sets of different sizes")
            << "INSERT INTO tt (name, qty) VALUES (?, ?)"
            << QList<QList<Value>>{{QString("a"), 1}, {QString("b")}};
    }
    void batchThatFailsIsAFailureAndRollsBackWhole()
    {
        QFETCH(QString, sql);
        QFETCH(QList<QList<Value>>, sets);
        Transaction t;
        QVERIFY(db->connect(t));
        // This insert shares the transaction with the batch that fails. After the rollback the
        // count is back to the two rows of init(), so neither this row nor a set of the batch has
        // survived.
        QVERIFY(t.execute("INSERT INTO tt (name) VALUES (?)", {QString("antes")}) == 0);
        QVERIFY(t.executeBatch(sql, sets) < 0);
        QVERIFY(!t.sqlErrText().isEmpty());
        QCOMPARE(t.rollback(), 0);
        QCOMPARE(count(), 2);
        // The connection goes on.
        QCOMPARE(t.executeBatch("INSERT INTO tt (name) VALUES (?)", {{QString("x")}, {QString("y")}}), 0);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(count(), 4);
    }

    void batchReachesTheServerAsOneRequest()
    {
        // The server's count of the client's requests, on the batch's own
        // connection: a batch of 200 sets against 200 runs of execute().
        Transaction t;
        QVERIFY(db->connect(t));
        // Each reading is itself a request and adds to the count it reads, so the sums below
        // subtract the readings. value(0) gives a default Value, and does not read past the end,
        // when no row came back.
        const auto requests = [&t] {
            QList<Value> r;
            t.selectInto("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'QUESTIONS'",
                         {}, &r);
            return r.value(0).toInt();
        };
        QList<QList<Value>> sets;
        for (int i = 0; i < 200; ++i) sets.append({QStringLiteral("n%1").arg(i), i});
        const QString insert = QStringLiteral("INSERT INTO tt (name, qty) VALUES (?, ?)");
        const qint64 before = requests();
        QCOMPARE(t.executeBatch(insert, sets), 0);
        // With 10 read before and the batch sent as one request, this reading is 12, and batch is
        // 12 - 10 - 1 = 1.
        const qint64 batch = requests() - before - 1;
        for (const QList<Value>& s : sets) QCOMPARE(t.execute(insert, s), 0);
        // Two readings have to come off here, the one above and this one: with the same numbers
        // the count is 12 + 200 + 1 = 213, and 213 - 10 - 1 - 2 = 200.
        const qint64 single = requests() - before - batch - 2;
        QCOMPARE(t.commit(), 0);
        QCOMPARE(count("name LIKE 'n%'"), 400);
        QCOMPARE(single, 200);
        QVERIFY2(batch <= 2, qPrintable(QString::number(batch)));
    }

    void decimalsRoundTripExactly_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("sum");
        QTest::newRow("cents") << "0.10" << "0.20" << "0.30";
        QTest::newRow("large") << "12345678901234.56" << "0" << "12345678901234.56";
        QTest::newRow("negative") << "-0.01" << "0.02" << "0.01";
    }
    void decimalsRoundTripExactly()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, sum);
        Transaction t;
        QVERIFY(db->connect(t));
        // The server adds the two bound decimals, so the sum is right only if both arrive with
        // their digits and sign. The DECIMAL(18,2) column then gives the result two decimals. The
        // large row adds 0 to show that 16 digits come through unrounded. The rows must hold texts
        // that parse() accepts, as its result is dereferenced directly.
        QCOMPARE(t.execute("UPDATE tt SET amount = ? + ? WHERE id = 1",
                           {*Decimal::parse(a), *Decimal::parse(b)}), 0);
        QList<Value> r;
        QCOMPARE(t.selectInto("SELECT amount FROM tt WHERE id = 1", {}, &r), 0);
        QCOMPARE(r[0].toDecimal().toString(), sum);
        t.rollback();
    }

    void spanishTextRoundTrips()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        const QString text = QString::fromUtf8("Año ñandú pingüino ¿Qué? ÁÉÍÓÚ");
        QCOMPARE(t.execute("INSERT INTO tt (name) VALUES (?)", {text}), 0);
        const qint64 id = t.lastInsertId();
        QVERIFY(id > 2);
        QList<Value> r;
        QCOMPARE(t.selectInto("SELECT name FROM tt WHERE id = ?", {id}, &r), 0);
        QCOMPARE(r[0].toString(), text);
        // The bound text has no stray characters: an exact comparison and LIKE match it.
        QCOMPARE(t.selectInto("SELECT COUNT(*) FROM tt WHERE name = ? AND name LIKE ?",
                              {text, QString::fromUtf8("%ñandú%")}, &r), 0);
        QCOMPARE(r[0].toInt(), 1);
        // The collation keeps ñ apart from n.
        QCOMPARE(t.selectInto("SELECT COUNT(*) FROM tt WHERE name LIKE ?", {QString("%nandu%")}, &r), 0);
        // In utf8mb4_spanish_ci ú equals u, so the ñ alone keeps %nandu% from matching ñandú.
        QCOMPARE(r[0].toInt(), 0);
        t.rollback();
    }

    void boundTextIsStoredAsItIs()
    {
        // Backslashes, tabs and line breaks, read back by another session.
        Transaction t;
        QVERIFY(db->connect(t));
        // In the literal a doubled backslash is one backslash, while \t and \n are a real tab and
        // line break. The backslash at the end matters: inside a quoted SQL text it would escape
        // the closing quote.
        const QString text = QString::fromUtf8("C:\\tmp\\nuevo\tcolumna\nlínea \\");
        QCOMPARE(t.execute("INSERT INTO tt (name) VALUES (?)", {text}), 0);
        const qint64 id = t.lastInsertId();
        QCOMPARE(t.commit(), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT name FROM tt WHERE id = %1").arg(id)), text);
    }

    void typesAndNullsBindAndRead()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QCOMPARE(t.execute("INSERT INTO tt (name, amount, qty, price, d) VALUES (?, ?, ?, ?, ?)",
                           {QString(""), Value(), Value(), 2.5, QDate(2026, 12, 24)}), 0);
        const qint64 id = t.lastInsertId();
        QList<Value> r;
        QCOMPARE(t.selectInto("SELECT name, amount, qty, price, d FROM tt WHERE id = ?", {id}, &r), 0);
        QCOMPARE(r[0].type(), rt::Type::String);
        QCOMPARE(r[0].toString(), QString(""));
        QVERIFY(r[1].isNull());
        QVERIFY(r[2].isNull());
        QCOMPARE(r[3].type(), rt::Type::Double);
        QCOMPARE(r[3].toDouble(), 2.5);
        QCOMPARE(r[4].toDate(), QDate(2026, 12, 24));
        t.rollback();
    }

    void dateTimesAndTimesBindAndRead()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        const QDateTime dt(QDate(2025, 7, 7), QTime(10, 30, 59));
        QList<Value> r;
        // The casts fix the type of each result, since a marker in a SELECT list has no column to
        // take one from. One second added to 10:30:59 gives 10:31:00, which shows that the server
        // took the bound value as a date and time with its seconds.
        QCOMPARE(t.selectInto("SELECT CAST(? AS DATETIME), TIMESTAMPADD(SECOND, 1, ?), CAST(? AS TIME), "
                              "CAST(NULL AS DATETIME), CAST(NULL AS TIME)",
                              {dt, dt, QTime(23, 5, 1)}, &r),
                 0);
        QCOMPARE(r[0].type(), rt::Type::DateTime);
        QCOMPARE(r[0].toDateTime(), dt);
        QCOMPARE(r[1].toDateTime(), QDateTime(QDate(2025, 7, 7), QTime(10, 31, 0)));
        QCOMPARE(r[2].type(), rt::Type::Time);
        QCOMPARE(r[2].toTime(), QTime(23, 5, 1));
        QVERIFY(r[3].isNull());
        QVERIFY(r[4].isNull());
    }

    // A CALL answers with a closing result of its own, which has to be dealt with before the
    // connection takes another statement. So a read follows the first call and an update the
    // second. Row 1 starts with qty 10, and 10 + 5 gives the 15 that is read inside the same
    // uncommitted transaction.
    void statementAfterCallRuns()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QCOMPARE(t.execute("CALL p_touch(?)", {5}), 0);
        QList<Value> r;
        QCOMPARE(t.selectInto("SELECT qty FROM tt WHERE id = 1", {}, &r), 0);
        QCOMPARE(r[0].toInt(), 15);
        QCOMPARE(t.execute("CALL p_touch(?)", {1}), 0);
        QCOMPARE(t.execute("UPDATE tt SET name = ? WHERE id = 1", {QString("tras")}), 0);
        t.rollback();
    }

    void cursorFetchesUntilNoRow()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QCOMPARE(t.openCursor("SELECT id, name FROM tt WHERE qty >= ? ORDER BY id", {0}), 0);
        QStringList names;
        QList<Value> row;
        // The loop stops at the end of the rows and at an error alike; the check of sqlCode()
        // after it tells the 100 of the one from the other. The updates change the very column the
        // cursor filters on, yet each row must come once.
        while (t.fetch(&row) == 0) {
            names << row[1].toString();
            // Other statements run while the cursor is open.
            QVERIFY(t.execute("UPDATE tt SET qty = qty + 1 WHERE id = ?", {row[0]}) >= 0);
        }
        QCOMPARE(t.sqlCode(), 100);
        QCOMPARE(names, QStringList({"uno", "dos"}));
        QCOMPARE(t.closeCursor(), 0);
        t.rollback();
    }

    // The statements kept for reuse are dropped when there are many of them;
    // the open cursor is not.
    void cursorStaysOpenWhileManyStatementsRun()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QCOMPARE(t.openCursor("SELECT name FROM tt ORDER BY id"), 0);
        QList<Value> row;
        // The texts run from SELECT 0 + ? to SELECT 199 + ?, so none can reuse the statement of
        // another, and with 1 bound the last gives 200. The cursor must then still stand before
        // its first row and deliver both rows before 100.
        for (int i = 0; i < 200; ++i) QCOMPARE(t.selectInto(QStringLiteral("SELECT %1 + ?").arg(i), {1}, &row), 0);
        QCOMPARE(row[0].toInt(), 200);
        QCOMPARE(t.fetch(&row), 0);
        QCOMPARE(row[0].toString(), QString("uno"));
        QCOMPARE(t.fetch(&row), 0);
        QCOMPARE(t.fetch(&row), 100);
        QCOMPARE(t.closeCursor(), 0);
    }

    void queryStreamsRows()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QList<QList<Value>> rows;
        QList<rt::ColumnInfo> cols;
        QCOMPARE(t.query("SELECT id, name, amount FROM tt ORDER BY id", {},
                         [&](QList<Value>&& r) { rows.append(std::move(r)); }, &cols), 0);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(cols.size(), 3);
        QCOMPARE(cols[2].type, rt::Type::Decimal);
        QCOMPARE(cols[2].scale, 2);
        QCOMPARE(t.query("SELECT id FROM tt WHERE id < 0", {}, nullptr), 100);
    }

    void queryReadsRowsInBlocksAsTheCursorReadsThem_data()
    {
        QTest::addColumn<QString>("columns");
        // Columns of bounded size are read a block of rows at a time; a
        // long text makes the query read item by item.
        QTest::newRow("bounded columns") << "id, name, amount, qty, price, d, dt, tm";
        QTest::newRow("with a long text") << "id, name, amount, notes";
    }
    void queryReadsRowsInBlocksAsTheCursorReadsThem()
    {
        QFETCH(QString, columns);
        QVERIFY(db->exec(QStringLiteral(
            "DROP TABLE IF EXISTS tb;"
            "CREATE TABLE tb (id INT PRIMARY KEY, name VARCHAR(20), amount DECIMAL(18,4), qty BIGINT, price DOUBLE,"
            " d DATE, dt DATETIME, tm TIME, notes TEXT) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;")));
        Transaction t;
        QVERIFY(db->connect(t));
        // More rows than a block holds; texts that fill their column with
        // characters of up to four bytes; nulls and empty texts.
        const QStringList names = {QString::fromUtf8("ñandú"), QString(20, QChar(0xF1)),
                                   QString::fromUtf8("😀").repeated(20), QString(), QString("")};
        for (int i = 1; i <= 600; ++i) {
            // i = 1 takes names[1], the twenty ñ, and i = 5 takes names[0]. The twenty emoji of
            // names[2] fill VARCHAR(20) although each takes two QChar units and four bytes of
            // UTF-8, so the column's length alone does not give the room its text needs.
            const QString name = names[i % names.size()];
            // The null QString is bound as a null Value, while the empty one stays a text. amount
            // is null in every seventh row and otherwise has 4 decimals: for i = 1, -123456789
            // stands for -12345.6789. qty starts at 10000000000, beyond 32 bits, and i / 8.0 is
            // exact in a double, so it can be compared for equality.
            QCOMPARE(t.execute("INSERT INTO tb VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               {i, name.isNull() ? Value() : Value(name),
                                i % 7 == 0 ? Value() : Value(Decimal::fromScaled(-123456789 * qint64(i), 4)),
                                qint64(i) * 10000000000LL, i / 8.0, QDate(2024, 1, 1).addDays(i),
                                QDateTime(QDate(2024, 3, 5), QTime(10, 30, i % 60)), QTime(i % 24, 15, 0),
                                QString(3000 + i, u'x')}),
                     0);
        }
        const QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM tb ORDER BY id");
        QList<QList<Value>> blocks, items, taken;
        QCOMPARE(t.query(sql, {}, [&](QList<Value>&& r) { blocks.append(std::move(r)); }), 0);
        QCOMPARE(t.sqlNRows(), 600);
        // A sink that takes the items and leaves the list (as the data store
        // does) reads the same rows.
        QCOMPARE(t.query(sql, {}, [&](QList<Value>&& r) {
                     // The items are moved out one by one, so r keeps its size but holds
                     // moved-from values. query() must not count on finding them intact when it
                     // goes on to the next row.
                     QList<Value> mine;
                     for (Value& v : r) mine.append(std::move(v));
                     taken.append(mine);
                 }),
                 0);
        QVERIFY(taken == blocks);
        QCOMPARE(t.openCursor(sql), 0);
        QList<Value> row;
        while (t.fetch(&row) == 0) items.append(row);
        t.closeCursor();
        QCOMPARE(blocks.size(), 600);
        QCOMPARE(items.size(), 600);
        for (int i = 0; i < 600; ++i)
            for (int c = 0; c < items[i].size(); ++c) {
                const Value& a = blocks[i][c];
                const Value& b = items[i][c];
                QVERIFY2(a.type() == b.type() && a == b,
                         qPrintable(QStringLiteral("row %1 column %2: %3 / %4").arg(i + 1).arg(c + 1)
                                        .arg(a.debugText(), b.debugText())));
            }
        // Row n holds names[n % 5].
        QCOMPARE(blocks[0][1].toString(), names[1]);
        QCOMPARE(blocks[1][1].toString(), names[2]);
        // blocks[2] is row 3, which took names[3], the null text, and blocks[3] is row 4 with the
        // empty one. The two must not turn into each other on the way.
        QVERIFY(blocks[2][1].isNull());
        QCOMPARE(blocks[3][1].type(), rt::Type::String);
        QVERIFY(blocks[3][1].toString().isEmpty());
        // The statement, kept prepared, then serves a single-row read.
        QList<Value> first;
        QCOMPARE(t.selectInto(sql, {}, &first), 0);
        QCOMPARE(first[0].toInt(), 1);
        t.rollback();
    }

    void secondConnectionSeesCommittedChangesWithoutCommitting()
    {
        Transaction reader, writer;
        QVERIFY(db->connect(reader));
        QVERIFY(db->connect(writer));
        QList<Value> r;
        // With auto-commit off, this read opens the reader's transaction. Under REPEATABLE READ it
        // would also fix a snapshot, and the second read would still give 10.
        QCOMPARE(reader.selectInto("SELECT qty FROM tt WHERE id = 1", {}, &r), 0);
        QCOMPARE(r[0].toInt(), 10);
        QCOMPARE(writer.execute("UPDATE tt SET qty = 11 WHERE id = 1"), 0);
        QCOMPARE(writer.commit(), 0);
        // Still inside the reader's open transaction: READ COMMITTED sees it.
        QCOMPARE(reader.selectInto("SELECT qty FROM tt WHERE id = 1", {}, &r), 0);
        QCOMPARE(r[0].toInt(), 11);
    }

    void lostConnectionReports2006AndReconnectWorks()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QList<Value> r;
        QCOMPARE(t.selectInto("SELECT CONNECTION_ID()", {}, &r), 0);
        const qint64 id = r[0].toInt();
        // The KILL goes through another session, so t learns of the loss with its next statement.
        // Nothing had been written before, and a new connect() is enough here; after a write,
        // statements stay refused until a rollback, as
        // transactionEndedByTheServerSendsNothingUntilRollback shows.
        QVERIFY(TestDatabase::execServer(QStringLiteral("KILL %1").arg(id)));
        QVERIFY(t.selectInto("SELECT 1", {}, &r) < 0);
        QCOMPARE(t.sqlDbCode(), Transaction::kLostConnection);
        QVERIFY(t.execute("UPDATE tt SET qty = 1 WHERE id = 1") < 0);
        QCOMPARE(t.sqlDbCode(), Transaction::kLostConnection);
        QCOMPARE(t.connect(), 0);
        QCOMPARE(t.selectInto("SELECT 1", {}, &r), 0);
    }

    void statementOnDisconnectedObjectReports2006()
    {
        Transaction t;
        QVERIFY(t.execute("SELECT 1") < 0);
        QCOMPARE(t.sqlDbCode(), Transaction::kLostConnection);
        QVERIFY(t.commit() < 0);
        QCOMPARE(t.sqlDbCode(), Transaction::kLostConnection);
        QVERIFY(t.disconnect() < 0);
    }

    void emptyDbmsRefusesToConnect()
    {
        Transaction t;
        // configure() fills in the settings without connecting, so one of them can be spoiled
        // before connect(). The others stay good, which leaves the empty dbms as the sole cause of
        // the refusal.
        db->configure(t);
        t.dbms.clear();
        QVERIFY(t.connect() < 0);
        QVERIFY(!t.isConnected());
    }

    void wrongPasswordOrDataSourceFails()
    {
        Transaction t;
        db->configure(t);
        t.dbPass = "otra";
        QVERIFY(t.connect() < 0);
        QVERIFY(!t.sqlErrText().contains("otra"));
        // Sets the right password again, so that the second failure comes from the data source
        // alone.
        db->configure(t);
        t.database = "no_existe";
        QVERIFY(t.connect() < 0);
    }

    // In an ODBC connection string a semicolon ends an attribute and a closing brace ends a braced
    // value, so such a password arrives whole only if it is quoted for both. The first two checks
    // guard the test itself: with a plainer password it would prove nothing.
    void passwordWithSemicolonAndBraceConnects()
    {
        // The test user's password holds ';' and '}'.
        QVERIFY(db->password().contains(';'));
        QVERIFY(db->password().contains('}'));
        Transaction t;
        QVERIFY(db->connect(t));
    }

    void connectingAConnectedObjectReplacesTheConnection()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QList<Value> r;
        t.selectInto("SELECT CONNECTION_ID()", {}, &r);
        const qint64 first = r[0].toInt();
        // Still uncommitted when connect() is called again. The server rolls it back as the old
        // session ends, so qty is back at 10.
        QCOMPARE(t.execute("UPDATE tt SET qty = 99 WHERE id = 1"), 0);
        QCOMPARE(t.connect(), 0);
        t.selectInto("SELECT CONNECTION_ID()", {}, &r);
        QVERIFY(r[0].toInt() != first);
        // The old connection's uncommitted work is gone.
        QCOMPARE(db->scalar("SELECT qty FROM tt WHERE id = 1"), QString("10"));
        // The old session is looked up in the server's process list, so a connection that the
        // object had let go of but not closed would show as 1.
        const QString stillThere =
            db->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE id = %1").arg(first));
        QCOMPARE(stillThere, QString("0"));
    }

    void sessionRunsReadCommittedWithoutDivisionError()
    {
        Transaction t;
        QVERIFY(db->connect(t));
        QList<Value> r;
        // Other tests rest on these settings: READ COMMITTED lets a second read see another
        // session's commit, STRICT_TRANS_TABLES refuses values that do not fit, and the absent
        // division mode lets 2.25 / 0 store a null.
        QCOMPARE(t.selectInto("SELECT @@tx_isolation, @@sql_mode, @@autocommit", {}, &r), 0);
        QCOMPARE(r[0].toString(), QString("READ-COMMITTED"));
        QVERIFY(r[1].toString().contains("STRICT_TRANS_TABLES"));
        QVERIFY(!r[1].toString().contains("ERROR_FOR_DIVISION_BY_ZERO"));
        QCOMPARE(r[2].toInt(), 0);        // auto-commit off
        // An aggregate written with a blank before its parenthesis runs.
        QCOMPARE(t.selectInto("SELECT sum ( amount ), count ( * ) FROM tt", {}, &r), 0);
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].toDecimal().toString(), QString("3.75"));
        QCOMPARE(r[1].toInt(), 2);
    }

    // --- transactions the server ends ---------------------------------------

    static qint64 sessionId(Transaction& t)
    {
        QList<Value> r;
        return t.selectInto("SELECT CONNECTION_ID()", {}, &r) == 0 ? r[0].toInt() : -1;
    }

    // Ends t's open transaction (which has updated row 1) as the server
    // would; returns the native code the failing statement gave.
    int endOnTheServer(const QString& how, Transaction& t)
    {
        if (how == "lost connection") {
            // The id is asked for while the connection still works. The UPDATE after the KILL is
            // the statement that meets the loss and gives the code to return.
            const qint64 id = sessionId(t);
            TestDatabase::execServer(QStringLiteral("KILL %1").arg(id));
            t.execute("UPDATE tt SET qty = qty + 1 WHERE id = 2");
            return t.sqlDbCode();
        }
        // Deadlock: t holds row 1 and waits for row 2, which u holds while
        // it waits for row 1. The server ends one of the two; u is made the
        // heavier one so that the server picks t.
        Transaction u;
        // 0 is neither of the codes the caller expects, so its comparison fails if u cannot
        // connect.
        if (!db->connect(u)) return 0;
        u.execute("UPDATE tt SET name = 'u' WHERE id = 2");
        // Together with the update of row 2, u has now changed six rows against the one of t.
        // InnoDB prefers to roll back the transaction that has changed less.
        u.execute("INSERT INTO tt (name) VALUES ('u1'), ('u2'), ('u3'), ('u4'), ('u5')");
        int tCode = 0;
        // t's update blocks until the deadlock is resolved, and u's half has to be sent meanwhile,
        // so the two need separate threads. tCode is read only after join(), when the thread has
        // finished with it and with t.
        std::thread waiter([&] {
            t.execute("UPDATE tt SET qty = qty + 1 WHERE id = 2");
            tCode = t.sqlDbCode();
        });
        // Gives t's statement time to reach the server and wait for row 2. Only then does u's
        // request for row 1 close the circle.
        QTest::qWait(500);
        u.execute("UPDATE tt SET qty = qty + 1 WHERE id = 1");
        waiter.join();
        // Frees row 2 and takes back u's changes, so the caller finds only the two rows of init().
        u.rollback();
        return tCode;
    }

    void transactionEndedByTheServerSendsNothingUntilRollback_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("code");
        QTest::newRow("deadlock") << QString("deadlock") << Transaction::kDeadlock;
        QTest::newRow("lost connection") << QString("lost connection") << Transaction::kLostConnection;
    }
    void transactionEndedByTheServerSendsNothingUntilRollback()
    {
        QFETCH(QString, how);
        QFETCH(int, code);
        Transaction t;
        QVERIFY(db->connect(t));
        // endOnTheServer() relies on this update: it gives t the lock on row 1 for the deadlock,
        // and pending work to lose.
        QCOMPARE(t.execute("UPDATE tt SET qty = 500 WHERE id = 1"), 0);
        QCOMPARE(endOnTheServer(how, t), code);
        const QString why = t.sqlErrText();
        QVERIFY(t.transactionAborted());
        // Nothing more is sent, also after a reconnection: every statement
        // fails with the error that ended the transaction, so is the commit.
        for (int reconnect = 0; reconnect < 2; ++reconnect) {
            // The second pass repeats the checks on a new connection. connect() alone must not
            // clear the state, or a piece of work cut in half could go on and commit only its
            // second part.
            if (reconnect) QCOMPARE(t.connect(), 0);
            const qint64 sent = t.statementCount();
            QList<Value> row;
            QCOMPARE(t.execute("INSERT INTO tt (name) VALUES (?)", {QString("después")}), -1);
            QCOMPARE(t.sqlDbCode(), code);
            QCOMPARE(t.sqlErrText(), why);
            QCOMPARE(t.execute("CALL p_touch(?)", {5}), -1);
            QCOMPARE(t.selectInto("SELECT qty FROM tt WHERE id = ?", {1}, &row), -1);
            QCOMPARE(t.query("SELECT id FROM tt", {}, nullptr), -1);
            QCOMPARE(t.openCursor("SELECT id FROM tt"), -1);
            QCOMPARE(t.commit(), -1);
            QCOMPARE(t.sqlDbCode(), code);
            QCOMPARE(t.statementCount(), sent);
        }
        QCOMPARE(count("name = 'después'"), 0);
        QCOMPARE(db->scalar("SELECT qty FROM tt WHERE id = 1"), QString("10"));
        // The rollback ends it: the connection works again.
        t.rollback();
        QVERIFY(!t.transactionAborted());
        QCOMPARE(t.execute("UPDATE tt SET qty = 7 WHERE id = 1"), 0);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(db->scalar("SELECT qty FROM tt WHERE id = 1"), QString("7"));
    }

    // A lock wait timeout on a server that keeps the transaction (its
    // default) fails the statement only; the lock wait is the session's
    // own setting, not the server's global one.
    void lockWaitTimeoutFailsTheStatementOnly()
    {
        Transaction other;
        QVERIFY(db->connect(other));
        QCOMPARE(other.execute("UPDATE tt SET qty = 1 WHERE id = 2"), 0);
        Transaction t;
        QVERIFY(db->connect(t));
        QList<Value> row;
        QCOMPARE(t.selectInto("SELECT @@SESSION.innodb_lock_wait_timeout", {}, &row), 0);
        QCOMPARE(row[0].toInt(), Transaction::kLockWaitSeconds);
        // Applies to the open connection as well as to later ones, so the update of row 2 gives up
        // after about a second; the 5 s allowed below leave slack for a slow machine.
        t.setLockWaitTimeout(1);
        QCOMPARE(t.execute("UPDATE tt SET qty = 3 WHERE id = 1"), 0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(t.execute("UPDATE tt SET qty = 3 WHERE id = 2"), -1);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(t.sqlDbCode(), Transaction::kLockWaitTimeout);
        QVERIFY(!t.transactionAborted());
        // Unlike after a deadlock, only the failed statement is undone: the earlier update of row
        // 1 is still pending, and this commit stores its 3.
        QCOMPARE(t.commit(), 0);
        QCOMPARE(db->scalar("SELECT qty FROM tt WHERE id = 1"), QString("3"));
        // The setting holds on every later connection.
        QCOMPARE(t.connect(), 0);
        QCOMPARE(t.selectInto("SELECT @@SESSION.innodb_lock_wait_timeout", {}, &row), 0);
        QCOMPARE(row[0].toInt(), 1);
        other.rollback();
    }

    // During a save the server ends a session idle for 30 s; the session's
    // own limit comes back at the save's end, however it ends.
    void saveRunsWithTheShortIdleLimit_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("commit") << QString("commit");
        QTest::newRow("rollback") << QString("rollback");
        QTest::newRow("neither") << QString("neither");
    }
    void saveRunsWithTheShortIdleLimit()
    {
        QFETCH(QString, end);
        Transaction t;
        QVERIFY(db->connect(t));
        const auto idle = [&] {
            QList<Value> row;
            return t.selectInto("SELECT @@SESSION.wait_timeout", {}, &row) == 0 ? row[0].toInt() : -1;
        };
        const qint64 own = idle();
        // The session's own limit has to be above the short one, or the checks below could not
        // tell a lowered limit from an untouched one.
        QVERIFY(own > Transaction::kSaveIdleSeconds);
        t.beginSave();
        QCOMPARE(idle(), qint64(Transaction::kSaveIdleSeconds));
        // A reconnection in the middle of the save keeps it.
        QCOMPARE(t.connect(), 0);
        QCOMPARE(t.execute("UPDATE tt SET qty = 4 WHERE id = 1"), 0);
        // The reconnection gave a new session with its own limit, so the short one has to be set
        // on it again.
        QCOMPARE(idle(), qint64(Transaction::kSaveIdleSeconds));
        // A commit or a rollback ends the save by itself; endSave() serves the case with neither,
        // where the update is still pending.
        if (end == "commit") QCOMPARE(t.commit(), 0);
        else if (end == "rollback") QCOMPARE(t.rollback(), 0);
        else t.endSave();
        QVERIFY(!t.saveInProgress());
        QCOMPARE(idle(), own);
    }
};

QTEST_GUILESS_MAIN(TestTransaction)
#include "tst_transaction.moc"
