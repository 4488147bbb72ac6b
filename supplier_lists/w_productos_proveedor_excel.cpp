// The spreadsheet import of w_productos_proveedor ("Excel"): one supplier's
// price spreadsheet replaces the grid's rows, each row marked as a line new
// to the supplier or as an update of one of its active lines, and the costs
// it implies for the supplier's linked products fill the hidden change list.
// Nothing is written to the database; the save stores what is left on screen.
//
// Reading follows the supplier's layout (proveedor.COLUMNA_CODIGO,
// COLUMNA_PRECIO, COLUMNA_DESCRIPCION, COLUMNA_BULTO, FILA_DESDE): every
// worksheet, from the first row (below 1 reads from 1; empty reads nothing)
// to the sheet's last used row. A layout column that is empty, 0 or negative
// reads as empty cells. Rows pass over without a code (empty or blanks, a
// code starting with "." or, after one leading apostrophe is dropped, with
// "'*") or without a price above 0 (a leading "$" is dropped; a text that is
// no number counts as 0). Texts are cut to the grid's widths before the
// lookups. Codes match exactly, the lowest line or product id first. A row
// whose price, or a price derived from it for its linked product, the
// stored columns cannot hold is passed over and its code listed at the end.

#include "w_productos_proveedor.h"

#include "app/conventions.h"
#include "app/listhelpers.h"
#include "app/pricechange.h"
#include "app/w_barra_progreso.h"
#include "runtime/core/decimal.h"
#include "runtime/core/text.h"
#include "runtime/data/datastore.h"
#include "runtime/sheet/workbook.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "supplier_lists/firstrowbytext.h"

#include <QDate>
#include <QHash>
#include <climits>
#include <optional>

using rt::Decimal;
using rt::Value;

namespace {

const QString kFilter = QStringLiteral(
    "Archivos de Microsoft Office Excel 2003(*.xls ),*.xls, Archivos de Microsoft Office Excel 2013(*.xlsx ),*.xlsx");

// Widths of the grid's text columns.
constexpr int kDescripcionWidth = 120;
constexpr int kCodigoWidth = 20;
constexpr int kBultoWidth = 10;

// A layout number as the reader uses it: 0 for empty, 0 or negative.
int layoutColumn(const rt::DataStore& layout, const QString& column)
{
    if (layout.rowCount() < 1) return 0;
    const Value v = layout.getItem(1, column);
    if (v.isNull()) return 0;
    const qint64 n = layout.getItemLong(1, column);
    return n > 0 && n <= INT_MAX ? int(n) : 0;
}

// The text of a cell, null for an empty cell or a column outside the layout.
QString cellText(const rt::sheet::Sheet& sheet, int row, int column)
{
    if (column < 1) return QString();
    return sheet.cell(row, column).text();
}

// The code of a sheet row, or nothing when the row is passed over.
std::optional<QString> codeOf(const QString& cell)
{
    if (cell.isNull()) return std::nullopt;
    QString code = cell.trimmed();
    if (code.isEmpty() || code.startsWith(u'.')) return std::nullopt;
    if (code.startsWith(u'\'')) code.remove(0, 1);
    if (code.startsWith(QLatin1String("'*"))) return std::nullopt;
    return rt::fitText(code, kCodigoWidth);
}

// The price of a sheet row, or nothing when the row is passed over.
std::optional<Decimal> priceOf(const QString& cell)
{
    if (cell.isNull()) return std::nullopt;
    QString text = cell;
    if (text.startsWith(u'$')) text.remove(0, 1);
    const std::optional<Decimal> price = Decimal::parse(text);
    if (!price || *price <= Decimal()) return std::nullopt;
    return price;
}

// The supplier's sheet layout, as the reader uses it.
struct Layout {
    int codigo = 0;
    int precio = 0;
    int descripcion = 0;
    int bulto = 0;
    qint64 filaDesde = 0;   // 0: nothing is read
};

// The three lookups of the supplier, each read once (with one reconnection
// when the read fails): unread, they would give an empty import or make
// every known code look new. False (the message shown) when a read fails.
bool readLookups(qint64 li_proveedor, rt::DataStore& lds_layout, rt::DataStore& lds_lineas, rt::DataStore& lds_vinculos)
{
    const struct {
        rt::DataStore* store;
        const char* dataObject;
    } lookups[] = {{&lds_layout, "d_proveedores_ds"},
                   {&lds_lineas, "d_productos_lista_proveedor_ds"},
                   {&lds_vinculos, "d_productos_prov_ds"}};
    for (const auto& l : lookups) {
        l.store->setDataObject(QString::fromLatin1(l.dataObject));
        l.store->setTransObject(&rt::sqlca());
        if (app::retrieveWithRetry(*l.store, {li_proveedor}) < 0) {
            app::showError(QStringLiteral("Error al leer datos. ") + rt::sqlca().sqlErrText());
            return false;
        }
    }
    return true;
}

Layout layoutOf(const rt::DataStore& lds_layout)
{
    Layout l;
    l.codigo = layoutColumn(lds_layout, QStringLiteral("columna_codigo"));
    l.precio = layoutColumn(lds_layout, QStringLiteral("columna_precio"));
    l.descripcion = layoutColumn(lds_layout, QStringLiteral("columna_descripcion"));
    l.bulto = layoutColumn(lds_layout, QStringLiteral("columna_bulto"));
    const Value filaDesde = lds_layout.rowCount() > 0 ? lds_layout.getItem(1, QStringLiteral("fila_desde")) : Value();
    l.filaDesde = filaDesde.isNull() ? 0 : std::max<qint64>(1, filaDesde.toInt());
    return l;
}

// What the import of the sheets shares.
struct SheetImport {
    rt::DataWindow& productos;
    rt::DataWindow& cambios;
    const rt::DataStore& lineas;
    const rt::DataStore& vinculos;
    const QHash<QString, long>& lineByCode;
    const QHash<QString, long>& linkByCode;
    const Layout& layout;
    qint64 proveedor;
    QDate today;
    w_barra_progreso& progress;
    app::CodeList& passedOver;
};

// The price change of a linked product whose unit cost moved by more than
// the sheet imports' threshold.
app::pricechange::Proposed proposalFor(const SheetImport& c, long link, const Decimal& price)
{
    app::pricechange::Proposed none;
    const std::optional<Decimal> cost =
        app::pricechange::unitCost(price, c.vinculos.getItem(link, QStringLiteral("precio_bulto")),
                                   c.vinculos.getItem(link, QStringLiteral("unidadporcaja")));
    if (!cost) return none;
    static const char* const prices[] = {"preciouno", "preciodos", "preciotres", "preciocuatro"};
    static const char* const percents[] = {"porcentajeuno", "porcentajedos", "porcentajetres", "porcentajecuatro"};
    app::pricechange::Product stored;
    stored.id = c.vinculos.getItemLong(link, QStringLiteral("id"));
    stored.cost = c.vinculos.getItem(link, QStringLiteral("costo"));
    for (int n = 0; n < 4; ++n) {
        stored.price[n] = c.vinculos.getItem(link, QString::fromLatin1(prices[n]));
        stored.percentage[n] = c.vinculos.getItem(link, QString::fromLatin1(percents[n]));
    }
    return app::pricechange::propose(stored, *cost, app::pricechange::sheetThreshold());
}

// Its change row, every one ticked: main-supplier links of new codes at the top.
void addChange(const SheetImport& c, long link, const app::pricechange::Proposal& change, bool newCode)
{
    const bool onTop = newCode && c.vinculos.getItem(link, QStringLiteral("principal")).toIntOr(0) != 0;
    const long row = c.cambios.insertRow(onTop && c.cambios.rowCount() > 0 ? 1 : 0);
    app::pricechange::writeChangeRow(c.cambios, row, change, c.today, true, QString());
}

// The rows of worksheet j that hold a value, from the layout's first row on,
// into the grid and the change list.
void importSheet(const SheetImport& c, const rt::sheet::Sheet& sheet, int j)
{
    const Layout& lay = c.layout;
    const long ll_filas = sheet.usedRange().lastRow;
    c.progress.cantidad_total = ll_filas;
    c.progress.wf_cambiar_cantidad(long(lay.filaDesde));
    QString ls_bulto;
    // Only the rows that hold a value are walked: a stray cell far below costs nothing.
    for (qint64 i = lay.filaDesde > 0 ? sheet.nextRow(int(std::min<qint64>(lay.filaDesde, ll_filas + 1)) - 1) : 0;
         i > 0 && i <= ll_filas; i = sheet.nextRow(int(i))) {
        c.progress.estatus->setText(QStringLiteral("Hoja %1 - Fila %2 de %3").arg(j).arg(i).arg(ll_filas));
        rt::yield();
        const std::optional<QString> code = codeOf(cellText(sheet, int(i), lay.codigo));
        if (!code) continue;
        const std::optional<Decimal> price = priceOf(cellText(sheet, int(i), lay.precio));
        if (!price) continue;
        const long line = c.lineByCode.value(*code, 0);
        const long link = c.linkByCode.value(*code, 0);
        // A price, or a price derived from it, that the stored columns
        // cannot hold: the row is passed over and its code listed.
        const app::pricechange::Proposed proposal = link > 0 ? proposalFor(c, link, *price) : app::pricechange::Proposed();
        if (!app::pricechange::fits(*price) || proposal.kind == app::pricechange::Proposed::OutOfRange) {
            c.passedOver.add(*code);
            continue;
        }
        if (lay.bulto > 0) ls_bulto = rt::fitText(cellText(sheet, int(i), lay.bulto), kBultoWidth);
        const QString descripcion = rt::fitText(cellText(sheet, int(i), lay.descripcion), kDescripcionWidth);
        c.progress.wf_cambiar_cantidad(long(i + 1));

        rt::DataWindow& grid = c.productos;
        const long row = grid.insertRow(0);
        grid.setItem(row, QStringLiteral("descripcion"), descripcion);
        grid.setItem(row, QStringLiteral("precio_venta"), price->toDouble());
        grid.setItem(row, QStringLiteral("codigo"), *code);
        grid.setItem(row, QStringLiteral("cantidad_bulto"), ls_bulto.isNull() ? Value() : Value(ls_bulto));
        grid.setItem(row, QStringLiteral("idproveedor"), c.proveedor);
        grid.setItem(row, QStringLiteral("pp"), 1);
        rt::yield();

        if (line == 0) {
            grid.setItem(row, QStringLiteral("agregar"), 1);
            if (link > 0) grid.setItem(row, QStringLiteral("actualizar"), 1);
        } else {
            grid.setItem(row, QStringLiteral("id"), c.lineas.getItemLong(line, QStringLiteral("id")));
            grid.setItem(row, QStringLiteral("agregar"), 0);
            grid.setItem(row, QStringLiteral("actualizar"), 1);
        }
        if (proposal) addChange(c, link, proposal.change, line == 0);
    }
}

} // namespace

void w_productos_proveedor::pb_excel_clicked()
{
    dw_ingreso_productos->acceptText();
    const long header = dw_ingreso_productos->getRow() > 0 ? dw_ingreso_productos->getRow() : 1;
    const qint64 li_proveedor = dw_ingreso_productos->getItem(header, QStringLiteral("proveedor")).toIntOr(0);
    if (li_proveedor <= 0) {
        app::showWarning(QStringLiteral("Debe elegir un proveedor"));
        return;
    }

    rt::DataStore lds_layout, lds_lineas, lds_vinculos;
    if (!readLookups(li_proveedor, lds_layout, lds_lineas, lds_vinculos)) return;
    const Layout layout = layoutOf(lds_layout);

    QString ls_pathname, ls_filename;
    if (rt::getFileOpenName(QStringLiteral("Abrir Archivo"), ls_pathname, ls_filename, QStringLiteral("XLS"), kFilter) < 1)
        return;
    const rt::sheet::Workbook book = rt::sheet::Workbook::open(ls_pathname);
    if (!book.isOpen()) {
        app::showWarning(QStringLiteral("No se puede leer el archivo ") + ls_filename + book.error());
        return;
    }

    const QHash<QString, long> lineByCode = supplier_lists::firstRowByText(lds_lineas, QStringLiteral("codigo"));
    const QHash<QString, long> linkByCode = supplier_lists::firstRowByText(lds_vinculos, QStringLiteral("cod_producto_prov"));

    app::freshConnection();
    dw_productos->setTransObject(&rt::sqlca());
    dw_cambios->setTransObject(&rt::sqlca());
    w_barra_progreso* progress = w_barra_progreso::open();
    dw_productos->reset();
    dw_cambios->reset();

    app::CodeList passedOver(app::pricechange::passedOverHeading());
    const SheetImport c{*dw_productos, *dw_cambios, lds_lineas, lds_vinculos, lineByCode, linkByCode,
                        layout,        li_proveedor, rt::today(), *progress,   passedOver};
    for (int j = 1; j <= book.sheetCount(); ++j) importSheet(c, book.sheet(j), j);

    ib_excel = true;
    il_proveedor_excel = li_proveedor;
    w_barra_progreso::closeIfOpen();
    if (!passedOver.isEmpty()) app::showWarning(passedOver.text());
}
