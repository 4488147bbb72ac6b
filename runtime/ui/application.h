#pragma once
// The application's run: its close handler, the orderly end and yield.
//
// The orderly end closes every window without asking (the frame with its
// sheets, dialogs, the progress window), runs the application's close
// handler once, and ends the run through the exit function (by default
// QCoreApplication::exit, so the event loop returns from main's exec()).
// Tests inject the exit function to see the end without ending the test.

#include "runtime/core/systemerror.h"   // halted(), exitCode(), test::resetHalt()

#include <functional>

namespace rt {

// The application object's close handler (run once by the orderly end).
void setCloseHandler(std::function<void()> handler);
// What ends the run once everything is closed; nullptr restores the default.
void setExitFunction(std::function<void(int code)> exit);

// The orderly end. A second call while (or after) it runs does nothing.
void quit(int code = 0);
// quit(), then ends the handler that called it (throws rt::Halt, which the
// outermost event handler takes silently): whatever called halt() never
// resumes.
[[noreturn]] void halt(int code = 0);

// Lets the event loop handle pending events (repaints, clicks) now. If the
// program was ended meanwhile, the caller does not resume (rt::Halt).
void yield();

} // namespace rt
