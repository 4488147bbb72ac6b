/*
 * Runs the SQL of a voucher save on the caller's transaction and afterwards finds out whether the
 * save was stored. Statements leave their outcome in the transaction's code, where 100 means no
 * row and a negative value a failure, so it is tested before another statement replaces it.
 * Drawing a number locks the counter row until the transaction ends, and the later steps of the
 * save run under that lock. A stock change has to come before the box split and the journal row,
 * which both read the stock back from the product. stillHeld belongs just before the commit,
 * readBack after a commit whose answer was lost.
 */
#include "posting.h"

#include "app/stockunits.h"
#include "runtime/core/value.h"
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>

namespace app::posting {

using rt::Value;

QString StepTexts::of(Failed f) const
{
    switch (f) {
    case Failed::Nothing: return QString();
    case Failed::NumberRead: return numberRead;
    case Failed::NumberWrite: return numberWrite;
    case Failed::PaymentVoucher: return paymentVoucher;
    case Failed::PaymentLink: return paymentLink;
    case Failed::CashEntry: return cashEntry;
    case Failed::CashLink: return cashLink;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new one is left out.
    return QString();
}

std::optional<long long> nextVoucherNumber(rt::Transaction& t)
{
    QList<Value> row;
    t.selectInto(QStringLiteral("select valor + 1 from parametros WHERE parametro =5 FOR UPDATE"), {}, &row);
    // Tested before the missing row, so that a failed read is not taken for the number 0.
    if (t.sqlCode() < 0) return std::nullopt;
    if (t.sqlCode() == 100 || row.isEmpty()) return 0;
    // NULL + 1 is NULL in SQL, so an empty counter arrives here as a null and the numbering starts
    // at 1.
    if (row.constFirst().isNull()) return 1;
    return row.constFirst().toInt();
}

int writeVoucherNumber(std::optional<long long> number, rt::Transaction& t)
{
    return t.execute(QStringLiteral("UPDATE parametros SET VALOR = ? WHERE PARAMETRO = 5"),
                     {number ? Value(*number) : Value()});
}

// VALOR holds the last number drawn, not the next: with 41 stored, the read gives 42 and 42 is
// written back. Both statements must run in one transaction, since the lock taken by the read is
// what keeps a second draw away until the write is committed.
Drawn drawVoucherNumber(rt::Transaction& t)
{
    const std::optional<long long> n = nextVoucherNumber(t);
    if (!n) return {0, Failed::NumberRead};
    if (writeVoucherNumber(*n, t) < 0) return {*n, Failed::NumberWrite};
    return {*n, Failed::Nothing};
}

rt::Decimal DocumentLine::averagePrice(const rt::Decimal& otherwise) const
{
    // The quantity can be 0 with rows present, for example 2 and -2 of one product, and then there
    // is nothing to divide by. Otherwise a total of 10.00 over 3 units gives 3.33.
    return quantity != 0 ? (total / rt::Decimal(quantity)).round(2) : otherwise;
}

// Goes through the grid once, opening a line at a product's first row and adding later rows to it
// through the hash. Products 7, 9, 7 in rows 1 to 3 give two lines: 9 recorded at row 2, then 7 at
// row 3 with the sums of rows 1 and 3.
QList<DocumentLine> documentLines(const rt::DataStore& items, const QString& stockFlag)
{
    QList<DocumentLine> lines;
    QHash<long long, qsizetype> byProduct;   // product -> its line in `lines`
    const long n = items.rowCount();
    for (long r = 1; r <= n; ++r) {
        const Value id = items.getItem(r, QStringLiteral("id"));
        qsizetype at = -1;
        // A null id keeps -1 and is never put in the hash, so two rows without a product are not
        // merged.
        if (!id.isNull()) at = byProduct.value(id.toInt(), -1);
        if (at < 0) {
            at = lines.size();
            lines.append(DocumentLine{});
            lines.last().product = id.isNull() ? 0 : id.toInt();
            if (!id.isNull()) byProduct.insert(id.toInt(), at);
        }
        // Taken after the append above, which may move the list's elements and would leave an
        // earlier reference dangling.
        DocumentLine& l = lines[at];
        const long long quantity = items.getItemLong(r, QStringLiteral("cantidad"));
        l.row = r;
        ++l.rows;
        l.quantity += quantity;
        l.total += items.getItemDecimal(r, QStringLiteral("precio"));
        // Only flagged rows count towards stockQuantity: 5 units flagged and 3 not, of one
        // product, give quantity 8 and stockQuantity 5.
        if (!stockFlag.isEmpty() && items.getItemLong(r, stockFlag) == 1) {
            l.lowersStock = true;
            l.stockQuantity += quantity;
        }
    }
    // Lines were appended by first row but are recorded at their last, so the order can differ. A
    // grid row belongs to one line only, so no two keys are equal.
    std::sort(lines.begin(), lines.end(), [](const DocumentLine& a, const DocumentLine& b) { return a.row < b.row; });
    return lines;
}

int changeStock(long long product, long long delta, rt::Transaction& t)
{
    // The database does the addition on the row's current value, so a change committed by another
    // workstation is not overwritten by a figure read earlier. A NULL stock stays NULL.
    return t.execute(QStringLiteral("UPDATE producto SET STOCKACTUAL = STOCKACTUAL + ? WHERE ID = ?"),
                     {Value(delta), Value(product)});
}

int takeFromBatches(long long quantity, long long product, rt::Transaction& t)
{
    // The quantity goes first, then the product; both are whole numbers, so the compiler would not
    // notice a swap.
    return t.execute(QStringLiteral("CALL restante_pendiente(?, ?)"), {Value(quantity), Value(product)});
}

int updateBoxSplit(long long product, rt::Transaction& t)
{
    // With 12 units per box a stock of 30 becomes 2 boxes and 6 units. TRUNCATE cuts towards zero
    // and mod keeps the sign of the stock, so -15 becomes -1 and -3, which still add up to -15.
    return t.execute(QStringLiteral("UPDATE producto SET "
                                    "UNIDAD_MINIMO = TRUNCATE ( STOCKMINIMO / UNIDADPORCAJA , 0 ), "
                                    "RESTO_MINIMO = mod ( STOCKMINIMO , UNIDADPORCAJA ), "
                                    "UNIDAD_MAXIMO = TRUNCATE ( STOCKMAXIMO / UNIDADPORCAJA , 0 ), "
                                    "RESTO_MAXIMO = mod ( STOCKMAXIMO , UNIDADPORCAJA ), "
                                    "UNIDAD_ACTUAL = TRUNCATE ( STOCKACTUAL / UNIDADPORCAJA , 0 ), "
                                    "RESTO_ACTUAL = mod ( STOCKACTUAL , UNIDADPORCAJA ) "
                                    "WHERE ID = ?"),
                     {Value(product)});
}

int insertStockMovement(const StockMovement& m, rt::Transaction& t)
{
    // The stock after the movement is the row's own, as the caller's update left it.
    QList<Value> row;
    t.selectInto(QStringLiteral("SELECT STOCKACTUAL, UNIDADPORCAJA FROM producto WHERE ID = ?"), {Value(m.product)},
                 &row);
    if (t.sqlCode() < 0) return t.sqlCode();
    // When no product row is found the movement is still journaled, with a null stock and 0 units
    // per box.
    const Value stock = row.size() == 2 ? row.at(0) : Value();
    const long long u = row.size() == 2 ? row.at(1).toInt() : 0;
    QString quantityText, stockText;
    // This form calls the text function even with 0 units per box, while the other skips it. A
    // null stock leaves its text empty in both.
    if (m.texts == MovementTexts::SignInFront) {
        quantityText = boxesUnitsText(m.quantity, u);
        if (!stock.isNull()) stockText = signedBoxesUnitsText(stock.toInt(), u);
    } else if (u > 0) {
        quantityText = boxesUnitsText(m.quantity, u);
        if (!stock.isNull()) stockText = boxesUnitsText(stock.toInt(), u);
    }
    // The values are matched to JournalRow's fields by position, so a field added or moved there
    // must be followed here.
    return insertJournalRow({m.product, m.voucher, m.tipo, m.counterpart, m.quantity, stock, quantityText, stockText}, t);
}

int insertJournalRow(const JournalRow& r, rt::Transaction& t)
{
    return t.execute(QStringLiteral("INSERT INTO movimiento_stock (IDPRODUCTO, COMPRAID, TIPO, PROVEEDOR_CLIENTE, "
                                    "CANTIDAD, STOCK, CANTIDAD_CAJA_UNIDAD, STOCK_CAJA_UNIDAD) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {Value(r.product), Value(r.voucher), Value(r.tipo), Value(r.counterpart), Value(r.quantity),
                      r.stock, Value(r.quantityText), Value(r.stockText)});
}

long long currentOperationNumber(rt::Transaction& t)
{
    QList<Value> row;
    // An aggregate without grouping returns a row even for an empty table, and ifnull turns its
    // NULL into 0.
    t.selectInto(QStringLiteral("select ifnull( max(operaciones.nro_operacion),0) from operaciones"), {}, &row);
    if (t.sqlCode() != 0 || row.isEmpty()) return 0;
    return row.constFirst().toInt();
}

std::optional<rt::Decimal> cashTotal(rt::Transaction& t)
{
    QList<Value> row;
    t.selectInto(QStringLiteral("SELECT ENTRADAS, SALIDAS FROM caja_sumas WHERE ID = 1"), {}, &row);
    // A missing row (100) counts as a failure here, not as a total of 0.
    if (t.sqlCode() != 0 || row.size() != 2) return std::nullopt;
    return row.at(0).toDecimal() - row.at(1).toDecimal();
}

std::optional<long long> insertCashEntry(const CashEntry& e, rt::Transaction& t)
{
    // Has to be read before the insert, since the sums follow the ledger and would already include
    // this entry. With 500 in and 120 out, an entry of 50 is stored with TOTAL_DINERO 380.
    const std::optional<rt::Decimal> before = cashTotal(t);
    if (!before) return std::nullopt;
    t.execute(QStringLiteral("INSERT INTO caja (TIPO_OPERACION, NOMBRE, IMPORTE, FECHA, NRO_OPERACION, TOTAL_DINERO) "
                             "VALUES (?, ?, ?, ?, ?, ?)"),
              {Value(e.tipo), Value(e.nombre), Value(e.importe), Value(e.fecha), Value(e.operacion), Value(*before)});
    if (t.sqlCode() < 0) return std::nullopt;
    // Read straight after the insert, before another statement on this connection can change it.
    return t.lastInsertId();
}

// The steps depend on each other: the link and the final update need the drawn number, and the
// final update also needs the cash entry's id. The first failure ends the method with the step's
// name in `failed`; what was written before it stays in the transaction until the caller rolls
// back.
Paid recordPayment(const Payment& p, rt::Transaction& t)
{
    Paid out;
    const Drawn n = drawVoucherNumber(t);
    out.number = n.number;
    if (n.failed != Failed::Nothing) {
        out.failed = n.failed;
        return out;
    }
    t.execute(QStringLiteral("INSERT INTO compra (ID, TOTAL, IDPROVEEDOR, PAGADO, TIPO, ARCHIVO, COMPROBANTE, "
                             "IDVENDEDOR, MARGEN, SALDO) VALUES (?, ?, ?, 'si', ?, 0, ?, 1, 0, 0)"),
              {Value(out.number), Value(p.total), Value(p.counterpart), Value(p.tipo), Value(p.comprobante)});
    if (t.sqlCode() < 0) {
        out.failed = Failed::PaymentVoucher;
        return out;
    }

    // The link is written once: a link already there (left by an earlier
    // payment of the same pair) is not doubled.
    QList<Value> count;
    t.selectInto(QStringLiteral("SELECT COUNT(*) FROM pagos WHERE ID_FACTURA = ? AND ID_PAGO = ?"),
                 {Value(p.invoice), Value(out.number)}, &count);
    // If the count gave no row the insert is still tried, and its own code decides.
    if (count.isEmpty() || count.constFirst().toInt() == 0) {
        t.execute(QStringLiteral("INSERT INTO pagos (ID_FACTURA, ID_PAGO) VALUES (?, ?)"),
                  {Value(p.invoice), Value(out.number)});
        if (t.sqlCode() < 0) {
            out.failed = Failed::PaymentLink;
            return out;
        }
    }

    // Calling an empty std::function throws, so a caller without a status display may leave it
    // unset.
    if (p.status) p.status(QStringLiteral("Guardando caja.."));
    CashEntry cash = p.cash;
    // Overwrites whatever amount the caller put in `cash`, so the ledger and the payment voucher
    // cannot differ.
    cash.importe = p.total;
    const std::optional<long long> id = insertCashEntry(cash, t);
    if (!id) {
        out.failed = Failed::CashEntry;
        return out;
    }
    out.cashEntry = *id;
    t.execute(QStringLiteral("UPDATE compra SET ID_CAJA = ? WHERE ID = ?"), {Value(out.cashEntry), Value(out.number)});
    if (t.sqlCode() < 0) out.failed = Failed::CashLink;
    return out;
}

// Takes each line's full quantity, not stockQuantity, because storedAsRecorded compares it with
// CANTIDAD in productocompra.
VoucherRecord voucherRecord(long long number, long long counterpart, int tipo, int comprobante,
                            const rt::Decimal& total, const QList<DocumentLine>& lines, int paymentComprobante)
{
    VoucherRecord v{number, counterpart, tipo, comprobante, total, {}, paymentComprobante};
    for (const DocumentLine& l : lines) v.lines.append({l.product, l.quantity});
    return v;
}

namespace {

// The server's code of a lock wait that timed out.
constexpr int kLockWaitTimeout = 1205;

// The voucher row `number` is the one described: counterpart, TIPO,
// COMPROBANTE and TOTAL. nullopt when the read failed.
std::optional<bool> voucherIs(long long number, long long counterpart, int tipo, int comprobante,
                              const rt::Decimal& total, rt::Transaction& t, Value* cashEntry = nullptr)
{
    QList<Value> row;
    t.selectInto(QStringLiteral("SELECT IDPROVEEDOR, TIPO, COMPROBANTE, TOTAL, ID_CAJA FROM compra WHERE ID = ?"),
                 {Value(number)}, &row);
    if (t.sqlCode() < 0) return std::nullopt;
    // No such voucher is a definite no, unlike the failed read above, which leaves the question
    // open.
    if (t.sqlCode() == 100 || row.size() != 5) return false;
    // Filled in before the comparison, so it may belong to a voucher that does not match; the
    // result has to be tested first.
    if (cashEntry) *cashEntry = row.at(4);
    // The null tests keep a missing counterpart or total from passing as 0.
    return !row.at(0).isNull() && row.at(0).toInt() == counterpart && row.at(1).toInt() == tipo
        && row.at(2).toInt() == comprobante && !row.at(3).isNull() && row.at(3).toDecimal() == total;
}

// Checks the voucher, then its lines, then the payment, and stops at the first answer that settles
// it. nullopt means a read failed and must not be treated as not stored.
std::optional<bool> storedAsRecorded(const VoucherRecord& v, rt::Transaction& t)
{
    const std::optional<bool> voucher = voucherIs(v.number, v.counterpart, v.tipo, v.comprobante, v.total, t);
    if (!voucher || !*voucher) return voucher;

    QList<QPair<long long, long long>> lines;
    t.query(QStringLiteral("SELECT PRODUCTOID, CANTIDAD FROM productocompra WHERE IDCOMPRA = ?"), {Value(v.number)},
            [&lines](QList<Value>&& row) {
                if (row.size() == 2) lines.append({row.at(0).toInt(), row.at(1).toInt()});
            });
    if (t.sqlCode() < 0) return std::nullopt;
    QList<QPair<long long, long long>> expected = v.lines;
    // The query sets no order, so both lists are sorted before they are compared. Repeated pairs
    // still count: a line stored twice does not equal one recorded once.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    if (lines != expected) return false;
    if (v.paymentComprobante == 0) return true;

    // The payment voucher is the one `pagos` links to N: its number is the
    // counter's next at that moment, which another workstation may have
    // moved between the two draws.
    QList<long long> payments;
    t.query(QStringLiteral("SELECT ID_PAGO FROM pagos WHERE ID_FACTURA = ? ORDER BY ID_PAGO"), {Value(v.number)},
            [&payments](QList<Value>&& row) {
                if (!row.isEmpty()) payments.append(row.at(0).toInt());
            });
    if (t.sqlCode() < 0) return std::nullopt;
    for (const long long number : std::as_const(payments)) {
        Value cashEntry;
        const std::optional<bool> payment =
            voucherIs(number, v.counterpart, v.tipo, v.paymentComprobante, v.total, t, &cashEntry);
        if (!payment) return payment;
        // A link to some other payment of this voucher does not settle the matter; the search goes
        // on until one link has both a matching voucher and an existing cash entry.
        if (!*payment || cashEntry.isNull()) continue;
        QList<Value> row;
        t.selectInto(QStringLiteral("SELECT COUNT(*) FROM caja WHERE ID = ?"), {cashEntry}, &row);
        if (t.sqlCode() < 0 || row.size() != 1) return std::nullopt;
        if (row.at(0).toInt() == 1) return true;
    }
    return false;
}

} // namespace

QString stillHeld(const VoucherRecord& v, long long lastNumber, rt::Transaction& t)
{
    QList<Value> row;
    // The two tables are joined without a common column, so the count is 1 only when the voucher
    // and the counter both match. For a paid document that drew 42 and 43, v.number is 42 and
    // lastNumber 43.
    t.selectInto(QStringLiteral("SELECT COUNT(*) FROM compra c, parametros p WHERE c.ID = ? AND c.IDPROVEEDOR = ? "
                                "AND c.TIPO = ? AND c.COMPROBANTE = ? AND c.TOTAL = ? AND p.PARAMETRO = 5 "
                                "AND p.VALOR = ?"),
                 {Value(v.number), Value(v.counterpart), Value(v.tipo), Value(v.comprobante), Value(v.total),
                  Value(QString::number(lastNumber))},
                 &row);
    if (t.sqlCode() < 0) return t.sqlErrText();
    if (t.sqlCode() == 0 && row.size() == 1 && row.constFirst().toInt() == 1) return QString();
    return QStringLiteral("El servidor deshizo la grabación antes de confirmarla; no se guardó nada.");
}

void waitForClusterOnReads(bool on, rt::Transaction& t)
{
    QList<Value> row;
    // A server without Galera may not know the variable: nothing to wait for.
    if (t.selectInto(QStringLiteral("SELECT @@wsrep_on"), {}, &row) != 0 || row.isEmpty() || row.constFirst().toInt() != 1)
        return;
    // A session setting outlives the transaction and a rollback does not undo it, so it has to be
    // switched off by a second call.
    t.execute(QStringLiteral("SET SESSION wsrep_sync_wait = ?"), {Value(on ? 1 : 0)});
}

Stored readBack(const VoucherRecord& v, rt::Transaction& t, QString* failure)
{
    // The read-back may run on another node than the save (a failover):
    // it must see what the cluster committed.
    waitForClusterOnReads(true, t);
    QElapsedTimer waited;
    waited.start();
    std::optional<long long> counter;
    for (;;) {
        counter = nextVoucherNumber(t);
        // Only a lock timeout is retried; any other failure ends the loop at once. The time is
        // checked after a try, so the wait can pass 30 s: with a server timeout of 20 s, the
        // second try ends at about 40 s and is the last.
        if (counter || t.sqlDbCode() != kLockWaitTimeout || waited.elapsed() >= 30000) break;
    }
    std::optional<bool> stored;
    // Tests that the read succeeded, not that the number is other than 0. The number itself is not
    // used: the read serves to wait for the lock.
    if (counter) stored = storedAsRecorded(v, t);
    // Copied before the statements below, which can replace the transaction's error text.
    if (!stored && failure) *failure = t.sqlErrText();
    // The reads end here, whatever they found: the counter's lock is not
    // held behind the message that follows.
    waitForClusterOnReads(false, t);
    t.rollback();
    if (!stored) return Stored::CannotTell;
    return *stored ? Stored::Yes : Stored::No;
}

} // namespace app::posting
