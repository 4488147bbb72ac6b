#pragma once
// The workstation's clock, injectable for tests: the progress window's
// remaining time and the dates the windows take from the workstation read
// it here.

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace rt {

QDateTime now();            // the current date and time
QTime timeOfDay();          // the current time of day
QDate today();              // the current date
// Whole seconds from time of day a to time of day b; negative when b is
// earlier than a (times of day carry no date, so across midnight too).
int secondsAfter(const QTime& a, const QTime& b);

namespace test {
// Freezes the clock at t (until advanced or reset).
void setClock(const QDateTime& t);
void advanceClock(int seconds);
// Back to the real clock.
void resetClock();
} // namespace test

} // namespace rt
