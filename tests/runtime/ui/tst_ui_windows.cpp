// The frame and its sheets, response windows, free windows, the orderly
// end, the clock, yield and the workstation's user and desktop folder.
#include "runtime/ui/application.h"
#include "runtime/core/clock.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/layout.h"
#include "runtime/core/systemerror.h"
#include "runtime/ui/window.h"
#include "tests/support/windowtest.h"
#include "runtime/ui/workstation.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using testsupport::settle;

namespace {

// Opens, switches and closes real windows under a frame and compares the order of their events
// with what is expected. The test windows append to this one list from their event methods, while
// the handlers installed by init() collect errors, exit codes and runs of the close handler in
// members of TestWindows. init() opens a fresh frame for each test, and cleanup() ends whatever is
// left and removes the handlers. Closed windows are destroyed through the event loop, so tests
// call settle() before they check that one is gone.
QStringList events;   // what the windows of these tests did, in order

// A window that logs its events and lets a test decide its behaviour. The function passed in runs
// inside the opening, after "open" is logged, so an opening that throws or halts still leaves its
// entry in the list.
class Sheet : public rt::Window {
public:
    explicit Sheet(const QString& name, std::function<void(Sheet*)> open = nullptr)
        : rt::Window(name), open_(std::move(open))
    {
        setDesignSize(3570, 1720);
    }
    // The answer to the close query: 0 lets the window close, 1 keeps it open.
    int keepOpen = 0;
    std::function<void(Sheet*)> open_;

protected:
    void onOpen() override
    {
        events << objectName() + ":open";
        if (open_) open_(this);
    }
    void onActivate() override { events << objectName() + ":activate"; }
    int onCloseQuery() override
    {
        events << objectName() + ":closequery";
        return keepOpen;
    }
    void onClose() override { events << objectName() + ":close"; }
};

// Its entry is the first in the list after init(), so tests either expect it, clear the list or
// skip it with mid(1).
class TestFrame : public rt::Frame {
public:
    TestFrame() : rt::Frame("w_principal") {}

protected:
    void onOpen() override { events << "frame:open"; }
};

} // namespace

class TestWindows : public QObject {
    Q_OBJECT
private:
    QStringList errors_;
    QList<int> exits_;
    int closeHandlerRuns_ = 0;
    // Becomes null when the frame is destroyed, which is how the tests see the end of the program
    // and how cleanup() knows whether one is still to be closed.
    QPointer<TestFrame> frame_;

private Q_SLOTS:
    void init()
    {
        events.clear();
        errors_.clear();
        exits_.clear();
        closeHandlerRuns_ = 0;
        rt::test::resetHalt();
        // The handlers go in before the frame opens, so that errors raised by the opening are
        // recorded too. The exit function only notes the code, which lets the test process live
        // through an end of the program.
        rt::setSystemErrorHandler([this](const QString& what) { errors_ << what; });
        rt::setExitFunction([this](int code) { exits_ << code; });
        rt::setCloseHandler([this] { ++closeHandlerRuns_; events << "app:close"; });
        frame_ = new TestFrame;
        rt::openFrame(frame_);
        QVERIFY(QTest::qWaitForWindowExposed(frame_));
    }
    void cleanup()
    {
        if (frame_) {
            // An end that follows another does nothing, so the halted state is reset before
            // quit(). quit() sets it again, hence the second reset below. The handlers stay until
            // everything has settled, because the end itself calls them.
            rt::test::resetHalt();
            rt::quit();
        }
        settle();
        rt::test::resetHalt();
        rt::setSystemErrorHandler(nullptr);
        rt::setExitFunction(nullptr);
        rt::setCloseHandler(nullptr);
    }

    void sheetOpensMaximizedThenActivates()
    {
        auto* a = new Sheet("w_a");
        rt::openSheet(a);
        // Compared without running the event loop, so both events must have happened by the time
        // openSheet() returns.
        QCOMPARE(events, QStringList({"frame:open", "w_a:open", "w_a:activate"}));
        QCOMPARE(frame_->sheets(), QList<rt::Window*>{a});
        QCOMPARE(frame_->currentSheet(), a);
        QCOMPARE(a->parentWindow(), frame_.data());
        auto* sub = qobject_cast<QMdiSubWindow*>(a->host());
        QVERIFY(sub);
        QVERIFY(sub->isMaximized());
        QCOMPARE(sub->size(), frame_->mdi_1->viewport()->size());
    }

    void switchOpensTheNewSheetBeforeClosingTheOld()
    {
        auto* a = new Sheet("w_a");
        rt::openSheet(a);
        int sheetsDuringOpen = 0;
        // The function captures a local by reference, which is sound because the opening runs
        // inside switchSheet(), while this test is still on the stack.
        auto* b = new Sheet("w_b", [&](Sheet*) { sheetsDuringOpen = int(frame_->sheets().size()); });
        events.clear();
        rt::switchSheet(a, b);
        QCOMPARE(sheetsDuringOpen, 2);   // both exist while the new one opens
        QCOMPARE(events, QStringList({"w_b:open", "w_b:activate", "w_a:closequery", "w_a:close"}));
        settle();
        QCOMPARE(frame_->sheets(), QList<rt::Window*>{b});
        QCOMPARE(frame_->mdi_1->subWindowList().size(), 1);
    }

    void exactlyOneSheetAfterManySwitches()
    {
        rt::Window* current = new Sheet("w_0");
        rt::openSheet(current);
        for (int i = 1; i <= 25; ++i) {
            auto* next = new Sheet(QStringLiteral("w_%1").arg(i));
            rt::switchSheet(current, next);
            current = next;
            // Settling only after every fifth switch lets several closed sheets await destruction
            // together. The last switch is the 25th, so it settles as well.
            if (i % 5 == 0) settle();
        }
        settle();
        QCOMPARE(frame_->sheets(), QList<rt::Window*>{current});
        QCOMPARE(frame_->mdi_1->subWindowList().size(), 1);
        // Searches by object and not by the frame's own list, so a sheet that was dropped from the
        // list but is still alive would be found.
        QCOMPARE(frame_->findChildren<Sheet*>().size(), 1);
    }

    void switchClosesTheOldSheetEvenWhenTheOpeningFails_data()
    {
        // The switch is started by a click (inside that click's handler) or
        // by the program's own code.
        QTest::addColumn<bool>("fromAHandler");
        QTest::newRow("from a click's handler") << true;
        QTest::newRow("from code") << false;
    }
    void switchClosesTheOldSheetEvenWhenTheOpeningFails()
    {
        QFETCH(bool, fromAHandler);
        auto* a = new Sheet("w_a");
        rt::openSheet(a);
        auto* b = new Sheet("w_b", [](Sheet*) { throw rt::RuntimeError("sin conexión"); });
        events.clear();
        // The error must be reported inside switchSheet() in both cases. In the second there is no
        // handler around it, so an exception that got out would end the test.
        if (fromAHandler) rt::runHandler([&] { rt::switchSheet(a, b); });
        else rt::switchSheet(a, b);
        settle();
        QCOMPARE(errors_, QStringList{"sin conexión"});
        QCOMPARE(frame_->sheets(), QList<rt::Window*>{b});
        // The open handler ended at its error; the sheet is open and current.
        QCOMPARE(events, QStringList({"w_b:open", "w_b:activate", "w_a:closequery", "w_a:close"}));
        QVERIFY(b->isOpen());
    }

    // Unlike a run-time error in an opening, which lets the switch finish, halt() also unwinds the
    // code that called switchSheet(). runHandler() then returns false and no error is reported.
    // The exit code is the one given to halt().
    void haltInAnOpeningEndsTheSwitchingHandler()
    {
        // A window whose opening cannot reconnect ends the program: the code
        // that switched to it does not go on either.
        auto* a = new Sheet("w_a");
        rt::openSheet(a);
        auto* b = new Sheet("w_b", [](Sheet*) { rt::halt(1); });
        bool resumed = false;
        QVERIFY(!rt::runHandler([&] {
            rt::switchSheet(a, b);
            resumed = true;
        }));
        QVERIFY(!resumed);
        QVERIFY(errors_.isEmpty());
        QCOMPARE(exits_, QList<int>{1});
        settle();
        QVERIFY(!frame_);
    }

    void errorsInWindowEventsEndOnlyThoseEvents()
    {
        // Resize and close events raised by code inside a handler: each
        // error is reported once, and the handler goes on.
        bool resumed = false;
        struct Failing : Sheet {
            using Sheet::Sheet;
            // Off while the window opens, since showing it may resize it and would add errors the
            // test does not expect.
            bool armed = false;
            void onResize(int, int) override
            {
                if (armed) throw rt::RuntimeError("al cambiar el tamaño");
            }
            void onClose() override { throw rt::RuntimeError("al cerrar"); }
        };
        auto* f = new Failing("w_falla");
        rt::openWindow(f, frame_);
        f->armed = true;
        QVERIFY(rt::runHandler([&] {
            // The extra 10 pixels make sure the size really changes, as an unchanged size raises
            // no event. Qt does not support exceptions passing through its event delivery, so the
            // window must catch them itself.
            f->resize(f->width() + 10, f->height());
            f->closeWindow();
            resumed = true;
        }));
        QVERIFY(resumed);
        QCOMPARE(errors_, QStringList({"al cambiar el tamaño", "al cerrar"}));
        // The window counts as closed although its close event threw.
        QVERIFY(!f->isOpen());
    }

    void closeQueryCanKeepAWindowOpen()
    {
        auto* a = new Sheet("w_a");
        rt::openSheet(a);
        a->keepOpen = 1;
        QVERIFY(!a->closeWindow());
        QVERIFY(a->isOpen());
        a->keepOpen = 0;
        QVERIFY(a->closeWindow());
        QVERIFY(!a->isOpen());
    }

    void closingTheFrameClosesItsSheetsAndEndsTheProgram()
    {
        auto* a = new Sheet("w_a");
        rt::openSheet(a);
        events.clear();
        // Closing the frame asks its sheet first, unlike halt(). The order is the sheet's query,
        // the sheet's close, then the close handler, with exit code 0.
        frame_->close();
        QCOMPARE(events, QStringList({"w_a:closequery", "w_a:close", "app:close"}));
        QCOMPARE(exits_, QList<int>{0});
        QVERIFY(rt::halted());
        settle();
        QVERIFY(!frame_);
    }

    void haltClosesEverythingWithoutAskingAndEndsTheHandler()
    {
        auto* a = new Sheet("w_a");
        a->keepOpen = 1;   // the orderly end does not ask
        rt::openSheet(a);
        events.clear();
        bool resumed = false;
        const bool finished = rt::runHandler([&] {
            rt::halt(0);
            resumed = true;
        });
        QVERIFY(!finished);
        QVERIFY(!resumed);
        QVERIFY(errors_.isEmpty());   // the end is no run-time error
        // There is no "closequery" entry, so the value 1 in keepOpen was not consulted.
        QCOMPARE(events, QStringList({"w_a:close", "app:close"}));
        QCOMPARE(exits_, QList<int>{0});
        // A second end does nothing.
        rt::quit();
        QCOMPARE(closeHandlerRuns_, 1);
        settle();
        QVERIFY(!frame_);
    }

    void responseWindowTakesAndGivesANumber()
    {
        auto* a = new Sheet("w_a");
        rt::openSheet(a);
        double received = -1;
        auto* dlg = new Sheet("w_buscar", [&](Sheet* self) {
            received = rt::message().doubleParm;
            // openWithParm() returns only when the window has closed, so the closing is queued
            // here and runs while the call waits. The number goes in through message().doubleParm
            // and comes back both there and as the result.
            QTimer::singleShot(0, self, [self] { rt::closeWithReturn(self, 42); });
        });
        QPointer<Sheet> guard(dlg);
        const double r = rt::openWithParm(dlg, 7, a);
        QCOMPARE(received, 7.0);
        QCOMPARE(r, 42.0);
        QCOMPARE(rt::message().doubleParm, 42.0);
        // Checked without settle(): the window must be gone as soon as the call returns.
        QVERIFY(!guard);   // destroyed when it closed
        QCOMPARE(frame_->sheets(), QList<rt::Window*>{a});
    }

    void responseWindowClosedWithoutAReturnGivesZero()
    {
        auto* dlg = new Sheet("w_buscar", [](Sheet* self) {
            QTimer::singleShot(0, self, [self] { self->closeWindow(); });
        });
        QCOMPARE(rt::openWithParm(dlg, 5), 0.0);
        // One that closes inside its own opening never waits.
        auto* quick = new Sheet("w_rapido", [](Sheet* self) { rt::closeWithReturn(self, 3); });
        QCOMPARE(rt::openWithParm(quick, 0), 3.0);
    }

    void freeWindowKnowsItsParent()
    {
        auto* w = new Sheet("w_libre");
        w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        QPointer<Sheet> guard(w);
        rt::openWindow(w, frame_);
        QVERIFY(w->isWindow());
        QVERIFY(w->isVisible());
        QCOMPARE(w->parentWindow(), frame_.data());
        QCOMPARE(events.mid(1), QStringList({"w_libre:open"}));
        // Disabling the parent does not disable the free window.
        frame_->setEnabled(false);
        QVERIFY(w->isEnabled());
        frame_->setEnabled(true);
        w->closeWindow();
        settle();
        QVERIFY(!guard);
    }

    void resizeEventGivesLayoutUnits()
    {
        struct Sized : rt::Window {
            Sized() : rt::Window("w_sized") {}
            QSize last;
            void onResize(int w, int h) override { last = QSize(w, h); }
        } w;
        w.resize(rt::layoutSize(2912, 556));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Widths are compared in pixels because several layout units can share one pixel, so the
        // width need not come back as exactly 2912. The height is expected back unchanged.
        QCOMPARE(rt::layoutToPixels(w.last.width(), Qt::Horizontal), rt::layoutToPixels(2912, Qt::Horizontal));
        QCOMPARE(w.last.height(), 556);
    }

    void yieldRunsPendingEvents()
    {
        bool ran = false;
        // A timer of 0 fires only when events are processed, so nothing but yield() can set the
        // flag here.
        QTimer::singleShot(0, [&] { ran = true; });
        rt::yield();
        QVERIFY(ran);
    }

    void clockIsInjectable()
    {
        rt::test::setClock(QDateTime(QDate(2024, 3, 9), QTime(23, 59, 50)));
        const QTime start = rt::timeOfDay();
        QCOMPARE(rt::today(), QDate(2024, 3, 9));
        rt::test::advanceClock(5);
        QCOMPARE(rt::secondsAfter(start, rt::timeOfDay()), 5);
        rt::test::advanceClock(10);   // past midnight: a time of day has no date
        QCOMPARE(rt::timeOfDay(), QTime(0, 0, 5));
        // 23:59:50 is second 86390 of the day and 00:00:05 is second 5, so the difference is 5 -
        // 86390 = -86385. Code that measures time across midnight has to expect a negative result.
        QCOMPARE(rt::secondsAfter(start, rt::timeOfDay()), -86385);
        QCOMPARE(rt::today(), QDate(2024, 3, 10));
        rt::test::resetClock();
        QVERIFY(qAbs(rt::now().secsTo(QDateTime::currentDateTime())) < 5);
    }

    void desktopFolderFollowsTheUsersDirectories()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        // With this variable unset the settings are looked for in .config below HOME, which points
        // to the temporary folder, so the user's own file does not enter.
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(rt::desktopFolder(), home.path() + "/Desktop");
        QDir(home.path()).mkpath(".config");
        QFile f(home.path() + "/.config/user-dirs.dirs");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n");
        // Closing writes the buffered text to disk, which must happen before desktopFolder() reads
        // the file.
        f.close();
        QCOMPARE(rt::desktopFolder(), home.path() + "/Escritorio");
        rt::test::setDesktopFolder("/tmp/escritorio");
        QCOMPARE(rt::desktopFolder(), QStringLiteral("/tmp/escritorio"));
        rt::test::setDesktopFolder(QString());
        qputenv("HOME", oldHome);
        // A variable that was not set reads as empty, and it is then left unset rather than
        // created.
        if (!oldConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    void userNameIsInjectable()
    {
        QVERIFY(!rt::userName().isEmpty());
        rt::test::setUserName("mgarcia");
        QCOMPARE(rt::userName(), QStringLiteral("mgarcia"));
        rt::test::setUserName(QString());
        // The real name depends on the machine, so the test can only check that the injected one
        // is gone.
        QVERIFY(rt::userName() != QStringLiteral("mgarcia"));
    }
};

QTEST_MAIN(TestWindows)
#include "tst_ui_windows.moc"
