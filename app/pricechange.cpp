/*
 * Works out a unit cost from a supplier's price, decides whether a new cost is a price change, and
 * writes changes and supplier load totals to the database. propose() prices the four lists through
 * listPrice() and checks each value with fits(). Its Proposal then becomes a Change through
 * changeOf(), or a list row through writeChangeRow(), which the other changeOf() can read back
 * later. Amounts stay unrounded until insertValues() passes them through stored(). The inserts and
 * writeLoads() test the transaction's code after each statement and stop at the first failure,
 * leaving commit or rollback to the caller.
 */
#include "pricechange.h"

#include "app/markedrows.h"
#include "runtime/data/datastore.h"

#include <QDateTime>
#include <utility>
#include <cmath>

using rt::Decimal;
using rt::Value;

namespace app::pricechange {

namespace {

// The largest magnitude DECIMAL(18,2) holds, plus one cent: a value rounded
// to 2 places fits when it lies below this.
const Decimal kLimit = Decimal::fromScaled(__int128(10000000000000000LL), 0);
// Beyond this magnitude a double is no stored amount, and is kept out of the
// decimal arithmetic (whose 128-bit mantissa it could overflow).
constexpr double kHuge = 1e17;

bool isOne(const Value& v) { return v.toIntOr(0) == 1; }

// The magnitude of a value, as a double (a rough size for the guards).
double magnitude(const Value& v) { return std::fabs(v.toDouble()); }

// A number small enough for the decimal arithmetic; none for a huge or
// non-finite one.
std::optional<Decimal> boundedDecimal(const Value& v)
{
    const double d = v.toDouble();
    // The finite test has to be there by itself: NaN compares false with kHuge and would otherwise
    // reach toDecimal().
    if (!std::isfinite(d) || std::fabs(d) >= kHuge) return std::nullopt;
    return v.toDecimal();
}

// a × b exactly, the places of the operands cut as far as needed for the
// product's 128-bit mantissa (only values far beyond what a price needs).
Decimal product(Decimal a, Decimal b)
{
    a = a.normalized();
    b = b.normalized();
    const double size = std::fabs(a.toDouble() * b.toDouble());
    // size times ten to the summed scales estimates the product's mantissa; 1e36 leaves a margin
    // below the roughly 1.7e38 a signed 128-bit integer holds. Each pass takes one place from the
    // operand with more of them, so precision is lost evenly. For 12.5 × 1.21 the estimate is
    // 15125 and nothing is cut.
    while (a.scale() + b.scale() > 0 && size * std::pow(10.0, a.scale() + b.scale()) >= 1e36) {
        if (a.scale() >= b.scale()) a = a.round(a.scale() - 1);
        else b = b.round(b.scale() - 1);
    }
    return a * b;
}

// Index n is list n + 1 in both arrays. writeChangeRow() writes these columns and changeOf() reads
// them, so a renamed column must change here for both.
const char* const kBefore[4] = {"precio1ant", "precio2ant", "precio3ant", "precio4ant"};
const char* const kAfter[4] = {"precio1actual", "precio2actual", "precio3actual", "precio4actual"};

} // namespace

// --- amounts ------------------------------------------------------------------------

bool fits(const Decimal& v)
{
    // Rounding comes before the comparison: 9999999999999999.994 fits, while 9999999999999999.995
    // rounds up to the limit and does not.
    return v.round(2).abs() < kLimit;
}

bool fits(const Value& v)
{
    if (v.isNull()) return true;
    const std::optional<Decimal> d = boundedDecimal(v);
    return d && fits(*d);
}

Value stored(const Value& v)
{
    if (v.isNull()) return v;
    // There is no range check here; propose() has made its own with fits() before it answers Yes.
    return Value(v.toDecimal().round(2));
}

// --- the unit cost ------------------------------------------------------------------

std::optional<Decimal> unitCost(const Decimal& price, const Value& perBox, const Value& unitsPerBox)
{
    if (!isOne(perBox)) return price.round(2);
    if (unitsPerBox.isNull()) return std::nullopt;
    const std::optional<Decimal> units = boundedDecimal(unitsPerBox);
    // Only whole units count, so 12.7 is taken as 12. The test is on the truncated figure because
    // 0.5 truncates to 0 and would become the divisor below.
    if (!units || units->truncate(0).sign() <= 0) return std::nullopt;
    // A box at 100 with 12 units gives 8.33.
    return (price / units->truncate(0)).round(2);
}

// --- the proposal -------------------------------------------------------------------

Decimal purchaseThreshold() { return Decimal::fromScaled(5, 1); }
Decimal sheetThreshold() { return Decimal::fromScaled(9, 1); }

Lists Lists::flagged(const Value (&flags)[4])
{
    Lists l;
    for (int n = 0; n < 4; ++n) l.reprice[n] = isOne(flags[n]);
    return l;
}

Value listPrice(const Value& cost, const Value& percentage, const Value& storedPrice, bool reprice)
{
    if (!reprice || cost.isNull() || percentage.isNull()) return storedPrice;
    // The exact product below is computed only when both operands convert and the estimated result
    // stays under kHuge. A cost of 1e10 with a percentage of 1e10 passes the first test but is
    // estimated near 1e18, so it takes the double path.
    const std::optional<Decimal> c = boundedDecimal(cost);
    const std::optional<Decimal> p = boundedDecimal(percentage);
    // A price beyond any stored amount: given as a double, which no stored
    // column takes (the range check refuses it).
    if (!c || !p || magnitude(cost) * std::fabs(p->toDouble() / 100 + 1) >= kHuge)
        return Value(cost.toDouble() * (percentage.toDouble() / 100 + 1));
    // A cost of 200 at 21 percent gives 200 × 1.21 = 242. The result keeps its places, since
    // rounding is left to stored().
    return Value(product(*c, *p / Decimal(100) + Decimal(1)));
}

Value Proposal::changePercent() const
{
    // Covers the division below: a cost before of zero or empty has no percentage. From 80 to 100
    // the result is 25.
    if (costBefore.isNull() || costBefore.toDecimal().isZero()) return Value();
    const Decimal c = costBefore.toDecimal();
    return Value((cost - c) / c * Decimal(100));
}

Proposed propose(const Product& product, const Decimal& newCost, const std::optional<Decimal>& threshold,
                 const Lists& lists)
{
    Proposed out;
    if (newCost.sign() < 0) return out;
    if (threshold) {
        // With a threshold there must be a stored cost to measure from, so a product without one
        // gets No. Without a threshold it can still get a proposal.
        if (product.cost.isNull()) return out;
        // Both costs are checked before the subtraction, so toDecimal() is not applied to a stored
        // cost too large for it. This early OutOfRange leaves out.change unfilled, unlike the one
        // at the end.
        if (!fits(product.cost) || !fits(newCost)) {
            out.kind = Proposed::OutOfRange;
            return out;
        }
        // The move must exceed the threshold in either direction: with 0.5, going from 10.00 to
        // 10.50 is No and to 10.51 goes on.
        if ((newCost - product.cost.toDecimal()).abs() <= *threshold) return out;
    }
    Proposal& p = out.change;
    p.product = product.id;
    p.costBefore = product.cost;
    p.cost = newCost;
    // Repeated here because a call without a threshold skips the check above. An empty stored cost
    // passes.
    bool inRange = fits(newCost) && fits(product.cost);
    for (int n = 0; n < 4; ++n) {
        p.priceBefore[n] = product.price[n];
        p.price[n] = listPrice(Value(newCost), product.percentage[n], product.price[n], lists.reprice[n]);
        // The old price counts too, even for a list that is not repriced, because the change row
        // stores both. One value out of range refuses the whole proposal.
        inRange = inRange && fits(p.priceBefore[n]) && fits(p.price[n]);
    }
    out.kind = inRange ? Proposed::Yes : Proposed::OutOfRange;
    return out;
}

// --- the change row -----------------------------------------------------------------

Change changeOf(const Proposal& p, const QDate& day, std::optional<long long> tick)
{
    Change c;
    c.day = day;
    c.product = p.product;
    c.costBefore = p.costBefore;
    c.cost = Value(p.cost);
    for (int n = 0; n < 4; ++n) {
        c.priceBefore[n] = p.priceBefore[n];
        c.price[n] = p.price[n];
    }
    // Whether a tick is present, not its value, decides if the insert names INFORMADO; a tick of 0
    // is still written.
    c.tick = tick;
    return c;
}

Product productOf(const rt::DataStore& rows, long row)
{
    static const char* const kPrices[4] = {"preciouno", "preciodos", "preciotres", "preciocuatro"};
    static const char* const kPercentages[4] = {"porcentajeuno", "porcentajedos", "porcentajetres", "porcentajecuatro"};
    Product p;
    p.id = rows.getItemLong(row, QStringLiteral("id"));
    p.cost = rows.getItem(row, QStringLiteral("costo"));
    for (int n = 0; n < 4; ++n) {
        p.price[n] = rows.getItem(row, QString::fromLatin1(kPrices[n]));
        p.percentage[n] = rows.getItem(row, QString::fromLatin1(kPercentages[n]));
    }
    return p;
}

Change changeOf(const rt::DataStore& list, long row, rt::Buffer buffer, const QDate& day)
{
    const auto item = [&](const char* column) { return list.getItem(row, QString::fromLatin1(column), buffer); };
    Change c;
    c.day = day;
    c.product = item("productoid").toInt();
    c.costBefore = item("costoant");
    c.cost = item("costoactual");
    for (int n = 0; n < 4; ++n) {
        c.priceBefore[n] = item(kBefore[n]);
        c.price[n] = item(kAfter[n]);
    }
    // A change read from a list row therefore has a tick in every case, and its insert names
    // INFORMADO.
    c.tick = item("informado").toIntOr(0);
    return c;
}

namespace {

// The insert of a change row, APLICADO given as a parameter (the last one,
// after the tick when there is one); its values in the statement's order.
QString insertSql(bool withTick)
{
    QString sql = QStringLiteral("INSERT INTO cambioprecio ( FECHA , PRODUCTOID , COSTOANT , COSTOACTUAL , PRECIO1ANT , "
                                 "PRECIO1ACTUAL , PRECIO2ANT , PRECIO2ACTUAL , PRECIO3ANT , PRECIO3ACTUAL , PRECIO4ANT , "
                                 "PRECIO4ACTUAL");
    if (withTick) sql += QStringLiteral(" , INFORMADO");
    sql += QStringLiteral(" , APLICADO ) VALUES ( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ?");
    if (withTick) sql += QStringLiteral(" , ?");
    return sql + QStringLiteral(" , ? )");
}

// The order must match the column list in insertSql(): day, product, the cost pair, then before
// and after for each list. That is 12 values, then the tick if there is one, and APLICADO last, so
// 13 or 14 in all.
QList<Value> insertValues(const Change& c, const Value& applied)
{
    QList<Value> values{Value(QDateTime(c.day, QTime(0, 0))), Value(c.product), stored(c.costBefore), stored(c.cost)};
    for (int n = 0; n < 4; ++n) values << stored(c.priceBefore[n]) << stored(c.price[n]);
    if (c.tick) values << Value(*c.tick);
    values << applied;
    return values;
}

} // namespace

qint64 insertChange(const Change& c, rt::Transaction& t)
{
    t.execute(insertSql(c.tick.has_value()), insertValues(c, Value(0)));
    // The code is tested first, so that 0 is returned for a failed insert without asking for an
    // id.
    return t.sqlCode() < 0 ? 0 : t.lastInsertId();
}

QList<qint64> insertChanges(const QList<Change>& changes, rt::Transaction& t)
{
    QList<qint64> ids;
    // A single change needs no mark, as its id comes straight from insertChange(). No changes at
    // all also gives an empty list, so only the transaction's code tells that apart from a
    // failure.
    if (changes.size() <= 1) {
        for (const Change& c : changes) {
            const qint64 id = insertChange(c, t);
            if (t.sqlCode() < 0) return {};
            ids << id;
        }
        return ids;
    }
    // Marked in APLICADO until their ids are read back.
    MarkedRows marked(t, QStringLiteral("cambioprecio"), QStringLiteral("APLICADO"), QStringLiteral("PRODUCTOID"));
    if (!marked.begin()) return {};
    // The rows with a tick and those without go in statements of their own,
    // each in the order given.
    QList<qsizetype> order;   // the changes' indexes in the order inserted
    QList<Value> products;    // their products, in the same order
    // One batch shares one statement text, and the text differs with the tick. With ticks on
    // changes 0 and 2 but not on 1, order becomes 0, 2, 1.
    for (bool withTick : {true, false}) {
        QList<QList<Value>> sets;
        for (qsizetype k = 0; k < changes.size(); ++k)
            if (changes[k].tick.has_value() == withTick) {
                // The mark takes the place of the 0 that insertChange() stores, so that readBack()
                // can find these rows.
                sets << insertValues(changes[k], marked.mark());
                order << k;
                products << Value(changes[k].product);
            }
        if (sets.isEmpty()) continue;
        if (t.executeBatch(insertSql(withTick), sets) < 0) return {};
    }
    const QList<qint64> inserted = marked.readBack(products);
    // The mark must be replaced by 0 before returning, or the rows would not be left pending.
    if (inserted.isEmpty() || !marked.clear(Value(0))) return {};
    ids.resize(changes.size());
    // Puts the ids back in the caller's order. With order 0, 2, 1 and ids 51, 52, 53 read back,
    // the result is 51, 53, 52.
    for (qsizetype k = 0; k < inserted.size(); ++k) ids[order[k]] = inserted[k];
    return ids;
}

// Prices go in unrounded, and the percentage cell is empty when there was no cost before or it was
// 0.
void writeChangeRow(rt::DataStore& list, long row, const Proposal& p, const QDate& day, bool ticked,
                    const QString& description)
{
    list.setItem(row, QStringLiteral("productoid"), Value(p.product));
    list.setItem(row, QStringLiteral("fecha"), Value(QDateTime(day, QTime(0, 0))));
    for (int n = 0; n < 4; ++n) {
        list.setItem(row, QString::fromLatin1(kBefore[n]), p.priceBefore[n]);
        list.setItem(row, QString::fromLatin1(kAfter[n]), p.price[n]);
    }
    list.setItem(row, QStringLiteral("costoant"), p.costBefore);
    list.setItem(row, QStringLiteral("costoactual"), Value(p.cost));
    list.setItem(row, QStringLiteral("informado"), Value(ticked ? 1 : 0));
    list.setItem(row, QStringLiteral("aplicado"), Value(0));
    list.setItem(row, QStringLiteral("agregar"), Value(1));
    list.setItem(row, QStringLiteral("porcentaje"), p.changePercent());
    list.setItem(row, QStringLiteral("descripcion"), Value(description));
}

// --- sheet rows passed over ---------------------------------------------------------

QString passedOverHeading() { return QStringLiteral("Precios fuera de rango: "); }

// --- the load totals ----------------------------------------------------------------

void Loads::record(const Load& load)
{
    for (Load& l : loads_)
        if (l.supplier == load.supplier) {
            // Overwriting in place keeps the supplier's first position: loads for A, B and A again
            // leave the new A, then B.
            l = load;
            return;
        }
    loads_.append(load);
}

QString failureText(LoadFailed f)
{
    switch (f) {
    case LoadFailed::Totals: return QStringLiteral("Error al guardar totales. ");
    case LoadFailed::LastLoad: return QStringLiteral("Error al guardar última actualización. ");
    case LoadFailed::Nothing: break;
    }
    return QString();
}

LoadFailed writeLoads(const QList<Load>& loads, const Value& day, rt::Transaction& t)
{
    // The server's clock unless the caller gives the workstation's date.
    const QString when = day.isNull() ? QStringLiteral("now()") : QStringLiteral("?");
    for (const Load& l : loads) {
        QList<Value> values;
        // The day is bound only when the SQL text has a placeholder for it, and it comes first in
        // both statements. The insert thus takes five values with a day and four without.
        if (!day.isNull()) values << day;
        values << Value(l.supplier) << Value(l.rows) << Value(l.changes) << Value(l.newProducts);
        t.execute(QStringLiteral("INSERT INTO carga_lista ( FECHA_CARGA , IDPROVEEDOR , CAMBIOS_PRECIOS_TOTALES , "
                                 "CAMBIOS_PRECIOS_PROD , PRODUCTOS_NUEVOS ) VALUES ( ")
                      + when + QStringLiteral(" , ? , ? , ? , ? )"),
                  values);
        // Statements already run for earlier loads are not undone here; that is left to the
        // caller's rollback.
        if (t.sqlCode() < 0) return LoadFailed::Totals;
        QList<Value> stamp;
        if (!day.isNull()) stamp << day;
        stamp << Value(l.supplier);
        t.execute(QStringLiteral("UPDATE proveedor SET ULTIMA_ACTUALIZACION = ") + when
                      + QStringLiteral(" WHERE proveedor.ID = ?"),
                  stamp);
        if (t.sqlCode() < 0) return LoadFailed::LastLoad;
    }
    return LoadFailed::Nothing;
}

} // namespace app::pricechange
