// The purchase recording: the save button "Guardar" of the purchase window.
//
// One transaction: the voucher number (a locking read of the counter), then
// for every product of the lines its voucher line, the stock raise with the
// batch's expiry date, the stock movement, the box split and, when its cost
// moved by more than 0.5, a pending price change; then the voucher, and
// either the supplier's balance or the payment voucher with its link and
// cash entry. Every write is tested; the first failure closes the progress
// window, names its step under "Error" and rolls everything back. After the
// tested commit the window is emptied and its lists are read again.
#include "w_compra.h"

#include "app/conventions.h"
#include "app/posting.h"
#include "app/searchbox.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/clock.h"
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
                       "ifnull ( producto.PRECIOCUATRO , 0 ) PRECIOCUATRO , producto.PORCENTAJEUNO , "
                       "producto.PORCENTAJEDOS , producto.PORCENTAJETRES , "
                       "ifnull ( producto.PORCENTAJECUATRO , 0 ) PORCENTAJECUATRO , producto.TILDE1 , "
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

// The rows of one product in the lines: it is recorded once, at its last
// row, with the sums over all its rows.
struct ProductRows {
    long last = 0;
    int count = 0;
    long long quantity = 0;
    Decimal total;
};

// The statement's failure: a negative SQL code.
bool failed() { return rt::sqlca().sqlCode() < 0; }

} // namespace

void w_compra::pb_2_clicked()
{
    // The purchase is booked to the supplier of its lines; without one there
    // is nothing to record.
    const long long li_cliente = purchaseSupplier();
    if (li_cliente <= 0) return;

    w_barra_progreso* progress = w_barra_progreso::open();
    app::freshConnection();
    rt::Transaction& t = rt::sqlca();
    const QDate ldt_fecha = rt::today();
    const long long li_operacion = app::posting::currentOperationNumber();
    app::Save save;

    const std::optional<long long> nro = app::posting::nextVoucherNumber();
    if (!save.ok(QStringLiteral("Error al recuperar el último nro de comprobante. "))) return;
    const long long ll_compra = *nro;
    app::posting::writeVoucherNumber(ll_compra);
    if (!save.ok(QStringLiteral("Error al guardar último nro de comprobante. "))) return;

    const long ll_total = dw_items->rowCount();
    progress->cantidad_total = ll_total;
    Decimal ldec_saldo;
    QString ls_nombre_cliente;
    {
        QList<Value> row;
        if (t.selectInto(QStringLiteral("SELECT proveedor.saldoproveedor , proveedor.NOMBRE FROM proveedor "
                                        "WHERE proveedor.id = ?"),
                         {Value(li_cliente)}, &row) == 0
            && row.size() == 2) {
            ldec_saldo = row[0].toDecimal();
            ls_nombre_cliente = row[1].toString();
        }
    }
    progress->wf_cambiar_cantidad(1);
    dw_items->acceptText();

    // The purchase's total is the grid's "Total:", the sum of the line totals;
    // and the rows of each product.
    Decimal ldec_total;
    QHash<long long, ProductRows> byProduct;
    for (long i = 1; i <= ll_total; ++i) {
        const Decimal precio = dw_items->getItemDecimal(i, QStringLiteral("precio"));
        ldec_total += precio;
        const Value id = dw_items->getItem(i, QStringLiteral("id"));
        if (id.isNull()) continue;
        ProductRows& p = byProduct[id.toInt()];
        p.last = i;
        ++p.count;
        p.quantity += dw_items->getItemLong(i, QStringLiteral("cantidad"));
        p.total += precio;
    }
    const QHash<long long, ProductFigures> figures = readProducts(byProduct.keys());

    for (long ll_i = 1; ll_i <= ll_total; ++ll_i) {
        progress->estatus->setText(QStringLiteral("Producto %1 de %2").arg(ll_i).arg(ll_total));
        rt::yield();
        const Value id = dw_items->getItem(ll_i, QStringLiteral("id"));
        const long long li_producto = id.toInt();
        const ProductRows* rows = id.isNull() ? nullptr : &*byProduct.constFind(li_producto);

        // A product on several rows is recorded once, at its last row.
        if (!rows || rows->last == ll_i) {
            long long li_cantidad = dw_items->getItemLong(ll_i, QStringLiteral("cantidad"));
            Decimal ldec_costo_actual = dw_items->getItemDecimal(ll_i, QStringLiteral("precio_unitario"));
            // Merged rows: the sum of the quantities at the average of their
            // totals, rounded to the cent.
            if (rows && rows->count > 1) {
                li_cantidad = rows->quantity;
                if (rows->quantity != 0) ldec_costo_actual = (rows->total / Decimal(rows->quantity)).round(2);
            }
            const Value psg = dw_items->getItem(ll_i, QStringLiteral("precio_sin_ganancia"));
            const Value descuento = dw_items->getItem(ll_i, QStringLiteral("descuento"));
            const long long li_renglon = dw_items->getItemLong(ll_i, QStringLiteral("renglon"));
            // No expiry is NULL.
            const Value ldt_fecha_venc = Value(dw_items->getItemDate(ll_i, QStringLiteral("fec_vencimiento")));

            t.execute(QStringLiteral("INSERT INTO productocompra ( IDCOMPRA , PRODUCTOID , CANTIDAD , PRECIO , "
                                     "PRECIOSINGANANCIA , DESCUENTO , CANTIDAD_ORIGINAL , APLICA_DESCUENTO , RENGLON , "
                                     "FEC_VENCIMIENTO , CANTIDAD_RESTANTE ) VALUES ( ? , ? , ? , ? , ? , ? , ? , 0 , ? , ? , ? )"),
                      {Value(ll_compra), Value(li_producto), Value(li_cantidad), Value(ldec_costo_actual), psg, descuento,
                       Value(li_cantidad), Value(li_renglon), ldt_fecha_venc, Value(li_cantidad)});
            if (!save.ok(QStringLiteral("Error al guardar item. "))) return;
            progress->estatus->setText(QStringLiteral("item %1 guardado").arg(li_renglon));

            // A line without an expiry date leaves the product's as it was.
            t.execute(QStringLiteral("update producto Set stockactual = stockactual + ? , "
                                     "fec_vencimiento = ifnull ( ? , fec_vencimiento ) , habilitado = 1 WHERE id = ?"),
                      {Value(li_cantidad), ldt_fecha_venc, Value(li_producto)});
            if (!save.ok(QStringLiteral("Error al guardar el stock. "))) return;
            progress->estatus->setText(QStringLiteral("Stock %1 guardado").arg(li_renglon));

            app::posting::insertStockMovement({li_producto, ll_compra, 1, ls_nombre_cliente, li_cantidad,
                                               app::posting::MovementTexts::AsTheyAre});
            if (failed()) return save.fail(QStringLiteral("Error al guardar movimientos stock"));
            progress->estatus->setText(QStringLiteral("Movimiento stock %1 guardado").arg(li_renglon));

            const ProductFigures product = figures.value(li_producto);
            // Without units per box there are no boxes to split the stock into.
            if (product.unidadPorCaja != 0) {
                app::posting::updateBoxSplit(li_producto);
                if (failed()) return save.fail(QStringLiteral("Error al guardar cajas y restante"));
            }

            // The price-change proposal, unless the line says not to.
            const bool notify = dw_items->getItemLong(ll_i, QStringLiteral("no_notificaciones")) == 0;
            if (notify && !product.costo.isNull()
                && (product.costo.toDecimal() - ldec_costo_actual).abs() > Decimal::fromScaled(5, 1)) {
                Value nuevo[4];
                for (int n = 0; n < 4; ++n) {
                    if (!product.tilde[n].isNull() && product.tilde[n].toInt() == 1)
                        nuevo[n] = (ldec_costo_actual * (product.porcentaje[n].toDecimal() / Decimal(100) + Decimal(1)))
                                       .round(2);
                    else
                        nuevo[n] = product.precio[n];
                }
                t.execute(QStringLiteral("INSERT INTO cambioprecio ( fecha , productoid , costoant , costoactual , "
                                         "precio1ant , precio1actual , precio2ant , precio2actual , precio3ant , "
                                         "precio3actual , precio4ant , precio4actual , aplicado ) "
                                         "VALUES ( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , 0 )"),
                          {Value(ldt_fecha), Value(li_producto), product.costo, Value(ldec_costo_actual),
                           product.precio[0], nuevo[0], product.precio[1], nuevo[1], product.precio[2], nuevo[2],
                           product.precio[3], nuevo[3]});
                if (!save.ok(QStringLiteral("Error al guardar cambio de precios. "))) return;
            }
        }
        progress->wf_cambiar_cantidad(ll_i + 1);
    }

    // The voucher, then the balance or the payment.
    const bool paid = cbx_pagado->isChecked();
    const QString ls_pagado = paid ? QStringLiteral("si") : QStringLiteral("no");
    progress->estatus->setText(QStringLiteral("Guardando compra.."));
    t.execute(QStringLiteral("INSERT INTO compra ( ID , TOTAL , IDPROVEEDOR , PAGADO , TIPO , ARCHIVO , COMPROBANTE , "
                             "IDVENDEDOR , MARGEN , SALDO ) VALUES ( ? , ? , ? , ? , 2 , 0 , 1 , 1 , 0 , ? )"),
              {Value(ll_compra), Value(ldec_total), Value(li_cliente), Value(ls_pagado), Value(ldec_saldo)});
    if (!save.ok(QStringLiteral("Error al guardar la compra "))) return;
    rt::yield();
    if (!paid) {
        progress->estatus->setText(QStringLiteral("Guardando saldo.."));
        t.execute(QStringLiteral("update proveedor set saldoproveedor = saldoproveedor + ? WHERE id = ?"),
                  {Value(ldec_total), Value(li_cliente)});
        if (failed()) return save.fail(QStringLiteral("Error al guardar el saldo"));
        rt::yield();
    }
    progress->estatus->setText(QStringLiteral("Guardando margen.."));
    rt::yield();
    if (paid) {
        progress->estatus->setText(QStringLiteral("Guardando pago.."));
        const std::optional<long long> pago = app::posting::nextVoucherNumber();
        if (!save.ok(QStringLiteral("Error al recuperar el último nro de comprobante. "))) return;
        const long long ll_pago = *pago;
        app::posting::writeVoucherNumber(ll_pago);
        if (!save.ok(QStringLiteral("Error al guardar último nro de comprobante. "))) return;
        t.execute(QStringLiteral("INSERT INTO compra ( ID , TOTAL , IDPROVEEDOR , PAGADO , TIPO , ARCHIVO , "
                                 "COMPROBANTE , IDVENDEDOR , MARGEN , SALDO ) "
                                 "VALUES ( ? , ? , ? , 'si' , 2 , 0 , 5 , 1 , 0 , 0 )"),
                  {Value(ll_pago), Value(ldec_total), Value(li_cliente)});
        if (!save.ok(QStringLiteral("Error al guardar el comprobante de pago. "))) return;
        rt::yield();

        QList<Value> count;
        t.selectInto(QStringLiteral("select count(*) from pagos where id_factura = ? and id_pago = ?"),
                     {Value(ll_compra), Value(ll_pago)}, &count);
        if (count.isEmpty() || count.constFirst().toInt() == 0) {
            t.execute(QStringLiteral("INSERT INTO pagos ( id_factura , id_pago ) VALUES ( ? , ? )"),
                      {Value(ll_compra), Value(ll_pago)});
            if (!save.ok(QStringLiteral("Error al guardar el pago. "))) return;
        }
        progress->estatus->setText(QStringLiteral("Guardando caja.."));
        const std::optional<long long> li_caja =
            app::posting::insertCashEntry({2, ls_nombre_cliente, ldec_total, ldt_fecha, li_operacion});
        if (!save.ok(QStringLiteral("Error al guardar caja. "))) return;
        rt::yield();
        t.execute(QStringLiteral("update compra set id_caja = ? WHERE id = ?"), {Value(*li_caja), Value(ll_pago)});
        if (!save.ok(QStringLiteral("Error al guardar caja-compra. "))) return;
    }
    if (!save.commit()) return;

    // The window at rest for the next purchase.
    cbx_pagado->setChecked(false);
    app::freshConnection();
    resetAfterSave();
    w_barra_progreso::closeIfOpen();
    app::showSuccess(QStringLiteral("Compra guardada exitosamente"));
    dw_ingreso_cliente->setFocus();
}
