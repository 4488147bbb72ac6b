// The purchase recording: the save button "Guardar" of the purchase window.
//
// One transaction: the voucher number (a locking read of the counter), then
// for every product of the lines its voucher line, the stock raise with the
// batch's expiry date, the stock movement, the box split and, when its cost
// moved by more than the purchase's threshold, a pending price change; then the voucher, and
// either the supplier's balance or the payment voucher with its link and
// cash entry. Every write is tested; the first failure rolls everything
// back, closes the progress window and names its step under "Error". A
// commit whose answer was lost is told by reading the purchase back. After
// the tested commit the window is emptied and its lists are read again.
#include "w_compra.h"

#include "app/conventions.h"
#include "app/posting.h"
#include "app/pricechange.h"
#include "app/searchbox.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

#include <QCheckBox>
#include <QHash>
#include <QStringList>

using rt::Decimal;
using rt::Value;

namespace {

// A product's figures that the line's proposal and its box split need.
struct ProductFigures {
    Value costo;
    Value precio[4];
    Value porcentaje[4];
    Value tilde[4];
    long long unidadPorCaja = 0;
};

// The figures of the products, read in one query; a product the read does
// not find (or a failed read, which the save does not test) has empty
// figures: no proposal and no box split.
QHash<long long, ProductFigures> readProducts(const QList<long long>& ids)
{
    QHash<long long, ProductFigures> out;
    if (ids.isEmpty()) return out;
    QStringList marks;
    QList<Value> params;
    for (long long id : ids) {
        marks << QStringLiteral("?");
        params << Value(id);
    }
    rt::sqlca().query(
        QStringLiteral("SELECT producto.COSTO , producto.PRECIOUNO , producto.PRECIODOS , producto.PRECIOTRES , "
                       "producto.PRECIOCUATRO , producto.PORCENTAJEUNO , "
                       "producto.PORCENTAJEDOS , producto.PORCENTAJETRES , "
                       "producto.PORCENTAJECUATRO , producto.TILDE1 , "
                       "producto.TILDE2 , producto.TILDE3 , producto.TILDE4 , producto.UNIDADPORCAJA , producto.ID "
                       "FROM producto WHERE producto.ID IN ( ")
            + marks.join(QStringLiteral(" , ")) + QStringLiteral(" )"),
        params, [&out](QList<Value>&& row) {
            if (row.size() != 15) return;
            ProductFigures& p = out[row[14].toInt()];
            p.costo = row[0];
            for (int n = 0; n < 4; ++n) {
                p.precio[n] = row[1 + n];
                p.porcentaje[n] = row[5 + n];
                p.tilde[n] = row[9 + n];
            }
            p.unidadPorCaja = row[13].toInt();
        });
    return out;
}

// What one save carries from step to step.
struct Compra {
    w_compra& w;
    rt::Transaction& t;
    w_barra_progreso* progress = nullptr;
    long long voucher = 0;        // the voucher number
    long long payment = 0;        // the payment voucher's number (paid purchases)
    long long supplier = 0;
    QString supplierName;
    Decimal balance;              // the supplier's balance before the purchase
    Decimal total;                // the grid's "Total:": the sum of the lines' totals
    QDate date;                   // the workstation's date when the save started
    long long operation = 0;      // the current cash operation
    long rowCount = 0;
    QList<app::posting::DocumentLine> lines;
};

// The purchase's texts of the payment voucher and its link end in a space.
app::posting::StepTexts stepTexts()
{
    app::posting::StepTexts texts;
    texts.paymentVoucher = QStringLiteral("Error al guardar el comprobante de pago. ");
    texts.paymentLink = QStringLiteral("Error al guardar el pago. ");
    return texts;
}

// The voucher number, drawn from the counter under lock and written back.
bool saveNumber(app::Save& save, Compra& c)
{
    const app::posting::Drawn n = app::posting::drawVoucherNumber(c.t);
    c.voucher = n.number;
    return save.passed(n.failed == app::posting::Failed::Nothing, stepTexts().of(n.failed));
}

// The supplier as the database holds it (a failed read is not tested: no
// name and no balance), the purchase's total and its lines.
void readStart(Compra& c)
{
    c.rowCount = c.w.dw_items->rowCount();
    c.progress->cantidad_total = c.rowCount;
    QList<Value> row;
    // An empty balance is none (0), as the update below counts it.
    if (c.t.selectInto(QStringLiteral("SELECT IFNULL ( proveedor.saldoproveedor , 0 ) , proveedor.NOMBRE FROM proveedor "
                                      "WHERE proveedor.id = ?"),
                       {Value(c.supplier)}, &row) == 0
        && row.size() == 2) {
        c.balance = row[0].toDecimal();
        c.supplierName = row[1].toString();
    }
    c.progress->wf_cambiar_cantidad(1);
    c.lines = app::posting::documentLines(*c.w.dw_items);
    for (const app::posting::DocumentLine& l : c.lines) c.total += l.total;
}

// The price-change proposal of a recorded line whose cost moved by more than
// the purchase's threshold, unless the line says not to notify: the lists
// the product flags are repriced, the others keep their prices; a proposal
// that the stored columns cannot hold is not filed.
bool saveProposal(app::Save& save, Compra& c, const ProductFigures& product, long row, long long productId,
                  const Decimal& cost)
{
    if (c.w.dw_items->getItemLong(row, QStringLiteral("no_notificaciones")) != 0) return true;
    app::pricechange::Product stored;
    stored.id = productId;
    stored.cost = product.costo;
    for (int n = 0; n < 4; ++n) {
        stored.price[n] = product.precio[n];
        stored.percentage[n] = product.porcentaje[n];
    }
    const app::pricechange::Proposed p = app::pricechange::propose(
        stored, cost, app::pricechange::purchaseThreshold(), app::pricechange::Lists::flagged(product.tilde));
    if (!p) return true;
    // INFORMADO is left to the column's default: the price-change window
    // ticks every pending change it shows.
    app::pricechange::insertChange(app::pricechange::changeOf(p.change, c.date, std::nullopt), c.t);
    return save.ok(QStringLiteral("Error al guardar cambio de precios. "));
}

// One recorded line: its voucher line, the stock raise with the batch's
// expiry date, the stock movement, the box split and the proposal.
bool saveLine(app::Save& save, Compra& c, const app::posting::DocumentLine& l,
              const QHash<long long, ProductFigures>& figures)
{
    rt::DataWindow* items = c.w.dw_items;
    const long row = l.row;
    // Merged rows: the sum of the quantities at the average of their
    // totals, rounded to the cent.
    const Decimal unitPrice = items->getItemDecimal(row, QStringLiteral("precio_unitario"));
    const Decimal cost = l.rows > 1 ? l.averagePrice(unitPrice) : unitPrice;
    const long long quantity = l.quantity;
    const long long renglon = items->getItemLong(row, QStringLiteral("renglon"));
    // No expiry is NULL.
    const Value expiry = Value(items->getItemDate(row, QStringLiteral("fec_vencimiento")));

    c.t.execute(QStringLiteral("INSERT INTO productocompra ( IDCOMPRA , PRODUCTOID , CANTIDAD , PRECIO , "
                               "PRECIOSINGANANCIA , DESCUENTO , CANTIDAD_ORIGINAL , APLICA_DESCUENTO , RENGLON , "
                               "FEC_VENCIMIENTO , CANTIDAD_RESTANTE ) VALUES ( ? , ? , ? , ? , ? , ? , ? , 0 , ? , ? , ? )"),
                {Value(c.voucher), Value(l.product), Value(quantity), Value(cost),
                 items->getItem(row, QStringLiteral("precio_sin_ganancia")),
                 items->getItem(row, QStringLiteral("descuento")), Value(quantity), Value(renglon), expiry,
                 Value(quantity)});
    if (!save.ok(QStringLiteral("Error al guardar item. "))) return false;
    c.progress->estatus->setText(QStringLiteral("item %1 guardado").arg(renglon));

    // A line without an expiry date leaves the product's as it was.
    c.t.execute(QStringLiteral("update producto Set stockactual = stockactual + ? , "
                               "fec_vencimiento = ifnull ( ? , fec_vencimiento ) , habilitado = 1 WHERE id = ?"),
                {Value(quantity), expiry, Value(l.product)});
    if (!save.ok(QStringLiteral("Error al guardar el stock. "))) return false;
    c.progress->estatus->setText(QStringLiteral("Stock %1 guardado").arg(renglon));

    app::posting::insertStockMovement(
        {l.product, c.voucher, 1, c.supplierName, quantity, app::posting::MovementTexts::AsTheyAre}, c.t);
    if (c.t.sqlCode() < 0) {
        save.fail(QStringLiteral("Error al guardar movimientos stock"));
        return false;
    }
    c.progress->estatus->setText(QStringLiteral("Movimiento stock %1 guardado").arg(renglon));

    const ProductFigures product = figures.value(l.product);
    // Without units per box there are no boxes to split the stock into.
    if (product.unidadPorCaja != 0 && app::posting::updateBoxSplit(l.product, c.t) < 0) {
        save.fail(QStringLiteral("Error al guardar cajas y restante"));
        return false;
    }
    return saveProposal(save, c, product, row, l.product, cost);
}

// The lines: a product on several rows is recorded once, at its last row.
bool saveLines(app::Save& save, Compra& c)
{
    QList<long long> ids;
    for (const app::posting::DocumentLine& l : c.lines)
        if (!c.w.dw_items->getItem(l.row, QStringLiteral("id")).isNull()) ids << l.product;
    const QHash<long long, ProductFigures> figures = readProducts(ids);
    auto next = c.lines.cbegin();
    for (long i = 1; i <= c.rowCount; ++i) {
        c.progress->step(i, c.rowCount, QStringLiteral("Producto"));
        if (next != c.lines.cend() && next->row == i && !saveLine(save, c, *next++, figures)) return false;
        c.progress->wf_cambiar_cantidad(i + 1);
    }
    return true;
}

// The voucher, then the supplier's balance when it is not paid.
bool saveVoucher(app::Save& save, Compra& c, bool paid)
{
    c.progress->estatus->setText(QStringLiteral("Guardando compra.."));
    c.t.execute(QStringLiteral("INSERT INTO compra ( ID , TOTAL , IDPROVEEDOR , PAGADO , TIPO , ARCHIVO , COMPROBANTE , "
                               "IDVENDEDOR , MARGEN , SALDO ) VALUES ( ? , ? , ? , ? , 2 , 0 , 1 , 1 , 0 , ? )"),
                {Value(c.voucher), Value(c.total), Value(c.supplier),
                 Value(paid ? QStringLiteral("si") : QStringLiteral("no")), Value(c.balance)});
    if (!save.ok(QStringLiteral("Error al guardar la compra "))) return false;
    rt::yield();
    if (!paid) {
        c.progress->estatus->setText(QStringLiteral("Guardando saldo.."));
        c.t.execute(QStringLiteral("update proveedor set saldoproveedor = IFNULL ( saldoproveedor , 0 ) + ? WHERE id = ?"),
                    {Value(c.total), Value(c.supplier)});
        if (c.t.sqlCode() < 0) {
            save.fail(QStringLiteral("Error al guardar el saldo"));
            return false;
        }
        rt::yield();
    }
    c.progress->estatus->setText(QStringLiteral("Guardando margen.."));
    rt::yield();
    return true;
}

// A paid purchase: its payment voucher, the link between the two and the
// cash entry.
bool savePayment(app::Save& save, Compra& c)
{
    c.progress->estatus->setText(QStringLiteral("Guardando pago.."));
    // The payment is booked to the supplier as a purchase's (type 2, voucher 5).
    const auto show = [&c](const QString& text) {
        c.progress->estatus->setText(text);
        rt::yield();
    };
    const app::posting::Paid paid = app::posting::recordPayment(
        {c.voucher, c.supplier, c.total, 2, 5, {2, c.supplierName, c.total, c.date, c.operation}, show}, c.t);
    c.payment = paid.number;
    return save.passed(paid.failed == app::posting::Failed::Nothing, stepTexts().of(paid.failed));
}

} // namespace

void w_compra::pb_2_clicked()
{
    // The grid's pending text (and its item-error box) is taken before the
    // save starts: no box is shown once the transaction is open.
    dw_items->acceptText();
    // A purchase without lines writes nothing and, as when there is no
    // supplier, says nothing: the empty grid shows why.
    if (dw_items->rowCount() == 0) return;
    // The purchase is booked to the supplier of its lines; without one there
    // is nothing to record.
    const long long supplier = purchaseSupplier();
    if (supplier <= 0) return;

    Compra c{*this, rt::sqlca()};
    c.supplier = supplier;
    const bool paid = cbx_pagado->isChecked();
    // What the purchase wrote, to be told apart when it is read back after a
    // commit whose answer was lost.
    const auto record = [&c, paid] {
        return app::posting::voucherRecord(c.voucher, c.supplier, 2, 1, c.total, c.lines, paid ? 5 : 0);
    };
    // The window at rest for the next purchase.
    const auto finish = [this] {
        cbx_pagado->setChecked(false);
        app::freshConnection();
        resetAfterSave();
        w_barra_progreso::closeIfOpen();
        app::showSuccess(QStringLiteral("Compra guardada exitosamente"));
        dw_ingreso_cliente->setFocus();
    };

    c.progress = w_barra_progreso::open();
    app::freshConnection();
    // The last save's commit went out and its outcome is still unknown: it
    // is read back first. Stored, it ends as a success with nothing written;
    // not stored, this save records the purchase.
    if (pendiente_) {
        QString why;
        const app::Stored stored = app::posting::readBack(*pendiente_, c.t, &why);
        if (stored == app::Stored::CannotTell) {
            w_barra_progreso::closeIfOpen();
            app::showError(QStringLiteral("Error al confirmar los cambios. ") + why);
            return;
        }
        pendiente_.reset();
        if (stored == app::Stored::Yes) return finish();
    }

    c.date = rt::today();
    c.operation = app::posting::currentOperationNumber(c.t);
    app::Save save(c.t);
    save.setReadBack([&record](rt::Transaction& t) { return app::posting::readBack(record(), t); });
    // Before the commit: the voucher and the counter are still this save's.
    save.setCommitCheck([&c, &record, paid](rt::Transaction& t) {
        return app::posting::stillHeld(record(), paid ? c.payment : c.voucher, t);
    });
    if (!saveNumber(save, c)) return;
    readStart(c);
    if (!saveLines(save, c)) return;
    if (!saveVoucher(save, c, paid)) return;
    if (paid && !savePayment(save, c)) return;
    if (!save.commit()) {
        if (save.unresolved()) pendiente_ = std::make_shared<app::posting::VoucherRecord>(record());
        return;
    }
    finish();
}
