#pragma once
// What a voucher line (`productocompra`) stores: its quantity in the
// server's INT column, its amounts in DECIMAL(18,2). A line that would not
// fit is refused where it is made, with a message of the program's, rather
// than by the server at the save.

#include "runtime/core/decimal.h"

#include <climits>
#include <cmath>

namespace app::linelimits {

constexpr long long kMaxQuantity = INT_MAX;

inline bool quantityFits(long long q) { return q >= -kMaxQuantity && q <= kMaxQuantity; }

inline bool amountFits(const rt::Decimal& d)
{
    static const rt::Decimal kMaxAmount = rt::Decimal::fromScaled(__int128(9999999999999999) * 100 + 99, 2);
    return d.abs() <= kMaxAmount;
}

// A count of units worked out in floating point fits when it is a number
// within the quantity's range (and so converts to a whole number safely).
inline bool unitsFit(double units) { return std::isfinite(units) && std::fabs(units) <= double(kMaxQuantity); }

} // namespace app::linelimits
