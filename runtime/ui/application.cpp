#include "application.h"

#include "runtime/ui/systemerror.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace rt {

namespace {
struct AppState {
    std::function<void()> closeHandler;
    std::function<void(int)> exit;
    bool halted = false;
    int code = 0;
};
AppState& state()
{
    static AppState s;
    return s;
}
} // namespace

void setCloseHandler(std::function<void()> handler) { state().closeHandler = std::move(handler); }
void setExitFunction(std::function<void(int)> exit) { state().exit = std::move(exit); }

void quit(int code)
{
    AppState& s = state();
    if (s.halted) return;
    s.halted = true;
    s.code = code;
    // Every window closes; the frame closes its sheets as it goes.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) windows.append(w);
    for (const QPointer<QWidget>& w : windows)
        if (w) w->close();
    if (s.closeHandler) runEvent(s.closeHandler);
    if (s.exit) s.exit(code);
    else QCoreApplication::exit(code);
}

void halt(int code)
{
    quit(code);
    throw Halt{};
}

bool halted() { return state().halted; }
int exitCode() { return state().code; }

void yield()
{
    {
        NestedEventLoop loop;
        QCoreApplication::processEvents();
    }
    if (halted()) throw Halt{};
}

namespace test {
void resetHalt() { state().halted = false; }
} // namespace test

} // namespace rt
