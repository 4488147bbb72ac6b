// The import window on the real server: customers and products read from
// .xlsx and .xls sheets through the clipboard into the grid, names turned
// into ids, the old rows replaced in one transaction, later edits stored
// with "Guardar", and every failure leaving the old tables whole, with its
// boxes in order after the rollback and the progress window's close.
#include "app/globals.h"
#include "app/w_barra_progreso.h"
#include "import/w_importacion.h"
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/clipboard.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/messagebox.h"
#include "tests/support/commitproxy.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

using rt::Value;
using namespace testsupport;

namespace {

// Joins the compile-time fixtures folder and a relative name that carries its own subfolder, such
// as "import/clientes.xls". MOLVEK_FIXTURES_DIR has to be a string literal, since QStringLiteral
// works on literals only.
QString fixture(const QString& name)
{
    return QStringLiteral(MOLVEK_FIXTURES_DIR) + QStringLiteral("/") + name;
}

// Towns, categories, warehouses and suppliers found by name (two towns
// share a name), and the rows an import replaces.
const char* kRows = R"sql(
INSERT INTO localidad (ID, NOMBRE) VALUES (1, 'Centro'), (2, 'Doble'), (3, 'Doble'), (4, 'Norte');
INSERT INTO categoria (ID, NOMBRE) VALUES (1, 'Almacén'), (2, 'Limpieza');
INSERT INTO deposito (ID, NOMBRE) VALUES (1, 'Central'), (2, 'Norte');
INSERT INTO proveedor (ID, NOMBRE) VALUES (1, 'Alfa'), (2, 'Beta'), (3, 'Gama');
INSERT INTO cliente (ID, NOMBRE, LOCALIDAD, LISTAPRECIO, VENDEDOR) VALUES (500, 'Cliente viejo', 4, 3, 1);
INSERT INTO producto (ID, DESCRIPCION, COSTO) VALUES (900, 'Producto viejo', 1.00);
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, COD_PRODUCTO_PROV) VALUES (900, 3, 'V1');
)sql";

// Snapshot of the customers as text. IFNULL turns a missing value into the word NULL, so it can't
// be mistaken for an empty text or a zero, and ORDER BY ID lets two snapshots be compared row by
// row. ID stays the first column because the lost-commit test takes row.first() as the id.
const QString kCustomers = QStringLiteral(
    "SELECT ID, NOMBRE, IFNULL(LOCALIDAD, 'NULL'), IFNULL(LISTAPRECIO, 'NULL'), HABILITADO, IFNULL(VENDEDOR, 'NULL'), "
    "IFNULL(SALDOCUENTA, 'NULL'), ESTADO, IFNULL(ORDEN_REPARTO, 'NULL') FROM cliente ORDER BY ID");
// The product counterpart of kCustomers, with the same two conditions: ID comes first and the rows
// are ordered by it.
const QString kProducts = QStringLiteral(
    "SELECT ID, DESCRIPCION, COSTO, IFNULL(CATEGORIA, 'NULL'), IFNULL(DEPOSITOUNO, 'NULL'), STOCKACTUAL, "
    "UNIDAD_MINIMO, RESTO_MINIMO, UNIDAD_MAXIMO, RESTO_MAXIMO, UNIDAD_ACTUAL, ESTADO, HABILITADO FROM producto ORDER BY ID");
// Ordered by both ids, because a product may have several suppliers and ordering by product alone
// would leave their order open.
const QString kLinks = QStringLiteral(
    "SELECT IDPRODUCTO, IDPROVEEDOR, IFNULL(COD_PRODUCTO_PROV, 'NULL') FROM productosproveedor ORDER BY IDPRODUCTO, IDPROVEEDOR");

} // namespace

// Qt Test runs the private slots: one database, frame and proxy serve the whole run, while init()
// and cleanup() give each data row fresh tables and a new import window. The usual path of a test
// is to queue a file name, click a picture or "Guardar", then compare the boxes shown, the grid
// and the tables read through db_, a session apart from the program's own.
class TestImport : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    // Both window pointers are QPointers: they turn null when the widget is deleted elsewhere
    // instead of dangling.
    QPointer<rt::Frame> frame_;
    QPointer<w_importacion> w_;
    std::unique_ptr<CommitProxy> proxy_;

    QString q(const QString& sql) { return db_->scalar(sql); }
    QList<QStringList> rows(const QString& sql) { return db_->rows(sql); }
    QList<rt::test::ShownBox> boxes() { return rt::test::shownBoxes(); }
    // Tells whether the server lists a transaction for this connection. Rows modified are not
    // asked for, so one that has only read counts as well. The id must be the one in use at the
    // time: after a reconnection an old id would answer false whatever the program does.
    bool programTransactionOpen(qint64 connection)
    {
        return db_->freshTransactionCount(QStringLiteral("WHERE trx_mysql_thread_id = %1").arg(connection)) != u"0";
    }

private Q_SLOTS:
    // The order matters: the proxy needs the database's port, and the frame has to exist before
    // init() opens a window in it. QVERIFY returns at the first failure, so no later line works on
    // a null pointer.
    void initTestCase()
    {
        db_ = startWindowTests(QStringLiteral("import"), {}, Connect::Now);
        QVERIFY(db_);
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
        proxy_ = std::make_unique<CommitProxy>(db_->port());
        QVERIFY(proxy_->isValid());
        QVERIFY(proxy_->addDataSource(QStringLiteral("molvek_proxy")));
    }
    void init()
    {
        // Ends whatever transaction the program's connection still has, so its locks can't hold up
        // the emptying of the tables that follows.
        rt::sqlca().rollback();
        QVERIFY(db_->emptyTables());
        // The rows are a narrow literal with accents, as in 'Almacén', so they are decoded as
        // UTF-8 explicitly.
        QVERIFY(db_->exec(QString::fromUtf8(kRows)));
        resetSeams();
        // A known text makes three outcomes distinguishable later: this text means the window
        // never touched the clipboard, an empty one that it was used and cleared, anything else
        // that sheet data was left behind.
        rt::setClipboardText(QStringLiteral("lo que el usuario copió"));
        w_ = openSheet(new w_importacion);
    }
    // Runs after failed tests too. A failed check returns from the middle of a test, so nothing
    // here may count on the test having tidied up after itself.
    void cleanup()
    {
        w_barra_progreso::closeIfOpen();
        // The observers capture local variables of the test by reference. After an early return
        // those are gone, and a box shown later would call into a dead stack frame.
        rt::test::setMessageBoxObserver(nullptr);
        proxy_->disarm();
        // Points the program back at the test database directly, whatever the test left in this
        // global.
        gs_database = db_->dsn();
        closeSheet(w_);
        rt::sqlca().rollback();   // the program's reads hold the tables a trigger is made on
        // IF EXISTS, since few tests make the trigger and one drops it itself. Left in place it
        // would make the writes of later tests fail and clash with the next CREATE TRIGGER of the
        // same name.
        db_->exec(QStringLiteral("DROP TRIGGER IF EXISTS t_falla;"));
    }
    void cleanupTestCase() { closeFrame(frame_); }

    // ---- customers ----------------------------------------------------------------------------------------

    void customerImportReplacesTheCustomersWithTheBlockAroundTheActiveCell_data()
    {
        // Both files must lead to the same stored customers, as the test has a single set of
        // expected rows for the two formats.
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx, block beside another, active cell inside") << "import/clientes.xlsx";
        QTest::newRow("xls, block at A1") << "import/clientes.xls";
    }
    void customerImportReplacesTheCustomersWithTheBlockAroundTheActiveCell()
    {
        QFETCH(QString, file);
        // The name has to wait in the queue before the click: the click runs the whole import,
        // dialog included, and returns when it is over.
        rt::test::queueFileName(fixture(file));
        click(w_->p_1);

        QCOMPARE(rt::test::shownFileDialogs().size(), 1);
        const auto dialog = rt::test::shownFileDialogs().first();
        QCOMPARE(dialog.title, QStringLiteral("Abrir Archivo"));
        QCOMPARE(dialog.extension, QStringLiteral("XLS"));
        // Only the first entry of the filter is fixed here; further file types after it don't
        // matter to the test.
        QVERIFY(dialog.filter.startsWith(QStringLiteral("Archivos de Microsoft Office Excel 2003(*.xls ),*.xls")));
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Importacion Ok")});
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(rt::clipboardText(), QString());
        QCOMPARE(w_->dw_importacion->dataObject(), QStringLiteral("d_importacion_clientes"));
        QCOMPARE(w_->dw_importacion->rowCount(), 4L);
        // Towns and lists by name: an unknown town after a known one and a
        // name two towns share give NULL, as an unknown list does. Only
        // "Habilitada" exactly enables. The seller stays empty; the stale
        // ids of columns 18 to 20 are replaced; an empty balance takes the
        // table's default.
        QCOMPARE(rows(kCustomers), (QList<QStringList>{
                                       {"1", "Almacén Ana", "1", "2", "1", "NULL", "10.50", "1", "A1"},
                                       {"2", "Bruno Hnos", "NULL", "1", "0", "NULL", "0.00", "1", "B2"},
                                       {"3", "Carla SRL", "1", "4", "0", "NULL", "-7.25", "2", "NULL"},
                                       {"4", "Dario", "NULL", "NULL", "0", "NULL", "0.00", "1", "D4"},
                                   }));
        // The columns kCustomers leaves out, checked on one full row, so that a shift in the
        // mapping from sheet to table would show up as a value in the wrong field.
        QCOMPARE(rows(QStringLiteral("SELECT DIRECCION, CUIT, TELEFONO, CELULAR, GANANCIA, USUARIO, CONTRASENIA, "
                                     "IDTELEFONO, IDFIREBASE FROM cliente WHERE ID = 1")),
                 (QList<QStringList>{{"San Martín 100", "20-11111111-1", "4711", "155001", "15.00", "ana", "clave1",
                                      "tel-1", "fb-1"}}));

        // The imported rows count as stored: "Guardar" writes one edit only.
        rt::test::clearShownBoxes();
        // The change is made behind the grid's back. The grid still holds the imported address of
        // customer 3, so if "Guardar" rewrote unedited rows, this text would be overwritten and
        // the check below would fail.
        QVERIFY(db_->exec(QStringLiteral("UPDATE cliente SET DIRECCION = 'cambiada afuera' WHERE ID = 3")));
        QCOMPARE(w_->dw_importacion->setItem(2, QStringLiteral("nombre"), Value(QStringLiteral("Bruno y Cía"))), 1);
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Grabación Ok")});
        QCOMPARE(q(QStringLiteral("SELECT NOMBRE FROM cliente WHERE ID = 2")), QStringLiteral("Bruno y Cía"));
        QCOMPARE(q(QStringLiteral("SELECT DIRECCION FROM cliente WHERE ID = 3")), QStringLiteral("cambiada afuera"));
        // Still four: had the imported rows counted as new, the save would have tried to insert
        // them a second time.
        QCOMPARE(q(QStringLiteral("SELECT COUNT(*) FROM cliente")), QStringLiteral("4"));
    }

    // Two rows are edited and the trigger refuses only customer 4, so the change to customer 1 is
    // acceptable by itself and must still be undone with the other. The first part checks that the
    // table is unchanged while the grid keeps both edits; the second removes the cause and saves
    // again.
    void saveWithAFailingUpdateRollsBackAndKeepsTheEdits()
    {
        rt::test::queueFileName(fixture(QStringLiteral("import/clientes.xlsx")));
        click(w_->p_1);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Importacion Ok")});
        rt::test::clearShownBoxes();
        // The trigger body has semicolons of its own, hence the DELIMITER lines around it.
        // SQLSTATE 45000 is the general state for errors raised by a user's SQL, and its message
        // text is what the first box must contain.
        QVERIFY(db_->exec(QStringLiteral(
            "DELIMITER //\nCREATE TRIGGER t_falla BEFORE UPDATE ON cliente FOR EACH ROW "
            "BEGIN IF NEW.ID = 4 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF; END //\n"
            "DELIMITER ;")));
        w_->dw_importacion->setItem(1, QStringLiteral("direccion"), Value(QStringLiteral("Nueva 1")));
        w_->dw_importacion->setItem(4, QStringLiteral("celular"), Value(QStringLiteral("999")));
        const qint64 connection = connectionId();
        // The observer adds one entry at the moment a box is shown. Expecting {false, false}
        // therefore proves that the rollback came before the first box, so no locks are held while
        // the user reads it.
        QList<bool> openAtBox;
        rt::test::setMessageBoxObserver(
            [&](const rt::test::ShownBox&) { openAtBox << programTransactionOpen(connection); });
        click(w_->pb_guardar);

        QCOMPARE(boxes().size(), 2);
        QCOMPARE(boxes()[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes()[0].text.contains(QStringLiteral("falla de prueba")), qPrintable(boxes()[0].text));
        QCOMPARE(boxes()[1].title, QStringLiteral("Error"));
        QCOMPARE(boxes()[1].text, QStringLiteral("Error al guardar"));
        QCOMPARE(openAtBox, (QList<bool>{false, false}));
        // Customer 1 still has the address from the sheet, not "Nueva 1": its update was not kept
        // without the other.
        QCOMPARE(q(QStringLiteral("SELECT DIRECCION FROM cliente WHERE ID = 1")), QStringLiteral("San Martín 100"));
        QCOMPARE(w_->dw_importacion->getItemString(1, QStringLiteral("direccion")), QStringLiteral("Nueva 1"));
        // Column 0 stands for the row as a whole. The row must stay DataModified, or the next save
        // would pass over the edit.
        QCOMPARE(w_->dw_importacion->getItemStatus(1, 0), rt::ItemStatus::DataModified);

        // The edits kept are stored by the next "Guardar".
        rt::test::setMessageBoxObserver(nullptr);
        // DROP TRIGGER has to wait for transactions that have used the table, so the program's
        // connection lets go of it first.
        rt::sqlca().rollback();
        QVERIFY(db_->exec(QStringLiteral("DROP TRIGGER t_falla")));
        rt::test::clearShownBoxes();
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Grabación Ok")});
        // The untouched columns count as well: customer 1 keeps the phone 155001 from the sheet
        // and customer 4 keeps its NULL address.
        QCOMPARE(rows(QStringLiteral("SELECT ID, IFNULL(DIRECCION, 'NULL'), IFNULL(CELULAR, 'NULL') FROM cliente WHERE ID IN (1, 4) ORDER BY ID")),
                 (QList<QStringList>{{"1", "Nueva 1", "155001"}, {"4", "NULL", "999"}}));
    }

    // Texts longer than their columns are cut at the column's length in
    // characters, an emoji at the cut kept whole, and a NUL in a cell is
    // dropped: one long name no longer fails the whole sheet.
    void longTextsAreCutAtTheirColumns_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "import/clientes_largos.xlsx";
        QTest::newRow("xls, a NUL in a cell") << "import/clientes_largos.xls";
    }
    void longTextsAreCutAtTheirColumns()
    {
        QFETCH(QString, file);
        // One character for CHAR_LENGTH but two UTF-16 units in a QString. "123456789" plus the
        // emoji is 10 characters and 11 units, "ABCD" plus the emoji 5 and 6, so a cut that
        // counted units would lose or split it.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        rt::test::queueFileName(fixture(file));
        click(w_->p_1);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Importacion Ok")});
        // No WHERE or ORDER BY is needed: the sheet has one customer, and the comparison also
        // fails if the old customer 500 is still there.
        QCOMPARE(rows(QStringLiteral("SELECT NOMBRE, CHAR_LENGTH(NOMBRE), TELEFONO, CELULAR, ORDEN_REPARTO FROM cliente")),
                 (QList<QStringList>{{"Distribuidora Mayorista del Litoral Nort", "40", "123456789" + emoji, "15600",
                                      "ABCD" + emoji}}));
    }

    // ---- products -----------------------------------------------------------------------------------------

    void productImportReplacesProductsAndLinksSuppliersByName_data()
    {
        QTest::addColumn<QString>("file");
        // As with the customers, one set of expected products and links serves both formats.
        QTest::newRow("xlsx") << "import/productos.xlsx";
        QTest::newRow("xls") << "import/productos.xls";
    }
    void productImportReplacesProductsAndLinksSuppliersByName()
    {
        QFETCH(QString, file);
        // A customer import first: the product import sets its own layout.
        rt::test::queueFileName(fixture(QStringLiteral("import/clientes.xlsx")));
        click(w_->p_1);
        rt::test::clearShownBoxes();
        // The boxes were cleared just before, so the single "Importacion Ok" expected below can
        // only come from the product import.
        rt::test::queueFileName(fixture(file));
        click(w_->p_productos);

        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Importacion Ok")});
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(rt::clipboardText(), QString());
        // Checked after a customer import has set the other layout, so a product import that kept
        // whatever the grid had would fail here.
        QCOMPARE(w_->dw_importacion->dataObject(), QStringLiteral("d_importacion_productos"));
        // Categories and warehouses by name (none found: NULL), the stale
        // ids of columns 25 and 32 replaced, columns 26 to 31 stored; the
        // schema makes the products active and enabled.
        QCOMPARE(rows(kProducts), (QList<QStringList>{
                                      {"101", "Aceite girasol", "2.50", "1", "1", "24", "0", "10", "8", "4", "2", "1", "1"},
                                      {"102", "Arroz largo", "7.45", "1", "1", "40", "0", "0", "0", "0", "4", "1", "1"},
                                      {"103", "Lavandina", "1.20", "2", "2", "5", "0", "0", "0", "0", "5", "1", "1"},
                                      {"40000", "Yerba mate", "5.00", "NULL", "NULL", "7", "0", "0", "0", "0", "7", "1", "1"},
                                  }));
        // "Alfa,Beta,Alfa": two links; "Alfa, Beta": one (" Beta" names no
        // supplier); "Alfa,": one; an empty cell: none. The old link is gone.
        QCOMPARE(rows(kLinks), (QList<QStringList>{
                                   {"101", "1", "NULL"}, {"101", "2", "NULL"}, {"102", "1", "NULL"}, {"103", "1", "NULL"},
                               }));
        // The sale window's product list shows them.
        rt::DataStore list;
        QVERIFY(list.setDataObject(QStringLiteral("d_productos")));
        // The list reads through the program's own connection, as the windows do, and retrieve()
        // returns the number of rows: the four imported products and not the old 900.
        list.setTransObject(&rt::sqlca());
        QCOMPARE(list.retrieve({Value(1)}), 4L);

        // An edited cost is stored by "Guardar".
        rt::test::clearShownBoxes();
        // Row 4 is product 40000, the last of the four. The value goes in as a Decimal, and the
        // parsed optional can be dereferenced directly because the literal is a valid number.
        QCOMPARE(w_->dw_importacion->setItem(4, QStringLiteral("costo"), Value(*rt::Decimal::parse(QStringLiteral("5.55")))), 1);
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Grabación Ok")});
        QCOMPARE(q(QStringLiteral("SELECT COSTO FROM producto WHERE ID = 40000")), QStringLiteral("5.55"));
    }

    // ---- failures -----------------------------------------------------------------------------------------

    void aFailedImportLeavesTheOldTablesWhole_data()
    {
        QTest::addColumn<bool>("customers");     // which picture
        QTest::addColumn<QString>("file");       // "" cancels the dialog
        QTest::addColumn<QString>("trigger");    // a failing statement made on the server
        // The boxes in the order they appear. A trailing "*" limits the comparison to the text
        // before it, for messages whose ending comes from the server or the file reader.
        QTest::addColumn<QStringList>("expected");   // title: text of each box ("*" ends a prefix)
        const QString planilla = QStringLiteral("Error: Error al importar la planilla");
        QTest::newRow("customers, heading row only")
            << true << "import/clientes_solo_titulos.xlsx" << ""
            << QStringList{QStringLiteral("Atención: Ninguna fila o el valor de la fila inicial suministrada es mayor "
                                          "que el número de filas de la cadena"),
                           planilla};
        QTest::newRow("products, heading row only")
            << false << "import/productos_solo_titulos.xlsx" << ""
            << QStringList{QStringLiteral("Atención: Ninguna fila o el valor de la fila inicial suministrada es mayor "
                                          "que el número de filas de la cadena"),
                           planilla};
        QTest::newRow("customers, a text in id")
            << true << "import/clientes_id_texto.xlsx" << ""
            << QStringList{QStringLiteral("Error:  Entrada Inválida..!!"), planilla};
        // The database itself refuses the second row with the same id, so this case fails during
        // the writing and not while the sheet is read.
        QTest::newRow("customers, a repeated id")
            << true << "import/clientes_id_repetido.xls" << ""
            << QStringList{QStringLiteral("Error: Error de base de datos*"), planilla};
        // Only the timing, the table and the condition are given here; the test adds the SIGNAL
        // and the closing END IF and END. The condition picks one product, so the other rows are
        // accepted and whatever they have written must be undone too.
        QTest::newRow("products, a failing link insert")
            << false << "import/productos.xlsx"
            << "BEFORE INSERT ON productosproveedor FOR EACH ROW BEGIN IF NEW.IDPRODUCTO = 103 THEN"
            << QStringList{QStringLiteral("Error: Error al guardar producto")};
        QTest::newRow("products, a failing product insert")
            << false << "import/productos.xls"
            << "BEFORE INSERT ON producto FOR EACH ROW BEGIN IF NEW.ID = 40000 THEN"
            << QStringList{QStringLiteral("Error: Error de base de datos*"), planilla};
        // A file that can't be read gives one box, without the general "Error al importar la
        // planilla" that follows failures met after reading.
        QTest::newRow("customers, not a workbook")
            << true << "sheets/no_es_libro.xlsx" << ""
            << QStringList{QStringLiteral("Atención: No se puede leer el archivo no_es_libro.xlsx: *")};
        QTest::newRow("products, not a workbook")
            << false << "sheets/no_es_libro.xlsx" << ""
            << QStringList{QStringLiteral("Atención: No se puede leer el archivo no_es_libro.xlsx: *")};
        QTest::newRow("customers, a row past the sheet's last")
            << true << "sheets/fila_lejana.xlsx" << "" << QStringList{QStringLiteral("Atención: No se puede leer el archivo fila_lejana.xlsx: el archivo está dañado o incompleto.")};
        QTest::newRow("products, a row past the sheet's last")
            << false << "sheets/fila_lejana.xlsx" << "" << QStringList{QStringLiteral("Atención: No se puede leer el archivo fila_lejana.xlsx: el archivo está dañado o incompleto.")};
        QTest::newRow("products, a cut-off xls")
            << false << "sheets/truncado.xls" << ""
            << QStringList{QStringLiteral("Atención: No se puede leer el archivo truncado.xls: *")};
        QTest::newRow("customers, dialog cancelled") << true << "" << "" << QStringList{};
        QTest::newRow("products, dialog cancelled") << false << "" << "" << QStringList{};
    }
    // Takes snapshots, runs the import, and compares the boxes, the state at each box, the tables,
    // the clipboard and the grid. It then presses "Guardar" and compares the tables again, because
    // rows left in the grid could still reach the database by that way.
    void aFailedImportLeavesTheOldTablesWhole()
    {
        QFETCH(bool, customers);
        QFETCH(QString, file);
        QFETCH(QString, trigger);
        QFETCH(QStringList, expected);
        if (!trigger.isEmpty())
            QVERIFY(db_->exec(QStringLiteral("DELIMITER //\nCREATE TRIGGER t_falla ") + trigger
                              + QStringLiteral(" SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; "
                                               "END IF; END //\nDELIMITER ;")));
        // Taken from the tables rather than written out as constants, and reused after the later
        // "Guardar", so both comparisons are against the state just before the click.
        const auto customersBefore = rows(kCustomers);
        const auto productsBefore = rows(kProducts);
        const auto linksBefore = rows(kLinks);
        QList<bool> openAtBox, progressAtBox;
        // The id of the import's connection isn't known beforehand, so this looks at any
        // connection on the test database. Asking for rows modified leaves out transactions that
        // only read, which are allowed to be open here.
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            // The import connects afresh: any transaction with writes on this database.
            openAtBox << (db_->freshTransactionCount(
                              QStringLiteral("JOIN information_schema.processlist p ON p.ID = t.trx_mysql_thread_id "
                                             "WHERE p.DB = '%1' AND t.trx_rows_modified > 0").arg(db_->name()))
                          != u"0");
            progressAtBox << (w_barra_progreso::instance() != nullptr);
        });
        // An empty QString in the queue stands for a cancelled dialog.
        rt::test::queueFileName(file.isEmpty() ? QString() : fixture(file));
        click(customers ? static_cast<QWidget*>(w_->p_1) : w_->p_productos);

        const QStringList shown = boxTexts();
        // Compared first, since a difference returns from the test here and the loop below can
        // then index both lists with the same i.
        QCOMPARE(shown.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            // chopped(1) takes the "*" off before comparing; the second argument prints the real
            // text when the prefix doesn't match.
            if (expected[i].endsWith(u'*')) QVERIFY2(shown[i].startsWith(expected[i].chopped(1)), qPrintable(shown[i]));
            else QCOMPARE(shown[i], expected[i]);
        }
        // Every box after the rollback and the progress window's close.
        QCOMPARE(openAtBox, QList<bool>(expected.size(), false));
        QCOMPARE(progressAtBox, QList<bool>(expected.size(), false));
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(rows(kCustomers), customersBefore);
        QCOMPARE(rows(kProducts), productsBefore);
        QCOMPARE(rows(kLinks), linksBefore);
        if (file.isEmpty()) {
            // Nothing read: the grid is empty and the user's clipboard untouched.
            QCOMPARE(w_->dw_importacion->rowCount(), 0L);
            QCOMPARE(rt::clipboardText(), QStringLiteral("lo que el usuario copió"));
        } else {
            // Holds for unreadable files as well: once a file has been chosen, the user's text is
            // gone from the clipboard even if no cell was read.
            QCOMPARE(rt::clipboardText(), QString());
        }
        // Nothing of the sheet is left that "Guardar" could write.
        QCOMPARE(w_->dw_importacion->rowCount(), 0L);
        rt::test::setMessageBoxObserver(nullptr);
        rt::test::clearShownBoxes();
        // "Guardar" reports success even with nothing to write, so the box alone proves little;
        // the three table comparisons after it carry the check.
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Grabación Ok")});
        QCOMPARE(rows(kCustomers), customersBefore);
        QCOMPARE(rows(kProducts), productsBefore);
        QCOMPARE(rows(kLinks), linksBefore);
        // A cancelled customer import leaves the layout the grid had.
        QCOMPARE(w_->dw_importacion->dataObject(), customers && !file.isEmpty() ? QStringLiteral("d_importacion_clientes")
                                                                                : QStringLiteral("d_importacion_productos"));
    }

    void aConnectionLostOnTheCommitShowsWhatIsStoredThenTheFailure()
    {
        // The server closes the program's connection once the import has
        // written its four rows, before the commit (the import connects
        // afresh: its connection is the one to close).
        qint64 connection = -1;
        bool killed = false;
        // Declared after the variables its lambda captures, so it is destroyed before them. With
        // interval 0 it fires whenever events are processed, and the test relies on the import
        // doing so while it runs; otherwise nothing would be killed and the check on "killed"
        // would fail.
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (killed) return;
            // Rows not committed yet, as the server holds them.
            const QString imported = q(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED; "
                                                      "SELECT COUNT(*) FROM cliente"));
            if (imported != u"4") return;
            connection = connectionId();
            // Set only when the KILL went through; otherwise the next tick tries again. Once it is
            // true the lambda does nothing, so the connection the program opens afterwards is left
            // alone.
            killed = connection > 0 && db_->exec(QStringLiteral("KILL %1").arg(connection));
        });
        poll.start();
        rt::test::queueFileName(fixture(QStringLiteral("import/clientes.xlsx")));
        click(w_->p_1);
        poll.stop();

        QVERIFY(killed);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Error"));
        QVERIFY2(boxes().first().text.startsWith(QStringLiteral("Error al confirmar los cambios. ")),
                 qPrintable(boxes().first().text));
        QVERIFY(!w_barra_progreso::instance());
        // Nothing was stored, and the grid shows the stored customers.
        QCOMPARE(q(QStringLiteral("SELECT GROUP_CONCAT(ID) FROM cliente")), QStringLiteral("500"));
        QCOMPARE(w_->dw_importacion->rowCount(), 1L);
        QCOMPARE(w_->dw_importacion->getItemLong(1, QStringLiteral("id")), 500LL);
        QCOMPARE(w_->dw_importacion->modifiedCount(), 0L);
        // A different id proves that the grid was filled again over a new connection, not from the
        // one closed by the server.
        QVERIFY(connectionId() != connection);
    }

    // The commit of an import or of "Guardar" whose answer never comes
    // (stored) or that never reaches the server (not stored): the grid shows
    // what the table holds, then the failure comes, and the next action
    // works on a new connection.
    void aLostCommitShowsWhatIsStored_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("fault");
        // Three actions with two faults each give six rows. The action also names the workbook, as
        // in "import/clientes.xlsx", except for "Guardar", which the test handles separately.
        for (const char* action : {"clientes", "productos", "Guardar"}) {
            QTest::addRow("%s, answer lost", action) << action << int(CommitProxy::Fault::AnswerLost);
            QTest::addRow("%s, commit lost", action) << action << int(CommitProxy::Fault::CommitLost);
        }
    }
    void aLostCommitShowsWhatIsStored()
    {
        QFETCH(QString, action);
        QFETCH(int, fault);
        // AnswerLost means the server did commit and only its reply went missing; with CommitLost
        // it never got the request. The program sees the same failure in both, so what is expected
        // of the tables hangs on this flag.
        const bool committed = CommitProxy::Fault(fault) == CommitProxy::Fault::AnswerLost;
        const bool products = action == u"productos";
        // This import runs before the fault is set up, so the only commit that meets it is the one
        // made by "Guardar".
        if (action == u"Guardar") {
            // The stored customers with an edit waiting.
            rt::test::queueFileName(fixture(QStringLiteral("import/clientes.xlsx")));
            click(w_->p_1);
            QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Importacion Ok")});
            rt::test::clearShownBoxes();
            QCOMPARE(w_->dw_importacion->setItem(2, QStringLiteral("nombre"), Value(QStringLiteral("Bruno y Cía"))), 1);
        }
        // For "Guardar" this holds the four imported customers without the waiting edit; for the
        // imports, the single old row.
        const QList<QStringList> before = rows(products ? kProducts : kCustomers);

        QVERIFY(withLostCommit(*proxy_, CommitProxy::Fault(fault), [&] {
            if (action == u"Guardar") {
                click(w_->pb_guardar);
            } else {
                rt::test::queueFileName(fixture(QStringLiteral("import/%1.xlsx").arg(action)));
                click(products ? w_->p_productos : w_->p_1);
            }
        }));

        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().title, QStringLiteral("Error"));
        QVERIFY2(boxes().first().text.startsWith(QStringLiteral("Error al confirmar los cambios. ")),
                 qPrintable(boxes().first().text));
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(rt::clipboardText(), QString());
        const QList<QStringList> stored = rows(products ? kProducts : kCustomers);
        // True only when nothing was stored: a committed import turns one row into four, and a
        // committed save changes a name, so either would differ from the snapshot.
        QCOMPARE(stored == before, !committed);
        if (action == u"Guardar")
            QCOMPARE(q(QStringLiteral("SELECT NOMBRE FROM cliente WHERE ID = 2")),
                     committed ? QStringLiteral("Bruno y Cía") : QStringLiteral("Bruno Hnos"));
        else
            QCOMPARE(stored.size(), committed ? 4 : 1);
        // The grid holds the stored rows, none of them waiting to be written.
        QCOMPARE(w_->dw_importacion->rowCount(), long(stored.size()));
        // Both lists are sorted as text before comparing, so the test requires the same ids
        // without requiring the grid to show them in the order of the query.
        QStringList shownIds, storedIds;
        for (long r = 1; r <= w_->dw_importacion->rowCount(); ++r)
            shownIds << QString::number(w_->dw_importacion->getItemLong(r, QStringLiteral("id")));
        for (const QStringList& row : stored) storedIds << row.first();
        shownIds.sort();
        storedIds.sort();
        QCOMPARE(shownIds, storedIds);
        // Rows still marked as modified would be sent again by the next "Guardar", although the
        // grid has just been filled from the table.
        QCOMPARE(w_->dw_importacion->modifiedCount(), 0L);

        // The next "Guardar" works and writes the edit made now.
        rt::test::clearShownBoxes();
        QCOMPARE(w_->dw_importacion->setItem(1, products ? QStringLiteral("descripcion") : QStringLiteral("nombre"),
                                             Value(QStringLiteral("Después"))), 1);
        // Read from the grid, since the record in row 1 depends on the outcome: after a customer
        // import it is 500 if the commit was lost and one of the new ids if it was stored.
        const qint64 firstId = w_->dw_importacion->getItemLong(1, QStringLiteral("id"));
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Grabación Ok")});
        // The first arg() fills %1 and %2 with the column and the table together, and the second
        // fills the remaining %3 with the id.
        QCOMPARE(q(QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3")
                       .arg(products ? QStringLiteral("DESCRIPCION") : QStringLiteral("NOMBRE"),
                            products ? QStringLiteral("producto") : QStringLiteral("cliente"))
                       .arg(firstId)),
                 QStringLiteral("Después"));
    }

    // The server closes the connection while the program is idle, so the loss is met by the next
    // click. That click must reconnect and finish its work with the usual success box and no error
    // before it, first for a save and then for an import.
    void theFirstActionAfterALostConnectionWorks()
    {
        // An edit waits in the grid of the stored customers.
        w_->dw_importacion->setDataObject(QStringLiteral("d_importacion_clientes"));
        w_->dw_importacion->setTransObject(&rt::sqlca());
        QVERIFY(w_->dw_importacion->retrieve() >= 1);
        w_->dw_importacion->setItem(1, QStringLiteral("nombre"), QStringLiteral("Nombre nuevo"));
        // The edit lives in the grid and not on the server, so it outlasts the connection and can
        // be written over the next one.
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Grabación Ok")});
        QCOMPARE(q(QStringLiteral("SELECT NOMBRE FROM cliente WHERE ID = 500")), QStringLiteral("Nombre nuevo"));
        // And an import.
        rt::test::clearShownBoxes();
        // The id is asked for again because the save has moved the program to a new connection;
        // the earlier one no longer exists.
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        rt::test::queueFileName(fixture(QStringLiteral("import/clientes.xlsx")));
        click(w_->p_1);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Importacion Ok")});
        QCOMPARE(q(QStringLiteral("SELECT COUNT(*) FROM cliente")), QStringLiteral("4"));
    }

    // With an empty grid "Guardar" still answers with its success box, so the tables are compared
    // to show that nothing was written, and the last check that no transaction stays open on the
    // program's connection.
    void saveRightAfterOpeningStoresNothing()
    {
        const auto customersBefore = rows(kCustomers);
        const auto productsBefore = rows(kProducts);
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Sistema: Grabación Ok")});
        QCOMPARE(rows(kCustomers), customersBefore);
        QCOMPARE(rows(kProducts), productsBefore);
        QVERIFY(!programTransactionOpen(connectionId()));
    }

    void resizingMakesTheGridFillTheWidth()
    {
        const int x = w_->dw_importacion->x();
        const int before = w_->width();
        // The import window is resized through its frame, not directly. settle() comes before
        // measuring so that the new size has reached the window and the grid.
        frame_->resize(frame_->width() - 150, frame_->height());
        settle();
        QVERIFY(w_->width() < before);
        QCOMPARE(w_->dw_importacion->x(), x);
        // The right edge of the grid may miss the window's by up to two pixels, which leaves room
        // for borders and rounding.
        QVERIFY(qAbs(w_->dw_importacion->x() + w_->dw_importacion->width() - w_->width()) <= 2);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestImport)
#include "tst_import.moc"
