#pragma once
// A real X display for the tests that must see what a user sees: the test
// starts a private X server (Xvfb, which picks a free display number and
// reports it) and, when asked, the openbox window manager on it, points the
// process at it (DISPLAY, QT_QPA_PLATFORM=xcb) and ends both by their pids.
//
// Such a test program is named tst_*_display.cpp (the build runs it on the
// xcb platform) and uses REAL_DISPLAY_TEST_MAIN(Class) instead of
// QTEST_MAIN: the server starts before the application object exists. A
// display that cannot be started fails the program; it never skips.
//
// "Another program" is a second process that shows a window of its own and
// takes the activation: the test program itself started with
// --other-window.

#include <QString>
#include <QStringList>

#include <sys/types.h>

class QObject;

namespace testsupport {

class RealDisplay {
public:
    RealDisplay() = default;
    ~RealDisplay();
    RealDisplay(const RealDisplay&) = delete;
    RealDisplay& operator=(const RealDisplay&) = delete;

    // Starts the X server and sets DISPLAY and QT_QPA_PLATFORM; false with
    // the reason in `why` when it could not.
    bool start(QString* why);
    // Starts openbox on the display and waits until it manages windows.
    bool startWindowManager(QString* why);
    // Ends the window manager (the windows stay, unmanaged).
    void stopWindowManager();
    bool windowManagerRunning() const { return wm_ > 0; }

    QString display() const { return display_; }
    static RealDisplay* current();

    // Starts the other program: a process showing a window that takes the
    // activation. Ends it with stopOtherProgram().
    bool startOtherProgram(QString* why);
    void stopOtherProgram();

private:
    pid_t server_ = -1;
    pid_t wm_ = -1;
    pid_t other_ = -1;
    QString display_;
    QString dir_;
};

// The body of a real-display test program's main(): runs the other program
// when started as one, otherwise starts the display, then the application
// and the test object from `make`.
int runOnRealDisplay(int argc, char** argv, QObject* (*make)());

// The environment variable that gives the display's screen size ("1024x768").
inline constexpr const char* kScreenSizeVariable = "MOLVEK_TEST_SCREEN";
// Runs the program once per screen size ("1024x768", ...), each run a
// process of its own on a display of that size; fails when any run fails.
// With the size already set it is that one run.
int runOnRealDisplayAtSizes(int argc, char** argv, QObject* (*make)(), const QStringList& sizes);

} // namespace testsupport

#define REAL_DISPLAY_TEST_MAIN_AT_SIZES(TestObject, ...)                                                     \
    int main(int argc, char** argv)                                                                         \
    {                                                                                                       \
        return testsupport::runOnRealDisplayAtSizes(                                                        \
            argc, argv, []() -> QObject* { return new TestObject; }, QStringList{__VA_ARGS__});            \
    }

#define REAL_DISPLAY_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char** argv)                                                                         \
    {                                                                                                       \
        return testsupport::runOnRealDisplay(argc, argv, []() -> QObject* { return new TestObject; });      \
    }
