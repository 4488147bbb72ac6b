// The DataWindow control over the real server: the row events of a
// retrieve, the database-error event and the layer's own box, a drop-down
// child read through the control's transaction, and a save that includes
// the text still being typed.

#include "runtime/data/dataobject.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/messagebox.h"
#include "tests/support/testdb.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace rt;
using testsupport::TestDatabase;

// Runs DataWindow controls against tables in a scratch database and checks their events, message
// boxes, shown texts and saved rows. The setup creates the tables, connects one transaction and
// loads three data object definitions; each test then builds its own control, binds a definition,
// hands it that transaction and retrieves. Rows are inserted once and not restored between tests,
// so what the save test commits to client 2 stays in the table.
class TestDataWindowDb : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;
    // The one connection every control here reads and writes through. Declared after db, it is
    // destroyed before it.
    Transaction t;

private Q_SLOTS:
    // Qt Test runs this once before the tests, and a failure here keeps all of them from running.
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        test::setUnattended(true);
        db = std::make_unique<TestDatabase>(QStringLiteral("datawindow_db"));
        QVERIFY(db->isValid());
        // Client 1 points to town 2 (Funes) and client 2 to town 1 (Rosario). Client 3 points to
        // town 9, which has no row, to exercise a value missing from the drop-down list.
        QVERIFY(db->exec(QStringLiteral(
            "CREATE TABLE tw_cliente (id INT PRIMARY KEY, nombre VARCHAR(40), localidad INT, clave VARCHAR(50));"
            "CREATE TABLE tw_localidad (id INT PRIMARY KEY, nombre VARCHAR(60));"
            "INSERT INTO tw_localidad VALUES (1, 'Rosario'), (2, 'Funes');"
            "INSERT INTO tw_cliente VALUES (1, 'ANA', 2, 'a'), (2, 'BETO', 1, 'b'), (3, 'CARLA', 9, 'c');")));
        QVERIFY(db->connect(t));
        // One by one: the grid names the drop-down list, which must load first.
        QStringList errors = DataObjects::loadFromJson(R"json({
          "name": "tw_dddw_localidades",
          "query": "SELECT id, nombre FROM tw_localidad",
          "columns": [{"name": "id", "type": "long"}, {"name": "nombre", "type": "char(60)"}],
          "objects": [{"kind": "column", "name": "nombre", "width": 600, "height": 64}]
        })json");
        // The id is a key column with no object to show it, so the visible columns are nombre,
        // localidad and clave.
        errors += DataObjects::loadFromJson(R"json({
          "name": "tw_clientes", "style": "grid",
          "query": "SELECT id, nombre, localidad, clave FROM tw_cliente ORDER BY id",
          "columns": [
            {"name": "id", "type": "long", "dbname": "tw_cliente.id", "key": true},
            {"name": "nombre", "type": "char(40)", "dbname": "tw_cliente.nombre", "update": true},
            {"name": "localidad", "type": "long", "dbname": "tw_cliente.localidad", "update": true},
            {"name": "clave", "type": "char(50)", "dbname": "tw_cliente.clave", "update": true}
          ],
          "update": {"table": "tw_cliente"},
          "bands": {"header": 64, "detail": 72},
          "objects": [
            {"kind": "column", "name": "nombre", "header": "Razón Social", "x": 0, "width": 517, "height": 72, "tab": 10},
            {"kind": "column", "name": "localidad", "header": "Localidad", "x": 521, "width": 489, "height": 72, "tab": 20,
             "edit": {"style": "dddw", "dddw": "tw_dddw_localidades", "display": "nombre", "data": "id"}},
            {"kind": "column", "name": "clave", "header": "Contraseña", "x": 1014, "width": 338, "height": 72, "tab": 30,
             "edit": {"style": "password"}}
          ]
        })json");
        // No statement creates tw_no_existe. The definition itself loads without errors, and the
        // failure comes only when a control retrieves it.
        errors += DataObjects::loadFromJson(R"json({
          "name": "tw_roto",
          "query": "SELECT id FROM tw_no_existe",
          "columns": [{"name": "id", "type": "long"}],
          "objects": [{"kind": "column", "name": "id", "width": 200, "height": 64}]
        })json");
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }

    void init()
    {
        // Qt Test calls this before each test and each data row, so box counts start from zero.
        test::clearShownBoxes();
    }

    void retrieveRaisesRowFocusChangedWithFirstRow()
    {
        DataWindow dw(nullptr, QStringLiteral("dw_clientes"));
        dw.setDataObject("tw_clientes");
        dw.setTransObject(&t);
        QStringList log;
        // Registered to prove a negative: the expected log holds no "changing", so a retrieve must
        // not raise this event.
        dw.rowfocuschanging = [&](long, long) {
            log << QStringLiteral("changing");
            return 0;
        };
        // An empty row would be logged as -1, which keeps it distinct from a real row number.
        dw.rowfocuschanged = [&](std::optional<long> r) { log << QStringLiteral("changed %1").arg(r.value_or(-1)); };
        dw.retrieveend = [&](long rows) { log << QStringLiteral("end %1").arg(rows); };
        QCOMPARE(dw.retrieve(), 3L);
        QCOMPARE(log, (QStringList{"end 3", "changed 1"}));
        QCOMPARE(dw.getRow(), 1L);
        // The drop-down list was read through the control's transaction.
        QCOMPARE(dw.getChild("localidad")->rowCount(), 2L);
        // Row 1 stores localidad 2, and the list turns that id into its nombre.
        QCOMPARE(dw.objectText(1, "localidad"), QStringLiteral("Funes"));
        QCOMPARE(dw.objectText(3, "localidad"), QStringLiteral("9"));   // no such town: the value
        QCOMPARE(dw.objectText(1, "clave"), QStringLiteral("*"));
        // The model shows the mask only, for display and for edit alike.
        QAbstractItemModel* m = dw.model();
        // Model indexes count from 0 while the control's rows count from 1: (0, 2) is the clave of
        // row 1, whose stored value is "a".
        QCOMPARE(m->data(m->index(0, 2), Qt::EditRole).toString(), QStringLiteral("*"));
    }

    void databaseErrorEventAndLayerBox_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("boxes");
        // Here -1 is not a return value of the event but the mark for leaving dberror unset.
        QTest::newRow("no handler: the layer's box") << -1 << 1;
        QTest::newRow("0: the layer's box") << 0 << 1;
        QTest::newRow("1 suppresses it") << 1 << 0;
    }
    void databaseErrorEventAndLayerBox()
    {
        QFETCH(int, result);
        QFETCH(int, boxes);
        DataWindow dw(nullptr, QStringLiteral("dw_roto"));
        dw.setDataObject("tw_roto");
        dw.setTransObject(&t);
        int code = 0;
        if (result >= 0)
            dw.dberror = [&](const DbError& e) {
                code = e.code;
                return result;
            };
        // The handler's result decides only about the box; the retrieve fails with -1 in all three
        // cases.
        QCOMPARE(dw.retrieve(), -1L);
        if (result >= 0) QCOMPARE(code, 1146);   // no such table
        QCOMPARE(test::shownBoxes().size(), boxes);
        if (boxes) QVERIFY(test::shownBoxes().first().text.contains(u"1146"));
    }

    void retryInsideDatabaseErrorRaisesOneRowChange()
    {
        // A handler that repairs the cause and reads again, as the windows
        // do after a lost connection: the list ends on its first row, with
        // one row change.
        DataWindow dw(nullptr, QStringLiteral("dw_clientes"));
        dw.setDataObject("tw_clientes");
        dw.setTransObject(&t);
        // MySQL keeps a metadata lock on a table read inside an open transaction, and RENAME TABLE
        // waits until that transaction ends.
        QCOMPARE(t.rollback(), 0);   // no read of this connection holds the table
        QVERIFY(db->exec(QStringLiteral("RENAME TABLE tw_cliente TO tw_cliente_x")));
        QStringList log;
        dw.rowfocuschanged = [&](std::optional<long> r) { log << QStringLiteral("changed %1").arg(r.value_or(-1)); };
        // The nested retrieve runs while the outer one is still failing. Renaming the table back
        // lets it succeed, and also leaves the table in place for the next test.
        dw.dberror = [&](const DbError&) {
            db->exec(QStringLiteral("RENAME TABLE tw_cliente_x TO tw_cliente"));
            dw.retrieve();
            return 1;
        };
        // The outer call still reports its own failure, yet the three rows loaded by the nested
        // retrieve must survive it.
        QCOMPARE(dw.retrieve(), -1L);
        QCOMPARE(dw.rowCount(), 3L);
        QCOMPARE(log, QStringList{"changed 1"});
    }

    void saveIncludesTextStillBeingTyped()
    {
        QWidget window;
        auto* box = new QVBoxLayout(&window);
        // The window owns the control as its parent and deletes it when the test returns.
        auto* dw = new DataWindow(&window, QStringLiteral("dw_clientes"));
        box->addWidget(dw);
        dw->setDataObject("tw_clientes");
        dw->setTransObject(&t);
        QCOMPARE(dw->retrieve(), 3L);
        window.resize(700, 300);
        window.show();
        window.activateWindow();
        // Widgets receive keyboard focus only in an active window, so the click and the typing
        // below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        dw->setFocus();
        // Clicking the cell's centre moves to row 2 and opens the editor of clave there.
        QTest::mouseClick(dw->surface(), Qt::LeftButton, {}, dw->objectRect(2, "clave").center());
        QCOMPARE(dw->getColumnName(), QStringLiteral("clave"));
        auto* le = qobject_cast<QLineEdit*>(dw->editor());
        QVERIFY(le);
        QCOMPARE(le->echoMode(), QLineEdit::Password);
        le->selectAll();
        // The semicolon belongs to the value and must reach the table unchanged, not act as a
        // statement separator.
        QTest::keyClicks(le, "nueva;clave");
        // No acceptText comes first and the focus stays in the editor, so the update itself has to
        // take in the typed text.
        const int saved = dw->update();
        QVERIFY2(saved == 1, qPrintable(test::shownBoxes().isEmpty() ? QString() : test::shownBoxes().last().text));
        QCOMPARE(t.commit(), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT clave FROM tw_cliente WHERE id = 2")), QStringLiteral("nueva;clave"));
        // Choosing a town in the drop-down stores its id.
        dw->setColumn("localidad");
        // The current column has changed, so the editor is fetched again; this one is a combo box.
        auto* cb = qobject_cast<QComboBox*>(dw->editor());
        QVERIFY(cb);
        QCOMPARE(cb->currentText(), QStringLiteral("Rosario"));
        cb->showPopup();
        // The list opens on Rosario (id 1), so one Down reaches Funes (id 2) and Return picks it.
        QTest::keyClick(cb->view(), Qt::Key_Down);
        QTest::keyClick(cb->view(), Qt::Key_Return);
        // The choice is in the row at once, as the id and not the town's name, before any update.
        QCOMPARE(dw->getItemNumber(2, "localidad"), 2.0);
        QCOMPARE(dw->update(), 1);
        QCOMPARE(t.commit(), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT localidad FROM tw_cliente WHERE id = 2")), QStringLiteral("2"));
    }
};

// Creates the QApplication that widgets need and runs the private slots in their declared order.
QTEST_MAIN(TestDataWindowDb)
#include "tst_datawindow_db.moc"
