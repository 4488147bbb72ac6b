// The supplier side of the price-change window: the supplier list with its
// search box, and "Excel", which reads the current supplier's price sheet.
//
// The import takes the supplier's layout (code column, price column, first
// row) and its product links, lets the user choose a workbook and reads
// every sheet from the first row of the layout to its last used row. A row
// with a code and a price above 0 is matched against the links that carry
// that code; each linked product whose new unit cost (the price, or the
// price over the units per box for a product priced by the box) differs
// from its cost by more than 0.9 gets a change row, unless the change list
// already holds a row for it: rows of the product's main supplier at the
// top, ticked, the others at the end, unticked. A row whose price, or a
// price derived from it, the stored columns cannot hold is passed over and
// its code listed at the end. The import writes nothing to the database;
// "Guardar" stores its rows and the load totals of each supplier imported.
#include "w_modificacion_precio.h"

#include "app/conventions.h"
#include "app/listhelpers.h"
#include "app/searchbox.h"
#include "app/w_barra_progreso.h"
#include "app/pricechange.h"
#include "runtime/data/datastore.h"
#include "runtime/sheet/workbook.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"

#include <QHash>
#include <QSet>

#include <climits>
#include <vector>

using rt::Decimal;
using rt::Value;

namespace {

const QString kFilter = QStringLiteral(
    "Archivos de Microsoft Office Excel 2003(*.xls ),*.xls, Archivos de Microsoft Office Excel 2013(*.xlsx ),*.xlsx");

// Closes the progress window whatever ends the import.
struct ProgressGuard {
    ~ProgressGuard() { w_barra_progreso::closeIfOpen(); }
};

// A cell of the layout: rows and columns below 1 hold nothing.
rt::sheet::Cell cellAt(const rt::sheet::Sheet& sheet, long long row, const Value& column)
{
    if (row < 1 || column.isNull() || column.toInt() < 1 || row > INT_MAX || column.toInt() > INT_MAX) return {};
    return sheet.cell(int(row), int(column.toInt()));
}

// The supplier's code of a row: trimmed; a row whose code is empty or starts
// with "." has none; one leading apostrophe is dropped.
std::optional<QString> rowCode(const rt::sheet::Cell& c)
{
    if (c.isEmpty()) return std::nullopt;
    QString code = c.text().trimmed();
    if (code.isEmpty() || code.startsWith(u'.')) return std::nullopt;
    if (code.startsWith(u'\'')) code = code.mid(1);
    return code;
}

// The price of a row: the cell's text, one leading "$" dropped, read as a
// decimal; none unless it is above 0.
std::optional<Decimal> rowPrice(const rt::sheet::Cell& c)
{
    if (c.isEmpty()) return std::nullopt;
    QString text = c.text();
    if (text.startsWith(u'$')) text = text.mid(1);
    const std::optional<Decimal> price = Decimal::parse(text);
    if (!price || price->sign() <= 0) return std::nullopt;
    return price;
}

// The current supplier's sheet layout: its code column, price column and
// first row, as its row in the supplier list holds them.
struct SheetLayout {
    long long supplier = 0;
    Value codeColumn, priceColumn, firstRow;
};

SheetLayout layoutOf(const rt::DataWindow& suppliers, long row)
{
    return {suppliers.getItemLong(row, QStringLiteral("id")), suppliers.getItem(row, QStringLiteral("columna_codigo")),
            suppliers.getItem(row, QStringLiteral("columna_precio")), suppliers.getItem(row, QStringLiteral("fila_desde"))};
}

// Reads the supplier's product links into `links`. A failed read is repeated
// once on a fresh connection; a second failure shows its message and gives
// false. The read holds nothing afterwards (rolled back while the user
// chooses the file).
bool readLinks(rt::DataStore& links, long long supplier)
{
    links.setDataObject(QStringLiteral("d_productos_prov_ds"));
    links.dberror = [](const rt::DbError&) { return 1; };
    links.setTransObject(&rt::sqlca());
    if (app::retrieveWithRetry(links, {Value(supplier)}, app::DisconnectFirst::Yes) < 0) {
        const QString why = rt::sqlca().sqlErrText();
        rt::sqlca().rollback();
        app::showError(QStringLiteral("Error al leer los productos del proveedor. ") + why);
        return false;
    }
    rt::sqlca().rollback();
    return true;
}

// The links by code, in the data store's order.
QHash<QString, std::vector<long>> linksByCode(const rt::DataStore& links)
{
    QHash<QString, std::vector<long>> byCode;
    for (long r = 1; r <= links.rowCount(); ++r) {
        const Value code = links.getItem(r, QStringLiteral("cod_producto_prov"));
        if (!code.isNull()) byCode[code.toString()].push_back(r);
    }
    return byCode;
}

// The products the change list already holds a row for, stored or added,
// shown or hidden.
QSet<long long> listedProducts(const rt::DataWindow& changes)
{
    QSet<long long> listed;
    for (const rt::RowRef& ref : changes.everyRow())
        listed.insert(changes.getItem(ref.row, QStringLiteral("productoid"), ref.buffer).toInt());
    return listed;
}

} // namespace

// --- supplier list ----------------------------------------------------------------------

long w_modificacion_precio::dw_proveedor_ue_enter()
{
    return app::enterAsTab(*dw_proveedor, [this] { dw_ingreso_producto->setFocus(); });
}

// --- the price-sheet import --------------------------------------------------------------

void w_modificacion_precio::pb_excel_clicked()
{
    const long current = dw_proveedor->getRow();
    if (current <= 0) return;
    const SheetLayout layout = layoutOf(*dw_proveedor, current);
    const long long supplier = layout.supplier;

    // The rows the import adds belong to the pending view.
    if (appliedView()) showPendingView();

    app::freshConnection();
    rt::DataStore links;
    if (!readLinks(links, supplier)) return;

    QString path, fileName;
    if (rt::getFileOpenName(QStringLiteral("Abrir Archivo"), path, fileName, QStringLiteral("XLS"), kFilter) < 1)
        return;
    const rt::sheet::Workbook book = rt::sheet::Workbook::open(path);
    if (!book.isOpen()) {
        app::showWarning(QStringLiteral("No se puede leer el archivo ") + fileName + book.error());
        return;
    }

    const QHash<QString, std::vector<long>> byCode = linksByCode(links);
    QSet<long long> listed = listedProducts(*dw_cambios);

    // The descriptions the added rows carry, read once for the whole import.
    const QHash<long long, QString> descriptions = productDescriptions();

    ProgressGuard guard;
    w_barra_progreso* progress = w_barra_progreso::open();
    il_cambios_totales = 0;
    ii_cant_nuevos = 0;
    ii_cant_productos = 0;
    const QDate day = rt::today();
    app::CodeList passedOver(app::pricechange::passedOverHeading());

    for (int j = 1; j <= book.sheetCount(); ++j) {
        const rt::sheet::Sheet sheet = book.sheet(j);
        const long long last = sheet.usedRange().lastRow;
        progress->cantidad_total = long(last);
        if (layout.firstRow.isNull()) continue;
        const long long from = layout.firstRow.toInt();
        progress->wf_cambiar_cantidad(long(from));
        // Only the rows that hold a value are walked (a stray cell far below
        // costs nothing); the count is of every row from the first one on.
        il_cambios_totales += std::max(0LL, last - from + 1);
        for (long long i = sheet.nextRow(int(std::clamp(from, 1LL, last + 1)) - 1); i > 0 && i <= last; i = sheet.nextRow(int(i))) {
            progress->estatus->setText(QStringLiteral("Hoja %1 - Fila %2 de %3").arg(j).arg(i).arg(last));
            rt::yield();
            const std::optional<QString> code = rowCode(cellAt(sheet, i, layout.codeColumn));
            if (!code) continue;
            const std::optional<Decimal> price = rowPrice(cellAt(sheet, i, layout.priceColumn));
            if (!price) continue;
            progress->wf_cambiar_cantidad(long(i + 1));
            // A price the stored costs cannot hold proposes nothing and is listed.
            if (!app::pricechange::fits(*price)) {
                passedOver.add(*code);
                continue;
            }

            const auto it = byCode.constFind(*code);
            if (it == byCode.constEnd()) continue;
            for (long link : *it) {
                rt::yield();
                const std::optional<Decimal> cost =
                    app::pricechange::unitCost(*price, links.getItem(link, QStringLiteral("precio_bulto")),
                                               links.getItem(link, QStringLiteral("unidadporcaja")));
                if (!cost) continue;
                const long long product = links.getItemLong(link, QStringLiteral("id"));
                if (listed.contains(product)) continue;
                const app::pricechange::Product stored = app::pricechange::productOf(links, link);
                const app::pricechange::Proposed p =
                    app::pricechange::propose(stored, *cost, app::pricechange::sheetThreshold());
                if (p.kind == app::pricechange::Proposed::OutOfRange) passedOver.add(*code);
                if (!p) continue;
                const Value main = links.getItem(link, QStringLiteral("principal"));
                const bool ticked = main.toIntOr(0) != 0;
                // Rows of the product's main supplier go to the top, the others to the end.
                const long r = dw_cambios->insertRow(ticked && dw_cambios->rowCount() > 0 ? 1 : 0);
                app::pricechange::writeChangeRow(*dw_cambios, r, p.change, day, ticked, descriptions.value(product));
                listed.insert(product);
                ++ii_cant_productos;
            }
        }
    }

    loads.record({supplier, il_cambios_totales, ii_cant_productos, ii_cant_nuevos});
    dw_cambios->acceptText();
    w_barra_progreso::closeIfOpen();
    if (!passedOver.isEmpty()) app::showWarning(passedOver.text());
    dw_ingreso_producto->setFocus();
    dw_ingreso_producto->selectText(1, int(dw_ingreso_producto->getItem(1, 1).toString().size()));
}
