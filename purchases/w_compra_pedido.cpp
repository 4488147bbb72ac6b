// The order button of the purchase window: the lines of a pending order of
// the current supplier, chosen in w_busq_pedidos, replace the purchase's
// lines. Nothing is written to the database and the order stays pending.
#include "w_compra.h"

#include "app/conventions.h"
#include "app/w_barra_progreso.h"
#include "purchases/w_busq_pedidos.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

using rt::Decimal;
using rt::Value;

void w_compra::pb_buscar_clicked()
{
    const long current = dw_cliente->getRow();
    const long long ll_proveedor = current > 0 ? dw_cliente->getItemLong(current, QStringLiteral("id")) : 0;
    const double ldb_compra = rt::openWithParm(new w_busq_pedidos, double(ll_proveedor), this);
    if (!(ldb_compra > 0)) return;

    w_barra_progreso* progress = w_barra_progreso::open();
    rt::Transaction& t = rt::sqlca();
    long long ll_total = 0;
    QList<Value> count;
    if (t.selectInto(QStringLiteral("SELECT count(*) FROM productocompra WHERE idcompra = ?"), {ldb_compra}, &count) == 0
        && !count.isEmpty())
        ll_total = count.constFirst().toInt();
    progress->cantidad_total = long(ll_total);
    dw_items->reset();
    // The copied lines belong to this supplier's order.
    ii_cliente = ll_proveedor;

    // Each line with its product's description, stock and units per box; a
    // line whose product no longer exists has no product id beside it.
    t.openCursor(QStringLiteral("SELECT productocompra.productoid, productocompra.cantidad, productocompra.precio, "
                                "productocompra.renglon, producto.id, producto.descripcion, producto.stockactual, "
                                "producto.unidadporcaja FROM productocompra LEFT OUTER JOIN producto "
                                "ON producto.id = productocompra.productoid WHERE productocompra.idcompra = ? "
                                "ORDER BY productocompra.renglon"),
                 {ldb_compra});
    for (;;) {
        QList<Value> line;
        const int code = t.fetch(&line);
        if (code == 100) break;
        if (code < 0 || line.size() < 8) {
            // The lines copied so far stay.
            const QString why = t.sqlErrText();
            t.closeCursor();
            w_barra_progreso::closeIfOpen();
            app::showError(QStringLiteral("Error al leer el pedido. ") + why);
            return;
        }
        const Value producto = line[0], cantidad = line[1], precio = line[2], renglon = line[3];
        const Value descripcion = line[5], stock = line[6], porCaja = line[7];
        progress->estatus->setText(QStringLiteral("Producto ") + renglon.toString() + QStringLiteral(" de ")
                                   + QString::number(ll_total));
        // A line without a quantity or a price, or whose product no longer
        // exists, is not copied.
        const bool exists = !line[4].isNull();
        if (exists && !cantidad.isNull() && !precio.isNull()) {
            // The order's price is the unit cost before and after the
            // discount; the line keeps the order's line number and its price
            // as the cost, and takes no discount from the order.
            const Decimal unitario = precio.toDecimal();
            const long r = appendLine(producto.toInt(), descripcion.toString(), cantidad.toInt(), unitario.round(2),
                                      unitario, Decimal(0), stock, porCaja);
            dw_items->setItem(r, QStringLiteral("renglon"), renglon);
            dw_items->setItem(r, QStringLiteral("costo"), precio);
            dw_items->setItem(r, QStringLiteral("descuento"), Value());
            dw_items->setItem(r, QStringLiteral("producto"), Value());
        }
        progress->wf_cambiar_cantidad(long(renglon.toInt()));
    }
    t.closeCursor();
    w_barra_progreso::closeIfOpen();
}
