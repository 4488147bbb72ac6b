/*
 * Stores one replaceable callback and hands it each logged request.
 */
#include "requestlog.h"

namespace rt {

namespace {
RequestLog& theLog()
{
    static RequestLog log;
    return log;
}
} // namespace

void setRequestLog(RequestLog log) { theLog() = std::move(log); }

bool requestLogOn() { return static_cast<bool>(theLog()); }

void logRequest(const Transaction& t, const Request& r)
{
    // Calling an empty std::function throws, so it is tested first.
    if (theLog()) theLog()(t, r);
}

} // namespace rt
