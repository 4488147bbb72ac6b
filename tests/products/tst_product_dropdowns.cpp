// The drop-down of the suppliers' list lines against the real server: the
// row "*Ninguno" (id 0, supplier 0) comes first whatever the descriptions,
// then every stored line by description; a filter on one supplier that also
// accepts 0 keeps "*Ninguno".
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "tests/support/testdb.h"

#include <QTest>

using rt::DataStore;
using rt::Transaction;
using testsupport::TestDatabase;

class TestProductDropdowns : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    Transaction t;

    static QStringList lines(const DataStore& ds)
    {
        QStringList out;
        for (long r = 1; r <= ds.rowCount(); ++r)
            out << QStringLiteral("%1|%2|%3").arg(ds.getItemLong(r, "id")).arg(ds.getItemString(r, "descripcion")).arg(ds.getItemLong(r, "idproveedor"));
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QSKIP("no test database server");
        db = std::make_unique<TestDatabase>(QStringLiteral("product_dropdowns"));
        QVERIFY(db->isValid());
        QVERIFY(db->connect(t));
    }

    void listLinesStartWithNoneThenByDescription()
    {
        QVERIFY(db->exec("DELETE FROM productosdelproveedor"));
        DataStore ds;
        QVERIFY(ds.setDataObject("d_dddw_productos_prov"));
        ds.setTransObject(&t);
        // With no list line stored, "*Ninguno" is still offered.
        QCOMPARE(ds.retrieve(), 1L);
        QCOMPARE(lines(ds), QStringList{"0|*Ninguno|0"});

        // "!" and "(" sort before "*"; a line of id 0 is not a list line.
        QVERIFY(db->exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_AUTO_VALUE_ON_ZERO'); "
                         "INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, ESTADO) VALUES "
                         "(7, 2, 'ZAPALLO', 'Z1', 1), (3, 1, '!OFERTA', 'O1', 0), (5, 1, 'ACEITE', 'A1', 1), "
                         "(9, 2, '(NUEVO) ARROZ', 'N1', 1), (0, 3, 'CERO', 'C0', 1)"));
        QCOMPARE(ds.retrieve(), 5L);
        const QStringList expected{"0|*Ninguno|0", "3|!OFERTA|1", "9|(NUEVO) ARROZ|2", "5|ACEITE|1", "7|ZAPALLO|2"};
        QCOMPARE(lines(ds), expected);

        ds.setFilter("idproveedor = 2 or idproveedor = 0");
        ds.filter();
        QCOMPARE(lines(ds), (QStringList{"0|*Ninguno|0", "9|(NUEVO) ARROZ|2", "7|ZAPALLO|2"}));
    }
};

QTEST_GUILESS_MAIN(TestProductDropdowns)
#include "tst_product_dropdowns.moc"
