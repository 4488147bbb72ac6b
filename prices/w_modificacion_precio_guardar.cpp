// "Guardar" and "Notificar" of the price-change window.
//
// Both visit every row of the change list, those the filter box hides
// included, after taking the tick being edited. "Guardar" files the rows
// added in the window as pending changes and commits them; then, after a
// spreadsheet import, it writes that import's load totals and the
// supplier's last-load date in a second transaction. "Notificar" files the
// added rows, writes the new cost and prices of every ticked row into its
// product, stores every row's tick, closes the changes its list holds (and
// the pending changes whose product is gone), and commits once. A row, once
// its commit has stored it, carries the id the database gave it and counts
// as stored from then on.
//
// A failing statement rolls back, closes the progress window and then
// shows its message; the list keeps its rows and ticks as they were.
#include "w_modificacion_precio.h"

#include "app/conventions.h"
#include "app/listhelpers.h"
#include "app/w_barra_progreso.h"
#include "prices/price_rules.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

#include <QStringList>

#include <utility>
#include <vector>

using rt::Decimal;
using rt::Value;

namespace {

// A row of the change list, shown or hidden by the filter.
struct RowRef {
    rt::Buffer buffer;
    long row;
};

// Every row of the list: the shown ones in their order, then the hidden ones.
std::vector<RowRef> everyRow(const rt::DataWindow& list)
{
    std::vector<RowRef> out;
    for (long r = 1; r <= list.rowCount(); ++r) out.push_back({rt::Buffer::Primary, r});
    for (long r = 1; r <= list.filteredCount(); ++r) out.push_back({rt::Buffer::Filter, r});
    return out;
}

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
    const Value v = item(list, ref, "agregar");
    return !v.isNull() && v.toInt() == 1;
}

long long tickOf(const rt::DataWindow& list, const RowRef& ref)
{
    const Value v = item(list, ref, "informado");
    return v.isNull() ? 0 : v.toInt();
}

// Inserts the added row as a pending change dated `day`; the caller tests
// the SQL code. Returns the id the database gave it.
qint64 fileRow(const rt::DataWindow& list, const RowRef& ref, const QDate& day)
{
    QList<Value> values{Value(day), Value(item(list, ref, "productoid").toInt())};
    for (const char* c : {"costoant", "costoactual", "precio1ant", "precio1actual", "precio2ant", "precio2actual",
                          "precio3ant", "precio3actual", "precio4ant", "precio4actual"})
        values << prices::stored(item(list, ref, c));
    values << Value(tickOf(list, ref));
    rt::Transaction& t = rt::sqlca();
    t.execute(QStringLiteral("INSERT INTO cambioprecio ( FECHA , PRODUCTOID , COSTOANT , COSTOACTUAL , PRECIO1ANT , "
                             "PRECIO1ACTUAL , PRECIO2ANT , PRECIO2ACTUAL , PRECIO3ANT , PRECIO3ACTUAL , PRECIO4ANT , "
                             "PRECIO4ACTUAL , APLICADO , INFORMADO ) VALUES ( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , "
                             "? , ? , 0 , ? )"),
              values);
    return t.sqlCode() < 0 ? 0 : t.lastInsertId();
}

// After the commit that stored them: each filed row takes its id and is
// no longer an added row.
void markFiled(rt::DataWindow& list, const std::vector<std::pair<qint64, qint64>>& filed)
{
    if (filed.empty()) return;
    app::QuietRowEvents quiet(list);
    const long current = list.getRow();
    const qint64 currentId = current > 0 ? list.rowId(current) : 0;
    const QString filter = list.filterExpression();
    if (!filter.isEmpty()) {
        list.setFilter(QString());
        list.filter();
    }
    for (const auto& [rowId, id] : filed) {
        const long r = list.rowOfId(rowId);
        if (r <= 0) continue;
        list.setItem(r, QStringLiteral("id"), Value(id));
        list.setItem(r, QStringLiteral("agregar"), Value(0));
    }
    if (!filter.isEmpty()) {
        list.setFilter(filter);
        list.filter();
    }
    const long again = currentId ? list.rowOfId(currentId) : 0;
    if (again > 0) list.scrollToRow(again);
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
    // unsaved rows and the import dropped) before the failure message.
    save.setReadBack([this](rt::Transaction& t) {
        ib_excel = false;
        showPendingView();
        dw_productos->setTransObject(&t);
        dw_productos->retrieve();
        return app::Stored::No;
    });
    return save.commit();
}

void w_modificacion_precio::pb_guardar_clicked()
{
    // In the applied view there are no added rows: only an import's totals.
    const bool pending = !appliedView();
    if (pending) dw_cambios->acceptText();
    const std::vector<RowRef> rows = pending ? everyRow(*dw_cambios) : std::vector<RowRef>();
    const long n = long(rows.size());

    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = n;
    app::freshConnection();
    rt::Transaction& t = rt::sqlca();
    progress->wf_cambiar_cantidad(1);
    app::Save save;

    std::vector<std::pair<qint64, qint64>> filed;
    for (long i = 1; i <= n; ++i) {
        const RowRef& ref = rows[size_t(i - 1)];
        progress->estatus->setText(QStringLiteral("Producto %1 de %2").arg(i).arg(n));
        rt::yield();
        if (isAdded(*dw_cambios, ref)) {
            const qint64 id = fileRow(*dw_cambios, ref, rt::today());
            if (!save.ok(QStringLiteral("Error al guardar cambio de precios. "))) return;
            filed.emplace_back(rowIdOf(*dw_cambios, ref), id);
        }
        progress->wf_cambiar_cantidad(i + 1);
    }
    // The change rows are stored before the load totals, on their own.
    if (!commitSave(save)) return;
    markFiled(*dw_cambios, filed);
    app::freshConnection();

    if (ib_excel) {
        t.execute(QStringLiteral("INSERT INTO carga_lista ( FECHA_CARGA , IDPROVEEDOR , CAMBIOS_PRECIOS_TOTALES , "
                                 "CAMBIOS_PRECIOS_PROD , PRODUCTOS_NUEVOS ) VALUES ( now() , ? , ? , ? , ? )"),
                  {Value(il_proveedor_excel), Value(il_cambios_totales), Value(ii_cant_productos),
                   Value(ii_cant_nuevos)});
        if (!save.ok(QStringLiteral("Error al guardar totales. "))) return;
        t.execute(QStringLiteral("UPDATE proveedor SET ULTIMA_ACTUALIZACION = now() WHERE proveedor.ID = ?"),
                  {Value(il_proveedor_excel)});
        if (!save.ok(QStringLiteral("Error al guardar última actualización. "))) return;
    }
    if (!commitSave(save)) return;
    ib_excel = false;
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
    const std::vector<RowRef> rows = everyRow(*dw_cambios);
    const long n = long(rows.size());

    app::freshConnection();
    rt::Transaction& t = rt::sqlca();
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = n;
    progress->wf_cambiar_cantidad(1);
    const QDate day = rt::today();
    app::Save save;

    QList<Value> listed;   // the ids of the changes the list holds, to be closed
    for (long i = 1; i <= n; ++i) {
        const RowRef& ref = rows[size_t(i - 1)];
        rt::yield();
        progress->estatus->setText(QStringLiteral("Producto %1 de %2").arg(i).arg(n));
        const bool added = isAdded(*dw_cambios, ref);
        Value id;
        if (added) {
            id = Value(fileRow(*dw_cambios, ref, day));
            if (!save.ok(QStringLiteral("Error al guardar cambio de precios. "))) return;
        } else {
            id = item(*dw_cambios, ref, "id");
        }
        const long long tick = tickOf(*dw_cambios, ref);
        rt::yield();
        if (tick == 1) {
            QList<Value> values;
            for (const char* c : {"costoactual", "precio1actual", "precio2actual", "precio3actual", "precio4actual"})
                values << prices::stored(item(*dw_cambios, ref, c));
            values << Value(item(*dw_cambios, ref, "productoid").toInt());
            t.execute(QStringLiteral("UPDATE producto SET COSTO = ? , PRECIOUNO = ? , PRECIODOS = ? , PRECIOTRES = ? , "
                                     "PRECIOCUATRO = ? WHERE ID = ?"),
                      values);
            if (!save.ok(QStringLiteral("Error al guardar precios. "))) return;
        }
        if (!added && !id.isNull()) {
            t.execute(QStringLiteral("UPDATE cambioprecio SET INFORMADO = ? WHERE ID = ?"), {Value(tick), id});
            if (!save.ok(QStringLiteral("Error al guardar cambio informado. "))) return;
        }
        if (!id.isNull()) listed << id;
        progress->wf_cambiar_cantidad(i + 1);
    }

    progress->estatus->setText(QStringLiteral("Guardando cambios..."));
    // The changes of this list are closed by id (another workstation's
    // changes filed since the list was read stay pending), and so are the
    // pending changes whose product no longer exists.
    const QString close = QStringLiteral("UPDATE cambioprecio SET aplicado = 1 WHERE aplicado = 0 AND ");
    t.execute(close + QStringLiteral("NOT EXISTS ( SELECT 1 FROM producto WHERE producto.ID = cambioprecio.PRODUCTOID )"));
    if (!save.ok(QStringLiteral("Error al guardar aplicación de precios. "))) return;
    constexpr int kChunk = 500;
    for (qsizetype from = 0; from < listed.size(); from += kChunk) {
        const QList<Value> ids = listed.mid(from, kChunk);
        QStringList marks;
        for (qsizetype k = 0; k < ids.size(); ++k) marks << QStringLiteral("?");
        t.execute(close + QStringLiteral("ID IN ( ") + marks.join(QStringLiteral(" , ")) + QStringLiteral(" )"), ids);
        if (!save.ok(QStringLiteral("Error al guardar aplicación de precios. "))) return;
    }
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
