/*
 * Runs a tabbed product editor: a grid of products with four price lists, plus pages showing the
 * current product's suppliers, expiry dates and stock movements. The constructor builds the
 * controls and wires their events; opening the window then sets the idw_ pointers the handlers
 * work through, reads the products and chooses list 1. Edits in the grid recompute prices and
 * stock totals within the row, while setting a stock to zero and removing a stored supplier link
 * go to the database at once. Changing page decides which list the search box filters and reads
 * that page's rows for the grid's current product.
 */
#include "w_modificacion_productos.h"

#include "app/buttons.h"
#include "app/conventions.h"
#include "app/pricechange.h"
#include "app/listhelpers.h"
#include "app/searchbox.h"
#include "app/w_barra_progreso.h"
#include "app/menupicture.h"
#include "picklists/w_buscar_producto_proveedor.h"
#include "runtime/expr/format.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/layout.h"

using rt::Buffer;
using rt::Decimal;
using rt::ItemStatus;
using rt::Value;

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);

const QString kSearchColumn = QStringLiteral("cliente");


QWidget* page(rt::Tab* tab, const char* name, const QString& text)
{
    auto* p = new QWidget;
    p->setObjectName(QString::fromLatin1(name));
    // Qt paints a plain QWidget's own background only with this on; without it the white set on
    // the next line would not show.
    p->setAutoFillBackground(true);
    rt::setColors(p, kWhite, kBlack);
    tab->addTab(p, text);
    return p;
}

rt::DataWindow* list(QWidget* parent, const char* name, const QString& dataObject, bool hScroll)
{
    auto* dw = new rt::DataWindow(parent, QString::fromLatin1(name));
    dw->setDataObject(dataObject);
    dw->setVScrollBar(true);
    dw->setHScrollBar(hScroll);
    rt::setColors(dw, kWhite, kBlack);
    // The lists read from the database as soon as they exist.
    dw->setTransObject(&rt::sqlca());
    return dw;
}

rt::StaticText* productLabel(QWidget* parent, const char* name)
{
    auto* st = new rt::StaticText(parent, QString::fromLatin1(name), QStringLiteral("none"));
    st->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10, true));
    rt::setColors(st, kBlue, kBlack);
    return st;
}

// A marker is a filled widget drawn as a thin bar. It sits at y 156, just below the list buttons,
// which end at 20 + 128 = 148, and spans x1 to x2: 297 to 535 gives a bar 238 units wide.
QWidget* marker(rt::Window* w, const char* name, int x1, int x2)
{
    auto* ln = new QWidget(w);
    ln->setObjectName(QString::fromLatin1(name));
    ln->setAutoFillBackground(true);
    rt::setColors(ln, kBlue, kBlue);
    rt::Window::place(ln, x1, 156, x2 - x1, 17);
    return ln;
}

// The price of a list as the grid holds it: cost × (percentage / 100 + 1),
// lists 1 to 3 in cents and the floating list 4 as a double; an empty cost
// or percentage keeps the list's price as it stands.
Value listPrice(const Value& cost, const Value& percentage, const Value& current, bool floating)
{
    // A null result is handed back before any conversion, so a list without a price stays without
    // one. Otherwise a cost of 100 at 15 percent gives 100 × 1.15 = 115.00.
    const Value price = app::pricechange::listPrice(cost, percentage, current);
    if (price.isNull()) return price;
    if (floating) return Value(price.toDouble());
    return Value(price.toDecimal().round(2));
}

// Text that cannot be read as a number becomes a null value, which listPrice treats like an empty
// cost or percentage: the price stays as it was.
Value typedNumber(const QString& data)
{
    const std::optional<Decimal> d = rt::parseTypedNumber(data);
    return d ? Value(*d) : Value();
}

// Ties a percentage column to the price column it drives; `floating` chooses between a double and
// a decimal rounded to cents.
struct PriceList {
    const char* percentage;
    const char* price;
    bool floating;
};
// In list order, so index n stands for list n + 1. The cost branch of the item change keeps its
// computed prices under the same index, so a reordering here must keep each percentage beside its
// own price.
constexpr PriceList kLists[] = {
    {"porcentajeuno", "preciouno", false},
    {"porcentajedos", "preciodos", false},
    {"porcentajetres", "preciotres", false},
    {"porcentajecuatro", "preciocuatro", true},
};

} // namespace

// Only builds and wires: the idw_ pointers are set later, in onOpen, so code that can run before
// then has to allow for them being null, as showChosenList and chooseList do.
w_modificacion_productos::w_modificacion_productos() : rt::Window(QStringLiteral("w_modificacion_productos"))
{
    setWindowTitle(QStringLiteral("Importar Archivos"));
    setDesignSize(3621, 2760);
    setAutoFillBackground(true);
    rt::setColors(this, kWhite, kBlack);

    pb_stock = app::tickButton(this, "pb_stock", QStringLiteral("Stock 0"));
    place(pb_stock, 1280, 2460, 448, 128);
    pb_4 = app::tickButton(this, "pb_4", QStringLiteral("Lista 4"));
    place(pb_4, 1147, 20, 251, 128);
    pb_3 = app::tickButton(this, "pb_3", QStringLiteral("Lista 3"));
    place(pb_3, 864, 20, 251, 128);
    pb_2 = app::tickButton(this, "pb_2", QStringLiteral("Lista 2"));
    place(pb_2, 581, 20, 251, 128);
    pb_1 = app::tickButton(this, "pb_1", QStringLiteral("Lista 1"));
    place(pb_1, 297, 20, 251, 128);
    pb_agregar = app::tickButton(this, "pb_agregar", QStringLiteral("Agregar"));
    place(pb_agregar, 2249, 2456, 448, 128);
    pb_eliminar = app::tickButton(this, "pb_eliminar", QStringLiteral("Eliminar"));
    place(pb_eliminar, 1755, 2456, 448, 128);
    dw_ingreso_producto = new rt::DataWindow(this, QStringLiteral("dw_ingreso_producto"));
    dw_ingreso_producto->setDataObject(QStringLiteral("d_ingreso_cliente"));
    place(dw_ingreso_producto, 1435, 24, 1339, 152);

    tab_1 = new rt::Tab(this, QStringLiteral("tab_1"));
    tab_1->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10));
    place(tab_1, 5, 196, 3525, 2248);
    tabpage_productos = page(tab_1, "tabpage_productos", QStringLiteral("Productos"));
    dw_productos = list(tabpage_productos, "dw_productos", QStringLiteral("d_modificacion_productos"), true);
    place(dw_productos, 18, 20, 3269, 2084);
    tabpage_proveedores = page(tab_1, "tabpage_proveedores", QStringLiteral("Proveedores"));
    st_producto = productLabel(tabpage_proveedores, "st_producto");
    place(st_producto, 626, 60, 1623, 64);
    cb_2 = new rt::CommandButton(tabpage_proveedores, QStringLiteral("cb_2"), QStringLiteral("-"));
    place(cb_2, 2674, 124, 155, 112);
    cb_1 = new rt::CommandButton(tabpage_proveedores, QStringLiteral("cb_1"), QStringLiteral("+"));
    place(cb_1, 2473, 128, 155, 112);
    dw_proveedor = list(tabpage_proveedores, "dw_proveedor", QStringLiteral("d_proveedor_producto"), true);
    place(dw_proveedor, 27, 264, 3451, 1816);
    tabpage_vencimientos = page(tab_1, "tabpage_vencimientos", QStringLiteral("Vencimientos"));
    dw_vencimientos = list(tabpage_vencimientos, "dw_vencimientos", QStringLiteral("d_productos_vencimientos"), false);
    place(dw_vencimientos, 23, 36, 3118, 2072);
    tabpage_movimientos = page(tab_1, "tabpage_movimientos", QStringLiteral("Movimientos_stock"));
    st_producto_movimiento = productLabel(tabpage_movimientos, "st_producto_movimiento");
    place(st_producto_movimiento, 626, 60, 1623, 64);
    dw_movimientos = list(tabpage_movimientos, "dw_movimientos", QStringLiteral("d_productos_movimientos_stock"), false);
    place(dw_movimientos, 23, 176, 3086, 1932);

    pb_guardar = app::tickButton(this, "pb_guardar", QStringLiteral("Guardar"));
    place(pb_guardar, 2738, 2456, 448, 128);
    p_menu = createMenuPicture(this, 69, 56);
    ln_lista1 = marker(this, "ln_lista1", 297, 535);
    ln_lista2 = marker(this, "ln_lista2", 590, 818);
    ln_lista3 = marker(this, "ln_lista3", 864, 1097);
    ln_lista4 = marker(this, "ln_lista4", 1147, 1381);

    // The grid's update and the lists show no database box of their own:
    // the window's messages say what failed. A connection the server closed
    // is made again, so that the next action reads and writes.
    for (rt::DataWindow* dw : {dw_productos, dw_proveedor, dw_vencimientos, dw_movimientos})
        dw->dberror = app::dbErrorReconnecting(dw);

    // The handler's return value goes back to the grid: 0 lets the typed value in, 3 refuses it.
    dw_productos->itemchanged = [this](long r, const QString& c, const QString& d) {
        return dw_productos_itemchanged(r, c, d);
    };
    dw_productos->clicked = [this](int, int, long r, const QString&) { dw_productos_clicked(r); };
    dw_productos->rowfocuschanged = [this](std::optional<long> r) { dw_productos_rowfocuschanged(r); };

    dw_ingreso_producto->ue_tecla = [this](int k, int f) { return dw_ingreso_producto_ue_tecla(k, f); };
    dw_ingreso_producto->editchanged = [this](long, const QString&, const QString& d) {
        dw_ingreso_producto_editchanged(d);
    };
    dw_ingreso_producto->clicked = [this](int, int, long, const QString& o) { dw_ingreso_producto_clicked(o); };

    pb_1->clicked = [this] { chooseList(1); };
    pb_2->clicked = [this] { chooseList(2); };
    pb_3->clicked = [this] { chooseList(3); };
    pb_4->clicked = [this] { chooseList(4); };
    pb_agregar->clicked = [this] { pb_agregar_clicked(); };
    pb_eliminar->clicked = [this] { pb_eliminar_clicked(); };
    pb_stock->clicked = [this] { pb_stock_clicked(); };
    pb_guardar->clicked = [this] { pb_guardar_clicked(); };

    // Wired after the four pages were added, so adding them cannot reach a handler that uses the
    // idw_ pointers before onOpen has set them.
    tab_1->selectionchanged = [this](int, int n) { tab_1_selectionchanged(n); };
    cb_1->clicked = [this] { cb_1_clicked(); };
    cb_2->clicked = [this] { cb_2_clicked(); };
    // The event may come without a row or with row 0, as when the list is empty; neither has
    // anything to highlight.
    dw_proveedor->rowfocuschanged = [this](std::optional<long> r) {
        if (r && *r > 0) app::highlightRow(*dw_proveedor, *r);
    };
    dw_proveedor->clicked = [this](int, int, long r, const QString&) {
        if (r > 0) app::highlightRow(*dw_proveedor, r);
    };
    dw_proveedor->ue_tecla = [this](int key, int) {
        if (key != rt::key::F1) return 0;
        pickListLine(dw_proveedor->getRow());
        return 1;   // dealt with: the key goes no further
    };
    // Only the b_buscar button opens the pick list, and its name is compared without regard to
    // case. F1 above leads to the same method, but with the current row instead of the clicked
    // one.
    dw_proveedor->buttonclicked = [this](long r, long, const QString& b) {
        if (b.compare(u"b_buscar", Qt::CaseInsensitive) == 0) pickListLine(r);
    };
    dw_proveedor->itemchanged = [this](long r, const QString& c, const QString& d) {
        return dw_proveedor_itemchanged(r, c, d);
    };
    dw_vencimientos->rowfocuschanged = [this](std::optional<long> r) {
        if (r && *r > 0) app::highlightRow(*dw_vencimientos, *r);
    };
    dw_vencimientos->clicked = [this](int, int, long r, const QString&) {
        if (r > 0) app::highlightRow(*dw_vencimientos, r);
    };
    dw_movimientos->clicked = [this](int, int, long r, const QString&) {
        if (r > 0) app::highlightRow(*dw_movimientos, r);
    };
}

// --- opening and resizing ---------------------------------------------------------

void w_modificacion_productos::onOpen()
{
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->estatus->setText(QStringLiteral("Cargando datos"));
    // These must be set before anything below runs, because reading, focusing and choosing a list
    // all go through them.
    idw_productos = dw_productos;
    idw_proveedores = dw_proveedor;
    idw_vencimientos = dw_vencimientos;
    idw_movimientos = dw_movimientos;
    readEveryProduct(true);
    rt::yield();
    rt::yield();
    idw_productos->setFocus();
    if (idw_productos->getRow() > 0) idw_productos->selectRow(idw_productos->getRow(), true);
    rt::yield();
    // The search box holds a single row, created here; setSearchText falls back to row 1 and
    // relies on it.
    dw_ingreso_producto->insertRow(0);
    idw_activa = idw_productos;
    // Comes after the products are read, so that every row loaded gets list 1, and after
    // idw_productos is set, since without it the rows would be skipped.
    chooseList(1);
    w_barra_progreso::closeIfOpen();
}

// Places everything at fixed distances from the window's right and bottom edges. With w = 3621 the
// tab is 3561 wide and the product grid 3421; with h = 2760 the tab is 2390 high and the grid
// 2210. The expiry and movement lists change only in height.
void w_modificacion_productos::onResize(int w, int h)
{
    // Each new value in layout units; a size at or below zero shows nothing.
    const auto setWidth = [](QWidget* c, int units) { c->resize(std::max(0, rt::unitsToPixelsX(units)), c->height()); };
    const auto setHeight = [](QWidget* c, int units) { c->resize(c->width(), std::max(0, rt::unitsToPixelsY(units))); };
    const auto setX = [](QWidget* c, int units) { c->move(rt::unitsToPixelsX(units), c->y()); };
    const auto setY = [](QWidget* c, int units) { c->move(c->x(), rt::unitsToPixelsY(units)); };
    setWidth(tab_1, w - 60);
    setWidth(dw_productos, w - 200);
    setWidth(dw_proveedor, w - 200);
    setHeight(tab_1, h - 370);
    setHeight(dw_productos, h - 550);
    setHeight(dw_vencimientos, h - 550);
    setHeight(dw_proveedor, h - 800);
    setHeight(dw_movimientos, h - 700);
    // The four bottom buttons are 500 units apart and 448 wide, which leaves a gap of 52. A new
    // button or a wider one has to fit this spacing.
    setX(pb_guardar, w - 480);
    setX(pb_agregar, w - 980);
    setX(pb_eliminar, w - 1480);
    setX(pb_stock, w - 1980);
    setY(pb_guardar, h - 150);
    setY(pb_agregar, h - 150);
    setY(pb_eliminar, h - 150);
    setY(pb_stock, h - 150);
}

// --- product grid ---------------------------------------------------------------------

int w_modificacion_productos::dw_productos_itemchanged(long row, const QString& column, const QString& data)
{
    // Column names are compared in lower case. A column that no branch names, such as a price
    // typed by hand, is accepted and recomputes nothing.
    const QString c = column.toLower();
    if (c == u"unidad_minimo" || c == u"resto_minimo") {
        wf_stock_minimo();
    } else if (c == u"unidad_maximo" || c == u"resto_maximo") {
        wf_stock_maximo();
    } else if (c == u"unidad_actual" || c == u"resto_actual") {
        wf_stock_actual();
    } else if (c == u"unidadporcaja") {
        // All three totals are boxes times units per box plus loose units, so a new box size
        // changes each of them.
        wf_stock_actual();
        wf_stock_maximo();
        wf_stock_minimo();
    } else if (c == u"costo") {
        // A cost below 0, or one whose list prices the stored columns cannot
        // hold, is no value of the cell (the layer's message; 0 stays, the
        // save asks for a cost).
        const Value cost = typedNumber(data);
        // A null cost passes this test, because clearing the cell is allowed and leaves the four
        // prices as they are.
        if (!cost.isNull() && (cost.toDecimal().sign() < 0 || !app::pricechange::fits(cost))) return 3;
        // The prices are worked out and checked in a first pass and written in a second. If list 4
        // does not fit, the return comes before lists 1 to 3 have been touched, so the row never
        // mixes prices of two costs.
        Value prices[4];
        for (int n = 0; n < 4; ++n) {
            const PriceList& l = kLists[n];
            prices[n] = listPrice(cost, idw_productos->getItem(row, QString::fromLatin1(l.percentage)),
                                  idw_productos->getItem(row, QString::fromLatin1(l.price)), l.floating);
            if (!app::pricechange::fits(prices[n])) return 3;
        }
        // With the percentages a new product starts with, a cost of 100 writes 115, 120, 130 and
        // 135.
        for (int n = 0; n < 4; ++n) idw_productos->setItem(row, QString::fromLatin1(kLists[n].price), prices[n]);
    } else {
        for (const PriceList& l : kLists) {
            if (c != QLatin1String(l.percentage)) continue;
            // The percentage is taken from the typed text and the cost from the row. Only the list
            // whose percentage changed is recomputed; the other three keep their prices.
            const Value price = listPrice(idw_productos->getItem(row, QStringLiteral("costo")), typedNumber(data),
                                          idw_productos->getItem(row, QString::fromLatin1(l.price)), l.floating);
            if (!app::pricechange::fits(price)) return 3;
            idw_productos->setItem(row, QString::fromLatin1(l.price), price);
        }
    }
    return 0;
}

// Turns a count in boxes and loose units into the total in units that the row also keeps: 3 boxes
// of 12 and 5 loose units give 3 × 12 + 5 = 41. It works on the grid's current row, and an empty
// cell counts as 0.
void w_modificacion_productos::stockFromBoxes(const char* boxes, const char* loose, const char* units)
{
    // The value just typed is part of the row before the sum reads it.
    idw_productos->acceptText();
    const long row = idw_productos->getRow();
    if (row <= 0) return;
    const long long perBox = idw_productos->getItem(row, QStringLiteral("unidadporcaja")).toIntOr(0);
    const long long b = idw_productos->getItem(row, QString::fromLatin1(boxes)).toIntOr(0);
    const long long l = idw_productos->getItem(row, QString::fromLatin1(loose)).toIntOr(0);
    idw_productos->setItem(row, QString::fromLatin1(units), Value(b * perBox + l));
}

// Each wrapper names its boxes, loose units and total columns, in that order. Swapping the first
// two would multiply the loose units by the box size.
void w_modificacion_productos::wf_stock_actual() { stockFromBoxes("unidad_actual", "resto_actual", "stockactual"); }
void w_modificacion_productos::wf_stock_maximo() { stockFromBoxes("unidad_maximo", "resto_maximo", "stockmaximo"); }
void w_modificacion_productos::wf_stock_minimo() { stockFromBoxes("unidad_minimo", "resto_minimo", "stockminimo"); }

void w_modificacion_productos::dw_productos_clicked(long row)
{
    if (row <= 0) return;
    app::highlightRow(*dw_productos, row);
    dw_productos->scrollToRow(row);
}

void w_modificacion_productos::dw_productos_rowfocuschanged(std::optional<long> currentRow)
{
    // Some calls bring no row; the grid is then asked for its current one.
    const long row = currentRow ? *currentRow : dw_productos->getRow();
    if (row > 0) app::highlightRow(*dw_productos, row);
}

void w_modificacion_productos::chooseList(int list)
{
    // Stored first, because showChosenList reads ii_lista to know what to write into the rows.
    ii_lista = list;
    showChosenList();
    if (idw_productos) idw_productos->acceptText();
    // Exactly one marker shows for a list from 1 to 4; any other number would hide them all.
    ln_lista1->setVisible(list == 1);
    ln_lista2->setVisible(list == 2);
    ln_lista3->setVisible(list == 3);
    ln_lista4->setVisible(list == 4);
}

// Every row, those the search box hides included, gets the chosen list: a
// row keeps it while the search moves it in and out of view, so that a
// keystroke need not give it again. Whatever adds rows to the list (its
// reads, "Agregar") gives them the list too.
void w_modificacion_productos::showChosenList()
{
    // Before onOpen there is no grid to write to; ii_lista alone then holds the choice.
    if (!idw_productos) return;
    app::withEveryRowShown(*idw_productos, [&] {
        // Grid rows count from 1, so index i holds row i + 1. The numbers are taken while every
        // row is shown, and would not match the same rows under a filter.
        std::vector<long> rows(size_t(idw_productos->rowCount()));
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = long(i + 1);
        showChosenList(rows);
    });
}

void w_modificacion_productos::showChosenList(const std::vector<long>& rows)
{
    const int column = idw_productos->columnIndex(QStringLiteral("lista"));
    const Value chosen(ii_lista);
    for (const long r : rows) {
        const Value held = idw_productos->getItem(r, column);
        // Rows that already hold the list are passed over, so choosing the same list again writes
        // nothing.
        if (!held.isNull() && held.toInt() == ii_lista) continue;
        // Both marks are read before setItem, which changes them; read afterwards, they could not
        // tell a user's edit from this one.
        const bool wasModified = idw_productos->getItemStatus(r, column, Buffer::Primary) == ItemStatus::DataModified;
        // Column 0 stands for the row as a whole. A row still New has had no edit by the user and
        // must go back to New, or choosing a list would make an untouched "Agregar" row look
        // filled in.
        const bool untouched = idw_productos->getItemStatus(r, 0, Buffer::Primary) == ItemStatus::New;
        idw_productos->setItem(r, column, chosen);
        // The list choice is never stored: the row's change marks stay.
        if (untouched) idw_productos->setItemStatus(r, 0, Buffer::Primary, ItemStatus::New);
        else if (!wasModified) idw_productos->setItemStatus(r, column, Buffer::Primary, ItemStatus::NotModified);
    }
}

// --- search box -------------------------------------------------------------------------

void w_modificacion_productos::setSearchText(long row, const QString& text)
{
    // A caller may pass the box's current row, which can be 0; the text then goes to row 1, the
    // one onOpen inserted.
    if (row <= 0) row = 1;
    dw_ingreso_producto->setItem(row, kSearchColumn, text);
}

// Setting the filter only records it; filter() is what moves rows in or out of view, so the two
// calls belong together.
void w_modificacion_productos::filterList(rt::DataWindow* list, const QString& filter)
{
    list->setFilter(filter);
    list->filter();
}

int w_modificacion_productos::dw_ingreso_producto_ue_tecla(int, int)
{
    // The key comes from the keyboard state, not from the arguments, which are unnamed. Enter and
    // Down both move to the product grid, and Delete empties the box and drops the grid's filter.
    if (rt::keyDown(rt::key::Enter)) {
        idw_productos->setFocus();
    } else if (rt::keyDown(rt::key::Delete)) {
        setSearchText(dw_ingreso_producto->getRow(), QString());
        filterList(idw_productos, QString());
    } else if (rt::keyDown(rt::key::Down)) {
        idw_productos->setFocus();
    }
    return 0;
}

void w_modificacion_productos::dw_ingreso_producto_editchanged(const QString& data)
{
    // On the expiry page this is the expiry list, elsewhere the product grid. The filter names the
    // column descripcion, so both lists need one.
    rt::DataWindow* list = idw_activa ? idw_activa : idw_productos;
    {
        // Filtering and sorting move rows about, which would fire row events on the way. The inner
        // block ends the quiet spell before the single row event below is triggered, so the
        // handler runs once, on the final order.
        app::QuietRowEvents quiet(*list);
        filterList(list, app::SearchBox::filterFor(QStringLiteral("descripcion"), data));
        list->sort();
    }
    // The first row shown is the current one.
    list->triggerRowFocusChanged();
}

void w_modificacion_productos::dw_ingreso_producto_clicked(const QString& object)
{
    // Only a click on the object t_x clears the search; clicks elsewhere in the box are left
    // alone.
    if (object != u"t_x") return;
    setSearchText(1, QString());
    filterList(idw_activa ? idw_activa : idw_productos, QString());
}

// --- commands ---------------------------------------------------------------------------

void w_modificacion_productos::pb_agregar_clicked()
{
    // The id proposed: above every stored product (deleted ones too) and
    // every row of the grid, shown or hidden, saved or not. The save fixes
    // the id stored. A connection the server closed is made again once.
    QList<Value> into;
    const QString highestId = QStringLiteral("SELECT ID FROM producto ORDER BY ID DESC LIMIT 1");
    rt::sqlca().selectInto(highestId, {}, &into);
    // A negative code is a failure. The query is repeated once on a fresh connection, and only a
    // second failure gives up, before any row has been added to the grid.
    if (rt::sqlca().sqlCode() < 0) {
        app::freshConnection();
        rt::sqlca().selectInto(highestId, {}, &into);
    }
    if (rt::sqlca().sqlCode() < 0) {
        // Rolled back before the message, so that no transaction stays open while the user reads
        // it.
        rt::sqlca().rollback();
        app::showError(QStringLiteral("Error al recuperar el último código"));
        return;
    }
    // With no product stored the search starts from 0. If the highest stored id is 120 and an
    // unsaved grid row has 123, the new row gets 124; with no products at all it gets 1.
    long long highest = rt::sqlca().sqlCode() == 0 && !into.isEmpty() ? into.value(0).toIntOr(0) : 0;
    for (const rt::RowRef& at : idw_productos->everyRow())
        highest = std::max(highest, idw_productos->getItem(at.row, QStringLiteral("id"), at.buffer).toIntOr(0));

    const long row = idw_productos->insertRow(0);
    idw_productos->scrollToRow(row);
    // One unit per box makes a box count as one unit until the user says otherwise; at 0,
    // stockFromBoxes would drop the boxes from the total. The price columns are not filled here:
    // typing a cost computes them from these percentages.
    const std::pair<const char*, long long> values[] = {
        {"id", highest + 1}, {"cantidad_venta", 0}, {"porcentajeuno", 15}, {"porcentajedos", 20},
        {"porcentajetres", 30}, {"porcentajecuatro", 35}, {"resto_actual", 0}, {"unidad_actual", 0},
        {"resto_minimo", 0}, {"unidad_minimo", 0}, {"unidad_maximo", 0}, {"resto_maximo", 0},
        {"unidadporcaja", 1}, {"fraccionamiento1", 0}, {"fraccionamiento2", 0}, {"fraccionamiento3", 0},
        {"fraccionamiento4", 0}, {"fraccionamiento5", 0},
        // No stock is ever empty: a new product starts at 0 units.
        {"stockactual", 0}, {"stockminimo", 0}, {"stockmaximo", 0},
    };
    for (const auto& [column, value] : values) idw_productos->setItem(row, QString::fromLatin1(column), Value(value));
    idw_productos->setItem(row, QStringLiteral("lista"), Value(ii_lista));
    // What "Agregar" fills in is no edit: a row the user leaves as it is
    // is not stored.
    idw_productos->setItemStatus(row, 0, Buffer::Primary, ItemStatus::New);
    app::highlightRow(*idw_productos, row);
    // Typing goes into the new row's description.
    idw_productos->setFocus();
    idw_productos->setColumn(QStringLiteral("descripcion"));
}

void w_modificacion_productos::pb_eliminar_clicked()
{
    // Takes in the cell being edited, so that the question names the product as it now reads and
    // the status below counts that edit.
    idw_productos->acceptText();
    const long row = idw_productos->getRow();
    if (row <= 0) return;
    const QString description = idw_productos->getItemString(row, QStringLiteral("descripcion"));
    if (!app::ask(app::Question::Delete, QStringLiteral("Desea eliminar el producto ") + description)) return;
    // Asked for column 0, the whole row. New means untouched since "Agregar" and NewModified means
    // filled in; neither is in the database yet. A stored product keeps its row and is marked with
    // estado 2, and nothing is written to the database here.
    const ItemStatus status = idw_productos->getItemStatus(row, 0, Buffer::Primary);
    // A product not stored yet only leaves the grid.
    if (status == ItemStatus::New || status == ItemStatus::NewModified) idw_productos->deleteRow(row);
    else idw_productos->setItem(row, QStringLiteral("estado"), Value(2));
}

// Unlike the deletion mark, this goes to the database directly instead of waiting for "Guardar".
void w_modificacion_productos::pb_stock_clicked()
{
    idw_productos->acceptText();
    const long row = idw_productos->getRow();
    if (row <= 0) return;
    const QString description = idw_productos->getItemString(row, QStringLiteral("descripcion"));
    if (!app::ask(app::Question::StockToZero, QStringLiteral("Desea llevar a cero el stock del producto ") + description))
        return;
    const long long id = idw_productos->getItemLong(idw_productos->getRow(), QStringLiteral("id"));
    rt::Transaction& t = rt::sqlca();
    app::freshConnection();
    app::Save save(t, QStringLiteral("Error"));
    // Whether a commit whose answer was lost stored the stock is unknown:
    // the lists show what is stored.
    save.setReloadOnLostCommit([this] { reloadAfterSave(); });
    // The total and its two parts are cleared together, which keeps the rule of stockFromBoxes: 0
    // boxes times any box size plus 0 loose units is 0.
    t.execute(QStringLiteral("UPDATE producto SET STOCKACTUAL = 0, UNIDAD_ACTUAL = 0, RESTO_ACTUAL = 0 WHERE ID = ?"),
              {Value(id)});
    if (!save.checkCode(QStringLiteral("Error al actualizar stock"))) return;
    save.finish(QStringLiteral("Actualización de stock exitosa"));
}

// --- detail pages ---------------------------------------------------------------------------

void w_modificacion_productos::tab_1_selectionchanged(int newIndex)
{
    // Pages count from 1. The box shows only on pages 1 and 3, the two whose lists it filters; on
    // the others it is hidden and the product grid stays the active list.
    idw_activa = newIndex == 3 ? idw_vencimientos : idw_productos;
    dw_ingreso_producto->setVisible(newIndex == 1 || newIndex == 3);
    switch (newIndex) {
    case 1: idw_productos->setFocus(); break;
    case 2: idw_proveedores->setFocus(); break;
    case 3: idw_vencimientos->setFocus(); break;
    case 4: idw_movimientos->setFocus(); break;
    default: break;
    }
    // Runs on every page change, so a detail page shows the product that is current in the grid at
    // that moment. Page 1 has no detail list to read.
    wf_seleccionar(newIndex);
}

void w_modificacion_productos::wf_seleccionar(int ai_indice)
{
    // Without a current product nothing is read, and the labels and lists keep what they showed.
    const long row = idw_productos->getRow();
    if (idw_productos->rowCount() == 0 || row <= 0) return;
    const long long product = idw_productos->getItemLong(row, QStringLiteral("id"));
    const QList<Value> args{Value(product)};
    // Only the list of the page asked for is read. The supplier link removal calls this method
    // with 2 to bring back the stored links, so the number is the page's index and not a row.
    if (ai_indice == 2) app::retrieveWithRetry(*idw_proveedores, args, app::DisconnectFirst::Yes);
    const QString description = idw_productos->getItemString(row, QStringLiteral("descripcion"));
    st_producto->setText(description);
    st_producto_movimiento->setText(description);
    if (ai_indice == 4) app::retrieveWithRetry(*idw_movimientos, args, app::DisconnectFirst::Yes);
    if (ai_indice == 3) app::retrieveWithRetry(*idw_vencimientos, args, app::DisconnectFirst::Yes);
    // Goes over all three lists, not just the one read; an empty one has no current row and is
    // passed over.
    for (rt::DataWindow* dw : {idw_proveedores, idw_movimientos, idw_vencimientos})
        if (dw->getRow() > 0) dw->selectRow(dw->getRow(), true);
}

void w_modificacion_productos::cb_1_clicked()
{
    const long current = idw_productos->getRow();
    if (current <= 0) return;
    const long long product = idw_productos->getItemLong(current, QStringLiteral("id"));
    const long row = idw_proveedores->insertRow(0);
    // The new link carries only its product. The principal rule in dw_proveedor_itemchanged
    // compares this column, so a row without it would not be counted among the product's links.
    idw_proveedores->setItem(row, QStringLiteral("idproducto"), Value(product));
}

void w_modificacion_productos::cb_2_clicked()
{
    const long row = idw_proveedores->getRow();
    if (row <= 0) return;
    if (!app::ask(app::Question::DeleteSupplierLink, QStringLiteral("Desea eliminar el registro?"))) return;
    const ItemStatus status = idw_proveedores->getItemStatus(row, 0, Buffer::Primary);
    if (status == ItemStatus::New || status == ItemStatus::NewModified) {
        // Not stored yet: it only leaves the list.
        idw_proveedores->deleteRow(row);
        // Leaves before any database work: there is no stored link to delete.
        return;
    }
    // A stored link is found by the product and supplier it was read or
    // stored with, whatever the row shows now.
    const Value product = idw_proveedores->getItem(row, QStringLiteral("idproducto"), Buffer::Primary, true);
    // The last argument asks for the original value. If a link was read with supplier 7 and the
    // row now shows 9, the DELETE must look for 7, or it would miss the stored link or hit another
    // one.
    const Value supplier = idw_proveedores->getItem(row, QStringLiteral("idproveedor"), Buffer::Primary, true);
    rt::Transaction& t = rt::sqlca();
    app::freshConnection();
    for (rt::DataWindow* dw : {idw_productos, idw_proveedores, idw_vencimientos, idw_movimientos})
        dw->setTransObject(&t);
    app::Save save(t, QStringLiteral("Atención"));
    // Whether a commit whose answer was lost removed the link is unknown:
    // the link list shows what is stored.
    save.setReloadOnLostCommit([this] { wf_seleccionar(2); });
    t.execute(QStringLiteral("DELETE FROM productosproveedor WHERE IDPRODUCTO = ? AND IDPROVEEDOR = ?"),
              {product, supplier});
    if (!save.checkCode(QStringLiteral("Error al eliminar"))) return;
    // The row leaves the list through the callback given to finish, so a failed DELETE, which
    // returns on the line above, keeps it in view.
    save.finish(QString(), [this, row] { idw_proveedores->deleteRow(row); });
}

rt::Value w_modificacion_productos::listLineCode(long long line)
{
    QList<Value> into;
    rt::sqlca().selectInto(QStringLiteral("SELECT CODIGO FROM productosdelproveedor WHERE ID = ?"), {Value(line)},
                           &into);
    // A line that is not found and a failed query both give an empty text, and callers cannot tell
    // them apart. A code stored as null is returned as null.
    if (rt::sqlca().sqlCode() != 0 || into.isEmpty()) return Value(QString());
    return into.value(0);
}

void w_modificacion_productos::pickListLine(long row)
{
    // F1 passes the list's current row, which is 0 or less when the list is empty; the pick list
    // then does not open.
    if (row <= 0 || row > idw_proveedores->rowCount()) return;
    const qint32 line = w_buscar_producto_proveedor::pick(0, this);
    // No line chosen leaves both cells as they were.
    if (line <= 0) return;
    // The line's id and its code are written together, so the code shown belongs to the line
    // picked.
    idw_proveedores->setItem(row, QStringLiteral("id_prod_proveedor"), Value(qint64(line)));
    idw_proveedores->setItem(row, QStringLiteral("cod_producto_prov"), listLineCode(line));
}

int w_modificacion_productos::dw_proveedor_itemchanged(long row, const QString& column, const QString& data)
{
    const QString c = column.toLower();
    if (c == u"id_prod_proveedor") {
        bool ok = false;
        const long long line = data.trimmed().toLongLong(&ok);
        // Text that is not a whole number above 0 is still accepted into the cell, but no code is
        // looked up and the old one stays.
        if (!ok || line <= 0) return 0;
        idw_proveedores->setItem(row, QStringLiteral("cod_producto_prov"), listLineCode(line));
    } else if (c == u"principal") {
        // Only setting the mark affects other rows. Clearing it returns here, so a product may end
        // up with no main supplier.
        if (data.trimmed() != u"1") return 0;
        // One main supplier per product: the other links of this product lose the mark.
        const long long product = idw_proveedores->getItemLong(row, QStringLiteral("idproducto"));
        for (long r = 1; r <= idw_proveedores->rowCount(); ++r) {
            // The row being edited is skipped, since its own new mark must stay, and so are rows
            // of other products. With three links of one product, marking the third sets the first
            // two to 0.
            if (r == row || idw_proveedores->getItemLong(r, QStringLiteral("idproducto")) != product) continue;
            idw_proveedores->setItem(r, QStringLiteral("principal"), Value(0));
        }
    }
    return 0;
}
