// The supplier save: the button "Guardar" of the supplier window.
//
// One transaction on a fresh connection: every changed link of the product
// list (the columns that changed of its line, code, per-box flag and main
// flag), with the main flag of the product's other links cleared wherever a
// link is the main one; then every changed supplier (an update of the
// columns that changed, by its id) and every added one the user filled in
// (insert, numbered by the database). Writing only what changed keeps
// another workstation's edit of the other columns, and does not bring back
// a supplier deleted elsewhere. Both lists are walked whole, rows the
// search box hides included. Each write is tested; a failure rolls back,
// closes the progress window and then names its step under "Error", with
// every edit kept. The commit is tested too; after it the supplier list is
// read again (also when its answer was lost, before the failure).
#include "w_modificacion_proveedores.h"

#include "app/conventions.h"
#include "app/listhelpers.h"
#include "app/rowupdate.h"
#include "app/supplierlinks.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

#include <vector>

using rt::Buffer;
using rt::ItemStatus;
using rt::Value;

namespace {

// A stored number: whole, truncated toward zero; null stays null.
Value wholeValue(const Value& v) { return v.isNull() ? v : Value(qint64(v.toInt())); }
Value textValue(const Value& v) { return v.isNull() ? v : Value(v.toString()); }

// A number of a row as a whole number, truncated toward zero; null stays null.
Value whole(const rt::DataWindow& list, const rt::RowRef& at, const char* column)
{
    return wholeValue(list.getItem(at.row, QString::fromLatin1(column), at.buffer));
}

Value text(const rt::DataWindow& list, const rt::RowRef& at, const char* column)
{
    return textValue(list.getItem(at.row, QString::fromLatin1(column), at.buffer));
}

} // namespace

void w_modificacion_proveedores::pb_guardar_clicked()
{
    rt::Transaction& t = rt::sqlca();
    app::freshConnection();
    for (rt::DataWindow* dw : {idw_proveedor, idw_productos, idw_totales}) dw->setTransObject(&t);
    idw_productos->acceptText();
    idw_proveedor->acceptText();

    // Rollback, progress window closed, then the step's message.
    app::Save save;

    const std::vector<rt::RowRef> links = idw_productos->everyRow();
    const long n = long(links.size());
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = n;
    for (long i = 1; i <= n; ++i) {
        const rt::RowRef& at = links[size_t(i - 1)];
        progress->step(i, n, QStringLiteral("Producto"));
        const Value idproducto = whole(*idw_productos, at, "idproducto");
        const Value idproveedor = whole(*idw_productos, at, "idproveedor");
        if (idw_productos->getItemStatus(at.row, 0, at.buffer) == ItemStatus::DataModified) {
            app::ChangedColumns changed = app::changedColumns(
                *idw_productos, at.row, at.buffer,
                {{"precio_bulto", "PRECIO_BULTO", wholeValue}, {"id_prod_proveedor", "id_prod_proveedor", wholeValue},
                 {"principal", "principal", wholeValue}});
            // A row without a list line (or whose line is gone) carries no code:
            // the stored one stays, since the price-list imports match by it.
            const Value code = text(*idw_productos, at, "cod_producto_prov");
            if (idw_productos->getItemStatus(at.row, QStringLiteral("cod_producto_prov"), at.buffer) == ItemStatus::DataModified
                && !code.isNull() && !code.toString().isEmpty()) {
                changed.assignments += (changed.isEmpty() ? QString() : QStringLiteral(", "))
                    + QStringLiteral("COD_PRODUCTO_PROV = ?");
                changed.values << code;
            }
            if (!changed.isEmpty()) {
                app::supplierlinks::updateChanged(changed, idproducto, idproveedor, t);
                if (!save.checkCode(QStringLiteral("Error al modificar producto"))) return;
            }
        }
        const Value principal = whole(*idw_productos, at, "principal");
        if (principal.toIntOr(0) == 1) {
            app::supplierlinks::clearOtherMains(idproducto, idproveedor, t);
            if (!save.checkCode(QStringLiteral("Error al actualizar principal"))) return;
        }
    }

    const std::vector<rt::RowRef> suppliers = idw_proveedor->everyRow();
    const long m = long(suppliers.size());
    progress->cantidad_total = m;
    for (long i = 1; i <= m; ++i) {
        const rt::RowRef& at = suppliers[size_t(i - 1)];
        progress->step(i, m, QStringLiteral("Proveedor"));
        const ItemStatus status = idw_proveedor->getItemStatus(at.row, 0, at.buffer);
        if (status == ItemStatus::DataModified) {
            const app::ChangedColumns changed = app::changedColumns(
                *idw_proveedor, at.row, at.buffer,
                {{"nombre", "NOMBRE", textValue}, {"localidad", "LOCALIDAD", wholeValue},
                 {"habilitado", "HABILITADO", wholeValue}, {"columna_codigo", "COLUMNA_CODIGO", wholeValue},
                 {"columna_precio", "COLUMNA_PRECIO", wholeValue}, {"fila_desde", "FILA_DESDE", wholeValue},
                 {"columna_descripcion", "COLUMNA_DESCRIPCION", wholeValue}, {"columna_bulto", "COLUMNA_BULTO", wholeValue},
                 {"color", "COLOR", wholeValue}, {"telefono", "TELEFONO", textValue}});
            if (!changed.isEmpty()) {
                t.execute(QStringLiteral("UPDATE proveedor SET ") + changed.assignments
                              + QStringLiteral(" WHERE proveedor.ID = ?"),
                          changed.values + QList<Value>{whole(*idw_proveedor, at, "id")});
                if (!save.checkCode(QStringLiteral("Error al actualizar proveedor"))) return;
            }
        } else if (status == ItemStatus::NewModified) {
            // A new supplier the user filled in, stored enabled (one that
            // "Agregar" made and nobody filled in is no supplier).
            QList<Value> params{text(*idw_proveedor, at, "nombre"),
                                whole(*idw_proveedor, at, "localidad"),
                                Value(qint64(1)),
                                whole(*idw_proveedor, at, "columna_codigo"),
                                whole(*idw_proveedor, at, "columna_precio"),
                                whole(*idw_proveedor, at, "fila_desde"),
                                whole(*idw_proveedor, at, "columna_descripcion"),
                                whole(*idw_proveedor, at, "columna_bulto"),
                                whole(*idw_proveedor, at, "color"),
                                text(*idw_proveedor, at, "telefono")};
            t.execute(QStringLiteral("INSERT INTO proveedor (NOMBRE, LOCALIDAD, HABILITADO, COLUMNA_CODIGO, "
                                     "COLUMNA_PRECIO, FILA_DESDE, COLUMNA_DESCRIPCION, COLUMNA_BULTO, COLOR, "
                                     "TELEFONO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      params);
            if (!save.checkCode(QStringLiteral("Error al agregar proveedor"))) return;
        }
    }

    // When the commit's answer is lost, whether the server committed is
    // unknown: the save reconnects and the lists show what is stored before
    // the user is told.
    save.setReloadOnLostCommit([this] {
        idw_proveedor->retrieve();
        if (productosDe_ > 0) idw_productos->retrieve({Value(productosDe_)});
    });
    save.finish(QStringLiteral("Grabación Ok"), [this] {
        app::retrieveWithRetry(*idw_proveedor, {}, app::DisconnectFirst::Yes);
        app::focusIfShown(*idw_proveedor);
        idw_proveedor->selectRow(idw_proveedor->getRow(), true);
    });
}
