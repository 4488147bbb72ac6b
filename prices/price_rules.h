#pragma once
// The pricing rules of the price-change window, shared by the cost entry
// and the supplier price-sheet import: list price N = new cost × (1 +
// percentage N / 100), not rounded on screen; a list without a percentage
// keeps its current price (an empty one stays empty); the cost change in
// percent is empty when the current cost is 0 or empty. What a change row
// stores and applies is rounded to 2 places, half away from zero.

#include "runtime/core/value.h"

#include <QDate>
#include <QString>

namespace rt {
class DataStore;
}

namespace prices {

// A new cost for one product, before it becomes a change row.
struct Proposal {
    long long product = 0;
    rt::Value currentCost;            // may be empty
    rt::Decimal newCost;
    rt::Value currentPrice[4];        // may be empty
    rt::Value percentage[4];          // may be empty
    bool ticked = true;               // the apply tick
};

// The new price of a list: the current price when the list has no percentage.
rt::Value newPrice(const rt::Decimal& newCost, const rt::Value& percentage, const rt::Value& currentPrice);
// (new − current) / current × 100, unrounded; empty for a current cost of 0 or empty.
rt::Value changePercentage(const rt::Decimal& newCost, const rt::Value& currentCost);
// A money value as it is stored: rounded to 2 places half away from zero; empty stays empty.
rt::Value stored(const rt::Value& v);

// Fills row `row` of a change list (d_cambios_notificar) as an added row:
// product, date, the old and new cost and prices, the tick, not applied,
// added, the cost change in percent and the product's description.
void writeChangeRow(rt::DataStore& list, long row, const Proposal& p, const QDate& day, const QString& description);

} // namespace prices
