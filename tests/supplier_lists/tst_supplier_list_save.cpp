// The save of the supplier price-list window against the real server: an
// import stored row by row, each failing statement rolling everything back
// before its message, the import stored for its own supplier whatever the
// header shows, and the manual edits (invoice codes, links with their
// question, products created from lines).
#include "app/connection.h"
#include "app/globals.h"
#include "app/productnumbering.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "prices/w_modificacion_precio.h"
#include "runtime/core/clock.h"
#include "supplier_lists/w_productos_proveedor.h"
#include "tests/supplier_lists/suplist_fixture.h"
#include "tests/support/commitproxy.h"
#include "tests/support/windowtest.h"

#include <QDate>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <future>
#include <memory>
#include <thread>

using suplistfixture::fixturePath;
using namespace testsupport;
using rt::Value;

namespace {

// More lines and links of Alfa (1) for the link step: 14, 15 and 16 have no
// link; product 106 is linked to Alfa pointing at line 15, product 107 is
// linked to Alfa pointing at no line.
const QString kSaveSql = QStringLiteral(R"sql(
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, PRECIO_VENTA, ESTADO) VALUES
  (14, 1, 'Sin vinculo', 'SV1', 10, 1), (15, 1, '  Otra  ', 'OT1', 8.35, 1), (16, 1, 'Tercera', 'TR1', 3, 1);
INSERT INTO producto (ID, DESCRIPCION, COSTO, ESTADO) VALUES (106, 'Linkado a otra', 1, 1), (107, 'Link sin linea', 1, 1);
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV) VALUES
  (106, 1, 15, 'OT1'), (107, 1, 0, NULL);
)sql");

// ISO text is the form in which the server's date() comes back, so dates read from the database
// compare with it as plain strings.
const QString kToday = QDate::currentDate().toString(Qt::ISODate);

} // namespace

// The database, the proxy and the frame live for the whole run, while init() refills the tables
// and opens a new window for each test, so no test depends on what another stored. A test normally
// edits the grid or calls import(), then save(), and then compares the boxes shown, the state
// noted at each box and the rows read back from the server.
class TestSupplierListSave : public QObject {
    Q_OBJECT
private:
    // At each box: whether the progress window was open and how many
    // transactions with writes the server held open on the test database.
    void watchBoxes()
    {
        // The observer runs while a box is on show, so it catches the state the user would be left
        // waiting in. Only transactions that modified rows are counted: the window's own reads
        // also keep a transaction open, and counting it would give 1 where nothing had been
        // written. A failing save is expected to note "progress closed, open transactions 0".
        rt::test::setMessageBoxObserver([this](const rt::test::ShownBox&) {
            atBoxes_ << QStringLiteral("progress %1, open transactions %2")
                            .arg(w_barra_progreso::instance() ? "open" : "closed")
                            .arg(db_->freshTransactionCount(QStringLiteral(
                                     "JOIN information_schema.processlist p "
                                     "ON p.ID = t.trx_mysql_thread_id WHERE p.DB = '%1' AND t.trx_rows_modified > 0")
                                                 .arg(db_->name())));
        });
    }
    // Created once in initTestCase() and refilled by init(). Its helpers read and change the
    // tables from outside the window, which lets a test act as another workstation or check what
    // was really committed.
    std::unique_ptr<testsupport::TestDatabase> db_;
    // Stands between a data source and the server's port so that a commit can be made to fail on
    // the way. cleanup() disarms it, so a fault set by one test can't reach the next.
    std::unique_ptr<testsupport::CommitProxy> proxy_;
    QPointer<rt::Frame> frame_;
    // Opened anew by init() and closed by cleanup(). The QPointer turns null by itself if the
    // window is destroyed earlier.
    QPointer<w_productos_proveedor> w_;
    // One entry for each box shown since the last save(), in the order of the boxes, filled by the
    // observer of watchBoxes().
    QStringList atBoxes_;

    long rowOf(const QString& descripcion)
    {
        for (long r = 1; r <= w_->dw_productos->rowCount(); ++r)
            if (w_->dw_productos->getItemString(r, "descripcion") == descripcion) return r;
        return 0;
    }
    // Returns the first row with the code, whatever its supplier, or 0. Where two suppliers share
    // a code, the grid's order decides which row is returned.
    long rowOfCode(const QString& code)
    {
        for (long r = 1; r <= w_->dw_productos->rowCount(); ++r)
            if (w_->dw_productos->getItemString(r, "codigo") == code) return r;
        return 0;
    }
    // Leaves the window with the sheet's rows in the grid and nothing stored yet. The file name
    // has to be queued before the click, because the click itself asks for it. ib_excel is then
    // set, and that makes the next save store an import instead of manual edits.
    void import(int proveedor)
    {
        w_->dw_ingreso_productos->setItem(1, "proveedor", proveedor);
        rt::test::queueFileName(fixturePath("lista_proveedor.xlsx"));
        click(w_->pb_excel);
        QVERIFY(w_->ib_excel);
    }
    // Both records are emptied before the click, so the boxes a test looks at afterwards belong to
    // this save alone. An answer to a question must be queued before calling this, since the
    // question comes up inside the click.
    void save()
    {
        rt::test::clearShownBoxes();
        atBoxes_.clear();
        click(w_->pb_guardar);
    }
    // What a save could have written, as one text to compare before and after.
    QString stored()
    {
        // Each query contributes its first value and its whole first row. The aggregates squeeze a
        // table into one row, and the ORDER BY inside group_concat keeps the text the same
        // whatever order the server reads in. Two equal texts therefore mean that none of the
        // listed columns, row counts or supplier dates changed.
        QStringList parts;
        for (const char* q : {"SELECT count(*), sum(ID) FROM productosdelproveedor",
                              "SELECT group_concat(concat_ws(':', ID, DESCRIPCION, PRECIO_VENTA, CANTIDAD_BULTO, CODIGO_FACTURA) ORDER BY ID) FROM productosdelproveedor",
                              "SELECT group_concat(concat_ws(':', IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV) ORDER BY IDPRODUCTO, IDPROVEEDOR) FROM productosproveedor",
                              "SELECT count(*) FROM cambioprecio", "SELECT count(*) FROM carga_lista",
                              "SELECT group_concat(concat_ws(':', ID, ULTIMA_ACTUALIZACION) ORDER BY ID) FROM proveedor",
                              "SELECT count(*), max(ID) FROM producto"})
            parts << db_->scalar(QString::fromLatin1(q)) + "|" + db_->rows(QString::fromLatin1(q)).value(0).join(u',');
        return parts.join(u'\n');
    }
    // A data source for the test database under another name, with one
    // more setting.
    static bool addDataSource(const QString& name, const QString& setting)
    {
        // The ODBC driver manager looks up data source names in the file that ODBCINI points to,
        // so a section added here can be connected to by name. The new section is a copy of the
        // first one with another header and one more line at its end.
        QFile f(QString::fromLocal8Bit(qgetenv("ODBCINI")));
        if (!f.open(QIODevice::ReadWrite)) return false;
        const QString text = QString::fromUtf8(f.readAll());
        // A section of this name is already there, for instance from an earlier call, and a second
        // one is not added.
        if (text.contains(u'[' + name + u']')) return true;
        // The first section is the test database's own.
        const qsizetype next = text.indexOf(QStringLiteral("\n["));
        // Cutting at next + 1 keeps the line break that ends the first section. From
        // "[a]\nX=1\n[b]\nY=2" it takes "[a]\nX=1\n"; with a single section it takes the whole
        // text.
        QString section = next < 0 ? text : text.left(next + 1);
        if (!section.startsWith(u'[')) return false;
        // Replaces everything up to and including the first closing bracket, so "[a]\nX=1\n"
        // becomes "[name]\nX=1\n" with the connection settings untouched.
        section.replace(0, section.indexOf(u']') + 1, u'[' + name + u']');
        if (!section.endsWith(u'\n')) section += u'\n';
        f.seek(f.size());
        // The leading line break puts the header at the start of a line even if the file doesn't
        // end with one. Without it the header could be glued to the last setting.
        return f.write((u'\n' + section + setting + u'\n').toUtf8()) > 0;
    }
    // The id of the active line with this code. If several share the code, the order makes it the
    // lowest id. Supplier 7, the one the imports here are made for, is the default.
    QString lineIdOf(const QString& code, int proveedor = 7)
    {
        return db_->scalar(QStringLiteral("SELECT ID FROM productosdelproveedor WHERE ESTADO = 1 AND IDPROVEEDOR = %1 "
                                          "AND CODIGO = '%2' ORDER BY ID").arg(proveedor).arg(code));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: the proxy needs the port of a running database, and the observer set
        // last queries the database at each box.
        db_ = startWindowTests("supplier_list_save");
        QVERIFY(db_);
        proxy_ = std::make_unique<testsupport::CommitProxy>(db_->port());
        QVERIFY(proxy_->isValid());
        QVERIFY(proxy_->addDataSource("molvek_proxy"));
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
        watchBoxes();
    }

    void init()
    {
        // The tables are filled before the window opens, because the window reads its grid on
        // opening; tests look up rows straight after this without a retrieve of their own.
        QVERIFY(freshDatabase(*db_, {suplistfixture::kSql, suplistfixture::kImportSql, kSaveSql}));
        resetSeams();
        w_ = openSheet(new w_productos_proveedor);
    }

    // Runs also after a test that stopped at a failed comparison, so whatever a test may have
    // switched is put back here: the proxy's fault and the data source name. Disconnecting at the
    // end makes the next test start on a new session, without settings or open transactions of
    // this one.
    void cleanup()
    {
        proxy_->disarm();
        gs_database = db_->dsn();
        closeSheet(w_);
        rt::sqlca().disconnect();
    }

    void cleanupTestCase()
    {
        // The observer holds a pointer to this object and uses the database, so it is removed
        // before the frame closes.
        rt::test::setMessageBoxObserver(nullptr);
        closeFrame(frame_);
    }

    // ---- the import ----------------------------------------------------------------------

    void importIsStoredRowByRow()
    {
        import(7);
        save();
        // A single box in the list also shows that no question or error came before the success
        // message.
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QVERIFY(!w_->ib_excel);
        QVERIFY(!w_barra_progreso::instance());
        // 15 new lines with ESTADO 1 beside the 4 active ones.
        QCOMPARE(db_->scalar("SELECT count(*) FROM productosdelproveedor WHERE IDPROVEEDOR = 7 AND ESTADO = 1"),
                 QStringLiteral("19"));
        // A database NULL comes back from these helpers as the text "NULL", so this row expects a
        // new line to have no invoice code at all, not an empty one.
        QCOMPARE(db_->rows("SELECT DESCRIPCION, PRECIO_VENTA, CANTIDAD_BULTO, CODIGO_FACTURA FROM productosdelproveedor "
                           "WHERE CODIGO = '0012'"),
                 (QList<QStringList>{{"Apostrofo", "1", "1x6", "NULL"}}));
        // Known lines updated (the lower id of a code), the other untouched.
        QCOMPARE(db_->rows("SELECT ID, DESCRIPCION, PRECIO_VENTA, CODIGO_FACTURA FROM productosdelproveedor "
                           "WHERE ID IN (71, 74, 75) ORDER BY ID"),
                 (QList<QStringList>{{"71", "Unidad conocida", "10.004", "FU1"},
                                     {"74", "Dos lineas", "6", "NULL"},
                                     {"75", "Dos lineas B", "6", "NULL"}}));
        // New lines linked by the ids the database gave them; of two links
        // of one code only the lower product's.
        QCOMPARE(db_->scalar("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = 201"), lineIdOf("C12"));
        QCOMPARE(db_->scalar("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = 207"), lineIdOf("P1"));
        QCOMPARE(db_->scalar("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = 208"), lineIdOf("D2"));
        QCOMPARE(db_->scalar("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = 209"), QStringLiteral("NULL"));
        QCOMPARE(db_->scalar("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = 204"), QStringLiteral("71"));
        // The change rows, pending, dated today.
        QCOMPARE(db_->rows("SELECT PRODUCTOID, date(FECHA), COSTOANT, COSTOACTUAL, PRECIO1ACTUAL, PRECIO3ACTUAL, APLICADO, "
                           "INFORMADO FROM cambioprecio ORDER BY ID"),
                 (QList<QStringList>{{"207", kToday, "1.00", "5.00", "5.75", "6.50", "0", "1"},
                                     {"202", kToday, "9.09", "10.00", "11.50", "13.00", "0", "1"},
                                     {"203", kToday, "1.00", "3.33", "3.83", "4.33", "0", "1"},
                                     {"204", kToday, "5.00", "10.00", "11.50", "13.00", "0", "1"},
                                     {"205", kToday, "10.00", "8.00", "9.20", "10.40", "0", "1"},
                                     {"206", kToday, "5.00", "10.01", "11.51", "NULL", "0", "1"},
                                     {"208", kToday, "1.00", "7.00", "8.05", "9.10", "0", "1"}}));
        // The three totals agree with the grid after the import: 18 rows in all, 7 change rows for
        // products, and 15 rows with a code that was new.
        QCOMPARE(db_->rows("SELECT date(FECHA_CARGA), IDPROVEEDOR, CAMBIOS_PRECIOS_TOTALES, CAMBIOS_PRECIOS_PROD, "
                           "PRODUCTOS_NUEVOS FROM carga_lista"),
                 (QList<QStringList>{{kToday, "7", "18", "7", "15"}}));
        QCOMPARE(db_->scalar("SELECT date(ULTIMA_ACTUALIZACION) FROM proveedor WHERE ID = 7"), kToday);
        // The grid is read again: every supplier's active lines.
        QCOMPARE(w_->dw_productos->rowCount(),
                 db_->scalar("SELECT count(*) FROM productosdelproveedor d LEFT JOIN productosproveedor p "
                             "ON d.ID = p.ID_PROD_PROVEEDOR WHERE d.ESTADO = 1").toLong());
        // The product number in the grid comes from the join with the links, so finding 201 beside
        // C12 shows that the grid was read after the new link was stored.
        QCOMPARE(w_->dw_productos->getItemNumber(rowOfCode("C12"), "idproducto"), 201.0);
        // The next click stores manual edits: nothing changed, nothing written but "Grabación Ok".
        const QString before = stored();
        // A successful save cleared ib_excel, so this click takes the manual path. Had the import
        // still been pending, a second load row and new change rows would show up in stored().
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(stored(), before);
    }

    // Each row names the table and moment at which a trigger makes the server refuse the
    // statement, and the start of the message expected for it. Between them the rows stop the save
    // at its successive steps, from the first new line to the supplier's date.
    void eachFailingStatementRollsBackBeforeItsMessage_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("condition");   // empty: every row fails
        QTest::addColumn<QString>("message");
        // The rows of one statement sent together: the second one fails.
        const QString second = QStringLiteral("(@filas := IFNULL(@filas, 0) + 1) = 2");
        // The condition used for the "second" rows counts in a user variable, which starts as NULL
        // and lives as long as the session. The first row fired on makes it 1 and passes, the
        // second makes it 2 and fails, so one row of the statement has already been accepted when
        // the error comes.
        QTest::newRow("new line") << "BEFORE INSERT ON productosdelproveedor" << "" << "Error al guardar producto. ";
        QTest::newRow("its link") << "BEFORE UPDATE ON productosproveedor" << "" << "Error al relacionar producto. ";
        QTest::newRow("known line") << "BEFORE UPDATE ON productosdelproveedor" << "" << "Error al relacionar producto. ";
        QTest::newRow("change row") << "BEFORE INSERT ON cambioprecio" << "" << "Error al guardar cambio de precios. ";
        QTest::newRow("load totals") << "BEFORE INSERT ON carga_lista" << "" << "Error al guardar totales. ";
        QTest::newRow("supplier's date") << "BEFORE UPDATE ON proveedor" << "" << "Error al guardar última actualización. ";
        QTest::newRow("second new line") << "BEFORE INSERT ON productosdelproveedor" << second
                                         << "Error al guardar producto. ";
        // New lines are first inserted with a negative ESTADO and turned active by a later UPDATE.
        // The condition on the old value lets updates of known lines through and fails only in
        // that later step.
        QTest::newRow("new lines made active") << "BEFORE UPDATE ON productosdelproveedor" << "OLD.ESTADO < 0"
                                               << "Error al relacionar producto. ";
        QTest::newRow("second link") << "BEFORE UPDATE ON productosproveedor" << second << "Error al relacionar producto. ";
        QTest::newRow("second change row") << "BEFORE INSERT ON cambioprecio" << second
                                           << "Error al guardar cambio de precios. ";
        // Change rows go the same way: inserted with a negative APLICADO, then updated to pending.
        // This fails the second step, when all the change rows are already in the table.
        QTest::newRow("change rows made pending") << "BEFORE UPDATE ON cambioprecio" << "OLD.APLICADO < 0"
                                                  << "Error al guardar cambio de precios. ";
    }
    void eachFailingStatementRollsBackBeforeItsMessage()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, condition);
        QFETCH(QString, message);
        import(7);
        const QString before = stored();
        // SIGNAL makes the server reject the statement with this text. Finding the same text in
        // the box proves that the message carries the server's own reason and that the failure is
        // the one planted here.
        const QString signal = QStringLiteral("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'");
        // The IF form has semicolons inside the trigger's body, so the delimiter is changed for
        // the length of the statement. Without a condition the body is the bare SIGNAL and every
        // row fails.
        QVERIFY(db_->exec("DELIMITER //\nCREATE TRIGGER falla " + trigger + " FOR EACH ROW "
                          + (condition.isEmpty() ? signal : "IF " + condition + " THEN " + signal + "; END IF")
                          + "//\nDELIMITER ;\n"));
        save();
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.startsWith(message) && boxes[0].text.contains("falla de prueba"), qPrintable(boxes[0].text));
        // The box waits for the user, so the rollback has to be done before it appears; otherwise
        // the rows written so far would stay locked for as long as nobody answers.
        QCOMPARE(atBoxes_, QStringList{"progress closed, open transactions 0"});
        QCOMPARE(stored(), before);
        // The import remains pending with all its rows and change rows, which is what allows the
        // same click to be repeated below without reading the sheet again.
        QVERIFY(w_->ib_excel);
        QCOMPARE(w_->dw_productos->rowCount(), 18L);
        QCOMPARE(w_->dw_cambios->rowCount(), 7L);
        // Saved again, with lines another workstation inserted meanwhile:
        // each new line is linked to its own id.
        QVERIFY(db_->exec("DROP TRIGGER falla"));
        // These rows take ids from the same counter, so the ids of the second attempt are not the
        // ones the first attempt would suggest. A link worked out from a remembered or guessed id
        // would point to a wrong line.
        QVERIFY(db_->exec("INSERT INTO productosdelproveedor (IDPROVEEDOR, DESCRIPCION, CODIGO, ESTADO) "
                          "VALUES (2, 'De otro puesto', 'X1', 1), (2, 'De otro puesto 2', 'X2', 1)"));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        // Each of these products was linked through a code new in the sheet, so its link must hold
        // the id that the repeated save received for that code.
        for (const auto& [product, code] : {std::pair{"201", "C12"}, {"202", "C12B"}, {"203", "T3"}, {"207", "P1"}})
            QCOMPARE(db_->scalar(QStringLiteral("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = %1")
                                     .arg(product)),
                     lineIdOf(QString::fromLatin1(code)));
    }

    void manyNewLinesKeepTheirOwnIdsAndLinks()
    {
        // 200 more codes new to Importadora beside the sheet's, each but
        // every seventh carried by a product of its own; M005 twice.
        QStringList products, links;
        // Products 1001 to 1200 get the codes M001 to M200. The multiples of seven, 28 of them,
        // are left without a link, so 172 links remain and some new lines have no product to be
        // linked to.
        for (int n = 1; n <= 200; ++n) {
            products << QStringLiteral("(%1, 'Producto M%2', 1, 1)").arg(1000 + n).arg(n, 3, 10, QLatin1Char('0'));
            if (n % 7 != 0) links << QStringLiteral("(%1, 7, NULL, 'M%2')").arg(1000 + n).arg(n, 3, 10, QLatin1Char('0'));
        }
        QVERIFY(db_->exec("INSERT INTO producto (ID, DESCRIPCION, COSTO, ESTADO) VALUES " + products.join(u',') + ";"
                          "INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV) "
                          "VALUES " + links.join(u',') + ";"));
        import(7);
        // The grid as the import leaves a new code.
        rt::DataWindow* dw = w_->dw_productos;
        for (int n = 1; n <= 201; ++n) {
            // The 201st row repeats code M005 with another description and the price 201, giving
            // two new lines with one code in the same save.
            const QString code = QStringLiteral("M%1").arg(n == 201 ? 5 : n, 3, 10, QLatin1Char('0'));
            const long r = dw->insertRow(0);
            dw->setItem(r, "codigo", code);
            dw->setItem(r, "descripcion", QString((n == 201 ? "Otra " : "Linea ") + code));
            dw->setItem(r, "precio_venta", double(n));
            dw->setItem(r, "idproveedor", 7);
            dw->setItem(r, "agregar", 1);
            dw->setItem(r, "actualizar", 1);
        }
        // The save's connection numbers every third id, as one node of a
        // three-node cluster does: the ids of one batch are not consecutive.
        QVERIFY(addDataSource(QStringLiteral("molvek_steps"), QStringLiteral("INITSTMT=SET SESSION auto_increment_increment = 3")));
        // The step is set by a statement run on connecting, so it holds only for sessions opened
        // through this name. cleanup() sets the usual name back.
        gs_database = QStringLiteral("molvek_steps");
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        const QList<QStringList> ids = db_->rows("SELECT ID FROM productosdelproveedor WHERE ID > 75 ORDER BY ID");
        // 75 is the highest line id before the save. Above it come the sheet's 15 new lines and
        // the 201 rows added here.
        QCOMPARE(ids.size(), 15 + 201);
        // 216 ids that are 3 apart span 3 * 215 = 645. This confirms that the save really ran with
        // the larger step; with ids one apart the test would prove nothing about linking.
        QCOMPARE(ids.last()[0].toLongLong() - ids.first()[0].toLongLong(), 3LL * (ids.size() - 1));
        // The price was set to the number in the code, so M007 must have the price 7. A row that
        // took its neighbour's values would drop out of the count. The second M005 is left out by
        // its description, which leaves 200.
        QCOMPARE(db_->scalar("SELECT count(*) FROM productosdelproveedor WHERE CODIGO LIKE 'M%' AND ESTADO = 1 "
                             "AND IDPROVEEDOR = 7 AND PRECIO_VENTA = CAST(SUBSTRING(CODIGO, 2) AS INT) "
                             "AND DESCRIPCION = CONCAT('Linea ', CODIGO)"),
                 QStringLiteral("200"));
        // Each product linked to the line of its code; M005 to the later line.
        QCOMPARE(db_->scalar("SELECT count(*) FROM productosproveedor p JOIN productosdelproveedor d "
                             "ON d.ID = p.ID_PROD_PROVEEDOR AND d.CODIGO = p.COD_PRODUCTO_PROV AND d.ESTADO = 1 "
                             "WHERE p.IDPRODUCTO > 1000 AND p.IDPROVEEDOR = 7"),
                 QString::number(links.size()));
        // Both lines of M005 are stored, but a product has one link to the supplier, and it ends
        // at the line that came later in the grid.
        QCOMPARE(db_->scalar("SELECT d.DESCRIPCION FROM productosproveedor p JOIN productosdelproveedor d "
                             "ON d.ID = p.ID_PROD_PROVEEDOR WHERE p.IDPRODUCTO = 1005"),
                 QStringLiteral("Otra M005"));
        // The sheet's own lines too, and no mark left behind.
        QCOMPARE(db_->scalar("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = 207"), lineIdOf("P1"));
        QCOMPARE(db_->scalar("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = 208"), lineIdOf("D2"));
        // Negative states exist only inside the save. One left behind would be a line or change
        // row that is neither active nor pending.
        QCOMPARE(db_->scalar("SELECT (SELECT count(*) FROM productosdelproveedor WHERE ESTADO < 0) + "
                             "(SELECT count(*) FROM cambioprecio WHERE APLICADO < 0)"),
                 QStringLiteral("0"));
        // The rows added here count as lines and as new ones: 18 + 201 = 219 and 15 + 201 = 216.
        // The change rows come from the import alone and stay at 7.
        QCOMPARE(db_->rows("SELECT CAMBIOS_PRECIOS_TOTALES, CAMBIOS_PRECIOS_PROD, PRODUCTOS_NUEVOS FROM carga_lista"),
                 (QList<QStringList>{{"219", "7", "216"}}));
    }

    void emptyPercentageKeepsTheStoredPriceThroughNotificar()
    {
        // A third price without a percentage; the day set on the clock.
        QVERIFY(db_->exec("UPDATE producto SET preciotres = 3.90 WHERE id = 206"));
        // With a fixed day, the dates read below can match only if the save takes its date from
        // the application's clock and not from the server's.
        rt::test::setClock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        // The guard puts the real clock back even when a comparison fails and leaves the test
        // early, so later tests still see today's date.
        const auto clock = qScopeGuard([] { rt::test::resetClock(); });
        import(7);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        // With no percentage for the third price there is nothing to calculate it from, so the old
        // value is carried over as the new one. A NULL or a zero here would be applied to the
        // product in the next step.
        QCOMPARE(db_->rows("SELECT date(FECHA), PRECIO3ANT, PRECIO3ACTUAL FROM cambioprecio WHERE PRODUCTOID = 206"),
                 (QList<QStringList>{{"2026-03-02", "3.90", "3.90"}}));
        QCOMPARE(db_->rows("SELECT date(FECHA_CARGA), date(ULTIMA_ACTUALIZACION) FROM carga_lista JOIN proveedor "
                           "ON proveedor.ID = carga_lista.IDPROVEEDOR"),
                 (QList<QStringList>{{"2026-03-02", "2026-03-02"}}));
        // The price-change window applies it: the stored third price stays.
        auto* prices = openSheet(new w_modificacion_precio);
        // This click copies the pending change row into the product, which is why the row has to
        // hold the price that should remain.
        click(prices->pb_notificar);
        closeSheet(prices);
        // The prices that do have a percentage follow the new cost: 10.01 raised by 15 percent is
        // 11.51, and by 35 percent it is 13.51, to two decimals. The third price is not derived
        // from the cost.
        QCOMPARE(db_->rows("SELECT COSTO, PRECIOUNO, PRECIOTRES, PRECIOCUATRO FROM producto WHERE ID = 206"),
                 (QList<QStringList>{{"10.01", "11.51", "3.90", "13.51"}}));
    }

    void importIsStoredForItsSupplierWhateverTheHeaderShows()
    {
        // Alfa gets a line with the code U1 too. If the save looked up codes under the header's
        // supplier, this line would be the one overwritten, and its price of 99 would change.
        QVERIFY(db_->exec("INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, PRECIO_VENTA, ESTADO) "
                          "VALUES (19, 1, 'U1 de Alfa', 'U1', 99, 1)"));
        import(7);
        // The header now shows Alfa: its filter hides every imported row.
        w_->dw_ingreso_productos->setItem(1, "proveedor", 1);
        // Setting the item from code doesn't run the event, so it is called by hand to apply the
        // filter for the new supplier.
        w_->dw_ingreso_productos->itemchanged(1, "proveedor", "1");
        // No imported row is visible any more, so a save that went through the visible rows alone
        // would store nothing.
        QCOMPARE(w_->dw_productos->rowCount(), 0L);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(db_->rows("SELECT DESCRIPCION, PRECIO_VENTA FROM productosdelproveedor WHERE ID IN (19, 71) ORDER BY ID"),
                 (QList<QStringList>{{"U1 de Alfa", "99"}, {"Unidad conocida", "10.004"}}));
        QCOMPARE(db_->scalar("SELECT count(*) FROM productosdelproveedor WHERE IDPROVEEDOR = 7 AND ESTADO = 1"),
                 QStringLiteral("19"));
        QCOMPARE(db_->rows("SELECT IDPROVEEDOR, CAMBIOS_PRECIOS_TOTALES, PRODUCTOS_NUEVOS FROM carga_lista"),
                 (QList<QStringList>{{"7", "18", "15"}}));
        // Supplier 7, whose list was loaded, gets a date, while Alfa below keeps the fixture's
        // date of four days ago although the header names it.
        QCOMPARE(db_->scalar("SELECT ULTIMA_ACTUALIZACION IS NULL FROM proveedor WHERE ID = 7"), QStringLiteral("0"));
        QCOMPARE(db_->scalar("SELECT date(ULTIMA_ACTUALIZACION) FROM proveedor WHERE ID = 1"),
                 QDate::currentDate().addDays(-4).toString(Qt::ISODate));
    }

    void knownCodeNoLongerActiveUpdatesNothing()
    {
        import(7);
        // The line goes out of use between the import and the save, while the grid still holds it
        // as a known code to update.
        QVERIFY(db_->exec("UPDATE productosdelproveedor SET ESTADO = 2 WHERE ID = 71"));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(db_->rows("SELECT DESCRIPCION, PRECIO_VENTA FROM productosdelproveedor WHERE ID = 71"),
                 (QList<QStringList>{{"Unidad", "9"}}));
        QCOMPARE(db_->scalar("SELECT DESCRIPCION FROM productosdelproveedor WHERE ID = 74"), QStringLiteral("Dos lineas"));
    }

    void failedCommitStoresNothing()
    {
        const QString before = stored();
        // One changed invoice code gives the transaction a real write, which must be gone after
        // the failed commit.
        w_->dw_productos->setItem(1, "codigo_factura", QStringLiteral("F-1"));
        // The server closes the connection after the last write, before the
        // commit: the last row writes nothing and the poll sees the one before.
        const long n = w_->dw_productos->rowCount();
        // With n rows this is the progress text of row n - 1. When it shows, the write of row 1 is
        // done and only the commit is still to come.
        const QString beforeLast = QStringLiteral("Agregar o modificar producto %1 de %2").arg(n - 1).arg(n);
        bool killed = false;
        // A timer with interval 0 fires whenever the running save lets events through, as it does
        // when updating the progress window. That gives the test a way to act in the middle of a
        // click that hasn't returned.
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, this, [&] {
            w_barra_progreso* p = w_barra_progreso::instance();
            if (killed || !p || p->estatus->text() != beforeLast) return;
            const qint64 id = connectionId();
            // The session is ended from the test's own connection. If the KILL fails, killed stays
            // false and the next tick tries again.
            if (id > 0) killed = db_->exec(QStringLiteral("KILL %1").arg(id));
        });
        poll.start();
        save();
        poll.stop();
        // Makes sure that the connection was really cut. If the progress text had never been seen,
        // the save would have succeeded without testing anything.
        QVERIFY(killed);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);   // never "Grabación Ok"
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        // The fixed part of the message is 32 characters long, so a longer text means that the
        // reason for the failure follows it.
        QVERIFY2(boxes[0].text.startsWith("Error al confirmar los cambios. ") && boxes[0].text.size() > 32,
                 qPrintable(boxes[0].text));
        QVERIFY(!w_barra_progreso::instance());
        // The server rolls back the open transaction of a session that is killed, so the invoice
        // code written in row 1 is not there.
        QCOMPARE(stored(), before);
    }

    void aDataStoreThatCannotBeReadEndsTheSave_data()
    {
        QTest::addColumn<bool>("excel");
        QTest::newRow("import") << true;
        QTest::newRow("manual edits") << false;
    }
    void aDataStoreThatCannotBeReadEndsTheSave()
    {
        QFETCH(bool, excel);
        if (excel) import(7);
        w_->dw_productos->setItem(rowOf("Fideos"), "codigo_factura", QStringLiteral("F-21"));
        // Without its links table every data store of the save fails to read.
        // The window's reads are in an open transaction, whose locks would
        // hold the renames back.
        rt::sqlca().rollback();
        QVERIFY(db_->exec("RENAME TABLE productosproveedor TO productosproveedor_fuera"));
        // The table gets its name back even if a comparison below ends the test early. The
        // rollback comes first for the same reason as above: reads made by the save may hold a
        // lock that would block the rename.
        const auto back = qScopeGuard([this] {
            rt::sqlca().rollback();
            db_->exec("RENAME TABLE productosproveedor_fuera TO productosproveedor");
        });
        save();
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        // "Error al leer datos. " has 21 characters; anything beyond that is the reason reported
        // with it.
        QVERIFY2(boxes[0].text.startsWith("Error al leer datos. ") && boxes[0].text.size() > 21, qPrintable(boxes[0].text));
        QCOMPARE(atBoxes_, QStringList{"progress closed, open transactions 0"});
        QCOMPARE(db_->scalar("SELECT CODIGO_FACTURA FROM productosdelproveedor WHERE ID = 21"), QStringLiteral("NULL"));
        QCOMPARE(db_->scalar("SELECT count(*) FROM carga_lista"), QStringLiteral("0"));
        // The mode is left as it was: an import stays pending and can be saved again, and manual
        // edits remain manual edits.
        QCOMPARE(w_->ib_excel, excel);
    }

    void importWithoutASupplierInTheHeaderStoresNothing()
    {
        import(7);
        const QString before = stored();
        // A null supplier in the header, set after the import. The rows know their supplier, but
        // the save still insists on one being chosen.
        w_->dw_ingreso_productos->setItem(1, "proveedor", Value());
        save();
        QCOMPARE(boxTexts(), QStringList{"Atención: Debe elegir un proveedor"});
        // Only the first 16 characters are compared, which is exactly "progress closed,". The
        // number of transactions is not part of this check.
        QCOMPARE(atBoxes_.value(0).left(16), QStringLiteral("progress closed,"));
        QCOMPARE(stored(), before);
        QVERIFY(w_->ib_excel);
    }

    // ---- manual edits --------------------------------------------------------------------

    void changedInvoiceCodeIsStoredAlsoWhenFilteredOut()
    {
        const long r = rowOf("Fideos");
        // The edit is made while the row is still visible, since a row number is valid only until
        // the filter changes which rows are shown.
        w_->dw_productos->setItem(r, "codigo_factura", QStringLiteral("F-21"));
        // The header's filter hides every row: they are stored all the same.
        w_->dw_ingreso_productos->setItem(1, "proveedor", 3);
        w_->dw_ingreso_productos->itemchanged(1, "proveedor", "3");
        QCOMPARE(w_->dw_productos->rowCount(), 1L);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(db_->scalar("SELECT CODIGO_FACTURA FROM productosdelproveedor WHERE ID = 21"), QStringLiteral("F-21"));
        // A line nobody edited keeps its invoice code, so the save writes changed rows and not the
        // whole grid.
        QCOMPARE(db_->scalar("SELECT CODIGO_FACTURA FROM productosdelproveedor WHERE ID = 11"), QStringLiteral("F11"));
    }

    void chosenProductIsLinked_data()
    {
        QTest::addColumn<QString>("line");      // the grid row's description
        QTest::addColumn<int>("producto");      // 0: "*Ninguno"
        QTest::addColumn<int>("answer");        // to the question, 0 when none is expected
        QTest::addColumn<QString>("links");     // the links of the product (and of 105) to Alfa afterwards
        // Line 12 has one link (103), lines 14 to 16 none.
        QTest::newRow("one link, product linked to another line: moved silently")
            << "Arroz largo" << 106 << 0 << "105:-, 106:12:ARZ, 107:0:-";
        QTest::newRow("one link, product not linked: inserted")
            << "Arroz largo" << 105 << 0 << "105:12:ARZ, 106:15:OT1, 107:0:-";
        QTest::newRow("no link, product not linked: inserted")
            << "Sin vinculo" << 105 << 0 << "105:14:SV1, 106:15:OT1, 107:0:-";
        QTest::newRow("no link, product linked to no line: moved silently")
            << "Sin vinculo" << 107 << 0 << "105:-, 106:15:OT1, 107:14:SV1";
        QTest::newRow("no link, product linked to another line: Yes")
            << "Sin vinculo" << 106 << 1 << "105:-, 106:14:SV1, 107:0:-";
        // Refusing leaves the link alone but doesn't stop the save, which still ends with its
        // success message.
        QTest::newRow("no link, product linked to another line: No")
            << "Sin vinculo" << 106 << 2 << "105:-, 106:15:OT1, 107:0:-";
        QTest::newRow("*Ninguno writes no link") << "Sin vinculo" << 0 << 0 << "105:-, 106:15:OT1, 107:0:-";
    }
    void chosenProductIsLinked()
    {
        QFETCH(QString, line);
        QFETCH(int, producto);
        QFETCH(int, answer);
        QFETCH(QString, links);
        const long r = rowOf(line);
        QVERIFY(r > 0);
        w_->dw_productos->setItem(r, "idproducto", producto);
        // The item is marked as modified explicitly, so the row counts as edited whatever status
        // setItem left it with.
        w_->dw_productos->setItemStatus(r, 9, rt::Buffer::Primary, rt::ItemStatus::DataModified);
        if (answer) rt::test::queueAnswer(answer);
        save();
        QStringList expected;
        if (answer) expected << "Atención: El producto Linkado a otra ya está relacionado con Otra de la lista 2 para el "
                                "proveedor Alfa ¿Desea realizar el cambio?";
        expected << "Sistema: Grabación Ok";
        QCOMPARE(boxTexts(), expected);
        if (answer) {
            QCOMPARE(rt::test::shownBoxes()[0].defaultButton, 1);
            // Asked before anything was written.
            QCOMPARE(atBoxes_.value(0), QStringLiteral("progress open, open transactions 0"));
        }
        QStringList seen;
        for (const char* p : {"105", "106", "107"}) {
            // ifnull is needed because a link without a code would otherwise read "NULL" instead
            // of the "-" used in the expected text.
            const auto row = db_->rows(QStringLiteral("SELECT ID_PROD_PROVEEDOR, ifnull(COD_PRODUCTO_PROV, '-') FROM "
                                                      "productosproveedor WHERE IDPRODUCTO = %1 AND IDPROVEEDOR = 1").arg(p));
            seen << QString::fromLatin1(p) + ":" + (row.isEmpty() ? QStringLiteral("-") : row[0].join(u':'));
        }
        QCOMPARE(seen.join(", "), links);
        // A line given another product keeps its old link.
        QCOMPARE(db_->scalar("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = 103"), QStringLiteral("12"));
    }

    // A product can have one link per supplier, and both lines belong to Alfa. The conflict shows
    // up only while links are being written, so the save has to undo what it already wrote.
    void oneProductForTwoLinesOfASupplierFailsWhole()
    {
        const QString before = stored();
        // A valid edit in an unrelated row. It must not survive on its own, which the comparison
        // with the earlier state checks below.
        w_->dw_productos->setItem(rowOf("Fideos"), "codigo_factura", QStringLiteral("F-21"));
        for (const char* line : {"Sin vinculo", "Tercera"}) {
            const long r = rowOf(QString::fromLatin1(line));
            w_->dw_productos->setItem(r, "idproducto", 105);
        }
        save();
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        // The fixed part is 27 characters long, so the text must also say why the product could
        // not be linked.
        QVERIFY2(boxes[0].text.startsWith("Error al agregar producto. ") && boxes[0].text.size() > 27,
                 qPrintable(boxes[0].text));
        QCOMPARE(atBoxes_, QStringList{"progress closed, open transactions 0"});
        QCOMPARE(stored(), before);
    }

    // ---- products created from lines -----------------------------------------------------

    void tickedLinesBecomeProducts_data()
    {
        // The text of the box column can be free-form. "null" stands for a missing value, which is
        // a different case from the empty text that is also in the list.
        QTest::addColumn<QString>("bulto");   // "null" for none
        QTest::addColumn<int>("units");
        // The expected units are the number after a lower-case x, or the whole text if there is no
        // x: "1 x 12" gives 12 and "24" gives 24. Where no number is found the product gets 1
        // unit, as for "12x", which has nothing after the x, and "X10", whose capital letter is
        // not taken as the separator.
        for (const auto& [text, units] : std::initializer_list<std::pair<const char*, int>>{
                 {"1x12", 12}, {"1 x 12", 12}, {"x6", 6}, {"24", 24}, {"12x", 1}, {"X10", 1}, {"abc", 1}, {"", 1},
                 {"null", 1}})
            QTest::addRow("box text '%s'", text) << QString::fromLatin1(text) << units;
    }
    // Selling prices are worked out from the line's price as cost. For 8.35 they are 9.60, 10.02
    // and 10.86, which is 15, 20 and 30 percent more at two decimals, while the fourth, 35 percent
    // more, is expected unrounded as 11.2725.
    void tickedLinesBecomeProducts()
    {
        QFETCH(QString, bulto);
        QFETCH(int, units);
        rt::DataWindow* dw = w_->dw_productos;
        // Lines 15 (price 8.35) and 14 (price 10), in this order in the grid.
        const long a = rowOf("  Otra  "), b = rowOf("Sin vinculo");
        QVERIFY(a > 0 && b > 0 && a < b);
        dw->setItem(a, "cantidad_bulto", bulto == "null" ? Value() : Value(bulto));
        dw->setItem(a, "descripcion", QString(100, u'd'));
        dw->setItem(a, "agregar_producto", 1);
        dw->setItem(b, "agregar_producto", 1);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        // Ids from the highest (210) on, in grid order; a long description
        // keeps its first 70 characters.
        QCOMPARE(db_->rows("SELECT ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO, "
                           "PORCENTAJEUNO, PORCENTAJECUATRO, UNIDADPORCAJA, STOCKACTUAL, PROVEEDORUNO, ESTADO, HABILITADO, "
                           "FRAC, date(FECHA_ALTA) FROM producto WHERE ID > 210 ORDER BY ID"),
                 (QList<QStringList>{
                     {"211", QString(70, u'd'), "8.35", "9.60", "10.02", "10.86", "11.2725", "15", "35",
                      QString::number(units), "0", "1", "1", "1", "", kToday},
                     {"212", "Sin vinculo", "10.00", "11.50", "12.00", "13.00", "13.5", "15", "35", "1", "0", "1", "1",
                      "1", "", kToday}}));
        // Each new product is linked at once to the line it came from, with that line's supplier
        // and code, and is not marked as the main one.
        QCOMPARE(db_->rows("SELECT IDPRODUCTO, IDPROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO, ID_PROD_PROVEEDOR, PRINCIPAL "
                           "FROM productosproveedor WHERE IDPRODUCTO > 210 ORDER BY IDPRODUCTO"),
                 (QList<QStringList>{{"211", "1", "OT1", "NULL", "15", "0"}, {"212", "1", "SV1", "NULL", "14", "0"}}));
    }

    // The product takes the line's first 70 characters; an emoji at the cut
    // stays whole or goes whole, so the product is stored.
    void productDescriptionIsCutWithoutSplittingACharacter_data()
    {
        // This character takes four bytes in UTF-8 and two units in a QString, so QString's own
        // length counts it twice.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("product");
        // Here the emoji is the 70th character but takes units 70 and 71. Cutting after 70 units
        // would keep half of it, which is not valid text for the database.
        QTest::newRow("emoji at the cut") << QString(69, u'd') + emoji + "xyz" << QString(69, u'd') + emoji;
        QTest::newRow("emoji past the cut") << QString(70, u'd') + emoji << QString(70, u'd');
        // 100 emojis are 200 units, and the product keeps 70 of them, or 140 units. The limit is
        // therefore one of characters and not of units.
        QTest::newRow("emojis only") << emoji.repeated(100) << emoji.repeated(70);
    }
    void productDescriptionIsCutWithoutSplittingACharacter()
    {
        QFETCH(QString, line);
        QFETCH(QString, product);
        rt::DataWindow* dw = w_->dw_productos;
        // The row is looked up before its description is replaced, because the old text is what it
        // is found by.
        const long a = rowOf("  Otra  ");
        QVERIFY(a > 0);
        dw->setItem(a, "descripcion", line);
        dw->setItem(a, "agregar_producto", 1);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        // CHAR_LENGTH counts characters and not bytes, so it gives 70 for each of the texts, with
        // or without emojis.
        QCOMPARE(db_->rows("SELECT DESCRIPCION, CHAR_LENGTH(DESCRIPCION) FROM producto WHERE ID > 210"),
                 (QList<QStringList>{{product, "70"}}));
    }

    void numberingWaitsForAnotherWorkstationsNewProduct()
    {
        w_->dw_productos->setItem(rowOf("Sin vinculo"), "agregar_producto", 1);
        w_->dw_productos->setItem(rowOf("Tercera"), "agregar_producto", 1);
        // Another workstation numbering a product of its own holds the
        // numbering lock while it inserts 211, and commits a second later.
        rt::Transaction other;
        QVERIFY(db_->connect(other));
        // Tells the main thread that the lock is held and 211 is inserted, and hands over the
        // highest id that was found.
        std::promise<long long> locked;
        std::thread workstation([&] {
            const long long highest = app::lockProductNumbering(other);
            other.execute("INSERT INTO producto (ID, DESCRIPCION, ESTADO) VALUES (?, 'Otro puesto', 1)",
                          {Value(highest + 1)});
            // Set after the insert but before the pause, so the save below starts while the other
            // transaction is still open.
            locked.set_value(highest);
            QThread::msleep(1000);
            other.commit();
        });
        // Waits for the other workstation to hold the lock. Without this wait the save might get
        // there first and take 211 for itself.
        QCOMPARE(locked.get_future().get(), 210LL);
        // The save has to wait for the lock until the other side commits, and only then read the
        // highest id. It finds 211 and numbers its own products 212 and 213; an id read before the
        // lock would have been 210 and led to a duplicate.
        save();
        // The thread uses the other connection until its commit, so it must have ended before that
        // connection is closed.
        workstation.join();
        other.disconnect();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(db_->rows("SELECT ID, DESCRIPCION FROM producto WHERE ID > 210 ORDER BY ID"),
                 (QList<QStringList>{{"211", "Otro puesto"}, {"212", "Sin vinculo"}, {"213", "Tercera"}}));
        QCOMPARE(db_->rows("SELECT IDPRODUCTO, ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO > 210 "
                           "ORDER BY IDPRODUCTO"),
                 (QList<QStringList>{{"212", "14"}, {"213", "16"}}));
    }

    void productIdTakenBeforeTheSaveIsNumberedPast()
    {
        w_->dw_productos->setItem(rowOf("Sin vinculo"), "agregar_producto", 1);
        // This product is committed after the window was opened, when 210 was still the highest.
        // The save has to read the highest id itself and not rely on anything remembered from the
        // opening.
        QVERIFY(db_->exec("INSERT INTO producto (ID, DESCRIPCION, ESTADO) VALUES (211, 'Otro puesto', 1)"));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(db_->rows("SELECT ID, DESCRIPCION FROM producto WHERE ID > 210 ORDER BY ID"),
                 (QList<QStringList>{{"211", "Otro puesto"}, {"212", "Sin vinculo"}}));
    }

    // ---- a commit whose answer is lost -----------------------------------------------------

    void lostCommitShowsWhatIsStoredAndASecondClickStoresNothingTwice_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("excel");
        // Both faults are run for both kinds of save, giving four cases.
        for (const bool excel : {true, false}) {
            const char* path = excel ? "import" : "manual edits";
            QTest::addRow("%s, answer lost", path) << int(CommitProxy::Fault::AnswerLost) << excel;
            QTest::addRow("%s, commit lost", path) << int(CommitProxy::Fault::CommitLost) << excel;
        }
    }
    void lostCommitShowsWhatIsStoredAndASecondClickStoresNothingTwice()
    {
        QFETCH(int, fault);
        QFETCH(bool, excel);
        // The two faults look the same to the window, which gets no answer to its commit. With the
        // answer lost the server has stored everything; with the commit lost it has stored
        // nothing.
        const bool committed = CommitProxy::Fault(fault) == CommitProxy::Fault::AnswerLost;
        const QString before = stored();
        if (excel) {
            import(7);
        } else {
            w_->dw_productos->setItem(rowOf("Sin vinculo"), "agregar_producto", 1);
            w_->dw_productos->setItem(rowOf("Fideos"), "codigo_factura", QStringLiteral("F-21"));
        }
        QVERIFY(withLostCommit(*proxy_, CommitProxy::Fault(fault), [this] { save(); }));
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.startsWith("Error al confirmar los cambios. "), qPrintable(boxes[0].text));
        QCOMPARE(atBoxes_, QStringList{"progress closed, open transactions 0"});
        const QString afterFirst = stored();
        // Read as two cases: after a commit that reached the server the stored state must differ
        // from before, and after one that didn't it must be the same.
        QCOMPARE(afterFirst == before, !committed);
        // The import is dropped and the ticks cleared; the grid shows what is stored.
        QVERIFY(!w_->ib_excel);
        // The code of the first new line, looked up in the database because the grid has been read
        // again. It is used only if the commit went through, since otherwise there is no line
        // above 75.
        const QString newCode = excel ? db_->scalar("SELECT CODIGO FROM productosdelproveedor WHERE ID > 75 ORDER BY ID")
                                      : QString();
        // A tick left in the grid would create the product or insert the line again on the next
        // click, so no row may still carry either mark.
        for (long r = 1; r <= w_->dw_productos->rowCount(); ++r) {
            QVERIFY(w_->dw_productos->getItemLong(r, "agregar_producto") != 1);
            QVERIFY(w_->dw_productos->getItemLong(r, "agregar") != 1);
        }
        if (excel && committed) QVERIFY(rowOfCode(newCode) > 0);
        // The grid shows the stored value and not the typed one. If the commit was lost, the edit
        // is gone from the screen too, and the user can see that it has to be entered again.
        if (!excel)
            QCOMPARE(w_->dw_productos->getItemString(rowOf("Fideos"), "codigo_factura"),
                     committed ? QStringLiteral("F-21") : QString());

        // The second click stores nothing twice.
        save();
        // The second click has nothing left to store, so it succeeds and changes nothing,
        // whichever way the first commit ended.
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(stored(), afterFirst);
        if (committed && excel) QCOMPARE(db_->scalar("SELECT count(*) FROM carga_lista"), QStringLiteral("1"));
        if (committed && !excel)
            QCOMPARE(db_->scalar("SELECT count(*) FROM producto WHERE DESCRIPCION = 'Sin vinculo'"), QStringLiteral("1"));
    }

    // ---- another workstation meanwhile ---------------------------------------------------

    void aNewCodeStoredMeanwhileIsUpdatedNotInsertedAgain()
    {
        import(7);
        // A code the import found new, stored by another workstation since.
        long newRow = 0;
        // The loop ends at the first row marked as new, because its condition also stops once
        // newRow is set.
        for (long r = 1; r <= w_->dw_productos->rowCount() && !newRow; ++r)
            if (w_->dw_productos->getItemLong(r, "agregar") == 1) newRow = r;
        QVERIFY(newRow > 0);
        const QString newCode = w_->dw_productos->getItemString(newRow, "codigo");
        // Stored between the import and the save, so the grid's mark says "new" while the database
        // already has an active line with the code. The save has to look again and not trust the
        // mark.
        QVERIFY(db_->exec(QStringLiteral("INSERT INTO productosdelproveedor (IDPROVEEDOR, DESCRIPCION, CODIGO, "
                                         "PRECIO_VENTA, ESTADO) VALUES (7, 'Del otro puesto', '%1', 1, 1)")
                              .arg(newCode)));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        // The list holds one row, so a second active line with the same code would fail the
        // comparison.
        QCOMPARE(db_->rows(QStringLiteral("SELECT DESCRIPCION FROM productosdelproveedor WHERE ESTADO = 1 AND "
                                          "IDPROVEEDOR = 7 AND CODIGO = '%1'").arg(newCode)),
                 (QList<QStringList>{{w_->dw_productos->getItemString(rowOfCode(newCode), "descripcion")}}));
    }

    void anInactiveProductChosenForALineIsRefusedBeforeAnyWrite()
    {
        // 101 is linked to Alfa; deleted elsewhere, it is still in the drop-down.
        QVERIFY(db_->exec("UPDATE producto SET ESTADO = 2 WHERE ID = 101"));
        // The expected state is noted after the product was made inactive, so that this change
        // isn't taken for one made by the save.
        const QString before = stored();
        w_->dw_productos->setItem(rowOf("Fideos"), "codigo_factura", QStringLiteral("F-21"));
        const long r = rowOf("Sin vinculo");
        w_->dw_productos->setItem(r, "idproducto", 101);
        save();
        QCOMPARE(boxTexts(), QStringList{"Atención: El producto Aceite girasol 900 está dado de baja. Elija otro producto "
                                         "para Sin vinculo"});
        // The refusal comes from a check made before the first write, so there is nothing to undo
        // when the message appears.
        QCOMPARE(atBoxes_, QStringList{"progress closed, open transactions 0"});
        QCOMPARE(stored(), before);
        // Another choice is stored.
        w_->dw_productos->setItem(r, "idproducto", 105);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(db_->scalar("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = 105"),
                 QStringLiteral("14"));
    }

    void theLinkQuestionIsAskedOutsideTheSave()
    {
        const long r = rowOf("Sin vinculo");
        w_->dw_productos->setItem(r, "idproducto", 106);
        w_->dw_productos->setItem(rowOf("Fideos"), "codigo_factura", QStringLiteral("F-21"));
        // At the question no save runs on the session and no transaction is
        // open; the answer comes after the save's idle limit.
        QStringList atQuestion;
        // Takes the place of the observer set by watchBoxes() for this one save.
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox& box) {
            if (box.icon != rt::Icon::Question) return;
            // Unlike the count in watchBoxes(), this one has no condition on modified rows, so a
            // transaction that has only read counts as well.
            atQuestion << QStringLiteral("save %1, open transactions %2")
                              .arg(rt::sqlca().saveInProgress() ? "running" : "none")
                              .arg(db_->freshTransactionCount(
                                  QStringLiteral("JOIN information_schema.processlist p ON p.ID = t.trx_mysql_thread_id "
                                                 "WHERE p.DB = '%1'").arg(db_->name())));
            // Stays at the question two seconds longer than the idle limit of a save. If the save
            // had been started before asking, the limit would run out while the user was thinking.
            QThread::sleep(rt::Transaction::kSaveIdleSeconds + 2);
        });
        rt::test::queueAnswer(1);
        save();
        // The usual observer goes back in place straight after the save, because the one above
        // refers to a local variable of this test.
        watchBoxes();
        QCOMPARE(atQuestion, QStringList{"save none, open transactions 0"});
        // The question is the first box in the list, so the outcome of the save is read from the
        // last.
        QCOMPARE(boxTexts().constLast(), QStringLiteral("Sistema: Grabación Ok"));
        QCOMPARE(db_->scalar("SELECT ID_PROD_PROVEEDOR FROM productosproveedor WHERE IDPRODUCTO = 106"), QStringLiteral("14"));
        // The other edit is stored along with the moved link, so the long wait at the question
        // lost nothing.
        QCOMPARE(db_->scalar("SELECT CODIGO_FACTURA FROM productosdelproveedor WHERE ID = 21"), QStringLiteral("F-21"));
    }
};

// Supplies the main function, which creates the application object and runs the private slots as
// tests. The moc include after it is needed because a class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_MAIN(TestSupplierListSave)
#include "tst_supplier_list_save.moc"
