// The product maintenance window against the real server: its opening
// (order, status colours, the chosen list's price, the search box, a lost
// connection), the grid's edits, the commands, the detail pages and the
// save row by row, with a failure at each written table.
#include "app/globals.h"
#include "app/w_barra_progreso.h"
#include "picklists/w_buscar_producto_proveedor.h"
#include "products/w_modificacion_productos.h"
#include "runtime/sql/transaction.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/messagebox.h"
#include "tests/support/commitproxy.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QBrush>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <memory>
#include <optional>
#include <atomic>
#include <thread>

using rt::Value;
using namespace testsupport;

namespace {

// Two warehouses, two categories, products in every status colour (one of
// them with an apostrophe), two deleted ones (45 the highest id), three
// suppliers with a list line each, and two links of "Arroz".
const char* kFixture = R"sql(
INSERT INTO deposito (ID, NOMBRE, ABREVIADA) VALUES (1, 'Central', 'CEN'), (2, 'Norte', 'NOR');
INSERT INTO categoria (ID, NOMBRE) VALUES (1, 'Almacen'), (2, 'Bebidas');
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO, PORCENTAJEUNO,
                      PORCENTAJEDOS, PORCENTAJETRES, PORCENTAJECUATRO, UNIDADPORCAJA, STOCKACTUAL, STOCKMINIMO,
                      STOCKMAXIMO, UNIDAD_ACTUAL, RESTO_ACTUAL, OFERTA, DEPOSITOUNO, CATEGORIA, FEC_VENCIMIENTO,
                      ESTADO, HABILITADO) VALUES
  (10, 'Arroz', 100.00, 115.00, 120.00, 130.00, 135, 15, 20, 30, 35, 12, 30, 10, 100, 2, 6, 0, 1, 1, '2031-05-01', 1, 1),
  (11, 'Fideos', 10.00, 11.50, 12.00, 13.00, 13.5, 15, 20, 30, 35, 10, 0, 0, 0, 0, 0, 1, 1, 1, NULL, 1, 2),
  (12, 'Yerba', 10.00, 11.50, 12.00, 13.00, 13.5, 15, 20, 30, 35, 10, 0, 0, 0, 0, 0, 1, 1, 1, NULL, 1, 1),
  (13, 'Azucar', 10.00, 11.50, 12.00, 13.00, 13.5, 15, 20, 30, 35, 10, 5, 10, 0, 0, 5, 0, 1, 1, NULL, 1, 1),
  (14, 'Cafe', 10.00, 11.50, 12.00, 13.00, 13.5, 15, 20, 30, 35, 10, 10, 10, 0, 1, 0, 0, 1, 1, NULL, 1, 1),
  (15, 'Sal', 10.00, 11.50, 12.00, 13.00, 13.5, 15, 20, 30, 35, 10, 0, 0, 0, 0, 0, 0, 1, 1, NULL, 1, 1),
  (16, 'Pan d''agua', 10.00, 11.50, 12.00, 13.00, 13.5, 15, 20, 30, 35, 10, 3, 0, 0, 0, 3, 0, 1, 1, NULL, 1, 1),
  (20, 'Borrado', 1, 1, 1, 1, 1, 15, 20, 30, 35, 1, 0, 0, 0, 0, 0, 0, 1, 1, NULL, 2, 1),
  (45, 'Viejo', 1, 1, 1, 1, 1, 15, 20, 30, 35, 1, 0, 0, 0, 0, 0, 0, 1, 1, NULL, 2, 1);
INSERT INTO proveedor (ID, NOMBRE, HABILITADO) VALUES (1, 'Alfa', 1), (2, 'Beta', 1), (3, 'Gamma', 1);
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, ESTADO) VALUES
  (1, 1, 'ARROZ ALFA', 'A-10', 1), (2, 2, 'ARROZ BETA', 'B-10', 1), (3, 3, 'ARROZ GAMMA', 'G-10', 1);
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO, PRINCIPAL)
  VALUES (10, 1, 1, 'A-10', 0, 1), (10, 2, 2, 'B-10', NULL, 0);
)sql";

} // namespace

// Each test drives one real product window and checks it from outside. init() loads the fixture
// and opens the window into w_, the test clicks and types, and the result is read three ways: the
// message boxes shown, the grid's items and the tables queried through db_. The helpers hide the
// event handling, and those ending in settle() let posted events run before the next check. Row
// numbers move with a search or a save, so tests look a product up again by id with rowOf().
// Hooks, queued answers and gs_database are shared by the whole program and are put back in init()
// and cleanup().
class TestProductWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    // Built on the port of db_ and declared after it, so it is destroyed first. Tests arm it with
    // a fault to lose either a commit or the answer to it, while db_ keeps its own connection to
    // see what was really stored.
    std::unique_ptr<testsupport::CommitProxy> proxy_;
    QPointer<rt::Frame> frame_;
    // A QPointer goes null when the window is deleted, so closing a sheet leaves no dangling
    // pointer here. open() sets it again, and reopen() replaces it in the middle of a test.
    QPointer<w_modificacion_productos> w_;

    // Joins the columns of a result row with "|", so a whole result compares with a list of
    // strings in one step. A NULL column reads as the text NULL, as in
    // "15|NULL|11.50|12.00|13.00|13.5"; queries that want another mark use ifnull.
    QStringList rows(const QString& sql) const
    {
        QStringList out;
        for (const QStringList& r : db_->rows(sql)) out << r.join(u'|');
        return out;
    }
    QString scalar(const QString& sql) const { return db_->scalar(sql); }
    rt::DataWindow* grid() const { return w_->dw_productos; }
    // Gives the 1-based row whose column holds the id, or 0 if there is none. It walks the rows
    // that rowCount() counts, so a product hidden by the search also gives 0, and several tests
    // use that to prove that a row is hidden or gone. Keep the result only until the next search
    // or save.
    static long rowOf(rt::DataWindow* dw, long long id, const char* column = "id")
    {
        for (long r = 1; r <= dw->rowCount(); ++r)
            if (dw->getItemLong(r, column) == id) return r;
        return 0;
    }
    void open() { w_ = openSheet(new w_modificacion_productos); }
    // A new window reads its lists from the database again, which a test needs after changing
    // tables behind the window's back or to compare a saved page with a full read. Unsaved edits
    // and the chosen price list do not carry over.
    void reopen()
    {
        closeSheet(w_);
        open();
    }
    // Types text into a cell of row `row` as the user would, and leaves the cell.
    void typeInto(rt::DataWindow* dw, long row, const QString& column, const QString& text)
    {
        dw->setFocus();
        QCOMPARE(dw->setRow(row), 1);
        // The namespace is needed: the member of the same name hides the shared function, and an
        // unqualified call would look for it in this class.
        testsupport::typeInto(dw, column, text);
        // A failed QVERIFY or QCOMPARE returns only from the function it stands in. Without this
        // check a failure inside the shared helper would go on to accept the text of a cell that
        // was not typed into.
        if (QTest::currentTestFailed()) return;
        // Requires the value to be accepted. Tests of refused values call testsupport::typeInto
        // directly and check for -1 themselves.
        QCOMPARE(dw->acceptText(), 1);
    }
    // Replaces the search text by real key presses in the box's editor. Backspace on the full
    // selection empties it, so search("") clears the search without typing. The text is not
    // accepted here, so callers depend on the grid being filtered while the user types.
    void search(const QString& text)
    {
        rt::DataWindow* box = w_->dw_ingreso_producto;
        box->setFocus();
        box->setColumn(QStringLiteral("cliente"));
        auto* le = qobject_cast<QLineEdit*>(box->editor());
        QVERIFY(le);
        le->selectAll();
        QTest::keyClick(le, Qt::Key_Backspace);
        if (!text.isEmpty()) QTest::keyClicks(le, text);
        settle();
    }
    // A click on an object of a row, and the events it posted let run.
    void clickObject(rt::DataWindow* dw, long row, const QString& object)
    {
        testsupport::clickObject(dw, row, object);
        settle();
    }
    // Finds the model column whose header carries the object's name under UserRole and reads the
    // text colour of the cell. Window rows count from 1 and model rows from 0, hence row - 1. An
    // unknown object gives an invalid colour, which equals none of the expected ones, so a
    // misspelt name fails the test.
    static QColor colourOf(rt::DataWindow* dw, long row, const QString& object)
    {
        QAbstractItemModel* m = dw->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == object)
                return m->data(m->index(int(row - 1), c), Qt::ForegroundRole).value<QBrush>().color();
        return QColor();
    }
    void save() { click(w_->pb_guardar); }
    // What the product page shows: every row (the shown ones in order, then
    // those the search hides) with all its items, the price column and its
    // highlight, then the current row, and the rows marked changed.
    QStringList productPage() const
    {
        QStringList out;
        rt::DataWindow* g = grid();
        // everyRow() also yields the rows the search hides, so two pages compare equal only if
        // their hidden rows agree as well. Each item is read with its buffer, because a row number
        // alone does not say which of the two it belongs to.
        for (const rt::RowRef& p : g->everyRow()) {
            QStringList items{p.buffer == rt::Buffer::Primary ? QStringLiteral("shown") : QStringLiteral("hidden")};
            for (int c = 1; c <= g->columnCount(); ++c) {
                const Value v = g->getItem(p.row, c, p.buffer);
                // Null is written as "-" to keep it apart from an empty text, so a comparison of
                // two pages notices when one becomes the other.
                items << (v.isNull() ? QStringLiteral("-") : v.toString());
            }
            // The computed price and the highlight are read by row number among the shown rows, so
            // a hidden row's line ends with its stored items.
            if (p.buffer == rt::Buffer::Primary)
                items << g->objectText(p.row, "compute_1") << (g->isSelected(p.row) ? "selected" : "");
            out << items.join(u'|');
        }
        // The last line catches what the rows do not show: which row is current, and whether the
        // window still takes anything for an unsaved edit.
        out << QStringLiteral("current %1, changed %2").arg(g->getRow()).arg(g->modifiedCount());
        return out;
    }
    // The expiry page's batches, as product/voucher.
    QStringList batches() const
    {
        QStringList out;
        rt::DataWindow* v = w_->dw_vencimientos;
        for (long r = 1; r <= v->rowCount(); ++r)
            out << v->getItemString(r, "productoid") + "/" + v->getItemString(r, "idcompra");
        return out;
    }
    void chooseTab(int index)
    {
        w_->tab_1->selectTab(index);
        settle();
    }
    // Gives a new product (appended by "Agregar") what the save asks for.
    long addProduct(const QString& description, const QString& cost, const QString& perBox, const QString& boxes,
                    const QString& loose)
    {
        click(w_->pb_agregar);
        // The new row is current right after the click, so its number is taken before anything
        // else can move it. The number returned to the caller holds until the next search or save.
        const long r = grid()->getRow();
        typeInto(grid(), r, "descripcion", description);
        typeInto(grid(), r, "costo", cost);
        typeInto(grid(), r, "unidadporcaja", perBox);
        typeInto(grid(), r, "unidad_actual", boxes);
        typeInto(grid(), r, "resto_actual", loose);
        // The warehouse is set straight on the item, without the editor. A save refuses a new row
        // that lacks it, as it does one without a description or a cost, so every caller of this
        // helper gets a row that can be stored.
        grid()->setItem(r, "depositouno", 1);
        return r;
    }

private Q_SLOTS:
    // The order matters: the proxy needs the port of a running database, and the frame must exist
    // before init() opens the window as a sheet. The data source "molvek_proxy" is registered once
    // here and used by the test that sends a command's own connection through the proxy.
    void initTestCase()
    {
        db_ = startWindowTests(QStringLiteral("product_window"));
        QVERIFY(db_);
        proxy_ = std::make_unique<testsupport::CommitProxy>(db_->port());
        QVERIFY(proxy_->isValid());
        QVERIFY(proxy_->addDataSource("molvek_proxy"));
        frame_ = openTestFrame();
        QVERIFY(frame_);
    }

    void init()
    {
        // The tables are filled before open(), since the window reads its lists while it opens.
        // Each test therefore starts from the same seven listed products and 45 as the highest
        // stored id, whatever the test before it wrote.
        QVERIFY(freshDatabase(*db_, {QString::fromUtf8(kFixture)}));
        resetSeams();
        rt::test::setMessageBoxObserver(nullptr);
        open();
    }

    // Qt Test runs this after a failed test too, so it must undo whatever an early return left
    // behind. The observer and the stock hook hold references to local variables of the test that
    // set them, and so are cleared before the window is closed. gs_database goes back to the
    // direct source because one test points it at the proxy, and the connection is dropped last so
    // that the next window makes its own.
    void cleanup()
    {
        rt::test::setMessageBoxObserver(nullptr);
        w_modificacion_productos::afterStockRead = nullptr;
        proxy_->disarm();
        gs_database = db_->dsn();
        w_barra_progreso::closeIfOpen();
        closeSheet(w_);
        rt::sqlca().disconnect();
    }

    void cleanupTestCase() { closeFrame(frame_); }

    // ---- opening ------------------------------------------------------------------------------

    void openingListsEnabledProductsFirstByDescription()
    {
        QStringList order;
        for (long r = 1; r <= grid()->rowCount(); ++r) order << grid()->getItemString(r, "descripcion");
        // Enabled products come by description and the disabled "Fideos" follows them, although F
        // sorts before P, S and Y. "Borrado" and "Viejo" have ESTADO 2 and are not listed, which
        // leaves seven rows.
        QCOMPARE(order, (QStringList{"Arroz", "Azucar", "Cafe", "Pan d'agua", "Sal", "Yerba", "Fideos"}));
        QCOMPARE(grid()->getRow(), 1L);
        QVERIFY(grid()->isSelected(1));
        QCOMPARE(w_->dw_ingreso_producto->rowCount(), 1L);
        QVERIFY(!w_barra_progreso::instance());
        // Of the four list marks only the first is shown, so the window opens with price list 1
        // chosen.
        QVERIFY(!w_->ln_lista1->isHidden() && w_->ln_lista2->isHidden() && w_->ln_lista3->isHidden()
                && w_->ln_lista4->isHidden());
        QCOMPARE(w_->windowTitle(), QStringLiteral("Importar Archivos"));
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void statusColourFollowsTheFirstConditionThatHolds_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QColor>("colour");
        // Each row meets the condition of its own colour and, where possible, a later one, so that
        // a change of order shows. Product 11 is disabled, on offer and without stock, yet stays
        // white; 12 is on offer without stock and turns blue, not red. 13 has 5 units for a
        // minimum of 10, while 14 has exactly 10 for 10 and counts as enough.
        QTest::newRow("disabled, on offer, no stock") << 11 << QColor(255, 255, 255);
        QTest::newRow("on offer, no stock") << 12 << QColor(100, 130, 250);
        QTest::newRow("no stock") << 15 << QColor(250, 0, 0);
        QTest::newRow("below the minimum") << 13 << QColor(255, 180, 0);
        QTest::newRow("at the minimum") << 14 << QColor(0, 210, 0);
    }
    void statusColourFollowsTheFirstConditionThatHolds()
    {
        QFETCH(int, id);
        QFETCH(QColor, colour);
        const long r = rowOf(grid(), id);
        QVERIFY(r > 0);
        QCOMPARE(colourOf(grid(), r, "id"), colour);
        // The same colour is expected on two objects, since the status marks more of the row than
        // the id.
        QCOMPARE(colourOf(grid(), r, "descripcion"), colour);
    }

    // Follows price list 3 through each action that rebuilds or moves rows: a search, an added
    // product and a save. A choice applied only to the rows present at the click would show list 1
    // again on one of them.
    void chosenListShowsItsPriceAfterSearchAndSave()
    {
        click(w_->pb_3);
        QVERIFY(w_->ln_lista1->isHidden() && !w_->ln_lista3->isHidden());
        const long arroz = rowOf(grid(), 10);
        QCOMPARE(grid()->objectText(arroz, "compute_1"), QStringLiteral("130,00"));
        // A search brings another row first; a new row comes last.
        search("e");
        QCOMPARE(grid()->getItemString(1, "descripcion"), QStringLiteral("Cafe"));
        QCOMPARE(grid()->objectText(1, "compute_1"), QStringLiteral("13,00"));
        search("");
        // The new row starts with 30 percent for list 3, so a cost of 10 shows 13,00 at once. It
        // is saved as 46, one above the highest stored id.
        const long added = addProduct("Nuevo", "10", "1", "0", "0");
        QCOMPARE(grid()->objectText(added, "compute_1"), QStringLiteral("13,00"));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(grid()->objectText(rowOf(grid(), 10), "compute_1"), QStringLiteral("130,00"));
        QCOMPARE(grid()->objectText(rowOf(grid(), 46), "compute_1"), QStringLiteral("13,00"));
        // Counts product 10 only if its third price is no longer 130, so 0 means that showing a
        // list did not rewrite the stored price.
        QCOMPARE(scalar("SELECT COUNT(*) FROM producto WHERE preciotres <> 130 AND id = 10"), QStringLiteral("0"));
        QTest::mouseClick(w_->pb_1, Qt::LeftButton);
        QCOMPARE(grid()->objectText(rowOf(grid(), 10), "compute_1"), QStringLiteral("115,00"));
    }

    void listChosenDuringASearchShowsOnTheHiddenRowsToo()
    {
        click(w_->pb_4);
        const long arroz = rowOf(grid(), 10);
        const QString fourth = grid()->objectText(arroz, "compute_1");
        click(w_->pb_1);
        // Makes sure that lists 1 and 4 show different texts for this product (115 and 135 in the
        // fixture). If they were equal, the last comparison would pass even if the hidden row had
        // missed the choice.
        QVERIFY(grid()->objectText(rowOf(grid(), 10), "compute_1") != fourth);
        search("e");                                       // Arroz hidden
        // Proves that the row is hidden while list 4 is chosen, which is the case under test.
        QCOMPARE(rowOf(grid(), 10), 0L);
        click(w_->pb_4);
        search("");
        QCOMPARE(grid()->objectText(rowOf(grid(), 10), "compute_1"), fourth);
        QCOMPARE(grid()->modifiedCount(), 0L);             // the choice is no edit
    }

    void searchTextIsALiteralAndCaseSensitive_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        // The typed text is compared with the description in lower case but is not itself lowered,
        // so "ar" finds "Arroz" and "Ar" finds nothing. The apostrophe must reach the filter
        // without ending its text. In the last row "%'" still finds "Pan d'agua", which has no
        // percent sign, so the percent is not looked for as a character.
        QTest::newRow("apostrophe") << "d'a" << QStringList{"Pan d'agua"};
        QTest::newRow("lower case") << "ar" << QStringList{"Arroz", "Azucar"};
        QTest::newRow("a capital hides every row") << "Ar" << QStringList{};
        QTest::newRow("quote and percent") << "%'" << QStringList{"Pan d'agua"};
    }
    void searchTextIsALiteralAndCaseSensitive()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        search(text);
        QStringList got;
        for (long r = 1; r <= grid()->rowCount(); ++r) got << grid()->getItemString(r, "descripcion");
        QCOMPARE(got, shown);
        // With no row shown there is no current row either, and getRow() gives 0. The commands
        // depend on this value to do nothing after an empty search.
        QCOMPARE(grid()->getRow(), shown.isEmpty() ? 0L : 1L);
        if (!shown.isEmpty()) QVERIFY(grid()->isSelected(1));
        QVERIFY(rt::test::shownBoxes().isEmpty());
        // The clear mark shows every product again.
        clickObject(w_->dw_ingreso_producto, 1, "t_x");
        QCOMPARE(grid()->rowCount(), 7L);
    }

    // The server ends the window's session twice: once between two windows, and once between
    // opening and the first load of a detail page. Both reads must reconnect by themselves; the
    // list shows its seven products, the supplier page its two links, and no box appears.
    void lostConnectionBeforeOpeningAndBeforeATabLoadIsMendedSilently()
    {
        w_->closeWindow();
        settle();
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        open();
        QCOMPARE(grid()->rowCount(), 7L);
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        chooseTab(2);
        QCOMPARE(w_->dw_proveedor->rowCount(), 2L);
        QCOMPARE(w_->st_producto->text(), QStringLiteral("Arroz"));
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void resizeKeepsTheBottomButtonsAndListsInPlace()
    {
        // A window of its own, so that the test gives it its size: 3584 by
        // 2600 layout units (whole pixels both ways).
        w_modificacion_productos w;
        w.resize(rt::layoutSize(3584, 2600));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Reads a control's place back from pixels into layout units, as text, so that a mismatch
        // prints all four numbers at once.
        const auto units = [](QWidget* c) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(rt::pixelsToUnitsX(c->x())).arg(rt::pixelsToUnitsY(c->y()))
                .arg(rt::pixelsToUnitsX(c->width())).arg(rt::pixelsToUnitsY(c->height()));
        };
        // The expected units make the same trip through whole pixels and back, so both sides carry
        // the same rounding. Comparing the raw layout numbers would fail wherever a unit does not
        // fall on a whole pixel.
        const auto px = [](int x, int y, int width, int height) {
            const QRect r = rt::layoutRect(x, y, width, height);
            return QStringLiteral("%1,%2 %3x%4")
                .arg(rt::pixelsToUnitsX(r.x())).arg(rt::pixelsToUnitsY(r.y()))
                .arg(rt::pixelsToUnitsX(r.width())).arg(rt::pixelsToUnitsY(r.height()));
        };
        // The expected places leave the button row free: the tab ends at 196 + 2230 = 2426 and the
        // buttons start at 2450. The buttons stand 500 units apart from 3104 down to 1604, and the
        // rightmost ends at 3552 of the window's 3584.
        QCOMPARE(units(w.tab_1), px(5, 196, 3524, 2230));
        QCOMPARE(units(w.dw_productos), px(18, 20, 3384, 2050));
        QCOMPARE(units(w.dw_proveedor), px(27, 264, 3384, 1800));
        QCOMPARE(units(w.dw_vencimientos), px(23, 36, 3118, 2050));
        QCOMPARE(units(w.dw_movimientos), px(23, 176, 3086, 1900));
        QCOMPARE(units(w.pb_guardar), px(3104, 2450, 448, 128));
        QCOMPARE(units(w.pb_agregar), px(2604, 2450, 448, 128));
        QCOMPARE(units(w.pb_eliminar), px(2104, 2450, 448, 128));
        QCOMPARE(units(w.pb_stock), px(1604, 2450, 448, 128));
        QCOMPARE(units(w.dw_ingreso_producto), px(1435, 24, 1339, 152));
    }

    // ---- edits ------------------------------------------------------------------------------------

    void boxesAndLooseUnitsGiveTheStockInUnits_data()
    {
        QTest::addColumn<QString>("loose");      // current loose units before the edit
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");   // stockactual, stockmaximo, stockminimo
        // Arroz at 12 a box: current 4 boxes, maximum 9-0, minimum 1-1.
        QTest::newRow("3 boxes + 5 at 12") << "5" << "unidad_actual" << "3" << "41|108|13";
        // The stock is boxes times units per box plus loose units, and a change of the box size
        // recalculates all three totals: 4 x 10 + 3 = 43, 9 x 10 + 0 = 90 and 1 x 10 + 1 = 11.
        QTest::newRow("10 per box on 4-3, 9-0, 1-1") << "3" << "unidadporcaja" << "10" << "43|90|11";
        QTest::newRow("emptied loose units count 0") << "3" << "resto_actual" << "" << "48|108|13";
        QTest::newRow("emptied boxes count 0") << "3" << "unidad_actual" << "" << "3|108|13";
        // Without a box size, whether emptied or 0, the boxes count for nothing and only the loose
        // units remain: 3 of the current stock, 0 of the maximum and 1 of the minimum.
        QTest::newRow("emptied units per box") << "3" << "unidadporcaja" << "" << "3|0|1";
        QTest::newRow("0 per box") << "3" << "unidadporcaja" << "0" << "3|0|1";
    }
    void boxesAndLooseUnitsGiveTheStockInUnits()
    {
        QFETCH(QString, loose);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const long r = rowOf(grid(), 10);
        // The six cells are typed first to give each case the same start, so the edit under test
        // is the last one and the totals are those it left behind.
        typeInto(grid(), r, "unidad_actual", "4");
        typeInto(grid(), r, "resto_actual", loose);
        typeInto(grid(), r, "unidad_maximo", "9");
        typeInto(grid(), r, "resto_maximo", "0");
        typeInto(grid(), r, "unidad_minimo", "1");
        typeInto(grid(), r, "resto_minimo", "1");
        typeInto(grid(), r, column, typed);
        const QString got = QStringLiteral("%1|%2|%3")
                                .arg(grid()->getItemLong(r, "stockactual"))
                                .arg(grid()->getItemLong(r, "stockmaximo"))
                                .arg(grid()->getItemLong(r, "stockminimo"));
        QCOMPARE(got, expected);
        // Null is ruled out separately, because the text above is built from plain numbers and
        // could not show it.
        for (const char* c : {"stockactual", "stockmaximo", "stockminimo"}) QVERIFY(!grid()->getItem(r, c).isNull());
    }

    // At 15, 20, 30 and 35 percent a cost of 100 gives 115, 120, 130 and 135. The fourth price is
    // stored without decimals, unlike the other three. The prices follow the typed cost at once in
    // the grid and reach the table with the save.
    void costAndPercentagesGiveThePrices()
    {
        const long r = rowOf(grid(), 13);
        typeInto(grid(), r, "costo", "100");
        QCOMPARE(grid()->objectText(r, "compute_1"), QStringLiteral("115,00"));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        const QString prices = "SELECT preciouno, preciodos, ifnull(preciotres, '-'), preciocuatro FROM producto WHERE id = 13";
        QCOMPARE(rows(prices), QStringList{"115.00|120.00|130.00|135"});
        // A percentage reprices its own list only; an emptied one keeps the
        // list's stored price.
        const long again = rowOf(grid(), 13);
        typeInto(grid(), again, "porcentajedos", "25");
        typeInto(grid(), again, "porcentajetres", "");
        rt::test::clearShownBoxes();
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows(prices), QStringList{"115.00|125.00|130.00|135"});
    }

    // A price is recalculated only when both its percentage and the cost are there. Product 14 at
    // a cost of 20 gets 23.00 and 26.00 from 15 and 30 percent, while lists 2 and 4 keep 12.00 and
    // 13.5. Product 15 has no cost, so typing 50 percent leaves its first price at 11.50 and not
    // at 0 or null.
    void emptyPercentagesAndAnEmptyCostKeepTheStoredPrices()
    {
        QVERIFY(db_->exec("UPDATE producto SET porcentajedos = NULL, porcentajecuatro = NULL WHERE id = 14;"
                          "UPDATE producto SET costo = NULL WHERE id = 15;"));
        reopen();   // the lists read again
        typeInto(grid(), rowOf(grid(), 14), "costo", "20");
        // A percentage typed on a product without a cost.
        typeInto(grid(), rowOf(grid(), 15), "porcentajeuno", "50");
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows("SELECT id, costo, preciouno, preciodos, preciotres, preciocuatro FROM producto WHERE id IN (14, 15) "
                      "ORDER BY id"),
                 (QStringList{"14|20.00|23.00|12.00|26.00|13.5", "15|NULL|11.50|12.00|13.00|13.5"}));
    }

    void negativeOrHugeCostIsRefusedByItsCell_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("below 0") << "-5";
        QTest::newRow("beyond the stored columns") << "9999999999999999.99";
    }
    void negativeOrHugeCostIsRefusedByItsCell()
    {
        QFETCH(QString, typed);
        const long r = rowOf(grid(), 12);
        grid()->setFocus();
        QCOMPARE(grid()->setRow(r), 1);
        // The shared helper is called directly, since the one in this class requires the value to
        // be accepted and would fail the test at this point.
        testsupport::typeInto(grid(), "costo", typed);
        QCOMPARE(grid()->acceptText(), -1);
        QCOMPARE(boxTexts(), QStringList{"Atención: El valor ingresado no es válido para la columna Costo."});
        // The old value back in the cell, as the user leaves it.
        testsupport::typeInto(grid(), "costo", "10");
        QCOMPARE(grid()->getItemDecimal(r, "costo").toString(), QStringLiteral("10.00"));
        // The first price is still the stored 11.50: the refused cost did not reach the
        // calculation of the prices, not even for a moment that the retyped 10 would hide.
        QCOMPARE(grid()->getItemDecimal(r, "preciouno").toString(), QStringLiteral("11.50"));
        // 0 stays: the save asks for a cost of new products only.
        rt::test::clearShownBoxes();
        typeInto(grid(), r, "costo", "0");
        QCOMPARE(boxTexts(), QStringList());
        QVERIFY(grid()->getItemDecimal(r, "costo").isZero());
    }

    // ---- save ---------------------------------------------------------------------------------------

    void newProductIsJournaledWithItsOpeningStock()
    {
        // The opening stock is 2 boxes of 24 plus 2 loose units, 50 in all. The new id is 46
        // although the highest listed product is 16, because the deleted product 45 still holds
        // its number.
        const long r = addProduct("Harina", "10.50", "24", "2", "2");
        QCOMPARE(grid()->getItemLong(r, "id"), 46LL);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        // An opening stock is journaled as an entry (type 1) of the whole amount, with no purchase
        // behind it (0) and with amount and stock both written as boxes-loose, here 2-2.
        QCOMPARE(rows("SELECT idproducto, compraid, tipo, proveedor_cliente, cantidad, stock, cantidad_caja_unidad, "
                      "stock_caja_unidad, estado FROM movimiento_stock"),
                 QStringList{"46|0|1|Nuevo Producto|50|50|2-2|2-2|1"});
        // The first price is 10.50 x 1.15 = 12.075, stored rounded to 12.08.
        QCOMPARE(rows("SELECT descripcion, costo, stockactual, stockminimo, stockmaximo, unidadporcaja, depositouno, "
                      "estado, habilitado, oferta, porcentajeuno, preciouno FROM producto WHERE id = 46"),
                 QStringList{"Harina|10.50|50|0|0|24|1|1|1|0|15|12.08"});
        QVERIFY(rowOf(grid(), 46) > 0);
        QCOMPARE(grid()->getRow(), 1L);
    }

    void stockEditIsJournaledAgainstTheStoredStock_data()
    {
        QTest::addColumn<int>("stored");       // what the database holds at the save
        QTest::addColumn<int>("perBox");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("loose");
        QTest::addColumn<QString>("journal");  // tipo, cantidad, stock, the two texts
        // The journal gets type 1 for more stock and 2 for less, the size of the change, the new
        // stock, and both amounts as boxes-loose. Here 1 x 12 + 6 = 18 replaces a stored 30, so 12
        // units go out: one whole box, "1-0", leaving "1-6".
        QTest::newRow("30 to 18 at 12") << 30 << 12 << "1" << "6" << "2|12|18|1-0|1-6";
        QTest::newRow("18 to 30 at 12") << 18 << 12 << "2" << "6" << "1|12|30|1-0|2-6";
        QTest::newRow("10 to 7 at 12") << 10 << 12 << "0" << "7" << "2|3|7|0-3|0-7";
        // The typed 2 x 12 + 1 equals the stored 25, and a row is still journaled, as an entry of
        // 0. The window had read 30, so a difference from its own old value would have given 5
        // here.
        QTest::newRow("25 retyped") << 25 << 12 << "2" << "1" << "1|0|25|0-0|2-1";
        // A negative stock keeps its sign in the text: from 0 to -5 is an exit of 5, and the
        // remaining loose units follow the dash as "0--5".
        QTest::newRow("-5 at 12") << 0 << 12 << "0" << "-5" << "2|5|-5|0-5|0--5";
        // With no box size the 3 boxes add nothing, so the stock goes from 4 to 9. Both texts are
        // then empty but not null; the query would show a null as the word "null".
        QTest::newRow("0 per box") << 4 << 0 << "3" << "9" << "1|5|9||";
        // The texts come from the totals and not from the cells: at 1 per box the stock of 22 is
        // written "22-0", although 0 boxes and 22 loose units were typed. The amount is 22 - 20 =
        // 2, measured from what the other workstation stored.
        QTest::newRow("another workstation changed it") << 20 << 1 << "0" << "22" << "1|2|22|2-0|22-0";
    }
    void stockEditIsJournaledAgainstTheStoredStock()
    {
        QFETCH(int, stored);
        QFETCH(int, perBox);
        QFETCH(QString, boxes);
        QFETCH(QString, loose);
        QFETCH(QString, journal);
        // A purchase line and a sale line of the product keep their dates.
        QVERIFY(db_->exec("INSERT INTO compra (ID, FECHA, TIPO, COMPROBANTE, IDPROVEEDOR) VALUES "
                          "(7, NOW(), 2, 1, 1), (8, NOW(), 1, 2, 1);"
                          "INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, CANTIDAD, FEC_VENCIMIENTO) VALUES "
                          "(7, 10, 5, '2030-01-01'), (8, 10, 1, NULL);"));
        const long r = rowOf(grid(), 10);
        // The box size is set before the boxes and loose units are typed, because those two edits
        // calculate the stock with it.
        grid()->setItem(r, "unidadporcaja", perBox);
        typeInto(grid(), r, "unidad_actual", boxes);
        typeInto(grid(), r, "resto_actual", loose);
        // Changes the stored stock after the window has read its 30 and before the save. This is
        // what separates a journal measured from the database from one measured from the grid's
        // old value.
        QVERIFY(db_->exec(QStringLiteral("UPDATE producto SET stockactual = %1 WHERE id = 10").arg(stored)));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows("SELECT idproducto, compraid, proveedor_cliente FROM movimiento_stock"),
                 QStringList{"10|0|Cambio Stock"});
        QCOMPARE(rows("SELECT tipo, cantidad, stock, ifnull(cantidad_caja_unidad, 'null'), "
                      "ifnull(stock_caja_unidad, 'null') FROM movimiento_stock"),
                 QStringList{journal});
        // Takes the third field of the journal text, counted from 0 as 2, so that the product's
        // stock must equal the stock the journal recorded.
        const QString stockAfter = journal.section('|', 2, 2);
        QCOMPARE(scalar("SELECT stockactual FROM producto WHERE id = 10"), stockAfter);
        QCOMPARE(rows("SELECT idcompra, ifnull(fec_vencimiento, '-') FROM productocompra ORDER BY idcompra"),
                 (QStringList{"7|2030-01-01", "8|-"}));
    }

    // A box count its column (INT) cannot hold is refused at the cell with
    // one box; the row keeps its boxes and stock, and "Guardar" stores
    // nothing wrong: it fails whole with its own message, without a second
    // box for the cell, until the cell is put right.
    void boxCountBeyondItsColumnIsRefusedAtTheCell()
    {
        const long r = rowOf(grid(), 10);
        grid()->setFocus();
        QCOMPARE(grid()->setRow(r), 1);
        // An INT holds up to 2147483647, so this number has to be refused in the cell; 2 boxes and
        // 30 units must stay in the row.
        testsupport::typeInto(grid(), "unidad_actual", "99999999999");
        QCOMPARE(grid()->acceptText(), -1);
        QCOMPARE(boxTexts(), QStringList{"Atención: El valor ingresado no es válido para la columna Stock act."});
        QCOMPARE(grid()->getItemLong(r, "unidad_actual"), 2);
        QCOMPARE(grid()->getItemLong(r, "stockactual"), 30);

        rt::test::clearShownBoxes();
        // The refused text is still in the cell's editor when the save starts. Exactly one box is
        // expected, and both the product and the journal must be as they were.
        save();
        QCOMPARE(boxTexts(), QStringList{"Atención: Error al guardar productos"});
        QCOMPARE(rows("SELECT unidad_actual, stockactual FROM producto WHERE id = 10"), QStringList{"2|30"});
        QCOMPARE(scalar("SELECT COUNT(*) FROM movimiento_stock"), QStringLiteral("0"));

        // Put right, the edit is stored and journaled.
        rt::test::clearShownBoxes();
        testsupport::typeInto(grid(), "unidad_actual", "3");
        QCOMPARE(grid()->acceptText(), 1);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        // 3 boxes of 12 plus the 6 loose units make 42, so the journal records an entry of 12 over
        // the stored 30.
        QCOMPARE(rows("SELECT unidad_actual, stockactual FROM producto WHERE id = 10"), QStringList{"3|42"});
        QCOMPARE(rows("SELECT tipo, cantidad, stock FROM movimiento_stock"), QStringList{"1|12|42"});
    }

    // Both edited rows are outside the search when the save runs, and the one row still shown was
    // not edited. A save that walked only the shown rows would store nothing. Arroz goes from 30
    // to 24, an exit of 6, and the new product enters with its 3 loose units.
    void hiddenRowsAreSavedAndJournaled()
    {
        const long arroz = rowOf(grid(), 10);
        typeInto(grid(), arroz, "resto_actual", "0");   // 2-0 at 12: 24
        addProduct("Lentejas", "5", "1", "0", "3");
        search("yer");
        QCOMPARE(grid()->rowCount(), 1L);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows("SELECT idproducto, tipo, cantidad, stock, proveedor_cliente FROM movimiento_stock ORDER BY id"),
                 (QStringList{"10|2|6|24|Cambio Stock", "46|1|3|3|Nuevo Producto"}));
        QCOMPARE(rows("SELECT id, stockactual FROM producto WHERE id IN (10, 46) ORDER BY id"),
                 (QStringList{"10|24", "46|3"}));
        // The search still filters the reloaded grid.
        QCOMPARE(grid()->rowCount(), 1L);
    }

    // After "Guardar" the window shows what reading every product would:
    // the rows the save wrote as stored, what other workstations changed
    // meanwhile, the search and the chosen list kept, the first row current
    // and the expiry page of its product.
    void afterASaveTheListIsWhatAFullReadShows_data()
    {
        // The column "change" chooses a branch of the test below. The column "check" names one
        // product and one of its items as it must stand after the save, or "gone", so that a
        // branch that did nothing cannot pass just because two equal pages were compared.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("typed");     // into the search box before the save
        QTest::addColumn<QString>("check");     // product id: one of its items as held after the save
        QTest::newRow("edited price") << "price" << 1 << "" << "13:preciouno=115.00";
        QTest::newRow("new product under its stored id, list 3") << "new" << 3 << "" << "46:descripcion=Harina";
        QTest::newRow("product set inactive") << "inactive" << 1 << "" << "12:gone";
        QTest::newRow("stock edit") << "stock" << 2 << "" << "10:stockactual=42";
        QTest::newRow("search active, a hidden row saved") << "price hidden" << 4 << "e" << "10:costo=50.00";
        QTest::newRow("another workstation edits the saved row") << "saved row elsewhere" << 1 << "" << "14:descripcion=Cafe molido";
        QTest::newRow("another workstation adds, edits and removes others") << "elsewhere" << 1 << "" << "50:descripcion=Te";
        QTest::newRow("renamed here and elsewhere, one disabled") << "renamed" << 1 << "" << "10:descripcion=Zapallo";
        QTest::newRow("stock set to 0 before") << "stock 0" << 1 << "" << "10:stockactual=0";
        QTest::newRow("a row nobody filled in") << "untouched" << 1 << "" << "46:gone";
        // Product 700 is the one inserted with seq 600, since the ids start at 101. The amount of
        // foreign changes is the point: a read-back must bring in hundreds of rows, not only the
        // saved one.
        QTest::newRow("hundreds changed elsewhere") << "many elsewhere" << 1 << "" << "700:descripcion=Otro 700";
    }
    void afterASaveTheListIsWhatAFullReadShows()
    {
        QFETCH(QString, change);
        QFETCH(int, list);
        QFETCH(QString, typed);
        QFETCH(QString, check);
        // A batch of the first product, within the expiry page's 90 days.
        QVERIFY(db_->exec("INSERT INTO compra (ID, FECHA, TIPO, COMPROBANTE, IDPROVEEDOR) VALUES (1, NOW(), 2, 1, 1);"
                          "INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, CANTIDAD, CANTIDAD_RESTANTE, FEC_VENCIMIENTO) "
                          "VALUES (1, 10, 5, 5, DATE_ADD(CURDATE(), INTERVAL 9 DAY));"));
        // Used twice: before the edits, and again after reopen(), because a new window starts with
        // list 1. The list number counts from 1 and the array from 0.
        const auto chooseList = [&] {
            rt::PictureButton* const buttons[] = {w_->pb_1, w_->pb_2, w_->pb_3, w_->pb_4};
            click(buttons[list - 1]);
        };
        chooseList();
        if (change == "price") {
            typeInto(grid(), rowOf(grid(), 13), "costo", "100");
        } else if (change == "new") {
            addProduct("Harina", "10.50", "24", "2", "2");
        } else if (change == "inactive") {
            // The answer is queued before the click, since the question appears and is answered
            // while the click is being handled.
            rt::test::queueAnswer(1);
            QCOMPARE(grid()->setRow(rowOf(grid(), 12)), 1);
            click(w_->pb_eliminar);
        } else if (change == "stock") {
            typeInto(grid(), rowOf(grid(), 10), "unidad_actual", "3");
        } else if (change == "price hidden") {
            typeInto(grid(), rowOf(grid(), 10), "costo", "50");
            typeInto(grid(), rowOf(grid(), 14), "costo", "20");
        } else if (change == "saved row elsewhere") {
            typeInto(grid(), rowOf(grid(), 14), "costo", "20");
            // Comes after the window has read the product, and touches columns the user did not
            // edit. The cost saved from here and the description stored there must both show
            // afterwards.
            QVERIFY(db_->exec("UPDATE producto SET descripcion = 'Cafe molido', stockactual = 77 WHERE id = 14"));
        } else if (change == "elsewhere") {
            typeInto(grid(), rowOf(grid(), 13), "costo", "100");
            QVERIFY(db_->exec("UPDATE producto SET preciouno = 99, habilitado = 2 WHERE id = 15;"
                              "UPDATE producto SET estado = 2 WHERE id = 16;"
                              "INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO, "
                              "ESTADO, HABILITADO) VALUES (50, 'Te', 1, 2, 3, 4, 5, 1, 1);"));
        } else if (change == "renamed") {
            typeInto(grid(), rowOf(grid(), 10), "descripcion", "Zapallo");
            addProduct("Berenjena", "3", "1", "0", "0");
            // With the rename above, this changes the order at both ends: Arroz becomes "Zapallo"
            // and goes down, Azucar becomes "Aceite" and comes first, and the disabled Cafe moves
            // behind the enabled products.
            QVERIFY(db_->exec("UPDATE producto SET descripcion = 'Aceite' WHERE id = 13;"
                              "UPDATE producto SET habilitado = 2 WHERE id = 14;"));
        } else if (change == "stock 0") {
            rt::test::queueAnswer(1);
            QCOMPARE(grid()->setRow(rowOf(grid(), 10)), 1);
            // This command writes to the database at once, outside "Guardar". The edit of product
            // 13 that follows gives the save something to store, after which the 0 must show in
            // the list.
            click(w_->pb_stock);
            typeInto(grid(), rowOf(grid(), 13), "costo", "100");
        } else if (change == "untouched") {
            click(w_->pb_agregar);
            typeInto(grid(), rowOf(grid(), 13), "costo", "100");
        } else if (change == "many elsewhere") {
            typeInto(grid(), rowOf(grid(), 13), "costo", "100");
            // seq_1_to_700 is a virtual table of MariaDB's Sequence engine with the numbers 1 to
            // 700, so one statement adds the products 101 to 800. The server needs that engine.
            QVERIFY(db_->exec("INSERT INTO producto (ID, DESCRIPCION, COSTO, ESTADO, HABILITADO) "
                              "SELECT 100 + seq, CONCAT('Otro ', 100 + seq), seq, 1, 1 FROM seq_1_to_700;"));
        }
        // The search comes after the edits because it may hide the very rows they are typed into:
        // "e" leaves Cafe, Yerba and Fideos, and Arroz is saved while hidden.
        if (!typed.isEmpty()) search(typed);
        // Drops the questions that "Eliminar" and "Stock 0" left in the record, so that only the
        // save's own box is compared.
        rt::test::clearShownBoxes();
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        // The page is recorded straight after the save, before anything reads the database again.
        // Taken later, it could already show the effect of another read.
        const QStringList saved = productPage();
        const QStringList savedBatches = batches();

        // The case did what it says.
        const QString product = check.section(u':', 0, 0);
        const QString item = check.section(u':', 1);
        std::optional<rt::RowRef> found;
        // Looks among the hidden rows as well, since in the "price hidden" case the checked
        // product is one the search has filtered out.
        for (const rt::RowRef& p : grid()->everyRow())
            if (grid()->getItem(p.row, "id", p.buffer).toString() == product) found = p;
        if (item == "gone") {
            QVERIFY(!found);
        } else {
            QVERIFY(found);
            QCOMPARE(grid()->getItem(found->row, item.section(u'=', 0, 0), found->buffer).toString(), item.section(u'=', 1));
        }

        // Every product read again, the same search and list.
        reopen();
        chooseList();
        if (!typed.isEmpty()) search(typed);
        // The reopened window has not shown its expiry page yet, so it is asked for here, under
        // the same number 3 that chooseTab() uses, to have batches to compare.
        w_->wf_seleccionar(3);
        QCOMPARE(saved, productPage());
        QCOMPARE(savedBatches, batches());
        // The only batch belongs to product 10, so the page lists it when that product comes first
        // and is empty otherwise, as after the renames or with the search for "e".
        QCOMPARE(savedBatches, grid()->getItemString(1, "id") == "10" ? QStringList{"10/1"} : QStringList());
    }

    void lostCommitOfTheSaveShowsWhatIsStored_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("answer lost") << int(CommitProxy::Fault::AnswerLost);
        QTest::newRow("commit lost") << int(CommitProxy::Fault::CommitLost);
    }
    // The connection breaks at the commit, once after the server stored the changes and once
    // before. The window cannot tell which it was, so it must read back and show the truth: a cost
    // of 100.00 and product 46 in the first case, 10.00 and no new product in the second.
    void lostCommitOfTheSaveShowsWhatIsStored()
    {
        QFETCH(int, fault);
        // Losing only the answer means that the server has already committed; from the client both
        // faults look the same.
        const bool committed = CommitProxy::Fault(fault) == CommitProxy::Fault::AnswerLost;
        typeInto(grid(), rowOf(grid(), 13), "costo", "100");
        addProduct("Harina", "10.50", "24", "2", "2");
        // Another workstation's edit, seen by the read-back as well.
        QVERIFY(db_->exec("UPDATE producto SET preciouno = 99 WHERE id = 15"));
        QVERIFY(withLostCommit(*proxy_, CommitProxy::Fault(fault), [this] { save(); }));
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.startsWith("Error al confirmar los cambios. "), qPrintable(boxes[0].text));
        QCOMPARE(scalar("SELECT costo FROM producto WHERE id = 13"), committed ? QStringLiteral("100.00") : QStringLiteral("10.00"));
        QCOMPARE(grid()->getItemString(rowOf(grid(), 13), "costo"), committed ? QStringLiteral("100.00") : QStringLiteral("10.00"));
        QCOMPARE(rowOf(grid(), 46) > 0, committed);
        QCOMPARE(grid()->getItemString(rowOf(grid(), 15), "preciouno"), QStringLiteral("99.00"));
        // Nothing stays marked as changed in either case. If the edits stayed pending after a
        // commit that did succeed, the next save would send them a second time.
        QCOMPARE(grid()->modifiedCount(), 0L);
        // The next save is read back as a full read shows it.
        rt::test::clearShownBoxes();
        typeInto(grid(), rowOf(grid(), 12), "costo", "30");
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        const QStringList saved = productPage();
        reopen();
        QCOMPARE(saved, productPage());
    }

    void linksAreStoredWithTheirFlagsOnceAndMoveWithTheirSupplier()
    {
        chooseTab(2);
        rt::DataWindow* links = w_->dw_proveedor;
        QCOMPARE(links->rowCount(), 2L);
        QCOMPARE(links->getItemLong(1, "idproveedor"), 1LL);   // the main supplier first
        QCOMPARE(links->getItemLong(2, "precio_bulto"), 0LL);  // NULL reads 0
        // Ticking "Pr." on Beta clears Alfa's.
        clickObject(links, 2, "principal");
        QCOMPARE(links->getItemLong(1, "principal"), 0LL);
        QCOMPARE(links->getItemLong(2, "principal"), 1LL);
        // Adds a link for the product current in the grid, which is why its product is already 10
        // while the supplier still has to be set.
        QTest::mouseClick(w_->cb_1, Qt::LeftButton);
        QCOMPARE(links->rowCount(), 3L);
        QCOMPARE(links->getItemLong(3, "idproducto"), 10LL);
        links->setItem(3, "idproveedor", 3);
        links->setItem(3, "id_prod_proveedor", 3);
        links->setItem(3, "cod_producto_prov", "G-10");
        links->setItem(3, "precio_bulto", 1);
        const char* stored = "SELECT idproducto, idproveedor, id_prod_proveedor, cod_producto_prov, "
                             "ifnull(precio_bulto, '-'), principal FROM productosproveedor ORDER BY idproveedor";
        // Only what changed is written: Beta's per-box flag stays as stored (NULL).
        const QStringList expected{"10|1|1|A-10|0|0", "10|2|2|B-10|-|1", "10|3|3|G-10|1|0"};
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows(stored), expected);
        // Saved again without reloading the page: nothing is inserted twice.
        rt::test::clearShownBoxes();
        // Row 3 was inserted by the first save. If it still counted as new, this save would try to
        // insert the same link again.
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows(stored), expected);

        // A changed supplier moves the link; to a supplier the product has, it fails.
        rt::test::clearShownBoxes();
        // The stored link is found by its old supplier and changed to the new one:
        // "10|2|2|B-10|-|1" becomes "10|4|2|B-10|-|1", keeping its list line, code and main flag.
        links->setItem(2, "idproveedor", 4);
        QVERIFY(db_->exec("INSERT INTO proveedor (ID, NOMBRE, HABILITADO) VALUES (4, 'Delta', 1)"));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows(stored), (QStringList{"10|1|1|A-10|0|0", "10|3|3|G-10|1|0", "10|4|2|B-10|-|1"}));
        rt::test::clearShownBoxes();
        // Supplier 1 already has a link with product 10, so the move is refused, and all three
        // stored links stay as they were.
        links->setItem(2, "idproveedor", 1);
        save();
        QCOMPARE(boxTexts(), QStringList{"Error: Error al modificar producto"});
        QCOMPARE(rows(stored), (QStringList{"10|1|1|A-10|0|0", "10|3|3|G-10|1|0", "10|4|2|B-10|-|1"}));
    }

    // Each batch line gets its own date, and the product gets the date of the batch on the last
    // row of the page. Both batches were bought today, and the one with nothing remaining is
    // listed too.
    void batchDatesGoToTheirLinesAndTheLastToTheProduct()
    {
        QVERIFY(db_->exec("INSERT INTO compra (ID, FECHA, TIPO, COMPROBANTE, IDPROVEEDOR) VALUES "
                          "(7, NOW(), 2, 1, 1), (9, NOW(), 2, 1, 2);"
                          "INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, CANTIDAD, CANTIDAD_RESTANTE, FEC_VENCIMIENTO) "
                          "VALUES (7, 10, 5, 5, DATE_ADD(NOW(), INTERVAL 10 DAY)), "
                          "(9, 10, 5, 0, DATE_ADD(NOW(), INTERVAL 20 DAY));"));
        chooseTab(3);
        rt::DataWindow* v = w_->dw_vencimientos;
        QCOMPARE(v->rowCount(), 2L);
        const long first = rowOf(v, 7, "idcompra");
        const long second = rowOf(v, 9, "idcompra");
        // The time of 13:00 is given on purpose: the line stores a plain date, and if this batch
        // is the last one the product must get it at 00:00:00.
        v->setItem(first, "fec_vencimiento", QDateTime(QDate(2031, 5, 10), QTime(13, 0)));
        v->setItem(second, "fec_vencimiento", QDateTime(QDate(2031, 6, 20), QTime()));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows("SELECT idcompra, fec_vencimiento FROM productocompra ORDER BY idcompra"),
                 (QStringList{"7|2031-05-10", "9|2031-06-20"}));
        // The test does not fix the order in which the page lists the two batches, so the expected
        // date is that of whichever row comes second.
        const QString last = second > first ? "2031-06-20 00:00:00" : "2031-05-10 00:00:00";
        QCOMPARE(scalar("SELECT fec_vencimiento FROM producto WHERE id = 10"), last);
        QVERIFY(w_->idw_activa == grid());
    }

    // ---- failures ---------------------------------------------------------------------------------------

    void failureAtEachWrittenTableStoresNothingAndKeepsTheEdits_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("box");
        QTest::newRow("journal") << "BEFORE INSERT ON movimiento_stock" << "Error: Error al guardar movimientos stock";
        QTest::newRow("link update") << "BEFORE UPDATE ON productosproveedor" << "Error: Error al modificar producto";
        QTest::newRow("link insert") << "BEFORE INSERT ON productosproveedor" << "Error: Error al agregar producto";
        QTest::newRow("products") << "BEFORE INSERT ON producto" << "Atención: Error al guardar productos";
        QTest::newRow("batch line") << "BEFORE UPDATE ON productocompra" << "Error: Error al guardar vencimientos";
        // The save also updates the product for its stock, and a plain trigger on this table would
        // stop that earlier write. The condition lets it pass and fails only where the expiry date
        // changes. The operator <=> also compares NULL, where an ordinary comparison would give no
        // answer.
        QTest::newRow("batch product") << "BEFORE UPDATE ON producto FOR EACH ROW IF NOT (NEW.fec_vencimiento <=> "
                                          "OLD.fec_vencimiento) THEN"
                                       << "Error: Error al guardar vencimientos en producto";
    }
    // One save carries every kind of write, and a trigger makes one of them fail. Whatever was
    // written before it must be undone, while the window keeps the edits so that the same save
    // works once the trigger is gone.
    void failureAtEachWrittenTableStoresNothingAndKeepsTheEdits()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, box);
        QVERIFY(db_->exec("INSERT INTO compra (ID, FECHA, TIPO, COMPROBANTE, IDPROVEEDOR) VALUES (7, NOW(), 2, 1, 1);"
                          "INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, CANTIDAD, CANTIDAD_RESTANTE, FEC_VENCIMIENTO) "
                          "VALUES (7, 10, 5, 5, DATE_ADD(NOW(), INTERVAL 10 DAY));"));
        // Every kind of write: a new product, a stock edit, a changed and a
        // new link, a batch date.
        addProduct("Harina", "10", "1", "0", "4");
        // addProduct() left the new row current, and the detail pages show the current product.
        // Without going back to Arroz the link and batch edits below would be made on a product
        // that has neither.
        grid()->setRow(rowOf(grid(), 10));
        typeInto(grid(), rowOf(grid(), 10), "resto_actual", "0");
        chooseTab(2);
        clickObject(w_->dw_proveedor, 2, "principal");
        QTest::mouseClick(w_->cb_1, Qt::LeftButton);
        w_->dw_proveedor->setItem(3, "idproveedor", 3);
        chooseTab(3);
        QCOMPARE(w_->dw_vencimientos->rowCount(), 1L);
        w_->dw_vencimientos->setItem(1, "fec_vencimiento", QDateTime(QDate(2031, 1, 2), QTime()));
        chooseTab(1);

        // A trigger text ending in THEN already holds its FOR EACH ROW and an open IF, so it needs
        // only the statement and the END IF. SQLSTATE 45000 is the general state for a
        // user-defined error and makes the triggering statement fail.
        const QString body = trigger.contains("THEN")
            ? " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; END IF"
            : " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'";
        // The window's reads keep a transaction open, whose table locks a
        // trigger waits for.
        rt::sqlca().rollback();
        // The conditional trigger has a semicolon inside its body. With another delimiter the
        // script is not cut in two at that point.
        QVERIFY(db_->exec("DELIMITER //\nCREATE TRIGGER t_falla " + trigger + body + " //\nDELIMITER ;\n"));
        // Puts one value of every table the save writes into a single text, so that one comparison
        // shows whether anything was stored. The subqueries for the dates rely on there being just
        // one batch line.
        const char* snapshot = "SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM movimiento_stock), (SELECT COUNT(*) FROM producto),"
                               " (SELECT stockactual FROM producto WHERE id = 10), (SELECT GROUP_CONCAT(CONCAT_WS(',',"
                               " idproveedor, principal) ORDER BY idproveedor) FROM productosproveedor),"
                               " (SELECT DATE(fec_vencimiento) FROM productocompra), (SELECT DATE(fec_vencimiento) FROM producto"
                               " WHERE id = 10))";
        const QString before = scalar(snapshot);
        // The session number is taken before the save, so that the observer can ask for the
        // transactions of this very connection while the box is up.
        const qint64 session = connectionId();
        QStringList atBox;
        // Runs when the failure box is shown and records the state at that moment. The progress
        // window must be closed and the transaction ended by then, or the save would hold its
        // locks for as long as the user leaves the box open.
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            atBox << QStringLiteral("progress %1").arg(w_barra_progreso::instance() ? "open" : "closed")
                  << "transactions "
                         + db_->freshTransactionCount(QStringLiteral("WHERE trx_mysql_thread_id = %1").arg(session));
        });
        save();
        // The observer refers to variables of this test, and its record must hold only the failing
        // save, so it is removed before the next box can appear.
        rt::test::setMessageBoxObserver(nullptr);
        QCOMPARE(boxTexts(), QStringList{box});
        QCOMPARE(atBox, (QStringList{"progress closed", "transactions 0"}));
        QCOMPARE(scalar(snapshot), before);
        QVERIFY(w_->isEnabled());

        // The edits are all still there: with the fault gone, one save stores them once.
        rt::sqlca().rollback();
        QVERIFY(db_->exec("DROP TRIGGER t_falla"));
        rt::test::clearShownBoxes();
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        // Each edit appears exactly once: Arroz goes from 30 to 2 x 12 + 0 = 24, an exit of 6, and
        // the new product enters with 4 units under id 46. A duplicate would mean that the failed
        // attempt had left something behind.
        QCOMPARE(rows("SELECT idproducto, tipo, cantidad, stock, proveedor_cliente FROM movimiento_stock ORDER BY id"),
                 (QStringList{"10|2|6|24|Cambio Stock", "46|1|4|4|Nuevo Producto"}));
        QCOMPARE(rows("SELECT idproveedor, principal FROM productosproveedor ORDER BY idproveedor"),
                 (QStringList{"1|0", "2|1", "3|0"}));
        QCOMPARE(scalar("SELECT DATE(fec_vencimiento) FROM productocompra"), QStringLiteral("2031-01-02"));
        QCOMPARE(scalar("SELECT DATE(fec_vencimiento) FROM producto WHERE id = 10"), QStringLiteral("2031-01-02"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM producto WHERE id = 46"), QStringLiteral("1"));
    }

    void newRowIsRefusedWithoutDescriptionCostOrWarehouse_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("box");
        QTest::newRow("description") << "descripcion" << "Error: Debe ingresar la descripción";
        QTest::newRow("cost") << "costo" << "Error: Debe ingresar el costo";
        QTest::newRow("warehouse") << "depositouno" << "Error: Debe ingresar el depósito";
    }
    // A complete new product stands before the incomplete one. The refusal must stop the save as a
    // whole, so neither of them is stored or journaled, and both stay in the grid: 7 + 2 rows.
    void newRowIsRefusedWithoutDescriptionCostOrWarehouse()
    {
        QFETCH(QString, column);
        QFETCH(QString, box);
        addProduct("Primero", "10", "1", "0", "1");
        const long r = addProduct("Segundo", "10", "1", "0", "1");
        // Each column is emptied in its own way: the description as an empty text, the cost as 0
        // and the warehouse as null. A cost of 0 thus counts as missing on a new product, while a
        // stored product may keep it.
        if (column == "descripcion") grid()->setItem(r, column, QString());
        else if (column == "costo") grid()->setItem(r, column, rt::Decimal(0));
        else grid()->setItem(r, column, Value());
        save();
        QCOMPARE(boxTexts(), QStringList{box});
        QVERIFY(!w_barra_progreso::instance());
        QCOMPARE(scalar("SELECT COUNT(*) FROM movimiento_stock"), QStringLiteral("0"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM producto WHERE id > 45"), QStringLiteral("0"));
        QCOMPARE(grid()->rowCount(), 9L);
    }

    // The id shown by "Agregar" is only a proposal. Another workstation takes 46 before the save,
    // so the save must store this product as 47 and leave the other one alone, without telling the
    // user of a conflict.
    void proposedIdTakenByAnotherWorkstationIsNumberedAgain()
    {
        addProduct("Harina", "10", "1", "0", "4");
        QCOMPARE(grid()->getItemLong(grid()->rowCount(), "id"), 46LL);
        QVERIFY(db_->exec("INSERT INTO producto (ID, DESCRIPCION, ESTADO) VALUES (46, 'De otra caja', 1)"));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows("SELECT id, descripcion FROM producto WHERE id > 45 ORDER BY id"),
                 (QStringList{"46|De otra caja", "47|Harina"}));
        // The journal row follows the id stored, and so does the grid.
        QCOMPARE(rows("SELECT idproducto, proveedor_cliente FROM movimiento_stock"), QStringList{"47|Nuevo Producto"});
        QVERIFY(rowOf(grid(), 47) > 0);
    }

    void aNewProductHiddenBySearchIsNumberedToo()
    {
        addProduct("Harina", "10", "1", "0", "4");
        QVERIFY(db_->exec("INSERT INTO producto (ID, DESCRIPCION, ESTADO) VALUES (46, 'De otra caja', 1)"));
        search("yer");
        // Confirms that the new row is out of sight before the save, so the renumbering has to
        // reach the rows the search hides as well.
        QCOMPARE(rowOf(grid(), 46), 0L);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows("SELECT id, descripcion FROM producto WHERE id > 45 ORDER BY id"),
                 (QStringList{"46|De otra caja", "47|Harina"}));
        QCOMPARE(rows("SELECT idproducto FROM movimiento_stock"), QStringList{"47"});
    }

    // The edit is made before the session is killed, so the save itself meets the dead connection.
    // It must reconnect and keep the edit, with no more than the usual success box.
    void theFirstSaveAfterALostConnectionStores()
    {
        grid()->setItem(rowOf(grid(), 10), "descripcion", QStringLiteral("Arroz largo"));
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(scalar("SELECT descripcion FROM producto WHERE id = 10"), QStringLiteral("Arroz largo"));
        // And a list read after a lost connection reads.
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        chooseTab(2);
        QCOMPARE(w_->dw_proveedor->rowCount(), 2L);
    }

    // The save has to lock the product's row when it reads the stock. The save then journals 30 -
    // 15 = 15 out, and the sale afterwards takes 3 from 15. Journal and stock agree at 30 - 15 - 3
    // = 12. If the sale came in between, the save would write 15 over its result and the two would
    // differ by 3.
    void aSaleBetweenTheStockReadAndTheJournalWaitsForTheSave()
    {
        // The journal of Arroz so far: its 30 units.
        QVERIFY(db_->exec("INSERT INTO movimiento_stock (IDPRODUCTO, COMPRAID, TIPO, PROVEEDOR_CLIENTE, CANTIDAD, STOCK) "
                          "VALUES (10, 0, 1, 'Inicial', 30, 30)"));
        grid()->setItem(rowOf(grid(), 10), "stockactual", 15);
        // Another workstation sells 3 right after the save has read the stock.
        rt::Transaction other;
        QVERIFY(db_->connect(other));
        std::thread sale;
        bool soldBeforeTheCommit = false;
        // Outlives the hook: the sale ends only after the save has committed.
        std::atomic<bool> done{false};
        w_modificacion_productos::afterStockRead = [&](long long) {
            // The sale runs on its own thread and connection because its UPDATE blocks until the
            // save commits. Run inside the hook, it would wait for a commit that cannot come
            // before the hook returns.
            sale = std::thread([&other, &done] {
                other.execute("UPDATE producto SET STOCKACTUAL = STOCKACTUAL - 3 WHERE ID = 10");
                other.execute("INSERT INTO movimiento_stock (IDPRODUCTO, COMPRAID, TIPO, PROVEEDOR_CLIENTE, CANTIDAD, "
                              "STOCK) SELECT 10, 0, 2, 'Venta', 3, STOCKACTUAL FROM producto WHERE ID = 10");
                other.commit();
                done = true;
            });
            // Gives a sale that is not held back enough time to finish. The flag is then read
            // while the save is still in its transaction, which is what the later check relies on.
            QThread::msleep(500);
            soldBeforeTheCommit = done;
        };
        save();
        // Joined before the first check, because a failed check returns from the test, and
        // destroying a thread that is still joinable ends the program. The second connection is
        // closed only after the thread has finished using it.
        sale.join();
        other.disconnect();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QVERIFY(!soldBeforeTheCommit);   // the sale waited for the stock row
        // Adds the entries and subtracts the rest, so the journal alone must rebuild the product's
        // stock.
        const QString journal = scalar("SELECT SUM(IF(TIPO = 1, CANTIDAD, -CANTIDAD)) FROM movimiento_stock WHERE IDPRODUCTO = 10");
        QCOMPARE(journal, QStringLiteral("12"));
        QCOMPARE(scalar("SELECT STOCKACTUAL FROM producto WHERE ID = 10"), journal);
    }

    void lostCommitOfAnImmediateCommandShowsWhatIsStored_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("fault");
        for (const char* command : {"Stock 0", "-"}) {
            QTest::addRow("%s, answer lost", command) << command << int(CommitProxy::Fault::AnswerLost);
            QTest::addRow("%s, commit lost", command) << command << int(CommitProxy::Fault::CommitLost);
        }
    }
    // "Stock 0" and "-" commit at once, outside "Guardar", and meet the same two faults at their
    // commit. The window must then show what the tables hold: stock 0 or the old 30, one link or
    // still two.
    void lostCommitOfAnImmediateCommandShowsWhatIsStored()
    {
        QFETCH(QString, command);
        QFETCH(int, fault);
        const bool committed = CommitProxy::Fault(fault) == CommitProxy::Fault::AnswerLost;
        if (command == "-") chooseTab(2);
        gs_database = QStringLiteral("molvek_proxy");   // the command's fresh connection goes through the proxy
        proxy_->arm(CommitProxy::Fault(fault));
        // The count must rise by one, which proves that the fault really struck. If the command
        // had bypassed the proxy, the test would otherwise check an ordinary commit.
        const int firedBefore = proxy_->fired();
        rt::test::queueAnswer(1);
        // The two buttons may differ in type, so one is cast to QWidget to give the conditional
        // expression a common type.
        QTest::mouseClick(command == "-" ? static_cast<QWidget*>(w_->cb_2) : w_->pb_stock, Qt::LeftButton);
        QCOMPARE(proxy_->fired(), firedBefore + 1);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 2);   // the question, then the failure
        QCOMPARE(boxes[1].title, QStringLiteral("Error"));
        QVERIFY2(boxes[1].text.startsWith("Error al confirmar los cambios. "), qPrintable(boxes[1].text));
        QVERIFY(!w_barra_progreso::instance());
        if (command == "Stock 0") {
            const QString stock = scalar("SELECT stockactual FROM producto WHERE id = 10");
            QCOMPARE(stock, committed ? QStringLiteral("0") : QStringLiteral("30"));
            // After a lost commit the grid is expected to follow the database. This differs from
            // the normal success of the command, where the grid keeps its old stock until the next
            // read.
            QCOMPARE(QString::number(grid()->getItemLong(rowOf(grid(), 10), "stockactual")), stock);
        } else {
            const QString links = scalar("SELECT COUNT(*) FROM productosproveedor WHERE idproducto = 10");
            QCOMPARE(links, committed ? QStringLiteral("1") : QStringLiteral("2"));
            QCOMPARE(QString::number(w_->dw_proveedor->rowCount()), links);
        }
        // The next save works.
        rt::test::clearShownBoxes();
        grid()->setItem(rowOf(grid(), 12), "descripcion", QStringLiteral("Yerba suave"));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(scalar("SELECT descripcion FROM producto WHERE id = 12"), QStringLiteral("Yerba suave"));
    }

    void agregarPutsTheTypingIntoTheNewDescription()
    {
        click(w_->pb_agregar);
        const long r = grid()->getRow();
        // The widget that takes the keys once the window is active.
        QWidget* focus = w_->focusWidget();
        QVERIFY(focus);
        // The keys may go to the grid itself or to the editor inside it, and either is right; on
        // the button or another control the typing would be lost.
        QVERIFY(focus == grid() || grid()->isAncestorOf(focus));
        QTest::keyClicks(focus, QStringLiteral("Harina"));
        // The typed text stays in the cell's editor until it is accepted, so the item is read only
        // after this call.
        QCOMPARE(grid()->acceptText(), 1);
        QCOMPARE(grid()->getItemString(r, "descripcion"), QStringLiteral("Harina"));
    }

    // The values "Agregar" puts into a row do not count as an edit. Two such rows are added and
    // must neither be stored nor refused for their missing description, while the real edit of
    // another product is saved alongside them.
    void newRowsNobodyFilledInAreNotStored()
    {
        click(w_->pb_agregar);
        click(w_->pb_agregar);
        // Chosing another list touches no row either.
        click(w_->pb_2);
        grid()->setItem(rowOf(grid(), 12), "descripcion", QStringLiteral("Yerba suave"));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(scalar("SELECT COUNT(*) FROM producto WHERE id > 45"), QStringLiteral("0"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM movimiento_stock"), QStringLiteral("0"));
        QCOMPARE(scalar("SELECT descripcion FROM producto WHERE id = 12"), QStringLiteral("Yerba suave"));

        // "Eliminar" on a new row that was filled in removes it from the grid.
        rt::test::clearShownBoxes();
        const long before = grid()->rowCount();
        click(w_->pb_agregar);
        grid()->setItem(grid()->getRow(), "descripcion", QStringLiteral("Borrador"));
        rt::test::queueAnswer(1);
        // A product that was never stored has no record to mark as deleted, so its row leaves the
        // grid at once. A stored product instead stays in the grid with estado 2 until the save.
        click(w_->pb_eliminar);
        QCOMPARE(grid()->rowCount(), before);
        save();
        QCOMPARE(boxTexts(), (QStringList{"Atención: Desea eliminar el producto Borrador", "Sistema: Grabación Ok"}));
        QCOMPARE(scalar("SELECT COUNT(*) FROM producto WHERE id > 45"), QStringLiteral("0"));
    }

    // ---- commands ---------------------------------------------------------------------------------------

    void addProposesTheNextIdAboveStoredAndGridRows()
    {
        QTest::mouseClick(w_->pb_agregar, Qt::LeftButton);
        click(w_->pb_agregar);
        const long r = grid()->rowCount();
        // The first proposal is one above the stored 45, a deleted product that the grid does not
        // list. The second must also count the unsaved 46 in the grid, or both rows would get the
        // same id.
        QCOMPARE(grid()->getItemLong(r - 1, "id"), 46LL);
        QCOMPARE(grid()->getItemLong(r, "id"), 47LL);
        QCOMPARE(grid()->getRow(), r);
        QVERIFY(grid()->isSelected(r));
        QCOMPARE(grid()->getColumnName(), QStringLiteral("descripcion"));
        QStringList values;
        for (const char* c : {"estado", "habilitado", "oferta", "porcentajeuno", "porcentajedos", "porcentajetres",
                              "porcentajecuatro", "unidadporcaja", "unidad_actual", "resto_actual", "stockactual",
                              "stockminimo", "stockmaximo", "cantidad_venta", "fraccionamiento5"})
            values << grid()->getItemString(r, c);
        // The defaults in the order of the names above: active and enabled, not on offer, the
        // percentages 15, 20, 30 and 35, one unit per box, and 0 for the stocks and the remaining
        // amounts.
        QCOMPARE(values.join(','), QStringLiteral("1,1,0,15,20,30,35,1,0,0,0,0,0,0,0"));
        // There is no cost yet, so the price stays null; a 0 would look like a calculated price.
        QVERIFY(grid()->getItem(r, "preciouno").isNull());

        // A connection the server closed is made again: the row is added.
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        QTest::mouseClick(w_->pb_agregar, Qt::LeftButton);
        QCOMPARE(grid()->rowCount(), r + 1);
        QCOMPARE(grid()->getItemLong(r + 1, "id"), 48LL);
        QCOMPARE(boxTexts(), QStringList{});
    }

    void questionsActOnlyOnYes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("Eliminar, Yes") << "eliminar" << 1 << "Atención: Desea eliminar el producto Arroz" << "estado 2";
        QTest::newRow("Eliminar, No") << "eliminar" << 2 << "Atención: Desea eliminar el producto Arroz" << "estado 1";
        QTest::newRow("Stock 0, Yes") << "stock" << 1 << "Atención: Desea llevar a cero el stock del producto Arroz"
                                      << "stock 0|0|0";
        QTest::newRow("Stock 0, No") << "stock" << 2 << "Atención: Desea llevar a cero el stock del producto Arroz"
                                     << "stock 30|2|6";
        QTest::newRow("-, Yes") << "link" << 1 << "Sistema: Desea eliminar el registro?" << "links 2";
        QTest::newRow("-, No") << "link" << 2 << "Sistema: Desea eliminar el registro?" << "links 1,2";
    }
    // Answer 1 is Yes and 2 is No. The three commands differ in when they write: "Eliminar" only
    // marks the row and waits for the save, while "Stock 0" and "-" change the tables at once. The
    // outcome is therefore read from the grid for the first and from the database for the other
    // two.
    void questionsActOnlyOnYes()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QString, outcome);
        rt::test::queueAnswer(answer);
        QString got;
        if (command == "eliminar") {
            QTest::mouseClick(w_->pb_eliminar, Qt::LeftButton);
            got = "estado " + grid()->getItemString(1, "estado");
            // The row stays listed even after Yes; only its estado changes, and it leaves the grid
            // when the save reads the list back.
            QCOMPARE(grid()->rowCount(), 7L);
            if (answer == 1) {
                save();
                QCOMPARE(scalar("SELECT estado FROM producto WHERE id = 10"), QStringLiteral("2"));
                QCOMPARE(rowOf(grid(), 10), 0L);
            }
        } else if (command == "stock") {
            QTest::mouseClick(w_->pb_stock, Qt::LeftButton);
            got = "stock " + scalar("SELECT CONCAT_WS('|', stockactual, unidad_actual, resto_actual) FROM producto "
                                    "WHERE id = 10");
            QCOMPARE(grid()->getItemLong(1, "stockactual"), 30LL);   // the grid is left as it was
            // Setting the stock to 0 by this command writes no journal row, unlike an edit of the
            // stock that goes through the save.
            QCOMPARE(scalar("SELECT COUNT(*) FROM movimiento_stock"), QStringLiteral("0"));
        } else {
            chooseTab(2);
            QTest::mouseClick(w_->cb_2, Qt::LeftButton);
            QStringList left;
            for (const QStringList& r : db_->rows("SELECT idproveedor FROM productosproveedor ORDER BY idproveedor"))
                left << r.value(0);
            got = "links " + left.join(',');
            QCOMPARE(w_->dw_proveedor->rowCount(), answer == 1 ? 1L : 2L);
        }
        QCOMPARE(got, outcome);
        const auto shown = rt::test::shownBoxes();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown[0].title + ": " + shown[0].text, question);
        QCOMPARE(shown[0].icon, rt::Icon::Question);
        // The two questions about a product have No as the default button, so a careless Enter
        // changes nothing. The question about a link has Yes.
        QCOMPARE(shown[0].defaultButton, command == "link" ? 1 : 2);
        if (command == "stock" && answer == 1)
            QCOMPARE(shown.last().text, QStringLiteral("Actualización de stock exitosa"));
    }

    void refusedStockZeroAndLinkRemovalChangeNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("box");
        QTest::newRow("Stock 0") << "stock" << "BEFORE UPDATE ON producto" << "Error: Error al actualizar stock";
        QTest::newRow("-") << "link" << "BEFORE DELETE ON productosproveedor" << "Atención: Error al eliminar";
    }
    void refusedStockZeroAndLinkRemovalChangeNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, trigger);
        QFETCH(QString, box);
        if (command == "link") chooseTab(2);
        // Comes after the tab is chosen, because loading that page reads tables and can open the
        // transaction whose locks the new trigger would wait for.
        rt::sqlca().rollback();
        QVERIFY(db_->exec("CREATE TRIGGER t_falla " + trigger
                          + " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'"));
        const char* snapshot = "SELECT CONCAT_WS('|', (SELECT CONCAT_WS(',', stockactual, unidad_actual, resto_actual) "
                               "FROM producto WHERE id = 10), (SELECT GROUP_CONCAT(idproveedor ORDER BY idproveedor) "
                               "FROM productosproveedor))";
        const QString before = scalar(snapshot);
        rt::test::queueAnswer(1);
        QTest::mouseClick(command == "stock" ? w_->pb_stock : w_->cb_2, Qt::LeftButton);
        const auto shown = rt::test::shownBoxes();
        // Two boxes are expected, the question and then the failure, so the success text cannot
        // have been shown as well.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().title + ": " + shown.last().text, box);
        QCOMPARE(scalar(snapshot), before);
        if (command == "link") QCOMPARE(w_->dw_proveedor->rowCount(), 2L);
        rt::sqlca().rollback();
        QVERIFY(db_->exec("DROP TRIGGER t_falla"));
    }

    // 65537 is 65536 + 1, so an id cut to 16 bits would become 1. Product 1 exists with a stock of
    // its own to show this: it must keep its 7 units while 65537 goes to 0.
    void stockToZeroCarriesTheWholeId()
    {
        QVERIFY(db_->exec("INSERT INTO producto (ID, DESCRIPCION, STOCKACTUAL, UNIDAD_ACTUAL, RESTO_ACTUAL, ESTADO, "
                          "HABILITADO) VALUES (1, 'Aaa uno', 7, 0, 7, 1, 1), (65537, 'Aaa grande', 9, 0, 9, 1, 1)"));
        reopen();
        grid()->setRow(rowOf(grid(), 65537));
        rt::test::queueAnswer(1);
        QTest::mouseClick(w_->pb_stock, Qt::LeftButton);
        QCOMPARE(rows("SELECT id, stockactual, resto_actual FROM producto WHERE id IN (1, 65537) ORDER BY id"),
                 (QStringList{"1|7|7", "65537|0|0"}));
    }

    // The new row has the same product and supplier as a stored link, so a DELETE sent for it
    // would remove Alfa's link. A row that was never stored may only leave the list, and both
    // stored links must remain.
    void unstoredLinkOnlyLeavesTheList()
    {
        chooseTab(2);
        QTest::mouseClick(w_->cb_1, Qt::LeftButton);
        rt::DataWindow* links = w_->dw_proveedor;
        links->setItem(3, "idproveedor", 1);   // the supplier of a stored link
        links->setRow(3);
        rt::test::queueAnswer(1);
        QTest::mouseClick(w_->cb_2, Qt::LeftButton);
        QCOMPARE(links->rowCount(), 2L);
        QCOMPARE(scalar("SELECT COUNT(*) FROM productosproveedor"), QStringLiteral("2"));
    }

    void pickListFillsTheLineAndItsCode()
    {
        chooseTab(2);
        rt::DataWindow* links = w_->dw_proveedor;
        // The pick list (every supplier's lines) is answered with "ARROZ GAMMA",
        // then cancelled.
        QList<int> answers{3, 0};
        // Answers the pick list from inside its own event loop, since the click that opens it does
        // not return until it closes. While no list is open the function posts itself again. Each
        // call that finds one uses up one answer: 3 is found and accepted, and 0 matches no line
        // and so cancels.
        std::function<void()> drive = [&] {
            w_buscar_producto_proveedor* dlg = nullptr;
            for (QWidget* top : QApplication::allWidgets())
                if (auto* d = qobject_cast<w_buscar_producto_proveedor*>(top); d && d->isOpen()) dlg = d;
            if (!dlg) {
                QTimer::singleShot(0, this, drive);
                return;
            }
            const int line = answers.takeFirst();
            const long r = rowOf(dlg->dw_producto, line);
            if (r > 0) {
                dlg->dw_producto->setRow(r);
                dlg->ue_aceptar();
            } else {
                dlg->pb_cancelar->click();
            }
        };
        // "..." of row 2 while row 1 is current.
        QCOMPARE(links->getRow(), 1L);
        // Posted before the click, because after it the test would already be stuck in the open
        // pick list.
        QTimer::singleShot(0, this, drive);
        clickObject(links, 2, "b_buscar");
        QCOMPARE(links->getItemLong(2, "id_prod_proveedor"), 3LL);
        QCOMPARE(links->getItemString(2, "cod_producto_prov"), QStringLiteral("G-10"));
        // The row must count as modified, or the save at the end would skip the picked line and
        // code.
        QCOMPARE(links->getItemStatus(2, 0, rt::Buffer::Primary), rt::ItemStatus::DataModified);
        QCOMPARE(links->getItemLong(1, "id_prod_proveedor"), 1LL);
        // F1 on the current row, cancelled: nothing changes.
        links->setFocus();
        links->setRow(1);
        QTimer::singleShot(0, this, drive);
        // The key goes to the cell's editor if there is one, since that is the widget a user would
        // be typing in, and otherwise to the list itself.
        QTest::keyClick(links->editor() ? links->editor() : static_cast<QWidget*>(links), Qt::Key_F1);
        settle();
        // Both answers are used up, which proves that F1 really opened the pick list a second
        // time. Otherwise the unchanged row would prove nothing.
        QVERIFY(answers.isEmpty());
        QCOMPARE(links->getItemLong(1, "id_prod_proveedor"), 1LL);
        QCOMPARE(links->getItemString(1, "cod_producto_prov"), QStringLiteral("A-10"));
        save();
        QCOMPARE(rows("SELECT idproveedor, id_prod_proveedor, cod_producto_prov FROM productosproveedor ORDER BY 1"),
                 (QStringList{"1|1|A-10", "2|3|G-10"}));
    }

    void dropDownLineFillsTheCodeAndMainFlagStaysWithinTheProduct()
    {
        chooseTab(2);
        rt::DataWindow* links = w_->dw_proveedor;
        const auto choose = [&](long row, const QString& text) {
            links->setFocus();
            // The row and then the column are set first, as the combo box exists only as the
            // editor of the current cell.
            links->setRow(row);
            QCOMPARE(links->setColumn("id_prod_proveedor"), 1);
            auto* cb = qobject_cast<QComboBox*>(links->editor());
            QVERIFY(cb);
            QCOMPARE(cb->itemText(0), QStringLiteral("*Ninguno"));
            const int i = cb->findText(text);
            QVERIFY2(i >= 0, qPrintable(text));
            cb->setCurrentIndex(i);
            // Changing the index from code does not emit activated(), which Qt sends for a choice
            // made by the user. The signal is emitted by hand so that the window handles the
            // choice.
            emit cb->activated(i);
            settle();
        };
        choose(2, "ARROZ GAMMA");
        QCOMPARE(links->getItemLong(2, "id_prod_proveedor"), 3LL);
        QCOMPARE(links->getItemString(2, "cod_producto_prov"), QStringLiteral("G-10"));
        // "*Ninguno" sets no line and leaves the code.
        choose(2, "*Ninguno");
        QCOMPARE(links->getItemLong(2, "id_prod_proveedor"), 0LL);
        QCOMPARE(links->getItemString(2, "cod_producto_prov"), QStringLiteral("G-10"));

        // A link added for another product: its "Pr." leaves Arroz's links alone.
        grid()->setRow(rowOf(grid(), 13));
        // The new link belongs to the product now current in the grid, 13, although the page still
        // lists the links of product 10. Ticking its main flag may clear others of product 13
        // only, so Alfa stays the main supplier of product 10.
        QTest::mouseClick(w_->cb_1, Qt::LeftButton);
        links->setItem(3, "idproveedor", 2);
        clickObject(links, 3, "principal");
        QCOMPARE(links->getItemLong(3, "idproducto"), 13LL);
        QCOMPARE(links->getItemLong(1, "principal"), 1LL);
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(rows("SELECT idproducto, idproveedor, id_prod_proveedor, cod_producto_prov, principal "
                      "FROM productosproveedor ORDER BY 1, 2"),
                 (QStringList{"10|1|1|A-10|1", "10|2|0|G-10|0", "13|2|NULL|NULL|1"}));
    }

    // With no product shown, each command returns before asking anything. The empty record of
    // boxes matters most, since a question here would name no product.
    void noCurrentRowMakesTheCommandsDoNothing()
    {
        search("zzz");
        QCOMPARE(grid()->getRow(), 0L);
        QTest::mouseClick(w_->pb_eliminar, Qt::LeftButton);
        QTest::mouseClick(w_->pb_stock, Qt::LeftButton);
        chooseTab(2);
        QTest::mouseClick(w_->cb_1, Qt::LeftButton);
        QTest::mouseClick(w_->cb_2, Qt::LeftButton);
        QCOMPARE(w_->dw_proveedor->rowCount(), 0L);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    // ---- detail pages ---------------------------------------------------------------------------------------

    // The bound is the current moment plus 90 days: a batch expiring on the
    // 90th day from today (at its 00:00) is listed, one on the 91st is not.
    void expiryPageListsPurchaseBatchesOfTheNext90Days()
    {
        // Batches 2, 3, 5 and 7 must be listed. Number 1 expires today and is already out, 4 has
        // no date, 6 belongs to a purchase of type 1 and 8 lies a day too far. Number 5 is listed
        // with nothing remaining and, at 59 days, is red; number 7, at 60, is still white.
        QVERIFY(db_->exec("INSERT INTO compra (ID, FECHA, TIPO, COMPROBANTE, IDPROVEEDOR) VALUES "
                          "(1, NOW(), 2, 1, 1), (2, NOW(), 2, 1, 1), (3, NOW(), 2, 1, 1), (4, NOW(), 2, 1, 1),"
                          "(5, NOW(), 2, 1, 1), (6, NOW(), 1, 2, 1), (7, NOW(), 2, 1, 2), (8, NOW(), 2, 1, 1);"
                          "INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, CANTIDAD, CANTIDAD_RESTANTE, FEC_VENCIMIENTO) VALUES "
                          "(1, 10, 5, 5, CURDATE()),"
                          "(2, 10, 5, 5, DATE_ADD(CURDATE(), INTERVAL 89 DAY)),"
                          "(3, 10, 5, 5, DATE_ADD(CURDATE(), INTERVAL 90 DAY)),"
                          "(4, 10, 5, 5, NULL),"
                          "(5, 10, 5, 0, DATE_ADD(CURDATE(), INTERVAL 59 DAY)),"
                          "(6, 10, 5, 5, DATE_ADD(CURDATE(), INTERVAL 30 DAY)),"
                          "(7, 10, 5, 5, DATE_ADD(CURDATE(), INTERVAL 60 DAY)),"
                          "(8, 10, 5, 5, DATE_ADD(CURDATE(), INTERVAL 91 DAY));"));
        // The colour compares with the workstation's date.
        rt::test::setClock(QDateTime(QDate::fromString(scalar("SELECT CURDATE()"), Qt::ISODate), QTime(12, 0)));
        chooseTab(3);
        rt::DataWindow* v = w_->dw_vencimientos;
        QStringList listed;
        for (long r = 1; r <= v->rowCount(); ++r)
            listed << v->getItemString(r, "idcompra") + "/" + v->getItemString(r, "cantidad_restante") + "/"
                    + (colourOf(v, r, "descripcion") == QColor(255, 0, 0) ? "red" : "white");
        // Sorted because only the set of batches and their colours are tested here, not the order
        // of the page.
        listed.sort();
        // Put back before the comparison, since a failed check returns at once and would leave the
        // fixed clock to the tests that follow.
        rt::test::resetClock();
        QCOMPARE(listed, (QStringList{"2/5/white", "3/5/white", "5/0/red", "7/5/white"}));
        QVERIFY(w_->idw_activa == v);
        QVERIFY(!w_->dw_ingreso_producto->isHidden());
    }

    // Type 1 is yellow, type 2 orange and any other type white. The row with ESTADO 2 and the one
    // of product 11 must be missing, as the page lists the active movements of the current
    // product.
    void movementsPageColoursTheCounterpartByType()
    {
        QVERIFY(db_->exec("INSERT INTO movimiento_stock (IDPRODUCTO, TIPO, PROVEEDOR_CLIENTE, ESTADO) VALUES "
                          "(10, 1, 'Compra', 1), (10, 2, 'Venta', 1), (10, 3, 'Otro', 1), (10, 1, 'Anulado', 2),"
                          "(11, 1, 'Ajeno', 1)"));
        chooseTab(4);
        rt::DataWindow* m = w_->dw_movimientos;
        QStringList shown;
        for (long r = 1; r <= m->rowCount(); ++r)
            shown << m->getItemString(r, "proveedor_cliente") + " " + colourOf(m, r, "proveedor_cliente").name();
        shown.sort();
        QCOMPARE(shown, (QStringList{"Compra #ffff00", "Otro #ffffff", "Venta #ffa500"}));
        QCOMPARE(w_->st_producto_movimiento->text(), QStringLiteral("Arroz"));
        // This page hides the search box, which the expiry page leaves visible. The active list
        // also stays the product grid here, while on the expiry page it becomes that page's own
        // list.
        QVERIFY(w_->dw_ingreso_producto->isHidden());
        QVERIFY(w_->idw_activa == grid());
    }
};

QTEST_MAIN(TestProductWindow)
#include "tst_product_window.moc"
