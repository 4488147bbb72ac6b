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

    // Every product of the current supplier, whatever the product search box
    // shows, in the list's order.
    std::vector<SupplierProduct> products;
    CodeIndex codes;
    {
        app::QuietRowEvents quiet(*dw_productos);
        const QString filter = dw_productos->filterExpression();
        const long current = dw_productos->getRow();
        const long long currentId = current > 0 ? dw_productos->getItemLong(current, QStringLiteral("id")) : 0;
        if (!filter.isEmpty()) {
            dw_productos->setFilter(QString());
            dw_productos->filter();
        }
        for (long r = 1; r <= dw_productos->rowCount(); ++r) {
            SupplierProduct p;
            p.id = dw_productos->getItemLong(r, QStringLiteral("id"));
            p.descripcion = dw_productos->getItemString(r, QStringLiteral("descripcion"));
            p.precioBulto = dw_productos->getItem(r, QStringLiteral("precio_bulto"));
            p.unidadPorCaja = dw_productos->getItem(r, QStringLiteral("unidadporcaja"));
            p.stock = dw_productos->getItem(r, QStringLiteral("stockactual"));
            const Value codigo = dw_productos->getItem(r, QStringLiteral("codigo"));
            const Value codProv = dw_productos->getItem(r, QStringLiteral("cod_producto_prov"));
            p.hasCodigo = !codigo.isNull();
            p.codigo = codigo.toString();
            p.hasCodProductoProv = !codProv.isNull();
            p.codProductoProv = codProv.toString();
            codes.add(int(products.size()), p);
            products.push_back(std::move(p));
        }
        if (!filter.isEmpty()) {
            dw_productos->setFilter(filter);
            dw_productos->filter();
            const long again = currentId > 0 ? app::findRowById(*dw_productos, currentId) : 0;
            if (again > 0) dw_productos->scrollToRow(again);
        }
    }

    // The lines that hold each product, in the grid's order; new lines are
    // added at the end, so the rows of the lines already there never move.
    QHash<long long, std::vector<long>> linesOf;
    for (long i = 1; i <= dw_items->rowCount(); ++i) {
        const Value id = dw_items->getItem(i, QStringLiteral("id"));
        if (!id.isNull()) linesOf[id.toInt()].push_back(i);
    }
    int codeLength = 0;
    if (const rt::DataObjectDef* def = dw_productos->definition()) {
        const int c = def->columnIndex(QStringLiteral("cod_producto_prov"));
        if (c > 0) codeLength = def->columns[std::size_t(c - 1)].length;
    }
    app::CodeList newCodes(QStringLiteral("Códigos nuevos: "), codeLength);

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
        progress->estatus->setText(QStringLiteral("Fila %1 de %2").arg(li_i).arg(ll_cant_filas));
        if (sinceYield.elapsed() >= kYieldInterval) {
            rt::yield();
            sinceYield.restart();
        }
        const QString ls_codigo = normalizedCode(sheet.cell(int(li_i), 1));
        const std::optional<Decimal> ldec_costo_actual = cellNumber(sheet.cell(int(li_i), 3));
        const std::optional<Decimal> cantidad = cellNumber(sheet.cell(int(li_i), 2));
        progress->wf_cambiar_cantidad(li_i + 1);

        // A row without a code is no line; one without a quantity or a price
        // cannot be one, and its code is listed.
        if (ls_codigo.isNull()) continue;
        if (!cantidad || !ldec_costo_actual || !quantityFits(cantidad->toInt64()) || !amountFits(*ldec_costo_actual)) {
            newCodes.add(ls_codigo);
            continue;
        }
        const long long li_cantidad = cantidad->toInt64();
        int r = codes.next(ls_codigo, -1);
        if (r < 0) {
            newCodes.add(ls_codigo);
            continue;
        }
        while (r >= 0) {
            const SupplierProduct& p = products[size_t(r)];
            const long long u = p.unidadPorCaja.toInt();
            // By the box: without units per box there is no unit price.
            const std::optional<Decimal> unit =
                app::pricechange::unitCost(*ldec_costo_actual, p.precioBulto, p.unidadPorCaja);
            bool applicable = unit.has_value();
            const Decimal c = unit.value_or(Decimal());
            const long long q = applicable && p.precioBulto.toIntOr(0) == 1 ? li_cantidad * u
                                                                                                     : li_cantidad;
            std::vector<long>& rows = linesOf[p.id];
            // The quantity and the amount of every line it would give.
            if (applicable) {
                const auto fits = [&](long long units) {
                    return quantityFits(units) && amountFits((c * Decimal(units)).round(2));
                };
                applicable = fits(q);
                for (const long line : rows)
                    applicable = applicable && fits(dw_items->getItemLong(line, QStringLiteral("cantidad")) + q);
            }
            if (!applicable) {
                newCodes.add(ls_codigo);
            } else if (!rows.empty()) {
                mergeIntoRows(rows, q, c, c);
            } else {
                lastAppended = appendLine(p.id, p.descripcion, q, c, c, Decimal(0),
                                          p.stock.isNull() ? Value() : Value(p.stock.toInt()),
                                          p.unidadPorCaja.isNull() ? Value() : Value(u));
                rows.push_back(lastAppended);
            }
            r = codes.next(ls_codigo, r);
        }
    }
    if (lastAppended > 0) dw_items->scrollToRow(lastAppended);

    w_barra_progreso::closeIfOpen();
    app::freshConnection();
    if (const QString listed = newCodes.text(); !listed.isEmpty()) app::showWarning(listed);
}
