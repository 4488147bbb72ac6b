#pragma once
// The statements the voucher postings (the sale's and the purchase's save)
// share, each on the transaction given (the program's sqlca; a test's second
// workstation passes its own), inside the caller's open transaction. None
// commits, none shows a message: after each one the caller tests the SQL
// code as the save pattern does (app::Save::ok with the step's text), so the
// failure texts stay with the windows.
//
//   app::Save save;
//   const auto nro = app::posting::nextVoucherNumber();
//   if (!save.ok("Error al recuperar el último nro de comprobante. ")) return;
//   app::posting::writeVoucherNumber(*nro);
//   if (!save.ok("Error al guardar último nro de comprobante. ")) return;
//   ...
//   app::posting::insertStockMovement({...});
//   if (!save.ok(...)) return;

#include "runtime/core/decimal.h"

#include <QDate>
#include <QString>
#include <optional>

namespace rt {
class Transaction;
}

namespace app::posting {

// --- voucher counter (parametros row 5) ------------------------------------------

// "select valor + 1 from parametros WHERE parametro =5" as a locking read
// (FOR UPDATE), so that two workstations saving at once wait for each other
// instead of drawing the same number; the lock lasts until the caller's
// commit or rollback. A null VALOR gives 1; a missing row gives 0. nullopt
// when the read failed (the transaction's code is then negative).
std::optional<long long> nextVoucherNumber(rt::Transaction& t);
std::optional<long long> nextVoucherNumber();
// UPDATE parametros SET VALOR = number WHERE PARAMETRO = 5.
int writeVoucherNumber(long long number, rt::Transaction& t);
int writeVoucherNumber(long long number);

// --- product stock ------------------------------------------------------------------

// UPDATE producto SET STOCKACTUAL = STOCKACTUAL + delta WHERE ID = product
// (a sale passes the quantity negated).
int changeStock(long long product, long long delta, rt::Transaction& t);
int changeStock(long long product, long long delta);

// CALL restante_pendiente(quantity, product): the sold quantity taken off
// the product's purchase batches. Its outcome is not tested by the callers.
int takeFromBatches(long long quantity, long long product, rt::Transaction& t);
int takeFromBatches(long long quantity, long long product);

// The box split of the product's three stock figures, computed by the
// database from the row as it stands (after any stock change of the same
// transaction): UNIDAD_x = TRUNCATE(STOCKx / UNIDADPORCAJA, 0) and
// RESTO_x = mod(STOCKx, UNIDADPORCAJA) for the current, minimum and maximum
// stock (null when the units per box are 0 or null).
int updateBoxSplit(long long product, rt::Transaction& t);
int updateBoxSplit(long long product);

// --- stock journal -------------------------------------------------------------------

// How a movement's two boxes-units texts are written.
enum class MovementTexts {
    // The sale's: the stock's sign in front of the split of its magnitude
    // (-10 with 12 per box: -0-10).
    SignInFront,
    // The purchase's: the split of the figures as they are (-15 with 12 per
    // box: 0--15), and no texts at all for a product without units per box.
    AsTheyAre,
};

struct StockMovement {
    long long product = 0;
    long long voucher = 0;        // COMPRAID (0: no voucher)
    int tipo = 0;                 // 1 in, 2 out
    QString counterpart;          // PROVEEDOR_CLIENTE: the customer's or supplier's name
    long long quantity = 0;       // units moved (the sale passes the magnitude)
    MovementTexts texts = MovementTexts::SignInFront;
};
// Inserts the movement with the stock after it as the product's row holds
// it now (read within the transaction, so after the caller's own stock
// change), and the two boxes-units texts made with the row's units per box:
// the quantity's and the stock's, in the movement's text form
// (app/stockunits.h; empty texts when the units per box are 0). Returns the
// SQL code of the insert (the read before it is part of the step).
int insertStockMovement(const StockMovement& m, rt::Transaction& t);
int insertStockMovement(const StockMovement& m);

// --- cash ledger -----------------------------------------------------------------------

// The current cash operation: the highest operaciones.NRO_OPERACION, 0 when
// the table is empty (or the read fails).
long long currentOperationNumber(rt::Transaction& t);
long long currentOperationNumber();

// The cash total before a new entry: money in (types 1, 4, 6) minus money
// out (types 2, 3, 5), each sum over no rows counting as 0.
rt::Decimal cashTotal(rt::Transaction& t);
rt::Decimal cashTotal();

struct CashEntry {
    int tipo = 0;                 // 1 collection of a sale, 2 payment of a purchase
    QString nombre;               // the counterpart's name
    rt::Decimal importe;
    QDate fecha;                  // the workstation's date when the save started
    long long operacion = 0;      // currentOperationNumber() when the save started
};
// Inserts the entry with TOTAL_DINERO = cashTotal() read just before, and
// returns the id the database gave it; nullopt when the insert failed.
std::optional<long long> insertCashEntry(const CashEntry& e, rt::Transaction& t);
std::optional<long long> insertCashEntry(const CashEntry& e);

} // namespace app::posting
