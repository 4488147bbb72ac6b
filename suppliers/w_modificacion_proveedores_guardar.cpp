// The supplier save: the button "Guardar" of the supplier window.
//
// One transaction on a fresh connection: every changed link of the product
// list (its line, code, per-box flag and main flag), with the main flag of
// the product's other links cleared wherever a link is the main one; then
// every changed supplier (update) and every added one (insert, numbered by
// the database). Both lists are walked whole, rows the search box hides
// included. Each write is tested; a failure rolls back, closes the progress
// window and then names its step under "Error", with every edit kept. The
// commit is tested too; after it the supplier list is read again.
#include "w_modificacion_proveedores.h"

#include "app/conventions.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

using rt::Buffer;
using rt::ItemStatus;
using rt::Value;

namespace {

// A row of a list in one of its two buffers: the rows shown, then the rows
// the filter hides.
struct RowRef {
    long row;
    Buffer buffer;
};

QList<RowRef> everyRow(const rt::DataWindow& list)
{
    QList<RowRef> rows;
    for (long r = 1; r <= list.rowCount(); ++r) rows.append({r, Buffer::Primary});
    for (long r = 1; r <= list.filteredCount(); ++r) rows.append({r, Buffer::Filter});
    return rows;
}

// A number of a row as a whole number, truncated toward zero; null stays null.
Value whole(const rt::DataWindow& list, const RowRef& at, const char* column)
{
    const Value v = list.getItem(at.row, QString::fromLatin1(column), at.buffer);
    if (v.isNull()) return v;
    return Value(qint64(v.toInt()));
}

Value text(const rt::DataWindow& list, const RowRef& at, const char* column)
{
    const Value v = list.getItem(at.row, QString::fromLatin1(column), at.buffer);
    return v.isNull() ? v : Value(v.toString());
}

bool failed() { return rt::sqlca().sqlCode() < 0; }

} // namespace

void w_modificacion_proveedores::pb_guardar_clicked()
{
    rt::Transaction& t = rt::sqlca();
    app::freshConnection();
    idw_productos->acceptText();
    idw_proveedor->acceptText();

    // Rollback, progress window closed, then the step's message.
    app::Save save;

    const QList<RowRef> links = everyRow(*idw_productos);
    const long n = long(links.size());
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = n;
    for (long i = 1; i <= n; ++i) {
        const RowRef& at = links[i - 1];
        rt::yield();
        progress->wf_cambiar_cantidad(i);
        progress->estatus->setText(QStringLiteral("Producto %1 de %2").arg(i).arg(n));
        const Value idproducto = whole(*idw_productos, at, "idproducto");
        const Value idproveedor = whole(*idw_productos, at, "idproveedor");
        if (idw_productos->getItemStatus(at.row, 0, at.buffer) == ItemStatus::DataModified) {
            // A row without a list line (or whose line is gone) carries no code:
            // the stored one stays, since the price-list imports match by it.
            const Value code = text(*idw_productos, at, "cod_producto_prov");
            const bool keepCode = code.isNull() || code.toString().isEmpty();
            t.execute(QStringLiteral("UPDATE productosproveedor SET COD_PRODUCTO_PROV = "
                                     "IF(? = 1, COD_PRODUCTO_PROV, ?), PRECIO_BULTO = ?, "
                                     "id_prod_proveedor = ?, principal = ? "
                                     "WHERE productosproveedor.IDPRODUCTO = ? AND productosproveedor.IDPROVEEDOR = ?"),
                      {Value(qint64(keepCode ? 1 : 0)), code, whole(*idw_productos, at, "precio_bulto"),
                       whole(*idw_productos, at, "id_prod_proveedor"), whole(*idw_productos, at, "principal"),
                       idproducto, idproveedor});
            if (failed()) return save.fail(QStringLiteral("Error al modificar producto"));
        }
        const Value principal = whole(*idw_productos, at, "principal");
        if (!principal.isNull() && principal.toInt() == 1) {
            t.execute(QStringLiteral("UPDATE productosproveedor SET principal = 0 "
                                     "WHERE IDPRODUCTO = ? AND IDPROVEEDOR <> ?"),
                      {idproducto, idproveedor});
            if (failed()) return save.fail(QStringLiteral("Error al actualizar principal"));
        }
        progress->wf_cambiar_cantidad(i);
    }

    const QList<RowRef> suppliers = everyRow(*idw_proveedor);
    const long m = long(suppliers.size());
    progress->cantidad_total = m;
    for (long i = 1; i <= m; ++i) {
        const RowRef& at = suppliers[i - 1];
        rt::yield();
        progress->wf_cambiar_cantidad(i);
        progress->estatus->setText(QStringLiteral("Proveedor %1 de %2").arg(i).arg(m));
        const ItemStatus status = idw_proveedor->getItemStatus(at.row, 0, at.buffer);
        const QList<Value> common{text(*idw_proveedor, at, "nombre"),
                                  whole(*idw_proveedor, at, "localidad"),
                                  whole(*idw_proveedor, at, "habilitado"),
                                  whole(*idw_proveedor, at, "columna_codigo"),
                                  whole(*idw_proveedor, at, "columna_precio"),
                                  whole(*idw_proveedor, at, "fila_desde"),
                                  whole(*idw_proveedor, at, "columna_descripcion"),
                                  whole(*idw_proveedor, at, "columna_bulto"),
                                  whole(*idw_proveedor, at, "color"),
                                  text(*idw_proveedor, at, "telefono")};
        if (status == ItemStatus::DataModified) {
            QList<Value> params = common;
            params << whole(*idw_proveedor, at, "id");
            t.execute(QStringLiteral("UPDATE proveedor SET NOMBRE = ?, LOCALIDAD = ?, HABILITADO = ?, "
                                     "COLUMNA_CODIGO = ?, COLUMNA_PRECIO = ?, FILA_DESDE = ?, "
                                     "COLUMNA_DESCRIPCION = ?, COLUMNA_BULTO = ?, COLOR = ?, TELEFONO = ? "
                                     "WHERE proveedor.ID = ?"),
                      params);
            if (failed()) return save.fail(QStringLiteral("Error al actualizar proveedor"));
        } else if (status == ItemStatus::New || status == ItemStatus::NewModified) {
            // A supplier added and marked deleted before its first save is
            // stored deleted; every other new one enabled.
            QList<Value> params = common;
            const Value habilitado = params[2];
            params[2] = Value(qint64(!habilitado.isNull() && habilitado.toInt() == 2 ? 2 : 1));
            t.execute(QStringLiteral("INSERT INTO proveedor (NOMBRE, LOCALIDAD, HABILITADO, COLUMNA_CODIGO, "
                                     "COLUMNA_PRECIO, FILA_DESDE, COLUMNA_DESCRIPCION, COLUMNA_BULTO, COLOR, "
                                     "TELEFONO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      params);
            if (failed()) return save.fail(QStringLiteral("Error al agregar proveedor"));
        }
        progress->wf_cambiar_cantidad(i);
    }

    // When the commit's answer is lost, whether the server committed is
    // unknown: the save reconnects and the lists show what is stored before
    // the user is told.
    save.setReadBack([this](rt::Transaction& c) {
        idw_proveedor->setTransObject(&c);
        idw_productos->setTransObject(&c);
        idw_proveedor->retrieve();
        if (productosDe_ > 0) idw_productos->retrieve({Value(productosDe_)});
        return app::Stored::No;
    });
    if (!save.commit()) return;

    app::retrieveWithRetry(*idw_proveedor, {}, app::DisconnectFirst::Yes);
    idw_proveedor->setFocus();
    idw_proveedor->selectRow(idw_proveedor->getRow(), true);
    w_barra_progreso::closeIfOpen();
    app::showSuccess(QStringLiteral("Grabación Ok"));
}
