// The plain controls: the single-line edit's modified event, clickable texts
// and pictures, pictures by bare file name, the tab control's selection
// change, layout units, and run-time errors in their handlers.
#include "runtime/ui/controls.h"
#include "runtime/ui/layout.h"
#include "runtime/core/systemerror.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

// Drives each control with simulated mouse and keyboard input and counts the calls of its handler.
// Handlers that throw are checked through the error messages collected in errors_.
class TestControls : public QObject {
    Q_OBJECT
private:
    // Messages passed to the system error handler during the current test, in order of arrival.
    QStringList errors_;

private Q_SLOTS:
    // Runs before each test and before each data row, so a message from one case can't show up in
    // the next.
    void init()
    {
        errors_.clear();
        // The handler holds a pointer to this object, which is why cleanup takes it out again
        // after each test.
        rt::setSystemErrorHandler([this](const QString& what) { errors_ << what; });
    }
    void cleanup() { rt::setSystemErrorHandler(nullptr); }

    // The rows fix one rule: the event is raised when the user has typed something since it was
    // last raised and code hasn't set the text in between.
    void modifiedEvent_data()
    {
        // Steps: t<text> the user types, c<text> code sets the text,
        // E Enter, L the edit loses the focus.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("raised");
        QTest::newRow("typing then Enter") << QStringList{"t12", "E"} << 1;
        QTest::newRow("typing then leaving") << QStringList{"t12", "L"} << 1;
        QTest::newRow("Enter without a change") << QStringList{"E"} << 0;
        QTest::newRow("leaving without a change") << QStringList{"L"} << 0;
        QTest::newRow("text set by code, then Enter and leaving") << QStringList{"c30", "E", "L"} << 0;
        // Text set by code discards the user's pending change: 5 is typed, 30 replaces it, and
        // leaving raises nothing.
        QTest::newRow("typing, then code sets the text, then leaving") << QStringList{"t5", "c30", "L"} << 0;
        // Enter uses up the change, so the focus loss that follows finds nothing left to report.
        QTest::newRow("Enter then leaving raises once") << QStringList{"t5", "E", "L"} << 1;
        QTest::newRow("two changes, each with Enter") << QStringList{"t5", "E", "t6", "E"} << 2;
        QTest::newRow("code after a raised change, then leaving") << QStringList{"t5", "E", "c7", "L"} << 1;
    }
    // Plays the steps of a row against one edit. The first letter of a step selects the action and
    // the rest, taken with mid(1), is the text, so "t12" types 12.
    void modifiedEvent()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, raised);
        QWidget w;
        auto* sle = new rt::SingleLineEdit(&w, "sle_margen");
        // A second edit that can take the focus, which is how the L step makes the first one lose
        // it.
        auto* other = new QLineEdit(&w);
        other->move(0, 40);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int count = 0;
        sle->modified = [&] { ++count; };
        QCOMPARE(sle->objectName(), QStringLiteral("sle_margen"));
        for (const QString& s : steps) {
            if (s.startsWith('t')) {
                sle->setFocus();
                QTest::keyClicks(sle, s.mid(1));
            } else if (s.startsWith('c')) {
                sle->setText(s.mid(1));
            } else if (s == "E") {
                sle->setFocus();
                QTest::keyClick(sle, Qt::Key_Return);
            } else if (s == "L") {
                // The edit gets the focus first, since moving it to the other one causes a focus
                // loss only if this edit had it. The row with a lone L depends on this.
                sle->setFocus();
                other->setFocus();
            }
        }
        QCOMPARE(count, raised);
    }

    // An exception from a handler has to be caught inside the control, because it must not travel
    // up through Qt's event delivery. Its message goes to the system error handler instead.
    void runtimeErrorInAHandlerReachesTheSystemErrorHandler()
    {
        QWidget w;
        auto* sle = new rt::SingleLineEdit(&w, "sle_margen");
        w.show();
        sle->modified = [] { throw rt::RuntimeError("división por cero"); };
        sle->setFocus();
        QTest::keyClicks(sle, "1");
        QTest::keyClick(sle, Qt::Key_Return);
        // Comparing the whole list also proves that the error was reported just once.
        QCOMPARE(errors_, QStringList{"división por cero"});
        // The control still works afterwards.
        int count = 0;
        sle->modified = [&] { ++count; };
        // New text is needed before the second Enter, because Enter without a change raises
        // nothing.
        QTest::keyClicks(sle, "2");
        QTest::keyClick(sle, Qt::Key_Return);
        QCOMPARE(count, 1);
    }

    void errorInModifiedRaisedByAFocusMoveOfCode()
    {
        // A handler moves the focus away from an edit the user changed: the
        // edit's modified event runs (and fails) on its own, and the
        // handler that moved the focus goes on.
        QWidget w;
        auto* sle = new rt::SingleLineEdit(&w, "sle_margen");
        auto* other = new QLineEdit(&w);
        w.show();
        // Focus events are delivered only within an active window, and without them the focus move
        // below would not raise the modified event.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        sle->modified = [] { throw rt::RuntimeError("división por cero"); };
        sle->setFocus();
        QTest::keyClicks(sle, "15");
        bool resumed = false;
        // runHandler returns true although a handler failed meanwhile: the error belongs to the
        // nested modified event and is dealt with there, so it doesn't count against the outer
        // code.
        QVERIFY(rt::runHandler([&] {
            other->setFocus();
            // Reached only if the exception did not pass through setFocus, which is what the check
            // on this flag proves.
            resumed = true;
        }));
        QVERIFY(resumed);
        QCOMPARE(errors_, QStringList{"división por cero"});
        QVERIFY(other->hasFocus());
    }

    // Only a left click on an enabled text counts. Of the first three clicks one is a right click
    // and one goes to the other text, so the count is 1, and it stays there once the text is
    // disabled.
    void staticTextClicks()
    {
        QWidget w;
        auto* st_8 = new rt::StaticText(&w, "st_8", "Corrección costos");
        auto* st_7 = new rt::StaticText(&w, "st_7", "Clientes");
        st_7->move(0, 50);
        w.show();
        int clicks = 0;
        st_8->clicked = [&] { ++clicks; };
        QTest::mouseClick(st_8, Qt::LeftButton);
        QTest::mouseClick(st_8, Qt::RightButton);
        QTest::mouseClick(st_7, Qt::LeftButton);   // a text without a click action: nothing
        QCOMPARE(clicks, 1);
        st_8->setEnabled(false);
        QTest::mouseClick(st_8, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QCOMPARE(st_8->text(), QStringLiteral("Corrección costos"));
    }

    void picturesByBareFileName()
    {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        // A bare file name is looked up in the working folder. That folder belongs to the whole
        // process, so the old one is put back at the end of the test.
        QDir::setCurrent(dir.path());
        QImage img(30, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save("propia.png"));
        // Has the name of a built-in picture but another size, because the check below tells the
        // two apart by size. It would prove nothing if the built-in one were also 300 by 200.
        QImage big(300, 200, QImage::Format_RGB32);
        big.fill(Qt::blue);
        QVERIFY(big.save("menu.png"));

        QWidget w;
        auto* p = new rt::Picture(&w, "p_x", "propia.png", true);
        QVERIFY(p->hasPicture());
        QCOMPARE(p->size(), QSize(30, 20));   // the image's own size
        // A picture built into the program comes before one in the working folder.
        const QPixmap builtIn(":/pictures/menu.png");
        QVERIFY(!builtIn.isNull());
        QCOMPARE(rt::loadPicture("menu.png").size(), builtIn.size());
        // A missing picture leaves the control empty.
        auto* none = new rt::Picture(&w, "p_none", "no_existe.png");
        QVERIFY(!none->hasPicture());
        QDir::setCurrent(old);
    }

    // No working folder is prepared here, so menu.png comes from the pictures built into the
    // program.
    void pictureClicked()
    {
        QWidget w;
        auto* p = new rt::Picture(&w, "p_menu", "menu.png", true);
        w.show();
        int clicks = 0;
        p->clicked = [&] { ++clicks; };
        QTest::mouseClick(p, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    void buttonsRaiseClicked()
    {
        QWidget w;
        auto* pb = new rt::PictureButton(&w, "pb_2", "Guardar", "boton.png");
        auto* cb = new rt::CommandButton(&w, "cb_1", "none");
        cb->move(0, 60);
        w.show();
        int a = 0, b = 0;
        pb->clicked = [&] { ++a; };
        cb->clicked = [&] { ++b; };
        QTest::mouseClick(pb, Qt::LeftButton);
        QTest::mouseClick(cb, Qt::LeftButton);
        QCOMPARE(a, 1);
        QCOMPARE(b, 1);
        QCOMPARE(pb->text(), QStringLiteral("Guardar"));
        QVERIFY(!pb->icon().isNull());
        // The keyboard: Enter (either key) and Space press the button that
        // has the focus; held-down Enter presses it once; Enter with Control
        // or on a disabled button does not.
        w.activateWindow();
        cb->setFocus();
        QTest::keyClick(cb, Qt::Key_Return);
        // Enter on the number pad carries the keypad modifier, which must not block the press the
        // way Control does further down.
        QTest::keyClick(cb, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(cb, Qt::Key_Space);
        // One mouse click and three keys: Return, the number pad's Enter and Space.
        QCOMPARE(b, 4);
        QTest::keyPress(cb, Qt::Key_Return);
        // The last argument marks the event as an automatic repeat, as sent while a key is held
        // down. It is built by hand because QTest::keyPress has no parameter for that. The count
        // goes from 4 to 5 for the first press and not to 6.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(cb, &repeat);
        QCOMPARE(b, 5);
        QTest::keyClick(cb, Qt::Key_Return, Qt::ControlModifier);
        cb->setEnabled(false);
        QTest::keyClick(cb, Qt::Key_Return);
        QCOMPARE(b, 5);
    }

    // Pages count from 1 in selectTab, selectedTab and the handler, with 0 for no page, while Qt's
    // own setCurrentIndex counts from 0.
    void tabSelectionChanged()
    {
        rt::Tab tab(nullptr, "tab_1");
        QList<QPair<int, int>> seen;
        // Set before the first page is added, because adding it already changes the selection.
        tab.selectionchanged = [&](int o, int n) { seen.append({o, n}); };
        tab.addTab(new QWidget, "uno");
        tab.addTab(new QWidget, "dos");
        tab.selectTab(2);
        tab.setCurrentIndex(0);
        // Adding "uno" selects it, giving 0 to 1, and adding "dos" changes nothing. selectTab(2)
        // gives 1 to 2, and index 0 is page 1, giving 2 to 1.
        QCOMPARE(seen, (QList<QPair<int, int>>{{0, 1}, {1, 2}, {2, 1}}));
        QCOMPARE(tab.selectedTab(), 1);
        // A failing handler, the page changed by a handler's code: the code goes on.
        tab.selectionchanged = [](int, int) { throw rt::RuntimeError("objeto nulo"); };
        bool resumed = false;
        QVERIFY(rt::runHandler([&] {
            tab.selectTab(2);
            resumed = true;
        }));
        QVERIFY(resumed);
        QCOMPARE(errors_, QStringList{"objeto nulo"});
        // The error doesn't undo the change of page: the new one stays selected.
        QCOMPARE(tab.selectedTab(), 2);
    }

    // The rows fit 7 pixels for 32 units across and 1 pixel for 4 units down, rounded to the
    // nearest pixel. A width of 3570 gives 780.94 and so 781, and -457 gives -99.97 and so -100,
    // where cutting off the fraction would give 780 and -99.
    void layoutUnits_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("pixels");
        QTest::newRow("frame width") << 3717 << int(Qt::Horizontal) << 813;
        QTest::newRow("frame x") << 2553 << int(Qt::Horizontal) << 558;
        QTest::newRow("frame height") << 1860 << int(Qt::Vertical) << 465;
        QTest::newRow("sheet width") << 3570 << int(Qt::Horizontal) << 781;
        QTest::newRow("sheet height") << 1720 << int(Qt::Vertical) << 430;
        QTest::newRow("zero") << 0 << int(Qt::Horizontal) << 0;
        QTest::newRow("negative x") << -457 << int(Qt::Horizontal) << -100;
        QTest::newRow("negative y") << -40 << int(Qt::Vertical) << -10;
    }
    void layoutUnits()
    {
        QFETCH(int, units);
        QFETCH(int, orientation);
        QFETCH(int, pixels);
        const auto o = Qt::Orientation(orientation);
        QCOMPARE(rt::layoutToPixels(units, o), pixels);
        // And back: within one pixel's worth of units.
        const int back = rt::pixelsToLayout(pixels, o);
        // Several units share a pixel, so the way back can't be exact. A pixel is about 4.6 units
        // wide and 4 high, and half of that, in whole units, gives the limits of 3 and 2.
        QVERIFY2(qAbs(back - units) <= (o == Qt::Horizontal ? 3 : 2), qPrintable(QString::number(back)));
        // Converting back and forth must not drift: the units obtained from a pixel value lead to
        // that same value again.
        QCOMPARE(rt::layoutToPixels(back, o), pixels);
    }
    void layoutRectConverts()
    {
        // Takes x, y, width and height. Across, 613 gives 134.09 and 457 gives 99.97, so 134 and
        // 100; down, 220 and 400 are divided by 4.
        QCOMPARE(rt::layoutRect(613, 220, 457, 400), QRect(134, 55, 100, 100));
    }
};

QTEST_MAIN(TestControls)
#include "tst_ui_controls.moc"
