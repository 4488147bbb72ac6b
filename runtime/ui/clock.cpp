/*
 * Supplies the date and time from one source, now(), which returns the moment a test has set or
 * else the system clock.
 */
#include "clock.h"

#include <optional>

namespace rt {

namespace {
std::optional<QDateTime>& frozen()
{
    static std::optional<QDateTime> t;
    return t;
}
} // namespace

QDateTime now() { return frozen() ? *frozen() : QDateTime::currentDateTime(); }
QTime timeOfDay() { return now().time(); }
QDate today() { return now().date(); }

int secondsAfter(const QTime& a, const QTime& b)
{
    if (!a.isValid() || !b.isValid()) return 0;
    // Negative when b is earlier in the day: 23:59:50 to 00:00:10 gives -86380, not 20.
    return a.secsTo(b);
}

namespace test {
void setClock(const QDateTime& t) { frozen() = t; }
void advanceClock(int seconds)
{
    if (!frozen()) frozen() = QDateTime::currentDateTime();
    *frozen() = frozen()->addSecs(seconds);
}
void resetClock() { frozen().reset(); }
} // namespace test

} // namespace rt
