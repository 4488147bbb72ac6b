// The database schema on the real server: the defaults the windows rely on,
// Spanish comparison and order, the rows every installation needs, the
// procedure restante_pendiente and the demo data.
#include "runtime/sql/transaction.h"
#include "tests/support/testdb.h"

#include <QProcess>
#include <QTest>

using testsupport::TestDatabase;

namespace {

// Purchase batches of product 7 (and one of product 8) with their vouchers.
// Voucher 14 is the oldest by date although its number is the highest of the
// purchase invoices; 9 is used up; 13 is a sale and 15 a supplier order,
// whose lines the procedure must never touch.
const char* kBatches = R"sql(
INSERT INTO compra (ID, FECHA, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL) VALUES
    (9,  '2024-01-05 10:00:00', 2, 1, 1, 0),
    (10, '2024-02-01 10:00:00', 2, 1, 1, 0),
    (11, '2024-03-01 10:00:00', 2, 1, 2, 0),
    (12, '2024-04-01 10:00:00', 2, 1, 1, 0),
    (13, '2024-04-02 10:00:00', 1, 2, 5, 0),
    (14, '2024-01-10 10:00:00', 2, 1, 3, 0),
    (15, '2024-04-03 10:00:00', 2, 7, 1, 0);
INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, CANTIDAD, CANTIDAD_RESTANTE) VALUES
    (9, 7, 8, 0), (10, 7, 5, 5), (11, 7, 10, 10), (12, 7, 4, 4), (14, 7, 2, 2),
    (10, 8, 5, 5), (13, 7, 6, 6), (15, 7, 3, 3);
)sql";

// Remainders of product 7's purchase batches, oldest first, then the lines
// that must stay as they are: product 8's batch, the sale and the order.
const char* kRemainders =
    "SELECT GROUP_CONCAT(CONCAT(IDCOMPRA, ':', CANTIDAD_RESTANTE) ORDER BY IDCOMPRA, PRODUCTOID SEPARATOR ' ') "
    "FROM productocompra";

// Balances recomputed from the vouchers by the sides of their kinds, for the
// customer or supplier row of the outer query.
const char* kCustomerBalance =
    "IFNULL((SELECT SUM(IF(c.SENTIDO = 2, b.TOTAL, 0)) - SUM(IF(c.SENTIDO = 1, b.TOTAL, 0)) FROM compra b "
    "JOIN comprobante c ON b.COMPROBANTE = c.ID AND b.TIPO = 1 WHERE b.IDPROVEEDOR = cliente.ID), 0)";
// The sides turn round against the customer's formula: for a supplier side 1 raises the balance
// and side 2 lowers it. Without vouchers both sums are NULL and IFNULL makes the balance 0. The
// text only works inside a query over proveedor, whose current row it refers to.
const char* kSupplierBalance =
    "IFNULL((SELECT SUM(IF(c.SENTIDO = 1, b.TOTAL, 0)) - SUM(IF(c.SENTIDO = 2, b.TOTAL, 0)) FROM compra b "
    "JOIN comprobante c ON b.COMPROBANTE = c.ID AND b.TIPO = 2 AND b.COMPROBANTE <> 7 "
    "WHERE b.IDPROVEEDOR = proveedor.ID), 0)";

// The cash sums row, and the same two sums over the whole ledger.
const char* kCashSums = "SELECT CONCAT(ENTRADAS, '|', SALIDAS) FROM caja_sumas WHERE ID = 1";
// Kinds 1, 4 and 6 are money in, 2, 3 and 5 money out; any other kind, or none, counts on neither
// side, and SUM skips amounts that are NULL. The literal 0.00 gives an empty side two decimals as
// well, so that the text can be compared letter by letter with that of kCashSums.
const char* kFullCashSums =
    "SELECT CONCAT(IFNULL(SUM(CASE WHEN TIPO_OPERACION IN (1, 4, 6) THEN IMPORTE END), 0.00), '|', "
    "IFNULL(SUM(CASE WHEN TIPO_OPERACION IN (2, 3, 5) THEN IMPORTE END), 0.00)) FROM caja";

} // namespace

// The tests share one database, so each that works on db_ begins with emptyTables() or reset() and
// relies on nothing an earlier one left. The demo data has a database of its own, because emptying
// would destroy it.
class TestSchema : public QObject {
    Q_OBJECT

private:
    TestDatabase* db_ = nullptr;
    // Stays null until the first row of demoDataIsWhole() needs it.
    TestDatabase* demo_ = nullptr;  // schema and demo data, loaded once

    // Gives the value as text, and an SQL NULL as the word NULL. Many checks rest on that:
    // GROUP_CONCAT over no rows is NULL, so "NULL" there means that no offender was found.
    QString scalar(const QString& sql) const { return db_->scalar(sql); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable())
            QFAIL("the test database server is not running");
        db_ = new TestDatabase(QStringLiteral("tst_schema"));
        QVERIFY2(db_->isValid(), "the schema does not load into an empty database");
    }

    void cleanupTestCase()
    {
        // Either pointer may still be null here, demo_ when no demo row was run and db_ when the
        // server was missing; deleting null does nothing.
        delete demo_;
        delete db_;
    }

    // -- defaults ------------------------------------------------------------

    void rowsNamingOnlyRequiredColumnsTakeTheDefaults_data()
    {
        // Each row is one insert, one query and the text the query must give. The insert runs into
        // emptied tables, so the queries need no WHERE to find their row.
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");

        const QString producto = QStringLiteral("INSERT INTO producto (ID, DESCRIPCION, COSTO) VALUES (1, 'Arroz', 10)");
        QTest::newRow("product active") << producto << "SELECT ESTADO FROM producto" << "1";
        QTest::newRow("product enabled") << producto << "SELECT HABILITADO FROM producto" << "1";
        QTest::newRow("product not on offer") << producto << "SELECT OFERTA FROM producto" << "0";
        // The brackets tell an empty text from a missing one: CONCAT with a NULL in it is NULL as
        // a whole, so only an empty string gives [].
        QTest::newRow("product fraction text empty") << producto << "SELECT CONCAT('[', FRAC, ']') FROM producto"
                                                     << "[]";
        QTest::newRow("fourth price null") << producto << "SELECT PRECIOCUATRO FROM producto" << "NULL";
        QTest::newRow("fourth percentage null") << producto << "SELECT PORCENTAJECUATRO FROM producto" << "NULL";
        QTest::newRow("product without expiry") << producto << "SELECT FEC_VENCIMIENTO FROM producto" << "NULL";
        // Joined into one text, the three figures are checked at once; a NULL in any of them would
        // make the whole result NULL instead of 0/0/0.
        QTest::newRow("stock zero") << producto << "SELECT CONCAT(STOCKACTUAL, '/', UNIDAD_ACTUAL, '/', RESTO_ACTUAL) "
                                                   "FROM producto"
                                    << "0/0/0";

        // 40000 lies above 32767, the largest signed 16-bit number, so a SMALLINT column could not
        // hold this customer's number.
        const QString cliente = QStringLiteral("INSERT INTO cliente (ID, NOMBRE) VALUES (40000, 'Kiosco Sur')");
        QTest::newRow("customer active") << cliente << "SELECT ESTADO FROM cliente" << "1";
        QTest::newRow("customer enabled") << cliente << "SELECT HABILITADO FROM cliente" << "1";
        QTest::newRow("customer balance zero") << cliente << "SELECT SALDOCUENTA FROM cliente" << "0.00";
        QTest::newRow("customer id above 16 bits kept") << cliente << "SELECT ID FROM cliente" << "40000";

        const QString proveedor = QStringLiteral("INSERT INTO proveedor (NOMBRE) VALUES ('Molinos Sur')");
        QTest::newRow("supplier numbered by the database") << proveedor << "SELECT ID FROM proveedor" << "1";
        QTest::newRow("supplier enabled") << proveedor << "SELECT HABILITADO FROM proveedor" << "1";
        QTest::newRow("supplier balance zero") << proveedor << "SELECT SALDOPROVEEDOR FROM proveedor" << "0.00";
        QTest::newRow("supplier never loaded") << proveedor << "SELECT ULTIMA_ACTUALIZACION FROM proveedor"
                                               << "NULL";

        // Neither product 1 nor supplier 1 exists at this point. The insert works because the
        // schema has no foreign keys, which everyTableIsTransactionalSpanishAndUnconstrained()
        // checks.
        const QString link = QStringLiteral("INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR) VALUES (1, 1)");
        QTest::newRow("link not main") << link << "SELECT PRINCIPAL FROM productosproveedor" << "0";
        QTest::newRow("link without line") << link << "SELECT ID_PROD_PROVEEDOR FROM productosproveedor" << "NULL";

        const QString linea = QStringLiteral(
            "INSERT INTO productosdelproveedor (IDPROVEEDOR, DESCRIPCION, CODIGO) VALUES (1, 'ARROZ', 'A1')");
        QTest::newRow("list line active") << linea << "SELECT ESTADO FROM productosdelproveedor" << "1";

        const QString movimiento = QStringLiteral(
            "INSERT INTO movimiento_stock (IDPRODUCTO, COMPRAID, TIPO, PROVEEDOR_CLIENTE, CANTIDAD, STOCK, "
            "CANTIDAD_CAJA_UNIDAD, STOCK_CAJA_UNIDAD) VALUES (1, 0, 1, 'Nuevo Producto', 12, 12, '1-0', '1-0')");
        QTest::newRow("movement shown") << movimiento << "SELECT ESTADO FROM movimiento_stock" << "1";
        // Expects 1 although the row before it has already inserted a movement: emptying the
        // tables must also start their numbering afresh.
        QTest::newRow("movement numbered") << movimiento << "SELECT ID FROM movimiento_stock" << "1";
        // The time cannot be known exactly, so the query itself compares it with the server's
        // clock and answers 1 when they lie less than 120 seconds apart.
        QTest::newRow("movement dated now") << movimiento
                                            << "SELECT ABS(TIMESTAMPDIFF(SECOND, FECHA, NOW())) < 120 "
                                               "FROM movimiento_stock"
                                            << "1";
        // The longest text two such figures can make here: a sign and ten digits, then a dash and
        // ten digits, 22 characters. A shorter column would cut or refuse it.
        QTest::newRow("movement text of two 32-bit figures fits")
            << QStringLiteral("INSERT INTO movimiento_stock (IDPRODUCTO, STOCK_CAJA_UNIDAD) "
                              "VALUES (1, '-2147483647-2147483647')")
            << "SELECT LENGTH(STOCK_CAJA_UNIDAD) FROM movimiento_stock" << "22";

        const QString compra = QStringLiteral(
            "INSERT INTO compra (ID, TOTAL, IDPROVEEDOR, PAGADO, TIPO, ARCHIVO, COMPROBANTE, IDVENDEDOR, MARGEN, "
            "SALDO) VALUES (120, 77.00, 3, 'no', 1, 0, 2, 1, 15, 100)");
        QTest::newRow("voucher dated now") << compra
                                           << "SELECT ABS(TIMESTAMPDIFF(SECOND, FECHA, NOW())) < 120 FROM compra"
                                           << "1";
        QTest::newRow("voucher without cash entry") << compra << "SELECT ID_CAJA FROM compra" << "NULL";

        const QString caja = QStringLiteral(
            "INSERT INTO caja (TIPO_OPERACION, NOMBRE, IMPORTE, FECHA, NRO_OPERACION, TOTAL_DINERO) "
            "VALUES (1, 'Kiosco Sur', 77.00, CURDATE(), 0, 0)");
        QTest::newRow("cash entry numbered") << caja << "SELECT ID FROM caja" << "1";

        const QString cambio = QStringLiteral(
            "INSERT INTO cambioprecio (FECHA, PRODUCTOID, COSTOANT, COSTOACTUAL, APLICADO) "
            "VALUES (CURDATE(), 1, 10, 12.35, 0)");
        QTest::newRow("price change numbered") << cambio << "SELECT ID FROM cambioprecio" << "1";
        QTest::newRow("price change to apply") << cambio << "SELECT INFORMADO FROM cambioprecio" << "1";

        const QString carga = QStringLiteral(
            "INSERT INTO carga_lista (FECHA_CARGA, IDPROVEEDOR, CAMBIOS_PRECIOS_TOTALES, CAMBIOS_PRECIOS_PROD, "
            "PRODUCTOS_NUEVOS) VALUES ('2025-07-07 10:30:00', 1, 3, 2, 2)");
        // A column that holds only a date would lose the 10:30:00.
        QTest::newRow("load keeps its time of day") << carga << "SELECT FECHA_CARGA FROM carga_lista"
                                                    << "2025-07-07 10:30:00";
    }

    void rowsNamingOnlyRequiredColumnsTakeTheDefaults()
    {
        QFETCH(QString, insert);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // Emptied for every row, since several rows insert the same key, such as product 1 or
        // voucher 120.
        QVERIFY(db_->emptyTables());
        QVERIFY(db_->exec(insert));
        QCOMPARE(scalar(query), expected);
    }

    void decimalColumnsKeepTwoPlaces()
    {
        // The sale passes an unrounded price with margin (3.33 + 10 %): the
        // line keeps 2 places; totals keep every cent of large amounts.
        QVERIFY(db_->emptyTables());
        // 3.663 must come back as 3.66. The total has 14 digits before the point and 2 after it,
        // so it also fails on a decimal column that is too narrow and on a FLOAT, which keeps only
        // about 7 digits.
        QVERIFY(db_->exec(QStringLiteral(
            "INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, CANTIDAD, PRECIO, PRECIOSINGANANCIA) "
            "VALUES (1, 1, 3, 3.663, 3.33);"
            "INSERT INTO compra (ID, TOTAL) VALUES (1, 12345678901234.56);")));
        QCOMPARE(scalar(QStringLiteral("SELECT PRECIO FROM productocompra")), QStringLiteral("3.66"));
        QCOMPARE(scalar(QStringLiteral("SELECT TOTAL FROM compra")), QStringLiteral("12345678901234.56"));
    }

    // -- text comparison and order ---------------------------------------------

    void namesCompareTheSpanishWay_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        // The table holds both Cana and Caña. A collation that takes ñ for an accented n would
        // find the two and answer 2; here each spelling finds only its own row.
        QTest::newRow("ñ is not n") << "SELECT COUNT(*) FROM cliente WHERE NOMBRE = 'cana'" << "1";
        QTest::newRow("ñ found as ñ") << "SELECT COUNT(*) FROM cliente WHERE NOMBRE = 'caña'" << "1";
        QTest::newRow("case ignored") << "SELECT COUNT(*) FROM cliente WHERE NOMBRE = 'KIOSCO ÑANDÚ'" << "1";
        // Only Kiosco Ñandú contains ñand. With ñ taken for n the count would still be 1, so this
        // row is about the lower-casing of Ñ and the search inside the name, not about telling the
        // letters apart.
        QTest::newRow("search box like") << "SELECT COUNT(*) FROM cliente WHERE lower (nombre) like '%ñand%'"
                                         << "1";
        // Shows ñ as a letter of its own: Ñandú comes after Nube although a comes before u. If ñ
        // sorted as n, Kiosco Ñandú would stand before Kiosco Nube.
        QTest::newRow("ñ sorts between n and o")
            << "SELECT GROUP_CONCAT(NOMBRE ORDER BY NOMBRE SEPARATOR '|') FROM cliente"
            << "Cana|Caña|Kiosco Nube|Kiosco Ñandú|Kiosco Oeste";
    }

    void namesCompareTheSpanishWay()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QVERIFY(db_->emptyTables());
        // The numbers run exactly against the expected order of names, from Kiosco Oeste as 1 to
        // Cana as 5, so a result in key order cannot pass for a sorted one.
        QVERIFY(db_->exec(QStringLiteral(
            "INSERT INTO cliente (ID, NOMBRE) VALUES (1, 'Kiosco Oeste'), (2, 'Kiosco Ñandú'), (3, 'Kiosco Nube'),"
            " (4, 'Caña'), (5, 'Cana')")));
        QCOMPARE(scalar(query), expected);
    }

    void everyTableIsTransactionalSpanishAndUnconstrained()
    {
        QVERIFY(db_->emptyTables());
        // Counts everything the schema creates, so a table added to or taken from the schema needs
        // this figure changed too.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()")),
                 QStringLiteral("23"));
        // Collects the names of the tables that break the rule instead of counting them, so that a
        // failure says which they are.
        QCOMPARE(scalar(QStringLiteral(
                     "SELECT GROUP_CONCAT(TABLE_NAME) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                     "AND (ENGINE <> 'InnoDB' OR TABLE_COLLATION <> 'utf8mb4_spanish_ci')")),
                 QStringLiteral("NULL"));
        // A column can have a collation other than its table's, so the columns are checked on
        // their own. Numbers and dates have none and are left out by IS NOT NULL.
        QCOMPARE(scalar(QStringLiteral(
                     "SELECT GROUP_CONCAT(CONCAT(TABLE_NAME, '.', COLUMN_NAME)) FROM information_schema.COLUMNS "
                     "WHERE TABLE_SCHEMA = DATABASE() AND COLLATION_NAME IS NOT NULL "
                     "AND COLLATION_NAME <> 'utf8mb4_spanish_ci'")),
                 QStringLiteral("NULL"));
        // No foreign key may exist: other tests insert lines, links and vouchers whose product,
        // customer or supplier is not there, and would fail with one.
        QCOMPARE(scalar(QStringLiteral(
                     "SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS "
                     "WHERE CONSTRAINT_SCHEMA = DATABASE()")),
                 QStringLiteral("0"));
    }

    // -- rows every installation needs ---------------------------------------

    void expectedRowsArePresent_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("connection probe") << "SELECT HABILITADO FROM parametros WHERE PARAMETRO = 1" << "1";
        QTest::newRow("launcher caption")
            << "SELECT VALOR LIKE 'Distribuidora %' FROM parametros WHERE PARAMETRO = 2" << "1";
        // The counter holds the last number given out, not the next one. It starts at 0, and the
        // row below reads it plus one, so the first voucher gets 1.
        QTest::newRow("voucher counter") << "SELECT VALOR FROM parametros WHERE PARAMETRO = 5" << "0";
        QTest::newRow("counter gives 1 first") << "select valor + 1 from parametros WHERE parametro =5" << "1";
        // Names every setting, so an extra one fails as well as a missing one.
        QTest::newRow("only these settings")
            << "SELECT GROUP_CONCAT(PARAMETRO ORDER BY PARAMETRO) FROM parametros" << "1,2,5";
        QTest::newRow("four price lists")
            << "SELECT GROUP_CONCAT(CONCAT(ID, '=', NOMBRE) ORDER BY ID) FROM listaprecio"
            << "1=Lista 1,2=Lista 2,3=Lista 3,4=Lista 4";
        QTest::newRow("default seller")
            << "SELECT CONCAT(HABILITADO, '/', VENTAS) FROM vendedor WHERE ID = 1" << "1/0.00";
        // Reads as kind:side. The balance formulas add and subtract by these sides: kind 2 raises
        // a customer's balance and kind 3 lowers it, kind 1 raises a supplier's and kind 5 lowers
        // it. Kind 7 has side 0 and so moves neither.
        QTest::newRow("voucher sides")
            << "SELECT GROUP_CONCAT(CONCAT(ID, ':', SENTIDO) ORDER BY ID) FROM comprobante"
            << "1:1,2:2,3:1,5:2,7:0";
    }

    void expectedRowsArePresent()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // Other tests may have filled the tables before, so this also requires that emptyTables()
        // leaves these rows in place or puts them back.
        QVERIFY(db_->emptyTables());
        QCOMPARE(scalar(query), expected);
    }

    void voucherSidesGiveTheBalancesThePostingsKeep()
    {
        // Customer 5: an unpaid sale of 77 and a paid one of 40 with its
        // payment; supplier 2: an unpaid invoice of 100, a paid one of 30 with
        // its payment, and an order of 500 that counts nowhere.
        QVERIFY(db_->emptyTables());
        QVERIFY(db_->exec(QStringLiteral(
            "INSERT INTO cliente (ID, NOMBRE, SALDOCUENTA) VALUES (5, 'Kiosco Sur', 0);"
            "INSERT INTO proveedor (ID, NOMBRE, SALDOPROVEEDOR) VALUES (2, 'Molinos Sur', 0);"
            "INSERT INTO compra (ID, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL) VALUES"
            " (1, 1, 2, 5, 77), (2, 1, 2, 5, 40), (3, 1, 3, 5, 40),"
            " (4, 2, 1, 2, 100), (5, 2, 1, 2, 30), (6, 2, 5, 2, 30), (7, 2, 7, 2, 500);")));
        // The stored balances are inserted as 0 and not read; the figures come from the formulas
        // alone. Customer: 77 + 40 - 40 = 77. Supplier: 100 + 30 - 30 = 100, with the 500 of kind
        // 7 left out. demoDataIsWhole() then holds the stored balances against the same formulas.
        const QString customer = QStringLiteral("SELECT %1 FROM cliente WHERE ID = 5").arg(kCustomerBalance);
        const QString supplier = QStringLiteral("SELECT %1 FROM proveedor WHERE ID = 2").arg(kSupplierBalance);
        QCOMPARE(scalar(customer), QStringLiteral("77.00"));
        QCOMPARE(scalar(supplier), QStringLiteral("100.00"));
    }

    // -- restante_pendiente --------------------------------------------------

    void procedureTakesSoldQuantityFromOldestBatches_data()
    {
        // The quantity is kept as text because it is pasted into the CALL, which lets one column
        // carry a number as well as the word NULL.
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("expected");
        // Order of the result: vouchers 9, 10 (product 7, then 8), 11, 12, 13, 14, 15.
        const QString untouched = QStringLiteral("9:0 10:5 10:5 11:10 12:4 13:6 14:2 15:3");
        // By date the batches of product 7 come in the order 9, 14, 10, 11, 12. Batch 9 has
        // nothing left, so the first unit comes from 14, which goes from 2 to 1. Going by voucher
        // number would have taken it from 10.
        QTest::newRow("part of the oldest batch") << "1" << "9:0 10:5 10:5 11:10 12:4 13:6 14:1 15:3";
        QTest::newRow("the oldest batch exactly") << "2" << "9:0 10:5 10:5 11:10 12:4 13:6 14:0 15:3";
        // 9 = 2 from batch 14, 5 from batch 10 and the last 2 from batch 11, which keeps 8 of its
        // 10.
        QTest::newRow("across three batches") << "9" << "9:0 10:0 10:5 11:8 12:4 13:6 14:0 15:3";
        // 2 + 5 + 10 + 4 = 21 is all that remains of product 7. The 5 of product 8, the sale's 6
        // and the order's 3 must still be there.
        QTest::newRow("every batch") << "21" << "9:0 10:0 10:5 11:0 12:0 13:6 14:0 15:3";
        // The 29 units no batch can cover are dropped without an error, and no remainder goes
        // below zero.
        QTest::newRow("more than remains") << "50" << "9:0 10:0 10:5 11:0 12:0 13:6 14:0 15:3";
        QTest::newRow("zero") << "0" << untouched;
        QTest::newRow("negative") << "-5" << untouched;
        QTest::newRow("null") << "NULL" << untouched;
    }

    void procedureTakesSoldQuantityFromOldestBatches()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, expected);
        QVERIFY(db_->emptyTables());
        QVERIFY(db_->exec(QString::fromUtf8(kBatches)));
        // No result set reaches the caller.
        QCOMPARE(db_->rows(QStringLiteral("CALL restante_pendiente(%1, 7)").arg(quantity)).size(), 0);
        // The text covers the whole table, so a change to a line of another product or voucher
        // kind fails here too, not only a wrong remainder of product 7.
        QCOMPARE(scalar(QString::fromUtf8(kRemainders)), expected);
    }

    void procedureLeavesCommitToTheCaller()
    {
        QVERIFY(db_->emptyTables());
        QVERIFY(db_->exec(QString::fromUtf8(kBatches)));
        // A session of its own beside the one behind db_. The test needs both: one to hold the
        // change uncommitted, the other to see what the rest of the world sees.
        rt::Transaction t;
        QVERIFY(db_->connect(t));
        // Bound values, as every workstation calls it.
        QCOMPARE(t.execute(QStringLiteral("CALL restante_pendiente(?, ?)"), {rt::Value(qint64(3)), rt::Value(qint64(7))}),
                 0);
        QList<rt::Value> row;
        // Read in the session that made the call, which sees its own uncommitted change: 3 units
        // are 2 from batch 14 and 1 from batch 10, so 5 becomes 4.
        QCOMPARE(t.selectInto(QStringLiteral("SELECT CANTIDAD_RESTANTE FROM productocompra "
                                             "WHERE IDCOMPRA = 10 AND PRODUCTOID = 7"),
                              {}, &row),
                 0);
        QCOMPARE(row.value(0).toString(), QStringLiteral("4"));
        // Another session sees nothing before the caller commits...
        QCOMPARE(scalar(QStringLiteral("SELECT CANTIDAD_RESTANTE FROM productocompra WHERE IDCOMPRA = 10 AND PRODUCTOID = 7")),
                 QStringLiteral("5"));
        // ...and nothing after it rolls back.
        QCOMPARE(t.rollback(), 0);
        // The rollback must also give batch 14 back its 2, so all the lines are compared and not
        // just that of batch 10.
        QCOMPARE(scalar(QString::fromUtf8(kRemainders)), QStringLiteral("9:0 10:5 10:5 11:10 12:4 13:6 14:2 15:3"));
        t.disconnect();
    }

    void procedureLocksTheBatchesItLowersAndNoVoucher()
    {
        QVERIFY(db_->emptyTables());
        QVERIFY(db_->exec(QString::fromUtf8(kBatches)));
        rt::Transaction t;
        QVERIFY(db_->connect(t));
        // Takes 2 from batch 14 and 1 from batch 10 and keeps the transaction open.
        QCOMPARE(t.execute(QStringLiteral("CALL restante_pendiente(?, ?)"), {rt::Value(qint64(3)), rt::Value(qint64(7))}),
                 0);
        // Tries from another session to lock the rows that match and gives them up at once; the
        // argument is the table with its condition. NOWAIT makes the server refuse immediately
        // when a row is held, so false means "locked by t" without waiting for the lock timeout.
        const auto lockNow = [this](const QString& where) {
            return db_->exec(QStringLiteral("START TRANSACTION; SELECT 1 FROM %1 FOR UPDATE NOWAIT; ROLLBACK;").arg(where));
        };
        QVERIFY(!lockNow(QStringLiteral("productocompra WHERE IDCOMPRA = 14 AND PRODUCTOID = 7")));
        QVERIFY(!lockNow(QStringLiteral("productocompra WHERE IDCOMPRA = 10 AND PRODUCTOID = 7")));
        // Other products' batches, sale lines and the vouchers stay free, so
        // sales of other products never wait for this one.
        QVERIFY(lockNow(QStringLiteral("productocompra WHERE IDCOMPRA = 10 AND PRODUCTOID = 8")));
        QVERIFY(lockNow(QStringLiteral("productocompra WHERE IDCOMPRA = 13 AND PRODUCTOID = 7")));
        // These two vouchers supply the dates by which batches 14 and 10 were chosen, so the
        // procedure has to look at them and still leave them unlocked.
        QVERIFY(lockNow(QStringLiteral("compra WHERE ID IN (10, 14)")));
        QCOMPARE(t.rollback(), 0);
        // The same lock that was refused above now succeeds, which shows that the refusal came
        // from t's open transaction and not from the query itself.
        QVERIFY(lockNow(QStringLiteral("productocompra WHERE IDCOMPRA = 14 AND PRODUCTOID = 7")));
        t.disconnect();
    }

    // -- demo data -----------------------------------------------------------

    void demoDataIsWhole_data()
    {
        // Most rows count the offenders against a rule and expect 0; those that ask whether
        // something holds expect 1. A rule over all rows is best added in the first form.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("products") << "SELECT COUNT(*) FROM producto" << "300";
        QTest::newRow("customers") << "SELECT COUNT(*) FROM cliente" << "40";
        // All 40 customers on one list would give 1; 4 means that each of the four price lists has
        // at least one customer.
        QTest::newRow("customers on every list")
            << "SELECT COUNT(DISTINCT LISTAPRECIO) FROM cliente WHERE LISTAPRECIO BETWEEN 1 AND 4" << "4";
        QTest::newRow("suppliers") << "SELECT COUNT(*) FROM proveedor" << "8";
        QTest::newRow("counter is the last voucher")
            << "SELECT VALOR = (SELECT MAX(ID) FROM compra) FROM parametros WHERE PARAMETRO = 5" << "1";
        // This and the similar rows below do the work of foreign keys, which the schema does not
        // have: they look for references to a row that is not there.
        QTest::newRow("product warehouse exists")
            << "SELECT COUNT(*) FROM producto p WHERE NOT EXISTS (SELECT 1 FROM deposito d WHERE d.ID = p.DEPOSITOUNO)"
            << "0";
        QTest::newRow("product category exists")
            << "SELECT COUNT(*) FROM producto p WHERE NOT EXISTS (SELECT 1 FROM categoria c WHERE c.ID = p.CATEGORIA)"
            << "0";
        QTest::newRow("customer town exists")
            << "SELECT COUNT(*) FROM cliente c WHERE NOT EXISTS (SELECT 1 FROM localidad l WHERE l.ID = c.LOCALIDAD)"
            << "0";
        QTest::newRow("supplier town exists")
            << "SELECT COUNT(*) FROM proveedor p WHERE NOT EXISTS (SELECT 1 FROM localidad l WHERE l.ID = p.LOCALIDAD)"
            << "0";
        // A link must agree with its list line in three ways: the line's number, the supplier it
        // belongs to and the supplier's product code. A line that exists but belongs to another
        // supplier counts as an offender.
        QTest::newRow("links name existing rows")
            << "SELECT COUNT(*) FROM productosproveedor pp WHERE NOT EXISTS (SELECT 1 FROM producto p WHERE "
               "p.ID = pp.IDPRODUCTO) OR NOT EXISTS (SELECT 1 FROM proveedor s WHERE s.ID = pp.IDPROVEEDOR) "
               "OR NOT EXISTS (SELECT 1 FROM productosdelproveedor l WHERE l.ID = pp.ID_PROD_PROVEEDOR AND "
               "l.IDPROVEEDOR = pp.IDPROVEEDOR AND l.CODIGO = pp.COD_PRODUCTO_PROV)"
            << "0";
        // PRINCIPAL is 1 for the main supplier and 0 otherwise, so its sum is the number of main
        // suppliers. None at all is allowed.
        QTest::newRow("one main supplier at most")
            << "SELECT COUNT(*) FROM (SELECT IDPRODUCTO FROM productosproveedor GROUP BY IDPRODUCTO "
               "HAVING SUM(PRINCIPAL) > 1) x"
            << "0";
        QTest::newRow("voucher lines name existing rows")
            << "SELECT COUNT(*) FROM productocompra pc WHERE NOT EXISTS (SELECT 1 FROM compra c WHERE c.ID = "
               "pc.IDCOMPRA) OR NOT EXISTS (SELECT 1 FROM producto p WHERE p.ID = pc.PRODUCTOID)"
            << "0";
        // IDPROVEEDOR of a voucher names a customer when TIPO is 1, despite the column's name, and
        // so has to be looked up in cliente.
        QTest::newRow("customer vouchers name customers")
            << "SELECT COUNT(*) FROM compra v WHERE v.TIPO = 1 AND NOT EXISTS (SELECT 1 FROM cliente c WHERE "
               "c.ID = v.IDPROVEEDOR)"
            << "0";
        // The formula is pasted into the WHERE and worked out anew for each customer, because it
        // refers to cliente.ID of the outer row.
        QTest::newRow("customer balances agree with vouchers")
            << QStringLiteral("SELECT COUNT(*) FROM cliente WHERE SALDOCUENTA <> %1").arg(kCustomerBalance) << "0";
        QTest::newRow("supplier balances agree with vouchers")
            << QStringLiteral("SELECT COUNT(*) FROM proveedor WHERE SALDOPROVEEDOR <> %1").arg(kSupplierBalance)
            << "0";
        // Kind 2 is added up from PRECIOSINGANANCIA, kinds 1 and 7 from PRECIO. Kinds 3 and 5 are
        // left out here; the next row checks those by their cash entry.
        QTest::newRow("voucher totals agree with lines")
            << "SELECT COUNT(*) FROM compra v WHERE v.COMPROBANTE IN (1, 2, 7) AND v.TOTAL <> (SELECT "
               "SUM(CANTIDAD * IF(v.COMPROBANTE = 2, PRECIOSINGANANCIA, PRECIO)) FROM productocompra WHERE "
               "IDCOMPRA = v.ID)"
            << "0";
        QTest::newRow("payments point at their cash entry")
            << "SELECT COUNT(*) FROM compra v WHERE v.COMPROBANTE IN (3, 5) AND NOT EXISTS (SELECT 1 FROM caja "
               "WHERE caja.ID = v.ID_CAJA)"
            << "0";
        // The stock is kept twice, in units and as full boxes with a remainder, and the two must
        // agree: 29 units in boxes of 12 are 2 boxes and 5 loose. The same holds for the minimum
        // and the maximum.
        QTest::newRow("boxes and loose units agree with stock")
            << "SELECT COUNT(*) FROM producto WHERE UNIDAD_ACTUAL <> TRUNCATE(STOCKACTUAL / UNIDADPORCAJA, 0) OR "
               "RESTO_ACTUAL <> MOD(STOCKACTUAL, UNIDADPORCAJA) OR UNIDAD_MINIMO <> TRUNCATE(STOCKMINIMO / "
               "UNIDADPORCAJA, 0) OR RESTO_MINIMO <> MOD(STOCKMINIMO, UNIDADPORCAJA) OR UNIDAD_MAXIMO <> "
               "TRUNCATE(STOCKMAXIMO / UNIDADPORCAJA, 0) OR RESTO_MAXIMO <> MOD(STOCKMAXIMO, UNIDADPORCAJA)"
            << "0";
        // Movements may share a date, so the higher ID decides which of them is the last.
        QTest::newRow("stock is the journal's last figure")
            << "SELECT COUNT(*) FROM producto p WHERE STOCKACTUAL <> (SELECT m.STOCK FROM movimiento_stock m "
               "WHERE m.IDPRODUCTO = p.ID ORDER BY m.FECHA DESC, m.ID DESC LIMIT 1)"
            << "0";
        QTest::newRow("batch remainders within their batch")
            << "SELECT COUNT(*) FROM productocompra WHERE CANTIDAD_RESTANTE < 0 OR CANTIDAD_RESTANTE > CANTIDAD"
            << "0";
        // The window moves with the clock, from now to 90 days ahead. Dates fixed in the demo data
        // would drop out of it sooner or later, so they have to follow the day of the load.
        QTest::newRow("some batches expire soon")
            << "SELECT COUNT(*) > 0 FROM productocompra pc JOIN compra c ON c.ID = pc.IDCOMPRA WHERE c.TIPO = 2 "
               "AND c.COMPROBANTE = 1 AND pc.FEC_VENCIMIENTO >= NOW() AND pc.FEC_VENCIMIENTO < NOW() + "
               "INTERVAL 90 DAY"
            << "1";
        QTest::newRow("some price changes pending")
            << "SELECT COUNT(*) > 0 FROM cambioprecio c JOIN producto p ON p.ID = c.PRODUCTOID "
               "WHERE c.APLICADO = 0" << "1";
        QTest::newRow("no zero dates")
            << "SELECT COUNT(*) FROM producto WHERE FEC_VENCIMIENTO = '0000-00-00'" << "0";
        QTest::newRow("seller 1 holds every sale")
            << "SELECT VENTAS = (SELECT SUM(TOTAL) FROM compra WHERE COMPROBANTE = 2) FROM vendedor WHERE ID = 1"
            << "1";
        // Both statements must go through one scalar() call, because LAST_INSERT_ID() belongs to
        // the connection that did the insert. The new number is compared with the highest below
        // it, so a gap in the numbering fails. The row remains in the demo database, so checks
        // that count list lines belong before this one.
        QTest::newRow("new list line gets highest + 1")
            << "INSERT INTO productosdelproveedor (IDPROVEEDOR, DESCRIPCION, CODIGO, ESTADO) VALUES (1, 'X', 'X', 1);"
               "SELECT LAST_INSERT_ID() = (SELECT MAX(ID) FROM productosdelproveedor WHERE ID < LAST_INSERT_ID()) + 1"
            << "1";
    }

    void demoDataIsWhole()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // Loaded by whichever row comes first and kept for the rest, so that a run of other tests
        // does not pay for it. Nothing empties this database between rows.
        if (!demo_) {
            demo_ = new TestDatabase(QStringLiteral("tst_schema_demo"));
            QVERIFY(demo_->isValid());
            QVERIFY2(demo_->loadDemo(), "db/demo.sql does not load on top of the schema");
        }
        QCOMPARE(demo_->scalar(query), expected);
    }

    // -- the cash sums ---------------------------------------------------------

    void cashSumsFollowEveryChangeOfTheLedger()
    {
        // Each change from a second connection (the program's own), then the
        // sums row beside a full sum of the ledger.
        QVERIFY(db_->reset());
        rt::Transaction other;
        QVERIFY(db_->connect(other));
        // The order matters, since each change works on what the earlier ones left. They cover
        // every way an entry can touch the sums: new, with no amount, no kind or a kind that does
        // not count, a changed amount, moved from one side to the other, moved from not counted to
        // counted, and deleted. After the first the sums are 150.15 in and 33.25 out; the second
        // must not move them.
        const QStringList changes{
            "INSERT INTO caja (TIPO_OPERACION, IMPORTE) VALUES (1, 100.10), (4, 50), (6, 0.05), (2, 30), (3, 1.25), (5, 2)",
            "INSERT INTO caja (TIPO_OPERACION, IMPORTE) VALUES (1, NULL), (NULL, 99), (7, 1000)",
            "UPDATE caja SET IMPORTE = 120 WHERE TIPO_OPERACION = 1 AND IMPORTE = 100.10",
            "UPDATE caja SET TIPO_OPERACION = 2 WHERE TIPO_OPERACION = 4",
            "UPDATE caja SET TIPO_OPERACION = 1 WHERE TIPO_OPERACION IS NULL",
            "UPDATE caja SET IMPORTE = NULL WHERE TIPO_OPERACION = 3",
            "UPDATE caja SET TIPO_OPERACION = 6, IMPORTE = 7.5 WHERE TIPO_OPERACION = 7",
            "DELETE FROM caja WHERE TIPO_OPERACION = 5",
            "DELETE FROM caja WHERE TIPO_OPERACION = 1",
        };
        for (const QString& change : changes) {
            QVERIFY2(other.execute(change) >= 0, qPrintable(other.sqlErrText()));
            // Committed before comparing, because scalar() reads through another session and would
            // not see the change otherwise.
            QCOMPARE(other.commit(), 0);
            QCOMPARE(scalar(kCashSums), scalar(kFullCashSums));
        }
        // A fixed figure beside the comparison, in case both queries are wrong alike. In: only the
        // 0.05 and 7.50 of kind 6 are left, since the last delete took 120, 99 and the entry
        // without amount. Out: 30 plus the 50 moved over from kind 4; kind 3 has lost its amount
        // and kind 5 is deleted.
        QCOMPARE(scalar(kCashSums), QStringLiteral("7.55|80.00"));
        // A change rolled back leaves the sums as they were.
        QVERIFY(other.execute("INSERT INTO caja (TIPO_OPERACION, IMPORTE) VALUES (1, 500)") >= 0);
        QVERIFY(other.execute("DELETE FROM caja WHERE TIPO_OPERACION = 2") >= 0);
        // Must undo the sums together with the ledger, which works because the triggers write in
        // the transaction of the statement that fires them.
        QCOMPARE(other.rollback(), 0);
        QCOMPARE(scalar(kCashSums), QStringLiteral("7.55|80.00"));
        other.disconnect();
    }

    // Runs one of db/'s scripts with the administrator's client; true when it ends well.
    bool runDbScript(const char* script)
    {
        // Stands among the slots, yet Qt Test does not run it as a test, because it takes an
        // argument and returns a value.
        QProcess p;
        // The script is handed the client command to use, word by word, with the database name
        // last. --no-defaults has to stay the client's first option, or the client refuses it;
        // with it, no option file on the machine can change the connection.
        p.start(testsupport::sourcePath(script),
                {"mariadb", "--no-defaults", "--socket=" + qEnvironmentVariable("MOLVEK_TEST_SOCKET"), "-u",
                 qEnvironmentVariable("MOLVEK_TEST_ADMIN"), db_->name()});
        // The exit code means nothing after a crash, so a normal exit is asked for first. A script
        // that does not start or runs longer than 60 seconds fails as well.
        const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok) qWarning().noquote() << p.readAllStandardError();
        return ok;
    }

    void upgradeScriptBringsAnOlderDatabaseUpAndChangesNothingTheSecondTime()
    {
        // A database from before the cash sums and the index of the vouchers
        // by side and date, with a ledger and vouchers; the script twice.
        QVERIFY(db_->reset());
        // The triggers go before the new entries are inserted: with caja_sumas gone, an insert
        // into caja that still fired one would fail. caja_sumas_cambio is not dropped, so the
        // script also meets a trigger that is already there.
        QVERIFY(db_->exec("DROP TRIGGER caja_sumas_alta; DROP TRIGGER caja_sumas_baja; DROP TABLE caja_sumas; "
                          "ALTER TABLE compra DROP INDEX ix_compra_tipo_fecha; "
                          "INSERT INTO caja (TIPO_OPERACION, IMPORTE) VALUES (1, 10), (2, 3); "
                          "INSERT INTO compra (ID, TIPO, FECHA) VALUES (1, 1, '2024-05-01'), (2, 2, '2024-05-02');"));
        // Gives the index's columns in index order, or NULL when there is no such index. The order
        // counts: FECHA,TIPO would be another index.
        const QString index = QStringLiteral(
            "SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM information_schema.STATISTICS "
            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'compra' AND INDEX_NAME = 'ix_compra_tipo_fecha'");
        // Makes sure the index is really gone, so that finding it below is the script's doing.
        QCOMPARE(scalar(index), QStringLiteral("NULL"));
        for (int run = 1; run <= 2; ++run) {
            QVERIFY(runDbScript("db/upgrade.sh"));
            QCOMPARE(scalar(index), QStringLiteral("TIPO,FECHA"));
            // The sums can only come from the entries that were there before the script. Adding
            // them again in the second run would give 20.00|6.00.
            QCOMPARE(scalar(kCashSums), QStringLiteral("10.00|3.00"));
            QCOMPARE(scalar("SELECT COUNT(*) FROM compra"), QStringLiteral("2"));
        }
    }

    void cashSumsScriptMakesWhatIsMissingAndRefillsTheSums()
    {
        // A database from before the sums, with a ledger; the script twice.
        QVERIFY(db_->reset());
        // In: 10 from kind 1, while kind 4 has no amount and adds nothing. Out: 3 + 1 = 4 from
        // kinds 2 and 5. Hence the 10.00|4.00 below.
        QVERIFY(db_->exec("DROP TRIGGER caja_sumas_alta; DROP TRIGGER caja_sumas_baja; DROP TABLE caja_sumas; "
                          "INSERT INTO caja (TIPO_OPERACION, IMPORTE) VALUES (1, 10), (2, 3), (4, NULL), (5, 1);"));
        const auto runScript = [this] {
            QProcess p;
            p.start(testsupport::sourcePath("db/cash_sums.sh"),
                    {"mariadb", "--no-defaults", "--socket=" + qEnvironmentVariable("MOLVEK_TEST_SOCKET"), "-u",
                     qEnvironmentVariable("MOLVEK_TEST_ADMIN"), db_->name()});
            const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            if (!ok) qWarning().noquote() << p.readAllStandardError();
            return ok;
        };
        for (int run = 1; run <= 2; ++run) {
            QVERIFY(runScript());
            QCOMPARE(scalar(kCashSums), QStringLiteral("10.00|4.00"));
            // All three triggers are expected by name, the two dropped above and the one left
            // standing, so a missing, doubled or renamed one fails.
            QCOMPARE(scalar("SELECT GROUP_CONCAT(TRIGGER_NAME ORDER BY TRIGGER_NAME) FROM information_schema.TRIGGERS "
                            "WHERE TRIGGER_SCHEMA = DATABASE()"),
                     QStringLiteral("caja_sumas_alta,caja_sumas_baja,caja_sumas_cambio"));
            // kCashSums reads only the row with ID 1, so a second row added by the second run
            // would not show there.
            QCOMPARE(scalar("SELECT COUNT(*) FROM caja_sumas"), QStringLiteral("1"));
        }
        // Sums gone wrong are refilled; the triggers keep them from then on.
        QVERIFY(db_->exec("UPDATE caja_sumas SET ENTRADAS = 999; INSERT INTO caja (TIPO_OPERACION, IMPORTE) VALUES (6, 2);"));
        // The insert of 2 goes on top of the wrong 999, so the script has to replace the figure
        // with a fresh sum of the ledger, 10 + 2 = 12, and not correct it by a difference.
        QVERIFY(runScript());
        QCOMPARE(scalar(kCashSums), QStringLiteral("12.00|4.00"));
        // No script runs after this insert, so the 0.50 reaches the sums only if the refill left
        // the triggers working: out goes from 4.00 to 4.50.
        QVERIFY(db_->exec("INSERT INTO caja (TIPO_OPERACION, IMPORTE) VALUES (3, 0.5);"));
        QCOMPARE(scalar(kCashSums), scalar(kFullCashSums));
    }

    // A database from before the favourites' key and the marker table, with
    // a favourite stored twice: the upgrade, twice, adds both and keeps the
    // rows; the sale's insert of a pair already there still works.
    void upgradeGivesEveryTableAPrimaryKey()
    {
        QVERIFY(db_->reset());
        // Dropping ID takes the key away from the favourites; only then are the entries inserted,
        // so the script has to number rows that already exist, two of them alike.
        QVERIFY(db_->exec("DROP TABLE marcas_guardado; ALTER TABLE productosfavoritos DROP COLUMN ID; "
                          "INSERT INTO productosfavoritos (IDPRODUCTO, IDCLIENTE) VALUES (1, 1), (1, 1), (4, 1);"));
        for (int run = 1; run <= 2; ++run) {
            QProcess p;
            p.start(testsupport::sourcePath("db/upgrade.sh"),
                    {"mariadb", "--no-defaults", "--socket=" + qEnvironmentVariable("MOLVEK_TEST_SOCKET"), "-u",
                     qEnvironmentVariable("MOLVEK_TEST_ADMIN"), db_->name()});
            QVERIFY(p.waitForFinished(60000));
            // Checked apart from the wait, so that the failure message can carry what the script
            // wrote to stderr.
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
            // Lists every table of the database without a primary key, not only the two changed
            // above, so a new table lacking one fails here as well.
            QCOMPARE(scalar("SELECT GROUP_CONCAT(t.TABLE_NAME) FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = "
                            "DATABASE() AND NOT EXISTS (SELECT 1 FROM information_schema.TABLE_CONSTRAINTS c WHERE "
                            "c.TABLE_SCHEMA = t.TABLE_SCHEMA AND c.TABLE_NAME = t.TABLE_NAME AND c.CONSTRAINT_TYPE = "
                            "'PRIMARY KEY')"),
                     QStringLiteral("NULL"));
            QCOMPARE(scalar("SELECT COUNT(*) FROM marcas_guardado"), QStringLiteral("0"));
            // Sorted by the new ID, which therefore has to exist. Both copies of 1:1 must survive:
            // the upgrade may not clear up duplicates to get its key.
            QCOMPARE(scalar("SELECT GROUP_CONCAT(CONCAT(IDPRODUCTO, ':', IDCLIENTE) ORDER BY ID) FROM productosfavoritos"),
                     QStringLiteral("1:1,1:1,4:1"));
        }
        // A third copy of the same pair must be accepted, so the key may not lie on product and
        // customer. Four different IDs show that the new row was numbered by the database after
        // the three old ones got theirs.
        QVERIFY(db_->exec("INSERT INTO productosfavoritos (IDPRODUCTO, IDCLIENTE) VALUES (1, 1);"));
        QCOMPARE(scalar("SELECT COUNT(DISTINCT ID) FROM productosfavoritos"), QStringLiteral("4"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
