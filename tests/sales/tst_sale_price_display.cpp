// The seller workstation's entry form on a real X display (a private Xvfb,
// with openbox and without a window manager): the user clicks the protected
// price to read it and types on, with the mouse and keyboard of the X server.
#include "tests/sales/salefixture.h"
#include "tests/support/realdisplay.h"

#include <QLineEdit>
#include <QProcess>

using namespace salefixture;
using testsupport::RealDisplay;

class TestSalePriceOnADisplay : public QObject {
    Q_OBJECT
private:
    Harness h_;
    w_nueva_venta* w_ = nullptr;

    static RealDisplay& display() { return *RealDisplay::current(); }

    static bool xdotool(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }

    // A click of the X server's pointer on an object of the entry form.
    void clickOn(const QString& object)
    {
        rt::DataWindow* f = w_->dw_ingreso_precio;
        const QRect r = f->objectRect(1, object);
        QVERIFY2(!r.isEmpty(), qPrintable(object));
        const QPoint at = f->surface()->mapToGlobal(r.center());
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
        QTest::qWait(200);
        settle();
    }
    void typeKeys(const QStringList& args)
    {
        QVERIFY(xdotool(args));
        QTest::qWait(200);
        settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(RealDisplay::current());
        QVERIFY(!QGuiApplication::platformName().compare(QStringLiteral("xcb")));
        QVERIFY2(testsupport::databaseAvailable(), "needs the test server (scripts/test.sh)");
        QVERIFY(h_.start("sale_price_display"));
        rt::test::setUnattended(true);
    }
    void cleanup() { h_.close(); }

    void protectedPriceClickedThenDigitsLeaveTheQuantity_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("openbox") << true;
        QTest::newRow("no window manager") << false;
    }
    void protectedPriceClickedThenDigitsLeaveTheQuantity()
    {
        QFETCH(bool, windowManager);
        QString why;
        if (windowManager) QVERIFY2(display().startWindowManager(&why), qPrintable(why));
        else display().stopWindowManager();
        QVERIFY(h_.loadRows());
        w_ = h_.open(QStringLiteral("2"));
        QVERIFY(w_);
        QVERIFY(QTest::qWaitForWindowExposed(rt::frame()));
        const QString wid = QString::number(rt::frame()->winId());
        QVERIFY(xdotool({windowManager ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus"), wid}));
        QTRY_VERIFY_WITH_TIMEOUT(rt::frame()->isActiveWindow(), 10000);
        QTest::qWait(300);
        settle();
        rt::DataWindow* f = w_->dw_ingreso_precio;
        QCOMPARE(f->describe("precio.protect"), QStringLiteral("1"));

        // The quantity typed as a user types it: 3.
        clickOn(QStringLiteral("cantidad"));
        QTRY_VERIFY_WITH_TIMEOUT(f->editor() && f->editor()->hasFocus(), 5000);
        QCOMPARE(f->getColumnName(), QStringLiteral("cantidad"));
        typeKeys({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        typeKeys({QStringLiteral("type"), QStringLiteral("3")});
        QTRY_COMPARE_WITH_TIMEOUT(f->getText(), QStringLiteral("3"), 5000);

        // A click on the price to read it, then digits and Backspace.
        clickOn(QStringLiteral("precio"));
        QTRY_COMPARE_WITH_TIMEOUT(f->getItemLong(1, "cantidad"), 3LL, 5000);
        QVERIFY(f->isAncestorOf(QApplication::focusWidget()));
        typeKeys({QStringLiteral("type"), QStringLiteral("7")});
        typeKeys({QStringLiteral("key"), QStringLiteral("BackSpace")});
        QTest::qWait(300);
        settle();
        QCOMPARE(f->getColumnName(), QStringLiteral("cantidad"));
        QCOMPARE(f->getItemLong(1, "cantidad"), 3LL);
        QCOMPARE(f->getItemDecimal(1, "precio"), rt::Decimal::fromScaled(1025, 2));

        // Enter adds the line with the quantity typed before the click.
        typeKeys({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(w_->dw_items->rowCount(), 1L, 5000);
        QCOMPARE(w_->dw_items->getItemLong(1, "cantidad"), 3LL);

        // A click back on the quantity takes typing again.
        clickOn(QStringLiteral("cantidad"));
        QTRY_VERIFY_WITH_TIMEOUT(f->editor() && f->editor()->hasFocus(), 5000);
        typeKeys({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        typeKeys({QStringLiteral("type"), QStringLiteral("5")});
        QTRY_COMPARE_WITH_TIMEOUT(f->getText(), QStringLiteral("5"), 5000);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }
};

REAL_DISPLAY_TEST_MAIN(TestSalePriceOnADisplay)
#include "tst_sale_price_display.moc"
