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
//   7. the tested commit; the products the save wrote, and those another
//      workstation changed since the grid read them, read again
//      (w_modificacion_productos_releer.cpp), the expiry list read again;
//      "Grabación Ok".
//
// A failure rolls back first, then closes the progress window, then shows
// its message (no box while the transaction is open); the lists keep every
// row and change mark, so a later "Guardar" stores it all once. The
// messages carry no database text (except a failed commit's). When the
// commit's answer is lost the lists are read again before the failure, so
// the screen shows what is stored.

#include "w_modificacion_productos.h"

#include "app/conventions.h"
#include "app/posting.h"
#include "app/productnumbering.h"
#include "app/rowupdate.h"
#include "app/supplierlinks.h"
#include "app/stockunits.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

#include <QElapsedTimer>
#include <QHash>
#include <functional>
#include <vector>

using rt::Buffer;
using rt::ItemStatus;
using rt::Value;

namespace {

// The journal's boxes-units text: empty without units per box (or with 0,
// where the split would divide by it).
QString boxesText(long long quantity, const Value& perBox)
{
    if (perBox.isNull()) return QString();
    return app::boxesUnitsText(quantity, perBox.toInt());
}

// A check box that was never ticked holds no value: stored as 0.
Value flag(const Value& v) { return v.isNull() ? Value(0) : v; }

bool isNew(ItemStatus s) { return s == ItemStatus::New || s == ItemStatus::NewModified; }

// The event loop runs (and the progress window repaints) at most this
// often in the loop over the products.
constexpr qint64 kEventsEveryMs = 30;

// What the save's steps share.
struct ProductSave {
    using SavedRows = w_modificacion_productos::SavedRows;
    rt::Transaction& t;
    app::Save& save;
    w_barra_progreso& progress;
    rt::DataWindow& grid;         // the products
    rt::DataWindow& links;        // the supplier links of the chosen product
    rt::DataWindow& batches;      // its purchase batches
    const std::vector<rt::RowRef>& products;
    const std::function<void(long long)>& afterStockRead;
    SavedRows& saved;             // filled as the steps find the rows
};

// Gives the new rows the user filled in their stored ids, from the highest
// stored id on under the numbering lock; the links added for them follow.
// False (the save has failed) when the numbering cannot be read.
bool numberNewProducts(const ProductSave& c)
{
    rt::DataWindow& grid = c.grid;
    rt::DataWindow& links = c.links;
    std::vector<rt::RowRef> fresh;
    for (const rt::RowRef& p : c.products)
        if (grid.getItemStatus(p.row, 0, p.buffer) == ItemStatus::NewModified) fresh.push_back(p);
    if (fresh.empty()) return true;
    const long long highest = app::lockProductNumbering(c.t);
    if (!c.save.check(highest >= 0, QStringLiteral("Error al recuperar el último código"))) return false;
    // The id each new row proposed, and the one it is stored under.
    QHash<long long, long long> storedAs;
    long long next = highest;
    for (const rt::RowRef& p : fresh) {
        const long long proposed = grid.getItem(p.row, QStringLiteral("id"), p.buffer).toIntOr(0);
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

// Every product row: a new one checked and journaled "Nuevo Producto" with
// its opening stock, a stored one whose stock was edited journaled "Cambio
// Stock"; the rows the grid's update writes, and those it leaves, noted.
// False when the save has failed.
bool journalProducts(const ProductSave& c)
{
    const long total = long(c.products.size());
    const int stockColumn = c.grid.columnIndex(QStringLiteral("stockactual"));
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (long i = 1; i <= total; ++i) {
        const rt::RowRef& p = c.products[size_t(i - 1)];
        const ItemStatus status = c.grid.getItemStatus(p.row, 0, p.buffer);
        // Most rows need nothing here: a stored row whose stock was not
        // edited (its other edits go with the grid's update), and a row
        // "Agregar" made that the user never filled in (no product). The
        // progress window follows them, and the events run, at most every
        // 30 ms.
        const bool journaled = status == ItemStatus::NewModified
                               || (status == ItemStatus::DataModified
                                   && c.grid.getItemStatus(p.row, stockColumn, p.buffer) == ItemStatus::DataModified);
        if (journaled || i == total || sinceEvents.elapsed() >= kEventsEveryMs)
            c.progress.step(i, total, QStringLiteral("Producto"), sinceEvents, kEventsEveryMs);
        if (status == ItemStatus::NotModified) continue;
        if (status == ItemStatus::New) {
            c.saved.unstored.push_back(c.grid.rowId(p.row, p.buffer));
            continue;
        }
        const auto item = [&](const char* column) { return c.grid.getItem(p.row, QString::fromLatin1(column), p.buffer); };
        const long long id = item("id").toIntOr(0);
        c.saved.written.insert(id, c.grid.rowId(p.row, p.buffer));
        if (!journaled) continue;
        const Value perBox = item("unidadporcaja");

        if (status == ItemStatus::NewModified) {
            const Value description = item("descripcion");
            if (!c.save.check(!description.isNull() && !description.toString().isEmpty(),
                              QStringLiteral("Debe ingresar la descripción")))
                return false;
            const Value cost = item("costo");
            if (!c.save.check(!cost.isNull() && cost.toDecimal() != rt::Decimal(0), QStringLiteral("Debe ingresar el costo")))
                return false;
            if (!c.save.check(item("depositouno").toIntOr(0) != 0, QStringLiteral("Debe ingresar el depósito")))
                return false;
            const long long stock = item("stockactual").toIntOr(0);
            const QString text = boxesText(stock, perBox);
            app::posting::insertJournalRow({id, 0, 1, QStringLiteral("Nuevo Producto"), stock, Value(stock), text, text}, c.t);
            if (!c.save.checkCode(QStringLiteral("Error al guardar movimientos stock"))) return false;
            continue;
        }

        // The stock edit is journaled against the stock the database holds
        // now; the row stays locked until the commit, so no sale changes it
        // between this read and the count the grid's update writes.
        QList<Value> stored;
        c.t.selectInto(QStringLiteral("SELECT STOCKACTUAL FROM producto WHERE ID = ? FOR UPDATE"), {Value(id)}, &stored);
        if (!c.save.check(c.t.sqlCode() == 0 && !stored.isEmpty(), QStringLiteral("Error al guardar movimientos stock")))
            return false;
        if (c.afterStockRead) c.afterStockRead(id);
        const long long before = stored.value(0).toIntOr(0);
        const long long after = item("stockactual").toIntOr(0);
        const long long difference = after - before;
        const int type = difference < 0 ? 2 : 1;
        const long long quantity = difference < 0 ? -difference : difference;
        app::posting::insertJournalRow({id, 0, type, QStringLiteral("Cambio Stock"), quantity, Value(after),
                                        boxesText(quantity, perBox), boxesText(after, perBox)},
                                       c.t);
        if (!c.save.checkCode(QStringLiteral("Error al guardar movimientos stock"))) return false;
    }
    return true;
}

// The supplier links: a changed link writes the columns that changed, a new
// one is inserted whole. False when the save has failed.
bool storeLinks(const ProductSave& c)
{
    rt::DataWindow& links = c.links;
    const long count = links.rowCount();
    c.progress.cantidad_total = count;
    for (long j = 1; j <= links.rowCount(); ++j) {
        c.progress.step(j, count, QStringLiteral("Proveedor"));
        const ItemStatus status = links.getItemStatus(j, 0, Buffer::Primary);
        const auto item = [&](const char* column) { return links.getItem(j, QString::fromLatin1(column)); };
        if (status == ItemStatus::DataModified) {
            // Only what changed here: another workstation's edit of the
            // other columns stays.
            const app::ChangedColumns changed = app::changedColumns(
                links, j, Buffer::Primary,
                {{"idproveedor", "IDPROVEEDOR"}, {"cod_producto_prov", "COD_PRODUCTO_PROV"},
                 {"precio_bulto", "PRECIO_BULTO", flag}, {"id_prod_proveedor", "ID_PROD_PROVEEDOR"},
                 {"principal", "PRINCIPAL", flag}});
            if (changed.isEmpty()) continue;
            app::supplierlinks::updateChanged(changed, links.getItem(j, QStringLiteral("idproducto"), Buffer::Primary, true),
                                              links.getItem(j, QStringLiteral("idproveedor"), Buffer::Primary, true), c.t);
            if (!c.save.checkCode(QStringLiteral("Error al modificar producto"))) return false;
        } else if (isNew(status)) {
            app::supplierlinks::insertLink({item("idproducto"), item("idproveedor"), item("cod_producto_prov"),
                                            flag(item("precio_bulto")), item("id_prod_proveedor"), flag(item("principal"))},
                                           c.t);
            if (!c.save.checkCode(QStringLiteral("Error al agregar producto"))) return false;
        }
    }
    return true;
}

// The edited batch expiry dates, shown or hidden by the search, to their
// purchase line and product. False when the save has failed.
bool storeExpiryDates(const ProductSave& c)
{
    rt::DataWindow& list = c.batches;
    const std::vector<rt::RowRef> batches = list.everyRow();
    const long batchCount = long(batches.size());
    c.progress.cantidad_total = batchCount;
    for (long k = 1; k <= batchCount; ++k) {
        c.progress.step(k, batchCount, QStringLiteral("Vencimiento"));
        const rt::RowRef& b = batches[size_t(k - 1)];
        if (list.getItemStatus(b.row, QStringLiteral("fec_vencimiento"), b.buffer) != ItemStatus::DataModified) continue;
        const Value cell = list.getItem(b.row, QStringLiteral("fec_vencimiento"), b.buffer);
        // No expiry is NULL; a date keeps no time of day.
        const Value date = cell.isNull() ? Value() : Value(cell.toDate());
        const Value product = list.getItem(b.row, QStringLiteral("productoid"), b.buffer);
        const Value voucher = list.getItem(b.row, QStringLiteral("idcompra"), b.buffer);
        c.t.execute(QStringLiteral("UPDATE productocompra SET FEC_VENCIMIENTO = ? WHERE PRODUCTOID = ? AND IDCOMPRA = ?"),
                    {date, product, voucher});
        if (!c.save.checkCode(QStringLiteral("Error al guardar vencimientos"))) return false;
        c.t.execute(QStringLiteral("UPDATE producto SET FEC_VENCIMIENTO = ? WHERE ID = ?"), {date, product});
        if (!c.save.checkCode(QStringLiteral("Error al guardar vencimientos en producto"))) return false;
    }
    return true;
}

// The products of the edited batch dates, whose stored row the save wrote
// too.
void noteBatchProducts(const ProductSave& c)
{
    for (const rt::RowRef& b : c.batches.everyRow())
        if (c.batches.getItemStatus(b.row, QStringLiteral("fec_vencimiento"), b.buffer) == ItemStatus::DataModified) {
            const long long product = c.batches.getItem(b.row, QStringLiteral("productoid"), b.buffer).toIntOr(0);
            if (!c.saved.written.contains(product)) c.saved.written.insert(product, 0);
        }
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

    const std::vector<rt::RowRef> products = idw_productos->everyRow();
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = long(products.size());
    SavedRows saved;
    const ProductSave c{t,        save,           *progress, *idw_productos, *idw_proveedores, *idw_vencimientos,
                        products, afterStockRead, saved};

    if (!numberNewProducts(c) || !journalProducts(c) || !storeLinks(c)) return;
    if (!save.check(idw_productos->update(true, false) >= 1, QStringLiteral("Error al guardar productos"),
                    QStringLiteral("Atención")))
        return;
    if (!storeExpiryDates(c)) return;

    noteBatchProducts(c);
    progress->estatus->setText(QStringLiteral("Guardando producto.."));
    save.finish(QStringLiteral("Grabación Ok"), [this, &saved] {
        // Stored: the link rows are stored rows now, under the values they hold.
        idw_proveedores->resetUpdate();
        reloadAfterSave(&saved);
    });
}

void w_modificacion_productos::reloadAfterSave(const SavedRows* saved)
{
    for (rt::DataWindow* dw : {idw_productos, idw_proveedores, idw_vencimientos, idw_movimientos})
        dw->setTransObject(&rt::sqlca());
    if (saved && readChangedProducts(*saved)) {
        // The first row current and in view, as after reading every product.
        if (idw_productos->rowCount() > 0) idw_productos->scrollToRow(1);
        idw_productos->triggerRowFocusChanged();
    } else {
        readEveryProduct(false);
        showChosenList();
    }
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
