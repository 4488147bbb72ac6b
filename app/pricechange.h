#pragma once
// The price-change rules that the purchase save, the price-change window (its
// cost entry and its price-sheet import), the supplier price-list window and
// the product window share, kept in one place so that they cannot drift:
//
//   - the unit cost of a supplier's price (by the box: over the units per box);
//   - the proposal: a new cost proposes a change when it moved by more than a
//     threshold (0.5 for a purchase, 0.9 for the two sheet imports, none for
//     a cost typed by hand), is not below 0, and it, every price derived from
//     it and every value the change row keeps fits the stored DECIMAL(18,2);
//   - the new price of a list: cost × (1 + percentage / 100) for the lists
//     the caller reprices; an empty percentage or an empty cost keeps the
//     list's stored price, and an empty stored price stays empty;
//   - what is stored is rounded to 2 places, half away from zero (what a
//     window shows before storing is its own matter: the proposal's prices
//     are unrounded);
//   - the change row (`cambioprecio`) and its insert;
//   - the load totals of the supplier price sheets: one per supplier imported
//     since the last save, each with the supplier's date of last load.
//
// The database steps run on the transaction given (the program's sqlca by
// default), inside the caller's open transaction; none commits and none shows
// a message: each returns what the caller tests, and the caller hands the
// failure text to its app::Save.

#include "runtime/core/decimal.h"
#include "runtime/core/value.h"
#include "runtime/sql/transaction.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace rt {
class DataStore;
enum class Buffer;
} // namespace rt

namespace app::pricechange {

// --- amounts ------------------------------------------------------------------------

// Whether a money value fits the stored columns (DECIMAL(18,2)) once rounded
// to 2 places. An empty value fits; a number that is no finite value does not.
bool fits(const rt::Decimal& v);
bool fits(const rt::Value& v);
// A money value as it is stored: rounded to 2 places, half away from zero;
// empty stays empty.
rt::Value stored(const rt::Value& v);

// --- the unit cost ------------------------------------------------------------------

// The cost of one unit at a supplier's price: by the box (perBox 1) the
// price over the whole units per box, otherwise the price itself, rounded to
// 2 places. None by the box without units per box (empty, 0 or below).
std::optional<rt::Decimal> unitCost(const rt::Decimal& price, const rt::Value& perBox, const rt::Value& unitsPerBox);

// --- the proposal -------------------------------------------------------------------

// A cost must move by more than this to propose a change.
rt::Decimal purchaseThreshold();   // 0.5
rt::Decimal sheetThreshold();      // 0.9

// The lists a proposal reprices (list 1 at index 0).
struct Lists {
    bool reprice[4] = {true, true, true, true};
    // The lists whose flag (TILDE1 to TILDE4) is 1.
    static Lists flagged(const rt::Value (&flags)[4]);
};

// A product as stored.
struct Product {
    long long id = 0;
    rt::Value cost;              // may be empty
    rt::Value price[4];          // may be empty
    rt::Value percentage[4];     // may be empty
};
// The product of a row that holds it under the product's column names (id,
// costo, preciouno .. preciocuatro, porcentajeuno .. porcentajecuatro), such
// as a supplier's product links.
Product productOf(const rt::DataStore& rows, long row);

// The price of a list at a cost: cost × (percentage / 100 + 1), unrounded.
// An empty cost or percentage, or a list not repriced, keeps the list's
// stored price as it is (an empty one stays empty).
rt::Value listPrice(const rt::Value& cost, const rt::Value& percentage, const rt::Value& storedPrice,
                    bool reprice = true);

// A proposed change: the product's values before and after.
struct Proposal {
    long long product = 0;
    rt::Value costBefore;        // may be empty
    rt::Decimal cost;
    rt::Value priceBefore[4];
    rt::Value price[4];          // unrounded
    // (new − before) / before × 100, unrounded; empty for a cost before of 0 or empty.
    rt::Value changePercent() const;
};

struct Proposed {
    enum Kind {
        Yes,
        No,           // below 0, or not moved by more than the threshold
        OutOfRange,   // the cost or a price does not fit the stored columns
    };
    Kind kind = No;
    Proposal change;
    explicit operator bool() const { return kind == Yes; }
};

// The proposal of a new cost for a product. With a threshold the product's
// cost must be known and differ from the new one by more than it; without
// one (a cost typed by hand) any new cost of 0 or above proposes.
Proposed propose(const Product& product, const rt::Decimal& newCost, const std::optional<rt::Decimal>& threshold,
                 const Lists& lists = {});

// --- the change row -----------------------------------------------------------------

// One row of `cambioprecio`.
struct Change {
    QDate day;                        // FECHA, stored at 00:00
    long long product = 0;
    rt::Value costBefore, cost;
    rt::Value priceBefore[4], price[4];
    std::optional<long long> tick;    // INFORMADO; none: the column's default
};
Change changeOf(const Proposal& p, const QDate& day, std::optional<long long> tick);
// A change row of a list of changes (d_cambios_notificar) in the buffer given.
Change changeOf(const rt::DataStore& list, long row, rt::Buffer buffer, const QDate& day);

// Inserts a pending change (APLICADO 0), every amount as stored. Returns the
// id the database gave it; 0 when the insert failed (the transaction's code
// is then negative).
qint64 insertChange(const Change& c, rt::Transaction& t = rt::sqlca());
// Inserts many pending changes, as insertChange would one by one, in a few
// requests (one statement with many parameter sets), and returns their ids
// in the order given; empty when a statement failed (the transaction's code
// is then negative). The rows are stored with a mark of this connection in
// APLICADO, read back by it in id order (the order they were inserted) and
// made pending (0) before it returns; no other connection sees the mark.
QList<qint64> insertChanges(const QList<Change>& changes, rt::Transaction& t = rt::sqlca());

// Fills row `row` of a list of changes (d_cambios_notificar) as a row added
// in the window: product, day, the values before and after (unrounded), the
// tick, not applied, added, the change in percent and the description.
void writeChangeRow(rt::DataStore& list, long row, const Proposal& p, const QDate& day, bool ticked,
                    const QString& description);

// The heading of the codes of the sheet rows an import passed over because
// their price, or a price derived from it, does not fit the stored columns
// (an app::CodeList).
QString passedOverHeading();   // "Precios fuera de rango: "

// --- the load totals ----------------------------------------------------------------

// One supplier's price-sheet load.
struct Load {
    long long supplier = 0;
    long long rows = 0;          // CAMBIOS_PRECIOS_TOTALES
    long long changes = 0;       // CAMBIOS_PRECIOS_PROD
    long long newProducts = 0;   // PRODUCTOS_NUEVOS
};

// The loads imported since the last save: one per supplier, the last import
// of a supplier replacing its earlier one, in the order first imported.
class Loads {
public:
    void record(const Load& load);
    void clear() { loads_.clear(); }
    bool isEmpty() const { return loads_.isEmpty(); }
    const QList<Load>& all() const { return loads_; }

private:
    QList<Load> loads_;
};

enum class LoadFailed { Nothing, Totals, LastLoad };
// "Error al guardar totales. ", "Error al guardar última actualización. "; empty for Nothing.
QString failureText(LoadFailed f);

// One `carga_lista` row per load and each supplier's ULTIMA_ACTUALIZACION,
// dated `day` (the workstation's date) or, when it is empty, the server's
// now(). Stops at the first failed statement and says which.
LoadFailed writeLoads(const QList<Load>& loads, const rt::Value& day, rt::Transaction& t = rt::sqlca());

} // namespace app::pricechange
