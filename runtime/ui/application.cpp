/*
 * Ends the run in order: quit() closes the visible top-level windows, runs the close handler, then
 * calls the exit function; halt() and yield() throw Halt to unwind their caller.
 */
#include "application.h"

#include "runtime/core/systemerror.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace rt {

namespace {
struct AppState {
    std::function<void()> closeHandler;
    std::function<void(int)> exit;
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
    // A window or handler that calls quit() again while closing stops here.
    if (!markHalted(code)) return;
    // Every window closes; the frame closes its sheets as it goes.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) windows.append(w);
    // Closing one window may delete another, whose guarded pointer then reads null.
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

void yield()
{
    {
        NestedEventLoop loop;
        QCoreApplication::processEvents();
    }
    // Tested only once the nested loop object is destroyed.
    if (halted()) throw Halt{};
}

} // namespace rt
