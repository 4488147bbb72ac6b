// "Guardar" and "Notificar" of the price-change window.
//
// Both visit every row of the change list, those the filter box hides
// included, after taking the tick being edited. "Guardar" files the rows
// added in the window as pending changes and commits them; then, after
// spreadsheet imports, it writes each imported supplier's load totals and
// last-load date in a second transaction (committed only when it wrote
// something). "Notificar" files the added rows, then closes the changes its
// list holds that are still pending (a change another workstation closed
// since the list was read is neither applied nor has its tick rewritten),
// stores the tick of each change it closed, writes into each product the
// newest ticked change it closed (by date, then id, whatever the list's
// order), closes the pending changes whose product is gone, and commits
// once. A row, once its commit has stored it, carries the id the database
// gave it and counts as stored from then on.
//
// The changes to close are read back by id under a locking read, so that
// what is applied is exactly what this closing closes, as stored.
//
// The added rows are inserted together, and the product updates go as one
// statement with a set of values a product.
//
// A failing statement rolls back, closes the progress window and then
// shows its message; the list keeps its rows and ticks as they were.
#include "w_modificacion_precio.h"

#include "app/conventions.h"
#include "app/listhelpers.h"
#include "app/w_barra_progreso.h"
#include "app/pricechange.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <map>
#include <tuple>

#include <utility>
#include <vector>

using rt::Decimal;
using rt::Value;

namespace {

using rt::RowRef;

Value item(const rt::DataWindow& list, const RowRef& ref, const char* column)
{
    return list.getItem(ref.row, QString::fromLatin1(column), ref.buffer);
}

qint64 rowIdOf(const rt::DataWindow& list, const RowRef& ref)
{
    return list.rowId(ref.row, ref.buffer);
}

bool isAdded(const rt::DataWindow& list, const RowRef& ref)
{
    return item(list, ref, "agregar").toIntOr(0) == 1;
}

long long tickOf(const rt::DataWindow& list, const RowRef& ref)
{
    return item(list, ref, "informado").toIntOr(0);
}

// The added rows of `rows` (in their order) as pending changes dated `day`.
QList<app::pricechange::Change> addedChanges(const rt::DataWindow& list, const std::vector<RowRef>& rows,
                                             const QDate& day)
{
    QList<app::pricechange::Change> out;
    for (const RowRef& ref : rows)
        if (isAdded(list, ref)) out << app::pricechange::changeOf(list, ref.row, ref.buffer, day);
    return out;
}

// "?" marks for n values.
QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype k = 0; k < n; ++k) m << QStringLiteral("?");
    return m.join(QStringLiteral(" , "));
}

// The longest list of ids one statement binds.
constexpr qsizetype kChunk = 500;

// A change as stored, read back under the closing's lock.
struct ClosedChange {
    qint64 id = 0;
    long long product = 0;
    QDateTime day;
    Value values[5];   // COSTOACTUAL, PRECIO1ACTUAL .. PRECIO4ACTUAL
};

// After the commit that stored them: each filed row takes its id and is
// no longer an added row.
void markFiled(rt::DataWindow& list, const std::vector<std::pair<qint64, qint64>>& filed)
{
    if (filed.empty()) return;
    app::withEveryRowShown(list, [&] {
        for (const auto& [rowId, id] : filed) {
            const long r = list.rowOfId(rowId);
            if (r <= 0) continue;
            list.setItem(r, QStringLiteral("id"), Value(id));
            list.setItem(r, QStringLiteral("agregar"), Value(0));
        }
    });
}

} // namespace

void w_modificacion_precio::oneRowEach()
{
    for (rt::DataWindow* dw : {dw_ingreso_precio, dw_ingreso_producto, dw_ingreso_proveedor, dw_productos_cambio})
        if (dw->rowCount() == 0) dw->insertRow(0);
}

bool w_modificacion_precio::commitSave(app::Save& save)
{
    // A commit whose answer was lost cannot tell whether it went through:
    // the save reconnects and the window shows again what is stored (the
    // unsaved rows and the imports' load totals dropped) before the failure
    // message.
    save.setReadBack([this](rt::Transaction& t) {
        loads.clear();
        showPendingView();
        dw_productos->setTransObject(&t);
        dw_productos->retrieve();
        return app::Stored::No;
    });
    return save.commit();
}

void w_modificacion_precio::pb_guardar_clicked()
{
    // In the applied view there are no added rows: only the imports' totals.
    const bool pending = !appliedView();
    if (pending) dw_cambios->acceptText();
    const std::vector<RowRef> rows = pending ? dw_cambios->everyRow() : std::vector<RowRef>();
    const long n = long(rows.size());

    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = n;
    app::freshConnection();
    rt::Transaction& t = rt::sqlca();
    progress->wf_cambiar_cantidad(1);
    app::Save save;

    for (long i = 1; i <= n; ++i) {
        progress->step(i, n, QStringLiteral("Producto"));
        progress->wf_cambiar_cantidad(i + 1);
    }
    // The added rows go in together: none needs another's id.
    const QList<app::pricechange::Change> added = addedChanges(*dw_cambios, rows, rt::today());
    const QList<qint64> ids = app::pricechange::insertChanges(added, t);
    if (!added.isEmpty() && !save.ok(QStringLiteral("Error al guardar cambio de precios. "))) return;
    std::vector<std::pair<qint64, qint64>> filed;
    for (const RowRef& ref : rows)
        if (isAdded(*dw_cambios, ref)) filed.emplace_back(rowIdOf(*dw_cambios, ref), ids[qsizetype(filed.size())]);
    // The change rows are stored before the load totals, on their own.
    if (!commitSave(save)) return;
    markFiled(*dw_cambios, filed);
    app::freshConnection();

    // The second transaction holds only the load totals; without imports it
    // writes nothing and has nothing to commit.
    if (!loads.isEmpty()) {
        const app::pricechange::LoadFailed f = app::pricechange::writeLoads(loads.all(), Value(), t);
        if (!save.passed(f == app::pricechange::LoadFailed::Nothing, app::pricechange::failureText(f))) return;
        if (!commitSave(save)) return;
        loads.clear();
    }
    w_barra_progreso::closeIfOpen();
    app::showSuccess(QStringLiteral("Cambios guardados exitosamente"));

    app::freshConnection();
    // The form still holds its row: the end of the load shows the first product there.
    dw_productos->setTransObject(&rt::sqlca());
    dw_productos->retrieve();
    oneRowEach();
    dw_ingreso_producto->setFocus();
    highlightCambios(dw_cambios->getRow());
}

void w_modificacion_precio::pb_notificar_clicked()
{
    if (appliedView()) return;
    dw_cambios->acceptText();
    const std::vector<RowRef> rows = dw_cambios->everyRow();
    const long n = long(rows.size());

    app::freshConnection();
    rt::Transaction& t = rt::sqlca();
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = n;
    progress->wf_cambiar_cantidad(1);
    const QDate day = rt::today();
    app::Save save;

    // The changes the list holds, by id, with their ticks; the added rows
    // are filed first (with their ticks) and take their place among them.
    std::vector<qint64> listed;
    QHash<qint64, long long> tickOfId;
    QSet<qint64> filedNow;
    for (long i = 1; i <= n; ++i) {
        progress->step(i, n, QStringLiteral("Producto"));
        rt::yield();
        progress->wf_cambiar_cantidad(i + 1);
    }
    // The added rows go in together: none needs another's id.
    const QList<app::pricechange::Change> added = addedChanges(*dw_cambios, rows, day);
    const QList<qint64> filedIds = app::pricechange::insertChanges(added, t);
    if (!added.isEmpty() && !save.ok(QStringLiteral("Error al guardar cambio de precios. "))) return;
    qsizetype nextFiled = 0;
    for (const RowRef& ref : rows) {
        qint64 id = 0;
        if (isAdded(*dw_cambios, ref)) {
            id = filedIds[nextFiled++];
            filedNow.insert(id);
        } else if (const Value v = item(*dw_cambios, ref, "id"); !v.isNull()) {
            id = v.toInt();
        }
        if (id != 0 && !tickOfId.contains(id)) {
            tickOfId.insert(id, tickOf(*dw_cambios, ref));
            listed.push_back(id);
        }
    }

    progress->estatus->setText(QStringLiteral("Guardando cambios..."));
    const QString closing = QStringLiteral("Error al guardar aplicación de precios. ");
    // The listed changes still pending, read under lock and closed: what
    // another workstation closed meanwhile is no longer among them. In id
    // order, so that two workstations lock the rows alike.
    std::sort(listed.begin(), listed.end());
    std::vector<ClosedChange> closed;
    for (size_t from = 0; from < listed.size(); from += size_t(kChunk)) {
        QList<Value> ids;
        for (size_t k = from; k < listed.size() && k < from + size_t(kChunk); ++k) ids << Value(listed[k]);
        QList<Value> pending;
        t.query(QStringLiteral("SELECT ID , PRODUCTOID , FECHA , COSTOACTUAL , PRECIO1ACTUAL , PRECIO2ACTUAL , "
                               "PRECIO3ACTUAL , PRECIO4ACTUAL FROM cambioprecio WHERE APLICADO = 0 AND ID IN ( ")
                    + marks(ids.size()) + QStringLiteral(" ) FOR UPDATE"),
                ids, [&closed, &pending](QList<Value>&& row) {
                    if (row.size() != 8) return;
                    ClosedChange c;
                    c.id = row[0].toInt();
                    c.product = row[1].toInt();
                    c.day = row[2].toDateTime();
                    for (int k = 0; k < 5; ++k) c.values[k] = row[3 + k];
                    pending << Value(c.id);
                    closed.push_back(c);
                });
        if (!save.ok(closing)) return;
        if (pending.isEmpty()) continue;
        t.execute(QStringLiteral("UPDATE cambioprecio SET aplicado = 1 WHERE aplicado = 0 AND ID IN ( ")
                      + marks(pending.size()) + QStringLiteral(" )"),
                  pending);
        if (!save.ok(closing)) return;
    }

    // The tick of each stored change this closing closed (a row filed in
    // this run carries its tick already).
    for (int tick : {1, 0}) {
        QList<Value> ids;
        for (const ClosedChange& c : closed)
            if (!filedNow.contains(c.id) && (tickOfId.value(c.id) == 1) == (tick == 1)) ids << Value(c.id);
        for (qsizetype from = 0; from < ids.size(); from += kChunk) {
            const QList<Value> part = ids.mid(from, kChunk);
            t.execute(QStringLiteral("UPDATE cambioprecio SET INFORMADO = %1 WHERE ID IN ( ").arg(tick)
                          + marks(part.size()) + QStringLiteral(" )"),
                      part);
            if (!save.ok(QStringLiteral("Error al guardar cambio informado. "))) return;
        }
    }

    // Each product gets the newest ticked change closed here, by date and
    // then id; the products in id order, so that workstations lock them alike.
    std::map<long long, const ClosedChange*> newest;
    for (const ClosedChange& c : closed) {
        if (tickOfId.value(c.id) != 1) continue;
        const ClosedChange*& best = newest[c.product];
        if (!best || std::tie(c.day, c.id) > std::tie(best->day, best->id)) best = &c;
    }
    // One product each: the updates go together.
    QList<QList<Value>> updates;
    for (const auto& [product, c] : newest) {
        QList<Value> values;
        for (const Value& v : c->values) values << app::pricechange::stored(v);
        values << Value(product);
        updates << values;
    }
    if (!updates.isEmpty()) {
        t.executeBatch(QStringLiteral("UPDATE producto SET COSTO = ? , PRECIOUNO = ? , PRECIODOS = ? , PRECIOTRES = ? , "
                                      "PRECIOCUATRO = ? WHERE ID = ?"),
                       updates);
        if (!save.ok(QStringLiteral("Error al guardar precios. "))) return;
    }

    // The pending changes whose product no longer exists are closed too.
    t.execute(QStringLiteral("UPDATE cambioprecio SET aplicado = 1 WHERE aplicado = 0 AND NOT EXISTS ( SELECT 1 FROM "
                             "producto WHERE producto.ID = cambioprecio.PRODUCTOID )"));
    if (!save.ok(closing)) return;
    if (!commitSave(save)) return;
    app::freshConnection();

    // The form is emptied before the products are read, so it stays empty.
    dw_productos->reset();
    dw_ingreso_precio->reset();
    dw_cambios->reset();
    dw_productos->setTransObject(&rt::sqlca());
    dw_productos->retrieve();
    dw_ingreso_precio->insertRow(0);
    oneRowEach();
    dw_cambios->setTransObject(&rt::sqlca());
    dw_cambios->retrieve();
    dw_cambios->setSort(QStringLiteral("fecha desc"));
    dw_cambios->sort();
    tickEveryRow();
    highlightCambios(dw_cambios->getRow());
    w_barra_progreso::closeIfOpen();
    app::showSuccess(QStringLiteral("Cambio guardado exitosamente"));
}
