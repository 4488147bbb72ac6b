// The recording of a sale (the button "Guardar", pb_2): one transaction from
// the voucher number to the commit, then the window back at rest and, when
// asked for, the delivery note as a PDF file.

#include "w_nueva_venta.h"

#include "app/conventions.h"
#include "app/posting.h"
#include "app/searchbox.h"
#include "app/w_barra_progreso.h"
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/report.h"
#include "runtime/ui/workstation.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHash>
#include <utility>

using rt::Decimal;
using rt::Value;

// What one save carries from step to step.
struct w_nueva_venta::Venta {
    long long compra = 0;         // the voucher number
    long long pago = 0;           // the payment voucher's number (paid sales)
    long long cliente = 0;
    long long lista = 0;
    QString nombre;
    Decimal saldo;
    Decimal margen;
    Decimal total;                // the grid's "Total:": the sum of the lines' totals
    QDate fecha;
    long long operacion = 0;
    long lineas = 0;
    w_barra_progreso* progreso = nullptr;
};

namespace {

// One voucher line: every grid row of a product, recorded at its last row.
struct Renglon {
    long ultima = 0;              // the last grid row of the product: RENGLON
    long long cantidad = 0;       // sum of the rows' quantities
    long long cantidadStock = 0;  // sum of the quantities of the rows that lower stock
    bool descuenta = false;       // some row lowers stock
    Decimal importe;              // sum of the rows' totals
};

QString clienteFileChars(const QString& name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString out;
    for (const QChar ch : name)
        if (!forbidden.contains(ch) && ch.unicode() >= 0x20 && ch.unicode() != 0x7f) out += ch;
    return out;
}

} // namespace

QString deliveryNoteFileName(const QString& customer, long long voucher)
{
    return clienteFileChars(customer) + QString::number(voucher) + QStringLiteral(".pdf");
}

void w_nueva_venta::pb_2_clicked()
{
    // The sale is booked to the customer of its lines, or, without lines, to
    // the customer shown; with neither there is nothing to record.
    Venta v;
    if (dw_items->rowCount() > 0 && ii_cliente > 0) {
        v.cliente = ii_cliente;
    } else if (const long row = dw_cliente->getRow(); row > 0) {
        v.cliente = dw_cliente->getItemLong(row, QStringLiteral("id"));
    }
    if (v.cliente <= 0) return;

    v.progreso = w_barra_progreso::open();
    app::freshConnection();
    app::Save save;
    if (!wf_guardar_numero(save, v)) return;
    if (!wf_guardar_inicio(save, v)) return;
    if (!wf_guardar_renglones(save, v)) return;
    if (!wf_guardar_comprobante(save, v)) return;
    if (cbx_pagado->isChecked() && !wf_guardar_pago(save, v)) return;
    if (!save.commit()) return;

    wf_reiniciar();
    w_barra_progreso::closeIfOpen();
    app::showSuccess(QStringLiteral("Compra guardada exitosamente"));
    if (cbx_imprimir->isChecked()) wf_comprobante_pdf(v);

    ii_cliente = 0;
    dw_vendedor->setItem(1, 1, Value(1));
    cbx_pagado->setChecked(false);
    cbx_imprimir->setChecked(false);
    dw_ingreso_cliente->setFocus();
}

// The voucher number, drawn from the counter under lock and written back.
bool w_nueva_venta::wf_guardar_numero(app::Save& save, Venta& v)
{
    const auto numero = app::posting::nextVoucherNumber();
    if (!save.ok(QStringLiteral("Error al recuperar el último nro de comprobante. "))) return false;
    v.compra = numero.value_or(0);
    app::posting::writeVoucherNumber(v.compra);
    return save.ok(QStringLiteral("Error al guardar último nro de comprobante. "));
}

// The start values: the customer as the database holds it, the margin, the
// sale's date and the current cash operation.
bool w_nueva_venta::wf_guardar_inicio(app::Save&, Venta& v)
{
    v.lineas = dw_items->rowCount();
    v.progreso->cantidad_total = v.lineas;
    v.margen = wf_margen();
    QList<Value> row;
    rt::sqlca().selectInto(QStringLiteral("SELECT NOMBRE, LISTAPRECIO, SALDOCUENTA FROM cliente WHERE ID = ?"),
                           {Value(v.cliente)}, &row);
    if (row.size() == 3) {
        v.nombre = row.at(0).toString();
        v.lista = row.at(1).toInt();
        v.saldo = row.at(2).toDecimal();
    }
    for (long r = 1; r <= v.lineas; ++r) v.total += dw_items->getItemDecimal(r, QStringLiteral("precio"));
    v.fecha = rt::today();
    v.operacion = app::posting::currentOperationNumber();
    v.progreso->wf_cambiar_cantidad(1);
    return true;
}

// The voucher lines: a product on several rows is one line, recorded at its
// last row with the rows' quantities and totals added up.
bool w_nueva_venta::wf_guardar_renglones(app::Save& save, Venta& v)
{
    QHash<long long, Renglon> renglones;
    for (long r = 1; r <= v.lineas; ++r) {
        Renglon& l = renglones[dw_items->getItemLong(r, QStringLiteral("id"))];
        const long long cantidad = dw_items->getItemLong(r, QStringLiteral("cantidad"));
        l.ultima = r;
        l.cantidad += cantidad;
        l.importe += dw_items->getItemDecimal(r, QStringLiteral("precio"));
        if (dw_items->getItemLong(r, QStringLiteral("descuenta_stock")) == 1) {
            l.descuenta = true;
            l.cantidadStock += cantidad;
        }
    }

    // The customer's favourites as the favourites list shows them (active and
    // enabled products), read once; the product list on screen is left alone.
    rt::DataStore favoritos;
    favoritos.setDataObject(QStringLiteral("d_productos_favoritos"));
    favoritos.setTransObject(&rt::sqlca());
    favoritos.retrieve({Value(v.cliente), Value(v.lista)});

    const Decimal cien(100);
    for (long i = 1; i <= v.lineas; ++i) {
        v.progreso->estatus->setText(QStringLiteral("Producto %1 de %2").arg(i).arg(v.lineas));
        rt::yield();
        const long long producto = dw_items->getItemLong(i, QStringLiteral("id"));
        const Renglon& l = renglones[producto];
        if (l.ultima != i) {
            v.progreso->wf_cambiar_cantidad(i + 1);
            continue;
        }
        const Decimal precio = l.cantidad != 0 ? (l.importe / Decimal(l.cantidad)).round(2)
                                               : dw_items->getItemDecimal(i, QStringLiteral("precio_unitario"));
        const Decimal precioMargen = precio + precio * v.margen / cien;
        rt::sqlca().execute(
            QStringLiteral("INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, CANTIDAD, PRECIO, PRECIOSINGANANCIA, "
                           "DESCUENTO, CANTIDAD_ORIGINAL, APLICA_DESCUENTO, RENGLON, COMENTARIO, ACTUALIZA_STOCK, "
                           "COSTO_PRODUCTO) VALUES (?, ?, ?, ?, ?, 0, ?, 0, ?, ?, ?, ?)"),
            {Value(v.compra), Value(producto), Value(l.cantidad), Value(precioMargen), Value(precio),
             Value(l.cantidad), Value(qint64(i)), Value(dw_items->getItemString(i, QStringLiteral("comentario"))),
             Value(l.descuenta ? 1 : 0), dw_items->getItem(i, QStringLiteral("costo"))});
        if (!save.ok(QStringLiteral("Error al guardar item. "))) return false;

        if (l.descuenta) {
            app::posting::changeStock(producto, -l.cantidadStock);
            if (!save.ok(QStringLiteral("Error al guardar el stock."))) return false;
            app::posting::takeFromBatches(l.cantidadStock, producto);
            app::posting::insertStockMovement({producto, v.compra, 2, v.nombre, l.cantidadStock});
            if (rt::sqlca().sqlCode() < 0) {
                save.fail(QStringLiteral("Error al guardar movimientos stock"));
                return false;
            }
        }
        app::posting::updateBoxSplit(producto);
        if (!save.ok(QStringLiteral("Error al guardar cajas y restante. "))) return false;

        if (favoritos.find(QStringLiteral("id = ") + QString::number(producto), 1, favoritos.rowCount()) == 0) {
            rt::sqlca().execute(QStringLiteral("INSERT INTO productosfavoritos (IDPRODUCTO, IDCLIENTE) VALUES (?, ?)"),
                                {Value(producto), Value(v.cliente)});
            if (!save.ok(QStringLiteral("Error al guardar favoritos. "))) return false;
        }
        v.progreso->wf_cambiar_cantidad(i + 1);
    }
    return true;
}

// The sale's voucher, the customer's balance, the seller total and the margin.
bool w_nueva_venta::wf_guardar_comprobante(app::Save& save, Venta& v)
{
    const bool pagado = cbx_pagado->isChecked();
    v.progreso->estatus->setText(QStringLiteral("Guardando compra.."));
    const long long vendedor = dw_vendedor->getItemLong(1, QStringLiteral("vendedor"));
    rt::sqlca().execute(QStringLiteral("INSERT INTO compra (ID, TOTAL, IDPROVEEDOR, PAGADO, TIPO, ARCHIVO, COMPROBANTE, "
                                       "IDVENDEDOR, MARGEN, SALDO, MENSAJE) VALUES (?, ?, ?, ?, 1, 0, 2, ?, ?, ?, ?)"),
                        {Value(v.compra), Value(v.total), Value(v.cliente),
                         Value(pagado ? QStringLiteral("si") : QStringLiteral("no")), Value(vendedor),
                         Value(v.margen), Value(v.saldo), Value(sle_mensaje->text())});
    if (!save.ok(QStringLiteral("Error al guardar la compra "))) return false;
    rt::yield();

    if (!pagado) {
        v.progreso->estatus->setText(QStringLiteral("Guardando saldo.."));
        rt::sqlca().execute(
            QStringLiteral("UPDATE cliente SET SALDOCUENTA = IFNULL(SALDOCUENTA, 0) + ? WHERE cliente.ID = ?"),
            {Value(v.total), Value(v.cliente)});
        if (!save.ok(QStringLiteral("Error al guardar el saldo. "))) return false;
        rt::yield();
    }
    // The running sales total is kept on seller 1.
    rt::sqlca().execute(QStringLiteral("UPDATE vendedor SET VENTAS = IFNULL(VENTAS, 0) + ? WHERE ID = 1"),
                        {Value(v.total)});
    if (!save.ok(QStringLiteral("Error al actualizar vendedor. "))) return false;

    v.progreso->estatus->setText(QStringLiteral("Guardando margen.."));
    rt::sqlca().execute(QStringLiteral("UPDATE cliente SET GANANCIA = ? WHERE ID = ?"),
                        {Value(v.margen), Value(v.cliente)});
    if (!save.ok(QStringLiteral("Error al actualizar margen de ganancia. "))) return false;
    rt::yield();
    return true;
}

// A paid sale: its payment voucher, the link between the two and the cash entry.
bool w_nueva_venta::wf_guardar_pago(app::Save& save, Venta& v)
{
    v.progreso->estatus->setText(QStringLiteral("Guardando pago.."));
    const auto numero = app::posting::nextVoucherNumber();
    if (!save.ok(QStringLiteral("Error al recuperar el último nro de comprobante. "))) return false;
    v.pago = numero.value_or(0);
    app::posting::writeVoucherNumber(v.pago);
    if (!save.ok(QStringLiteral("Error al guardar último nro de comprobante. "))) return false;

    rt::sqlca().execute(QStringLiteral("INSERT INTO compra (ID, TOTAL, IDPROVEEDOR, PAGADO, TIPO, ARCHIVO, COMPROBANTE, "
                                       "IDVENDEDOR, MARGEN, SALDO) VALUES (?, ?, ?, 'si', 1, 0, 3, 1, 0, 0)"),
                        {Value(v.pago), Value(v.total), Value(v.cliente)});
    if (!save.ok(QStringLiteral("Error al guardar el comprobante de pago."))) return false;
    rt::yield();

    QList<Value> cuenta;
    rt::sqlca().selectInto(QStringLiteral("SELECT COUNT(*) FROM pagos WHERE ID_FACTURA = ? AND ID_PAGO = ?"),
                           {Value(v.compra), Value(v.pago)}, &cuenta);
    if (cuenta.isEmpty() || cuenta.constFirst().toInt() == 0) {
        rt::sqlca().execute(QStringLiteral("INSERT INTO pagos (ID_FACTURA, ID_PAGO) VALUES (?, ?)"),
                            {Value(v.compra), Value(v.pago)});
        if (!save.ok(QStringLiteral("Error al guardar el pago."))) return false;
    }

    v.progreso->estatus->setText(QStringLiteral("Guardando caja.."));
    const auto caja = app::posting::insertCashEntry({1, v.nombre, v.total, v.fecha, v.operacion});
    if (!save.ok(QStringLiteral("Error al guardar caja. "))) return false;
    rt::yield();
    rt::sqlca().execute(QStringLiteral("UPDATE compra SET ID_CAJA = ? WHERE ID = ?"),
                        {Value(caja.value_or(0)), Value(v.pago)});
    return save.ok(QStringLiteral("Error al guardar caja-compra. "));
}

// The delivery note of the voucher just committed, as a PDF file in the
// desktop folder "Ventas". No folder, no file: the sale stays recorded and
// nothing is said.
void w_nueva_venta::wf_comprobante_pdf(const Venta& v)
{
    rt::DataStore comprobante;
    comprobante.setDataObject(QStringLiteral("d_factura"));
    comprobante.setTransObject(&rt::sqlca());
    if (comprobante.retrieve({Value(v.compra)}) < 1) {
        app::showWarning(QStringLiteral("Error al recuperar el comprobante"));
        return;
    }
    const QString escritorio = rt::desktopFolder();
    if (escritorio.isEmpty()) return;
    const QString carpeta = escritorio + QStringLiteral("/Ventas/");
    if (!QDir(carpeta).exists()) return;
    if (rt::saveReportAsPdf(comprobante, carpeta + deliveryNoteFileName(v.nombre, v.compra),
                            QStringLiteral("Nueva Venta")))
        app::showSuccess(QStringLiteral("PDF Generado Exitosamente"));
}
