#pragma once
// Display formats of data object columns and computed fields, and the
// reading of numbers typed into an edit.
//
// Number formats: "#,##0.00", "#,##0", "0.00", "00000", "$#,##0.00", ...
//   0 is a digit always shown, # a digit shown when significant, ',' in the
//   integer part asks for thousands grouping, '.' is the decimal point, '%'
//   multiplies by 100; any other character (or text in "double quotes") is
//   written as it stands before or after the number. The value is rounded
//   half away from zero to the places the format has. A negative number is
//   written with a leading '-' ("-$1.234,50").
// Date and time formats: d dd m mm yy yyyy h hh mm (minutes after an hour
//   or before seconds) ss, "[shortdate]" (dd/mm/yyyy) and "[time]"
//   (hh:mm:ss); other characters are written as they stand.
// "[general]" (any letter case) and "" give the plain value: numbers with
//   the decimal separator and no grouping or trailing zero places, dates as
//   dd/mm/yyyy, date-times as dd/mm/yyyy hh:mm:ss, text as it is.
// A format that does not fit the value's kind (a date format on a number)
// gives the plain value. Null always gives the empty text.

#include "runtime/core/value.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace rt {

// The regional conventions of the workstations (Spanish, Argentina), kept
// here and nowhere else.
namespace regional {
inline constexpr char16_t kDecimalSeparator = u',';
inline constexpr char16_t kGroupSeparator = u'.';
inline constexpr QStringView kShortDate = u"dd/mm/yyyy";
inline constexpr QStringView kTime = u"hh:mm:ss";
} // namespace regional

QString formatValue(const Value& v, QStringView format);

// A number typed into an edit: optional blanks around, an optional sign,
// digits with at most one decimal separator, ',' or '.'; no grouping.
// nullopt for anything else (empty text included).
std::optional<Decimal> parseTypedNumber(QStringView text);

} // namespace rt
