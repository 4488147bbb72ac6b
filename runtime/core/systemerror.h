#pragma once
// The last resort for a run-time error in any event handler.
//
// Every event the layer raises (a DataWindow event, a button click, a
// window's open or activate) runs through runHandler(): an exception that
// escapes the handler ends that handler and reaches the application's
// system-error handler, installed once by the application object. The
// program then runs on.

#include <QString>
#include <functional>
#include <stdexcept>

namespace rt {

// What a handler throws for a run-time error of its own (a null object, a
// division by zero in the program's arithmetic).
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// What halt() throws to end the handler that called it: the orderly halt
// has already closed every window and ended the program's run; the
// outermost runHandler() takes it silently (it is no run-time error).
struct Halt {};

// The orderly end's state, kept here so that the handler runner needs
// nothing of the windows: rt::quit() (runtime/ui/application.h) marks it.
// True once the orderly end has begun.
bool halted();
// The code the orderly end was given.
int exitCode();
// Marks the orderly end with its code; false when it had begun already.
bool markHalted(int code);

// Installs the application's handler (replacing any earlier one).
void setSystemErrorHandler(std::function<void(const QString& what)> handler);
// Calls the installed handler (or writes to standard error when none is).
void systemError(const QString& what);
// Runs a handler; an exception escaping it goes to systemError(). Returns
// false when the handler ended by an exception.
bool runHandler(const std::function<void()>& handler);

// Runs a window event that the layer raises in the middle of other code (a
// window's open event inside the switch of sheets, its activate, close or
// resize event): a run-time error ends that event alone and reaches the
// system-error handler at once, and the code that raised the event goes on
// (the switch still closes the old sheet; no exception passes through a Qt
// event handler). With passHalt, an orderly halt inside the event also ends
// the handler that raised it (rt::Halt), as a halt does. Returns false when
// the event ended by an exception.
bool runEvent(const std::function<void()>& handler, bool passHalt = false);

// Marks a nested event loop run from inside a handler (a modal dialog):
// handlers raised inside it report their own errors, since an exception
// cannot travel outwards through an event loop.
class NestedEventLoop {
public:
    NestedEventLoop();
    ~NestedEventLoop();
    NestedEventLoop(const NestedEventLoop&) = delete;
    NestedEventLoop& operator=(const NestedEventLoop&) = delete;

private:
    int saved_;
};

namespace test {
// Makes the program "running" again after a halt a test has checked.
void resetHalt();
} // namespace test

} // namespace rt
