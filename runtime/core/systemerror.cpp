/*
 * Runs event handlers and decides where an escaped exception ends: a depth counter tells
 * runHandler() whether it is the outermost, which reports through systemError(), or nested, which
 * rethrows. runEvent() and NestedEventLoop set that counter to 0 for a while, so that handlers
 * inside count as outermost. The halt state is kept beside it and stays marked until reset.
 */
#include "systemerror.h"

#include <cstdio>
#include <exception>

namespace rt {

namespace {
std::function<void(const QString&)>& installed()
{
    static std::function<void(const QString&)> h;
    return h;
}
int depth = 0;
struct HaltState {
    bool halted = false;
    int code = 0;
};
HaltState& haltState()
{
    static HaltState s;
    return s;
}
} // namespace

bool halted() { return haltState().halted; }
int exitCode() { return haltState().code; }
bool markHalted(int code)
{
    if (haltState().halted) return false;
    haltState() = {true, code};
    return true;
}

namespace test {
void resetHalt() { haltState().halted = false; }
} // namespace test

void setSystemErrorHandler(std::function<void(const QString& what)> handler)
{
    installed() = std::move(handler);
}

void systemError(const QString& what)
{
    if (installed()) {
        installed()(what);
        return;
    }
    std::fprintf(stderr, "Error de ejecución: %s\n", what.toLocal8Bit().constData());
}

bool runHandler(const std::function<void()>& handler)
{
    if (!handler) return true;
    // Handlers nest (a handler that retrieves raises row events): only the
    // outermost one reports, so one error shows one message.
    ++depth;
    try {
        handler();
    } catch (const Halt&) {
        --depth;
        if (depth != 0) throw;
        return false;
    } catch (const std::exception& e) {
        // Lowered before the report, so that handlers run by the system-error handler start a
        // count of their own.
        --depth;
        if (depth == 0) systemError(QString::fromLocal8Bit(e.what()));
        else throw;
        return false;
    } catch (...) {
        --depth;
        if (depth == 0) systemError(QStringLiteral("error desconocido"));
        else throw;
        return false;
    }
    --depth;
    return true;
}

bool runEvent(const std::function<void()>& handler, bool passHalt)
{
    const bool wasHalted = halted();
    bool finished;
    {
        // The event reports its own error, as the outermost handler does.
        NestedEventLoop own;
        finished = runHandler(handler);
    }
    // runHandler() has swallowed the Halt at depth 0, so it is thrown anew, provided the halt
    // began in this event and a handler further out is there to catch it.
    if (passHalt && !wasHalted && halted() && depth > 0) throw Halt{};
    return finished;
}

NestedEventLoop::NestedEventLoop() : saved_(depth) { depth = 0; }
// Runs when an exception passes too, so the outer count comes back.
NestedEventLoop::~NestedEventLoop() { depth = saved_; }

} // namespace rt
