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
#include "app/linelimits.h"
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

using app::linelimits::amountFits;
using app::linelimits::quantityFits;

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

// The supplier's products by code: for each code the positions (0-based,
// in the list's order) of the products whose invoice code equals it, and of
// those whose supplier code does.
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
    // Every product a row of that code gives a line, in the order the
    // searches find them: the first by invoice code, else by supplier code,
    // then again after the one found.
    std::vector<int> productsOf(const QString& code) const
    {
        std::vector<int> found;
        for (int r = next(code, -1); r >= 0; r = next(code, r)) found.push_back(r);
        return found;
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

// The products of the supplier the list holds, whatever its search box
// shows, that the sheet can name: those whose invoice code or supplier code
// is one of `codes`, in the list's order, with their codes indexed. Only the
// two code columns are read of the others. The list's filter, and its
// current row where the filter shows it again, are put back.
struct SupplierProducts {
    std::vector<SupplierProduct> products;
    CodeIndex codes;
};

SupplierProducts indexedSupplierProducts(rt::DataWindow& list, const QHash<QString, int>& codes)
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
    const int codigoColumn = list.columnIndex(QStringLiteral("codigo"));
    const int codProvColumn = list.columnIndex(QStringLiteral("cod_producto_prov"));
    const auto named = [&](const Value& code) { return !code.isNull() && codes.contains(code.toString()); };
    for (long r = 1; r <= list.rowCount(); ++r) {
        const Value codigo = list.getItem(r, codigoColumn);
        const Value codProv = list.getItem(r, codProvColumn);
        if (!named(codigo) && !named(codProv)) continue;
        SupplierProduct p;
        p.id = list.getItemLong(r, QStringLiteral("id"));
        p.descripcion = list.getItemString(r, QStringLiteral("descripcion"));
        p.precioBulto = list.getItem(r, QStringLiteral("precio_bulto"));
        p.unidadPorCaja = list.getItem(r, QStringLiteral("unidadporcaja"));
        p.stock = list.getItem(r, QStringLiteral("stockactual"));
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

// The length of the supplier code column (0 when the list declares none).
int supplierCodeLength(const rt::DataWindow& list)
{
    if (const rt::DataObjectDef* def = list.definition()) {
        const int c = def->columnIndex(QStringLiteral("cod_producto_prov"));
        if (c > 0) return def->columns[std::size_t(c - 1)].length;
    }
    return 0;
}

// One row of the sheet that holds a code: the code (by its number among the
// sheet's distinct codes) and, when the row can be applied, its quantity and
// price; a row without a quantity or a price, or with one beyond what a
// purchase line stores, cannot.
struct SheetRow {
    int code = 0;
    bool applicable = false;
    long long quantity = 0;
    Decimal price;
};

// The rows of the sheet that hold a code, in order, with the progress window
// told each row as it is read; the distinct codes in the order they first
// appear, and each code's number among them.
struct SheetRows {
    std::vector<SheetRow> rows;
    std::vector<QString> codes;
    QHash<QString, int> numberOf;
};

SheetRows readSheetRows(const rt::sheet::Sheet& sheet, long lastRow, w_barra_progreso& progress)
{
    SheetRows out;
    // Only the rows that hold a value: the empty rows between them give no
    // line, whatever the last used row. The events (the progress window's
    // paints among them) are let through every few milliseconds, not at
    // every row.
    QElapsedTimer sinceYield;
    sinceYield.start();
    for (long i = sheet.nextRow(0); i > 0; i = sheet.nextRow(int(i))) {
        progress.step(i, lastRow, QStringLiteral("Fila"), sinceYield, kYieldInterval);
        const QString code = normalizedCode(sheet.cell(int(i), 1));
        const std::optional<Decimal> quantity = cellNumber(sheet.cell(int(i), 2));
        const std::optional<Decimal> price = cellNumber(sheet.cell(int(i), 3));
        progress.wf_cambiar_cantidad(i + 1);
        // A row without a code is no line.
        if (code.isNull()) continue;
        SheetRow row;
        const auto known = out.numberOf.constFind(code);
        if (known != out.numberOf.constEnd()) {
            row.code = *known;
        } else {
            row.code = int(out.codes.size());
            out.numberOf.insert(code, row.code);
            out.codes.push_back(code);
        }
        row.applicable = quantity && price && quantityFits(quantity->toInt64()) && amountFits(*price);
        if (row.applicable) {
            row.quantity = quantity->toInt64();
            row.price = *price;
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

// The lines of the grid as the sheet's rows leave them, kept in memory while
// the rows are applied and written at the end, each line once. For every
// product the rows reach: the grid's lines that hold it (or a new line for
// it), the units the rows add to each and the unit cost of the last row, as
// merging the rows one after the other would leave them: each row adds its
// units to every line of the product and reprices them at its unit cost.
class LinePlan {
public:
    explicit LinePlan(const rt::DataWindow& items)
    {
        for (long i = 1; i <= items.rowCount(); ++i) {
            const Value id = items.getItem(i, QStringLiteral("id"));
            if (id.isNull()) continue;
            Product& p = products_[id.toInt()];
            p.lines.push_back(i);
            p.quantities.push_back(items.getItemLong(i, QStringLiteral("cantidad")));
        }
    }

    // Applies a row of `quantity` at `price` to product p: false when p has
    // no unit price (by the box without units per box) or when its quantity
    // or the amount of any line it would give does not fit a purchase line.
    bool apply(const SupplierProduct& p, long long quantity, const Decimal& price)
    {
        const long long u = p.unidadPorCaja.toInt();
        const std::optional<Decimal> unit = app::pricechange::unitCost(price, p.precioBulto, p.unidadPorCaja);
        if (!unit) return false;
        const Decimal c = *unit;
        // By the box the quantity counts boxes.
        const long long q = p.precioBulto.toIntOr(0) == 1 ? quantity * u : quantity;
        const auto fits = [&](long long units) { return app::linelimits::lineFits(units, c); };
        if (!fits(q)) return false;
        auto it = products_.find(p.id);
        if (it == products_.end()) {
            it = products_.insert(p.id, Product());
            it->fresh = &p;
            it->quantities.push_back(0);
            fresh_.push_back(p.id);
        }
        for (const long long before : it->quantities)
            if (!fits(before + it->added + q)) return false;
        it->added += q;
        it->cost = c;
        it->reached = true;
        return true;
    }

    // Writes the plan: the lines that were there take their units and unit
    // cost, then the new lines are appended in the order the rows first gave
    // them. Returns the row of the last line appended, 0 when none was.
    template <typename Merge, typename Append>
    long write(Merge merge, Append append) const
    {
        for (auto it = products_.cbegin(); it != products_.cend(); ++it)
            if (it->reached && !it->fresh) merge(it->lines, it->added, it->cost);
        long last = 0;
        for (const long long id : fresh_) {
            const Product& p = *products_.constFind(id);
            last = append(*p.fresh, p.added, p.cost);
        }
        return last;
    }

private:
    struct Product {
        std::vector<long> lines;              // the grid's lines that hold it
        std::vector<long long> quantities;    // their quantities before the import (0 for a new line)
        const SupplierProduct* fresh = nullptr;   // set when it gets a new line
        long long added = 0;
        Decimal cost;
        bool reached = false;
    };
    QHash<long long, Product> products_;
    std::vector<long long> fresh_;
};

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

    w_barra_progreso* progress = w_barra_progreso::open();
    progress->cantidad_total = ll_cant_filas;
    progress->wf_cambiar_cantidad(1);
    const SheetRows sheetRows = readSheetRows(sheet, ll_cant_filas, *progress);

    // The rows are applied in their order to the lines as they stand (new
    // lines go at the end, so the rows of the lines already there never
    // move); each code's products are found once.
    const SupplierProducts supplier = indexedSupplierProducts(*dw_productos, sheetRows.numberOf);
    std::vector<std::vector<int>> productsOf(sheetRows.codes.size());
    for (std::size_t c = 0; c < sheetRows.codes.size(); ++c) productsOf[c] = supplier.codes.productsOf(sheetRows.codes[c]);
    app::CodeList newCodes(QStringLiteral("Códigos nuevos: "), supplierCodeLength(*dw_productos));
    LinePlan plan(*dw_items);
    for (const SheetRow& row : sheetRows.rows) {
        const QString& code = sheetRows.codes[std::size_t(row.code)];
        const std::vector<int>& found = productsOf[std::size_t(row.code)];
        // A row that cannot be applied, or whose code matches no product, is
        // listed; so is a product the row cannot give a line.
        if (!row.applicable || found.empty()) {
            newCodes.add(code);
            continue;
        }
        for (const int r : found)
            if (!plan.apply(supplier.products[std::size_t(r)], row.quantity, row.price)) newCodes.add(code);
    }

    takeSupplierForLines();
    const long lastAppended = plan.write(
        [this](const std::vector<long>& rows, long long units, const Decimal& cost) {
            mergeIntoRows(rows, units, cost, cost);
        },
        [this](const SupplierProduct& p, long long units, const Decimal& cost) {
            return appendLine(p.id, p.descripcion, units, cost, cost, Decimal(0),
                              p.stock.isNull() ? Value() : Value(p.stock.toInt()),
                              p.unidadPorCaja.isNull() ? Value() : Value(p.unidadPorCaja.toInt()));
        });
    if (lastAppended > 0) dw_items->scrollToRow(lastAppended);

    w_barra_progreso::closeIfOpen();
    app::freshConnection();
    if (const QString listed = newCodes.text(); !listed.isEmpty()) app::showWarning(listed);
}
