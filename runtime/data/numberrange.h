#pragma once
// The numbers a column can hold where it is stored, so that a number typed
// into a cell that its database column would refuse is refused at once, as
// an invalid value, and never reaches a save.

#include "runtime/core/decimal.h"
#include "runtime/core/value.h"
#include "runtime/data/dataobject.h"

#include <optional>

namespace rt {
struct ColumnInfo;
}

namespace rt::detail {

struct NumberRange {
    bool bounded = false;   // false: any number the program reads
    Decimal lowest, highest;
    int places = 0;         // the stored number is rounded to these places first
};

// The range of a result column as the server described it: the integer
// types by their width, DECIMAL(p,s) by its digits; nullopt for a type that
// gives none (floating point, texts, dates).
std::optional<NumberRange> describedRange(const ColumnInfo& c);

// The range the declared type gives, for a column no retrieve has described:
// "long" and "int" as INT, "ulong" as INT UNSIGNED, "decimal(0)" as INT (the
// program's whole-number columns), "decimal(n)" as DECIMAL(18,n); "number"
// and "real" are unbounded.
NumberRange declaredRange(const ColumnDef& c);

// Whether `v` (a number; other values always fit) lies within the range.
bool fitsRange(const NumberRange& r, const Value& v);

} // namespace rt::detail
