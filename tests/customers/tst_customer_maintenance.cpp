// The customer maintenance window against the real server: edits through the
// grid's cells and drop-downs, the deletion mark and its question, the save
// with its messages and reload, a failing update rolled back with the edits
// kept, the masked password, rows the search box hides, and a balance raised
// by another workstation meanwhile.
#include "app/globals.h"
#include "app/menupicture.h"
#include "app/w_barra_progreso.h"
#include "customers/w_modificacion_cliente.h"
#include "runtime/core/decimal.h"
#include "runtime/core/text.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "tests/support/commitproxy.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <memory>

using namespace testsupport;

namespace {

// Three active customers and one deleted; towns, sellers and the four lists.
const QString kSql = QStringLiteral(R"sql(
INSERT INTO localidad (ID, NOMBRE) VALUES (1, 'Rosario'), (2, 'Funes');
INSERT INTO vendedor (ID, NOMBRE, HABILITADO) VALUES (2, 'Marta', 1);
INSERT INTO cliente (ID, NOMBRE, CELULAR, LOCALIDAD, LISTAPRECIO, VENDEDOR, GANANCIA, SALDOCUENTA,
                     ORDEN_REPARTO, ESTADO, USUARIO, CONTRASENIA, MAIL) VALUES
  (10, 'Ana Almacén', '341555', 1, 1, 1, 10.00, 100.00, 'A1', 1, 'ana', 'abcd', 'ana@correo'),
  (20, 'Bruno Kiosco', NULL, 2, 2, 2, 5.00, 0.00, NULL, 1, NULL, NULL, NULL),
  (30, 'Carla Despensa', NULL, 1, 4, 1, 0.00, 50.00, NULL, 1, NULL, NULL, NULL),
  (40, 'Dado de baja', NULL, 1, 1, 1, 0.00, 0.00, NULL, 2, NULL, NULL, NULL);
)sql");

// The customers as stored: id, list, margin, balance, state, password.
const char* kStored =
    "SELECT GROUP_CONCAT(CONCAT_WS(',', id, listaprecio, ganancia, saldocuenta, estado, ifnull(contrasenia, '-'))"
    " ORDER BY id SEPARATOR ' ') FROM cliente";

} // namespace

// Runs one window through separate scenarios. Before each test, init() rebuilds the tables from
// kSql and opens a new window. A test then edits through the grid or search box, clicks a button,
// and compares three things: the boxes shown, the rows stored (read through db_) and the rows
// listed. Tests share db_, frame_ and proxy_, but no data or window, so their order does not
// matter.
class TestCustomerMaintenance : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    QPointer<rt::Frame> frame_;
    // A QPointer, so it turns null by itself when the window is destroyed.
    // deletionWithoutSaveStoresNothing relies on that.
    QPointer<w_modificacion_cliente> w_;
    std::unique_ptr<testsupport::CommitProxy> proxy_;

    // Needs an open window, since w_ is dereferenced unchecked.
    rt::DataWindow* grid() const { return w_->dw_clientes; }
    // Rows count from 1, so 0 means no listed row has the name. Look the row up again after a
    // rename, a search or a save: each can change which row, if any, carries the name.
    long rowOf(const QString& name) const
    {
        for (long r = 1; r <= grid()->rowCount(); ++r)
            if (grid()->getItemString(r, "nombre") == name) return r;
        return 0;
    }
    // Names in grid order, listed rows only: a row the search hides is missing, while a row merely
    // marked as deleted still appears until the reload.
    QStringList names() const
    {
        QStringList out;
        for (long r = 1; r <= grid()->rowCount(); ++r) out << grid()->getItemString(r, "nombre");
        return out;
    }
    // Types into a cell and leaves the text in the editor, not yet accepted.
    void typeInto(long row, const char* column, const QString& text)
    {
        QWidget* ed = enterCell(grid(), row, column);
        QVERIFY(qobject_cast<QLineEdit*>(ed));
        // Selecting everything first makes the typed text replace the old value instead of being
        // added to it.
        static_cast<QLineEdit*>(ed)->selectAll();
        QTest::keyClicks(ed, text);
    }
    // Goes through the box's editor as a user would, so the filter reacts to key presses. An empty
    // text types nothing and just leaves the focus in the box.
    void typeSearch(const QString& text)
    {
        w_->dw_ingreso_cliente->setFocus();
        w_->dw_ingreso_cliente->setColumn(QStringLiteral("cliente"));
        settle();
        QVERIFY(w_->dw_ingreso_cliente->editor());
        QTest::keyClicks(w_->dw_ingreso_cliente->editor(), text);
        settle();
    }
    void save()
    {
        click(w_->pb_guardar);
    }
    // Acts on the grid's current row and raises a Yes/No question, so the caller queues the answer
    // beforehand.
    void eliminar()
    {
        click(w_->pb_eliminar);
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = startWindowTests("customer_maintenance");
        QVERIFY(db_);
        frame_ = openTestFrame();
        QVERIFY(frame_);
        // Comes after the database has started, because the proxy needs its port.
        proxy_ = std::make_unique<CommitProxy>(db_->port());
        QVERIFY(proxy_->isValid());
        QVERIFY(proxy_->addDataSource(QStringLiteral("molvek_proxy")));
    }

    void init()
    {
        // The tables must be filled before the window opens: tests read the grid straight after
        // init() without loading it themselves.
        QVERIFY(freshDatabase(*db_, {kSql}));
        resetSeams();
        w_ = openSheet(new w_modificacion_cliente);
        // The window's reads hold the table until its transaction ends.
        rt::sqlca().rollback();
    }

    void cleanup()
    {
        // Observers capture locals of the test by reference. A check that fails returns early and
        // would leave one installed, pointing at variables that no longer exist.
        rt::test::setMessageBoxObserver(nullptr);
        proxy_->disarm();
        // Back to the direct data source, so the next window does not connect through the proxy.
        gs_database = db_->dsn();
        closeSheet(w_);
        // Done once the sheet is closed. Ending the session also ends any transaction it still
        // had, so no lock reaches the next init().
        rt::sqlca().disconnect();
    }

    void cleanupTestCase()
    {
        closeFrame(frame_);
    }

    void theFirstSaveAfterALostConnectionStores()
    {
        grid()->setItem(rowOf("Ana Almacén"), "nombre", QStringLiteral("Ana Almacén Sur"));
        // Cuts the program's session on the server after the edit and before the save, so the save
        // itself has to find the connection dead and get a new one without losing the edit.
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(connectionId())));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM cliente WHERE NOMBRE = 'Ana Almacén Sur'"), QStringLiteral("1"));
        QVERIFY(rowOf("Ana Almacén Sur") > 0);
    }

    // A commit whose answer never comes (stored) or that never reaches the
    // server (not stored): the grid shows what is stored before the
    // failure is told, and the next "Guardar" works.
    void aLostCommitShowsWhatIsStored_data()
    {
        // The fault travels as an int, and QFETCH must name that same type; the test casts it back
        // to the enum.
        QTest::addColumn<int>("fault");
        QTest::newRow("answer lost") << int(CommitProxy::Fault::AnswerLost);
        QTest::newRow("commit lost") << int(CommitProxy::Fault::CommitLost);
    }
    void aLostCommitShowsWhatIsStored()
    {
        QFETCH(int, fault);
        // With the answer lost the server has already committed, so the edits are stored although
        // the program is told of a failure. With the commit lost they are not.
        const bool committed = CommitProxy::Fault(fault) == CommitProxy::Fault::AnswerLost;
        grid()->setItem(rowOf("Bruno Kiosco"), "nombre", QStringLiteral("Bruno Kiosco Sur"));
        // A second edited row, in another column, so that a partly stored save would show up.
        grid()->setItem(rowOf("Carla Despensa"), "ganancia", rt::Value(*rt::Decimal::parse(QStringLiteral("7.5"))));
        QVERIFY(withLostCommit(*proxy_, CommitProxy::Fault(fault), [this] { save(); }));

        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Error al confirmar los cambios. ")), qPrintable(boxes[0].text));
        // kStored has no name column, so Bruno's part is the same in both cases. The difference is
        // Carla's margin: 7.50 if committed, 0.00 if not. Bruno's new name is checked separately
        // below.
        QCOMPARE(db_->scalar(kStored), committed ? QStringLiteral("10,1,10.00,100.00,1,abcd 20,2,5.00,0.00,1,- "
                                                                  "30,4,7.50,50.00,1,- 40,1,0.00,0.00,2,-")
                                                 : QStringLiteral("10,1,10.00,100.00,1,abcd 20,2,5.00,0.00,1,- "
                                                                  "30,4,0.00,50.00,1,- 40,1,0.00,0.00,2,-"));
        const QString bruno = committed ? QStringLiteral("Bruno Kiosco Sur") : QStringLiteral("Bruno Kiosco");
        QCOMPARE(db_->scalar("SELECT NOMBRE FROM cliente WHERE ID = 20"), bruno);
        QCOMPARE(names(), (QStringList{"Ana Almacén", bruno, "Carla Despensa"}));
        // Nothing is left pending in either case. Even when the commit was lost, the reload
        // replaces the edits, unlike a failing update, which keeps them.
        QCOMPARE(grid()->modifiedCount(), 0L);

        rt::test::clearShownBoxes();
        grid()->setItem(rowOf("Ana Almacén"), "celular", QStringLiteral("341999"));
        save();
        QCOMPARE(boxTexts(), QStringList{"Sistema: Grabación Ok"});
        QCOMPARE(db_->scalar("SELECT CELULAR FROM cliente WHERE ID = 10"), QStringLiteral("341999"));
    }

    // The keyboard goes round the window's controls in their order (grid,
    // "Guardar", "Eliminar", search box) both ways, whichever control it
    // leaves: the grid's parts, made after the order was set, do not stand
    // in for the grid between the buttons and the box.
    void tabGoesRoundTheControlsInTheirOrder()
    {
        // Focus may sit on a child such as the cell editor, so descendants count as their grid or
        // box. For an unknown widget the class name is returned, which makes a failed comparison
        // show where the focus went.
        auto controlOf = [this](QWidget* f) -> QString {
            if (!f) return QStringLiteral("none");
            if (f == w_->pb_guardar) return QStringLiteral("Guardar");
            if (f == w_->pb_eliminar) return QStringLiteral("Eliminar");
            if (f == grid() || grid()->isAncestorOf(f)) return QStringLiteral("grid");
            if (f == w_->dw_ingreso_cliente || w_->dw_ingreso_cliente->isAncestorOf(f)) return QStringLiteral("box");
            return f->metaObject()->className();
        };
        // Puts the focus in the search box without filtering, so four steps back make one full
        // round and end in the box again.
        typeSearch(QString());
        QStringList back, forth;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            settle();
            back << controlOf(QApplication::focusWidget());
        }
        QCOMPARE(back, (QStringList{"Eliminar", "Guardar", "grid", "box"}));
        // Forwards, two steps from "Guardar" are enough to cross from the buttons to the box.
        w_->pb_guardar->setFocus();
        settle();
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
            forth << controlOf(QApplication::focusWidget());
        }
        QCOMPARE(forth, (QStringList{"Eliminar", "box"}));
    }

    void listsTheActiveCustomersWithTheirListNames()
    {
        QCOMPARE(w_->windowTitle(), QStringLiteral("Datos Clientes"));
        // Customer 40 has state 2 and must be missing.
        QCOMPARE(names(), (QStringList{"Ana Almacén", "Bruno Kiosco", "Carla Despensa"}));
        QCOMPARE(grid()->getRow(), 1L);
        QVERIFY(grid()->isSelected(1));
        // objectText gives what the cell displays, not the code it holds: list 4 reads "Lista 4",
        // and seller 2 below reads "Marta".
        QCOMPARE(grid()->objectText(rowOf("Carla Despensa"), "listaprecio"), QStringLiteral("Lista 4"));
        QCOMPARE(grid()->objectText(rowOf("Bruno Kiosco"), "vendedor"), QStringLiteral("Marta"));
        QCOMPARE(grid()->objectText(rowOf("Bruno Kiosco"), "localidad"), QStringLiteral("Funes"));
        QVERIFY(!w_barra_progreso::instance());
    }

    void editsAndDeletionAreStoredAndTheGridReloaded()
    {
        chooseInDropDown(grid(), rowOf("Ana Almacén"), "listaprecio", "Lista 3");
        QCOMPARE(grid()->getItemNumber(rowOf("Ana Almacén"), "listaprecio"), 3.0);

        // "Eliminar" asks about the current customer; No changes nothing.
        grid()->setRow(rowOf("Carla Despensa"));
        // Answers are button numbers, 1 for Yes and 2 for No. They are queued before the click
        // because the question is asked during it.
        rt::test::queueAnswer(2);
        eliminar();
        QCOMPARE(grid()->getItemLong(rowOf("Carla Despensa"), "estado"), 1LL);
        rt::test::queueAnswer(1);
        eliminar();
        QCOMPARE(grid()->getItemLong(rowOf("Carla Despensa"), "estado"), 2LL);
        QCOMPARE(names().size(), 3);   // still listed until the save
        auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 2);
        for (const auto& b : boxes) {
            QCOMPARE(b.title, QStringLiteral("Atención"));
            QCOMPARE(b.text, QStringLiteral("Desea eliminar el cliente Carla Despensa"));
            QCOMPARE(b.icon, rt::Icon::Question);
            QCOMPARE(b.buttons, rt::Buttons::YesNo);
            // Button 2 is No, so the preselected answer keeps the customer.
            QCOMPARE(b.defaultButton, 2);
        }
        rt::test::clearShownBoxes();

        // The margin is still being typed when "Guardar" is clicked.
        typeInto(rowOf("Bruno Kiosco"), "ganancia", "12.5");
        // The typed 12.5 is still only in the editor, so the save has to accept it first;
        // otherwise 5.00 would stay stored.
        save();

        boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Sistema"));
        QCOMPARE(boxes[0].text, QStringLiteral("Grabación Ok"));
        // Three changes against kSql: Ana's list goes from 1 to 3, Bruno's margin from 5.00 to
        // 12.50 and Carla's state from 1 to 2. Customer 40 is untouched.
        QCOMPARE(db_->scalar(kStored),
                 QStringLiteral("10,3,10.00,100.00,1,abcd 20,2,12.50,0.00,1,- 30,4,0.00,50.00,2,- 40,1,0.00,0.00,2,-"));
        QCOMPARE(names(), (QStringList{"Ana Almacén", "Bruno Kiosco"}));
        QCOMPARE(grid()->modifiedCount(), 0L);
    }

    // The name takes the 40 characters of its column, an emoji counting
    // one; what is typed past them changes nothing, and the save stores
    // what the cell shows.
    void nameTakesItsColumnsFortyCharacters()
    {
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString name = QStringLiteral("Distribuidora del Litoral ") + emoji + QStringLiteral("ABCDEFGHIJKLM");
        // 26 characters up to the space, 1 emoji and 13 letters make 40. The emoji takes two
        // QChars, so a plain QString size would give 41.
        QCOMPARE(rt::textLength(name), 40);
        auto* le = qobject_cast<QLineEdit*>(enterCell(grid(), rowOf("Ana Almacén"), "nombre"));
        QVERIFY(le);
        le->selectAll();
        QTest::keyClicks(le, "Distribuidora del Litoral ");
        // One key event carries both halves of the emoji's surrogate pair; keyClicks works one
        // QChar at a time and would split them.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, emoji);
        QApplication::sendEvent(le, &key);
        // The first 13 letters fill the cell to 40; the 10000 that follow must all be dropped.
        QTest::keyClicks(le, "ABCDEFGHIJKLM" + QStringLiteral("NOPQ").repeated(2500));
        QCOMPARE(le->text(), name);
        save();
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Grabación Ok"));
        QCOMPARE(db_->scalar("SELECT CONCAT(CHAR_LENGTH(NOMBRE), ' ', NOMBRE) FROM cliente WHERE ID = 10"),
                 QStringLiteral("40 ") + name);
    }

    // A margin that is no number gives one box for one "Guardar" and stores nothing.
    void marginThatIsNoNumberGivesOneBox()
    {
        typeInto(rowOf("Bruno Kiosco"), "ganancia", "abc");
        save();
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("El valor ingresado no es válido para la columna Ganancia."));
        save();
        // The list was not cleared, so a count still at 1 means the second click added no box,
        // neither an error nor a success.
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(db_->scalar("SELECT GANANCIA FROM cliente WHERE ID = 20"), QStringLiteral("5.00"));
    }

    void deletionWithoutSaveStoresNothing()
    {
        rt::test::queueAnswer(1);
        eliminar();   // row 1, Ana
        QCOMPARE(grid()->getItemLong(1, "estado"), 2LL);
        // Back to the launcher without "Guardar".
        QPointer<rt::Window> launcher;
        // A plain window stands in for the menu. The lambda holds a reference to the local
        // pointer, so the launcher is reset before this test returns.
        app::setLauncher([&launcher] { return launcher = new rt::Window(QStringLiteral("w_menu")); });
        click(w_->p_menu);
        app::setLauncher(nullptr);
        QVERIFY(!w_);
        // The mark existed only in the grid, so the stored state is still 1.
        QCOMPARE(db_->scalar("SELECT estado FROM cliente WHERE id = 10"), QStringLiteral("1"));
        if (launcher) launcher->closeWindow();
        settle();
    }

    void failingUpdateRollsBackAndKeepsTheEdits()
    {
        // Only customer 20 is refused. Ana's update is accepted before it, which gives the
        // rollback something to undo.
        QVERIFY(db_->exec("DELIMITER //\nCREATE TRIGGER t_falla BEFORE UPDATE ON cliente FOR EACH ROW "
                          "BEGIN IF NEW.id = 20 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'; "
                          "END IF; END//\nDELIMITER ;\n"));
        const QString before = db_->scalar(kStored);
        grid()->setItem(rowOf("Ana Almacén"), "ganancia", rt::Value(qint64(11)));
        grid()->setItem(rowOf("Bruno Kiosco"), "saldocuenta", rt::Value(qint64(7)));
        QStringList seenAtBoxes;
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox&) {
            // What the program's own connection sees while the box is up: the
            // first row's update must be gone already.
            QList<rt::Value> row;
            // Read on the program's own connection on purpose: another session would not see an
            // uncommitted 11.00, so it would show 10.00 even without a rollback.
            rt::sqlca().selectInto("SELECT ganancia FROM cliente WHERE id = 10", {}, &row);
            seenAtBoxes << row.value(0).toString();
            rt::sqlca().rollback();
        });
        save();
        rt::test::setMessageBoxObserver(nullptr);

        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.startsWith("Error de base de datos (") && boxes[0].text.contains("falla de prueba"),
                 qPrintable(boxes[0].text));
        QCOMPARE(boxes[1].title, QStringLiteral("Atención"));
        QCOMPARE(boxes[1].text, QStringLiteral("Error al guardar clientes"));
        QCOMPARE(boxes[1].buttons, rt::Buttons::OK);
        // One reading for each box. Both are 10.00, so the rollback came before the first message,
        // not between the two.
        QCOMPARE(seenAtBoxes, (QStringList{"10.00", "10.00"}));
        QCOMPARE(db_->scalar(kStored), before);
        QCOMPARE(grid()->modifiedCount(), 2L);
        // The cell keeps its modified status, without which the next save would have nothing to
        // write for it.
        QCOMPARE(grid()->getItemStatus(rowOf("Ana Almacén"), "ganancia"), rt::ItemStatus::DataModified);

        // The cause removed, the next "Guardar" stores both edits.
        QVERIFY(db_->exec("DROP TRIGGER t_falla"));
        rt::test::clearShownBoxes();
        save();
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes()[0].text, QStringLiteral("Grabación Ok"));
        QCOMPARE(db_->scalar("SELECT CONCAT_WS(',', (SELECT ganancia FROM cliente WHERE id = 10),"
                             " (SELECT saldocuenta FROM cliente WHERE id = 20))"),
                 QStringLiteral("11.00,7.00"));
    }

    void passwordShowsAsterisksAndIsStoredAsTyped()
    {
        const long ana = rowOf("Ana Almacén");
        QCOMPARE(grid()->objectText(ana, "contrasenia"), QStringLiteral("****"));
        // The quote would break a statement that pasted the value in unescaped, and the space must
        // survive too. Five characters give five asterisks after the reload, against four for
        // 'abcd'.
        typeInto(ana, "contrasenia", "x'y 1");
        auto* ed = qobject_cast<QLineEdit*>(grid()->editor());
        QVERIFY(ed);
        QCOMPARE(ed->echoMode(), QLineEdit::Password);
        save();
        QCOMPARE(db_->scalar("SELECT contrasenia FROM cliente WHERE id = 10"), QStringLiteral("x'y 1"));
        QCOMPARE(grid()->objectText(rowOf("Ana Almacén"), "contrasenia"), QStringLiteral("*****"));
    }

    void rowHiddenBySearchIsStored()
    {
        // Edited before the search, so the changed row is among the hidden ones when "Guardar" is
        // clicked.
        grid()->setItem(rowOf("Ana Almacén"), "celular", QStringLiteral("0800"));
        typeSearch(QStringLiteral("bru"));
        QCOMPARE(names(), QStringList{"Bruno Kiosco"});
        QCOMPARE(grid()->getRow(), 1L);   // the first row shown is current
        save();
        QCOMPARE(db_->scalar("SELECT celular FROM cliente WHERE id = 10"), QStringLiteral("0800"));
        // The reload keeps the search's filter.
        QCOMPARE(names(), QStringList{"Bruno Kiosco"});
    }

    void balanceRaisedElsewhereSurvivesAnEditOfTheMargin()
    {
        // A sale on another workstation raises the balance after the load.
        QVERIFY(db_->exec("UPDATE cliente SET saldocuenta = 999.00 WHERE id = 20"));
        // The grid still holds the 0.00 it loaded as Bruno's balance. A save that wrote every
        // column would put that back over 999.00, so just the changed margin may be written.
        grid()->setItem(rowOf("Bruno Kiosco"), "ganancia", rt::Value(qint64(8)));
        save();
        QCOMPARE(db_->scalar("SELECT CONCAT_WS(',', ganancia, saldocuenta) FROM cliente WHERE id = 20"),
                 QStringLiteral("8.00,999.00"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCustomerMaintenance)
#include "tst_customer_maintenance.moc"
