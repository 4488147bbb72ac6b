/*
 * Works out the lowest and highest number a column can hold, from the server's description or from
 * the declared type, and tests values against them. A described type without a range gives
 * nullopt, a declared one an unbounded range that fitsRange() lets everything through.
 */
#include "numberrange.h"

#include "runtime/sql/transaction.h"

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <limits>

namespace rt::detail {

namespace {

NumberRange integers(long long lowest, long long highest)
{
    NumberRange r;
    r.bounded = true;
    r.lowest = Decimal(lowest);
    r.highest = Decimal(highest);
    return r;
}

// DECIMAL(digits, places): up to digits - places whole digits.
NumberRange decimals(int digits, int places)
{
    NumberRange r;
    r.bounded = true;
    r.places = places;
    // decimals(5, 2): 10^5 - 1 is 99999, which with 2 places is 999.99; the lowest is -999.99.
    r.highest = Decimal::fromScaled(Decimal::powerOfTen(digits) - 1, places);
    r.lowest = -r.highest;
    return r;
}

constexpr long long kIntLowest = -2147483648LL;
constexpr long long kIntHighest = 2147483647LL;

} // namespace

std::optional<NumberRange> describedRange(const ColumnInfo& c)
{
    switch (c.sqlType) {
    case SQL_TINYINT: return integers(-128, 127);
    case SQL_SMALLINT: return integers(-32768, 32767);
    case SQL_INTEGER: return integers(kIntLowest, kIntHighest);
    case SQL_BIGINT: return integers(std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // Digits that make no valid DECIMAL, or more places than Decimal can hold, give no range.
        if (c.size <= 0 || c.scale < 0 || c.scale > c.size || c.size > 38 || c.scale > Decimal::kMaxScale)
            return std::nullopt;
        return decimals(c.size, c.scale);
    default: return std::nullopt;
    }
}

NumberRange declaredRange(const ColumnDef& c)
{
    // Tested before the type: the Int range below would stop at 2147483647.
    if (c.typeText == u"ulong") return integers(0, 4294967295LL);
    if (c.type == Type::Int) return integers(kIntLowest, kIntHighest);
    if (c.type == Type::Decimal)
        return c.decimals == 0 ? integers(kIntLowest, kIntHighest) : decimals(18, c.decimals);
    return NumberRange();
}

bool fitsRange(const NumberRange& r, const Value& v)
{
    if (!r.bounded || !v.isNumber()) return true;
    if (v.type() == Type::Double) {
        // A double far beyond any bound is refused before it is turned into a decimal.
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::fabs(d) > 1e36) return false;
    }
    // The bounds apply to the rounded number: with 2 places and a highest of 999.99, 999.994 fits
    // but 999.996 becomes 1000.00 and is refused.
    const Decimal stored = v.toDecimal().round(r.places);
    return stored >= r.lowest && stored <= r.highest;
}

} // namespace rt::detail
