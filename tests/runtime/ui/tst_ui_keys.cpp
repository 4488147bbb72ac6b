// The keyboard as the windows ask for it: the workstation key codes of Qt's
// keys and modifiers, and the key state that follows real key presses.
#include "runtime/ui/keys.h"

#include <QLineEdit>
#include <QTest>

// Checks that the functions in rt::key translate Qt's keys and modifiers to the codes and flags
// listed in the tables, and that the tracked key state follows events sent to a shown widget. The
// two translation tests run once per row of their _data function and touch no shared state. The
// tracking test works on state held in the rt layer for the whole process, so init() clears it
// before a test function or row starts.
class TestKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { rt::clearKeys(); }

    void keyCodes_data()
    {
        // The column types must match those in QFETCH exactly, which is why the Qt enum values
        // below are cast to int.
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("code");
        QTest::newRow("Enter (Return)") << int(Qt::Key_Return) << 13;
        QTest::newRow("Enter (keypad)") << int(Qt::Key_Enter) << 13;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 9;
        // Qt reports Tab pressed with Shift as a key of its own, Key_Backtab; both must give 9.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << 9;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 8;
        QTest::newRow("Shift") << int(Qt::Key_Shift) << 16;
        QTest::newRow("Ctrl") << int(Qt::Key_Control) << 17;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 27;
        QTest::newRow("Up") << int(Qt::Key_Up) << 38;
        QTest::newRow("Down") << int(Qt::Key_Down) << 40;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 46;
        QTest::newRow("F1") << int(Qt::Key_F1) << 112;
        // The function keys run on from F1: 112 + 11 = 123.
        QTest::newRow("F12") << int(Qt::Key_F12) << 123;
        QTest::newRow("digit") << int(Qt::Key_7) << 55;
        QTest::newRow("letter") << int(Qt::Key_A) << 65;
        QTest::newRow("no code") << int(Qt::Key_Agrave) << 0;
    }
    void keyCodes()
    {
        QFETCH(int, qtKey);
        QFETCH(int, code);
        QCOMPARE(rt::keyCodeOf(qtKey), code);
    }

    void keyFlags_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("flags");
        QTest::newRow("none") << int(Qt::NoModifier) << 0;
        QTest::newRow("Shift") << int(Qt::ShiftModifier) << 1;
        QTest::newRow("Ctrl") << int(Qt::ControlModifier) << 2;
        // The flags are bits that add up: 1 for Shift and 2 for Ctrl give 3.
        QTest::newRow("both") << int(Qt::ShiftModifier | Qt::ControlModifier) << 3;
        QTest::newRow("Alt is not a flag") << int(Qt::AltModifier) << 0;
    }
    void keyFlags()
    {
        QFETCH(int, modifiers);
        QFETCH(int, flags);
        QCOMPARE(rt::keyFlagsOf(Qt::KeyboardModifiers(modifiers)), flags);
    }

    void stateFollowsRealKeys()
    {
        rt::installKeyTracker();
        rt::installKeyTracker();   // a second call changes nothing
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QTest::keyPress(&edit, Qt::Key_Delete);
        QVERIFY(rt::keyDown(rt::key::Delete));
        QVERIFY(!rt::keyDown(rt::key::Backspace));
        QTest::keyRelease(&edit, Qt::Key_Delete);
        QVERIFY(!rt::keyDown(rt::key::Delete));
        // A key pressed with Shift or Ctrl held shows them down too.
        QTest::keyPress(&edit, Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(rt::keyDown(rt::key::Down));
        QVERIFY(rt::keyDown(rt::key::Shift));
        QVERIFY(rt::keyDown(rt::key::Control));
        // This release carries no modifiers, and no release of Shift or Ctrl is sent. The two must
        // go up because the event no longer names them.
        QTest::keyRelease(&edit, Qt::Key_Down);
        QVERIFY(!rt::keyDown(rt::key::Down));
        QVERIFY(!rt::keyDown(rt::key::Shift));
        QVERIFY(!rt::keyDown(rt::key::Control));
    }
};

QTEST_MAIN(TestKeys)
#include "tst_ui_keys.moc"
