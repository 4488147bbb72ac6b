// The data store against the real server: retrieve with named arguments and
// typed columns, the database-error event, and update() as the server sees
// it (changed columns only, WHERE key, no commit, stop at the first failure).
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "runtime/core/systemerror.h"
#include "tests/support/testdb.h"

#include <QTest>

using rt::Buffer;
using rt::DataObjects;
using rt::DataStore;
using rt::Decimal;
using rt::ItemStatus;
using rt::Transaction;
using rt::Type;
using rt::Value;
using testsupport::TestDatabase;

namespace {

Value dec(const char* t) { return Value(*Decimal::parse(QString::fromLatin1(t))); }

// A store that records its database errors and the layer's own boxes.
class Recorder : public DataStore {
public:
    QList<rt::DbError> boxes;

protected:
    void showDbError(const rt::DbError& e) override { boxes << e; }
};

} // namespace

class TestDataStoreDb : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    Transaction t;

    QString at(int id, const char* column)
    {
        return db->scalar(QStringLiteral("SELECT %1 FROM tl WHERE id = %2").arg(column).arg(id));
    }
    int count(const QString& where = "1=1")
    {
        return db->scalar("SELECT COUNT(*) FROM tl WHERE " + where).toInt();
    }
    QList<qint64> ids(const DataStore& ds)
    {
        QList<qint64> out;
        for (long r = 1; r <= ds.rowCount(); ++r) out << ds.getItemLong(r, "id");
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        db = std::make_unique<TestDatabase>(QStringLiteral("datastore_db"));
        QVERIFY(db->isValid());
        QVERIFY(db->connect(t));
        // The lists of these tests: one updatable, one with arguments, one
        // single value, one whose query goes wrong.
        const QStringList errors = DataObjects::loadFromJson(R"~({
          "name": "t_tl",
          "query": "SELECT id, descripcion, precio, cantidad, fecha, nota, 'x' AS marca FROM tl ORDER BY id",
          "columns": [
            {"name": "id", "type": "long", "dbname": "tl.id", "key": true, "update": true},
            {"name": "descripcion", "type": "char(70)", "dbname": "tl.descripcion", "update": true},
            {"name": "precio", "type": "decimal(2)", "dbname": "tl.precio", "update": true},
            {"name": "cantidad", "type": "long", "dbname": "tl.cantidad", "update": true},
            {"name": "fecha", "type": "date", "dbname": "tl.fecha", "update": true},
            {"name": "nota", "type": "char(20)", "dbname": "tl.nota"},
            {"name": "marca", "type": "char(1)"}
          ],
          "update": {"table": "tl"}
        })~") + DataObjects::loadFromJson(R"~({
          "name": "t_tl_args",
          "query": "SELECT id, descripcion, precio, cantidad, precio FROM tl WHERE (cantidad >= :minimo OR :minimo IS NULL) AND descripcion LIKE :patron",
          "arguments": [{"name": "patron", "type": "string"}, {"name": "minimo", "type": "number"}],
          "columns": [
            {"name": "id", "type": "long"}, {"name": "descripcion", "type": "char(70)"},
            {"name": "precio", "type": "number"}, {"name": "cantidad", "type": "decimal(0)"},
            {"name": "texto", "type": "char(20)"}
          ],
          "sort": "descripcion D", "filter": "id <> 2"
        })~") + DataObjects::loadFromJson(R"~({
          "name": "t_max", "query": "SELECT ifnull( max(tl.id),0) max_id FROM tl",
          "columns": [{"name": "max_id", "type": "decimal(0)"}]
        })~") + DataObjects::loadFromJson(R"~({
          "name": "t_roto", "query": "SELECT id FROM tabla_que_no_existe",
          "columns": [{"name": "id", "type": "long"}]
        })~");
        QCOMPARE(errors, QStringList());
    }

    void init()
    {
        t.rollback();
        QVERIFY(db->exec(
            "DROP TABLE IF EXISTS tl;"
            "CREATE TABLE tl (id INT NOT NULL PRIMARY KEY, descripcion VARCHAR(70), precio DECIMAL(18,2),"
            " cantidad INT DEFAULT 7, fecha DATE, nota VARCHAR(20) DEFAULT 'nada')"
            " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;"
            "INSERT INTO tl VALUES (1, 'uno', 1.50, 10, '2024-03-05', 'a'), (2, 'dos', 2.25, 0, NULL, 'b'),"
            " (3, 'tres', NULL, 30, NULL, 'c');"));
    }

    void retrieveReadsTypedRows()
    {
        DataStore ds;
        QVERIFY(ds.setDataObject("t_tl"));
        QCOMPARE(ds.setTransObject(&t), 1);
        long ended = -1;
        ds.retrieveend = [&](long n) { ended = n; };
        QCOMPARE(ds.retrieve(), 3L);
        QCOMPARE(ended, 3L);
        QCOMPARE(ds.getItem(1, "id").type(), Type::Int);
        QCOMPARE(ds.getItem(1, "precio"), dec("1.50"));
        QCOMPARE(ds.getItem(1, "fecha"), Value(QDate(2024, 3, 5)));
        QVERIFY(ds.getItem(3, "precio").isNull());
        QCOMPARE(ds.getItemStatus(1, 0), ItemStatus::NotModified);
        QCOMPARE(ds.getItemString(2, "marca"), QString("x"));
        // A retrieve replaces every row and clears every status.
        ds.setItem(1, "descripcion", "cambio");
        ds.deleteRow(2);
        ds.insertRow(0);
        QCOMPARE(ds.retrieve(), 3L);
        QCOMPARE(ds.deletedCount(), 0L);
        QCOMPARE(ds.modifiedCount(), 0L);
        QCOMPARE(ds.getItemString(1, "descripcion"), QString("uno"));
    }

    void retrieveBindsArgumentsByName()
    {
        DataStore ds;
        QVERIFY(ds.setDataObject("t_tl_args"));
        ds.setTransObject(&t);
        // Arguments in the declared order (patron, minimo); the query names
        // minimo first, and twice.
        QCOMPARE(ds.retrieve({QString("%o%"), 5}), 1L);   // "uno": "dos" has too few, "tres" no "o"
        QCOMPARE(ids(ds), QList<qint64>({1}));
        QCOMPARE(ds.retrieve({QString("%"), Value()}), 2L);   // id 2 hidden by the declared filter
        QCOMPARE(ids(ds), QList<qint64>({1, 3}));               // declared sort: descripcion D
        QCOMPARE(ds.filteredCount(), 1L);
        // Values in the declared column types, whatever the server sent.
        QCOMPARE(ds.getItem(1, "precio"), Value(1.5));
        QCOMPARE(ds.getItem(2, "cantidad").type(), Type::Decimal);
        QCOMPARE(ds.getItem(2, "cantidad"), Value(Decimal(30)));
        QCOMPARE(ds.getItem(1, "texto"), Value("1.50"));
        // Missing arguments are null.
        QCOMPARE(ds.retrieve(), 0L);
    }

    void longAndSpanishTextsReadWhole()
    {
        QCOMPARE(DataObjects::loadFromJson(R"~({
          "name": "t_texto", "query": "SELECT REPEAT(:pieza, 700) AS t, :pieza AS p",
          "arguments": [{"name": "pieza", "type": "string"}],
          "columns": [{"name": "t", "type": "char(5000)"}, {"name": "p", "type": "char(10)"}]})~"),
                 QStringList());
        DataStore ds;
        ds.setDataObject("t_texto");
        ds.setTransObject(&t);
        const QString fragment = QString::fromUtf8("ñandú ¿ÁÉ? ");   // multibyte characters across every read
        QCOMPARE(ds.retrieve({fragment}), 1L);
        QCOMPARE(ds.getItemString(1, "t"), fragment.repeated(700));
        QCOMPARE(ds.getItemString(1, "p"), fragment);
    }

    void singleValueStoreMadeInCode()
    {
        DataStore ds;
        QVERIFY(ds.setDataObject("t_max"));
        ds.setTransObject(&t);
        QCOMPARE(ds.retrieve(), 1L);
        QCOMPARE(ds.getItem(1, "max_id").type(), Type::Decimal);
        QCOMPARE(ds.getItemLong(1, "max_id"), 3);
        // Inside the open transaction the store sees the transaction's own rows.
        QCOMPARE(t.execute("INSERT INTO tl (id) VALUES (?)", {41}), 0);
        ds.retrieve();
        QCOMPARE(ds.getItemLong(1, "max_id"), 41);
        t.rollback();
        QVERIFY(db->exec("DELETE FROM tl;"));
        ds.retrieve();
        QCOMPARE(ds.getItemLong(1, "max_id"), 0);
    }

    void failedRetrieveRaisesDbErrorAndKeepsTheRows()
    {
        Recorder ds;
        QVERIFY(ds.setDataObject("t_roto"));
        ds.setTransObject(&t);
        QList<rt::DbError> seen;
        int answer = 1;
        ds.dberror = [&](const rt::DbError& e) { seen << e; return answer; };
        QCOMPARE(ds.retrieve(), -1L);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].code, 1146);                            // no such table
        QVERIFY(seen[0].text.contains("tabla_que_no_existe"));
        QCOMPARE(seen[0].sql, QString("SELECT id FROM tabla_que_no_existe"));
        QCOMPARE(ds.boxes.size(), 0);                            // 1 suppressed the layer's box
        answer = 0;
        QCOMPARE(ds.retrieve(), -1L);
        QCOMPARE(ds.boxes.size(), 1);

        // A list that had rows keeps them when a later retrieve fails.
        Recorder list;
        list.setDataObject("t_tl");
        list.setTransObject(&t);
        QCOMPARE(list.retrieve(), 3L);
        t.rollback();     // the open transaction would hold the table against the rename
        QVERIFY(db->exec("RENAME TABLE tl TO tl_aparte;"));
        QCOMPARE(list.retrieve(), -1L);
        QCOMPARE(list.rowCount(), 3L);
        QVERIFY(db->exec("RENAME TABLE tl_aparte TO tl;"));

        // Without a transaction: -1 and the event.
        Recorder unbound;
        unbound.setDataObject("t_tl");
        QCOMPARE(unbound.retrieve(), -1L);
        QCOMPARE(unbound.boxes.size(), 1);
        // An exception in the handler reaches the system-error handler and
        // shows no box.
        QString systemError;
        rt::setSystemErrorHandler([&](const QString& w) { systemError = w; });
        unbound.dberror = [](const rt::DbError&) -> int { throw rt::RuntimeError("fallo del manejador"); };
        QCOMPARE(unbound.retrieve(), -1L);
        QCOMPARE(unbound.boxes.size(), 1);
        QVERIFY(systemError.contains("fallo del manejador"));
        rt::setSystemErrorHandler(nullptr);
    }

    void updateWritesChangedColumnsByKeyWithoutCommitting()
    {
        DataStore ds;
        ds.setDataObject("t_tl");
        ds.setTransObject(&t);
        QCOMPARE(ds.retrieve(), 3L);
        // Another workstation changes row 1's price after the read.
        QVERIFY(db->exec("UPDATE tl SET precio = 99.99 WHERE id = 1;"));

        ds.setItem(1, "descripcion", "uno editado");          // changed column: written
        ds.setItem(1, "nota", "no se guarda");                 // not updatable: not written
        ds.setItem(3, "id", 33);                               // a key changed: WHERE the old key
        ds.setItem(3, "fecha", QDate(2025, 1, 2));
        QCOMPARE(ds.deleteRow(2), 1);
        const long n = ds.insertRow(0);                        // a new row with values
        ds.setItem(n, "id", 4);
        ds.setItem(n, "descripcion", "cuatro");
        ds.setItem(n, "precio", Value());                      // set to null on purpose
        ds.insertRow(0);                                       // untouched: not inserted
        const qint64 before = t.statementCount();
        QCOMPARE(ds.update(), 1);
        QCOMPARE(t.statementCount() - before, 4);              // delete, two updates, one insert

        // Nothing is committed by the update.
        QCOMPARE(count(), 3);
        QCOMPARE(at(1, "descripcion"), QString("uno"));
        QCOMPARE(t.commit(), 0);

        QCOMPARE(count(), 3);
        QCOMPARE(at(1, "descripcion"), QString("uno editado"));
        QCOMPARE(at(1, "precio"), QString("99.99"));           // the other change survives
        QCOMPARE(at(1, "nota"), QString("a"));
        QCOMPARE(count("id = 2"), 0);
        QCOMPARE(count("id = 3"), 0);
        QCOMPARE(at(33, "fecha"), QString("2025-01-02"));
        QCOMPARE(at(33, "descripcion"), QString("tres"));
        QCOMPARE(at(4, "descripcion"), QString("cuatro"));
        QCOMPARE(at(4, "precio"), QString("NULL"));             // set: written as NULL
        QCOMPARE(at(4, "cantidad"), QString("7"));              // never given: the table's default
        QCOMPARE(at(4, "nota"), QString("nada"));

        // The statuses stay until the caller resets them after its commit.
        QCOMPARE(ds.getItemStatus(1, 0), ItemStatus::DataModified);
        QCOMPARE(ds.deletedCount(), 1L);
        ds.resetUpdate();
        QCOMPARE(ds.modifiedCount(), 0L);
        QCOMPARE(ds.update(), 1);                              // nothing left to write
    }

    void updateIncludesFilteredRows()
    {
        DataStore ds;
        ds.setDataObject("t_tl");
        ds.setTransObject(&t);
        ds.retrieve();
        ds.setItem(2, "precio", dec("5.55"));
        ds.setFilter("id = 1");
        ds.filter();
        QCOMPARE(ds.rowCount(), 1L);
        QCOMPARE(ds.update(), 1);
        t.commit();
        QCOMPARE(at(2, "precio"), QString("5.55"));
    }

    void rowMarkedByHandWritesEveryUpdatableColumn()
    {
        DataStore ds;
        ds.setDataObject("t_tl");
        ds.setTransObject(&t);
        ds.retrieve();
        QVERIFY(db->exec("UPDATE tl SET descripcion = 'de otro', cantidad = 0 WHERE id = 3;"));
        QCOMPARE(ds.setItemStatus(3, 0, Buffer::Primary, ItemStatus::DataModified), 1);
        QCOMPARE(ds.update(false, true), 1);                   // resetFlags: statuses cleared
        QCOMPARE(ds.modifiedCount(), 0L);
        t.commit();
        QCOMPARE(at(3, "descripcion"), QString("tres"));
        QCOMPARE(at(3, "cantidad"), QString("30"));
        QCOMPARE(at(3, "nota"), QString("c"));
    }

    void updateStopsAtTheFirstFailure()
    {
        QVERIFY(db->exec("DELIMITER //\n"
                         "CREATE TRIGGER tl_falla BEFORE UPDATE ON tl FOR EACH ROW BEGIN"
                         " IF NEW.descripcion = 'falla' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'fallo de prueba';"
                         " END IF; END//\n"
                         "DELIMITER ;\n"));
        Recorder ds;
        ds.setDataObject("t_tl");
        ds.setTransObject(&t);
        ds.retrieve();
        ds.setItem(1, "descripcion", "bien");
        ds.setItem(2, "descripcion", "falla");
        ds.setItem(3, "descripcion", "no llega");
        QList<rt::DbError> seen;
        ds.dberror = [&](const rt::DbError& e) { seen << e; return 0; };
        const qint64 before = t.statementCount();
        QCOMPARE(ds.update(), -1);
        QCOMPARE(t.statementCount() - before, 2);              // row 3 was not tried
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].code, 1644);
        QCOMPARE(seen[0].text, QString("fallo de prueba"));
        QCOMPARE(seen[0].sql, QString("UPDATE tl SET descripcion = ? WHERE id = ?"));
        QCOMPARE(seen[0].buffer, Buffer::Primary);
        QCOMPARE(seen[0].row, 2L);
        QCOMPARE(ds.boxes.size(), 1);
        for (long r = 1; r <= 3; ++r) QCOMPARE(ds.getItemStatus(r, 0), ItemStatus::DataModified);

        // The caller rolls back; the edits are still there to save again.
        t.rollback();
        QCOMPARE(at(1, "descripcion"), QString("uno"));
        ds.setItem(2, "descripcion", "arreglada");
        QCOMPARE(ds.update(), 1);
        t.commit();
        QCOMPARE(at(1, "descripcion"), QString("bien"));
        QCOMPARE(at(2, "descripcion"), QString("arreglada"));
        QCOMPARE(at(3, "descripcion"), QString("no llega"));
    }

    void insertFailureReportsItsStatement()
    {
        Recorder ds;
        ds.setDataObject("t_tl");
        ds.setTransObject(&t);
        ds.retrieve();
        const long n = ds.insertRow(0);
        ds.setItem(n, "id", 1);                                // the key exists
        ds.setItem(n, "descripcion", "repetido");
        QCOMPARE(ds.update(), -1);
        QCOMPARE(ds.boxes.size(), 1);
        QCOMPARE(ds.boxes[0].code, 1062);
        QCOMPARE(ds.boxes[0].sql, QString("INSERT INTO tl (id, descripcion) VALUES (?, ?)"));
        QCOMPARE(ds.boxes[0].row, 4L);
        t.rollback();
        QCOMPARE(count(), 3);
    }

    void newRowsWithTheSameColumnsGoInTogether()
    {
        DataStore ds;
        ds.setDataObject("t_tl");
        ds.setTransObject(&t);
        ds.retrieve();
        ds.setItem(1, "descripcion", "uno editado");
        // 40 rows of id and description, then one with a price too, then 9 more.
        for (int id = 10; id < 60; ++id) {
            const long n = ds.insertRow(0);
            ds.setItem(n, "id", id);
            ds.setItem(n, "descripcion", QStringLiteral("fila %1").arg(id));
            if (id == 50) ds.setItem(n, "precio", dec("5.05"));
        }
        const qint64 before = t.statementCount();
        QCOMPARE(ds.update(), 1);
        // the update; a savepoint and one statement for each run of two or more rows; the lone row
        QCOMPARE(t.statementCount() - before, 1 + 2 + 1 + 2);
        t.commit();
        QCOMPARE(count(), 53);
        QCOMPARE(at(1, "descripcion"), QString("uno editado"));
        QCOMPARE(at(10, "descripcion"), QString("fila 10"));
        QCOMPARE(at(59, "descripcion"), QString("fila 59"));
        QCOMPARE(at(50, "precio"), QString("5.05"));
        QCOMPARE(at(49, "precio"), QString("NULL"));
        QCOMPARE(at(51, "cantidad"), QString("7"));            // never given: the table's default
    }

    void failureInARunOfNewRowsNamesTheFailingRow_data()
    {
        QTest::addColumn<int>("failing");   // the key the failing row repeats
        QTest::newRow("a key that exists") << 2;
        QTest::newRow("the seventh row") << 16;
    }
    void failureInARunOfNewRowsNamesTheFailingRow()
    {
        QFETCH(int, failing);
        Recorder ds;
        ds.setDataObject("t_tl");
        ds.setTransObject(&t);
        ds.retrieve();
        QList<rt::DbError> seen;
        ds.dberror = [&](const rt::DbError& e) { seen << e; return 1; };
        long failingRow = 0;
        for (int k = 0; k < 10; ++k) {
            const long n = ds.insertRow(0);
            // The failing row repeats a key: of the table (2) or of the row before it.
            const int id = failing == 2 && k == 4 ? 2 : failing == 16 && k == 6 ? 15 : 10 + k;
            if (id != 10 + k) failingRow = n;
            ds.setItem(n, "id", id);
            ds.setItem(n, "descripcion", "nueva");
        }
        QCOMPARE(ds.update(), -1);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].code, 1062);
        QCOMPARE(seen[0].sql, QString("INSERT INTO tl (id, descripcion) VALUES (?, ?)"));
        QCOMPARE(seen[0].buffer, Buffer::Primary);
        QCOMPARE(seen[0].row, failingRow);
        QCOMPARE(ds.boxes.size(), 0);                          // the handler took it
        // The rows before the failing one were written, as one at a time; the caller rolls back.
        QList<Value> written;
        QCOMPARE(t.selectInto("SELECT COUNT(*) FROM tl WHERE id >= 10", {}, &written), 0);
        QCOMPARE(written.value(0).toInt(), qint64(failingRow - 4));
        t.rollback();
        QCOMPARE(count(), 3);
    }

    void updateWithoutTransactionOrTable()
    {
        Recorder ds;
        ds.setDataObject("t_tl");
        ds.setTransObject(&t);
        ds.retrieve();
        QCOMPARE(ds.update(), 1);                              // nothing to write
        ds.setItem(1, "descripcion", "x");
        ds.setTransObject(nullptr);
        QCOMPARE(ds.update(), -1);
        QCOMPARE(ds.boxes.size(), 1);

        Recorder args;
        args.setDataObject("t_tl_args");                       // no update table
        args.setTransObject(&t);
        args.retrieve({QString("%"), 0});
        args.setItem(1, "descripcion", "x");
        QCOMPARE(args.update(), -1);
        QCOMPARE(args.boxes.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDataStoreDb)
#include "tst_datastore_db.moc"
