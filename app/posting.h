#pragma once
// The steps the voucher postings (the sale's and the purchase's save) share,
// each on the transaction given (the program's sqlca by default; a test's
// second workstation passes its own), inside the caller's open transaction.
// None commits and none shows a message: each returns what the caller tests
// (the SQL code, or for a step of several statements which one failed), and
// the caller hands the step's failure text to its app::Save, which reads
// the code and the database's text from the same transaction.
//
//   app::Save save(t);
//   const app::posting::Drawn n = app::posting::drawVoucherNumber(t);
//   if (!save.passed(n.failed == app::posting::Failed::Nothing,
//                    app::posting::StepTexts().of(n.failed))) return;
//   ...
//   app::posting::insertStockMovement({...}, t);
//   if (!save.ok(...)) return;

#include "app/conventions.h"
#include "runtime/core/decimal.h"
#include "runtime/sql/transaction.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

namespace rt {
class DataStore;
}

namespace app::posting {

// Which statement of a step of several failed (the transaction holds its
// code and text); Nothing when the step went through.
enum class Failed {
    Nothing,
    NumberRead,       // the counter's locking read
    NumberWrite,      // the counter written back
    PaymentVoucher,   // the payment voucher's row
    PaymentLink,      // its link to the voucher it pays
    CashEntry,        // the cash entry
    CashLink,         // the cash entry's id written on the payment voucher
};

// The failure texts of the shared steps (the database's text follows them).
// The sale's and the purchase's texts of the payment voucher and its link
// differ only in a trailing space: the purchase sets its own.
struct StepTexts {
    QString numberRead = QStringLiteral("Error al recuperar el último nro de comprobante. ");
    QString numberWrite = QStringLiteral("Error al guardar último nro de comprobante. ");
    QString paymentVoucher = QStringLiteral("Error al guardar el comprobante de pago.");
    QString paymentLink = QStringLiteral("Error al guardar el pago.");
    QString cashEntry = QStringLiteral("Error al guardar caja. ");
    QString cashLink = QStringLiteral("Error al guardar caja-compra. ");
    // The text of a failed statement; empty for Nothing.
    QString of(Failed f) const;
};

// --- voucher counter (parametros row 5) ------------------------------------------

// "select valor + 1 from parametros WHERE parametro =5" as a locking read
// (FOR UPDATE), so that two workstations saving at once wait for each other
// instead of drawing the same number; the lock lasts until the caller's
// commit or rollback. A null VALOR gives 1; a missing row gives 0. nullopt
// when the read failed (the transaction's code is then negative).
std::optional<long long> nextVoucherNumber(rt::Transaction& t = rt::sqlca());
// UPDATE parametros SET VALOR = number WHERE PARAMETRO = 5 (no number: NULL,
// which makes the next voucher number 1).
int writeVoucherNumber(std::optional<long long> number, rt::Transaction& t = rt::sqlca());

// A voucher number drawn: read under the lock and written back.
struct Drawn {
    long long number = 0;
    Failed failed = Failed::Nothing;   // NumberRead or NumberWrite
};
Drawn drawVoucherNumber(rt::Transaction& t = rt::sqlca());

// --- the lines of a document ------------------------------------------------------

// One voucher line: all the grid rows of one product, recorded at the last
// of them with their quantities and totals added up. A row without a product
// is a line of its own (product 0).
struct DocumentLine {
    long row = 0;                 // the last grid row of the product: where it is recorded
    long long product = 0;
    int rows = 0;                 // how many grid rows it gathers
    long long quantity = 0;       // the sum of the rows' quantities
    rt::Decimal total;            // the sum of the rows' totals
    bool lowersStock = false;     // some row lowers stock (the flag column is 1)
    long long stockQuantity = 0;  // the sum of the quantities of those rows
    // The unit price of the gathered rows: their total over their quantity,
    // rounded to the cent; `otherwise` for a quantity of 0.
    rt::Decimal averagePrice(const rt::Decimal& otherwise) const;
};
// The lines of a document's grid (columns "id", "cantidad" and "precio", the
// row's total), in the order of the rows they are recorded at. With a
// stockFlag column, a row whose flag is 1 lowers stock; without one no row
// does.
QList<DocumentLine> documentLines(const rt::DataStore& items, const QString& stockFlag = QString());

// --- product stock ------------------------------------------------------------------

// UPDATE producto SET STOCKACTUAL = STOCKACTUAL + delta WHERE ID = product
// (a sale passes the quantity negated).
int changeStock(long long product, long long delta, rt::Transaction& t = rt::sqlca());

// CALL restante_pendiente(quantity, product): the sold quantity taken off
// the product's purchase batches. Its outcome is not tested by the callers.
int takeFromBatches(long long quantity, long long product, rt::Transaction& t = rt::sqlca());

// The box split of the product's three stock figures, computed by the
// database from the row as it stands (after any stock change of the same
// transaction): UNIDAD_x = TRUNCATE(STOCKx / UNIDADPORCAJA, 0) and
// RESTO_x = mod(STOCKx, UNIDADPORCAJA) for the current, minimum and maximum
// stock (null when the units per box are 0 or null).
int updateBoxSplit(long long product, rt::Transaction& t = rt::sqlca());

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
int insertStockMovement(const StockMovement& m, rt::Transaction& t = rt::sqlca());

// A journal row written as given: the stock after the movement and both
// texts made by the caller (the product maintenance journals a stock edit
// before the grid's update stores the new count). Returns the SQL code.
struct JournalRow {
    long long product = 0;
    long long voucher = 0;        // COMPRAID (0: no voucher)
    int tipo = 0;                 // 1 in, 2 out
    QString counterpart;          // PROVEEDOR_CLIENTE
    long long quantity = 0;
    rt::Value stock;              // STOCK
    QString quantityText;         // CANTIDAD_CAJA_UNIDAD
    QString stockText;            // STOCK_CAJA_UNIDAD
};
int insertJournalRow(const JournalRow& r, rt::Transaction& t = rt::sqlca());

// --- cash ledger -----------------------------------------------------------------------

// The current cash operation: the highest operaciones.NRO_OPERACION, 0 when
// the table is empty (or the read fails).
long long currentOperationNumber(rt::Transaction& t = rt::sqlca());

// The cash total before a new entry: money in (types 1, 4, 6) minus money
// out (types 2, 3, 5), a NULL amount counting as nothing, as the one row of
// caja_sumas holds them (kept by the triggers on caja, so the read does not
// grow with the ledger). A save reads it while it holds the voucher
// counter. nullopt when the read fails or finds no row (the database lacks
// the sums: db/cash_sums.sh makes them); the transaction then holds a
// negative code, or 100.
std::optional<rt::Decimal> cashTotal(rt::Transaction& t = rt::sqlca());

struct CashEntry {
    int tipo = 0;                 // 1 collection of a sale, 2 payment of a purchase
    QString nombre;               // the counterpart's name
    rt::Decimal importe;
    QDate fecha;                  // the workstation's date when the save started
    long long operacion = 0;      // currentOperationNumber() when the save started
};
// Inserts the entry with TOTAL_DINERO = cashTotal() read just before, and
// returns the id the database gave it; nullopt when the read or the insert
// failed (the step's failure: a cash entry is never written with a total
// that was not read).
std::optional<long long> insertCashEntry(const CashEntry& e, rt::Transaction& t = rt::sqlca());

// --- payment of a document ---------------------------------------------------------------

// A paid document's payment: a voucher of its own under the next number
// (drawn as drawVoucherNumber does), the link of the two in `pagos`, and the
// cash entry, whose id the payment voucher then carries in ID_CAJA.
struct Payment {
    long long invoice = 0;        // the voucher paid
    long long counterpart = 0;    // IDPROVEEDOR: the customer or the supplier
    rt::Decimal total;            // the payment voucher's TOTAL and the cash entry's amount
    int tipo = 0;                 // the payment voucher's TIPO: 1 sale, 2 purchase
    int comprobante = 0;          // its COMPROBANTE: 3 collection, 5 payment
    CashEntry cash;               // the cash entry (its amount is `total`)
    // Called with a status text before the cash entry (the window shows it).
    std::function<void(const QString&)> status;
};
struct Paid {
    long long number = 0;         // the payment voucher's number
    long long cashEntry = 0;      // the cash entry's id
    Failed failed = Failed::Nothing;
};
Paid recordPayment(const Payment& p, rt::Transaction& t = rt::sqlca());

// --- a commit whose answer was lost ------------------------------------------------------

// What a save wrote under its voucher number N, to be recognised when it is
// read back: the voucher's counterpart, TIPO, COMPROBANTE and TOTAL and its
// lines (product and quantity), and for a paid document the payment voucher
// linked to N in `pagos` (same counterpart, TIPO and TOTAL, its own
// COMPROBANTE; its number is whatever the counter gave, not always N + 1)
// and the cash entry the payment voucher names.
struct VoucherRecord {
    long long number = 0;
    long long counterpart = 0;
    int tipo = 0;
    int comprobante = 0;
    rt::Decimal total;
    QList<QPair<long long, long long>> lines;   // product, quantity
    int paymentComprobante = 0;                 // 0: not paid
};
// The record of a save from its voucher and the lines it wrote.
VoucherRecord voucherRecord(long long number, long long counterpart, int tipo, int comprobante,
                            const rt::Decimal& total, const QList<DocumentLine>& lines, int paymentComprobante);

// The check a voucher save runs just before its commit, inside its
// transaction (app::Save::setCommitCheck): voucher N as `v` describes it
// (counterpart, TIPO, COMPROBANTE, TOTAL) and the counter at `lastNumber`,
// the save's last number drawn. One statement. An empty text when both hold;
// otherwise the reason, the server's text when the read failed. When the
// server ended the transaction after the counter was written and the rest
// ran in a new one, the counter is not the save's.
QString stillHeld(const VoucherRecord& v, long long lastNumber, rt::Transaction& t = rt::sqlca());

// On a Galera node (@@wsrep_on) the session's reads first wait until the
// node has applied every write the cluster committed before them
// (wsrep_sync_wait 1), or no longer (false); elsewhere nothing changes. For
// a read-back that may run on another node than the save.
void waitForClusterOnReads(bool on, rt::Transaction& t = rt::sqlca());

// Whether the save of `v` is stored: the counter's locking read first (it
// waits until the transaction that drew N has ended on the server; retried
// while it times out, for up to 30 s), then voucher N read back. The reads'
// transaction is ended (rolled back) before it returns. CannotTell when a
// read fails; *failure then receives the database's text.
Stored readBack(const VoucherRecord& v, rt::Transaction& t = rt::sqlca(), QString* failure = nullptr);

} // namespace app::posting
