#pragma once
// What a voucher line (`productocompra`) stores: its quantity in the
// server's INT column, its amounts in DECIMAL(18,2). A line that would not
// fit is refused where it is made, with a message of the program's, rather
// than by the server at the save.

#include "runtime/core/decimal.h"

#include <QString>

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

// A line of `units` at `unitPrice` each: its quantity and its total (rounded
// to 2 places) fit.
inline bool lineFits(long long units, const rt::Decimal& unitPrice)
{
    return quantityFits(units) && amountFits((unitPrice * rt::Decimal(units)).round(2));
}

// The same for a quantity typed as a number, of which the line takes the
// whole part.
inline bool typedLineFits(double units, const rt::Decimal& unitPrice)
{
    const double whole = std::trunc(units);
    return unitsFit(whole) && lineFits(static_cast<long long>(whole), unitPrice);
}

// The box of a line refused for its size, under "Atención".
inline QString lineTooLargeText() { return QStringLiteral("La cantidad o el importe del renglón es demasiado grande."); }

} // namespace app::linelimits
