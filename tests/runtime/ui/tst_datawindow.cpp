// The DataWindow control driven as a user drives it: clicks, keys and typing
// through Qt Test, read back through its item model.

#include "runtime/data/dataobject.h"
#include "runtime/ui/clipboard.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/datawindow/dw_groups.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/messagebox.h"
#include "runtime/core/systemerror.h"
#include "tests/support/windowtest.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace rt;
using testsupport::clickObject;

namespace {

// A list with one shown column, white on black, the current row on blue.
const char* kLista = R"json({
  "name": "t_lista", "style": "grid",
  "columns": [
    {"name": "id", "type": "long"},
    {"name": "nombre", "type": "char(40)"},
    {"name": "ganancia", "type": "decimal(2)"}
  ],
  "bands": {"header": 64, "detail": 72},
  "objects": [
    {"kind": "text", "name": "nombre_t", "band": "header", "text": "Cliente", "x": 0, "width": 900, "height": 64},
    {"kind": "column", "name": "nombre", "x": 0, "width": 900, "height": 72, "tab": 0, "color": "16777215",
     "background": "if(getrow() = currentRow(),rgb(0,0,255),rgb(0,0,0))"}
  ]
})json";

// A lines grid: a check box shown on free lines only, a delete button per
// line and the sum of the line totals in the footer.
const char* kItems = R"json({
  "name": "t_items", "style": "grid",
  "columns": [
    {"name": "id", "type": "number"},
    {"name": "descripcion", "type": "char(80)"},
    {"name": "precio", "type": "decimal(2)"},
    {"name": "cantidad", "type": "number"},
    {"name": "sin_cargo", "type": "number", "initial": "0"},
    {"name": "descuenta_stock", "type": "number", "initial": "1"},
    {"name": "renglon", "type": "number"}
  ],
  "sort": "renglon A",
  "bands": {"header": 64, "detail": 76, "footer": 80},
  "objects": [
    {"kind": "column", "name": "cantidad", "header": "Cant.", "x": 0, "width": 174, "height": 76, "format": "[general]"},
    {"kind": "column", "name": "descuenta_stock", "header": "D. St.", "x": 178, "width": 160, "height": 76, "tab": 10,
     "visible": "if( sin_cargo = 1,1,0)", "edit": {"style": "checkbox", "on": 1, "off": 0}},
    {"kind": "column", "name": "descripcion", "header": "Descripcion", "x": 343, "width": 896, "height": 76},
    {"kind": "column", "name": "precio", "header": "Total", "x": 1243, "width": 274, "height": 76, "tab": 20,
     "format": "#,##0.00", "align": "right"},
    {"kind": "button", "name": "b_eliminar", "x": 1520, "width": 105, "height": 76},
    {"kind": "text", "name": "total_t", "band": "footer", "text": "Total:", "x": 1000, "width": 240, "height": 64},
    {"kind": "compute", "name": "compute_1", "band": "footer", "expression": "sum(precio for all)",
     "format": "#,##0.00", "x": 1243, "width": 274, "height": 64}
  ]
})json";

// An entry form of one row: edits with a limit, a mask, a check box, a
// masked password, a date with its mask and a button.
const char* kForm = R"json({
  "name": "t_form", "style": "freeform",
  "columns": [
    {"name": "cantidad", "type": "number"},
    {"name": "precio", "type": "decimal(2)"},
    {"name": "comentario", "type": "char(60)"},
    {"name": "sin_cargo", "type": "number", "initial": "0"},
    {"name": "codigo", "type": "char(5)"},
    {"name": "contrasenia", "type": "char(50)"},
    {"name": "fecha", "type": "date"},
    {"name": "stock", "type": "char(20)"}
  ],
  "bands": {"detail": 400},
  "objects": [
    {"kind": "text", "name": "cantidad_t", "text": "Cantidad:", "x": 9, "y": 28, "width": 261, "height": 64},
    {"kind": "column", "name": "cantidad", "x": 311, "y": 24, "width": 197, "height": 68, "tab": 10},
    {"kind": "column", "name": "precio", "x": 773, "y": 24, "width": 270, "height": 68, "tab": 20},
    {"kind": "column", "name": "sin_cargo", "x": 544, "y": 136, "width": 155, "height": 64, "tab": 30,
     "edit": {"style": "checkbox", "on": 1, "off": 0, "text": "SC"}},
    {"kind": "column", "name": "comentario", "x": 946, "y": 144, "width": 635, "height": 64, "tab": 40,
     "edit": {"style": "edit", "limit": 10}},
    {"kind": "column", "name": "codigo", "x": 9, "y": 244, "width": 300, "height": 64, "tab": 50,
     "edit": {"style": "mask", "mask": "#####"}},
    {"kind": "column", "name": "contrasenia", "x": 311, "y": 244, "width": 300, "height": 64, "tab": 60,
     "edit": {"style": "password"}},
    {"kind": "column", "name": "fecha", "x": 620, "y": 244, "width": 300, "height": 64, "tab": 70,
     "edit": {"style": "mask", "mask": "dd/mm/yyyy"}},
    {"kind": "column", "name": "stock", "x": 311, "y": 136, "width": 215, "height": 64},
    {"kind": "button", "name": "b_aniadir", "text": "Añadir", "x": 1275, "y": 0, "width": 320, "height": 120},
    {"kind": "text", "name": "t_x", "text": "X", "x": 1600, "y": 0, "width": 100, "height": 100}
  ]
})json";

// A drop-down child (filled by the test) and a form column that uses it.
const char* kChild = R"json({
  "name": "t_dddw_prov", "style": "grid",
  "columns": [{"name": "id", "type": "long"}, {"name": "nombre", "type": "char(60)"}],
  "objects": [{"kind": "column", "name": "nombre", "width": 600, "height": 64}]
})json";
// The columns list puts proveedor first and producto second, while the objects place them the
// other way round, so the two orders can be told apart: "#2.name" answers producto. The dddw entry
// ties proveedor to t_dddw_prov: a row stores the child's id and shows its nombre.
const char* kHeader = R"json({
  "name": "t_header", "style": "freeform",
  "columns": [{"name": "proveedor", "type": "number"}, {"name": "producto", "type": "char(8)"}],
  "bands": {"detail": 152},
  "objects": [
    {"kind": "column", "name": "producto", "x": 425, "y": 40, "width": 581, "height": 64, "tab": 10},
    {"kind": "column", "name": "proveedor", "x": 1371, "y": 40, "width": 599, "height": 64, "tab": 20,
     "edit": {"style": "dddw", "dddw": "t_dddw_prov", "display": "nombre", "data": "id"}}
  ]
})json";

// A tabular list: a heading band and rows placed as the objects say.
const char* kTabular = R"json({
  "name": "t_tabular", "style": "tabular",
  "columns": [{"name": "codigo", "type": "char(10)"}, {"name": "precio", "type": "decimal(2)"}],
  "bands": {"header": 64, "detail": 80},
  "objects": [
    {"kind": "text", "name": "codigo_t", "band": "header", "text": "Código", "x": 0, "width": 400, "height": 64},
    {"kind": "column", "name": "codigo", "x": 0, "y": 8, "width": 400, "height": 64, "tab": 10},
    {"kind": "column", "name": "precio", "x": 420, "y": 8, "width": 300, "height": 64, "tab": 20, "format": "#,##0.00"}
  ]
})json";

// A change list grouped by date: each date shows once, in its group's header
// band above its rows, and a closing line under each group.
const char* kGrupos = R"json({
  "name": "t_grupos", "style": "tabular",
  "columns": [{"name": "fecha", "type": "date"}, {"name": "producto", "type": "char(20)"},
              {"name": "costo", "type": "decimal(2)"}],
  "sort": "fecha A",
  "bands": {"header": 64, "detail": 72},
  "groups": [{"by": ["fecha"], "header": 68, "trailer": 20}],
  "objects": [
    {"kind": "text", "name": "producto_t", "band": "header", "text": "Producto", "x": 0, "width": 600, "height": 64},
    {"kind": "column", "name": "fecha", "band": "header.1", "x": 9, "y": 4, "width": 631, "height": 60,
     "format": "dd/mm/yyyy"},
    {"kind": "line", "name": "l_fin", "band": "trailer.1", "x": 0, "y": 10, "width": 900, "height": 0},
    {"kind": "column", "name": "producto", "x": 0, "y": 4, "width": 600, "height": 64, "tab": 10},
    {"kind": "column", "name": "costo", "x": 620, "y": 4, "width": 300, "height": 64, "tab": 20}
  ]
})json";

// Two levels of groups: by zone, then by day.
const char* kDosNiveles = R"json({
  "name": "t_dos_niveles", "style": "tabular",
  "columns": [{"name": "zona", "type": "char(10)"}, {"name": "dia", "type": "long"}],
  "groups": [{"by": ["zona"], "header": 60, "trailer": 20}, {"by": ["dia"], "header": 40}],
  "objects": [{"kind": "column", "name": "zona", "width": 400, "height": 64}]
})json";

// Registers the definitions by name, so that a test needs no more than a name such as "t_form" for
// setDataObject. A new definition has to be added to the list in the loop before a test can name
// it.
void loadDefinitions()
{
    // The flag outlives the call and is set before the loop, so a second call returns at once and
    // no definition is registered twice.
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* json : {kLista, kItems, kForm, kChild, kHeader, kTabular, kGrupos, kDosNiveles}) {
        const QStringList errors = DataObjects::loadFromJson(QByteArray(json));
        // A definition with errors ends the whole program with the errors joined one per line,
        // since the tests that name it would otherwise fail later with results that say nothing
        // about the cause.
        if (!errors.isEmpty()) qFatal("%s", qPrintable(errors.join(u'\n')));
    }
}

// A window holding the controls under test, shown and active.
struct Screen {
    // The window has to be declared before the layout: members are initialised in this order and
    // box is built on &window. As a plain member it also dies with the Screen and takes its child
    // controls along, so a pointer from add() is good for as long as the Screen lives.
    QWidget window;
    QVBoxLayout* box = new QVBoxLayout(&window);
    // Makes a control owned by the window, not by the caller. The minimum height matters to tests
    // that click by position: several pass 300 or 400 to keep the rows, and the empty space below
    // them, within reach of the mouse.
    DataWindow* add(const QString& name, const QString& dataObject, int height = 200)
    {
        auto* dw = new DataWindow(&window, name);
        dw->setDataObject(dataObject);
        dw->setMinimumHeight(height);
        box->addWidget(dw);
        return dw;
    }
    // Gives false when the window does not become active in time. Tests that send keys to
    // QApplication::focusWidget() depend on this, because without an active window there is no
    // focus widget to send them to.
    bool show()
    {
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    // The entry form with its one row (and a quantity), shown, with the
    // focus; nullptr when the window cannot be shown.
    DataWindow* form(std::optional<int> cantidad = std::nullopt)
    {
        // The row is inserted first because the quantity goes into row 1, and the focus is asked
        // for last, once the window is active. A test therefore starts in cantidad, the field with
        // the lowest tab number, with its editor open.
        DataWindow* dw = add("dw_ingreso_precio", "t_form");
        dw->insertRow(0);
        if (cantidad) dw->setItem(1, "cantidad", *cantidad);
        if (!show()) return nullptr;
        dw->setFocus();
        return dw;
    }
};

// insertRow(0) adds at the end and returns the new row's number, so rows stand in the order of the
// names and id counts from 1: for "ANA", "BETO", BETO is row 2 with id 2. ganancia stays unset.
// The first row added to an empty control becomes current and raises rowfocuschanged, which is why
// most tests attach their recorder after this call.
void fillList(DataWindow* dw, const QStringList& names)
{
    for (int i = 0; i < names.size(); ++i) {
        const long r = dw->insertRow(0);
        dw->setItem(r, "id", i + 1);
        dw->setItem(r, "nombre", names[i]);
    }
}

// Reads a cell through the item model as a view would. The model column is found by the object
// name kept under Qt::UserRole in the heading, not by position, and the control's rows from 1
// become model rows from 0: row 2 is asked as index 1.
QString cell(DataWindow* dw, long row, const QString& object, int role = Qt::DisplayRole)
{
    QAbstractItemModel* m = dw->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == object)
            return m->data(m->index(int(row - 1), c), role).toString();
    // A name that matches no heading gives a text no cell would hold, so a misspelt object fails
    // the comparison visibly and is not mistaken for an empty cell.
    return QStringLiteral("<no column>");
}

// Records the row events of a control in order.
struct RowEvents {
    QStringList log;
    // Read at the time of each event, so a test can change it halfway: 0 lets the row change go
    // on, 1 stops it.
    int refuse = 0;                // rowfocuschanging result
    // The three handlers are replaced, not added to, and they capture this, so the recorder must
    // stay where it was built while events can still arrive. A test that sets one of these
    // handlers itself must do so after building the recorder.
    explicit RowEvents(DataWindow* dw)
    {
        dw->rowfocuschanging = [this](long from, long to) {
            log << QStringLiteral("changing %1>%2").arg(from).arg(to);
            return refuse;
        };
        dw->rowfocuschanged = [this](std::optional<long> row) {
            // An event without a row is logged apart from row 0: triggerRowFocusChanged gives
            // "changed null", while a control left without rows gives "changed 0".
            log << (row ? QStringLiteral("changed %1").arg(*row) : QStringLiteral("changed null"));
        };
        dw->clicked = [this](int, int, long row, const QString& object) {
            // A click that meets no object has an empty name, which leaves the blank at the end:
            // "clicked 0 ". The expected texts must keep that blank.
            log << QStringLiteral("clicked %1 %2").arg(row).arg(object);
        };
    }
};

} // namespace

// Each test builds its own Screen, so controls and rows are not carried from one test to the next.
// What they do share is global: the registered definitions, the recorded message boxes and queued
// answers, the key state, the clipboard and the system error handler. Qt Test runs the private
// slots in order of declaration, and a slot ending in _data supplies the rows for the slot of the
// same name.
class TestDataWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both steps hold for the whole run. Unattended mode goes on before the first test because
    // itemErrorResult makes the control raise a message box with nobody there to answer it, and
    // reads the box back afterwards.
    void initTestCase()
    {
        loadDefinitions();
        test::setUnattended(true);
    }
    // Qt Test calls this before each test and before each data row. Without it a box shown by one
    // row would be counted in the next, and a key left marked as held down would be seen by a
    // later ue_tecla handler that asks keyDown.
    void init()
    {
        test::clearShownBoxes();
        test::clearQueuedAnswers();
        clearKeys();
    }

    // ---- the item model ------------------------------------------------------------------

    void modelAnswersTextsAndHeadings()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        const long r = dw->insertRow(0);
        dw->setItem(r, "cantidad", 3);
        dw->setItem(r, "descripcion", QStringLiteral("Yerba 1kg"));
        // 123450 scaled by 2 is 1234.50. The expected text "1.234,50" then shows both the format
        // of the column and the separators, with a point for thousands and a comma for decimals.
        dw->setItem(r, "precio", Decimal::fromScaled(123450, 2));
        QCOMPARE(dw->objectName(), QStringLiteral("dw_items"));
        QAbstractItemModel* m = dw->model();
        QCOMPARE(m->rowCount(), 1);
        // Five is the count of objects in the detail band, the delete button included, and not of
        // the seven data columns: id, sin_cargo and renglon have no object and so no model column.
        // The footer's text and sum are no columns either.
        QCOMPARE(m->columnCount(), 5);
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Cant."));
        // The display role of a heading is what the user reads, the user role the object's name.
        // cell() finds its column by the second, so this check also backs the tests that use it.
        QCOMPARE(m->headerData(0, Qt::Horizontal, Qt::UserRole).toString(), QStringLiteral("cantidad"));
        QCOMPARE(cell(dw, 1, "descripcion"), QStringLiteral("Yerba 1kg"));
        QCOMPARE(cell(dw, 1, "precio"), QStringLiteral("1.234,50"));
        QCOMPARE(cell(dw, 1, "cantidad"), QStringLiteral("3"));
        // Objects that belong to no row, such as the footer's sum, are asked for with row 0.
        QCOMPARE(dw->objectText(0, "compute_1"), QStringLiteral("1.234,50"));
    }

    // ---- row events ----------------------------------------------------------------------

    void clickOnRowRaisesEventsInOrder_data()
    {
        QTest::addColumn<int>("refuse");
        QTest::addColumn<QStringList>("expected");
        // The column is declared long, so its values are written 3L and 1L. Qt Test checks the
        // type of each value against the declared one, and a plain 3 would be an int.
        QTest::addColumn<long>("current");
        QTest::newRow("accepted") << 0 << QStringList{"changing 1>3", "changed 3", "clicked 3 nombre"} << 3L;
        // Refusing the change takes away "changed" and leaves the current row at 1, but the click
        // is still reported, with row 3 as its row and not the current one. A clicked handler
        // therefore cannot assume that the row it receives is current.
        QTest::newRow("refused") << 1 << QStringList{"changing 1>3", "clicked 3 nombre"} << 1L;
    }
    void clickOnRowRaisesEventsInOrder()
    {
        QFETCH(int, refuse);
        QFETCH(QStringList, expected);
        QFETCH(long, current);
        Screen s;
        DataWindow* dw = s.add("dw_cliente", "t_lista");
        fillList(dw, {"ANA", "BETO", "CARLA"});
        QVERIFY(s.show());
        // Attached after the rows are in and the window is up, so the log starts empty and holds
        // just what the click causes.
        RowEvents ev(dw);
        ev.refuse = refuse;
        clickObject(dw, 3, "nombre");
        QCOMPARE(ev.log, expected);
        QCOMPARE(dw->getRow(), current);
    }

    // The point lies 40 pixels below the single row, inside the control because it is 300 high.
    // The log holds the click alone, so a click on empty space neither asks for nor makes a row
    // change.
    void clickOutsideRowsGivesRowZero()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items", 300);
        dw->insertRow(0);
        QVERIFY(s.show());
        RowEvents ev(dw);
        const QRect last = dw->objectRect(1, "descripcion");
        QTest::mouseClick(dw->surface(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 40));
        QCOMPARE(ev.log, QStringList{"clicked 0 "});
    }

    // Down moves the row through the same two events as a click, without the "clicked". On the
    // last row it does not even ask: rowfocuschanging is not raised, so the log stays at two
    // entries.
    void keyDownMovesRow()
    {
        Screen s;
        DataWindow* dw = s.add("dw_cliente", "t_lista");
        fillList(dw, {"ANA", "BETO"});
        QVERIFY(s.show());
        dw->setFocus();
        RowEvents ev(dw);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(ev.log, (QStringList{"changing 1>2", "changed 2"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);   // on the last row: nothing
        QCOMPARE(ev.log.size(), 2);
        QCOMPARE(dw->getRow(), 2L);
    }

    // A change refused by the handler and a row that does not exist both give -1, but the refused
    // one was asked about first. scrollToRow counts as a row change too: it leaves row 2 current,
    // not merely in view. No window is shown, as these calls need none.
    void setRowRefusedByRowFocusChanging()
    {
        Screen s;
        DataWindow* dw = s.add("dw_cliente", "t_lista");
        fillList(dw, {"ANA", "BETO"});
        RowEvents ev(dw);
        ev.refuse = 1;
        QCOMPARE(dw->setRow(2), -1);
        QCOMPARE(dw->getRow(), 1L);
        QCOMPARE(ev.log, QStringList{"changing 1>2"});
        ev.refuse = 0;
        QCOMPARE(dw->scrollToRow(2), 1);
        QCOMPARE(dw->getRow(), 2L);
        QCOMPARE(dw->setRow(9), -1);
    }

    // Filters, sorts and resets tell of a new current row without asking beforehand: no "changing"
    // entry appears in any log here. Whether they tell anything depends on the line: if the same
    // line stays current under another number, nothing is raised.
    void rowSetChangesRaiseRowFocusChangedOnly()
    {
        Screen s;
        DataWindow* dw = s.add("dw_cliente", "t_lista");
        RowEvents ev(dw);
        fillList(dw, {"ANA", "mariana", "BETO"});
        QCOMPARE(ev.log, QStringList{"changed 1"});      // the first row inserted becomes current
        dw->setRow(3);
        ev.log.clear();
        // A filter that keeps the current row: it stays current, nothing raised.
        dw->setFilter(QStringLiteral("nombre <> 'ANA'"));
        dw->filter();
        // BETO was row 3 and is row 2 once ANA is hidden. The number changed but the line did not,
        // hence the empty log.
        QCOMPARE(dw->getRow(), 2L);
        QCOMPARE(dw->getItemString(2, "nombre"), QStringLiteral("BETO"));
        QVERIFY(ev.log.isEmpty());
        // One that hides it: the first row shown becomes current.
        dw->setFilter(QStringLiteral("lower (nombre) like '%ana%'"));
        dw->filter();
        // The new filter is applied to all rows, those hidden by the last one included: ANA is
        // back beside mariana, and BETO, which was current, is gone.
        QCOMPARE(dw->rowCount(), 2L);
        QCOMPARE(dw->getRow(), 1L);
        dw->setRow(2);
        ev.log.clear();
        dw->sort();
        QCOMPARE(dw->getRow(), 2L);
        dw->triggerRowFocusChanged();      // as a search box raises it: row 1 becomes current
        QCOMPARE(dw->getRow(), 1L);
        dw->setFilter(QStringLiteral("nombre = 'nadie'"));
        dw->filter();
        dw->reset();
        // In order: the triggered event without a row, the filter that leaves nothing, and the
        // reset. The reset raises its own "changed 0" although the current row was already 0.
        QCOMPARE(ev.log, (QStringList{"changed null", "changed 0", "changed 0"}));
        QCOMPARE(dw->getRow(), 0L);
    }

    // Row 1 is the line L3 when the sort starts. In the order L1, L2, L3 that line is row 3, so
    // the current row goes from 1 to 3 with no event, as the user is still on the same line.
    void sortKeepsTheCurrentRow()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        for (int n : {3, 1, 2}) {
            const long r = dw->insertRow(0);
            dw->setItem(r, "renglon", n);
            dw->setItem(r, "descripcion", QStringLiteral("L%1").arg(n));
        }
        QCOMPARE(dw->getRow(), 1L);
        RowEvents ev(dw);
        dw->sort();
        QCOMPARE(dw->getItemString(1, "descripcion"), QStringLiteral("L1"));
        QCOMPARE(dw->getRow(), 3L);
        QCOMPARE(dw->getItemString(3, "descripcion"), QStringLiteral("L3"));
        QVERIFY(ev.log.isEmpty());
    }

    // The two MAZA lines agree in every value set here, id included, so a control that looked for
    // the current line again by comparing values could land on the wrong one.
    void identicalRowsKeepTheCurrentRow()
    {
        // The same product on two lines: the line that was current stays
        // current through a filter and a sort, not its twin.
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        // The first element names std::pair and so fixes the type of the list; the bare braces
        // after it are converted to that type.
        for (auto [renglon, desc] : {std::pair{3, "MAZA"}, {1, "AZUCAR"}, {3, "MAZA"}}) {
            const long r = dw->insertRow(0);
            dw->setItem(r, "renglon", renglon);
            dw->setItem(r, "descripcion", QString::fromLatin1(desc));
            dw->setItem(r, "id", 7);
        }
        QCOMPARE(dw->setRow(3), 1);
        dw->selectRow(3, true);              // marks the line itself
        RowEvents ev(dw);
        // The selection mark is the one thing that tells the twins apart. The check needs both the
        // current row and the mark to travel with the line. Row 0 is ruled out first, because it
        // stands for no current row.
        auto currentIsTheMarkedLine = [&] { return dw->getRow() > 0 && dw->isSelected(dw->getRow()); };

        dw->setFilter(QStringLiteral("descripcion = 'MAZA'"));
        dw->filter();
        QCOMPARE(dw->rowCount(), 2L);
        // Of the two MAZA lines left, the current one is the second, so row 3 becomes row 2.
        // Taking the first match would give 1.
        QCOMPARE(dw->getRow(), 2L);
        QVERIFY(currentIsTheMarkedLine());

        dw->setFilter(QString());
        dw->filter();
        QCOMPARE(dw->getRow(), 3L);
        QVERIFY(currentIsTheMarkedLine());

        QCOMPARE(dw->setSort(QStringLiteral("renglon D")), 1);
        dw->sort();                          // MAZA, MAZA (the current one), AZUCAR
        QCOMPARE(dw->getRow(), 2L);
        QVERIFY(currentIsTheMarkedLine());
        QVERIFY(ev.log.isEmpty());
    }

    // Number and event part ways here. Deleting row 1 turns the current B from row 2 into row 1
    // and raises nothing; deleting B leaves the number at 1 but puts C there, and that raises
    // "changed 1". Code that keeps details of the current row must follow the event, not compare
    // numbers.
    void deleteOfCurrentRowMovesToNext()
    {
        Screen s;
        DataWindow* dw = s.add("dw_cliente", "t_lista");
        fillList(dw, {"A", "B", "C"});
        dw->setRow(2);
        RowEvents ev(dw);
        dw->deleteRow(1);                   // before the current row: it stays current
        QCOMPARE(dw->getRow(), 1L);
        QCOMPARE(dw->getItemString(1, "nombre"), QStringLiteral("B"));
        QVERIFY(ev.log.isEmpty());
        dw->deleteRow(1);                   // the current row: the next one takes its place
        QCOMPARE(ev.log, QStringList{"changed 1"});
        QCOMPARE(dw->getItemString(dw->getRow(), "nombre"), QStringLiteral("C"));
    }

    // The heading is a widget of its own, so the click goes to the header's viewport and not to
    // surface(). The name reported is that of the heading text, nombre_t, not of the column below
    // it, which lets a handler sort by the heading clicked. The current row stays at 1.
    void clickOnHeadingGivesRowZeroAndHeadingObject()
    {
        Screen s;
        DataWindow* dw = s.add("dw_cliente", "t_lista");
        fillList(dw, {"ANA", "BETO"});
        QVERIFY(s.show());
        RowEvents ev(dw);
        auto* table = dw->findChild<QTableView*>();
        QVERIFY(table);
        QHeaderView* header = table->horizontalHeader();
        QVERIFY(header && header->isVisible());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(20, header->height() / 2));
        QCOMPARE(ev.log, QStringList{"clicked 0 nombre_t"});
        QCOMPARE(dw->getRow(), 1L);
    }

    // No earlier row change is made by the test: row 2 is reported although row 1 was current
    // before the double click.
    void doubleClickNamesRowAndObject()
    {
        Screen s;
        DataWindow* dw = s.add("dw_cliente", "t_lista");
        fillList(dw, {"ANA", "BETO"});
        QVERIFY(s.show());
        QString seen;
        dw->doubleclicked = [&](int, int, long row, const QString& object) { seen = QStringLiteral("%1 %2").arg(row).arg(object); };
        QTest::mouseDClick(dw->surface(), Qt::LeftButton, {}, dw->objectRect(2, "nombre").center());
        QCOMPARE(seen, QStringLiteral("2 nombre"));
    }

    // The return value of ue_enter decides who deals with Enter: 0 leaves it to the grid, which
    // goes down a row in the same column. precio is that column because it is the single one that
    // takes typing here: descuenta_stock is hidden while sin_cargo is 0, and the others have no
    // tab number.
    void enterWithoutHandlerMovesDownInGrid()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        dw->insertRow(0);
        dw->insertRow(0);
        QVERIFY(s.show());
        dw->setFocus();
        dw->ue_enter = [] { return 0L; };   // not dealt with: the grid's own Enter
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dw->getRow(), 2L);
        QCOMPARE(dw->getColumnName(), QStringLiteral("precio"));
    }

    void acceptOnEveryKeystrokeKeepsTheTypedText()
    {
        // A form that recomputes while typing accepts the text at every
        // keystroke; a text that is not a number yet is refused silently and
        // stays in the field.
        Screen s;
        DataWindow* dw = s.form();
        QVERIFY(dw);
        dw->setColumn("precio");
        QStringList stored;
        // Returning 1 refuses the text without a message. With no handler the unfinished "12,5x"
        // would bring up the control's own box in the middle of typing.
        dw->itemerror = [](long, const QString&, const QString&) { return 1; };
        dw->editchanged = [&](long row, const QString&, const QString&) {
            dw->acceptText();
            const Value v = dw->getItem(row, "precio");
            // normalized() drops trailing zeros, so that a decimal(2) column compares as "12.5"
            // whatever scale it is stored with.
            stored << (v.isNull() ? QStringLiteral("null") : v.toDecimal().normalized().toString());
        };
        QTest::keyClicks(dw->editor(), "12,5x");
        QCOMPARE(dw->getText(), QStringLiteral("12,5x"));
        // One entry per key: 1, 12, still 12 after the comma, 12.5, and 12.5 again after the x,
        // where the refused text leaves the last good value stored. The field keeps all five
        // characters, so accepting must not write the stored value back over what is being typed.
        QCOMPARE(stored, (QStringList{"1", "12", "12", "12.5", "12.5"}));
        QCOMPARE(test::shownBoxes().size(), 0);
    }

    // Rows of a tabular style are placed by the control from the bands and not by a grid. codigo
    // takes 8 to 72 of a detail band of 80, so there is a gap between its cells in neighbouring
    // rows, as the comparison of top and bottom asks.
    void tabularRowsAreLaidOutAndClicked()
    {
        Screen s;
        DataWindow* dw = s.add("dw_lista", "t_tabular", 300);
        for (const char* c : {"A1", "B2", "C3"}) dw->setItem(dw->insertRow(0), "codigo", QString::fromLatin1(c));
        dw->setItem(3, "precio", 1500);
        QVERIFY(s.show());
        RowEvents ev(dw);
        QVERIFY(dw->objectRect(2, "codigo").top() > dw->objectRect(1, "codigo").bottom());
        clickObject(dw, 3, "precio");
        QCOMPARE(ev.log, (QStringList{"changing 1>3", "changed 3", "clicked 3 precio"}));
        QCOMPARE(dw->getColumnName(), QStringLiteral("precio"));
        // The field being edited shows the plain value, 1500, while objectText gives it through
        // the column's format. Text read with getText is therefore not what the cell shows when it
        // is not being edited.
        QCOMPARE(dw->getText(), QStringLiteral("1500"));
        QCOMPARE(dw->objectText(3, "precio"), QStringLiteral("1.500,00"));
        QCOMPARE(cell(dw, 2, "codigo"), QStringLiteral("B2"));
    }

    // ---- per-row colour expression -------------------------------------------------------------

    void currentRowColourFollowsCurrentRow()
    {
        Screen s;
        DataWindow* dw = s.add("dw_cliente", "t_lista");
        fillList(dw, {"ANA", "BETO"});
        QVERIFY(s.show());
        // Asks the model for the colour at the moment of the call, so both rows are judged by
        // where the current row is then. The expression gives blue, rgb(0,0,255), to the row equal
        // to currentRow() and black to the others.
        auto bg = [&](long row) {
            QAbstractItemModel* m = dw->model();
            return m->data(m->index(int(row - 1), 0), Qt::BackgroundRole).value<QBrush>().color();
        };
        QCOMPARE(bg(1), QColor(0, 0, 255));
        QCOMPARE(bg(2), QColor(0, 0, 0));
        // The click has to change the colour of two rows, the one left and the one reached.
        // Repainting just the new row would leave a blue one behind.
        clickObject(dw, 2, "nombre");
        QCOMPARE(bg(1), QColor(0, 0, 0));
        QCOMPARE(bg(2), QColor(0, 0, 255));
        // The store's own expressions (find, evaluate) see the same current row.
        QCOMPARE(dw->find(QStringLiteral("getrow() = currentRow()"), 1, 2), 2L);
        // The 1 is the row the expression is worked out on and the answer 2 is the current row:
        // the two are independent, so evaluating on some row does not make it current.
        QCOMPARE(dw->describe(QStringLiteral("evaluate('currentRow()', 1)")), QStringLiteral("2"));
        // 16777215 is 0xFFFFFF, white, the fixed colour given for nombre. Unlike the background it
        // does not depend on the row.
        QCOMPARE(dw->model()->data(dw->model()->index(0, 0), Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(255, 255, 255));
    }

    // ---- selection -----------------------------------------------------------------------------

    void selectionWithRowZero()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        for (int i = 0; i < 3; ++i) dw->insertRow(0);
        // Row 0 stands for all rows, both to select and to clear. The call with false puts the
        // three rows back to unselected, so that the next one marks row 2 alone.
        dw->selectRow(0, true);
        QVERIFY(dw->isSelected(1) && dw->isSelected(2) && dw->isSelected(3));
        dw->selectRow(0, false);
        dw->selectRow(2, true);
        QVERIFY(!dw->isSelected(1) && dw->isSelected(2) && !dw->isSelected(3));
        // Asked from row 0, the search gives the first selected row, here 2.
        QCOMPARE(dw->getSelectedRow(0), 2L);
    }

    // With Ctrl held the click is reported for row 3, but no row change is asked for or made. A
    // clicked handler can then mark or unmark row 3 while row 1 stays current.
    void ctrlClickKeepsCurrentRowForMultiSelection()
    {
        Screen s;
        DataWindow* dw = s.add("dw_productos", "t_lista");
        fillList(dw, {"A", "B", "C"});
        QVERIFY(s.show());
        RowEvents ev(dw);
        clickObject(dw, 3, "nombre", Qt::ControlModifier);
        QCOMPARE(ev.log, QStringList{"clicked 3 nombre"});
        QCOMPARE(dw->getRow(), 1L);
    }

    // ---- typing and item validation -------------------------------------------------------------

    void typingRaisesEditChangedWithWholeText()
    {
        Screen s;
        DataWindow* dw = s.form();
        QVERIFY(dw);
        QStringList seen;
        dw->editchanged = [&](long row, const QString& column, const QString& data) {
            // The two texts go into one arg call, which fills %2 and %3 together. With separate
            // calls a percent sign typed by the user could be taken for a place to fill.
            seen << QStringLiteral("%1 %2 %3").arg(row).arg(column, data);
        };
        QCOMPARE(dw->getColumnName(), QStringLiteral("cantidad"));
        QVERIFY(dw->editor());
        // The keyboard focus is on the editor inside the control and not on the control itself,
        // which is why the tests send their keys to the focus widget.
        QCOMPARE(QApplication::focusWidget(), dw->editor());
        QTest::keyClicks(QApplication::focusWidget(), "12");
        QCOMPARE(seen, (QStringList{"1 cantidad 1", "1 cantidad 12"}));
        QCOMPARE(dw->getText(), QStringLiteral("12"));
        // Typed text waits in the editor until something accepts it, so the item is still null
        // although getText gives "12". Code that reads the item from editchanged has to call
        // acceptText first.
        QVERIFY(dw->getItem(1, "cantidad").isNull());   // not accepted yet
        QCOMPARE(dw->acceptText(), 1);
        QCOMPARE(dw->getItemNumber(1, "cantidad"), 12.0);
    }

    // 0 stores the value, 1 refuses it and leaves the typed text, 2 refuses it and puts the old
    // value back in the field. acceptText gives -1 for 1 alone: after 2 there is nothing pending
    // any more, so going on is possible although 7 was not stored.
    void itemChangedResultDecidesTheValue_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("editText");
        QTest::addColumn<int>("accept");
        QTest::newRow("accepted") << 0 << "7" << "7" << 1;
        QTest::newRow("refused, text stays") << 1 << "5" << "7" << -1;
        QTest::newRow("refused, old value back") << 2 << "5" << "5" << 1;
    }
    void itemChangedResultDecidesTheValue()
    {
        QFETCH(int, result);
        QFETCH(QString, stored);
        QFETCH(QString, editText);
        QFETCH(int, accept);
        Screen s;
        DataWindow* dw = s.form(5);
        QVERIFY(dw);
        QStringList seen;
        dw->itemchanged = [&](long row, const QString& column, const QString& data) {
            seen << QStringLiteral("%1 %2 %3").arg(row).arg(column, data);
            return result;
        };
        QLineEdit* le = qobject_cast<QLineEdit*>(dw->editor());
        QVERIFY(le);
        // The field holds "5". Selecting it makes the 7 replace it; without this the typed digit
        // would join the 5 and the handler would receive a two-digit text.
        le->selectAll();
        QTest::keyClicks(le, "7");
        QCOMPARE(dw->acceptText(), accept);
        QCOMPARE(seen, QStringList{"1 cantidad 7"});
        QCOMPARE(dw->getItem(1, "cantidad").toString(), stored);
        QCOMPARE(dw->getText(), editText);
    }

    // The handler itself accepts the text, as a form that recalculates does. The inner call stores
    // the 4 so the handler can read it from the row, and does not raise itemchanged again;
    // otherwise the handler would call itself without end. seenInRow starts at -1, so a handler
    // that did not run fails the test as well.
    void acceptInsideItemChangedStoresWithoutRecursion()
    {
        Screen s;
        DataWindow* dw = s.form();
        QVERIFY(dw);
        int calls = 0;
        double seenInRow = -1;
        dw->itemchanged = [&](long row, const QString&, const QString&) {
            ++calls;
            dw->acceptText();
            seenInRow = dw->getItemNumber(row, "cantidad");
            return 0;
        };
        QTest::keyClicks(dw->editor(), "4");
        dw->acceptText();
        QCOMPARE(calls, 1);
        QCOMPARE(seenInRow, 4.0);
    }

    // In the first row -1 is no handler result: it tells the test below to set no handler. For
    // text that is no number, 1 refuses silently, 2 accepts and leaves the column null, and 3 puts
    // the old value back and counts as done. Only 1 and the missing handler make acceptText fail.
    void itemErrorResult_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<int>("accept");
        QTest::addColumn<bool>("nowNull");
        QTest::newRow("no handler: the layer's message") << -1 << 1 << -1 << false;
        QTest::newRow("1 refuses silently") << 1 << 0 << -1 << false;
        QTest::newRow("2 accepts") << 2 << 0 << 1 << true;
        QTest::newRow("3 restores and goes on") << 3 << 0 << 1 << false;
    }
    void itemErrorResult()
    {
        QFETCH(int, result);
        QFETCH(int, boxes);
        QFETCH(int, accept);
        QFETCH(bool, nowNull);
        Screen s;
        DataWindow* dw = s.form(5);
        QVERIFY(dw);
        if (result >= 0) dw->itemerror = [&](long, const QString&, const QString&) { return result; };
        bool changed = false;
        dw->itemchanged = [&](long, const QString&, const QString&) {
            changed = true;
            return 0;
        };
        auto* le = qobject_cast<QLineEdit*>(dw->editor());
        le->selectAll();
        QTest::keyClicks(le, "abc");
        QCOMPARE(dw->acceptText(), accept);
        // itemchanged stays silent for text that cannot become a number, whatever itemerror
        // answers. A handler of itemchanged on a numeric column can rely on getting text that
        // converts.
        QVERIFY(!changed);
        // The control's own message appears when no itemerror handler is set. The count is right
        // because init() empties the list before each data row.
        QCOMPARE(test::shownBoxes().size(), boxes);
        if (boxes) QVERIFY(test::shownBoxes().first().text.startsWith(u"El valor ingresado no es válido"));
        QCOMPARE(dw->getItem(1, "cantidad").isNull(), nowNull);
        if (!nowNull) QCOMPARE(dw->getItemNumber(1, "cantidad"), 5.0);
    }

    // ---- keys ----------------------------------------------------------------------------------

    void enterRaisesUeEnterAndTabMovesColumns()
    {
        Screen s;
        DataWindow* dw = s.form();
        QVERIFY(dw);
        QList<int> keys;
        int enters = 0;
        // Returning 0 lets the key go on, so ue_tecla sees Enter first and ue_enter is raised
        // after it.
        dw->ue_tecla = [&](int key, int) {
            keys << key;
            return 0;
        };
        // A result of 1 says that Enter was dealt with, and the column stays at cantidad. The
        // return type is written out because the literal 1 alone would make the lambda return int.
        dw->ue_enter = [&]() -> long {
            ++enters;
            return 1;
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(enters, 1);
        QCOMPARE(keys, QList<int>{key::Enter});
        QCOMPARE(dw->getColumnName(), QStringLiteral("cantidad"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(dw->getColumnName(), QStringLiteral("precio"));
        QCOMPARE(keys.last(), key::Tab);
        dw->sendTab();
        QCOMPARE(dw->getColumnName(), QStringLiteral("sin_cargo"));   // the check box takes the focus too
        // A check box is drawn and toggled by the control and has no editor, so editor() is null
        // there. Code that uses the editor after a column change must allow for that.
        QCOMPARE(dw->editor(), nullptr);
        dw->sendTab();
        QCOMPARE(dw->getColumnName(), QStringLiteral("comentario"));
        QCOMPARE(QApplication::focusWidget(), dw->editor());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(dw->getColumnName(), QStringLiteral("sin_cargo"));
    }

    // With descuenta_stock hidden and the remaining columns without a tab number, precio is both
    // the first and the last stop of a row, so one Tab goes to the next row. That change passes
    // through rowfocuschanging like any other and could be refused. On the last row Tab adds no
    // row.
    void tabOnLastColumnGoesToNextRow()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        dw->insertRow(0);
        dw->insertRow(0);
        QCOMPARE(dw->getColumnName(), QStringLiteral("precio"));   // descuenta_stock is hidden on charged lines
        RowEvents ev(dw);
        dw->sendTab();
        QCOMPARE(ev.log, (QStringList{"changing 1>2", "changed 2"}));
        QCOMPARE(dw->getColumnName(), QStringLiteral("precio"));
        dw->sendTab();                                              // last column of the last row: stays
        QCOMPARE(dw->getRow(), 2L);
    }

    void keyHandlerSeesKeyStateAndEmptiesNumber()
    {
        // The numeric clear key: the handler empties the column before the
        // key itself is processed, so Backspace empties the whole number.
        Screen s;
        DataWindow* dw = s.form(125);
        QVERIFY(dw);
        dw->ue_tecla = [&](int, int) {
            if (keyDown(key::Delete) || keyDown(key::Backspace)) {
                // The first four letters stand for the whole family of a type: "number" gives
                // "numb" and "decimal(2)" gives "deci" whatever its scale, while "long" is
                // complete as it is.
                const QString type = dw->describe(dw->getColumnName() + ".coltype").left(4);
                if (type == u"numb" || type == u"deci" || type == u"long")
                    dw->setItem(dw->getRow(), dw->getColumnName(), Value());
            }
            return 0;
        };
        auto* le = qobject_cast<QLineEdit*>(dw->editor());
        // The caret stands between the 2 and the 5 of "125", where a plain Backspace would leave
        // "15". An empty field therefore shows that the handler's null reached the editor before
        // the key was processed.
        le->setCursorPosition(2);
        QTest::keyClick(le, Qt::Key_Backspace);
        QCOMPARE(le->text(), QString());
        QVERIFY(dw->getItem(1, "cantidad").isNull());
    }

    // The flags tell the state just after the key: pressing Shift already counts it, 16/1, and
    // releasing it no longer does, 16/0.
    void keyHandlersGetTheKeyCodeAndFlags()
    {
        // ue_tecla on the press, ue_keyup on the release, each with the
        // workstation key code and the Shift (1) / Ctrl (2) flags.
        Screen s;
        DataWindow* dw = s.form(1);
        QVERIFY(dw);
        QStringList seen;
        dw->ue_tecla = [&](int key, int flags) {
            seen << QStringLiteral("down %1/%2").arg(key).arg(flags);
            // With 1 neither Enter nor Ctrl+Down does its usual work, so all four keys reach the
            // same editor. The releases are still reported: dealing with the press does not
            // suppress ue_keyup.
            return 1;               // dealt with: the control does nothing more
        };
        dw->ue_keyup = [&](int key, int flags) {
            seen << QStringLiteral("up %1/%2").arg(key).arg(flags);
            return 0;
        };
        QWidget* target = dw->editor();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_F1);
        QTest::keyClick(target, Qt::Key_Delete, Qt::ShiftModifier);
        QTest::keyClick(target, Qt::Key_Down, Qt::ControlModifier);
        // Shift and Ctrl are keys of their own (16 and 17) before the key they modify.
        QCOMPARE(seen, (QStringList{"down 13/0", "up 13/0", "down 112/0", "up 112/0",
                                    "down 16/1", "down 46/1", "up 46/1", "up 16/0",
                                    "down 17/2", "down 40/2", "up 40/2", "up 17/0"}));
        QCOMPARE(dw->getColumnName(), QStringLiteral("cantidad"));   // Enter did not move on
    }

    // Positions count from 1 and the result is the number of characters selected, so asking for 99
    // of "yerba" gives 5. On "te", a start of 2 selects the "e", while a start of 0 is refused
    // with -1. Typing over the selection replaces it, as in any text field.
    void selectTextThenTypingReplacesIt()
    {
        Screen s;
        DataWindow* dw = s.form();
        QVERIFY(dw);
        dw->setColumn("comentario");
        QCOMPARE(dw->setText(QStringLiteral("yerba")), 1);
        QCOMPARE(dw->selectText(1, 99), 5);                 // clamped to the text
        auto* le = qobject_cast<QLineEdit*>(dw->editor());
        QVERIFY(le);
        QCOMPARE(le->selectedText(), QStringLiteral("yerba"));
        QTest::keyClicks(le, QStringLiteral("te"));
        QCOMPARE(dw->getText(), QStringLiteral("te"));
        QCOMPARE(dw->selectText(2, 1), 1);
        QCOMPARE(le->selectedText(), QStringLiteral("e"));
        QCOMPARE(dw->selectText(0, 1), -1);
        dw->setColumn("sin_cargo");                         // a check box takes no typing
        QCOMPARE(dw->selectText(1, 1), -1);
    }

    // ---- group bands ------------------------------------------------------------------------------

    void groupHeadersStandAboveTheirRows()
    {
        Screen s;
        DataWindow* dw = s.add("dw_cambios", "t_grupos", 400);
        const QDate mayo(2024, 5, 2), junio(2024, 6, 10);
        // Entered with the later date first, so that the groups come out right only after the
        // sort: Arroz and Fideos of 2 May, then Yerba of 10 June.
        for (const auto& [day, name] : {std::pair{junio, "Yerba"}, std::pair{mayo, "Arroz"}, std::pair{mayo, "Fideos"}}) {
            const long r = dw->insertRow(0);
            dw->setItem(r, "fecha", day);
            dw->setItem(r, "producto", QString::fromUtf8(name));
        }
        dw->sort();
        QVERIFY(s.show());
        QCOMPARE(dw->getItemString(1, "producto"), QStringLiteral("Arroz"));
        // One header per date, at the group's first row; none inside a group.
        const QRect head1 = dw->objectRect(1, "fecha"), head3 = dw->objectRect(3, "fecha");
        QVERIFY(!head1.isEmpty());
        // A group header is asked for by the number of the group's first row. For the other rows
        // of the group the rectangle is empty, which means not drawn and is no error.
        QVERIFY(dw->objectRect(2, "fecha").isEmpty());
        QVERIFY(!head3.isEmpty());
        QCOMPARE(dw->objectText(1, "fecha"), QStringLiteral("02/05/2024"));
        QCOMPARE(dw->objectText(3, "fecha"), QStringLiteral("10/06/2024"));
        // Header, rows, trailer, next header, row: each band below the one before.
        const QRect row1 = dw->objectRect(1, "producto"), row2 = dw->objectRect(2, "producto"),
                    row3 = dw->objectRect(3, "producto");
        QVERIFY(head1.bottom() < row1.top());
        // fecha and producto both start 4 below the top of their bands, so the difference between
        // their tops is made of whole bands: 72 from row 1 to row 2, and 72 + 20 from row 2 to the
        // next header. Each height is converted to pixels by itself, since converting a sum could
        // round differently.
        QCOMPARE(row2.top() - row1.top(), layoutToPixels(72, Qt::Vertical));
        QVERIFY(row2.bottom() < head3.top());
        // Between them: the rest of row 2 and the first group's trailer.
        QCOMPARE(head3.top() - row2.top(), layoutToPixels(72, Qt::Vertical) + layoutToPixels(20, Qt::Vertical));
        QVERIFY(head3.bottom() < row3.top());
        // The trailer's line closes each group under its last row.
        QVERIFY(dw->objectRect(1, "l_fin").isNull());
        // Row 2 is the last of its group, and the trailer is asked for by that row. The line has
        // height 0, so its rectangle may count as empty although it is drawn; isNull needs both
        // width and height to be 0 and tells a missing line from a flat one.
        const QRect end1 = dw->objectRect(2, "l_fin");
        QVERIFY(!end1.isNull());
        QVERIFY(end1.top() > row2.bottom() && end1.top() < head3.top());
        QVERIFY(!dw->objectRect(3, "l_fin").isNull());

        // A click on a row below a group header finds that row; a click on a
        // group header is outside the rows and moves nothing.
        RowEvents ev(dw);
        clickObject(dw, 3, "producto");
        QCOMPARE(dw->getRow(), 3L);
        ev.log.clear();
        QTest::mouseClick(dw->surface(), Qt::LeftButton, {}, head3.center());
        // The name of the header's object is given, but the row is 0 although the group belongs to
        // row 3. A handler must therefore not use the row of such a click to read an item.
        QCOMPARE(ev.log, QStringList{"clicked 0 fecha"});
        QCOMPARE(dw->getRow(), 3L);
    }

    // Checks the order of the bands and then their placement directly, without a window. Levels
    // count from 0 here, the zone being 0 and the day 1, while the definitions name their bands
    // from 1.
    void bandsOfTwoGroupLevelsInOrder()
    {
        // A change of zone closes and opens both levels; a change of day
        // within a zone only the inner one.
        DataStore ds;
        QVERIFY(ds.setDataObject("t_dos_niveles"));
        // Rows 3 and 4 have the same day, 2, in different zones. The inner level must close all
        // the same, because its outer group ends; comparing the day alone would miss that break.
        for (const auto& [zona, dia] : {std::pair{"A", 1}, std::pair{"A", 1}, std::pair{"A", 2}, std::pair{"B", 2}}) {
            const long r = ds.insertRow(0);
            ds.setItem(r, "zona", QString::fromLatin1(zona));
            ds.setItem(r, "dia", dia);
        }
        QStringList bands;
        dw::forEachBand(ds, *ds.definition(), [&](dw::Band kind, int level, long row) {
            // "row 3", "header 1@3" (level 1 before row 3), "trailer 0@4".
            if (kind == dw::Band::Detail) bands << QStringLiteral("row %1").arg(row);
            else bands << QStringLiteral("%1 %2@%3")
                              .arg(kind == dw::Band::GroupHeader ? QLatin1String("header") : QLatin1String("trailer"))
                              .arg(level)
                              .arg(row);
        });
        // Headers open from the outside in and carry the group's first row; trailers close from
        // the inside out and carry its last. Between rows 3 and 4 that gives trailer 1, trailer 0,
        // header 0, header 1. After the last row both levels close as well.
        QCOMPARE(bands, (QStringList{"header 0@1", "header 1@1", "row 1", "row 2", "trailer 1@2",
                                     "header 1@3", "row 3", "trailer 1@3", "trailer 0@3",
                                     "header 0@4", "header 1@4", "row 4", "trailer 1@4", "trailer 0@4"}));
        // Placed: bands of height 0 (the inner trailer) take no room.
        dw::RowPlacement place;
        // 18 is the height given to each detail row, so the expected positions are whole rows plus
        // the bands in between.
        place.build(ds, ds.definition(), 18);
        const int h0 = layoutToPixels(60, Qt::Vertical), h1 = layoutToPixels(40, Qt::Vertical),
                  t0 = layoutToPixels(20, Qt::Vertical);
        QCOMPARE(place.top(1), h0 + h1);
        QCOMPARE(place.top(2), h0 + h1 + 18);
        // Two rows of 18 and one more day header stand between the top of row 1 and that of row 3.
        // The trailer of the first day adds nothing, as its height is 0.
        QCOMPARE(place.top(3), h0 + h1 + 36 + h1);
        // The three rows make 54. Then the zone's trailer and the headers of both levels come in,
        // because row 4 starts a new zone.
        QCOMPARE(place.top(4), h0 + h1 + 54 + h1 + t0 + h0 + h1);
        // The total includes the trailers that follow the last row. Stopping at the end of row 4
        // would leave the closing band out of the scrolling range.
        QCOMPARE(place.height(), place.top(4) + 18 + t0);
        QCOMPARE(place.rowAt(place.top(3)), 3L);
        QCOMPARE(place.rowAt(place.top(3) - 1), 0L);             // the inner header above it
        QCOMPARE(place.groupBandAt(place.top(3) - 1)->level, 1);
        QCOMPARE(place.firstRowBelow(place.top(3) - 1), 3L);
        // Below the last row the answer is one more than the number of rows, 5 for four rows, so a
        // loop from this row to the last simply does nothing. rowAt gives 0 at the same place.
        QCOMPARE(place.firstRowBelow(place.height()), 5L);
        QCOMPARE(place.rowAt(place.height()), 0L);
    }

    // After the sort by date downwards the order is Yerba, Arroz, Fideos, so the headers stand at
    // rows 1 and 2 where they stood at 1 and 3. The text typed before groupCalc is still in the
    // field afterwards: reading the breaks again must not throw away an edit.
    void groupCalcAfterASortMovesTheBands()
    {
        Screen s;
        DataWindow* dw = s.add("dw_cambios", "t_grupos", 400);
        const QDate mayo(2024, 5, 2), junio(2024, 6, 10);
        for (const auto& [day, name] : {std::pair{mayo, "Arroz"}, std::pair{mayo, "Fideos"}, std::pair{junio, "Yerba"}}) {
            const long r = dw->insertRow(0);
            dw->setItem(r, "fecha", day);
            dw->setItem(r, "producto", QString::fromUtf8(name));
        }
        QVERIFY(s.show());
        QCOMPARE(dw->objectText(3, "fecha"), QStringLiteral("10/06/2024"));
        QVERIFY(!dw->objectRect(3, "fecha").isEmpty());
        // The newest date first, then the group breaks read again.
        QCOMPARE(dw->setSort("fecha D"), 1);
        QCOMPARE(dw->sort(), 1);
        dw->setColumn("producto");
        QCOMPARE(dw->setText(QStringLiteral("Azúcar")), 1);      // an edit in progress
        QCOMPARE(dw->groupCalc(), 1);
        QCOMPARE(dw->getText(), QStringLiteral("Azúcar"));
        QCOMPARE(dw->getItemString(1, "producto"), QStringLiteral("Yerba"));
        QVERIFY(!dw->objectRect(1, "fecha").isEmpty());
        QVERIFY(!dw->objectRect(2, "fecha").isEmpty());
        QVERIFY(dw->objectRect(3, "fecha").isEmpty());
        QCOMPARE(dw->objectText(2, "fecha"), QStringLiteral("02/05/2024"));
    }

    // An answer about positions may have to place the rows first, so it must check for a pending
    // change and not trust the last layout. With 300 rows the test goes well past what fits in the
    // window.
    void rowsAndBandsPlacedWhenAskedAfterAChange()
    {
        // The rows are placed when next drawn or asked, not after each
        // change: asked straight after a change, without a turn of the event
        // loop, every answer already follows it.
        Screen s;
        DataWindow* dw = s.add("dw_cambios", "t_grupos", 400);
        QVERIFY(s.show());
        const QDate mayo(2024, 5, 2), junio(2024, 6, 10);
        for (int i = 1; i <= 300; ++i) {
            const long r = dw->insertRow(0);
            dw->setItem(r, "fecha", i <= 150 ? mayo : junio);
            dw->setItem(r, "producto", QStringLiteral("Producto %1").arg(i));
        }
        const int rowH = layoutToPixels(72, Qt::Vertical);
        // Rows 1 to 150 have the first date, so row 151 opens the second group. It gets a
        // rectangle although it lies far below the visible part.
        QVERIFY(!dw->objectRect(151, "fecha").isEmpty());
        const int below = dw->objectRect(152, "producto").top();
        // A column no group breaks on moves nothing.
        dw->setItem(100, "producto", QStringLiteral("Arroz"));
        QCOMPARE(dw->objectRect(152, "producto").top(), below);
        // A group column does: row 100 begins a group of its own and row
        // 101 another, so two more headers and trailers stand above row 152.
        dw->setItem(100, "fecha", junio);
        QVERIFY(!dw->objectRect(100, "fecha").isEmpty());
        QVERIFY(!dw->objectRect(101, "fecha").isEmpty());
        // The change turns two groups into four: rows 1 to 99, row 100, rows 101 to 150, and 151
        // onwards. Each extra group brings a header of 68 and a trailer of 20.
        const int band = layoutToPixels(68, Qt::Vertical) + layoutToPixels(20, Qt::Vertical);
        QCOMPARE(dw->objectRect(152, "producto").top(), below + 2 * band);
        // The last row, just added, scrolled into view and found by a click.
        const long last = dw->insertRow(0);
        // With the same date the new row joins the last group, so no band comes between it and the
        // row before. The check of one row height below depends on this.
        dw->setItem(last, "fecha", junio);
        dw->setItem(last, "producto", QStringLiteral("Yerba"));
        QCOMPARE(dw->scrollToRow(last), 1);
        const QRect r = dw->objectRect(last, "producto");
        // Rectangles are in the coordinates of surface() and move as it scrolls. They must be
        // asked for again after scrollToRow, and a click has to use the fresh ones.
        QVERIFY(dw->surface()->rect().contains(r));
        QCOMPARE(dw->objectRect(last - 1, "producto").top(), r.top() - rowH);
        QTest::mouseClick(dw->surface(), Qt::LeftButton, {}, dw->objectRect(last - 1, "producto").center());
        QCOMPARE(dw->getRow(), last - 1);
        // Selecting every row but one is one change, drawn as such.
        dw->selectRow(0, true);
        dw->selectRow(5, false);
        QVERIFY(dw->isSelected(1) && !dw->isSelected(5) && dw->isSelected(last));
    }

    // ---- edit styles -----------------------------------------------------------------------------

    void checkBoxToggledByClickAndSpace()
    {
        Screen s;
        DataWindow* dw = s.form();
        QVERIFY(dw);
        QStringList seen;
        dw->itemchanged = [&](long, const QString& column, const QString& data) {
            seen << column + u' ' + data;
            return 0;
        };
        // One click both makes the check box the current column and toggles it. The value is
        // stored at once, with no acceptText, and itemchanged receives the definition's on or off
        // value, 1 or 0, as text.
        clickObject(dw, 1, "sin_cargo");
        QCOMPARE(dw->getItemNumber(1, "sin_cargo"), 1.0);
        QCOMPARE(dw->getColumnName(), QStringLiteral("sin_cargo"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(dw->getItemNumber(1, "sin_cargo"), 0.0);
        QCOMPARE(seen, (QStringList{"sin_cargo 1", "sin_cargo 0"}));
    }

    // The expression shows descuenta_stock where sin_cargo is 1. Row 1 keeps the initial 0 and
    // hides it; row 2 shows it checked, since its initial value is 1.
    void checkBoxVisibleByRowExpression()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        dw->insertRow(0);
        dw->insertRow(0);
        dw->setItem(2, "sin_cargo", 1);
        QVERIFY(s.show());
        // A hidden check box has no check state at all, and the missing value reads as an empty
        // text. Unchecked would read as "0", so the two cases stay apart.
        QCOMPARE(cell(dw, 1, "descuenta_stock", Qt::CheckStateRole), QString());   // hidden on a charged line
        QCOMPARE(cell(dw, 2, "descuenta_stock", Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(dw->objectRect(1, "descuenta_stock").isEmpty());
        clickObject(dw, 2, "descuenta_stock");
        QCOMPARE(dw->getItemNumber(2, "descuenta_stock"), 0.0);
        // The hidden check box of row 1 keeps its own stored value: being hidden affects neither
        // the item nor what a click on another row changes.
        QCOMPARE(dw->getItemNumber(1, "descuenta_stock"), 1.0);
    }

    // Each field treats excess input in its own way, without a message: the limit of 10 cuts
    // fourteen letters to "abcdefghij", and the digit mask drops the "a" of "12a34".
    void editLimitMaskPasswordAndDate()
    {
        Screen s;
        DataWindow* dw = s.form();
        QVERIFY(dw);

        dw->setColumn("comentario");
        QTest::keyClicks(dw->editor(), "abcdefghijklmn");
        QCOMPARE(dw->getText(), QStringLiteral("abcdefghij"));

        dw->setColumn("codigo");
        QTest::keyClicks(dw->editor(), "12a34");
        QCOMPARE(dw->getText(), QStringLiteral("1234"));

        dw->setColumn("contrasenia");
        QTest::keyClicks(dw->editor(), "s3creto");
        QCOMPARE(qobject_cast<QLineEdit*>(dw->editor())->echoMode(), QLineEdit::Password);
        // Going to another column accepts the text of the one left, so the password is stored
        // without a call to acceptText. The item holds the real text, while objectText gives one
        // asterisk for each of its seven characters.
        dw->setColumn("fecha");
        QCOMPARE(dw->getItemString(1, "contrasenia"), QStringLiteral("s3creto"));
        QCOMPARE(dw->objectText(1, "contrasenia"), QStringLiteral("*******"));

        // Only the digits are typed; the mask supplies the slashes. The day comes first: 05032024
        // is 5 March 2024.
        QTest::keyClicks(dw->editor(), "05032024");
        QCOMPARE(dw->acceptText(), 1);
        QCOMPARE(dw->getItemDate(1, "fecha"), QDate(2024, 3, 5));
        QCOMPARE(dw->getText(), QStringLiteral("05/03/2024"));
        qobject_cast<QLineEdit*>(dw->editor())->clear();
        dw->setText(QString());
        QCOMPARE(dw->acceptText(), 1);
        QVERIFY(dw->getItem(1, "fecha").isNull());     // no date is null, never a zero date
    }

    void decimalTypedWithCommaOrPoint_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("comma") << "10,25" << "10.25";
        QTest::newRow("point") << "2.5" << "2.5";
        QTest::newRow("empty is null") << "" << "null";
    }
    void decimalTypedWithCommaOrPoint()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Screen s;
        DataWindow* dw = s.add("dw_ingreso_precio", "t_form");
        dw->insertRow(0);
        // A value is stored beforehand so that the empty case means something: the column must go
        // from 1 to null. On a column still unset the test would pass even if the empty text were
        // ignored.
        dw->setItem(1, "precio", 1);
        dw->setColumn("precio");
        dw->setText(typed);
        QCOMPARE(dw->acceptText(), 1);
        const Value v = dw->getItem(1, "precio");
        QCOMPARE(v.isNull() ? QStringLiteral("null") : v.toDecimal().normalized().toString(), stored);
    }

    // The column stores one value and shows another, and the child store links them: 7 is found
    // there and gives "Arcor". A value without a match, 42, is shown as it is.
    void dropDownChildShowsDisplayAndStoresData()
    {
        Screen s;
        DataWindow* dw = s.add("dw_ingreso_productos", "t_header", 120);
        // The child is a store of its own that code fills and filters directly. A column without a
        // drop-down list, such as producto, has no child and gives null, so the result must be
        // checked before use.
        DataStore* child = dw->getChild("proveedor");
        QVERIFY(child);
        QCOMPARE(dw->getChild("producto"), nullptr);
        for (auto [id, name] : {std::pair{5, "Molinos"}, {7, "Arcor"}, {9, "Ledesma"}}) {
            const long r = child->insertRow(0);
            child->setItem(r, "id", id);
            child->setItem(r, "nombre", QString::fromUtf8(name));
        }
        dw->insertRow(0);
        dw->setItem(1, "proveedor", 7);
        QCOMPARE(dw->objectText(1, "proveedor"), QStringLiteral("Arcor"));
        dw->setItem(1, "proveedor", 42);
        QCOMPARE(dw->objectText(1, "proveedor"), QStringLiteral("42"));   // not in the list: its value
        QVERIFY(s.show());
        QStringList seen;
        dw->itemchanged = [&](long, const QString& column, const QString& data) {
            seen << column + u' ' + data;
            return 0;
        };
        child->setFilter(QStringLiteral("id <> 9"));
        child->filter();
        // Puts the list on Molinos, the first entry, so that a single Down reaches Arcor and the
        // choice is a real change.
        dw->setItem(1, "proveedor", 5);
        dw->setColumn("proveedor");
        auto* cb = qobject_cast<QComboBox*>(dw->editor());
        QVERIFY(cb);
        QCOMPARE(cb->currentText(), QStringLiteral("Molinos"));
        QCOMPARE(cb->findText(QStringLiteral("Ledesma")), -1);   // filtered out of the list
        cb->showPopup();
        // The keys go to the popup's view, which has them while the list is open. Choosing an
        // entry stores it right away, and itemchanged receives the stored value, 7, not the name
        // shown.
        QTest::keyClick(cb->view(), Qt::Key_Down);
        QTest::keyClick(cb->view(), Qt::Key_Return);
        QCOMPARE(seen, QStringList{"proveedor 7"});
        QCOMPARE(dw->getItemNumber(1, "proveedor"), 7.0);
        QCOMPARE(dw->objectText(1, "proveedor"), QStringLiteral("Arcor"));
    }

    // ---- buttons, clicks on objects ---------------------------------------------------------------

    void rowButtonActsOnItsRow()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        for (int i = 1; i <= 3; ++i) {
            const long r = dw->insertRow(0);
            // The prices are 10, 20 and 30, which sum to 60. With row 2 deleted the footer must
            // give 40, and linea 3 moves up to row 2.
            dw->setItem(r, "precio", i * 10);
            dw->setItem(r, "descripcion", QStringLiteral("linea %1").arg(i));
        }
        QVERIFY(s.show());
        QStringList seen;
        dw->buttonclicking = [&](long row, const QString& b) {
            seen << QStringLiteral("clicking %1 %2").arg(row).arg(b);
            // buttonclicking comes first, and 0 lets buttonclicked follow.
            return 0;
        };
        dw->buttonclicked = [&](long row, long, const QString& b) {
            seen << QStringLiteral("clicked %1 %2").arg(row).arg(b);
            // The row is deleted while the control is still in its click processing. Whatever it
            // does after the handler returns must not count on that row being there.
            dw->deleteRow(row);
        };
        QCOMPARE(dw->objectText(0, "compute_1"), QStringLiteral("60,00"));
        clickObject(dw, 2, "b_eliminar");
        QCOMPARE(seen, (QStringList{"clicking 2 b_eliminar", "clicked 2 b_eliminar"}));
        QCOMPARE(dw->rowCount(), 2L);
        QCOMPARE(dw->getItemString(2, "descripcion"), QStringLiteral("linea 3"));
        QCOMPARE(dw->objectText(0, "compute_1"), QStringLiteral("40,00"));   // the footer follows
        QCOMPARE(dw->getRow(), 1L);                                          // a button does not move the row
    }

    // 1 from buttonclicking cancels the button: buttonclicked, where the work would be done, is
    // not raised.
    void buttonClickingOneCancels()
    {
        Screen s;
        DataWindow* dw = s.form();
        QVERIFY(dw);
        bool clickedRaised = false;
        dw->buttonclicking = [&](long, const QString&) { return 1; };
        dw->buttonclicked = [&](long, long, const QString&) { clickedRaised = true; };
        clickObject(dw, 1, "b_aniadir");
        QVERIFY(!clickedRaised);
    }

    // In a form the text objects belong to the detail band, so the click carries row 1 and not 0
    // as in a heading. Row 1 is already current, hence no change events.
    void clickedNamesTextObjects()
    {
        Screen s;
        DataWindow* dw = s.add("dw_ingreso_cliente", "t_form");
        dw->insertRow(0);
        QVERIFY(s.show());
        RowEvents ev(dw);
        clickObject(dw, 1, "t_x");
        QCOMPARE(ev.log, QStringList{"clicked 1 t_x"});
    }

    // Without rows the sum is 0 and not empty. Then 30.75 and 1000 make 1030.75, and replacing the
    // first by 100 gives 1100.
    void footerSumFollowsEdits()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        QCOMPARE(dw->objectText(0, "compute_1"), QStringLiteral("0,00"));
        dw->insertRow(0);
        dw->setItem(1, "precio", Decimal::fromScaled(3075, 2));
        dw->insertRow(0);
        dw->setItem(2, "precio", 1000);
        QCOMPARE(dw->objectText(0, "compute_1"), QStringLiteral("1.030,75"));
        QVERIFY(s.show());
        dw->setFocus();
        // setText goes to the current cell, so row and column are chosen first. The footer is read
        // after acceptText, as typed text counts in no sum until it is stored.
        dw->setRow(1);
        dw->setColumn("precio");
        dw->setText(QStringLiteral("100"));
        dw->acceptText();
        QCOMPARE(dw->objectText(0, "compute_1"), QStringLiteral("1.100,00"));
    }

    // ---- drag and drop ----------------------------------------------------------------------------

    void dragRowOntoAnotherReorders()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items", 300);
        for (int i = 1; i <= 4; ++i) {
            const long r = dw->insertRow(0);
            dw->setItem(r, "descripcion", QStringLiteral("L%1").arg(i));
            dw->setItem(r, "renglon", i);
        }
        QVERIFY(s.show());
        long startRow = 0;
        dw->clicked = [&](int, int, long row, const QString& object) {
            if (row > 0 && object == u"descripcion") {
                // The row is remembered because dragdrop is given just the source control and the
                // row under the mouse. The drag starts from the clicked handler, which runs on the
                // press, so isDragging is true before the button is released.
                startRow = row;
                dw->beginDrag();
            }
        };
        dw->dragdrop = [&](DataWindow* source, long row, const QString&) {
            QCOMPARE(source, dw);
            // Both values are read before either is written; otherwise the second row would get
            // back its own number. L1 goes from 1 to 3 and L3 from 3 to 1, and the sort by renglon
            // gives L3, L2, L1, L4.
            const Value a = dw->getItem(startRow, "renglon"), b = dw->getItem(row, "renglon");
            dw->setItem(startRow, "renglon", b);
            dw->setItem(row, "renglon", a);
            dw->sort();
        };
        const QPoint from = dw->objectRect(1, "descripcion").center();
        const QPoint to = dw->objectRect(3, "descripcion").center();
        QTest::mousePress(dw->surface(), Qt::LeftButton, {}, from);
        QVERIFY(dw->isDragging());
        QTest::mouseMove(dw->surface(), to);
        QTest::mouseRelease(dw->surface(), Qt::LeftButton, {}, to);
        QVERIFY(!dw->isDragging());
        QStringList order;
        for (long r = 1; r <= dw->rowCount(); ++r) order << dw->getItemString(r, "descripcion");
        QCOMPARE(order, (QStringList{"L3", "L2", "L1", "L4"}));

        // A press without a move drops nothing.
        int drops = 0;
        dw->dragdrop = [&](DataWindow*, long, const QString&) { ++drops; };
        // The clicked handler starts a drag here as well. Released at the spot where it was
        // pressed, it raises no dragdrop, so an ordinary click on a line does not reorder it.
        QTest::mouseClick(dw->surface(), Qt::LeftButton, {}, from);
        QCOMPARE(drops, 0);
    }

    // ---- describe and modify ------------------------------------------------------------------------

    void describeAnswers_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("answer");
        QTest::newRow("column count") << "datawindow.column.count" << "8";
        QTest::newRow("coltype decimal") << "precio.coltype" << "decimal(2)";
        QTest::newRow("coltype number") << "cantidad.coltype" << "number";
        QTest::newRow("coltype char") << "codigo.coltype" << "char(5)";
        // "#n" counts from 1 in the order of the definition's columns. #3 is comentario although
        // sin_cargo is placed and tabbed before it. A number or name that does not exist gives
        // "!", not an empty text.
        QTest::newRow("height by number") << "#1.height" << "68";
        QTest::newRow("name by number") << "#3.name" << "comentario";
        QTest::newRow("no column 0") << "#0.height" << "!";
        QTest::newRow("unknown") << "nada.height" << "!";
        QTest::newRow("protect") << "precio.protect" << "0";
        // The expression is worked out on the row given after it: cantidad is 3 in row 1, so the
        // answer is the text "6".
        QTest::newRow("evaluate") << "evaluate('cantidad * 2', 1)" << "6";
    }
    void describeAnswers()
    {
        QFETCH(QString, property);
        QFETCH(QString, answer);
        Screen s;
        DataWindow* dw = s.add("dw_ingreso_precio", "t_form");
        dw->insertRow(0);
        dw->setItem(1, "cantidad", 3);
        QCOMPARE(dw->describe(property), answer);
    }

    void describeOtherColumnTypes_data()
    {
        QTest::addColumn<QString>("dataObject");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("answer");
        // id has no object in t_lista, yet its type can be described: coltype belongs to the data
        // column and not to something drawn.
        QTest::newRow("long") << "t_lista" << "id.coltype" << "long";
        QTest::newRow("long by number") << "t_lista" << "#1.coltype" << "long";
        QTest::newRow("char(8)") << "t_header" << "producto.coltype" << "char(8)";
        QTest::newRow("name by number") << "t_header" << "#2.name" << "producto";
        QTest::newRow("column count") << "t_header" << "datawindow.column.count" << "2";
        QTest::newRow("height of a list column") << "t_lista" << "nombre.height" << "72";
        QTest::newRow("column past the last") << "t_header" << "#3.name" << "!";
    }
    void describeOtherColumnTypes()
    {
        QFETCH(QString, dataObject);
        QFETCH(QString, property);
        QFETCH(QString, answer);
        Screen s;
        DataWindow* dw = s.add("dw_1", dataObject);
        QCOMPARE(dw->describe(property), answer);
    }

    // One modify text can hold several settings, separated by blanks. An empty result means that
    // all were taken; otherwise it is the message of what went wrong, so callers must compare with
    // empty and not with 1.
    void modifyProtectAndColours()
    {
        Screen s;
        DataWindow* dw = s.add("dw_ingreso_precio", "t_form");
        dw->insertRow(0);
        QCOMPARE(dw->modify("precio.protect=1 precio.background.color='0' precio.color='16777215'"), QString());
        QCOMPARE(dw->describe("precio.protect"), QStringLiteral("1"));
        QCOMPARE(dw->describe("precio.color"), QStringLiteral("16777215"));
        QCOMPARE(dw->setColumn("precio"), -1);          // protected: takes no typing
        dw->setColumn("cantidad");
        dw->sendTab();
        // From cantidad the next tab number is that of precio, 20. Protected, it is skipped and
        // 30, sin_cargo, is reached.
        QCOMPARE(dw->getColumnName(), QStringLiteral("sin_cargo"));   // Tab passes it by
        dw->setItem(1, "precio", 5);                                  // code still sets it
        QCOMPARE(dw->getItemNumber(1, "precio"), 5.0);
        QVERIFY(dw->modify("precio.nada=1").startsWith(u"Propiedad desconocida"));
    }

    // A click on a protected price: the current column stays on the quantity,
    // and what is typed next (digits, Backspace) changes no cell and reaches
    // no key handler, until the user or the code picks a cell again.
    void clickOnProtectedCellHoldsTheTyping_data()
    {
        // The first value picks the way out of the held state and is compared by name in the test,
        // where anything other than the first three means Tab. The quantity ends at 5 where the
        // way out leads back to cantidad and a 5 is typed, and stays at 2 where Tab leads to the
        // check box.
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("column");
        QTest::addColumn<double>("quantity");
        QTest::newRow("click on the quantity") << "click" << "cantidad" << 5.0;
        QTest::newRow("column set by code") << "setColumn" << "cantidad" << 5.0;
        QTest::newRow("focus away and back") << "focus" << "cantidad" << 5.0;
        QTest::newRow("Tab") << "tab" << "sin_cargo" << 2.0;
    }
    void clickOnProtectedCellHoldsTheTyping()
    {
        QFETCH(QString, release);
        QFETCH(QString, column);
        QFETCH(double, quantity);
        Screen s;
        auto* other = new QLineEdit(&s.window);
        s.box->addWidget(other);
        DataWindow* dw = s.form(2);
        QVERIFY(dw);
        QCOMPARE(dw->modify("precio.protect=1"), QString());
        dw->setItem(1, "precio", 10);
        int keys = 0;
        dw->ue_tecla = [&](int, int) {
            ++keys;
            return 0;
        };
        QCOMPARE(dw->getColumnName(), QStringLiteral("cantidad"));
        clickObject(dw, 1, "precio");
        QCOMPARE(dw->getColumnName(), QStringLiteral("cantidad"));
        // The focus stays inside the control after the click on the protected cell, so the keys
        // that follow do arrive there. The test would prove nothing if they went to another
        // widget.
        QVERIFY(dw->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), "7");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        // ue_tecla is not called while typing is held. A handler like the one that clears a number
        // on Backspace would otherwise empty the quantity although the user had clicked the price.
        QCOMPARE(keys, 0);
        // 1 means that nothing is waiting and nothing was refused. Reading both items afterwards
        // shows that the 7, the Backspace and the Delete left no trace.
        QCOMPARE(dw->acceptText(), 1);
        QCOMPARE(dw->getItemNumber(1, "cantidad"), 2.0);
        QCOMPARE(dw->getItemNumber(1, "precio"), 10.0);
        QCOMPARE(dw->getColumnName(), QStringLiteral("cantidad"));

        if (release == u"click") {
            clickObject(dw, 1, "cantidad");
        } else if (release == u"setColumn") {
            QCOMPARE(dw->setColumn("cantidad"), 1);
        } else if (release == u"focus") {
            other->setFocus();
            dw->setFocus();
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(dw->getColumnName(), column);
        if (column == u"cantidad") {
            auto* le = qobject_cast<QLineEdit*>(dw->editor());
            QVERIFY(le);
            // Picking the cell again must bring back both the editor and the focus; with just one
            // of them the next key would still be lost.
            QCOMPARE(QApplication::focusWidget(), le);
            le->selectAll();
            QTest::keyClicks(le, "5");
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);   // typing reaches the check box
            QCOMPARE(dw->getItemNumber(1, "sin_cargo"), 1.0);
        }
        QCOMPARE(dw->acceptText(), 1);
        QCOMPARE(dw->getItemNumber(1, "cantidad"), quantity);
        QCOMPARE(dw->getItemNumber(1, "precio"), 10.0);
    }

    // In a grid: a click on a column of another row that takes no typing
    // makes that row current with the column as it was, and typing changes
    // nothing; an arrow key moves on and typing works again.
    void clickOnDisplayColumnOfAGridHoldsTheTyping()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        dw->insertRow(0);
        dw->insertRow(0);
        dw->setItem(1, "precio", 4);
        dw->setItem(2, "precio", 6);
        QVERIFY(s.show());
        dw->setFocus();
        testsupport::settle();
        QCOMPARE(dw->getColumnName(), QStringLiteral("precio"));
        // cantidad has no tab number in this grid and takes no typing. The click moves the row to
        // 2 but leaves precio as the column, in a row whose price the user did not point at; that
        // is why the 9 must not reach it.
        clickObject(dw, 2, "cantidad");
        QCOMPARE(dw->getRow(), 2L);
        QCOMPARE(dw->getColumnName(), QStringLiteral("precio"));
        QTest::keyClicks(QApplication::focusWidget(), "9");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);   // no caret to move: nothing
        QCOMPARE(dw->getRow(), 2L);
        QCOMPARE(dw->acceptText(), 1);
        QCOMPARE(dw->getItemNumber(2, "precio"), 6.0);
        // Up leaves the held state and goes to row 1. From there the 9 replaces the 4, while the 6
        // of row 2 is untouched.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(dw->getRow(), 1L);
        auto* le = qobject_cast<QLineEdit*>(dw->editor());
        QVERIFY(le);
        le->selectAll();
        QTest::keyClicks(le, "9");
        QCOMPARE(dw->acceptText(), 1);
        QCOMPARE(dw->getItemNumber(1, "precio"), 9.0);
        QCOMPARE(dw->getItemNumber(2, "precio"), 6.0);
    }

    // A column hidden by modify has an empty rectangle, as one hidden by its own expression does,
    // so the same test tells whether an object can be clicked. The property is read back as text.
    void modifyVisibleHidesGridColumn()
    {
        Screen s;
        DataWindow* dw = s.add("dw_items", "t_items");
        dw->insertRow(0);
        QVERIFY(s.show());
        QVERIFY(!dw->objectRect(1, "descripcion").isEmpty());
        QCOMPARE(dw->modify("descripcion.visible=0"), QString());
        QVERIFY(dw->objectRect(1, "descripcion").isEmpty());
        QCOMPARE(dw->describe("descripcion.visible"), QStringLiteral("0"));
    }

    // ---- focus, handler errors, clipboard ------------------------------------------------------------

    void getFocusOnceWhenEntering()
    {
        Screen s;
        auto* other = new QLineEdit(&s.window);
        s.box->addWidget(other);
        DataWindow* dw = s.form();
        QVERIFY(dw);
        // The focus is moved out before the handlers are set, so the counts start at zero from
        // outside the control.
        other->setFocus();
        int gets = 0, loses = 0;
        dw->getfocus = [&] { ++gets; };
        dw->losefocus = [&] { ++loses; };
        dw->setFocus();
        dw->sendTab();              // moves between its own columns: no focus events
        dw->setColumn("comentario");
        QCOMPARE(gets, 1);
        other->setFocus();
        QCOMPARE(loses, 1);
    }

    // Setting another data object replaces the rows and the model's columns while the control
    // holds the focus. Any inner widget replaced on the way must not surface as losefocus and
    // getfocus, or a form would run its leaving code without the user having left.
    void changingDataObjectKeepsTheFocus()
    {
        Screen s;
        auto* other = new QLineEdit(&s.window);
        s.box->addWidget(other);
        DataWindow* dw = s.add("dw_productos", "t_lista");
        fillList(dw, {"A"});
        QVERIFY(s.show());
        dw->setFocus();
        int events = 0;
        dw->getfocus = [&] { ++events; };
        dw->losefocus = [&] { ++events; };
        QVERIFY(dw->setDataObject("t_items"));
        QCOMPARE(dw->rowCount(), 0L);
        QCOMPARE(dw->model()->columnCount(), 5);
        QVERIFY(dw->hasFocus());
        QCOMPARE(events, 0);
        // A control destroyed while it has the focus raises nothing more.
        dw->losefocus = [&] { QFAIL("losefocus raised by a control being destroyed"); };
        // Deleting a child widget takes it out of its parent, so the window does not delete it
        // again when the Screen goes.
        delete dw;
    }

    // The same grid data object set again starts afresh as a new one would:
    // no rows, the definition's column widths and visibility, at the top.
    void settingTheSameGridAgainStartsAfresh()
    {
        Screen s;
        DataWindow* dw = s.add("dw_productos", "t_items");
        // A second control that nothing is done to gives the expected widths, visibility and
        // positions, so no pixel values have to be written into the test.
        DataWindow* fresh = s.add("dw_fresco", "t_items");
        for (int i = 0; i < 40; ++i) dw->insertRow(0);
        QVERIFY(s.show());
        auto* table = dw->findChild<QTableView*>();
        QVERIFY(table);
        const int width = table->columnWidth(0);
        table->setColumnWidth(0, width + 37);             // the user widened the column
        // Width, hidden column and scroll position are each moved away from their start, and the
        // scroll bar is checked to be above 0. Without that the comparisons further down could
        // pass with nothing having been reset.
        QCOMPARE(dw->modify("descripcion.visible=0"), QString());
        QVERIFY(dw->scrollToRow(40) >= 0);
        QVERIFY(table->verticalScrollBar()->value() > 0);

        QVERIFY(dw->setDataObject("t_items"));
        QCOMPARE(dw->rowCount(), 0L);
        QCOMPARE(dw->getRow(), 0L);
        QCOMPARE(dw->describe("descripcion.visible"), fresh->describe("descripcion.visible"));
        // The table is looked up again, because the one found before belongs to the time before
        // the data object was set.
        table = dw->findChild<QTableView*>();
        auto* freshTable = fresh->findChild<QTableView*>();
        QCOMPARE(dw->model()->columnCount(), fresh->model()->columnCount());
        for (int c = 0; c < dw->model()->columnCount(); ++c) {
            QCOMPARE(table->columnWidth(c), freshTable->columnWidth(c));
            QCOMPARE(table->isColumnHidden(c), freshTable->isColumnHidden(c));
        }
        QCOMPARE(table->verticalScrollBar()->value(), 0);
        QCOMPARE(table->horizontalScrollBar()->value(), 0);
        // And it takes rows as the fresh one does.
        for (DataWindow* d : {dw, fresh}) {
            d->insertRow(0);
            d->setItem(1, "descripcion", QStringLiteral("Yerba"));
        }
        QCOMPARE(dw->getRow(), fresh->getRow());
        QCOMPARE(cell(dw, 1, "descripcion"), QStringLiteral("Yerba"));
        // Equal rectangles for the first cell mean that heading, scroll position and column width
        // agree together after a row is added.
        QCOMPARE(table->visualRect(dw->model()->index(0, 0)), freshTable->visualRect(fresh->model()->index(0, 0)));
    }

    // An exception does not leave the event: it goes to the system error handler and the event
    // counts as having returned its default, which allows the change. setRow therefore succeeds
    // although the handler failed.
    void exceptionInHandlerReachesSystemError()
    {
        QStringList errors;
        setSystemErrorHandler([&](const QString& what) { errors << what; });
        Screen s;
        DataWindow* dw = s.add("dw_cliente", "t_lista");
        fillList(dw, {"A", "B"});
        dw->rowfocuschanging = [](long, long) -> int { throw RuntimeError(QStringLiteral("objeto nulo")); };
        QCOMPARE(dw->setRow(2), 1);      // the event gives its default: the change goes on
        QCOMPARE(errors, QStringList{"objeto nulo"});
        // The handler is global and refers to the local list, so it is taken off once the checks
        // are done.
        setSystemErrorHandler(nullptr);
    }

    void errorInFocusEventsRaisedByAFocusMoveOfCode()
    {
        // A handler moves the focus out of the control while a typed value
        // waits: itemchanged (and losefocus) run on their own; an error in
        // them is reported once and the handler that moved the focus goes on.
        QStringList errors;
        setSystemErrorHandler([&](const QString& what) { errors << what; });
        // The text field beside the control is where the focus goes. Leaving the control accepts
        // the waiting "nota", and that acceptance raises the itemchanged that throws.
        Screen s;
        auto* other = new QLineEdit(&s.window);
        s.box->addWidget(other);
        DataWindow* dw = s.form();
        QVERIFY(dw);
        dw->setColumn("comentario");
        QTest::keyClicks(dw->editor(), QStringLiteral("nota"));
        dw->itemchanged = [](long, const QString&, const QString&) -> int { throw RuntimeError(QStringLiteral("objeto nulo")); };
        bool resumed = false;
        // runHandler gives true when the code inside it ended without an error of its own. The
        // exception of itemchanged stays within that event, so the line after setFocus still runs
        // and the error is reported once, not a second time for the outer handler.
        QVERIFY(runHandler([&] {
            other->setFocus();
            resumed = true;
        }));
        setSystemErrorHandler(nullptr);
        QVERIFY(resumed);
        QCOMPARE(errors, QStringList{"objeto nulo"});
        // The failing itemchanged does not hold the focus back: it is on the other field in the
        // end.
        QVERIFY(other->hasFocus());
    }

    // Fields are separated by tabs and lines by CR LF, and they fill the columns in the
    // definition's order, id, nombre, ganancia, although the list shows only nombre. The result is
    // the number of rows added, or a negative number when nothing was imported.
    void importClipboardIntoRows()
    {
        Screen s;
        DataWindow* dw = s.add("dw_cliente", "t_lista");
        // A block with its heading row, as a spreadsheet copies it; start row 2
        // skips the heading.
        setClipboardText(QStringLiteral("Id\tNombre\tGanancia\r\n1\tANA\t10\r\n2\tBETO\t12,5\r\n"));
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboardText());
        QCOMPARE(dw->importClipboard(2), 2L);
        QCOMPARE(dw->rowCount(), 2L);
        QCOMPARE(cell(dw, 2, "nombre"), QStringLiteral("BETO"));
        // The "12,5" of the text is read with a decimal comma: 125 scaled by 1 is 12.5.
        QCOMPARE(dw->getItemDecimal(2, "ganancia"), Decimal::fromScaled(125, 1));
        QCOMPARE(dw->getRow(), 1L);
        // The heading itself is no number: invalid input, and no row is added.
        QCOMPARE(dw->importClipboard(1), -4L);
        // "Id" does not fit the long column in the first line. The two good lines after it are not
        // added either, so a failed import leaves the rows as they were.
        QCOMPARE(dw->rowCount(), 2L);
        // The empty text empties the clipboard: nothing to import.
        setClipboardText(QString());
        QCOMPARE(clipboardText(), QString());
        QCOMPARE(dw->importClipboard(), -1L);
        QCOMPARE(dw->rowCount(), 2L);
    }
};

// QTEST_MAIN creates a full QApplication, which widgets, focus and the clipboard need. The class
// is declared in a source file and uses Q_OBJECT, so the code that moc generates for it is
// included right after.
QTEST_MAIN(TestDataWindow)
#include "tst_datawindow.moc"
