// The save of w_productos_proveedor ("Guardar"): one transaction on a
// connection made afresh that stores either the spreadsheet import on screen
// or the manual edits of the grid, committed whole or rolled back whole.
// Every row the grid holds is visited, the rows the filter header hides
// included.
//
// Import (while ib_excel is set), for the supplier the import was made for:
//   new lines inserted with ESTADO 1 (together, then read back for the ids
//   the database gave them), each linked by its id to the supplier's
//   product that carries its code (the lowest product id);
//   a new code that another workstation stored since the import updates
//   that line instead; known lines updated (description, price, box text) by
//   the line of their code (the lowest line id; a code no longer among the
//   active lines updates nothing); the change rows stored as pending price
//   changes; the load totals in carga_lista and the supplier's date of last
//   load.
// Manual edits: changed invoice codes; a product chosen for a line links the
//   product to the line's supplier (asking first when that link points at
//   another line and the line has not exactly one link; a product no longer
//   active is refused); a line ticked for creation becomes a new product,
//   numbered inside the save under the numbering lock, linked to it. The
//   reads the questions need, and the questions, come before the save's
//   first statement, so no box is open while the save runs.
//
// A failure rolls back, closes the progress window and then shows its
// message under "Error"; the screen keeps everything (ib_excel included).
// When the commit's answer is lost the grid is read again before the
// failure: the import is dropped and the ticks cleared, so a second click
// stores nothing twice.

#include "w_productos_proveedor.h"

#include "app/conventions.h"
#include "app/markedrows.h"
#include "app/pricechange.h"
#include "app/productnumbering.h"
#include "app/supplierlinks.h"
#include "app/w_barra_progreso.h"
#include "runtime/core/decimal.h"
#include "runtime/core/text.h"
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "supplier_lists/firstrowbytext.h"

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <vector>

using rt::Decimal;
using rt::Value;

namespace {

constexpr int kProductDescriptionWidth = 70;

const QString kReadFailure = QStringLiteral("Error al leer datos. ");

// Reads a data store for the save; false when it cannot (sqlca tells why).
bool read(rt::DataStore& store, const char* dataObject, const QList<Value>& args = {})
{
    store.setDataObject(QString::fromLatin1(dataObject));
    store.setTransObject(&rt::sqlca());
    return store.retrieve(args) >= 0;
}

// A read before the save's first statement failed: its transaction ended,
// the progress window closed, then the message.
void readFailedBeforeTheSave()
{
    const QString why = rt::sqlca().sqlErrText();
    rt::sqlca().rollback();
    w_barra_progreso::closeIfOpen();
    app::showError(kReadFailure + why);
}

// Units per box from a box text: the number after the first lower-case "x"
// (the whole text without one), blanks around it ignored; 1 when that gives
// no whole number above 0.
qint64 unitsPerBox(const Value& boxText)
{
    if (boxText.isNull()) return 1;
    QString text = boxText.toString();
    const qsizetype x = text.indexOf(u'x');
    if (x >= 0) text = text.mid(x + 1);
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n != 0 ? n : 1;
}

// What the save's steps share: the grid, every row it holds, the progress
// window (repainted at most every 30 ms while rows are walked).
struct GridSave {
    rt::DataWindow& grid;
    const std::vector<rt::RowRef>& rows;
    w_barra_progreso& progress;
    mutable QElapsedTimer sinceRepaint = {};

    void step(long i, long n, const QString& label) const
    {
        progress.step(i, n, label, sinceRepaint, 30);
    }

    Value get(const rt::RowRef& g, const char* column) const
    {
        return grid.getItem(g.row, QString::fromLatin1(column), g.buffer);
    }
    bool changed(const rt::RowRef& g, const char* column) const
    {
        return grid.getItemStatus(g.row, QString::fromLatin1(column), g.buffer) == rt::ItemStatus::DataModified;
    }
};

// --- the manual edits' decisions, with their questions, before the save --------
enum class Link { None, Update, Insert };
struct Plan {
    bool codigoFactura = false;
    Link link = Link::None;
    bool create = false;
};

// Decides what each row's manual edits write, reading the lines and links
// and asking about links that point at another line; the reads' transaction
// ends before the first question. False (the message shown) when a read
// fails or a chosen product is no longer active.
bool planManualEdits(const GridSave& c, std::vector<Plan>& plans)
{
    rt::DataStore allLines, productLinks;
    if (!read(allLines, "d_productos_lista_proveedor_todos_ds") || !read(productLinks, "d_productos_proveedor_todos")) {
        readFailedBeforeTheSave();
        return false;
    }

    // The link count of each line as read (every row of a line holds the same).
    QHash<qint64, qint64> linkCount;
    for (long r = 1; r <= allLines.rowCount(); ++r)
        linkCount.insert(allLines.getItemLong(r, QStringLiteral("id")), allLines.getItem(r, QStringLiteral("pp")).toIntOr(0));
    // The link of each product to each supplier.
    QHash<QPair<qint64, qint64>, long> linkOf;
    for (long r = productLinks.rowCount(); r >= 1; --r)
        linkOf.insert({productLinks.getItemLong(r, QStringLiteral("id")),
                       productLinks.getItem(r, QStringLiteral("idproveedor")).toIntOr(0)},
                      r);

    struct Question {
        size_t row;
        QString text;
    };
    std::vector<Question> questions;
    for (size_t k = 0; k < c.rows.size(); ++k) {
        const rt::RowRef& g = c.rows[k];
        Plan& p = plans[k];
        p.codigoFactura = c.changed(g, "codigo_factura");
        const Value agregarProducto = c.get(g, "agregar_producto");
        p.create = agregarProducto.toIntOr(0) == 1;
        if (agregarProducto.toIntOr(1) != 0) continue;   // only a line not ticked for creation
        if (!c.changed(g, "idproducto")) continue;
        const qint64 producto = c.get(g, "idproducto").toIntOr(0);
        if (producto <= 0) continue;   // "*Ninguno" or no product: no link to write
        // Only an active product takes a link (an inactive one's link
        // is not among those read, and it is no choice to offer).
        QList<Value> chosen;
        rt::sqlca().selectInto(QStringLiteral("SELECT ESTADO, DESCRIPCION FROM producto WHERE ID = ?"), {producto},
                               &chosen);
        if (rt::sqlca().sqlCode() < 0) {
            readFailedBeforeTheSave();
            return false;
        }
        if (rt::sqlca().sqlCode() == 100 || chosen.value(0).toIntOr(0) != 1) {
            rt::sqlca().rollback();
            w_barra_progreso::closeIfOpen();
            const Value line = c.get(g, "descripcion");
            app::showWarning(QStringLiteral("El producto ")
                             + (chosen.value(1).isNull() ? QString::number(producto) : chosen.value(1).toString())
                             + QStringLiteral(" está dado de baja. Elija otro producto para ")
                             + (line.isNull() ? QString() : line.toString().trimmed()));
            return false;
        }
        const qint64 li_pp = linkCount.value(c.get(g, "id").toIntOr(0), 0);
        const long found = linkOf.value({producto, c.get(g, "idproveedor").toIntOr(0)}, 0);
        if (found == 0) {
            p.link = Link::Insert;
        } else if (li_pp == 1 || productLinks.getItem(found, QStringLiteral("id_prod_proveedor")).toIntOr(0) == 0) {
            p.link = Link::Update;
        } else {
            const auto part = [&](const char* col) {
                const Value v = productLinks.getItem(found, QString::fromLatin1(col));
                return v.isNull() ? QString() : v.toString();
            };
            questions.push_back({k, QStringLiteral("El producto ") + part("descripcion")
                                        + QStringLiteral(" ya está relacionado con ") + part("descripcion_prov").trimmed()
                                        + QStringLiteral(" de la lista 2 para el proveedor ") + part("nombre")
                                        + QStringLiteral(" ¿Desea realizar el cambio?")});
        }
    }
    // The reads' transaction ends before the first question.
    rt::sqlca().rollback();
    for (const Question& q : questions)
        if (app::ask(app::Question::ChangeLink, q.text)) plans[q.row].link = Link::Update;
    return true;
}

// --- the import -------------------------------------------------------------

// The import's lines: new ones inserted and linked, known ones updated.
// Returns the count of new lines, or -1 when the save has failed.
long storeImportLines(const GridSave& c, app::Save& save, qint64 li_proveedor)
{
    rt::DataStore links, lines;
    if (!read(links, "d_productos_prov_ds", {li_proveedor}) || !read(lines, "d_productos_lista_proveedor_ds", {li_proveedor})) {
        save.fail(kReadFailure + rt::sqlca().sqlErrText());
        return -1;
    }
    const QHash<QString, long> linkByCode = supplier_lists::firstRowByText(links, QStringLiteral("cod_producto_prov"));
    const QHash<QString, long> lineByCode = supplier_lists::firstRowByText(lines, QStringLiteral("codigo"));

    // The new lines carry a mark in ESTADO until their ids are read back.
    app::MarkedRows marked(rt::sqlca(), QStringLiteral("productosdelproveedor"), QStringLiteral("ESTADO"),
                           QStringLiteral("CODIGO"));
    struct NewLine {
        qint64 product;   // of the link that takes the line; 0 for none
        Value supplier;
    };
    std::vector<NewLine> newLines;
    QList<QList<Value>> inserts, updates;
    QList<Value> newCodes;
    const long ll_total = long(c.rows.size());
    for (long i = 1; i <= ll_total; ++i) {
        const rt::RowRef& g = c.rows[size_t(i - 1)];
        c.step(i, ll_total, QStringLiteral("Producto"));
        const Value agregar = c.get(g, "agregar"), actualizar = c.get(g, "actualizar");
        const Value descripcion = c.get(g, "descripcion"), precio = c.get(g, "precio_venta");
        const Value bulto = c.get(g, "cantidad_bulto"), proveedor = c.get(g, "idproveedor");
        const Value codigo = c.get(g, "codigo");
        const QString code = codigo.isNull() ? QString() : codigo.toString();
        // A code new at the import that another workstation has stored
        // since is a known line now.
        const long storedMeanwhile = codigo.isNull() ? 0 : lineByCode.value(code, 0);
        const bool isNewLine = agregar.toIntOr(0) == 1;
        if (isNewLine && storedMeanwhile == 0) {
            inserts.append({descripcion, precio, bulto, codigo, Value(), proveedor});
            newCodes.append(codigo);
            const long link = codigo.isNull() ? 0 : linkByCode.value(code, 0);
            newLines.push_back({link > 0 ? links.getItemLong(link, QStringLiteral("id")) : 0, proveedor});
        } else if (isNewLine || (agregar.toIntOr(-1) == 0 && actualizar.toIntOr(0) == 1)) {
            const long line = storedMeanwhile;
            if (line > 0) updates.append({descripcion, precio, bulto, lines.getItemLong(line, QStringLiteral("id"))});
        }
    }
    // The new lines depend on no id of one another: inserted together, in
    // grid order, then read back for the ids the database gave them
    // (whatever other workstations or earlier rolled-back saves did).
    if (!inserts.isEmpty()) {
        marked.begin();
        if (!save.ok(QStringLiteral("Error al guardar producto. "))) return -1;
        for (QList<Value>& set : inserts) set[4] = marked.mark();
        rt::sqlca().executeBatch(QStringLiteral("INSERT INTO productosdelproveedor (DESCRIPCION, PRECIO_VENTA, "
                                                "CANTIDAD_BULTO, CODIGO, ESTADO, IDPROVEEDOR) VALUES (?, ?, ?, ?, ?, ?)"),
                                 inserts);
        if (!save.ok(QStringLiteral("Error al guardar producto. "))) return -1;
        const QList<qint64> lineIds = marked.readBack(newCodes);
        if (!save.ok(QStringLiteral("Error al guardar producto. "))) return -1;
        // Setting ESTADO to 1 is an update of the lines, failing as the
        // known lines' update does.
        marked.clear(Value(1));
        if (!save.ok(QStringLiteral("Error al relacionar producto. "))) return -1;
        // Each link set in grid order: of two new lines of one code, the
        // link ends on the later one.
        QList<app::supplierlinks::LineOf> linked;
        for (size_t k = 0; k < newLines.size(); ++k)
            if (newLines[k].product > 0)
                linked.append({Value(newLines[k].product), newLines[k].supplier, Value(lineIds[qsizetype(k)])});
        if (!linked.isEmpty()) {
            app::supplierlinks::setLines(linked);
            if (!save.ok(QStringLiteral("Error al relacionar producto. "))) return -1;
        }
    }
    // The known lines' updates touch only lines stored before the save, none
    // of the new ones: sent together after the inserts.
    if (!updates.isEmpty()) {
        rt::sqlca().executeBatch(QStringLiteral("UPDATE productosdelproveedor SET DESCRIPCION = ?, "
                                                "PRECIO_VENTA = ?, CANTIDAD_BULTO = ? WHERE ID = ?"),
                                 updates);
        if (!save.ok(QStringLiteral("Error al relacionar producto. "))) return -1;
    }
    return long(inserts.size());
}

// The import's change rows stored as pending price changes, then the load
// totals and the supplier's date of last load. False when the save has failed.
bool storeImportChanges(const GridSave& c, app::Save& save, rt::DataWindow& cambios, qint64 li_proveedor, long li_cant_nuevos)
{
    const long changes = cambios.rowCount();
    c.progress.cantidad_total = changes;
    c.progress.wf_cambiar_cantidad(1);
    const QDate today = rt::today();
    QList<app::pricechange::Change> rows;
    rows.reserve(changes);
    for (long i = 1; i <= changes; ++i) {
        c.step(i, changes, QStringLiteral("Cambio de Precio"));
        rows.append(app::pricechange::changeOf(cambios, i, rt::Buffer::Primary, today));
    }
    // The change rows depend on no id of one another: sent together.
    if (!rows.isEmpty()) {
        app::pricechange::insertChanges(rows);
        if (!save.ok(QStringLiteral("Error al guardar cambio de precios. "))) return false;
    }
    const long li_cant_productos = changes;

    const app::pricechange::LoadFailed f = app::pricechange::writeLoads(
        {{li_proveedor, long(c.rows.size()), li_cant_productos, li_cant_nuevos}}, Value(today));
    return save.passed(f == app::pricechange::LoadFailed::Nothing, app::pricechange::failureText(f));
}

// --- the manual edits -------------------------------------------------------

// A product made from a line, numbered `id`: its price as cost (through the
// price's shortest text), the four lists at 15, 20, 30 and 35 %; then its
// link to the line. False when the save has failed.
bool createProductFromLine(const GridSave& c, app::Save& save, const rt::RowRef& g, qint64 id, const Value& proveedor)
{
    const Value precio = c.get(g, "precio_venta");
    Value cost, prices[4];
    if (!precio.isNull()) {
        const Decimal cst = Decimal::fromDouble(precio.toDouble());
        cost = cst;
        const char* factors[] = {"1.15", "1.20", "1.30", "1.35"};
        for (int n = 0; n < 4; ++n) prices[n] = cst * Decimal::parse(QString::fromLatin1(factors[n])).value();
    }
    const Value descripcion = c.get(g, "descripcion");
    const Value productDescription =
        descripcion.isNull() ? Value() : Value(rt::cutText(descripcion.toString(), kProductDescriptionWidth));
    rt::sqlca().execute(
        QStringLiteral(
            "INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIO_OFERTA, "
            "PORCENTAJEUNO, PORCENTAJEDOS, PORCENTAJETRES, TILDE1, TILDE2, TILDE3, STOCKMINIMO, STOCKMAXIMO, "
            "STOCKACTUAL, PROVEEDORUNO, PROVEEDORDOS, PROVEEDORTRES, CATEGORIA, UNIDADPORCAJA, DEPOSITOUNO, "
            "DEPOSITODOS, DEPOSITOTRES, CAJAS, UNIDADES, ESTADO, FRACCIONAMIENTO1, FRACCIONAMIENTO2, "
            "FRACCIONAMIENTO3, FRACCIONAMIENTO4, FRACCIONAMIENTO5, OFERTA, CANTIDAD_VENTA, UNIDAD_MINIMO, "
            "RESTO_MINIMO, UNIDAD_MAXIMO, RESTO_MAXIMO, UNIDAD_ACTUAL, RESTO_ACTUAL, NOMBRE_CORTO, PESO, "
            "TAMANIO, FEC_VENCIMIENTO, HABILITADO, FECHA_ALTA, PRECIO_BULTO, PRECIOCUATRO, PORCENTAJECUATRO, "
            "TILDE4) VALUES (?, ?, ?, ?, ?, ?, NULL, 15, 20, 30, 1, 1, 1, NULL, NULL, 0, ?, 0, 0, NULL, ?, "
            "NULL, NULL, NULL, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 1, ?, "
            "NULL, ?, 35, 1)"),
        {id, productDescription, cost, prices[0], prices[1], prices[2], proveedor,
         unitsPerBox(c.get(g, "cantidad_bulto")), rt::today(), prices[3]});
    if (!save.ok(QStringLiteral("Error al agregar producto. "))) return false;
    app::supplierlinks::insertLink(id, proveedor, c.get(g, "codigo"), c.get(g, "id"));
    return save.ok(QStringLiteral("Error al agregar producto. "));
}

// The manual edits as planned: invoice codes, links, new products (numbered
// here, under the numbering lock, from the highest stored id on). False
// when the save has failed.
bool storeManualEdits(const GridSave& c, app::Save& save, const std::vector<Plan>& plans)
{
    const long ll_total = long(c.rows.size());
    qint64 l_codigo = -1;
    for (size_t k = 0; k < c.rows.size(); ++k) {
        const rt::RowRef& g = c.rows[k];
        const Plan& p = plans[k];
        const long i = long(k) + 1;
        rt::yield();
        c.progress.estatus->setText(QStringLiteral("Agregar o modificar producto %1 de %2").arg(i).arg(ll_total));
        const Value id = c.get(g, "id");
        if (p.codigoFactura) {
            rt::sqlca().execute(QStringLiteral("UPDATE productosdelproveedor SET CODIGO_FACTURA = ? WHERE ID = ?"),
                                {c.get(g, "codigo_factura"), id});
            if (!save.ok(QStringLiteral("Error al actualizar código. "))) return false;
        }
        const Value proveedor = Value(c.get(g, "idproveedor").toIntOr(0));
        const Value codigo = c.get(g, "codigo");
        if (p.link == Link::Update) {
            app::supplierlinks::setLineAndCode(c.get(g, "idproducto").toIntOr(0), proveedor, id, codigo);
            if (!save.ok(QStringLiteral("Error al relacionar producto. "))) return false;
        } else if (p.link == Link::Insert) {
            app::supplierlinks::insertLink(c.get(g, "idproducto").toIntOr(0), proveedor, codigo, id);
            if (!save.ok(QStringLiteral("Error al agregar producto. "))) return false;
        }
        if (p.create) {
            if (l_codigo < 0) {
                l_codigo = app::lockProductNumbering(rt::sqlca());
                if (!save.ok(QStringLiteral("Error al agregar producto. "))) return false;
            }
            if (!createProductFromLine(c, save, g, ++l_codigo, proveedor)) return false;
        }
        c.progress.wf_cambiar_cantidad(i + 1);
    }
    return true;
}

} // namespace

void w_productos_proveedor::pb_guardar_clicked()
{
    app::freshConnection();
    dw_productos->setTransObject(&rt::sqlca());
    dw_cambios->setTransObject(&rt::sqlca());
    const bool excel = ib_excel;
    if (!excel) dw_productos->acceptText();
    const std::vector<rt::RowRef> rows = dw_productos->everyRow();
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = long(rows.size());
    progress->wf_cambiar_cantidad(1);
    const GridSave c{*dw_productos, rows, *progress};

    std::vector<Plan> plans(excel ? 0 : rows.size());
    if (excel) {
        const long header = dw_ingreso_productos->getRow() > 0 ? dw_ingreso_productos->getRow() : 1;
        if (dw_ingreso_productos->getItem(header, QStringLiteral("proveedor")).toIntOr(0) == 0) {
            w_barra_progreso::closeIfOpen();
            app::showWarning(QStringLiteral("Debe elegir un proveedor"));
            return;
        }
    } else if (!planManualEdits(c, plans)) {
        return;
    }

    app::Save save;
    // Whether a commit whose answer was lost stored the save is unknown:
    // the grid shows what is stored, the import and the ticks dropped.
    save.setReloadOnLostCommit([this] {
        ib_excel = false;
        dw_cambios->reset();
        reloadGrid();
    });

    if (excel) {
        const qint64 li_proveedor = il_proveedor_excel;
        const long li_cant_nuevos = storeImportLines(c, save, li_proveedor);
        if (li_cant_nuevos < 0) return;
        if (!storeImportChanges(c, save, *dw_cambios, li_proveedor, li_cant_nuevos)) return;
    } else if (!storeManualEdits(c, save, plans)) {
        return;
    }

    save.finish(QStringLiteral("Grabación Ok"), [this, excel] {
        if (excel) ib_excel = false;
        reloadGrid();
    });
}

void w_productos_proveedor::reloadGrid()
{
    app::retrieveWithRetry(*dw_productos, {}, app::DisconnectFirst::Yes);
    if (rt::DataStore* productos = dw_productos->getChild(QStringLiteral("idproducto"))) {
        productos->setTransObject(&rt::sqlca());
        productos->retrieve();
    }
}
