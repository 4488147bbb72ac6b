// "Guardar" of the product maintenance window: every pending change of the
// window in one transaction, committed once, on a connection made afresh
// (a connection the server closed since the last action is found again).
//
//   1. the pending edits of the grid, the expiry list and the link list
//      accepted;
//   2. the new products the user filled in get their ids here, under the
//      numbering lock (app/productnumbering.h), from the highest stored id
//      on; their rows, their links and their journal rows follow the ids
//      stored. A new row none of whose cells the user changed is no product
//      and is left out;
//   3. every product row, shown or hidden by the search: a new row is
//      checked (description, cost, warehouse) and journaled "Nuevo
//      Producto" with its opening stock; a stored row whose stock was
//      edited is journaled "Cambio Stock" against the stock the database
//      holds now, read with its row locked, so that a sale on another
//      workstation waits until this save has written its count;
//   4. the supplier links: a changed link writes the columns that changed,
//      found where it was read or last stored (a changed supplier moves
//      it), a new one inserted whole;
//   5. the product rows through the grid's update;
//   6. the edited batch expiry dates, to their purchase line and product;
//   7. the tested commit, the lists read again, "Grabación Ok".
//
// A failure rolls back first, then closes the progress window, then shows
// its message (no box while the transaction is open); the lists keep every
// row and change mark, so a later "Guardar" stores it all once. The
// messages carry no database text (except a failed commit's). When the
// commit's answer is lost the lists are read again before the failure, so
// the screen shows what is stored.

#include "w_modificacion_productos.h"

#include "app/conventions.h"
#include "app/productnumbering.h"
#include "app/rowupdate.h"
#include "app/stockunits.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

#include <QHash>

using rt::Buffer;
using rt::ItemStatus;
using rt::Value;

namespace {

const QString kInsertMovement = QStringLiteral(
    "INSERT INTO movimiento_stock (IDPRODUCTO, COMPRAID, TIPO, PROVEEDOR_CLIENTE, CANTIDAD, STOCK, "
    "CANTIDAD_CAJA_UNIDAD, STOCK_CAJA_UNIDAD) VALUES (?, 0, ?, ?, ?, ?, ?, ?)");

// The journal's boxes-units text: empty without units per box (or with 0,
// where the split would divide by it).
QString boxesText(long long quantity, const Value& perBox)
{
    if (perBox.isNull()) return QString();
    return app::boxesUnitsText(quantity, perBox.toInt());
}

long long wholeOrZero(const Value& v) { return v.isNull() ? 0 : v.toInt(); }

// A check box that was never ticked holds no value: stored as 0.
Value flag(const Value& v) { return v.isNull() ? Value(0) : v; }

bool isNew(ItemStatus s) { return s == ItemStatus::New || s == ItemStatus::NewModified; }

// A row of a list in one of its buffers (the search filter hides rows in
// the filter buffer; the saves visit them too).
struct RowRef {
    Buffer buffer;
    long row;
};

QList<RowRef> everyRow(const rt::DataStore& list)
{
    QList<RowRef> out;
    for (long r = 1; r <= list.rowCount(); ++r) out.append({Buffer::Primary, r});
    for (long r = 1; r <= list.filteredCount(); ++r) out.append({Buffer::Filter, r});
    return out;
}

// Gives the new rows the user filled in their stored ids, from the highest
// stored id on under the numbering lock; the links added for them follow.
// False (the save has failed) when the numbering cannot be read.
bool numberNewProducts(app::Save& save, rt::DataWindow& grid, rt::DataWindow& links, const QList<RowRef>& products)
{
    QList<RowRef> fresh;
    for (const RowRef& p : products)
        if (grid.getItemStatus(p.row, 0, p.buffer) == ItemStatus::NewModified) fresh.append(p);
    if (fresh.isEmpty()) return true;
    rt::Transaction& t = rt::sqlca();
    const long long highest = app::lockProductNumbering(t);
    if (!save.check(highest >= 0, QStringLiteral("Error al recuperar el último código"))) return false;
    // The id each new row proposed, and the one it is stored under.
    QHash<long long, long long> storedAs;
    long long next = highest;
    for (const RowRef& p : fresh) {
        const long long proposed = wholeOrZero(grid.getItem(p.row, QStringLiteral("id"), p.buffer));
        storedAs.insert(proposed, ++next);
        if (proposed == next) continue;
        if (p.buffer == Buffer::Primary) grid.setItem(p.row, QStringLiteral("id"), Value(next));
        else grid.setFilteredItem(p.row, QStringLiteral("id"), Value(next));
    }
    // The links added on the supplier page for a new product follow its id.
    for (long j = 1; j <= links.rowCount(); ++j) {
        if (!isNew(links.getItemStatus(j, 0, Buffer::Primary))) continue;
        const long long product = links.getItemLong(j, QStringLiteral("idproducto"));
        const auto it = storedAs.constFind(product);
        if (it != storedAs.constEnd() && *it != product)
            links.setItem(j, QStringLiteral("idproducto"), Value(*it));
    }
    return true;
}

} // namespace

void w_modificacion_productos::pb_guardar_clicked()
{
    idw_productos->acceptText();
    idw_vencimientos->acceptText();
    idw_proveedores->acceptText();

    rt::Transaction& t = rt::sqlca();
    app::freshConnection();
    for (rt::DataWindow* dw : {idw_productos, idw_proveedores, idw_vencimientos, idw_movimientos})
        dw->setTransObject(&t);
    app::Save save(t, QStringLiteral("Error"));
    // When the commit's answer is lost, whether it reached the server is
    // unknown: the lists show what is stored now, the edits gone with them,
    // before the failure message.
    save.setReloadOnLostCommit([this] {
        reloadAfterSave();
        idw_proveedores->reset();
    });

    const QList<RowRef> products = everyRow(*idw_productos);
    const long total = long(products.size());
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = total;

    if (!numberNewProducts(save, *idw_productos, *idw_proveedores, products)) return;

    for (long i = 1; i <= total; ++i) {
        rt::yield();
        progress->wf_cambiar_cantidad(i);
        progress->estatus->setText(QStringLiteral("Producto %1 de %2").arg(i).arg(total));
        const RowRef& p = products[i - 1];
        const auto item = [&](const char* column) { return idw_productos->getItem(p.row, QString::fromLatin1(column), p.buffer); };
        const ItemStatus status = idw_productos->getItemStatus(p.row, 0, p.buffer);
        const long long id = wholeOrZero(item("id"));
        const Value perBox = item("unidadporcaja");

        // A row "Agregar" made that the user never filled in is no product.
        if (status == ItemStatus::New) continue;
        if (status == ItemStatus::NewModified) {
            const Value description = item("descripcion");
            if (!save.check(!description.isNull() && !description.toString().isEmpty(),
                            QStringLiteral("Debe ingresar la descripción")))
                return;
            const Value cost = item("costo");
            if (!save.check(!cost.isNull() && cost.toDecimal() != rt::Decimal(0), QStringLiteral("Debe ingresar el costo")))
                return;
            const Value warehouse = item("depositouno");
            if (!save.check(!warehouse.isNull() && warehouse.toInt() != 0, QStringLiteral("Debe ingresar el depósito")))
                return;
            const long long stock = wholeOrZero(item("stockactual"));
            const QString text = boxesText(stock, perBox);
            t.execute(kInsertMovement, {Value(id), Value(1), Value(QStringLiteral("Nuevo Producto")), Value(stock),
                                        Value(stock), Value(text), Value(text)});
            if (!save.checkCode(QStringLiteral("Error al guardar movimientos stock"))) return;
            continue;
        }

        if (idw_productos->getItemStatus(p.row, QStringLiteral("stockactual"), p.buffer) != ItemStatus::DataModified)
            continue;
        // The stock edit is journaled against the stock the database holds
        // now; the row stays locked until the commit, so no sale changes it
        // between this read and the count the grid's update writes.
        QList<Value> stored;
        t.selectInto(QStringLiteral("SELECT STOCKACTUAL FROM producto WHERE ID = ? FOR UPDATE"), {Value(id)}, &stored);
        if (!save.check(t.sqlCode() == 0 && !stored.isEmpty(), QStringLiteral("Error al guardar movimientos stock")))
            return;
        if (afterStockRead) afterStockRead(id);
        const long long before = wholeOrZero(stored.value(0));
        const long long after = wholeOrZero(item("stockactual"));
        const long long difference = after - before;
        const int type = difference < 0 ? 2 : 1;
        const long long quantity = difference < 0 ? -difference : difference;
        t.execute(kInsertMovement, {Value(id), Value(type), Value(QStringLiteral("Cambio Stock")), Value(quantity),
                                    Value(after), Value(boxesText(quantity, perBox)), Value(boxesText(after, perBox))});
        if (!save.checkCode(QStringLiteral("Error al guardar movimientos stock"))) return;
    }

    // The supplier links.
    const long links = idw_proveedores->rowCount();
    progress->cantidad_total = links;
    for (long j = 1; j <= idw_proveedores->rowCount(); ++j) {
        rt::yield();
        progress->wf_cambiar_cantidad(j);
        progress->estatus->setText(QStringLiteral("Proveedor %1 de %2").arg(j).arg(links));
        const ItemStatus status = idw_proveedores->getItemStatus(j, 0, Buffer::Primary);
        const auto item = [&](const char* column) { return idw_proveedores->getItem(j, QString::fromLatin1(column)); };
        if (status == ItemStatus::DataModified) {
            // Only what changed here: another workstation's edit of the
            // other columns stays.
            const app::ChangedColumns changed = app::changedColumns(
                *idw_proveedores, j, Buffer::Primary,
                {{"idproveedor", "IDPROVEEDOR"}, {"cod_producto_prov", "COD_PRODUCTO_PROV"},
                 {"precio_bulto", "PRECIO_BULTO", flag}, {"id_prod_proveedor", "ID_PROD_PROVEEDOR"},
                 {"principal", "PRINCIPAL", flag}});
            if (changed.isEmpty()) continue;
            t.execute(QStringLiteral("UPDATE productosproveedor SET ") + changed.assignments
                          + QStringLiteral(" WHERE IDPRODUCTO = ? AND IDPROVEEDOR = ?"),
                      changed.values
                          + QList<Value>{idw_proveedores->getItem(j, QStringLiteral("idproducto"), Buffer::Primary, true),
                                         idw_proveedores->getItem(j, QStringLiteral("idproveedor"), Buffer::Primary, true)});
            if (!save.checkCode(QStringLiteral("Error al modificar producto"))) return;
        } else if (isNew(status)) {
            t.execute(QStringLiteral("INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, COD_PRODUCTO_PROV, "
                                     "PRECIO_BULTO, ID_PROD_PROVEEDOR, PRINCIPAL) VALUES (?, ?, ?, ?, ?, ?)"),
                      {item("idproducto"), item("idproveedor"), item("cod_producto_prov"), flag(item("precio_bulto")),
                       item("id_prod_proveedor"), flag(item("principal"))});
            if (!save.checkCode(QStringLiteral("Error al agregar producto"))) return;
        }
    }

    if (!save.check(idw_productos->update(true, false) >= 1, QStringLiteral("Error al guardar productos"),
                    QStringLiteral("Atención")))
        return;

    // The edited batch expiry dates, shown or hidden by the search.
    const QList<RowRef> batches = everyRow(*idw_vencimientos);
    const long batchCount = long(batches.size());
    progress->cantidad_total = batchCount;
    for (long k = 1; k <= batchCount; ++k) {
        progress->wf_cambiar_cantidad(k);
        rt::yield();
        progress->estatus->setText(QStringLiteral("Vencimiento %1 de %2").arg(k).arg(batchCount));
        const RowRef& b = batches[k - 1];
        if (idw_vencimientos->getItemStatus(b.row, QStringLiteral("fec_vencimiento"), b.buffer) != ItemStatus::DataModified)
            continue;
        const Value cell = idw_vencimientos->getItem(b.row, QStringLiteral("fec_vencimiento"), b.buffer);
        // No expiry is NULL; a date keeps no time of day.
        const Value date = cell.isNull() ? Value() : Value(cell.toDate());
        const Value product = idw_vencimientos->getItem(b.row, QStringLiteral("productoid"), b.buffer);
        const Value voucher = idw_vencimientos->getItem(b.row, QStringLiteral("idcompra"), b.buffer);
        t.execute(QStringLiteral("UPDATE productocompra SET FEC_VENCIMIENTO = ? WHERE PRODUCTOID = ? AND IDCOMPRA = ?"),
                  {date, product, voucher});
        if (!save.checkCode(QStringLiteral("Error al guardar vencimientos"))) return;
        t.execute(QStringLiteral("UPDATE producto SET FEC_VENCIMIENTO = ? WHERE ID = ?"), {date, product});
        if (!save.checkCode(QStringLiteral("Error al guardar vencimientos en producto"))) return;
    }

    progress->estatus->setText(QStringLiteral("Guardando producto.."));
    save.finish(QStringLiteral("Grabación Ok"), [this] {
        // Stored: the link rows are stored rows now, under the values they hold.
        idw_proveedores->resetUpdate();
        reloadAfterSave();
    });
}

void w_modificacion_productos::reloadAfterSave()
{
    for (rt::DataWindow* dw : {idw_productos, idw_proveedores, idw_vencimientos, idw_movimientos})
        dw->setTransObject(&rt::sqlca());
    idw_productos->retrieve();
    showChosenList();
    idw_productos->setFocus();
    const long row = idw_productos->getRow();
    if (row > 0) idw_productos->selectRow(row, true);
    if (row > 0)
        idw_vencimientos->retrieve({Value(idw_productos->getItemLong(row, QStringLiteral("id")))});
    else
        idw_vencimientos->reset();
    dw_ingreso_producto->insertRow(0);
    idw_activa = idw_productos;
}
