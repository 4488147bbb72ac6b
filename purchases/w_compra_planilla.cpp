// The "Excel" button of the purchase window: purchase lines from a
// spreadsheet. Every row of the first sheet, from row 1 to its last used
// row, holds a code in column 1, a quantity in column 2 and a price in
// column 3. The code is looked up among the current supplier's products, by
// the invoice code of the linked price-list line first, then by its supplier
// code; a product the supplier prices by the box counts boxes at a box
// price. Each product found merges into the lines that hold it or gets a new
// line; codes that match nothing, and rows that cannot be applied (a
// quantity or a price missing or beyond what a purchase line stores), are
// listed at the end, each once.
#include "w_compra.h"

#include "app/conventions.h"
#include "app/pricechange.h"
#include "app/listhelpers.h"
#include "app/w_barra_progreso.h"
#include "runtime/core/text.h"
#include "runtime/sheet/workbook.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using rt::Decimal;
using rt::Value;

namespace {

const QString kFilter = QStringLiteral(
    "Archivos de Microsoft Office Excel 2013(*.xlsx ),*.xlsx, Archivos de Microsoft Office Excel 2003(*.xls ),*.xls");

// One product of the supplier as the lookup needs it.
struct SupplierProduct {
    long long id = 0;
    QString descripcion;
    Value precioBulto, unidadPorCaja, stock;
    QString codigo, codProductoProv;   // invoice code, supplier code (null: none)
    bool hasCodigo = false, hasCodProductoProv = false;
};

// A cell read as text: null when empty.
QString cellText(const rt::sheet::Cell& c)
{
    return c.isEmpty() ? QString() : c.text();
}

// The longest the loop over the rows runs without letting events through (ms).
constexpr qint64 kYieldInterval = 10;

// What a purchase line stores: its quantity is a whole number of the
// server's INT column, its amounts fit DECIMAL(18,2).
constexpr long long kMaxQuantity = INT_MAX;
const Decimal kMaxAmount = Decimal::fromScaled(__int128(9999999999999999) * 100 + 99, 2);

bool quantityFits(long long q)
{
    return q >= -kMaxQuantity && q <= kMaxQuantity;
}

bool amountFits(const Decimal& d)
{
    return d.abs() <= kMaxAmount;
}

// A cell read as a decimal number: a number, a text that reads as one, any
// other text 0; an empty cell gives no value, nor does a number too large
// for any amount a line stores (it is refused like an empty cell).
std::optional<Decimal> cellNumber(const rt::sheet::Cell& c)
{
    switch (c.kind()) {
    case rt::sheet::CellKind::Empty:
        return std::nullopt;
    case rt::sheet::CellKind::Number:
    case rt::sheet::CellKind::Date:
        if (!(std::fabs(c.number()) < 1e16)) return std::nullopt;
        return Decimal::fromDouble(c.number());
    case rt::sheet::CellKind::Text:
        return Decimal::parse(c.text()).value_or(Decimal(0));
    }
    return std::nullopt;
}

// The code of a row: leading zeros given back by a number format longer than
// the code (00000 and 123 give 00123), then a leading apostrophe dropped.
QString normalizedCode(const rt::sheet::Cell& c)
{
    QString code = cellText(c);
    if (code.isNull()) return code;
    const QString format = c.numberFormat();
    if (!format.isEmpty() && Decimal::parse(format) && code.size() < format.size())
        code = QString(format + code).right(format.size());
    if (code.startsWith(u'\'')) code = code.mid(1);
    return code;
}

// The supplier's products by code, built once per import: for each code the
// positions (0-based, in the list's order) of the products whose invoice
// code equals it, and of those whose supplier code does.
class CodeIndex {
public:
    void add(int position, const SupplierProduct& p)
    {
        if (p.hasCodigo) byCodigo_[p.codigo].push_back(position);
        if (p.hasCodProductoProv) byCodProductoProv_[p.codProductoProv].push_back(position);
    }
    // The first product after `after` (-1: from the first) matching the code
    // by invoice code, else by supplier code; -1 when none.
    int next(const QString& code, int after) const
    {
        const int i = firstAfter(byCodigo_, code, after);
        return i >= 0 ? i : firstAfter(byCodProductoProv_, code, after);
    }

private:
    using Positions = QHash<QString, std::vector<int>>;
    static int firstAfter(const Positions& positions, const QString& code, int after)
    {
        const auto it = positions.constFind(code);
        if (it == positions.constEnd()) return -1;
        const auto at = std::upper_bound(it->begin(), it->end(), after);
        return at == it->end() ? -1 : *at;
    }
    Positions byCodigo_, byCodProductoProv_;
};

// Every product of the supplier the list holds, whatever its search box
// shows, in the list's order, with their codes indexed. The list's filter,
// and its current row where the filter shows it again, are put back.
struct SupplierProducts {
    std::vector<SupplierProduct> products;
    CodeIndex codes;
};

SupplierProducts indexedSupplierProducts(rt::DataWindow& list)
{
    SupplierProducts out;
    app::QuietRowEvents quiet(list);
    const QString filter = list.filterExpression();
    const long current = list.getRow();
    const long long currentId = current > 0 ? list.getItemLong(current, QStringLiteral("id")) : 0;
    if (!filter.isEmpty()) {
        list.setFilter(QString());
        list.filter();
    }
    for (long r = 1; r <= list.rowCount(); ++r) {
        SupplierProduct p;
        p.id = list.getItemLong(r, QStringLiteral("id"));
        p.descripcion = list.getItemString(r, QStringLiteral("descripcion"));
        p.precioBulto = list.getItem(r, QStringLiteral("precio_bulto"));
        p.unidadPorCaja = list.getItem(r, QStringLiteral("unidadporcaja"));
        p.stock = list.getItem(r, QStringLiteral("stockactual"));
        const Value codigo = list.getItem(r, QStringLiteral("codigo"));
        const Value codProv = list.getItem(r, QStringLiteral("cod_producto_prov"));
        p.hasCodigo = !codigo.isNull();
        p.codigo = codigo.toString();
        p.hasCodProductoProv = !codProv.isNull();
        p.codProductoProv = codProv.toString();
        out.codes.add(int(out.products.size()), p);
        out.products.push_back(std::move(p));
    }
    if (!filter.isEmpty()) {
        list.setFilter(filter);
        list.filter();
        const long again = currentId > 0 ? app::findRowById(list, currentId) : 0;
        if (again > 0) list.scrollToRow(again);
    }
    return out;
}

// The lines that hold each product, in the grid's order.
QHash<long long, std::vector<long>> linesByProduct(const rt::DataWindow& items)
{
    QHash<long long, std::vector<long>> linesOf;
    for (long i = 1; i <= items.rowCount(); ++i) {
        const Value id = items.getItem(i, QStringLiteral("id"));
        if (!id.isNull()) linesOf[id.toInt()].push_back(i);
    }
    return linesOf;
}

// The length of the supplier code column (0 when the list declares none).
int supplierCodeLength(const rt::DataWindow& list)
{
    if (const rt::DataObjectDef* def = list.definition()) {
        const int c = def->columnIndex(QStringLiteral("cod_producto_prov"));
        if (c > 0) return def->columns[std::size_t(c - 1)].length;
    }
    return 0;
}

// One row of the sheet: its code (null: none), quantity and price.
struct SheetRow {
    QString code;
    std::optional<Decimal> quantity, price;
};

SheetRow readSheetRow(const rt::sheet::Sheet& sheet, long row)
{
    return {normalizedCode(sheet.cell(int(row), 1)), cellNumber(sheet.cell(int(row), 2)),
            cellNumber(sheet.cell(int(row), 3))};
}

// What a row gives a product it matches: `units` at unit cost `cost`.
struct PlannedLine {
    long long units;
    Decimal cost;
};

// The line a row of `quantity` at `price` gives product p, whose lines in
// the grid are `rows`: none when p has no unit price (by the box without
// units per box) or when its quantity or the amount of any line it would
// give does not fit a purchase line.
std::optional<PlannedLine> plannedLine(const SupplierProduct& p, long long quantity, const Decimal& price,
                                       const std::vector<long>& rows, const rt::DataWindow& items)
{
    const long long u = p.unidadPorCaja.toInt();
    const std::optional<Decimal> unit = app::pricechange::unitCost(price, p.precioBulto, p.unidadPorCaja);
    if (!unit) return std::nullopt;
    const Decimal c = *unit;
    // By the box the quantity counts boxes.
    const long long q = p.precioBulto.toIntOr(0) == 1 ? quantity * u : quantity;
    const auto fits = [&](long long units) { return quantityFits(units) && amountFits((c * Decimal(units)).round(2)); };
    if (!fits(q)) return std::nullopt;
    for (const long line : rows)
        if (!fits(items.getItemLong(line, QStringLiteral("cantidad")) + q)) return std::nullopt;
    return PlannedLine{q, c};
}

} // namespace

void w_compra::pb_excel_clicked()
{
    QString ls_pathname, ls_filename;
    if (rt::getFileOpenName(QStringLiteral("Abrir Archivo"), ls_pathname, ls_filename, QStringLiteral("XLSX"), kFilter) < 1)
        return;
    const rt::sheet::Workbook book = rt::sheet::Workbook::open(ls_pathname);
    if (!book.isOpen()) {
        app::showWarning(QStringLiteral("No se puede leer el archivo ") + ls_filename + book.error());
        return;
    }
    const rt::sheet::Sheet sheet = book.sheet(1);
    const long ll_cant_filas = sheet.usedRange().lastRow;

    const SupplierProducts supplier = indexedSupplierProducts(*dw_productos);
    // New lines are added at the end, so the rows of the lines already there
    // never move.
    QHash<long long, std::vector<long>> linesOf = linesByProduct(*dw_items);
    app::CodeList newCodes(QStringLiteral("Códigos nuevos: "), supplierCodeLength(*dw_productos));

    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = ll_cant_filas;
    progress->wf_cambiar_cantidad(1);
    long lastAppended = 0;
    takeSupplierForLines();

    // Only the rows that hold a value: the empty rows between them give no
    // line, whatever the last used row. The events (the progress window's
    // paints among them) are let through every few milliseconds, not at
    // every row.
    QElapsedTimer sinceYield;
    sinceYield.start();
    for (long li_i = sheet.nextRow(0); li_i > 0; li_i = sheet.nextRow(int(li_i))) {
        progress->step(li_i, ll_cant_filas, QStringLiteral("Fila"), sinceYield, kYieldInterval);
        const SheetRow row = readSheetRow(sheet, li_i);
        progress->wf_cambiar_cantidad(li_i + 1);

        // A row without a code is no line; one without a quantity or a price
        // cannot be one, and its code is listed.
        if (row.code.isNull()) continue;
        if (!row.quantity || !row.price || !quantityFits(row.quantity->toInt64()) || !amountFits(*row.price)) {
            newCodes.add(row.code);
            continue;
        }
        const long long li_cantidad = row.quantity->toInt64();
        int r = supplier.codes.next(row.code, -1);
        if (r < 0) {
            newCodes.add(row.code);
            continue;
        }
        for (; r >= 0; r = supplier.codes.next(row.code, r)) {
            const SupplierProduct& p = supplier.products[size_t(r)];
            std::vector<long>& rows = linesOf[p.id];
            const std::optional<PlannedLine> line = plannedLine(p, li_cantidad, *row.price, rows, *dw_items);
            if (!line) {
                newCodes.add(row.code);
            } else if (!rows.empty()) {
                mergeIntoRows(rows, line->units, line->cost, line->cost);
            } else {
                lastAppended = appendLine(p.id, p.descripcion, line->units, line->cost, line->cost, Decimal(0),
                                          p.stock.isNull() ? Value() : Value(p.stock.toInt()),
                                          p.unidadPorCaja.isNull() ? Value() : Value(p.unidadPorCaja.toInt()));
                rows.push_back(lastAppended);
            }
        }
    }
    if (lastAppended > 0) dw_items->scrollToRow(lastAppended);

    w_barra_progreso::closeIfOpen();
    app::freshConnection();
    if (const QString listed = newCodes.text(); !listed.isEmpty()) app::showWarning(listed);
}
