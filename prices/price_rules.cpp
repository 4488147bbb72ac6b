/*
 * Computes list prices and the percentage change in cost, and writes them beside the old values
 * into one row of a change list. An empty input price or cost stays an empty Value on its way to
 * the row and does not turn into 0.
 */
#include "price_rules.h"

#include "runtime/data/datastore.h"

#include <QDateTime>

using rt::Decimal;
using rt::Value;

namespace prices {

Value newPrice(const Decimal& newCost, const Value& percentage, const Value& currentPrice)
{
    if (percentage.isNull()) return currentPrice;
    // Cost 200 at 15 percent gives 200 × 1.15 = 230; a percentage of 0 gives the cost itself.
    return Value(newCost * (percentage.toDecimal() / Decimal(100) + Decimal(1)));
}

Value changePercentage(const Decimal& newCost, const Value& currentCost)
{
    // Guards the division below against a zero divisor.
    if (currentCost.isNull() || currentCost.toDecimal().isZero()) return Value();
    const Decimal c = currentCost.toDecimal();
    // From 80 to 100 gives 25; a lower cost gives a negative result.
    return Value((newCost - c) / c * Decimal(100));
}

Value stored(const Value& v)
{
    if (v.isNull()) return v;
    return Value(v.toDecimal().round(2));
}

// The row must already exist: this sets its items and neither inserts nor saves it.
void writeChangeRow(rt::DataStore& list, long row, const Proposal& p, const QDate& day, const QString& description)
{
    static const char* const ant[4] = {"precio1ant", "precio2ant", "precio3ant", "precio4ant"};
    static const char* const act[4] = {"precio1actual", "precio2actual", "precio3actual", "precio4actual"};
    list.setItem(row, QStringLiteral("productoid"), Value(p.product));
    list.setItem(row, QStringLiteral("fecha"), Value(QDateTime(day, QTime(0, 0))));
    // Index n ties both name arrays to the Proposal arrays, so their order must match.
    for (int n = 0; n < 4; ++n) {
        list.setItem(row, QString::fromLatin1(ant[n]), p.currentPrice[n]);
        list.setItem(row, QString::fromLatin1(act[n]), newPrice(p.newCost, p.percentage[n], p.currentPrice[n]));
    }
    list.setItem(row, QStringLiteral("costoant"), p.currentCost);
    list.setItem(row, QStringLiteral("costoactual"), Value(p.newCost));
    list.setItem(row, QStringLiteral("informado"), Value(p.ticked ? 1 : 0));
    list.setItem(row, QStringLiteral("aplicado"), Value(0));
    list.setItem(row, QStringLiteral("agregar"), Value(1));
    list.setItem(row, QStringLiteral("porcentaje"), changePercentage(p.newCost, p.currentCost));
    list.setItem(row, QStringLiteral("descripcion"), Value(description));
}

} // namespace prices
