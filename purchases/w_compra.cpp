#include "w_compra.h"

#include "app/buttons.h"
#include "app/conventions.h"
#include "app/linelimits.h"
#include "app/pricechange.h"
#include "app/entryreset.h"
#include "app/listhelpers.h"
#include "app/searchbox.h"
#include "app/w_barra_progreso.h"
#include "app/menupicture.h"
#include "runtime/expr/format.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/keys.h"

#include <QCheckBox>

#include <cmath>

using rt::Decimal;
using rt::Value;

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

rt::PictureButton* pictureButton(rt::Window* w, const char* name, const QString& text, const QString& picture)
{
    auto* pb = new rt::PictureButton(w, QString::fromLatin1(name), text, picture);
    pb->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10));
    rt::setColors(pb, kWhite);
    return pb;
}

rt::DataWindow* dataWindow(rt::Window* w, const char* name, const QString& dataObject, bool ownBackground = true,
                           bool scrollBar = false)
{
    auto* dw = new rt::DataWindow(w, QString::fromLatin1(name));
    dw->setDataObject(dataObject);
    dw->setVScrollBar(scrollBar);   // the lists and the grid; the boxes and the form have none
    // Lists, grid and form on their own white; the search boxes stand on
    // the window's black.
    if (ownBackground) rt::setColors(dw, kBlack, kWhite);
    return dw;
}

// A number of a row as a whole number (truncated toward zero); null stays null.
std::optional<long long> wholeNumber(const Value& v)
{
    if (v.isNull()) return std::nullopt;
    return v.toInt();
}

// The units that a number of boxes stands for, toward zero (1.5 boxes of 12
// are 18 units). Boxes that came from whole units divided by the units per
// box (15 units of 11 a box are 1.3636... boxes) give those units back: the
// product's rounding error in the last place never costs a unit.
long long boxesToUnits(double boxes, long long perBox)
{
    const double units = boxes * double(perBox);
    const double nearest = std::round(units);
    return qint64(std::fabs(units - nearest) < 1e-6 ? nearest : std::trunc(units));
}

// The numeric column types of the data objects, by the first four
// characters of their type name.
bool isNumericType(const QString& coltype)
{
    const QString t = coltype.left(4).toLower();
    return t == u"deci" || t == u"int" || t == u"long" || t == u"numb" || t == u"real";
}

} // namespace

w_compra::w_compra() : rt::Window(QStringLiteral("w_compra"))
{
    setWindowTitle(QStringLiteral("Compra"));
    setDesignSize(3890, 1732);
    rt::setColors(this, kWhite, kBlack);

    pb_excel = app::tickButton(this, "pb_excel", QStringLiteral("Excel"));
    place(pb_excel, 3154, 16, 283, 128);
    pb_buscar = pictureButton(this, "pb_buscar", QString(), QStringLiteral("lupa.png"));
    place(pb_buscar, 2949, 8, 155, 136);
    p_menu = createMenuPicture(this, 27, 56);
    st_2 = new rt::StaticText(this, QStringLiteral("st_2"), QStringLiteral("Compra"));
    st_2->setFont(rt::makeFont(QStringLiteral("Tahoma"), 12, true));
    rt::setColors(st_2, kWhite, kBlack);
    place(st_2, 2030, 60, 402, 84);
    cbx_pagado = new rt::CheckBox(this, QStringLiteral("cbx_pagado"), QStringLiteral("Pagado"));
    cbx_pagado->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10));
    cbx_pagado->setFocusPolicy(Qt::ClickFocus);   // skipped by Tab
    rt::setColors(cbx_pagado, kWhite, kBlack);
    place(cbx_pagado, 2638, 1484, 293, 80);
    pb_2 = app::tickButton(this, "pb_2", QStringLiteral("Guardar"));
    place(pb_2, 3063, 1460, 448, 128);
    dw_items = dataWindow(this, "dw_items", QStringLiteral("d_items_compra"), true, true);
    place(dw_items, 1088, 152, 2583, 1144);
    dw_ingreso_precio = dataWindow(this, "dw_ingreso_precio", QStringLiteral("d_ingreso_precio_prov"));
    place(dw_ingreso_precio, 55, 1280, 1797, 364);
    dw_ingreso_producto = dataWindow(this, "dw_ingreso_producto", QStringLiteral("d_ingreso_cliente"), false);
    place(dw_ingreso_producto, 55, 620, 1102, 152);
    dw_cliente = dataWindow(this, "dw_cliente", QStringLiteral("d_proveedores"), true, true);
    place(dw_cliente, 110, 172, 882, 436);
    dw_productos = dataWindow(this, "dw_productos", QStringLiteral("d_productos_proveedor"), true, true);
    place(dw_productos, 41, 784, 1042, 528);
    dw_ingreso_cliente = dataWindow(this, "dw_ingreso_cliente", QStringLiteral("d_ingreso_cliente"), false);
    place(dw_ingreso_cliente, 91, 24, 1157, 152);

    // Tab order: the supplier box, then the lists and the order button, then
    // the lines, the form and the other buttons.
    setTabOrder(dw_ingreso_cliente, pb_buscar);
    setTabOrder(pb_buscar, dw_ingreso_producto);
    setTabOrder(dw_ingreso_producto, dw_cliente);
    setTabOrder(dw_cliente, dw_productos);
    setTabOrder(dw_productos, pb_excel);
    setTabOrder(pb_excel, pb_2);
    setTabOrder(pb_2, dw_items);
    setTabOrder(dw_items, dw_ingreso_precio);

    // The lists that read from the database are bound when they are made.
    dw_cliente->setTransObject(&rt::sqlca());
    dw_productos->setTransObject(&rt::sqlca());

    app::SearchBoxOptions clientes;
    clientes.column = QStringLiteral("nombre");
    clientes.documentInProgress = [this] { return dw_items->rowCount() > 0; };
    clientes.confirmDrop = [this] { return confirmDropLines(); };
    searchCliente_ = std::make_unique<app::SearchBox>(dw_ingreso_cliente, dw_cliente, clientes);
    app::SearchBoxOptions productos;
    productos.column = QStringLiteral("descripcion");
    searchProducto_ = std::make_unique<app::SearchBox>(dw_ingreso_producto, dw_productos, productos);
    reset_ = std::make_unique<app::EntryReset>(app::EntryParts{dw_items, dw_ingreso_cliente, dw_ingreso_producto,
                                                               dw_ingreso_precio, dw_cliente, dw_productos,
                                                               searchCliente_.get(), searchProducto_.get()});

    dw_cliente->ue_enter = [this] { return dw_cliente_ue_enter(); };
    dw_cliente->rowfocuschanging = [this](long c, long n) { return dw_cliente_rowfocuschanging(c, n); };
    dw_cliente->rowfocuschanged = [this](std::optional<long> r) { dw_cliente_rowfocuschanged(r); };
    dw_cliente->dberror = [this](const rt::DbError& e) { return dw_cliente_dberror(e); };
    searchCliente_->attach();
    dw_ingreso_cliente->getfocus = [this] { dw_ingreso_cliente_getfocus(); };

    searchProducto_->attach();
    dw_productos->ue_enter = [this] { return dw_productos_ue_enter(); };
    dw_productos->rowfocuschanged = [this](std::optional<long> r) { dw_productos_rowfocuschanged(r); };
    dw_productos->dberror = [this](const rt::DbError& e) { return dw_productos_dberror(e); };

    dw_items->buttonclicked = [this](long r, long a, const QString& b) { dw_items_buttonclicked(r, a, b); };
    dw_items->itemchanged = [this](long r, const QString& c, const QString& d) {
        return dw_items_itemchanged(r, c, d);
    };
    dw_items->clicked = [this](int x, int y, long r, const QString& o) { dw_items_clicked(x, y, r, o); };
    dw_items->dragdrop = [this](rt::DataWindow* s, long r, const QString& o) { dw_items_dragdrop(s, r, o); };
    dw_items->rowfocuschanged = [this](std::optional<long> r) { dw_items_rowfocuschanged(r); };

    dw_ingreso_precio->ue_enter = [this] { return dw_ingreso_precio_ue_enter(); };
    dw_ingreso_precio->ue_tecla = [this](int k, int f) { return dw_ingreso_precio_ue_tecla(k, f); };
    dw_ingreso_precio->buttonclicking = [this](long r, const QString& b) {
        return dw_ingreso_precio_buttonclicking(r, b);
    };
    dw_ingreso_precio->editchanged = [this](long r, const QString& c, const QString& d) {
        dw_ingreso_precio_editchanged(r, c, d);
    };
    dw_ingreso_precio->itemerror = [this](long r, const QString& c, const QString& d) {
        return dw_ingreso_precio_itemerror(r, c, d);
    };
    dw_ingreso_precio->itemchanged = [this](long r, const QString& c, const QString& d) {
        return dw_ingreso_precio_itemchanged(r, c, d);
    };

    pb_buscar->clicked = [this] { pb_buscar_clicked(); };
    pb_excel->clicked = [this] { pb_excel_clicked(); };
    pb_2->clicked = [this] { pb_2_clicked(); };
}

w_compra::~w_compra() = default;

// --- opening and activation ------------------------------------------------------

void w_compra::onOpen()
{
    w_barra_progreso* progress = w_barra_progreso::open();
    dw_ingreso_cliente->insertRow(0);
    dw_ingreso_producto->insertRow(0);
    dw_ingreso_precio->insertRow(0);
    progress->estatus->setText(QStringLiteral("Cargando datos"));
    // The load makes row 1 current, whose row change loads its products.
    app::retrieveWithRetry(*dw_cliente);
    ii_cliente = dw_cliente->getItemLong(1, QStringLiteral("id"));
    // The progress window keeps the window disabled, so it closes before the
    // focus can go to the supplier search box (whose focus handler runs).
    w_barra_progreso::closeIfOpen();
    dw_ingreso_cliente->setFocus();
}

void w_compra::onActivate()
{
    reset_->forget();
    if (dw_items->rowCount() == 0) {
        if (app::probeConnection()) return;
        app::freshConnection();
        reloadSuppliers();
        return;
    }

    // A purchase is in progress: its supplier is put back in place without
    // any question, whatever the reload does to the list's current row.
    ib_restaurar = true;
    const bool connected = app::probeConnection();
    {
        app::QuietRowEvents quiet(*dw_cliente);
        if (!connected) {
            app::freshConnection();
            dw_cliente->setTransObject(&rt::sqlca());
            dw_cliente->retrieve();
        }
        const long row = app::findRowById(*dw_cliente, ii_cliente);
        if (row > 0) dw_cliente->scrollToRow(row);
    }
    dw_productos->setTransObject(&rt::sqlca());
    readSupplierProducts();
    ib_restaurar = false;
}

// --- supplier list and its search box ----------------------------------------------

long w_compra::dw_cliente_ue_enter()
{
    return app::enterAsTab(*dw_cliente, [this] { dw_ingreso_producto->setFocus(); });
}

bool w_compra::confirmDropLines()
{
    if (!app::ask(app::Question::CancelDocument, QStringLiteral("La venta actual será cancelada, desea continuar?")))
        return false;
    dw_items->reset();
    ii_cliente = 0;
    return true;
}

int w_compra::dw_cliente_rowfocuschanging(long, long)
{
    if (dw_items->rowCount() == 0) return 0;
    if (ib_restaurar) return 0;    // the window's own move
    return confirmDropLines() ? 0 : 1;
}

void w_compra::dw_cliente_rowfocuschanged(std::optional<long> currentRow)
{
    long r = 0;
    if (!currentRow) {
        if (dw_cliente->rowCount() == 0) {
            dw_productos->reset();
            return;
        }
        r = 1;
    } else if (*currentRow == 0) {
        dw_productos->reset();
        return;
    } else {
        r = *currentRow;
    }
    ii_cliente = dw_cliente->getItemLong(r, QStringLiteral("id"));
    readSupplierProducts();
}

void w_compra::readSupplierProducts()
{
    ib_error = false;
    long n = dw_productos->retrieve({ii_cliente});
    // The server had closed the connection and the database-error handler
    // made a new one: the list is read once more on it.
    if (n < 0 && ib_error) n = dw_productos->retrieve({ii_cliente});
    ib_error = false;
    if (n >= 0) return;
    // A list that cannot be read is empty, never another supplier's, and the
    // form shows no product.
    dw_productos->reset();
    clearProductFromForm();
}

void w_compra::clearProductFromForm()
{
    long f = dw_ingreso_precio->getRow();
    if (f <= 0) f = 1;
    for (const char* c : {"caja", "cantidad", "precio", "unidad_caja", "precio_unitario", "fec_vencimiento",
                          "stockactual", "precio_descuento", "costo", "total"})
        dw_ingreso_precio->setItem(f, QString::fromLatin1(c), Value());
}

int w_compra::dw_cliente_dberror(const rt::DbError& e)
{
    return app::reconnectOnLostConnection(e, {dw_productos});
}

void w_compra::dw_ingreso_cliente_getfocus()
{
    if (!reset_->focusReadWanted()) return;   // the reset after a save has just read the lists
    if (dw_items->rowCount() > 0) return;
    app::retrieveWithRetry(*dw_cliente);
}

void w_compra::resetAfterSave()
{
    ii_cliente = 0;
    dw_cliente->setTransObject(&rt::sqlca());
    dw_productos->setTransObject(&rt::sqlca());
    // The read makes row 1 current, whose row change reads its products.
    reset_->run([this](long row) { fillFormFromProduct(row); });
}

void w_compra::reloadSuppliers()
{
    dw_cliente->setTransObject(&rt::sqlca());
    dw_productos->setTransObject(&rt::sqlca());
    // The read makes row 1 current, whose row change reads its products.
    dw_cliente->retrieve();
}

// --- product list and its search box ---------------------------------------------------

long w_compra::dw_productos_ue_enter()
{
    return app::enterAsTab(*dw_productos, [this] {
        dw_ingreso_precio->setFocus();
        dw_ingreso_precio->setColumn(1);
    });
}

void w_compra::dw_productos_rowfocuschanged(std::optional<long> currentRow)
{
    // The form always shows the current product (after a failed read too).
    long r = 0;
    if (!currentRow) {
        if (dw_productos->rowCount() == 0) return;
        r = 1;
    } else if (*currentRow == 0) {
        return;
    } else {
        r = *currentRow;
    }
    fillFormFromProduct(r);
}

void w_compra::fillFormFromProduct(long r)
{
    const Value cost = dw_productos->getItem(r, QStringLiteral("costo"));
    const std::optional<long long> u = wholeNumber(dw_productos->getItem(r, QStringLiteral("unidadporcaja")));
    const std::optional<long long> s = wholeNumber(dw_productos->getItem(r, QStringLiteral("stockactual")));
    const std::optional<long long> b = wholeNumber(dw_productos->getItem(r, QStringLiteral("precio_bulto")));
    const QDate e = dw_productos->getItemDate(r, QStringLiteral("fec_vencimiento"));
    const auto orNull = [](const std::optional<long long>& n) { return n ? Value(*n) : Value(); };

    long f = dw_ingreso_precio->getRow();
    if (f <= 0) f = 1;
    Value price = cost;
    dw_ingreso_precio->setItem(f, QStringLiteral("caja"), orNull(b));
    if (b && *b == 1) {
        dw_ingreso_precio->setItem(f, QStringLiteral("cantidad"), 1);
        price = cost.isNull() || !u ? Value() : Value(cost.toDecimal() * Decimal(*u));
    } else {
        dw_ingreso_precio->setItem(f, QStringLiteral("cantidad"), orNull(u));
    }
    dw_ingreso_precio->setItem(f, QStringLiteral("precio"), price);
    dw_ingreso_precio->setItem(f, QStringLiteral("unidad_caja"), orNull(u));
    // The price of one unit, from which the box flag derives the price.
    dw_ingreso_precio->setItem(f, QStringLiteral("precio_unitario"), cost);
    dw_ingreso_precio->setItem(f, QStringLiteral("fec_vencimiento"), e);
    dw_ingreso_precio->setItem(f, QStringLiteral("stockactual"), orNull(s));
    wf_precios();
}

int w_compra::dw_productos_dberror(const rt::DbError& e)
{
    app::reconnectOnLostConnection(e, {dw_productos});
    if (e.code == rt::Transaction::kLostConnection) ib_error = true;
    return 1;
}

// --- lines grid ---------------------------------------------------------------------

void w_compra::dw_items_buttonclicked(long row, long, const QString&)
{
    dw_items->deleteRow(row);
}

int w_compra::dw_items_itemchanged(long row, const QString& column, const QString& data)
{
    const bool repriced = column == u"precio_unitario" || column == u"cantidad";
    // A line never loses its quantity or price: an empty value is refused
    // and the old one shows again.
    const std::optional<Decimal> typed = repriced ? rt::parseTypedNumber(data) : std::nullopt;
    if (repriced && !typed) return 2;
    if (repriced) {
        // A quantity or an amount the line cannot store is no value of the
        // line: the invalid-value box, the old value kept.
        const bool quantity = column == u"cantidad";
        const double q = quantity ? typed->toDouble() : double(dw_items->getItemLong(row, QStringLiteral("cantidad")));
        const Decimal p = quantity ? dw_items->getItem(row, QStringLiteral("precio_unitario")).toDecimal() : *typed;
        if (!app::linelimits::typedLineFits(q, p)) return 3;
    }
    dw_items->acceptText();
    if (!repriced) return 0;
    const double p = dw_items->getItemNumber(row, QStringLiteral("precio_unitario"));
    const long long q = dw_items->getItemLong(row, QStringLiteral("cantidad"));
    const double t = double(q) * p;
    dw_items->setItem(row, QStringLiteral("precio"), t);
    dw_items->setItem(row, QStringLiteral("costo"), p);
    dw_items->setItem(row, QStringLiteral("precio_sin_ganancia"), p);
    return 0;
}

void w_compra::dw_items_clicked(int, int, long row, const QString& object)
{
    app::highlightRow(*dw_items, row);
    if (row > 0 && object == u"descripcion") {
        ll_fila_inicial = row;
        dw_items->beginDrag();
    }
}

void w_compra::dw_items_dragdrop(rt::DataWindow* source, long row, const QString&)
{
    // Only a line dragged within the grid onto another line reorders.
    if (source != dw_items || row <= 0 || ll_fila_inicial <= 0 || ll_fila_inicial > dw_items->rowCount()) return;
    const Value a = Value(dw_items->getItemLong(ll_fila_inicial, QStringLiteral("renglon")));
    const Value b = Value(dw_items->getItemLong(row, QStringLiteral("renglon")));
    dw_items->setItem(ll_fila_inicial, QStringLiteral("renglon"), b);
    dw_items->setItem(row, QStringLiteral("renglon"), a);
    dw_items->sort();
}

void w_compra::dw_items_rowfocuschanged(std::optional<long>)
{
    app::highlightRow(*dw_items, dw_items->getRow());
}

// --- line-entry form ------------------------------------------------------------------

long w_compra::dw_ingreso_precio_ue_enter()
{
    ue_accion();
    return 1;
}

int w_compra::dw_ingreso_precio_ue_tecla(int, int)
{
    if (!rt::keyDown(rt::key::Delete) && !rt::keyDown(rt::key::Backspace)) return 0;
    const QString c = dw_ingreso_precio->getColumnName();
    if (c.isEmpty()) return 0;
    if (isNumericType(dw_ingreso_precio->describe(c + QStringLiteral(".coltype")))) {
        long r = dw_ingreso_precio->getRow();
        if (r <= 0) r = 1;
        dw_ingreso_precio->setItem(r, c, Value());
        // The derived prices follow at once: an emptied discount is none.
        if (c == u"precio" || c == u"descuento" || c == u"cantidad") wf_precios();
    }
    return 0;
}

int w_compra::dw_ingreso_precio_buttonclicking(long, const QString&)
{
    ue_accion();
    return 0;
}

void w_compra::dw_ingreso_precio_editchanged(long, const QString&, const QString&)
{
    wf_precios();
}

int w_compra::dw_ingreso_precio_itemerror(long, const QString&, const QString&)
{
    return 1;
}

int w_compra::dw_ingreso_precio_itemchanged(long row, const QString& column, const QString& data)
{
    if (column != u"caja") return 0;
    const Value units = dw_ingreso_precio->getItem(row, QStringLiteral("unidad_caja"));
    const std::optional<long long> u = wholeNumber(units);
    const Value unitPrice = dw_ingreso_precio->getItem(row, QStringLiteral("precio_unitario"));
    const Value quantity = dw_ingreso_precio->getItem(row, QStringLiteral("cantidad"));
    const bool byBox = Value(data).toInt() == 1;
    if (byBox) {
        // Without units per box there is no box to count in.
        if (!u || *u <= 0) return 2;
        dw_ingreso_precio->setItem(row, QStringLiteral("precio"),
                                   unitPrice.isNull() ? Value() : Value(unitPrice.toDecimal() * Decimal(*u)));
        dw_ingreso_precio->setItem(row, QStringLiteral("cantidad"),
                                   quantity.isNull() ? Value() : Value(quantity.toDouble() / double(*u)));
    } else {
        // Back to units: the boxes as whole units, the price of one unit.
        Value unitsNow;
        if (u && !quantity.isNull()) unitsNow = Value(boxesToUnits(quantity.toDouble(), *u));
        dw_ingreso_precio->setItem(row, QStringLiteral("cantidad"), unitsNow);
        dw_ingreso_precio->setItem(row, QStringLiteral("precio"), unitPrice);
    }
    return 0;
}

void w_compra::wf_precios()
{
    dw_ingreso_precio->acceptText();
    long f = dw_ingreso_precio->getRow();
    if (f <= 0) f = 1;
    const Value price = dw_ingreso_precio->getItem(f, QStringLiteral("precio"));
    const Value discount = dw_ingreso_precio->getItem(f, QStringLiteral("descuento"));
    const Value quantity = dw_ingreso_precio->getItem(f, QStringLiteral("cantidad"));
    Value discounted, cost, total;
    if (!price.isNull()) {
        const Decimal p = price.toDecimal().round(2);
        const Decimal d = discount.isNull() ? Decimal(0) : discount.toDecimal();
        const Decimal u = p - p * (d / Decimal(100));
        discounted = u.round(2);
        cost = p;
        if (!quantity.isNull()) total = (u * Decimal(quantity.toInt())).round(2);
    }
    dw_ingreso_precio->setItem(f, QStringLiteral("precio_descuento"), discounted);
    dw_ingreso_precio->setItem(f, QStringLiteral("costo"), cost);
    dw_ingreso_precio->setItem(f, QStringLiteral("total"), total);
}

long long w_compra::purchaseSupplier() const
{
    if (dw_items->rowCount() > 0) return ii_cliente;
    const long r = dw_cliente->getRow();
    return r > 0 ? dw_cliente->getItemLong(r, QStringLiteral("id")) : 0;
}

void w_compra::takeSupplierForLines()
{
    if (dw_items->rowCount() == 0) ii_cliente = purchaseSupplier();
}

bool w_compra::lineFits(long long product, long long units, const Decimal& discounted) const
{
    bool merged = false;
    const long n = dw_items->rowCount();
    for (long i = 1; i <= n; ++i) {
        const Value line = dw_items->getItem(i, QStringLiteral("id"));
        if (line.isNull() || line.toInt() != product) continue;
        merged = true;
        if (!app::linelimits::lineFits(dw_items->getItemLong(i, QStringLiteral("cantidad")) + units, discounted))
            return false;
    }
    return merged || app::linelimits::lineFits(units, discounted);
}

bool w_compra::mergeIntoLines(long long product, long long units, const Decimal& unitCost, const Decimal& discounted)
{
    std::vector<long> rows;
    const long n = dw_items->rowCount();
    for (long i = 1; i <= n; ++i) {
        const Value id = dw_items->getItem(i, QStringLiteral("id"));
        if (!id.isNull() && id.toInt() == product) rows.push_back(i);
    }
    mergeIntoRows(rows, units, unitCost, discounted);
    return !rows.empty();
}

void w_compra::mergeIntoRows(const std::vector<long>& rows, long long units, const Decimal& unitCost,
                             const Decimal& discounted)
{
    for (const long i : rows) {
        const long long m = dw_items->getItemLong(i, QStringLiteral("cantidad")) + units;
        dw_items->setItem(i, QStringLiteral("cantidad"), m);
        dw_items->setItem(i, QStringLiteral("precio"), (discounted * Decimal(m)).round(2));
        dw_items->setItem(i, QStringLiteral("precio_unitario"), discounted.round(2));
        dw_items->setItem(i, QStringLiteral("precio_sin_ganancia"), unitCost);
    }
}

long w_compra::appendLine(long long product, const QString& description, long long units, const Decimal& unitCost,
                          const Decimal& discounted, const Decimal& discount, const Value& stock,
                          const Value& unitsPerBox)
{
    const long r = dw_items->insertRow(0);
    dw_items->setItem(r, QStringLiteral("descripcion"), description);
    dw_items->setItem(r, QStringLiteral("precio"), (discounted * Decimal(units)).round(2));
    dw_items->setItem(r, QStringLiteral("precio_unitario"), discounted.round(2));
    dw_items->setItem(r, QStringLiteral("precio_sin_ganancia"), unitCost);
    dw_items->setItem(r, QStringLiteral("cantidad"), units);
    dw_items->setItem(r, QStringLiteral("id"), product);
    dw_items->setItem(r, QStringLiteral("producto"), description);
    dw_items->setItem(r, QStringLiteral("descuento"), discount);
    dw_items->setItem(r, QStringLiteral("renglon"), r);
    dw_items->setItem(r, QStringLiteral("stockactual"), stock);
    dw_items->setItem(r, QStringLiteral("unidadporcaja"), unitsPerBox);
    return r;
}

void w_compra::ue_accion()
{
    dw_ingreso_precio->acceptText();
    long f = dw_ingreso_precio->getRow();
    if (f <= 0) f = 1;
    const long product = dw_productos->getRow();
    const Value quantity = dw_ingreso_precio->getItem(f, QStringLiteral("cantidad"));
    const Value price = dw_ingreso_precio->getItem(f, QStringLiteral("precio"));
    // Nothing to add without a product, a supplier, a quantity or a price.
    if (product <= 0 || purchaseSupplier() <= 0 || quantity.isNull() || price.isNull()) return;

    const long long box = dw_ingreso_precio->getItemLong(f, QStringLiteral("caja"));
    const Value unitsPerBox = dw_ingreso_precio->getItem(f, QStringLiteral("unidad_caja"));
    const long long n = unitsPerBox.toInt();
    // By the box the price is that of a box: without units per box there is
    // no box to divide it by.
    const std::optional<Decimal> unit = app::pricechange::unitCost(price.toDecimal(), Value(box), unitsPerBox);
    if (!unit) return;
    const Decimal cost = *unit;
    // A quantity a line cannot store is refused here, with the form kept
    // for a correction, rather than by the server at the save.
    const double typedUnits = box == 1 ? quantity.toDouble() * double(n) : quantity.toDouble();
    if (!app::linelimits::unitsFit(typedUnits)) {
        app::showWarning(app::linelimits::lineTooLargeText());
        return;
    }
    const long long units = box == 1 ? boxesToUnits(quantity.toDouble(), n) : quantity.toInt();
    const QString description = dw_productos->getItemString(product, QStringLiteral("descripcion"));
    const Value d = dw_ingreso_precio->getItem(f, QStringLiteral("descuento"));
    const Decimal discount = d.isNull() ? Decimal(0) : d.toDecimal();
    const Value stock = dw_ingreso_precio->getItem(f, QStringLiteral("stockactual"));
    const Decimal discounted = cost - cost * (discount / Decimal(100));
    const long long id = dw_productos->getItemLong(product, QStringLiteral("id"));
    if (!lineFits(id, units, discounted)) {
        app::showWarning(app::linelimits::lineTooLargeText());
        return;
    }

    takeSupplierForLines();
    if (!mergeIntoLines(id, units, cost, discounted))
        appendLine(id, description, units, cost, discounted, discount,
                   stock.isNull() ? Value() : Value(stock.toInt()),
                   unitsPerBox.isNull() ? Value() : Value(n));

    // The form is ready for the next product: units again, and no quantity
    // or price, so that a second Enter adds nothing.
    dw_ingreso_precio->setItem(f, QStringLiteral("caja"), 0);
    for (const char* c : {"cantidad", "precio", "precio_descuento", "costo", "total"})
        dw_ingreso_precio->setItem(f, QString::fromLatin1(c), Value());

    dw_ingreso_producto->setFocus();
    dw_ingreso_producto->selectText(1, int(dw_ingreso_producto->getItem(1, 1).toString().size()));
    {
        // The sort keeps the product just added as the current one, and its
        // row change would fill the form again.
        app::QuietRowEvents quiet(*dw_productos);
        dw_productos->setSort(QStringLiteral("descripcion"));
        dw_productos->sort();
        const long again = app::findRowById(*dw_productos, id);
        if (again > 0) dw_productos->scrollToRow(again);
    }
    dw_items->scrollToRow(dw_items->rowCount());
    app::highlightRow(*dw_items, 1);
}
