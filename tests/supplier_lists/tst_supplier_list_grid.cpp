// The supplier price-list window against the real server, up to its import
// and save: the grid as read, the row highlight under plain, Control and
// Shift clicks, linking a line to a product through the pick list, the
// filter header and the delete mark.
#include "app/w_barra_progreso.h"
#include "picklists/w_buscar_producto.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "supplier_lists/w_productos_proveedor.h"
#include "tests/supplier_lists/suplist_fixture.h"
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace testsupport;
using rt::Value;

namespace {

// The rows as "description/product" (product empty without a link).
QStringList gridRows(rt::DataWindow* dw)
{
    // An unlinked line has a null product, which must read as empty text here: "Fideos/" ends at
    // the slash, while a linked row gives "Yerba/104". Row numbers start at 1.
    QStringList out;
    for (long r = 1; r <= dw->rowCount(); ++r)
        out << dw->getItemString(r, "descripcion") + "/" + dw->getItemString(r, "idproducto");
    return out;
}

// getSelectedRow(r) gives the next highlighted row after r and 0 when there are no more, so the
// walk starts from 0 and comes out in ascending order. With rows 4 and 7 highlighted it yields 4,
// then 7, then stops.
QList<long> selectedRows(rt::DataWindow* dw)
{
    QList<long> out;
    for (long r = dw->getSelectedRow(0); r > 0; r = dw->getSelectedRow(r)) out << r;
    return out;
}

// Both ends are included: range(4, 9) gives six rows, and a `from` above `to` gives an empty list.
QList<long> range(long from, long to)
{
    QList<long> out;
    for (long r = from; r <= to; ++r) out << r;
    return out;
}

} // namespace

// The database and the frame are shared by the whole run, while the window is opened anew for each
// test and each data row, so a filter, a highlight or an unsaved edit does not reach the next one.
// The rows are inserted once: a test that wrote to the database would change what later tests
// read.
class TestSupplierListGrid : public QObject {
    Q_OBJECT
private:
    // Owned by the test object, so it goes only after cleanupTestCase has closed the connection.
    std::unique_ptr<testsupport::TestDatabase> db_;
    // The frame and the window are held by QPointer, which does not own them and turns null once
    // they are deleted.
    QPointer<rt::Frame> frame_;
    QPointer<w_productos_proveedor> w_;

    // The description is compared first, so `nth` counts down on matching rows only: rowOf("Aceite
    // girasol", 2) goes from 2 to 1 on row 1 and to 0 on row 2, and returns 2. Returns 0 when
    // there is no such row. The number holds only for the filter in force at the time of the call.
    long rowOf(const QString& descripcion, int nth = 1)
    {
        for (long r = 1; r <= w_->dw_productos->rowCount(); ++r)
            if (w_->dw_productos->getItemString(r, "descripcion") == descripcion && --nth == 0) return r;
        return 0;
    }
    // The modifiers travel with the mouse event only. The window's ii_tecla follows key presses,
    // so a Control or Shift click also needs the key pressed before and released after, as
    // clicksHighlightRows does.
    void clickRow(long row, Qt::KeyboardModifiers mods = {})
    {
        clickObject(w_->dw_productos, row, "descripcion", mods);
    }
    // Answers the next product pick list: the product whose description is
    // `choose` is accepted, "" cancels. Records whether a pick list opened.
    void answerPickList(const QString& choose, bool* opened)
    {
        *opened = false;
        // The pick list is modal, so the code that opens it does not return until it closes; the
        // answer has to come from a timer that fires in the dialog's own event loop. Call this
        // before the key or click that opens the list. `opened` is written when the timer fires,
        // so it must still be alive then: callers run settle() before reading it.
        QTimer::singleShot(0, this, [this, choose, opened] {
            QWidget* m = QApplication::activeModalWidget();
            auto* dlg = m ? m->findChild<w_buscar_producto*>() : nullptr;
            // Without a pick list on screen nothing is clicked and `opened` stays false, which is
            // how a test proves that a key opened nothing.
            if (!dlg) return;
            *opened = true;
            if (choose.isEmpty()) {
                QTest::mouseClick(dlg->pb_cancelar, Qt::LeftButton);
                return;
            }
            // `choose` must be the description of a listed product: the loop only moves the
            // current row, and the button below is clicked whichever row is current.
            for (long r = 1; r <= dlg->dw_producto->rowCount(); ++r)
                if (dlg->dw_producto->getItemString(r, "descripcion") == choose) dlg->dw_producto->setRow(r);
            QTest::mouseClick(dlg->pb_2, Qt::LeftButton);
        });
    }
    // Goes through the real editor key by key, so the filter is built by the same path as a user's
    // typing, unlike chooseInHeader, which calls the handler itself.
    void typeHeaderText(const QString& text)
    {
        rt::DataWindow* h = w_->dw_ingreso_productos;
        h->setFocus();
        h->setColumn("producto");
        auto* le = qobject_cast<QLineEdit*>(h->editor());
        // A failed QVERIFY leaves only this helper; the calling test is marked as failed but runs
        // on.
        QVERIFY(le);
        // Text left from an earlier entry is replaced, not added to. With an empty `text` the
        // Backspace is the only key sent.
        le->selectAll();
        QTest::keyClick(le, Qt::Key_Backspace);
        QTest::keyClicks(le, text);
    }
    // A choice in a header column as the layer delivers it: the text being
    // typed is accepted (the focus leaves the box), then the item takes the
    // value and itemchanged is raised with its text.
    void chooseInHeader(const QString& column, const Value& v)
    {
        rt::DataWindow* h = w_->dw_ingreso_productos;
        // Text still in the editor must reach the row first, or the supplier and tick handlers
        // would build their filter without it.
        h->acceptText();
        const QString text = v.isNull() ? QString() : v.toString();
        // The handler runs before setItem, so it sees the new value only in its text argument
        // while the row still holds the old one. A null value is passed as empty text. Any result
        // but 0 fails the check.
        QCOMPARE(h->itemchanged(1, column, text), 0);
        h->setItem(1, column, v);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Only the base rows are loaded; the import's suppliers and products in kImportSql are not
        // part of the counts expected below.
        db_ = startWindowTests("supplier_list_grid", {suplistfixture::kSql}, Connect::Now);
        QVERIFY(db_);
        frame_ = openTestFrame({1700, 900});
        QVERIFY(frame_);
    }

    // Runs before each data row as well as each plain test. The seams are reset before the window
    // opens, so that opening it already starts from a known state.
    void init()
    {
        resetSeams();
        w_ = openSheet(new w_productos_proveedor);
    }

    void cleanup()
    {
        closeSheet(w_);
    }

    // The frame closes while the connection is still up, and only then is the connection dropped.
    void cleanupTestCase()
    {
        closeFrame(frame_);
        rt::sqlca().disconnect();
    }

    // ---- the grid as read ----------------------------------------------------------------

    void gridListsEveryActiveLinePerLinkByDescription()
    {
        QVERIFY(!w_barra_progreso::instance());
        QVERIFY(w_->isEnabled());
        QCOMPARE(w_->windowTitle(), QStringLiteral("Lista de productos de proveedores"));
        QCOMPARE(gridRows(w_->dw_productos),
                 (QStringList{"Aceite girasol/101", "Aceite girasol/102", "Arroz largo/103", "Fideos/", "Galletitas/",
                              "Harina/", "Lentejas/", "Mate/", "Sal/", "Vinagre/", "Yerba/104"}));
        rt::DataWindow* dw = w_->dw_productos;
        // A line with two links: two rows, each counting 2 links.
        QCOMPARE(dw->getItemNumber(1, "pp"), 2.0);
        QCOMPARE(dw->getItemNumber(2, "pp"), 2.0);
        // A line without links still gets its row, with a count of 0 and not null.
        QCOMPARE(dw->getItemNumber(rowOf("Fideos"), "pp"), 0.0);
        // The first row is current and highlighted; the header has its row.
        QCOMPARE(dw->getRow(), 1L);
        QCOMPARE(selectedRows(dw), QList<long>{1});
        QCOMPARE(w_->dw_ingreso_productos->rowCount(), 1L);
        QCOMPARE(w_->ib_excel, false);
    }

    // The stored value is the product number, 103, but the cell shows that product's description.
    // An empty rectangle from objectRect means the object is not shown on that row, so exactly one
    // of the product cell and the tick is visible on each.
    void linkedLinesShowTheProductUnlinkedOnesTheTick()
    {
        rt::DataWindow* dw = w_->dw_productos;
        const long linked = rowOf("Arroz largo"), unlinked = rowOf("Fideos");
        QCOMPARE(dw->objectText(linked, "idproducto"), QStringLiteral("Arroz largo fino"));
        QVERIFY(dw->objectRect(linked, "agregar_producto").isEmpty());
        QVERIFY(dw->objectRect(unlinked, "idproducto").isEmpty());
        QVERIFY(!dw->objectRect(unlinked, "agregar_producto").isEmpty());
    }

    void lastLoadDaysAndTheirColours_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("colour");
        // Colours are red + green * 256 + blue * 65536, here 0 + 48896 + 16711680 = 16760576.
        // White has 255 in all three parts, and 255 alone is pure red. The fixture's dates sit on
        // both sides of the two limits: 4 and 5 days, then 12 and 13.
        QTest::newRow("4 days: light blue") << "Arroz largo" << "4 días" << qlonglong(0 + 191 * 256 + 255 * 65536);
        QTest::newRow("5 days: white") << "Fideos" << "5 días" << 16777215LL;
        QTest::newRow("12 days: white") << "Harina" << "12 días" << 16777215LL;
        QTest::newRow("13 days: red") << "Yerba" << "13 días" << 255LL;
        QTest::newRow("never loaded: red, no text") << "Sal" << "" << 255LL;
    }
    void lastLoadDaysAndTheirColours()
    {
        QFETCH(QString, line);
        QFETCH(QString, text);
        QFETCH(qlonglong, colour);
        rt::DataWindow* dw = w_->dw_productos;
        const long r = rowOf(line);
        // rowOf gives 0 for an unknown line; stop here rather than read row 0.
        QVERIFY(r > 0);
        QCOMPARE(dw->objectText(r, "ultima_act").trimmed(), text);
        // The colour is an expression, not a fixed value, so it is read from the column's
        // description and then evaluated for this row.
        const QString expr = dw->describe("ultima_act.color");
        QCOMPARE(dw->evaluate(expr, r).toInt(), colour);
    }

    void supplierCellShowsTheNameOrTheNumberOfADisabledSupplier()
    {
        rt::DataWindow* dw = w_->dw_productos;
        QCOMPARE(dw->objectText(rowOf("Fideos"), "idproveedor"), QStringLiteral("Beta"));
        // Supplier 6 is the one with HABILITADO 2: its line stays in the grid, and the cell falls
        // back to the stored number instead of going blank.
        QCOMPARE(dw->objectText(rowOf("Vinagre"), "idproveedor"), QStringLiteral("6"));
    }

    // ---- row highlight -------------------------------------------------------------------

    void clicksHighlightRows_data()
    {
        // `before` and `after` must be in ascending order, since they are compared with
        // selectedRows. The header case does not use `row`, hence its 0.
        QTest::addColumn<QList<long>>("before");   // rows highlighted first (by Control clicks)
        QTest::addColumn<QString>("click");        // "plain", "control", "shift", "header"
        QTest::addColumn<long>("row");
        QTest::addColumn<QList<long>>("after");
        QTest::newRow("plain click") << QList<long>{4, 5} << "plain" << 7L << QList<long>{7};
        QTest::newRow("plain click on the header: every row") << QList<long>{4} << "header" << 0L << range(1, 11);
        QTest::newRow("Control on an unselected row adds it") << QList<long>{4} << "control" << 7L << QList<long>{4, 7};
        QTest::newRow("Control on a selected row removes it") << QList<long>{4, 7} << "control" << 7L << QList<long>{4};
        QTest::newRow("Shift with none selected: that row") << QList<long>{} << "shift" << 7L << QList<long>{7};
        // Shift fills the gap as well as the clicked row: 7, 8 and 9 join 4 to 6.
        QTest::newRow("Shift on 9 with 4 to 6 selected") << QList<long>{4, 5, 6} << "shift" << 9L << range(4, 9);
        QTest::newRow("Shift on a selected row removes it") << QList<long>{4, 5, 6} << "shift" << 5L << QList<long>{4, 6};
    }
    void clicksHighlightRows()
    {
        QFETCH(QList<long>, before);
        QFETCH(QString, click);
        QFETCH(long, row);
        QFETCH(QList<long>, after);
        rt::DataWindow* dw = w_->dw_productos;
        dw->setFocus();
        // The highlight to start from: Control clicks on an empty highlight.
        QTest::keyPress(dw, Qt::Key_Control);
        // The window opens with row 1 highlighted, so that is first toggled off with Control
        // clicks. selectedRows builds its list once, before the loop, so the clicks do not disturb
        // the walk.
        for (long r : selectedRows(dw)) clickRow(r, Qt::ControlModifier);
        for (long r : before) clickRow(r, Qt::ControlModifier);
        QTest::keyRelease(dw, Qt::Key_Control);
        QCOMPARE(selectedRows(dw), before);
        // ii_tecla is 0 with no modifier, 1 for Control and 2 for Shift. It must be back at 0
        // here, or the click under test would start with Control still in force.
        QCOMPARE(w_->ii_tecla, 0);
        if (click == "plain") {
            clickRow(row);
        } else if (click == "header") {
            auto* table = dw->findChild<QTableView*>();
            QVERIFY(table);
            // The mouse event goes to the header's viewport, the widget that receives clicks in a
            // Qt item view, at a point near its left edge.
            QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
        } else {
            const bool control = click == "control";
            QTest::keyPress(dw, control ? Qt::Key_Control : Qt::Key_Shift);
            QCOMPARE(w_->ii_tecla, control ? 1 : 2);
            clickRow(row, control ? Qt::ControlModifier : Qt::ShiftModifier);
            QTest::keyRelease(dw, control ? Qt::Key_Control : Qt::Key_Shift);
        }
        QCOMPARE(selectedRows(dw), after);
        QCOMPARE(w_->ii_tecla, 0);
    }

    // Releasing Shift sets ii_tecla to 0 even though Control is still down. The clicks on 3 and
    // then 5 therefore each replace the highlight, leaving 5 alone, where Control clicks would
    // have kept both.
    void releasingShiftWhileControlIsHeldMakesTheNextClickPlain()
    {
        rt::DataWindow* dw = w_->dw_productos;
        dw->setFocus();
        QTest::keyPress(dw, Qt::Key_Control);
        QTest::keyPress(dw, Qt::Key_Shift, Qt::ControlModifier);
        QTest::keyRelease(dw, Qt::Key_Shift, Qt::ControlModifier);
        QCOMPARE(w_->ii_tecla, 0);
        clickRow(3);
        clickRow(5);
        QTest::keyRelease(dw, Qt::Key_Control);
        QCOMPARE(selectedRows(dw), QList<long>{5});
    }

    // ---- linking a line to a product -----------------------------------------------------

    void f1LinksTheCurrentRowToTheChosenProduct()
    {
        rt::DataWindow* dw = w_->dw_productos;
        const long r = rowOf("Fideos");
        // F1 acts on the current row, so it is set before the key is pressed; setRow returns 1 on
        // success.
        QCOMPARE(dw->setRow(r), 1);
        dw->setFocus();
        bool opened = false;
        answerPickList("Sal fina", &opened);
        QTest::keyPress(dw, Qt::Key_F1);
        QTest::keyRelease(dw, Qt::Key_F1);
        settle();
        QVERIFY(opened);
        // Sal fina is product 105. The link count in `pp` goes from 0 to 1 in the grid itself,
        // without reading the rows again.
        QCOMPARE(dw->getItemNumber(r, "idproducto"), 105.0);
        QCOMPARE(dw->getItemNumber(r, "pp"), 1.0);
        QCOMPARE(dw->getItemStatus(r, "idproducto"), rt::ItemStatus::DataModified);
        // The product cell shows instead of the tick, before any save.
        QCOMPARE(dw->objectText(r, "idproducto"), QStringLiteral("Sal fina"));
        QVERIFY(dw->objectRect(r, "agregar_producto").isEmpty());
        QCOMPARE(w_->ii_tecla, 0);
    }

    void buttonLinksItsOwnRowNotTheCurrentOne()
    {
        rt::DataWindow* dw = w_->dw_productos;
        QCOMPARE(dw->setRow(1), 1);
        const long r = 2;   // the second link of "Aceite girasol"
        const QRect b = dw->objectRect(r, "b_buscar");
        // An empty rectangle would mean that the button is not shown, and its centre would be no
        // place to click.
        QVERIFY(!b.isEmpty());
        bool opened = false;
        answerPickList("Yerba mate", &opened);
        QTest::mouseClick(dw->surface(), Qt::LeftButton, {}, b.center());
        settle();
        QVERIFY(opened);
        QCOMPARE(dw->getItemNumber(r, "idproducto"), 104.0);
        QCOMPARE(dw->getItemStatus(r, "idproducto"), rt::ItemStatus::DataModified);
        // The other row of the same line is untouched.
        QCOMPARE(dw->getItemNumber(1, "idproducto"), 101.0);
        QCOMPARE(dw->getItemStatus(1, "idproducto"), rt::ItemStatus::NotModified);
    }

    // F1 opens the pick list once, by the key that goes down: with F1 still
    // held, Control is a modifier and opens nothing.
    void f1OpensThePickListOnceAndControlStaysAModifier()
    {
        rt::DataWindow* dw = w_->dw_productos;
        dw->setRow(rowOf("Fideos"));
        dw->setFocus();
        bool opened = false;
        answerPickList("", &opened);
        QTest::keyPress(dw, Qt::Key_F1);
        settle();
        QVERIFY(opened);
        opened = false;
        // The answer is armed again although no list is expected: if Control did open one, it
        // would be cancelled and `opened` set, so the test would fail instead of hanging in a
        // modal dialog.
        answerPickList("", &opened);
        QTest::keyPress(dw, Qt::Key_Control);
        settle();
        QVERIFY(!opened);
        // Control counts as held although F1 went down before it and has not been released.
        QCOMPARE(w_->ii_tecla, 1);
        QTest::keyRelease(dw, Qt::Key_Control);
        QTest::keyRelease(dw, Qt::Key_F1);
        QCOMPARE(w_->ii_tecla, 0);
    }

    void cancelledPickListChangesNothing()
    {
        rt::DataWindow* dw = w_->dw_productos;
        const long r = rowOf("Fideos");
        dw->setRow(r);
        dw->setFocus();
        bool opened = false;
        answerPickList("", &opened);
        QTest::keyPress(dw, Qt::Key_F1);
        QTest::keyRelease(dw, Qt::Key_F1);
        settle();
        QVERIFY(opened);
        // Checked with isNull, because a row without a link holds null and not product 0.
        QVERIFY(dw->getItem(r, "idproducto").isNull());
        QCOMPARE(dw->getItemNumber(r, "pp"), 0.0);
        QCOMPARE(dw->getItemStatus(r, "idproducto"), rt::ItemStatus::NotModified);
    }

    // ---- filter header -------------------------------------------------------------------

    void headerFiltersTheGrid_data()
    {
        // The filter is compared character by character, spaces included: the tick adds its part
        // with a space at the end, after " AND " when something precedes it and after one space
        // when it stands alone. The supplier is joined to the text with a lower-case "and".
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("proveedor");   // 0: none chosen
        QTest::addColumn<bool>("nuevos");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        // `rows` is left empty here because an empty filter is checked against the full list
        // instead.
        QTest::newRow("nothing") << "" << 0 << false << "" << QStringList{};
        QTest::newRow("only new") << "" << 0 << true << " not isnull(idproducto) "
                                  << QStringList{"Aceite girasol", "Aceite girasol", "Arroz largo", "Yerba"};
        QTest::newRow("supplier") << "" << 1 << false << "idproveedor = 1"
                                  << QStringList{"Aceite girasol", "Aceite girasol", "Arroz largo"};
        // All four Beta lines lack a product, so this combination leaves no rows; it also covers
        // the current row being 0 on an empty grid.
        QTest::newRow("supplier, only new") << "" << 2 << true << "idproveedor = 2 AND not isnull(idproducto) "
                                            << QStringList{};
        QTest::newRow("text") << "ar" << 0 << false << "(lower (descripcion) like '%ar%')"
                              << QStringList{"Arroz largo", "Harina"};
        QTest::newRow("text, only new") << "ar" << 0 << true
                                        << "(lower (descripcion) like '%ar%') AND not isnull(idproducto) "
                                        << QStringList{"Arroz largo"};
        QTest::newRow("text, supplier") << "e" << 2 << false << "(lower (descripcion) like '%e%') and idproveedor = 2"
                                        << QStringList{"Fideos", "Galletitas", "Lentejas", "Mate"};
        // The description is lowered before the comparison, which is what lets "ace" match "Aceite
        // girasol".
        QTest::newRow("text, supplier, only new")
            << "ace" << 1 << true << "(lower (descripcion) like '%ace%') and idproveedor = 1 AND not isnull(idproducto) "
            << QStringList{"Aceite girasol", "Aceite girasol"};
    }
    void headerFiltersTheGrid()
    {
        QFETCH(QString, text);
        QFETCH(int, proveedor);
        QFETCH(bool, nuevos);
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        const QStringList all{"Aceite girasol", "Aceite girasol", "Arroz largo", "Fideos", "Galletitas", "Harina",
                              "Lentejas", "Mate", "Sal", "Vinagre", "Yerba"};
        rt::DataWindow* dw = w_->dw_productos;
        // Each of the three handlers gives the whole filter: the supplier,
        // the tick and the text, in turn, each last once.
        for (int last = 0; last < 3; ++last) {
            // Each pass starts from an empty header, so a value left by the previous order cannot
            // stand in for one that a handler missed.
            w_->dw_ingreso_productos->setItem(1, "producto", QString());
            w_->dw_ingreso_productos->setItem(1, "proveedor", Value());
            w_->dw_ingreso_productos->setItem(1, "nuevos", 0);
            const auto supplier = [&] { chooseInHeader("proveedor", proveedor ? Value(proveedor) : Value()); };
            const auto tick = [&] { chooseInHeader("nuevos", nuevos ? 1 : 0); };
            const auto type = [&] { typeHeaderText(text); };
            // In the last order nothing accepts the text after it is typed, so the filter must
            // follow from the keystrokes alone. In the other two, chooseInHeader accepts the text
            // before the next choice.
            if (last == 0) { type(); tick(); supplier(); }
            else if (last == 1) { supplier(); type(); tick(); }
            else { supplier(); tick(); type(); }
            QCOMPARE(dw->filterExpression(), filter);
            QStringList shown;
            for (long r = 1; r <= dw->rowCount(); ++r) shown << dw->getItemString(r, "descripcion");
            QCOMPARE(shown, filter.isEmpty() ? all : rows);
            // The first row shown is current.
            QCOMPARE(dw->getRow(), shown.isEmpty() ? 0L : 1L);
        }
    }

    void deleteAndTheClearMarkEmptyTheHeader_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Delete") << "delete";
        QTest::newRow("X") << "x";
    }
    void deleteAndTheClearMarkEmptyTheHeader()
    {
        QFETCH(QString, how);
        // Supplier 2 with the tick on leaves no rows, so the return to 11 below can only come from
        // the header being cleared.
        chooseInHeader("proveedor", 2);
        chooseInHeader("nuevos", 1);
        QCOMPARE(w_->dw_productos->rowCount(), 0L);
        if (how == "delete") {
            rt::DataWindow* h = w_->dw_ingreso_productos;
            h->setFocus();
            h->setColumn("producto");
            // The key goes to the column's editor if one is open, as that is where a user's key
            // would land, and otherwise to the header itself.
            QTest::keyClick(h->editor() ? h->editor() : static_cast<QWidget*>(h), Qt::Key_Delete);
        } else {
            const QRect r = w_->dw_ingreso_productos->objectRect(1, "t_x");
            QTest::mouseClick(w_->dw_ingreso_productos->surface(), Qt::LeftButton, {}, r.center());
        }
        QCOMPARE(w_->dw_productos->filterExpression(), QString());
        QCOMPARE(w_->dw_productos->rowCount(), 11L);
        // Each field has its own empty value: null for the supplier, 0 for the tick, empty text
        // for the product. A null supplier means that none is chosen.
        QVERIFY(w_->dw_ingreso_productos->getItem(1, "proveedor").isNull());
        QCOMPARE(w_->dw_ingreso_productos->getItemNumber(1, "nuevos"), 0.0);
        QCOMPARE(w_->dw_ingreso_productos->getItemString(1, "producto"), QString());
    }

    void enterInTheHeaderMovesToTheGridKeepingTheFilter()
    {
        // "ar" leaves Arroz largo and Harina, the two rows that must still be there after Return.
        typeHeaderText("ar");
        QTest::keyClick(w_->dw_ingreso_productos->editor(), Qt::Key_Return);
        QCOMPARE(w_->dw_productos->filterExpression(), QStringLiteral("(lower (descripcion) like '%ar%')"));
        QCOMPARE(w_->dw_productos->rowCount(), 2L);
    }

    // ---- delete mark ---------------------------------------------------------------------

    void deleteMarkAsksAndMarksOnlyOnYes_data()
    {
        // The answer is the button's number, 1 for Yes and 2 for No. In `estado`, 1 is an active
        // line and 2 a deleted one.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("estado");
        QTest::newRow("No") << 2 << 1;
        QTest::newRow("Yes") << 1 << 2;
    }
    void deleteMarkAsksAndMarksOnlyOnYes()
    {
        QFETCH(int, answer);
        QFETCH(int, estado);
        rt::DataWindow* dw = w_->dw_productos;
        const long r = rowOf("Harina");
        // The delete button works on the current row, and the question names that row's
        // description.
        dw->setRow(r);
        // Queued before the click, because the question is raised and answered while the click is
        // being handled.
        rt::test::queueAnswer(answer);
        QTest::mouseClick(w_->pb_eliminar, Qt::LeftButton);
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Atención"));
        QCOMPARE(boxes[0].text, QStringLiteral("Desea eliminar el producto Harina"));
        // The second button, No, is the default, so a stray Enter does not delete.
        QCOMPARE(boxes[0].defaultButton, 2);
        QCOMPARE(dw->getItemNumber(r, "estado"), double(estado));
        // The line stays on screen, where it was.
        QCOMPARE(dw->rowCount(), 11L);
        QCOMPARE(dw->getItemString(r, "descripcion"), QStringLiteral("Harina"));
        QCOMPARE(db_->scalar("SELECT ESTADO FROM productosdelproveedor WHERE ID = 31"), QStringLiteral("1"));
        QCOMPARE(boxes[0].icon, rt::Icon::Question);
    }
};

// Supplies main(), which runs the slots in the order they are declared. The .moc include below is
// needed because a Q_OBJECT class defined in a .cpp has its generated code compiled in the same
// file.
QTEST_MAIN(TestSupplierListGrid)
#include "tst_supplier_list_grid.moc"
