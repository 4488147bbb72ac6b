// The save of w_productos_proveedor ("Guardar"): one transaction on a
// connection made afresh that stores either the spreadsheet import on screen
// or the manual edits of the grid, committed whole or rolled back whole.
// Every row the grid holds is visited, the rows the filter header hides
// included.
//
// Import (while ib_excel is set), for the supplier the import was made for:
//   new lines inserted with ESTADO 1, each linked by its database-assigned id
//   to the supplier's product that carries its code (the lowest product id);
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
#include "app/pricechange.h"
#include "app/productnumbering.h"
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
#include <QHash>
#include <cmath>
#include <vector>

using rt::Decimal;
using rt::Value;

namespace {

// Grid column numbers whose item status the manual path reads.
constexpr int kColCodigoFactura = 6;
constexpr int kColIdProducto = 9;
constexpr int kProductDescriptionWidth = 70;

const QString kReadFailure = QStringLiteral("Error al leer datos. ");
const QString kLinkInsert = QStringLiteral(
    "INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO, ID_PROD_PROVEEDOR) "
    "VALUES (?, ?, ?, NULL, ?)");
const QString kLinkUpdate = QStringLiteral(
    "UPDATE productosproveedor SET ID_PROD_PROVEEDOR = ?, COD_PRODUCTO_PROV = ? WHERE IDPRODUCTO = ? AND IDPROVEEDOR = ?");

// A row of the grid in its buffer: the shown rows, then those the filter hides.
struct GridRow {
    rt::Buffer buffer;
    long row;
};

std::vector<GridRow> everyRow(const rt::DataWindow& grid)
{
    std::vector<GridRow> rows;
    for (long r = 1; r <= grid.rowCount(); ++r) rows.push_back({rt::Buffer::Primary, r});
    for (long r = 1; r <= grid.filteredCount(); ++r) rows.push_back({rt::Buffer::Filter, r});
    return rows;
}

qint64 whole(const Value& v) { return v.isNull() ? 0 : qint64(std::trunc(v.toDouble())); }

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

} // namespace

void w_productos_proveedor::pb_guardar_clicked()
{
    app::freshConnection();
    dw_productos->setTransObject(&rt::sqlca());
    dw_cambios->setTransObject(&rt::sqlca());
    const bool excel = ib_excel;
    if (!excel) dw_productos->acceptText();
    const std::vector<GridRow> rows = everyRow(*dw_productos);
    const long ll_total = long(rows.size());
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = ll_total;
    progress->wf_cambiar_cantidad(1);

    const auto get = [this](const GridRow& g, const char* column) {
        return dw_productos->getItem(g.row, QString::fromLatin1(column), g.buffer);
    };

    // --- the manual edits' decisions, with their questions, before the save --------
    enum class Link { None, Update, Insert };
    struct Plan {
        bool codigoFactura = false;
        Link link = Link::None;
        bool create = false;
    };
    std::vector<Plan> plans(excel ? 0 : rows.size());
    if (excel) {
        const long header = dw_ingreso_productos->getRow() > 0 ? dw_ingreso_productos->getRow() : 1;
        if (whole(dw_ingreso_productos->getItem(header, QStringLiteral("proveedor"))) == 0) {
            w_barra_progreso::closeIfOpen();
            app::showWarning(QStringLiteral("Debe elegir un proveedor"));
            return;
        }
    } else {
        rt::DataStore allLines, productLinks;
        if (!read(allLines, "d_productos_lista_proveedor_todos_ds") || !read(productLinks, "d_productos_proveedor_todos"))
            return readFailedBeforeTheSave();

        // The link count of each line as read (every row of a line holds the same).
        QHash<qint64, qint64> linkCount;
        for (long r = 1; r <= allLines.rowCount(); ++r)
            linkCount.insert(allLines.getItemLong(r, QStringLiteral("id")), whole(allLines.getItem(r, QStringLiteral("pp"))));
        // The link of each product to each supplier.
        QHash<QPair<qint64, qint64>, long> linkOf;
        for (long r = productLinks.rowCount(); r >= 1; --r)
            linkOf.insert({productLinks.getItemLong(r, QStringLiteral("id")),
                           whole(productLinks.getItem(r, QStringLiteral("idproveedor")))},
                          r);

        struct Question {
            size_t row;
            QString text;
        };
        std::vector<Question> questions;
        for (size_t k = 0; k < rows.size(); ++k) {
            const GridRow& g = rows[k];
            Plan& p = plans[k];
            p.codigoFactura = dw_productos->getItemStatus(g.row, kColCodigoFactura, g.buffer) == rt::ItemStatus::DataModified;
            const Value agregarProducto = get(g, "agregar_producto");
            p.create = !agregarProducto.isNull() && agregarProducto.toInt() == 1;
            if (agregarProducto.isNull() || agregarProducto.toInt() != 0) continue;
            if (dw_productos->getItemStatus(g.row, kColIdProducto, g.buffer) != rt::ItemStatus::DataModified) continue;
            const qint64 producto = whole(get(g, "idproducto"));
            if (producto <= 0) continue;   // "*Ninguno" or no product: no link to write
            // Only an active product takes a link (an inactive one's link
            // is not among those read, and it is no choice to offer).
            QList<Value> chosen;
            rt::sqlca().selectInto(QStringLiteral("SELECT ESTADO, DESCRIPCION FROM producto WHERE ID = ?"), {producto},
                                   &chosen);
            if (rt::sqlca().sqlCode() < 0) return readFailedBeforeTheSave();
            if (rt::sqlca().sqlCode() == 100 || whole(chosen.value(0)) != 1) {
                rt::sqlca().rollback();
                w_barra_progreso::closeIfOpen();
                const Value line = get(g, "descripcion");
                app::showWarning(QStringLiteral("El producto ")
                                 + (chosen.value(1).isNull() ? QString::number(producto) : chosen.value(1).toString())
                                 + QStringLiteral(" está dado de baja. Elija otro producto para ")
                                 + (line.isNull() ? QString() : line.toString().trimmed()));
                return;
            }
            const qint64 li_pp = linkCount.value(whole(get(g, "id")), 0);
            const long found = linkOf.value({producto, whole(get(g, "idproveedor"))}, 0);
            if (found == 0) {
                p.link = Link::Insert;
            } else if (li_pp == 1 || whole(productLinks.getItem(found, QStringLiteral("id_prod_proveedor"))) == 0) {
                p.link = Link::Update;
            } else {
                const auto part = [&](const char* c) {
                    const Value v = productLinks.getItem(found, QString::fromLatin1(c));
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
        // --- the import ---------------------------------------------------------
        const qint64 li_proveedor = il_proveedor_excel;
        rt::DataStore links, lines;
        if (!read(links, "d_productos_prov_ds", {li_proveedor}) || !read(lines, "d_productos_lista_proveedor_ds", {li_proveedor}))
            return save.fail(kReadFailure + rt::sqlca().sqlErrText());
        const QHash<QString, long> linkByCode = supplier_lists::firstRowByText(links, QStringLiteral("cod_producto_prov"));
        const QHash<QString, long> lineByCode = supplier_lists::firstRowByText(lines, QStringLiteral("codigo"));

        long li_cant_nuevos = 0;
        for (long i = 1; i <= ll_total; ++i) {
            const GridRow& g = rows[size_t(i - 1)];
            progress->estatus->setText(QStringLiteral("Producto %1 de %2").arg(i).arg(ll_total));
            rt::yield();
            const Value agregar = get(g, "agregar"), actualizar = get(g, "actualizar");
            const Value descripcion = get(g, "descripcion"), precio = get(g, "precio_venta");
            const Value bulto = get(g, "cantidad_bulto"), proveedor = get(g, "idproveedor");
            const Value codigo = get(g, "codigo");
            const QString code = codigo.isNull() ? QString() : codigo.toString();
            // A code new at the import that another workstation has stored
            // since is a known line now.
            const long storedMeanwhile = codigo.isNull() ? 0 : lineByCode.value(code, 0);
            const bool isNewLine = !agregar.isNull() && agregar.toInt() == 1;
            if (isNewLine && storedMeanwhile == 0) {
                rt::sqlca().execute(QStringLiteral("INSERT INTO productosdelproveedor (DESCRIPCION, PRECIO_VENTA, "
                                                   "CANTIDAD_BULTO, CODIGO, ESTADO, IDPROVEEDOR) VALUES (?, ?, ?, ?, 1, ?)"),
                                    {descripcion, precio, bulto, codigo, proveedor});
                if (!save.ok(QStringLiteral("Error al guardar producto. "))) return;
                // The id the database gave this line, whatever other
                // workstations or earlier rolled-back saves did.
                const qint64 lineId = rt::sqlca().lastInsertId();
                ++li_cant_nuevos;
                const long link = codigo.isNull() ? 0 : linkByCode.value(code, 0);
                if (link > 0) {
                    rt::sqlca().execute(QStringLiteral("UPDATE productosproveedor SET ID_PROD_PROVEEDOR = ? "
                                                       "WHERE IDPRODUCTO = ? AND IDPROVEEDOR = ?"),
                                        {lineId, links.getItemLong(link, QStringLiteral("id")), proveedor});
                    if (!save.ok(QStringLiteral("Error al relacionar producto. "))) return;
                }
            } else if (isNewLine || (!agregar.isNull() && agregar.toInt() == 0 && !actualizar.isNull() && actualizar.toInt() == 1)) {
                const long line = storedMeanwhile;
                if (line > 0) {
                    rt::sqlca().execute(QStringLiteral("UPDATE productosdelproveedor SET DESCRIPCION = ?, "
                                                       "PRECIO_VENTA = ?, CANTIDAD_BULTO = ? WHERE ID = ?"),
                                        {descripcion, precio, bulto, lines.getItemLong(line, QStringLiteral("id"))});
                    if (!save.ok(QStringLiteral("Error al relacionar producto. "))) return;
                }
            }
            progress->wf_cambiar_cantidad(i);
        }
        const long changes = dw_cambios->rowCount();
        progress->cantidad_total = changes;
        progress->wf_cambiar_cantidad(1);
        const QDate today = rt::today();
        long li_cant_productos = 0;
        for (long i = 1; i <= changes; ++i) {
            rt::yield();
            progress->estatus->setText(QStringLiteral("Cambio de Precio %1 de %2").arg(i).arg(changes));
            app::pricechange::insertChange(app::pricechange::changeOf(*dw_cambios, i, rt::Buffer::Primary, today));
            if (!save.ok(QStringLiteral("Error al guardar cambio de precios. "))) return;
            ++li_cant_productos;
            progress->wf_cambiar_cantidad(i);
        }

        const app::pricechange::LoadFailed f =
            app::pricechange::writeLoads({{li_proveedor, ll_total, li_cant_productos, li_cant_nuevos}}, Value(today));
        if (!save.passed(f == app::pricechange::LoadFailed::Nothing, app::pricechange::failureText(f))) return;
    } else {
        // --- the manual edits -------------------------------------------------------
        // New products are numbered here, under the numbering lock, from
        // the highest stored id on.
        qint64 l_codigo = -1;
        for (size_t k = 0; k < rows.size(); ++k) {
            const GridRow& g = rows[k];
            const Plan& p = plans[k];
            const long i = long(k) + 1;
            rt::yield();
            progress->estatus->setText(QStringLiteral("Agregar o modificar producto %1 de %2").arg(i).arg(ll_total));
            const Value id = get(g, "id");
            if (p.codigoFactura) {
                rt::sqlca().execute(QStringLiteral("UPDATE productosdelproveedor SET CODIGO_FACTURA = ? WHERE ID = ?"),
                                    {get(g, "codigo_factura"), id});
                if (!save.ok(QStringLiteral("Error al actualizar código. "))) return;
            }
            const Value proveedor = Value(whole(get(g, "idproveedor")));
            const Value codigo = get(g, "codigo");
            if (p.link == Link::Update) {
                rt::sqlca().execute(kLinkUpdate, {id, codigo, whole(get(g, "idproducto")), proveedor});
                if (!save.ok(QStringLiteral("Error al relacionar producto. "))) return;
            } else if (p.link == Link::Insert) {
                rt::sqlca().execute(kLinkInsert, {whole(get(g, "idproducto")), proveedor, codigo, id});
                if (!save.ok(QStringLiteral("Error al agregar producto. "))) return;
            }
            if (p.create) {
                if (l_codigo < 0) {
                    l_codigo = app::lockProductNumbering(rt::sqlca());
                    if (!save.ok(QStringLiteral("Error al agregar producto. "))) return;
                }
                // A product made from the line: its price as cost (through the
                // price's shortest text), the four lists at 15, 20, 30 and 35 %.
                const Value precio = get(g, "precio_venta");
                Value cost, prices[4];
                if (!precio.isNull()) {
                    const Decimal c = Decimal::fromDouble(precio.toDouble());
                    cost = c;
                    const char* factors[] = {"1.15", "1.20", "1.30", "1.35"};
                    for (int n = 0; n < 4; ++n) prices[n] = c * Decimal::parse(QString::fromLatin1(factors[n])).value();
                }
                const Value descripcion = get(g, "descripcion");
                const Value productDescription =
                    descripcion.isNull() ? Value() : Value(rt::cutText(descripcion.toString(), kProductDescriptionWidth));
                ++l_codigo;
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
                    {l_codigo, productDescription, cost, prices[0], prices[1], prices[2], proveedor,
                     unitsPerBox(get(g, "cantidad_bulto")), rt::today(), prices[3]});
                if (!save.ok(QStringLiteral("Error al agregar producto. "))) return;
                rt::sqlca().execute(kLinkInsert, {l_codigo, proveedor, codigo, id});
                if (!save.ok(QStringLiteral("Error al agregar producto. "))) return;
            }
            progress->wf_cambiar_cantidad(i + 1);
        }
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
