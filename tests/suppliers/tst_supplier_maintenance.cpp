// The supplier maintenance window against the real server: the supplier
// list with its last-load column, the product and history pages read for
// the current supplier, the search box over the page shown, adding,
// colouring and deleting suppliers, choosing a link's list line through the
// pick list or the drop-down, the main-supplier rule, and the save with its
// failures (a database trigger at each statement, a lost commit reply).
#include "app/globals.h"
#include "app/w_barra_progreso.h"
#include "picklists/w_buscar_producto_proveedor.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "suppliers/w_modificacion_proveedores.h"
#include "tests/support/commitproxy.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace testsupport;
using rt::Value;

namespace {

// Six listed suppliers (by name: Alfa, Beta, Delta, Epsilon, Gama, Omega,
// the highest id 57), one named 'null' and one deleted. Alfa's links:
// Aceite (line 11, also linked to Beta as Beta's main one), Arroz (line 12)
// and Azúcar (no list line, an old stored code); Harina is a deleted product.
const QString kSql = QStringLiteral(R"sql(
INSERT INTO localidad (ID, NOMBRE) VALUES (1, 'Rosario'), (2, 'Funes');
INSERT INTO proveedor (ID, NOMBRE, LOCALIDAD, HABILITADO, ULTIMA_ACTUALIZACION, COLOR, TELEFONO) VALUES
  (1, 'Alfa', 1, 1, DATE_SUB(CURDATE(), INTERVAL 4 DAY), NULL, NULL),
  (2, 'Beta', 2, 1, DATE_SUB(CURDATE(), INTERVAL 5 DAY), 65280, '4301'),
  (3, 'Gama', 1, 1, DATE_SUB(CURDATE(), INTERVAL 12 DAY), NULL, NULL),
  (5, 'Delta', 1, 1, DATE_SUB(CURDATE(), INTERVAL 13 DAY), NULL, NULL),
  (6, 'Epsilon', 1, 1, NULL, NULL, NULL),
  (7, 'null', 1, 1, NULL, NULL, NULL),
  (8, 'Zeta', 1, 2, NULL, NULL, NULL),
  (57, 'Omega', 1, 1, NULL, NULL, NULL);
INSERT INTO producto (ID, DESCRIPCION, STOCKACTUAL, STOCKMINIMO, ESTADO, HABILITADO) VALUES
  (101, 'Aceite', 10, 0, 1, 1), (102, 'Arroz', 0, 0, 1, 1), (103, 'Azúcar', 5, 2, 1, 1), (104, 'Harina', 1, 0, 2, 1);
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, PRECIO_VENTA) VALUES
  (11, 1, 'ACEITE X 12', 'ACE-900', 30), (12, 1, 'ARROZ', 'ARZ1', 7.45), (13, 1, 'AZUCAR', 'AZ-13', 10),
  (21, 2, 'ACEITE BETA', 'B-ACE', 29);
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO, PRINCIPAL) VALUES
  (101, 1, 11, 'ACE-900', 1, 0), (101, 2, 21, 'B-ACE', 0, 1), (102, 1, 12, 'ARZ1', 0, 0),
  (103, 1, 0, 'VIEJO-103', 0, 0), (104, 1, 0, NULL, 0, 0);
INSERT INTO carga_lista (FECHA_CARGA, IDPROVEEDOR, CAMBIOS_PRECIOS_TOTALES, CAMBIOS_PRECIOS_PROD, PRODUCTOS_NUEVOS) VALUES
  ('2025-03-04', 1, 10, 5, 2), ('2025-01-02', 1, 3, 1, 0), ('2025-02-02', 2, 1, 1, 1);
)sql");

// What a save can change, as stored.
const char* kLinks =
    "SELECT GROUP_CONCAT(CONCAT_WS(',', idproducto, idproveedor, ifnull(id_prod_proveedor, '-'),"
    " ifnull(cod_producto_prov, '-'), precio_bulto, principal) ORDER BY idproducto, idproveedor SEPARATOR ' ')"
    " FROM productosproveedor";
// CONCAT_WS skips nulls, so each nullable column goes through ifnull: without the '-' a missing
// phone would shorten the group instead of showing as a gap. ORDER BY id makes two readings
// comparable as plain text. The last-load date is left out, so a change to it goes unnoticed by
// this query.
const char* kSuppliers =
    "SELECT GROUP_CONCAT(CONCAT_WS(',', id, nombre, ifnull(localidad, '-'), habilitado, ifnull(color, '-'),"
    " ifnull(telefono, '-')) ORDER BY id SEPARATOR ' ') FROM proveedor";

const QString kStoredLinks = QStringLiteral(
    "101,1,11,ACE-900,1,0 101,2,21,B-ACE,0,1 102,1,12,ARZ1,0,0 103,1,0,VIEJO-103,0,0 104,1,0,-,0,0");

} // namespace

// One database, frame and proxy serve the whole run, while init() gives each test, and each row of
// a _data table, freshly loaded tables and a newly opened window. Tests act through mouse and keys
// where the handlers matter and through setItem where an edit is just a starting point. They then
// compare the window's rows with what db_ reads from the server.
class TestSupplierMaintenance : public QObject {
    Q_OBJECT
private:
    // Tests read and change the server through this, apart from the window's rt::sqlca(). It
    // therefore plays the other workstation, and can end the program's connection with KILL.
    std::unique_ptr<testsupport::TestDatabase> db_;
    QPointer<rt::Frame> frame_;
    // Set by init() and closed by cleanup(). A QPointer turns null when the window is destroyed,
    // so it can't dangle between tests.
    QPointer<w_modificacion_proveedores> w_;
    // Built once on the server's port. lostCommitShowsWhatIsStored hands it to withLostCommit, and
    // cleanup() disarms it after every test.
    std::unique_ptr<CommitProxy> proxy_;

    rt::DataWindow* suppliers() const { return w_->dw_proveedores; }
    // Stays empty until the products page is chosen, so tests that need links call choosePage(2)
    // first.
    rt::DataWindow* links() const { return w_->dw_productos; }
    // Rows count from 1, so 0 can mean "not found". The first match wins, and rows hidden by the
    // search filter are not counted by rowCount(), so they are not found either. Tests look a row
    // up again by name after a save or a filter instead of keeping its number.
    static long rowWhere(const rt::DataWindow* dw, const char* column, const QString& value)
    {
        for (long r = 1; r <= dw->rowCount(); ++r)
            if (dw->getItemString(r, QString::fromLatin1(column)) == value) return r;
        return 0;
    }
    long supplierRow(const QString& name) const { return rowWhere(suppliers(), "nombre", name); }
    long linkRow(const QString& product) const { return rowWhere(links(), "descripcion", product); }
    // Texts come out in row order, so comparing the list also checks the sorting and that no
    // further rows are shown.
    static QStringList column(const rt::DataStore* dw, const char* name)
    {
        QStringList out;
        for (long r = 1; r <= dw->rowCount(); ++r) out << dw->getItemString(r, QString::fromLatin1(name));
        return out;
    }
    QString scalar(const char* sql) const { return db_->scalar(QString::fromLatin1(sql)); }

    // Pages count from 1 as in selectedTab(), while tabRect() counts from 0: page 3 clicks the tab
    // at index 2. The click is a real one, so the window's own page-change handling runs. A failed
    // check in a helper like this one returns from the helper and marks the test failed, but the
    // calling test goes on.
    void choosePage(int page)
    {
        QTest::mouseClick(w_->tab_1->tabBar(), Qt::LeftButton, {},
                          w_->tab_1->tabBar()->tabRect(page - 1).center());
        settle();
        QCOMPARE(w_->tab_1->selectedTab(), page);
    }
    void typeSearch(const QString& text)
    {
        rt::DataWindow* box = w_->dw_ingreso_proveedor;
        box->setFocus();
        // The column is made current and events are settled before the editor is asked for,
        // because the text is typed into the editor widget itself.
        box->setColumn(QStringLiteral("cliente"));
        settle();
        auto* ed = qobject_cast<QLineEdit*>(box->editor());
        QVERIFY(ed);
        // With the old text selected the first key replaces it, so a second search does not append
        // to the one before.
        ed->selectAll();
        QTest::keyClicks(ed, text);
        settle();
    }
    // Types into a cell and accepts the text.
    void typeInto(rt::DataWindow* dw, long row, const char* col, const QString& text)
    {
        auto* ed = qobject_cast<QLineEdit*>(enterCell(dw, row, QString::fromLatin1(col)));
        QVERIFY(ed);
        ed->selectAll();
        QTest::keyClicks(ed, text);
        // Moves the text from the editor into the row; the modified counts and the save work on
        // the row's values.
        dw->acceptText();
        settle();
    }
    // Lets `act` drive the pick list once it has opened.
    void whenPickListOpens(std::function<void(w_buscar_producto_proveedor*)> act)
    {
        // The function holds a shared pointer to itself, so it outlives this call and can put
        // itself back on the timer as often as needed.
        auto drive = std::make_shared<std::function<void()>>();
        *drive = [this, act, drive] {
            // The list is looked for inside whatever modal window is active. Until it exists and
            // reports itself open, nothing is clicked and the function tries again at the next
            // turn of the event loop, which lets the opening finish in between.
            QWidget* m = QApplication::activeModalWidget();
            auto* dlg = m ? m->findChild<w_buscar_producto_proveedor*>() : nullptr;
            if (!dlg || !dlg->isOpen()) {
                QTimer::singleShot(0, this, *drive);
                return;
            }
            act(dlg);
        };
        // Queued rather than called: the caller has yet to make the click or key press that opens
        // the list, and the timer then fires while that list is waiting for input.
        QTimer::singleShot(0, this, *drive);
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = startWindowTests("supplier_maintenance");
        QVERIFY(db_);
        frame_ = openTestFrame();
        QVERIFY(frame_);
        // The proxy needs the server's port, so the database has to be started first.
        proxy_ = std::make_unique<CommitProxy>(db_->port());
        QVERIFY(proxy_->isValid());
        QVERIFY(proxy_->addDataSource(QStringLiteral("molvek_proxy")));
    }

    void init()
    {
        // The rows must be in place before the window is created, because its supplier list is
        // already filled by the time openSheet returns.
        QVERIFY(freshDatabase(*db_, {kSql}));
        resetSeams();
        w_ = openSheet(new w_modificacion_proveedores);
        // Opening must leave no progress window behind; later tests take its absence as the sign
        // that a save has ended.
        QVERIFY(!w_barra_progreso::instance());
        // The window's reads hold the tables until its transaction ends.
        rt::sqlca().rollback();
    }

    void cleanup()
    {
        // Observers capture a test's local variables by reference. A failed check returns from the
        // test before it can remove its observer, so it is removed here, ahead of anything below
        // that might show a box.
        rt::test::setMessageBoxObserver(nullptr);
        w_barra_progreso::closeIfOpen();
        proxy_->disarm();
        // Whatever data source a test left here, the next window opens on the database's own
        // again.
        gs_database = db_->dsn();
        closeSheet(w_);
        // The next test starts on a new connection, with no transaction or broken link carried
        // over.
        rt::sqlca().disconnect();
    }

    void cleanupTestCase()
    {
        closeFrame(frame_);
    }

    // --- the lists ----------------------------------------------------------------------

    void listsEnabledNamedSuppliersByName()
    {
        // Eight suppliers are stored. Zeta is left out for its HABILITADO of 2 and supplier 7 for
        // being named 'null', which leaves the six compared below.
        QCOMPARE(w_->windowTitle(), QStringLiteral("Importar Archivos"));
        QCOMPARE(column(suppliers(), "nombre"),
                 (QStringList{"Alfa", "Beta", "Delta", "Epsilon", "Gama", "Omega"}));
        QCOMPARE(suppliers()->getRow(), 1L);
        QVERIFY(suppliers()->isSelected(1));
        QCOMPARE(suppliers()->objectText(supplierRow("Beta"), "localidad"), QStringLiteral("Funes"));
        // The first supplier is current, but its name and links are filled in when a page is
        // chosen, not on opening.
        QCOMPARE(w_->st_proveedor->text(), QStringLiteral("none"));
        QCOMPARE(links()->rowCount(), 0L);
    }

    // The rows sit on both sides of each colour limit: 4 days is blue and 5 is white, 12 is white
    // and 13 is red. kSql stores the dates as distances from CURDATE(), so the expected texts hold
    // on whatever day the tests run. An invalid QColor marks the row whose colour is not checked.
    void lastLoadShowsItsDaysInTheirColour_data()
    {
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("4 days") << "Alfa" << "4 días" << QColor(0, 191, 255);
        QTest::newRow("5 days") << "Beta" << "5 días" << QColor(255, 255, 255);
        QTest::newRow("12 days") << "Gama" << "12 días" << QColor(255, 255, 255);
        QTest::newRow("13 days") << "Delta" << "13 días" << QColor(255, 0, 0);
        QTest::newRow("no date") << "Epsilon" << "" << QColor();
    }
    void lastLoadShowsItsDaysInTheirColour()
    {
        QFETCH(QString, supplier);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        const long row = supplierRow(supplier);
        QVERIFY(row > 0);
        // A supplier with no date must show an empty text, not a count of zero days.
        QCOMPARE(suppliers()->objectText(row, "compute_1"), text);
        if (!colour.isValid()) return;
        QAbstractItemModel* m = suppliers()->model();
        // The model numbers its columns by itself, so the column is found by the object name its
        // header gives under Qt::UserRole. If it is missing, col stays -1 and the check after the
        // loop fails.
        int col = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == u"compute_1") col = c;
        QVERIFY(col >= 0);
        // List rows count from 1 and model rows from 0, hence row - 1.
        QCOMPARE(m->index(int(row - 1), col).data(Qt::ForegroundRole).value<QBrush>().color(), colour);
    }

    // Three loads are stored, two of them Alfa's. Beta's load of 02/02/2025 must not appear while
    // Alfa is current.
    void historyPageListsTheLoadsWithTheirDates()
    {
        choosePage(3);
        QCOMPARE(w_->st_proveedor2->text(), QStringLiteral("Alfa"));
        QCOMPARE(w_->dw_totales->rowCount(), 2L);
        QStringList seen;
        for (long r = 1; r <= 2; ++r)
            seen << w_->dw_totales->objectText(r, "fecha_carga") + u' '
                        + w_->dw_totales->objectText(r, "cambios_precios_totales");
        // Sorted as text so that the test does not depend on the order in which the page lists the
        // loads.
        seen.sort();
        QCOMPARE(seen, (QStringList{"02/01/2025 3", "04/03/2025 10"}));
        // The product list stays the active one on the history page, which is why typing there
        // filters the products, as typingOnTheHistoryPageFiltersTheProducts shows.
        QVERIFY(w_->idw_activa == links());
    }

    void productsPageIsReadAgainEachTimeItIsChosen()
    {
        choosePage(2);
        QCOMPARE(w_->st_proveedor->text(), QStringLiteral("Alfa"));
        // Four of Alfa's links are stored, but Harina has ESTADO 2 and is not listed.
        QCOMPARE(column(links(), "descripcion"), (QStringList{"Aceite", "Arroz", "Azúcar"}));
        QCOMPARE(links()->objectText(1, "idproducto"), QStringLiteral("Aceite"));
        QCOMPARE(links()->objectText(1, "precio"), QStringLiteral("30,00"));
        // An edit left unsaved on purpose: reading the page again must drop it, while the link
        // inserted next by the other side must appear.
        links()->setItem(linkRow("Arroz"), "precio_bulto", Value(qint64(1)));
        QVERIFY(db_->exec("INSERT INTO producto (ID, DESCRIPCION) VALUES (105, 'Fideos');"
                          "INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR) VALUES (105, 1);"));
        choosePage(1);
        choosePage(2);
        QCOMPARE(column(links(), "descripcion"), (QStringList{"Aceite", "Arroz", "Azúcar", "Fideos"}));
        QCOMPARE(links()->getItemLong(linkRow("Arroz"), "precio_bulto"), 0LL);   // the unsaved tick is gone
        QCOMPARE(links()->modifiedCount(), 0L);
    }

    // Follows one search box over three pages. Each list keeps its own filter, and the page shown
    // decides which of them the typing changes.
    void typingOnTheHistoryPageFiltersTheProducts()
    {
        choosePage(2);
        choosePage(3);
        typeSearch(QStringLiteral("arr"));
        QCOMPARE(column(links(), "descripcion"), QStringList{"Arroz"});
        QCOMPARE(links()->getRow(), 1L);
        // The loads and the suppliers keep all their rows, so the text reached the product list
        // alone.
        QCOMPARE(w_->dw_totales->rowCount(), 2L);
        QCOMPARE(suppliers()->rowCount(), 6L);
        // The box's keys act on the supplier list whatever page is shown:
        // Delete empties the box and removes the supplier list's filter only.
        choosePage(1);
        // "lf" stands in the middle of Alfa, so a match counts anywhere in the name and not just
        // at its start.
        typeSearch(QStringLiteral("lf"));
        QCOMPARE(column(suppliers(), "nombre"), QStringList{"Alfa"});
        QCOMPARE(suppliers()->getRow(), 1L);
        // Choosing the page reads the links again, and the filter typed earlier still applies to
        // the new rows.
        choosePage(2);
        QCOMPARE(column(links(), "descripcion"), QStringList{"Arroz"});   // its filter stayed
        typeSearch(QStringLiteral("car"));
        QCOMPARE(column(links(), "descripcion"), QStringList{"Azúcar"});
        QTest::keyClick(w_->dw_ingreso_proveedor->editor(), Qt::Key_Delete);
        settle();
        QCOMPARE(w_->dw_ingreso_proveedor->getItemString(1, "cliente"), QString());
        QCOMPARE(suppliers()->rowCount(), 6L);
        QCOMPARE(column(links(), "descripcion"), QStringList{"Azúcar"});
        // The clear mark removes the filter of the list the box filters.
        clickObject(w_->dw_ingreso_proveedor, 1, "t_x");
        settle();
        QCOMPARE(links()->rowCount(), 3L);
    }

    // Enter or Down in the box give the keyboard to the supplier list while
    // its page is shown. From the products or history page the page shown
    // stays and the hidden list takes no keys: what is typed next edits
    // nothing unseen. Choosing the history page gives the hidden product
    // list no keys either.
    void keysNeverReachAHiddenList_data()
    {
        // A key of 0 stands for "press nothing": that row checks where choosing the history page
        // alone leaves the keyboard.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("key");
        QTest::newRow("suppliers, Enter") << 1 << int(Qt::Key_Return);
        QTest::newRow("suppliers, Down") << 1 << int(Qt::Key_Down);
        QTest::newRow("products, Enter") << 2 << int(Qt::Key_Return);
        QTest::newRow("products, Down") << 2 << int(Qt::Key_Down);
        QTest::newRow("history, Enter") << 3 << int(Qt::Key_Return);
        QTest::newRow("history, no key") << 3 << 0;
    }
    void keysNeverReachAHiddenList()
    {
        QFETCH(int, page);
        QFETCH(int, key);
        choosePage(page);
        if (key != 0) {
            typeSearch(QStringLiteral("a"));
            QTest::keyClick(w_->dw_ingreso_proveedor->editor(), Qt::Key(key));
            settle();
        }
        QCOMPARE(w_->tab_1->selectedTab(), page);
        QWidget* focus = QApplication::focusWidget();
        // isVisible() is false for a widget on a page that is not shown, so this catches a focus
        // left in a hidden list.
        QVERIFY(focus);
        QVERIFY(focus->isVisible());
        if (page == 1) QVERIFY(focus == suppliers() || suppliers()->isAncestorOf(focus));
        // Digits would land in a text cell and Space would tick a box, so a hidden list that still
        // had the keyboard would show up below as a modified row.
        QTest::keyClicks(focus, QStringLiteral("77"));
        QTest::keyClick(focus, Qt::Key_Space);
        settle();
        QCOMPARE(links()->modifiedCount(), 0L);
        // Left out on page 1, where the supplier list rightly has the keyboard and may take what
        // is typed.
        if (page != 1) QCOMPARE(suppliers()->modifiedCount(), 0L);
    }

    void dropDownOffersNoneAndTheShownSuppliersLines()
    {
        choosePage(2);
        rt::DataStore* child = links()->getChild(QStringLiteral("id_prod_proveedor"));
        QVERIFY(child);
        QCOMPARE(column(child, "descripcion"), (QStringList{"*Ninguno", "ACEITE X 12", "ARROZ", "AZUCAR"}));
    }

    // --- adding, colour, deleting ----------------------------------------------------------

    void addedSuppliersShowTheNextIdAndAreStoredWithTheDatabasesIds()
    {
        click(w_->pb_agregar);
        click(w_->pb_agregar);
        QCOMPARE(suppliers()->rowCount(), 8L);
        // Both new rows show 58, one above the highest stored id of 57. The number is provisional:
        // nothing is reserved by adding, so two unsaved rows may show the same one.
        QCOMPARE(suppliers()->getItemLong(7, "id"), 58LL);
        QCOMPARE(suppliers()->getItemLong(8, "id"), 58LL);
        QCOMPARE(suppliers()->getRow(), 8L);
        // getSelectedRow(n) looks for the next selected row after n. Finding 8 from 0 and nothing
        // from 8 proves that the last added row is the single one selected.
        QCOMPARE(suppliers()->getSelectedRow(0), 8L);
        QCOMPARE(suppliers()->getSelectedRow(8), 0L);
        QCOMPARE(suppliers()->getColumnName(), QStringLiteral("nombre"));
        typeInto(suppliers(), 7, "nombre", QStringLiteral("Nuevo Uno"));
        typeInto(suppliers(), 8, "nombre", QStringLiteral("Nuevo Dos"));
        // Another workstation stores a supplier meanwhile: it takes 58.
        QVERIFY(db_->exec("INSERT INTO proveedor (NOMBRE) VALUES ('De otro puesto')"));
        // Ends any transaction the program still has open, so the save starts from the tables as
        // they now are.
        rt::sqlca().rollback();
        click(w_->pb_guardar);

        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].title, QStringLiteral("Sistema"));
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Grabación Ok"));
        // The other workstation took 58, so the two rows get 59 and 60, in the order they were
        // added. HABILITADO is 1 for both.
        QCOMPARE(scalar("SELECT GROUP_CONCAT(CONCAT(id, ' ', nombre, ' ', habilitado) ORDER BY id) FROM proveedor"
                        " WHERE id > 57"),
                 QStringLiteral("58 De otro puesto 1,59 Nuevo Uno 1,60 Nuevo Dos 1"));
        // After the save the rows must carry the stored ids, not the 58 they showed, since later
        // edits have to find the right supplier.
        QCOMPARE(suppliers()->getItemLong(supplierRow("Nuevo Uno"), "id"), 59LL);
        QCOMPARE(suppliers()->getItemLong(supplierRow("Nuevo Dos"), "id"), 60LL);
        QCOMPARE(suppliers()->modifiedCount(), 0L);
        QVERIFY(!w_barra_progreso::instance());
    }

    // Colours are numbers with red in the lowest byte: 255 is red, 65280 green and 16711680 blue.
    // The queued answer has to be set before the click that opens the dialog, and -1 answers it as
    // cancelled.
    void chosenColourIsStoredAndACancelledDialogChangesNothing()
    {
        rt::test::queueColor(16711680);   // blue
        clickObject(suppliers(), supplierRow("Gama"), "b_color");
        settle();
        rt::test::queueColor(-1);
        clickObject(suppliers(), supplierRow("Beta"), "b_color");
        settle();
        const auto dialogs = rt::test::shownColorDialogs();
        QCOMPARE(dialogs.size(), 2);
        // Gama has no colour stored, and its dialog opens on red.
        QCOMPARE(dialogs[0].start, 255);   // red
        QCOMPARE(suppliers()->getItemLong(supplierRow("Gama"), "color"), 16711680LL);
        // Column 0 asks for the state of the row as a whole.
        QCOMPARE(suppliers()->getItemStatus(supplierRow("Gama"), 0), rt::ItemStatus::DataModified);
        QAbstractItemModel* m = suppliers()->model();
        QCOMPARE(m->index(int(supplierRow("Gama") - 1), 0).data(Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(0, 0, 255));   // the name in the chosen colour
        QCOMPARE(suppliers()->getItemLong(supplierRow("Beta"), "color"), 65280LL);
        // Cancelling must not even mark the row as modified, or the save would write a supplier
        // nobody changed.
        QCOMPARE(suppliers()->getItemStatus(supplierRow("Beta"), 0), rt::ItemStatus::NotModified);
        click(w_->pb_guardar);
        QCOMPARE(scalar("SELECT CONCAT_WS(',', (SELECT color FROM proveedor WHERE id = 3),"
                        " (SELECT color FROM proveedor WHERE id = 2))"),
                 QStringLiteral("16711680,65280"));
    }

    // Deleting marks rather than removes: HABILITADO goes from 1 to 2, the row stays in the list
    // until the save, and the stored row is kept afterwards.
    void deletionAsksAndTheDeletedSuppliersLeaveTheList()
    {
        suppliers()->setRow(supplierRow("Beta"));
        // Answer 2 is No and 1 is Yes. The box also has 2 as its default button, so a careless
        // Enter deletes nothing.
        rt::test::queueAnswer(2);
        click(w_->pb_eliminar);
        QCOMPARE(suppliers()->getItemLong(supplierRow("Beta"), "habilitado"), 1LL);
        rt::test::queueAnswer(1);
        click(w_->pb_eliminar);
        QCOMPARE(suppliers()->getItemLong(supplierRow("Beta"), "habilitado"), 2LL);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 2);
        for (const auto& b : boxes) {
            QCOMPARE(b.title, QStringLiteral("Atención"));
            QCOMPARE(b.text, QStringLiteral("Desea eliminar el proveedor Beta"));
            QCOMPARE(b.buttons, rt::Buttons::YesNo);
            QCOMPARE(b.defaultButton, 2);
        }
        // A supplier added and deleted before its first save only leaves the list.
        click(w_->pb_agregar);
        // Added rows go to the end, so the row count is the new row's number.
        const long added = suppliers()->rowCount();
        typeInto(suppliers(), added, "nombre", QStringLiteral("Temporal"));
        rt::test::queueAnswer(1);
        click(w_->pb_eliminar);
        QCOMPARE(suppliers()->rowCount(), added - 1);
        click(w_->pb_guardar);

        QCOMPARE(rt::test::shownBoxes().constLast().text, QStringLiteral("Grabación Ok"));
        // Temporal has no stored row at all, not even one marked as deleted, so the result holds
        // Beta alone.
        QCOMPARE(scalar("SELECT GROUP_CONCAT(CONCAT(nombre, ' ', habilitado) ORDER BY id) FROM proveedor"
                        " WHERE nombre IN ('Beta', 'Temporal')"),
                 QStringLiteral("Beta 2"));
        QCOMPARE(column(suppliers(), "nombre"), (QStringList{"Alfa", "Delta", "Epsilon", "Gama", "Omega"}));
    }

    // The window keeps the values it read on opening. If the save wrote whole rows, it would put
    // Beta's old phone back and bring Gama back to life; this test requires that it writes changed
    // columns alone.
    void onlyWhatChangedHereIsWrittenOverAnotherWorkstationsEdits()
    {
        // Another workstation changes Beta's phone and deletes Gama after
        // this window read them; here both get another colour.
        QVERIFY(db_->exec("UPDATE proveedor SET TELEFONO = '4999' WHERE ID = 2; "
                          "UPDATE proveedor SET HABILITADO = 2 WHERE ID = 3;"));
        suppliers()->setItem(supplierRow("Beta"), "color", 255);
        suppliers()->setItem(supplierRow("Gama"), "color", 16711680);
        // And a link's per-box flag, while the other workstation changed its code.
        choosePage(2);
        // Sent after the page was read, so the window still holds 'ARZ1' for this link when it
        // saves.
        QVERIFY(db_->exec("UPDATE productosproveedor SET COD_PRODUCTO_PROV = 'NUEVO' WHERE IDPRODUCTO = 102 AND IDPROVEEDOR = 1"));
        links()->setItem(linkRow("Arroz"), "precio_bulto", 1);
        click(w_->pb_guardar);
        QCOMPARE(rt::test::shownBoxes().constLast().text, QStringLiteral("Grabación Ok"));
        // Beta gets this window's colour 255 and keeps the other side's phone 4999. Gama takes the
        // colour 16711680 but stays at HABILITADO 2.
        QCOMPARE(scalar("SELECT GROUP_CONCAT(CONCAT_WS(' ', ID, HABILITADO, COLOR, IFNULL(TELEFONO, '-')) ORDER BY ID) "
                        "FROM proveedor WHERE ID IN (2, 3)"),
                 QStringLiteral("2 1 255 4999,3 2 16711680 -"));
        QCOMPARE(scalar("SELECT CONCAT_WS(' ', COD_PRODUCTO_PROV, PRECIO_BULTO) FROM productosproveedor "
                        "WHERE IDPRODUCTO = 102 AND IDPROVEEDOR = 1"),
                 QStringLiteral("NUEVO 1"));
        // The deleted supplier leaves the list read again.
        QCOMPARE(supplierRow("Gama"), 0L);
    }

    // A row that was added but never typed into is skipped without an error: the count stays at
    // the eight suppliers of kSql, which include Zeta and the one named 'null'.
    void untouchedNewSuppliersAreNotStored()
    {
        click(w_->pb_agregar);
        click(w_->pb_agregar);
        click(w_->pb_guardar);
        QCOMPARE(rt::test::shownBoxes().constLast().text, QStringLiteral("Grabación Ok"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM proveedor"), QStringLiteral("8"));
    }

    // The connection is ended while an edit is waiting. The save has to get a working connection
    // and store the edit at the first try, with no failure told.
    void theFirstSaveAfterALostConnectionStores()
    {
        suppliers()->setItem(supplierRow("Alfa"), "telefono", QStringLiteral("4100"));
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        click(w_->pb_guardar);
        QCOMPARE(rt::test::shownBoxes().constLast().text, QStringLiteral("Grabación Ok"));
        QCOMPARE(scalar("SELECT TELEFONO FROM proveedor WHERE ID = 1"), QStringLiteral("4100"));
    }

    // "xyz" matches no supplier, so there is no current row: deleting must not ask anything, and
    // the products page must come up empty.
    void withNoSupplierShownTheButtonsDoNothing()
    {
        typeSearch(QStringLiteral("xyz"));
        QCOMPARE(suppliers()->rowCount(), 0L);
        click(w_->pb_eliminar);
        QCOMPARE(rt::test::shownBoxes().size(), 0);
        choosePage(2);
        QCOMPARE(links()->rowCount(), 0L);
        // An added supplier shows at the end although the filter would hide it.
        click(w_->pb_agregar);
        QCOMPARE(suppliers()->rowCount(), 1L);
        QCOMPARE(suppliers()->getRow(), 1L);
        // The id is still one above the stored highest, 57, although the filter hides that
        // supplier.
        QCOMPARE(suppliers()->getItemLong(1, "id"), 58LL);
    }

    // --- links --------------------------------------------------------------------------------

    void tickingMainClearsTheProductsOtherMainLinks()
    {
        choosePage(2);
        // A click on the box, not setItem, so that the window's own handling of the tick runs.
        clickObject(links(), linkRow("Aceite"), "principal");
        settle();
        QCOMPARE(links()->getItemLong(linkRow("Aceite"), "principal"), 1LL);
        click(w_->pb_guardar);
        // Beta's link to Aceite falls from 1 to 0 although the window shows Alfa's links and never
        // listed it. The other links keep their values, so the reset is confined to the product
        // ticked.
        QCOMPARE(scalar(kLinks), QStringLiteral(
            "101,1,11,ACE-900,1,1 101,2,21,B-ACE,0,0 102,1,12,ARZ1,0,0 103,1,0,VIEJO-103,0,0 104,1,0,-,0,0"));
    }

    void pickListChoosesALinksLine_data()
    {
        QTest::addColumn<bool>("withF1");
        QTest::addColumn<bool>("accept");
        QTest::newRow("F1, a line chosen") << true << true;
        QTest::newRow("row button, a line chosen") << false << true;
        QTest::newRow("F1, Cancelar") << true << false;
        QTest::newRow("row button, Cancelar") << false << false;
    }
    // F1 and the row button must lead to the same list with the same outcome, so both routes share
    // one body and differ in how the list is opened.
    void pickListChoosesALinksLine()
    {
        QFETCH(bool, withF1);
        QFETCH(bool, accept);
        choosePage(2);
        const long arroz = linkRow("Arroz");
        QStringList offered;
        // Set up before the key or click below, because the list is driven while it is open. The
        // lambda uses this test's locals by reference, which holds as the list is closed again
        // before the test ends.
        whenPickListOpens([&](w_buscar_producto_proveedor* dlg) {
            offered = column(dlg->dw_producto, "descripcion");
            if (!accept) return QTest::mouseClick(dlg->pb_cancelar, Qt::LeftButton);
            dlg->dw_producto->setRow(rowWhere(dlg->dw_producto, "id", QStringLiteral("13")));
            QTest::mouseClick(dlg->pb_2, Qt::LeftButton);
        });
        if (withF1) {
            links()->setFocus();
            links()->setRow(arroz);
            settle();
            // The key goes to the widget that really has the focus, as it would from a keyboard,
            // and to the list itself if nothing has it.
            QWidget* target = QApplication::focusWidget();
            QTest::keyClick(target ? target : links(), Qt::Key_F1);
        } else {
            clickObject(links(), arroz, "b_buscar");
            settle();
        }
        settle();
        // The pick list offers Alfa's real lines and, unlike the drop-down, no "*Ninguno".
        QCOMPARE(offered, (QStringList{"ACEITE X 12", "ARROZ", "AZUCAR"}));
        click(w_->pb_guardar);
        if (accept) {
            // Choosing a line sets its code as well: 12 with 'ARZ1' becomes 13 with 'AZ-13', both
            // in the row and as stored.
            QCOMPARE(links()->getItemLong(arroz, "id_prod_proveedor"), 13LL);
            QCOMPARE(links()->getItemString(arroz, "cod_producto_prov"), QStringLiteral("AZ-13"));
            QCOMPARE(scalar("SELECT CONCAT_WS(',', id_prod_proveedor, cod_producto_prov) FROM productosproveedor"
                            " WHERE idproducto = 102 AND idproveedor = 1"),
                     QStringLiteral("13,AZ-13"));
        } else {
            // After Cancelar the save still runs, and it must find nothing to write.
            QCOMPARE(links()->modifiedCount(), 0L);
            QCOMPARE(scalar(kLinks), kStoredLinks);
        }
    }

    void dropDownSetsTheLineAndNoneKeepsTheCode()
    {
        choosePage(2);
        chooseInDropDown(links(), linkRow("Aceite"), "id_prod_proveedor", QStringLiteral("*Ninguno"));
        chooseInDropDown(links(), linkRow("Azúcar"), "id_prod_proveedor", QStringLiteral("ARROZ"));
        QCOMPARE(links()->getItemLong(linkRow("Aceite"), "id_prod_proveedor"), 0LL);
        QCOMPARE(links()->getItemString(linkRow("Aceite"), "cod_producto_prov"), QStringLiteral("ACE-900"));
        QCOMPARE(links()->getItemString(linkRow("Azúcar"), "cod_producto_prov"), QStringLiteral("ARZ1"));
        click(w_->pb_guardar);
        QCOMPARE(scalar(kLinks), QStringLiteral(
            "101,1,0,ACE-900,1,0 101,2,21,B-ACE,0,1 102,1,12,ARZ1,0,0 103,1,12,ARZ1,0,0 104,1,0,-,0,0"));
    }

    // The window shows an empty code for Azúcar although VIEJO-103 is stored. Saving another
    // column of that link must not write the empty text over the stored code.
    void linkWithoutAListLineKeepsItsStoredCode()
    {
        choosePage(2);
        QCOMPARE(links()->getItemString(linkRow("Azúcar"), "cod_producto_prov"), QString());
        clickObject(links(), linkRow("Azúcar"), "principal");
        settle();
        click(w_->pb_guardar);
        QCOMPARE(scalar("SELECT CONCAT_WS(',', ifnull(cod_producto_prov, '-'), principal) FROM productosproveedor"
                        " WHERE idproducto = 103 AND idproveedor = 1"),
                 QStringLiteral("VIEJO-103,1"));
    }

    // A filter hides rows but must not take them out of the save. One edit is hidden in each of
    // the two lists before Guardar is clicked.
    void rowsTheSearchHidesAreStored()
    {
        choosePage(2);
        clickObject(links(), linkRow("Arroz"), "precio_bulto");
        settle();
        typeSearch(QStringLiteral("ace"));
        QCOMPARE(column(links(), "descripcion"), QStringList{"Aceite"});
        // The products page is not chosen again before the save: that would read the links afresh
        // and lose the unsaved tick on Arroz.
        choosePage(1);
        typeInto(suppliers(), supplierRow("Beta"), "telefono", QStringLiteral("555"));
        typeSearch(QStringLiteral("gam"));
        QCOMPARE(column(suppliers(), "nombre"), QStringList{"Gama"});
        click(w_->pb_guardar);
        QCOMPARE(rt::test::shownBoxes().constLast().text, QStringLiteral("Grabación Ok"));
        QCOMPARE(scalar("SELECT precio_bulto FROM productosproveedor WHERE idproducto = 102 AND idproveedor = 1"),
                 QStringLiteral("1"));
        QCOMPARE(scalar("SELECT telefono FROM proveedor WHERE id = 2"), QStringLiteral("555"));
    }

    // --- failures -----------------------------------------------------------------------------

    void failureAtAStatementStoresNothingAndKeepsTheEdits_data()
    {
        // Each condition lets one kind of statement fail. Supplier 1 catches the update of Alfa's
        // ticked link, while supplier 2 catches the later reset of Beta's main link to the same
        // product. The expected message then tells at which statement the save stopped.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        QTest::newRow("link update") << "BEFORE UPDATE ON productosproveedor FOR EACH ROW IF NEW.idproveedor = 1"
                                     << "Error al modificar producto";
        QTest::newRow("main reset") << "BEFORE UPDATE ON productosproveedor FOR EACH ROW IF NEW.idproveedor = 2"
                                    << "Error al actualizar principal";
        QTest::newRow("supplier update") << "BEFORE UPDATE ON proveedor FOR EACH ROW IF 1 = 1"
                                         << "Error al actualizar proveedor";
        QTest::newRow("supplier insert") << "BEFORE INSERT ON proveedor FOR EACH ROW IF 1 = 1"
                                         << "Error al agregar proveedor";
    }
    void failureAtAStatementStoresNothingAndKeepsTheEdits()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        // The table row supplies the trigger's event, table and opening IF, and the text added
        // here completes it. DELIMITER is switched so that the semicolons inside the body do not
        // end the CREATE TRIGGER.
        QVERIFY(db_->exec("DELIMITER //\nCREATE TRIGGER t_falla " + trigger
                          + " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF//\n"
                            "DELIMITER ;\n"));
        // Taken before any edit, to compare with the tables after the failed save.
        const QString links0 = scalar(kLinks);
        const QString suppliers0 = scalar(kSuppliers);
        // The edits that follow give each of the four statements something to do: ticking Aceite
        // needs the link update and the main reset, renaming Beta an update, and the added row an
        // insert. Every trigger is therefore reached, whichever row of the table runs.
        choosePage(2);
        clickObject(links(), linkRow("Aceite"), "principal");
        settle();
        choosePage(1);
        typeInto(suppliers(), supplierRow("Beta"), "nombre", QStringLiteral("Beta Nueva"));
        click(w_->pb_agregar);
        typeInto(suppliers(), suppliers()->rowCount(), "nombre", QStringLiteral("Nuevo"));
        // Starts as true so that the check below fails if the observer is never called.
        bool progressOpen = true;
        QString seenByProgram;
        // Looks at the state at the moment the box is shown. The query runs on the program's own
        // connection, which would still see its uncommitted changes, so reading "0,Beta" proves
        // that the rollback came first.
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            progressOpen = w_barra_progreso::instance() != nullptr;
            QList<Value> row;
            rt::sqlca().selectInto("SELECT CONCAT_WS(',', (SELECT principal FROM productosproveedor WHERE"
                                   " idproducto = 101 AND idproveedor = 1), (SELECT nombre FROM proveedor"
                                   " WHERE id = 2))", {}, &row);
            seenByProgram = row.value(0).toString();
            // Ends the transaction this read opened, which would otherwise hold the tables against
            // the DROP TRIGGER further down.
            rt::sqlca().rollback();
        });
        click(w_->pb_guardar);
        rt::test::setMessageBoxObserver(nullptr);

        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QCOMPARE(boxes[0].text, message);
        QVERIFY(!progressOpen);
        QCOMPARE(seenByProgram, QStringLiteral("0,Beta"));   // rolled back before the box
        QCOMPARE(scalar(kLinks), links0);
        QCOMPARE(scalar(kSuppliers), suppliers0);
        // The edits survive the failure: one link ticked, and two supplier rows, the renamed Beta
        // and the added one. The second save needs them, as nothing is typed again.
        QCOMPARE(links()->modifiedCount(), 1L);
        QCOMPARE(suppliers()->modifiedCount(), 2L);
        QCOMPARE(suppliers()->getItemString(suppliers()->rowCount(), "nombre"), QStringLiteral("Nuevo"));

        QVERIFY(db_->exec("DROP TRIGGER t_falla"));
        rt::test::clearShownBoxes();
        // With the trigger gone the same edits must go through. This also shows that the failed
        // save left no row wrongly marked as stored.
        click(w_->pb_guardar);
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Grabación Ok"));
        QCOMPARE(scalar("SELECT CONCAT_WS(',', (SELECT principal FROM productosproveedor WHERE idproducto = 101"
                        " AND idproveedor = 1), (SELECT principal FROM productosproveedor WHERE idproducto = 101"
                        " AND idproveedor = 2), (SELECT nombre FROM proveedor WHERE id = 2),"
                        " (SELECT COUNT(*) FROM proveedor WHERE nombre = 'Nuevo'))"),
                 QStringLiteral("1,0,Beta Nueva,1"));
    }

    // Breaks the connection after the update of Alfa was sent but before it was committed, so the
    // server undoes it and the rename must be gone from both table and list.
    void lostCommitReplyShowsWhatIsStoredThenTheFailure()
    {
        // The first supplier changes; the last one does not. The server closes
        // the connection at the yield before the last row, which writes
        // nothing: the commit is the next statement.
        typeInto(suppliers(), supplierRow("Alfa"), "nombre", QStringLiteral("Alfa Cambiada"));
        // Depends on the six suppliers kSql lists: another listed supplier there would change this
        // text and the moment it stands for.
        const QString last = QStringLiteral("Proveedor 5 de 6");
        bool killed = false;
        // Asks again at each turn of the event loop while the save runs. It can see the progress
        // text because the save lets events through between rows.
        auto watch = std::make_shared<std::function<void()>>();
        *watch = [&, watch] {
            w_barra_progreso* p = w_barra_progreso::instance();
            if (p && p->estatus->text() == last) {
                const qint64 id = connectionId();
                // The kill is sent through db_, since the program's own connection is busy with
                // the save. The function then returns without another timer, so the kill happens
                // once.
                killed = id > 0 && db_->exec(QStringLiteral("KILL %1").arg(id));
                return;
            }
            if (!killed) QTimer::singleShot(0, this, *watch);
        };
        QTimer::singleShot(0, this, *watch);
        click(w_->pb_guardar);
        // Makes sure that the connection was really ended at that row, before any conclusion is
        // drawn from the box.
        QVERIFY(killed);

        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.startsWith("Error al confirmar los cambios. "), qPrintable(boxes[0].text));
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(scalar("SELECT nombre FROM proveedor WHERE id = 1"), QStringLiteral("Alfa"));
        // The list shows what is stored.
        QCOMPARE(suppliers()->getItemString(1, "nombre"), QStringLiteral("Alfa"));
        // Unlike a failed statement, which keeps the edits, a failed commit ends with the list
        // read again and nothing left to save.
        QCOMPARE(suppliers()->modifiedCount(), 0L);
    }

    // The commit's answer never comes (stored) or the commit never reaches
    // the server (not stored): the list shows what is stored before the
    // failure is told, and the next "Guardar" works.
    void lostCommitShowsWhatIsStored_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("answer lost") << int(CommitProxy::Fault::AnswerLost);
        QTest::newRow("commit lost") << int(CommitProxy::Fault::CommitLost);
    }
    // Both faults look the same to the program, a commit without an answer, so the message can't
    // tell which one happened. What differs is the stored data, and the list has to follow it.
    void lostCommitShowsWhatIsStored()
    {
        QFETCH(int, fault);
        // With the answer lost the server has made the commit, so the new values are expected;
        // with the commit lost the old ones are.
        const bool committed = CommitProxy::Fault(fault) == CommitProxy::Fault::AnswerLost;
        // Two suppliers are edited in different columns, so a result with just one of them stored
        // would be noticed.
        typeInto(suppliers(), supplierRow("Gama"), "nombre", QStringLiteral("Gama Sur"));
        typeInto(suppliers(), supplierRow("Beta"), "telefono", QStringLiteral("4999"));
        QVERIFY(withLostCommit(*proxy_, CommitProxy::Fault(fault), [this] { click(w_->pb_guardar); }));

        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        // The fixed start of the message alone is compared; what follows it may vary.
        QVERIFY2(boxes[0].text.startsWith("Error al confirmar los cambios. "), qPrintable(boxes[0].text));
        QVERIFY(!w_barra_progreso::instance());
        const QString gama = committed ? QStringLiteral("Gama Sur") : QStringLiteral("Gama");
        const QString phone = committed ? QStringLiteral("4999") : QStringLiteral("4301");
        QCOMPARE(scalar("SELECT CONCAT_WS(',', (SELECT nombre FROM proveedor WHERE id = 3),"
                        " (SELECT telefono FROM proveedor WHERE id = 2))"),
                 gama + u',' + phone);
        QVERIFY(supplierRow(gama) > 0);
        QCOMPARE(suppliers()->getItemString(supplierRow("Beta"), "telefono"), phone);
        QCOMPARE(suppliers()->modifiedCount(), 0L);
        QCOMPARE(scalar(kLinks), kStoredLinks);

        // The failure box is cleared first, so that the next check sees the second save's box
        // alone.
        rt::test::clearShownBoxes();
        // A supplier not touched before the fault, so the value stored at the end can come from
        // the second save alone.
        typeInto(suppliers(), supplierRow("Delta"), "nombre", QStringLiteral("Delta Norte"));
        click(w_->pb_guardar);
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(scalar("SELECT nombre FROM proveedor WHERE id = 5"), QStringLiteral("Delta Norte"));
    }
};

// Creates the QApplication that the widgets need and runs the private slots. The .moc include
// after it is needed because a class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestSupplierMaintenance)
#include "tst_supplier_maintenance.moc"
