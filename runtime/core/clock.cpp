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
QTime timeOfDay()
{
    if (frozen()) return frozen()->time();
    // The local time of day is worked out (time zone and all) once a
    // second; within the second it is that time plus the milliseconds
    // passed. A job reading it at every item does not pay for the zone.
    static thread_local qint64 second = -1;
    static thread_local QTime atSecond;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms < 0) return now().time();
    if (ms / 1000 != second) {
        second = ms / 1000;
        atSecond = QDateTime::fromMSecsSinceEpoch(second * 1000).time();
    }
    return atSecond.addMSecs(int(ms % 1000));
}
QDate today() { return now().date(); }

int secondsAfter(const QTime& a, const QTime& b)
{
    if (!a.isValid() || !b.isValid()) return 0;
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
