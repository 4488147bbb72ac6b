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
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/report.h"
#include "runtime/ui/workstation.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QSet>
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
    bool pagado = false;
    QList<app::posting::DocumentLine> renglones;   // the voucher lines written
    w_barra_progreso* progreso = nullptr;
};

namespace {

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
    // A sale without lines writes nothing (no voucher, no counter, no margin)
    // and, as when there is no customer, says nothing: the empty grid shows
    // that there is nothing to record.
    if (dw_items->rowCount() == 0) return;
    // The sale is booked to the customer of its lines, or, should they name
    // none, to the customer shown; with neither there is nothing to record.
    Venta v;
    if (ii_cliente > 0) {
        v.cliente = ii_cliente;
    } else if (const long row = dw_cliente->getRow(); row > 0) {
        v.cliente = dw_cliente->getItemLong(row, QStringLiteral("id"));
    }
    if (v.cliente <= 0) return;
    v.pagado = cbx_pagado->isChecked();
    // What the sale wrote, to be told apart when it is read back after a
    // commit whose answer was lost.
    const auto registro = [](const Venta& x) {
        return app::posting::voucherRecord(x.compra, x.cliente, 1, 2, x.total, x.renglones, x.pagado ? 3 : 0);
    };

    v.progreso = w_barra_progreso::open();
    app::freshConnection();
    // The last save's commit went out and its outcome is still unknown: it
    // is read back first. Stored, it ends as a success with nothing written;
    // not stored, this save records the sale.
    if (pendiente_) {
        QString motivo;
        const app::Stored guardada = app::posting::readBack(registro(*pendiente_), rt::sqlca(), &motivo);
        if (guardada == app::Stored::CannotTell) {
            w_barra_progreso::closeIfOpen();
            app::showError(QStringLiteral("Error al confirmar los cambios. ") + motivo);
            return;
        }
        const std::shared_ptr<Venta> anterior = std::exchange(pendiente_, nullptr);
        if (guardada == app::Stored::Yes) {
            wf_terminar(*anterior);
            return;
        }
    }

    app::Save save;
    save.setReadBack([&v, &registro](rt::Transaction& t) { return app::posting::readBack(registro(v), t); });
    // Before the commit: the voucher and the counter are still this save's.
    save.setCommitCheck([&v, &registro](rt::Transaction& t) {
        return app::posting::stillHeld(registro(v), v.pagado ? v.pago : v.compra, t);
    });
    if (!wf_guardar_numero(save, v)) return;
    if (!wf_guardar_inicio(save, v)) return;
    if (!wf_guardar_renglones(save, v)) return;
    if (!wf_guardar_comprobante(save, v)) return;
    if (v.pagado && !wf_guardar_pago(save, v)) return;
    if (!save.commit()) {
        if (save.unresolved()) {
            pendiente_ = std::make_shared<Venta>(v);
            pendiente_->progreso = nullptr;
        }
        return;
    }
    wf_terminar(v);
}

void w_nueva_venta::wf_terminar(const Venta& v)
{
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
    const app::posting::Drawn numero = app::posting::drawVoucherNumber();
    v.compra = numero.number;
    return save.passed(numero.failed == app::posting::Failed::Nothing, app::posting::StepTexts().of(numero.failed));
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
    v.renglones = app::posting::documentLines(*dw_items, QStringLiteral("descuenta_stock"));
    const QList<app::posting::DocumentLine>& renglones = v.renglones;

    // The customer's favourites as the favourites list shows them (active and
    // enabled products), read once; the product list on screen is left alone.
    // Their ids are gathered in one walk: each line then asks the set instead
    // of searching the rows with an expression.
    QSet<long long> favoritos;
    {
        rt::DataStore lista;
        lista.setDataObject(QStringLiteral("d_productos_favoritos"));
        lista.setTransObject(&rt::sqlca());
        lista.retrieve({Value(v.cliente), Value(v.lista)});
        const long filas = lista.rowCount();
        favoritos.reserve(filas);
        for (long r = 1; r <= filas; ++r) {
            const Value id = lista.getItem(r, QStringLiteral("id"));
            if (!id.isNull()) favoritos.insert(id.toInt());
        }
    }

    const Decimal cien(100);
    auto siguiente = renglones.cbegin();
    // The events (the window's repaint among them) run for the first item
    // and then at most every 30 ms, not at every item.
    QElapsedTimer refresco;
    for (long i = 1; i <= v.lineas; ++i) {
        v.progreso->step(i, v.lineas, QStringLiteral("Producto"), refresco, 30);
        if (siguiente == renglones.cend() || siguiente->row != i) {
            v.progreso->wf_cambiar_cantidad(i + 1);
            continue;
        }
        const app::posting::DocumentLine& l = *siguiente++;
        const long long producto = l.product;
        const Decimal precio = l.averagePrice(dw_items->getItemDecimal(i, QStringLiteral("precio_unitario")));
        const Decimal precioMargen = precio + precio * v.margen / cien;
        rt::sqlca().execute(
            QStringLiteral("INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, CANTIDAD, PRECIO, PRECIOSINGANANCIA, "
                           "DESCUENTO, CANTIDAD_ORIGINAL, APLICA_DESCUENTO, RENGLON, COMENTARIO, ACTUALIZA_STOCK, "
                           "COSTO_PRODUCTO) VALUES (?, ?, ?, ?, ?, 0, ?, 0, ?, ?, ?, ?)"),
            {Value(v.compra), Value(producto), Value(l.quantity), Value(precioMargen), Value(precio),
             Value(l.quantity), Value(qint64(i)), Value(dw_items->getItemString(i, QStringLiteral("comentario"))),
             Value(l.lowersStock ? 1 : 0), dw_items->getItem(i, QStringLiteral("costo"))});
        if (!save.ok(QStringLiteral("Error al guardar item. "))) return false;

        if (l.lowersStock) {
            app::posting::changeStock(producto, -l.stockQuantity);
            if (!save.ok(QStringLiteral("Error al guardar el stock."))) return false;
            app::posting::takeFromBatches(l.stockQuantity, producto);
            app::posting::insertStockMovement({producto, v.compra, 2, v.nombre, l.stockQuantity});
            if (rt::sqlca().sqlCode() < 0) {
                save.fail(QStringLiteral("Error al guardar movimientos stock"));
                return false;
            }
        }
        app::posting::updateBoxSplit(producto);
        if (!save.ok(QStringLiteral("Error al guardar cajas y restante. "))) return false;

        if (!favoritos.contains(producto)) {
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
    const bool pagado = v.pagado;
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
    // The collection is booked to the customer as a sale's (type 1, voucher 3).
    const auto mostrar = [&v](const QString& texto) {
        v.progreso->estatus->setText(texto);
        rt::yield();
    };
    const app::posting::Paid pagado = app::posting::recordPayment(
        {v.compra, v.cliente, v.total, 1, 3, {1, v.nombre, v.total, v.fecha, v.operacion}, mostrar});
    v.pago = pagado.number;
    return save.passed(pagado.failed == app::posting::Failed::Nothing, app::posting::StepTexts().of(pagado.failed));
}

// The delivery note of the voucher just committed, as a PDF file in the
// desktop folder "Ventas", made when it is missing. A note that cannot be
// written is reported with the reason; the sale stays recorded.
void w_nueva_venta::wf_comprobante_pdf(const Venta& v)
{
    rt::DataStore comprobante;
    comprobante.setDataObject(QStringLiteral("d_factura"));
    comprobante.setTransObject(&rt::sqlca());
    if (comprobante.retrieve({Value(v.compra)}) < 1) {
        app::showWarning(QStringLiteral("Error al recuperar el comprobante"));
        return;
    }
    const QString carpeta = rt::desktopFolder() + QStringLiteral("/Ventas/");
    const QString archivo = carpeta + deliveryNoteFileName(v.nombre, v.compra);
    QString motivo;
    if (!QDir().mkpath(carpeta))
        motivo = QStringLiteral("no se pudo crear la carpeta ") + QDir::toNativeSeparators(carpeta);
    else if (rt::saveReportAsPdf(comprobante, archivo, QStringLiteral("Nueva Venta"), &motivo)) {
        app::showSuccess(QStringLiteral("PDF Generado Exitosamente"));
        return;
    }
    app::showWarning(QStringLiteral("No se pudo guardar el PDF ") + QDir::toNativeSeparators(archivo)
                     + QStringLiteral(": ") + motivo);
}
