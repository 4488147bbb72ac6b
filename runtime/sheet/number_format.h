#pragma once
// Number formats: the built-in formats by id, telling date formats apart, and
// turning date serials into days.

#include <QDate>
#include <QString>
#include <QStringView>

namespace rt::sheet::detail {

// The text of a built-in number format, or a null text for an id that has
// none (such a cell reads as "General").
QString builtinFormat(int id);

// Whether numbers shown with this format are days: the format (its first
// section) shows a day, a month or a year. Formats that only show a time of
// day or a duration ("h:mm", "[h]:mm:ss") are not.
bool isDateFormat(QStringView format);

// The day and time of a serial in the 1900 or 1904 system, as "dd/mm/yyyy",
// followed by " hh:mm:ss" when the serial has a time. *day gets the day, or
// an invalid date for the days the 1900 system counts but the calendar lacks
// (0 = 00/01/1900 and 60 = 29/02/1900). A null text for a serial that is no
// day (negative or beyond 31/12/9999).
QString serialDateText(double serial, bool date1904, QDate* day);

// A day as "dd/mm/yyyy", written digit by digit.
QString dayText(QDate day);

} // namespace rt::sheet::detail
