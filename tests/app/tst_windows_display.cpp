// The frame and the sale window on a real X display (a private Xvfb, with
// openbox and without a window manager), as a user meets them: leaving for
// another program and coming back, a session the server closed meanwhile,
// the entry form after a save, and where the frame stands.
#include "tests/sales/salefixture.h"
#include "tests/support/realdisplay.h"
#include "app/conventions.h"
#include "runtime/ui/layout.h"

#include "runtime/ui/controls.h"

#include <QLineEdit>
#include <QProcess>
#include <QTimer>

using namespace salefixture;
using testsupport::RealDisplay;

// Drives the sale window on a live X server and checks how it takes what a desktop does to it:
// activation lost and regained, keys, a close request, placement. Every test goes through
// openWith(), which sets up or removes the window manager, loads the rows and fills w_; cleanup()
// closes the window again. leave() and comeBack() work as a pair, moving the activation to another
// program and back. probesSeen() counts the program's probe statements in the server's general
// log, which has to be going to a table by then; initTestCase() sees to that.
class TestWindowsOnADisplay : public QObject {
    Q_OBJECT
private:
    Harness h_;
    // Assigned anew by openWith() and not reset by cleanup(), so it may be used only after
    // openWith() in the same test.
    w_nueva_venta* w_ = nullptr;

    // Dereferences without a check; initTestCase() has verified that there is a current display.
    static RealDisplay& display() { return *RealDisplay::current(); }

    // The window manager as the row asks, then the frame with the sale window.
    void openWith(bool windowManager)
    {
        QString why;
        if (windowManager) QVERIFY2(display().startWindowManager(&why), qPrintable(why));
        else display().stopWindowManager();
        // The rows must be in place before the window opens, so that its lists start from known
        // data.
        QVERIFY(h_.loadRows());
        w_ = h_.open();
        QVERIFY(w_);
        QVERIFY(QTest::qWaitForWindowExposed(rt::frame()));
        settle();
    }

    // The statements of the probe the server has seen from this connection.
    int probesSeen(qint64 connection) const
    {
        // The probe is recognised by its text alone, so a change of its wording in the program
        // must be made here too. Query and Execute cover plain and prepared statements; the
        // Prepare entry is left out, so a prepared probe counts once. The text of this query
        // matches its own pattern, so it has to run on another connection than the counted one, or
        // each count would raise the next. arg() replaces only %1; the other percent signs stay as
        // wildcards.
        return h_.db
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.general_log WHERE thread_id = %1 "
                                    "AND command_type IN ('Query', 'Execute') "
                                    "AND argument LIKE '%from parametros where parametro =1%'")
                         .arg(connection))
            .toInt();
    }

    // The user goes to another program, which takes the activation.
    void leave()
    {
        QString why;
        QVERIFY2(display().startOtherProgram(&why), qPrintable(why));
        // The frame can be inactive while another window of the same program is active. Waiting
        // for the application state as well makes sure the whole program was left, without which
        // comeBack() would be no return.
        QTRY_VERIFY_WITH_TIMEOUT(!rt::frame()->isActiveWindow(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(qGuiApp->applicationState() != Qt::ApplicationActive, 10000);
    }
    // ... and comes back to the frame: a click on it under the window
    // manager, the keyboard focus given to it without one.
    void comeBack()
    {
        const QString wid = QString::number(rt::frame()->winId());
        // windowactivate is a request that a window manager carries out; with none running nobody
        // would answer it, so windowfocus sets the X input focus directly.
        const QStringList args = display().windowManagerRunning()
            ? QStringList{QStringLiteral("windowactivate"), wid}
            : QStringList{QStringLiteral("windowfocus"), wid};
        // execute() waits for xdotool to end and gives a negative value if it cannot start, so
        // comparing with 0 also catches a missing tool.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
        QTRY_VERIFY_WITH_TIMEOUT(rt::frame()->isActiveWindow(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(qGuiApp->applicationState(), Qt::ApplicationActive, 10000);
        // Stopped only once the frame is active: its closing could hand the activation over by
        // itself, and the return would no longer be the one asked for above.
        display().stopOtherProgram();
        // Whatever the window system still has to report arrives now.
        QTest::qWait(300);
        settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first because display() relies on it.
        QVERIFY(RealDisplay::current());
        // compare() gives 0 for equal names, hence the negation. The platform must be xcb because
        // comeBack() passes winId() to xdotool as an X window id.
        QVERIFY(!QGuiApplication::platformName().compare(QStringLiteral("xcb")));
        QVERIFY2(testsupport::databaseAvailable(), "needs the test server (scripts/test.sh)");
        QVERIFY(h_.start("windows_display"));
        rt::test::setUnattended(true);
        // probesSeen() reads mysql.general_log, which is filled only while the log is on and its
        // output is TABLE.
        QVERIFY(h_.db->exec("SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1;"));
    }
    void cleanupTestCase() { h_.db->exec("SET GLOBAL general_log = 0;"); }
    void cleanup()
    {
        display().stopOtherProgram();
        h_.close();
        // One test switches this off to show a real box; setting it here gives the next test the
        // same start however that one ended.
        rt::test::setUnattended(true);
    }

    void eachReturnFromAnotherProgramProbesOnce_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("openbox") << true;
        QTest::newRow("no window manager") << false;
    }
    void eachReturnFromAnotherProgramProbesOnce()
    {
        QFETCH(bool, windowManager);
        openWith(windowManager);
        const qint64 id = connectionId();
        // Opening the window may already have probed, so the checks count from here.
        const int atStart = probesSeen(id);
        for (int round = 1; round <= 2; ++round) {
            leave();
            // Leaving must not probe, and a return must do so exactly once: round 1 expects
            // atStart + 0 and then + 1, round 2 expects + 1 and then + 2.
            QCOMPARE(probesSeen(id), atStart + round - 1);
            comeBack();
            QCOMPARE(probesSeen(id), atStart + round);
        }
        // Probes are counted per connection, so the figures hold only if the program kept the same
        // one throughout.
        QCOMPARE(connectionId(), id);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void ownBoxesAndTheProgressWindowAreNoReturn_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QString>("what");
        // Crosses both window manager settings with both kinds of window, giving four rows.
        for (const bool wm : {true, false}) {
            const char* under = wm ? "openbox" : "no window manager";
            QTest::addRow("a message box, %s", under) << wm << "box";
            QTest::addRow("the progress window, %s", under) << wm << "progress";
        }
    }
    void ownBoxesAndTheProgressWindowAreNoReturn()
    {
        QFETCH(bool, windowManager);
        QFETCH(QString, what);
        openWith(windowManager);
        const qint64 id = connectionId();
        const int atStart = probesSeen(id);
        if (what == u"box") {
            // A real box, shown and answered by the keyboard.
            rt::test::setUnattended(false);
            // Armed before showWarning(), which holds the test until the box is answered; the
            // timer fires while the box is waiting and presses Return in it.
            QTimer::singleShot(500, [] {
                if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Return);
            });
            app::showWarning(QStringLiteral("Aviso de prueba"));
            rt::test::setUnattended(true);
        } else {
            w_barra_progreso::open();
            QTest::qWait(500);
            w_barra_progreso::closeIfOpen();
        }
        // The expected result is that nothing happens, so a retrying check would pass at once and
        // prove nothing. The wait gives a late activation event time to cause a probe.
        QTest::qWait(500);
        settle();
        QCOMPARE(probesSeen(id), atStart);
        // The window manager gives the activation back to the frame.
        if (windowManager) QTRY_VERIFY_WITH_TIMEOUT(rt::frame()->isActiveWindow(), 5000);
    }

    void sessionClosedMeanwhileIsFoundAgainOnReturn_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<bool>("withLines");
        QTest::newRow("openbox, no sale") << true << false;
        QTest::newRow("openbox, sale in progress") << true << true;
        QTest::newRow("no window manager, no sale") << false << false;
        QTest::newRow("no window manager, sale in progress") << false << true;
    }
    void sessionClosedMeanwhileIsFoundAgainOnReturn()
    {
        QFETCH(bool, windowManager);
        QFETCH(bool, withLines);
        openWith(windowManager);
        if (withLines) {
            // The customer is chosen before the line is added. Its price list decides which of the
            // two changed prices must appear after the return.
            QCOMPARE(w_->dw_cliente->setRow(3), 1);   // Mariana Sosa, list 2
            addLine(w_, 1, 2);
            QCOMPARE(w_->dw_items->rowCount(), 1L);
        }
        leave();
        // Meanwhile another workstation changes a price and adds a customer,
        // and the server closes the idle session.
        QVERIFY(h_.db->exec("UPDATE producto SET PRECIODOS = 21, PRECIOUNO = 11 WHERE ID = 1;"
                            "INSERT INTO cliente (ID, NOMBRE, LOCALIDAD, LISTAPRECIO, ESTADO) "
                            "VALUES (7, 'AAA NUEVO', 1, 1, 1)"));
        // Read before the kill, so that a different id after the return proves a new session.
        const qint64 before = connectionId();
        QVERIFY(h_.killConnection());
        comeBack();
        QVERIFY(rt::test::shownBoxes().isEmpty());
        // The lost session must neither show a box nor end the program.
        QVERIFY(h_.exits.isEmpty());
        QVERIFY(connectionId() != before);
        QCOMPARE(w_->dw_cliente->rowCount(), 5L);
        if (withLines) {
            // With a sale in progress the customer stays selected although the lists are read
            // again: list 2 gives product 1 the new PRECIODOS, 21. Without a sale the new customer
            // becomes current, and its list 1 gives PRECIOUNO, 11.
            QCOMPARE(w_->dw_cliente->getItemString(w_->dw_cliente->getRow(), "nombre"), QStringLiteral("Mariana Sosa"));
            QCOMPARE(w_->dw_items->rowCount(), 1L);
            QCOMPARE(w_->dw_productos->getItemDecimal(1, "precio"), rt::Decimal(21));
        } else {
            QCOMPARE(w_->dw_cliente->getItemString(w_->dw_cliente->getRow(), "nombre"), QStringLiteral("AAA NUEVO"));
            QCOMPARE(w_->dw_productos->getItemDecimal(1, "precio"), rt::Decimal(11));
        }
    }

    void entryFormIsFilledAfterASave_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("openbox") << true;
        QTest::newRow("no window manager") << false;
    }
    void entryFormIsFilledAfterASave()
    {
        QFETCH(bool, windowManager);
        openWith(windowManager);
        addLine(w_, 2, 1);
        QCOMPARE(w_->dw_items->rowCount(), 1L);
        QTest::mouseClick(w_->pb_2, Qt::LeftButton);
        QTest::qWait(300);
        settle();
        QCOMPARE(h_.db->scalar("SELECT COUNT(*) FROM compra"), QStringLiteral("1"));
        QCOMPARE(w_->dw_items->rowCount(), 0L);
        // The form holds the figures of the product list's current row ...
        const long p = w_->dw_productos->getRow();
        // Rows count from 1, so this makes sure there is a current product to compare with.
        QVERIFY(p > 0);
        rt::DataWindow* f = w_->dw_ingreso_precio;
        QCOMPARE(f->getItemDecimal(1, "precio"), w_->dw_productos->getItemDecimal(p, "precio"));
        // The form's cantidad is compared with the list's cantidad_venta; the column names differ.
        QCOMPARE(f->getItemLong(1, "cantidad"), w_->dw_productos->getItemLong(p, "cantidad_venta"));
        QCOMPARE(f->getItemLong(1, "stockactual"), w_->dw_productos->getItemLong(p, "stockactual"));
        // ... so that Enter in it adds that product.
        f->setFocus();
        settle();
        // The key goes to the widget that holds the focus after settle(), which need not be the
        // form object itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        QCOMPARE(w_->dw_items->rowCount(), 1L);
        QCOMPARE(w_->dw_items->getItemLong(1, "id"), w_->dw_productos->getItemLong(p, "id"));
    }

    void productBoxReachedByEnterHasItsTextSelected()
    {
        openWith(true);
        rt::DataWindow* box = w_->dw_ingreso_producto;
        box->setFocus();
        settle();
        box->setColumn(1);
        QTest::keyClicks(box->editor(), "a");
        w_->dw_cliente->setFocus();
        settle();
        // Enter in the customer list moves the focus to the product box. The old "a" must come up
        // selected, so that typing replaces it: "ce" results, not "ace".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        auto* edit = qobject_cast<QLineEdit*>(box->editor());
        QVERIFY(edit && edit->hasFocus());
        QCOMPARE(edit->selectedText(), QStringLiteral("a"));
        QTest::keyClicks(edit, "ce");
        QCOMPARE(edit->text(), QStringLiteral("ce"));
    }

    // While a long job runs the frame takes neither typing nor the window
    // manager's close; its controls stay enabled. Afterwards both work.
    void longJobKeepsInputAndTheCloseFromTheFrame()
    {
        // Alt+F4 is turned into a close request by the window manager, so this test needs one.
        openWith(true);
        rt::DataWindow* box = w_->dw_ingreso_cliente;
        box->setFocus();
        settle();
        // Without the focus in the box, the keys sent below would miss it anyway and the test
        // would prove nothing.
        QVERIFY(box->isAncestorOf(QApplication::focusWidget()));
        w_barra_progreso::open();
        QTest::qWait(200);
        // xdotool sends the keys through the X server like a keyboard, whereas QTest would hand
        // them straight to a widget.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("ana")}), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QTest::qWait(500);
        settle();
        QVERIFY(rt::frame() && rt::frame()->isVisible());
        QVERIFY(h_.exits.isEmpty());
        QVERIFY(box->isEnabled() && w_->dw_cliente->isEnabled());
        QCOMPARE(box->getItemString(1, "cliente"), QString());
        w_barra_progreso::closeIfOpen();
        settle();
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("ana")}), 0);
        // Exactly one "ana" also shows that the keys typed during the job were dropped and not
        // delivered late, which would give "anaana".
        QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<QLineEdit*>(box->editor())->text(), QStringLiteral("ana"), 5000);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!h_.exits.isEmpty(), 5000);
    }

    void frameTitleBarIsOnTheScreen()
    {
        openWith(true);
        // The frame's outer top edge, title bar included, is the screen's top.
        const auto where = [] {
            QRect f = rt::frame()->frameGeometry(), g = rt::frame()->geometry();
            return QStringLiteral("frame %1,%2 client %3,%4").arg(f.x()).arg(f.y()).arg(g.x()).arg(g.y());
        };
        // Until the window manager has decorated the frame, both rectangles are the same. A client
        // area below 0 with the outer edge at 0 shows that the title bar is there and visible.
        QTRY_VERIFY2_WITH_TIMEOUT(rt::frame()->frameGeometry().top() == 0 && rt::frame()->geometry().top() > 0,
                                  qPrintable(where()), 5000);
        // Checked again after a pause, so that a later move of the frame is noticed too.
        QTest::qWait(300);
        QCOMPARE(rt::frame()->frameGeometry().top(), 0);
        QCOMPARE(rt::frame()->frameGeometry().left(), rt::unitsToPixelsX(2553));
    }
};

REAL_DISPLAY_TEST_MAIN(TestWindowsOnADisplay)
#include "tst_windows_display.moc"
