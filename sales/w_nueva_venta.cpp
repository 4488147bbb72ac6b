/*
 * Runs the entry of one sale, from choosing a customer to filling the grid of lines. A row change
 * in the customer list sets the margin and reads that customer's products; a row change in the
 * product list copies the product into the entry form; Enter or the button in the form turns it
 * into a line of dw_items. Lines in dw_items mean a sale in progress: from then on ii_cliente
 * holds the customer they belong to, and moving to another customer asks first and drops them.
 * ib_error carries news of a lost connection from the product list's error handler to the code
 * that reads, and ib_restaurar makes the customer list refuse a move without asking.
 */
#include "w_nueva_venta.h"

#include "app/buttons.h"
#include "app/conventions.h"
#include "app/linelimits.h"
#include "app/entryreset.h"
#include "app/globals.h"
#include "app/listhelpers.h"
#include "app/searchbox.h"
#include "app/stockunits.h"
#include "app/w_barra_progreso.h"
#include "app/menupicture.h"
#include "runtime/expr/format.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/textlimit.h"

#include <QCheckBox>
#include <QFrame>

using rt::Value;

namespace {

// These names also serve as the mode of the product list: wf_favoritos compares the current data
// object with the first, and wf_cargar_productos chooses its retrieval arguments from the answer.
// Swapping the data object is therefore enough to change what the next read asks for.
const QString kFavoritos = QStringLiteral("d_productos_favoritos");
const QString kProductos = QStringLiteral("d_productos");

// Gives the control its layout but no transaction object; a list that reads from the database must
// get one through setTransObject before its first retrieve.
rt::DataWindow* makeDataWindow(QWidget* parent, const char* name, const QString& dataObject, bool scrollBar)
{
    auto* dw = new rt::DataWindow(parent, QString::fromLatin1(name));
    dw->setDataObject(dataObject);
    dw->setVScrollBar(scrollBar);   // the lists and the grid; the one-row boxes and forms have none
    return dw;
}

rt::StaticText* makeLabel(QWidget* parent, const char* name, const QString& text, int points, bool bold = false)
{
    auto* st = new rt::StaticText(parent, QString::fromLatin1(name), text);
    st->setFont(rt::makeFont(QStringLiteral("Tahoma"), points, bold));
    rt::setColors(st, QColor(255, 255, 255), QColor(0, 0, 0));
    return st;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& text)
{
    auto* cbx = new rt::CheckBox(parent, QString::fromLatin1(name), text);
    cbx->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10));
    rt::setColors(cbx, QColor(255, 255, 255), QColor(0, 0, 0));
    cbx->setFocusPolicy(Qt::ClickFocus);   // no tab-order value
    return cbx;
}

// A bar drawn as a plain frame filled with its background colour, so it shows nothing unless
// autoFillBackground is on. It starts hidden; the handlers of the two picture buttons and
// wf_reiniciar decide which bar shows.
QFrame* makeLine(QWidget* parent, const char* name)
{
    auto* ln = new QFrame(parent);
    ln->setObjectName(QString::fromLatin1(name));
    ln->setAutoFillBackground(true);
    rt::setColors(ln, QColor(), QColor(0, 0, 255));
    ln->hide();
    return ln;
}

// A decimal as plain text with a decimal point and no trailing zero places.
QString plain(const rt::Decimal& d) { return d.normalized().toString(); }

} // namespace

// The order of creation matters, because the control created first lies on top. For example,
// dw_cliente ends at 156 + 540 = 696 while dw_ingreso_producto begins at 688, so the search box,
// created earlier, covers the eight units they share. Move a control's creation only with its
// overlaps in mind.
w_nueva_venta::w_nueva_venta() : rt::Window(QStringLiteral("w_nueva_venta"))
{
    setDesignSize(3570, 1720);
    setAutoFillBackground(true);
    rt::setColors(this, QColor(255, 255, 255), QColor(0, 0, 0));

    dw_vendedor = makeDataWindow(this, "dw_vendedor", QStringLiteral("d_vendedor"), false);
    place(dw_vendedor, 2354, 32, 1152, 100);
    st_3 = makeLabel(this, "st_3", QStringLiteral("Mensaje"), 10);
    place(st_3, 1687, 1292, 402, 64);
    sle_mensaje = new rt::SingleLineEdit(this, QStringLiteral("sle_mensaje"));
    sle_mensaje->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10));
    sle_mensaje->setFrame(false);
    // The voucher keeps the message in 250 characters; a longer one, or one
    // ending in half an emoji, would make the save fail at its last step.
    rt::limitText(sle_mensaje, 250);
    place(sle_mensaje, 1691, 1364, 1856, 128);
    p_menu = createMenuPicture(this, 69, 24);
    st_2 = makeLabel(this, "st_2", QStringLiteral("Venta"), 12, true);
    st_2->setAlignment(Qt::AlignCenter);
    place(st_2, 1947, 44, 402, 84);
    cbx_pagado = makeCheckBox(this, "cbx_pagado", QStringLiteral("Pagado"));
    place(cbx_pagado, 1746, 1524, 357, 80);
    st_1 = makeLabel(this, "st_1", QStringLiteral("Margen:"), 10);
    place(st_1, 1294, 60, 224, 64);   // up to the edit, so that the colon fits
    sle_margen = new rt::SingleLineEdit(this, QStringLiteral("sle_margen"));
    sle_margen->setFont(rt::makeFont(QStringLiteral("Tahoma"), 9));
    sle_margen->setFrame(false);
    place(sle_margen, 1518, 48, 402, 88);
    cbx_imprimir = makeCheckBox(this, "cbx_imprimir", QStringLiteral("Imprimir al Guardar"));
    place(cbx_imprimir, 2176, 1524, 649, 80);
    pb_2 = app::tickButton(this, "pb_2", QStringLiteral("Guardar"));
    place(pb_2, 2949, 1496, 448, 128);
    dw_items = makeDataWindow(this, "dw_items", QStringLiteral("d_items"), true);
    place(dw_items, 1568, 156, 1947, 1132);
    dw_ingreso_precio = makeDataWindow(this, "dw_ingreso_precio", QStringLiteral("d_ingreso_precio"), false);
    place(dw_ingreso_precio, 37, 1300, 1637, 336);
    dw_ingreso_producto = makeDataWindow(this, "dw_ingreso_producto", QStringLiteral("d_ingreso_cliente"), false);
    place(dw_ingreso_producto, 27, 688, 1339, 136);
    dw_cliente = makeDataWindow(this, "dw_cliente", QStringLiteral("d_clientes"), true);
    place(dw_cliente, 46, 156, 1271, 540);
    pb_1 = new rt::PictureButton(this, QStringLiteral("pb_1"), QString(), QStringLiteral("favorito.jpg"));
    place(pb_1, 759, 536, 174, 168);
    pb_1->hide();
    pb_productos = new rt::PictureButton(this, QStringLiteral("pb_productos"), QString(), QStringLiteral("productos.jpg"));
    place(pb_productos, 178, 536, 174, 168);
    pb_productos->hide();
    dw_productos = makeDataWindow(this, "dw_productos", kProductos, true);
    place(dw_productos, 73, 824, 1179, 484);
    dw_ingreso_cliente = makeDataWindow(this, "dw_ingreso_cliente", QStringLiteral("d_ingreso_cliente"), false);
    place(dw_ingreso_cliente, 183, 16, 1157, 128);
    ln_producto = makeLine(this, "ln_producto");
    // The bar is written from its end points: x runs from 178 to 338, giving a width of 160,
    // around y 712. Being 17 units thick it starts 8 higher, at 704, and reaches 721, so that it
    // is centred on that height.
    place(ln_producto, 178, 712 - 8, 338 - 178, 17);
    ln_favorito = makeLine(this, "ln_favorito");
    place(ln_favorito, 759, 708 - 8, 923 - 759, 17);

    // Tab order: lowest value first, the window's creation order among equals.
    QWidget* order[] = {dw_ingreso_cliente, dw_ingreso_producto, dw_cliente, dw_productos,
                        sle_mensaje,        sle_margen,          pb_2,       dw_items,
                        dw_ingreso_precio,  dw_vendedor};
    // Each call places the second control right after the first, so the pairs have to be linked
    // from front to back; in another order a later call could break a link made earlier.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // The search boxes over their lists.
    app::SearchBoxOptions clientes;
    clientes.column = QStringLiteral("nombre");
    clientes.documentInProgress = [this] { return dw_items->rowCount() > 0; };
    // Returning false keeps the sale. On a yes the grid is emptied before returning, so if the
    // search then moves the customer row, dw_cliente_rowfocuschanging finds no lines and does not
    // ask the same question again.
    clientes.confirmDrop = [this] {
        if (!app::ask(app::Question::CancelDocument, QStringLiteral("La venta actual será cancelada, desea continuar?")))
            return false;
        dw_items->reset();
        ii_cliente = 0;
        return true;
    };
    searchCliente_ = std::make_unique<app::SearchBox>(dw_ingreso_cliente, dw_cliente, clientes);
    // No question is set up for products: a line holds its own copy of the product's values, so
    // searching the product list leaves the lines already entered as they are.
    app::SearchBoxOptions productos;
    productos.column = QStringLiteral("descripcion");
    searchProducto_ = std::make_unique<app::SearchBox>(dw_ingreso_producto, dw_productos, productos);
    // EntryReset receives plain pointers to the search boxes, which stay owned by this window, so
    // both boxes must have been created by now.
    reset_ = std::make_unique<app::EntryReset>(app::EntryParts{dw_items, dw_ingreso_cliente, dw_ingreso_producto,
                                                               dw_ingreso_precio, dw_cliente, dw_productos,
                                                               searchCliente_.get(), searchProducto_.get()});

    // The handlers.
    searchCliente_->attach();
    dw_ingreso_cliente->getfocus = [this] { dw_ingreso_cliente_getfocus(); };
    searchProducto_->attach();
    dw_cliente->ue_enter = [this] { return dw_cliente_ue_enter(); };
    dw_cliente->rowfocuschanging = [this](long c, long n) { return dw_cliente_rowfocuschanging(c, n); };
    dw_cliente->rowfocuschanged = [this](std::optional<long> r) { dw_cliente_rowfocuschanged(r); };
    dw_cliente->dberror = [this](const rt::DbError& e) { return dw_cliente_dberror(e); };
    dw_productos->ue_enter = [this] { return dw_productos_ue_enter(); };
    dw_productos->rowfocuschanged = [this](std::optional<long> r) { dw_productos_rowfocuschanged(r); };
    dw_productos->itemerror = [this](long r, const QString& c, const QString& d) {
        return dw_productos_itemerror(r, c, d);
    };
    dw_productos->dberror = [this](const rt::DbError& e) { return dw_productos_dberror(e); };
    pb_productos->clicked = [this] { pb_productos_clicked(); };
    pb_1->clicked = [this] { pb_1_clicked(); };
    dw_ingreso_precio->ue_enter = [this] { return dw_ingreso_precio_ue_enter(); };
    dw_ingreso_precio->buttonclicking = [this](long r, const QString& b) { return dw_ingreso_precio_buttonclicking(r, b); };
    dw_ingreso_precio->ue_tecla = [this](int k, int f) { return dw_ingreso_precio_ue_tecla(k, f); };
    dw_items->buttonclicked = [this](long r, long, const QString& b) { dw_items_buttonclicked(r, b); };
    dw_items->clicked = [this](int, int, long r, const QString&) { dw_items_clicked(r); };
    sle_margen->modified = [this] { sle_margen_modified(); };
    pb_2->clicked = [this] { pb_2_clicked(); };

    // The transaction objects are set once the handlers are in place, so that an error or a row
    // change during the first read, made in onOpen, already finds its handler.
    dw_vendedor_constructor();
    dw_cliente_constructor();
    dw_productos_constructor();
}

// Defined here because destroying the unique_ptr members needs the complete types of SearchBox and
// EntryReset, which this file includes.
w_nueva_venta::~w_nueva_venta() = default;

// Text that cannot be read as a number counts as a margin of zero, so sle_margen_modified then
// shows the unit price unchanged in the brackets.
rt::Decimal w_nueva_venta::wf_margen() const
{
    return rt::parseTypedNumber(sle_margen->text()).value_or(rt::Decimal());
}

bool w_nueva_venta::wf_favoritos() const { return dw_productos->dataObject() == kFavoritos; }

// ---- opening and activation --------------------------------------------------------------------

void w_nueva_venta::onOpen()
{
    // The workstation role, by an exact comparison with "2".
    if (gs_tipo == QLatin1String("2")) {
        // In this role the price cannot be typed over, but wf_llenar_formulario still writes the
        // product's price into the protected column, so lines can be entered as usual.
        p_menu->setVisible(false);
        dw_ingreso_precio->modify(QStringLiteral("precio.protect=1 precio.background.color='0' precio.color='16777215'"));
    } else {
        p_menu->setVisible(true);
    }

    w_barra_progreso* progreso = w_barra_progreso::open();
    progreso->estatus->setText(QStringLiteral("Cargando datos"));

    // The one-row forms need their row before anything can be written into them. They get it ahead
    // of the customer read because a row change in that list leads, through the product list, to
    // setItem calls on row 1 of dw_ingreso_precio.
    dw_ingreso_cliente->insertRow(0);
    dw_ingreso_producto->insertRow(0);
    dw_ingreso_precio->insertRow(0);
    dw_vendedor->insertRow(0);
    dw_vendedor->setItem(1, 1, Value(1));

    app::retrieveWithRetry(*dw_cliente, {}, app::DisconnectFirst::No, app::RetryWhen::Negative,
                           [] { app::showWarning(QStringLiteral("paso")); });
    rt::yield();
    sle_mensaje->setText(QString());
    // The progress window keeps the whole frame from taking input (and so the
    // focus): it closes first, then the customer search box gets the focus.
    w_barra_progreso::closeIfOpen();
    dw_ingreso_cliente->setFocus();
}

// Runs after onOpen and at each return to the program. Without lines, a working connection means
// there is nothing to do; otherwise a new one is made, the customers are read again and the
// product list goes back to all products. With lines, the products are read again even when the
// connection held, and the customer must not change.
void w_nueva_venta::onActivate()
{
    reset_->forget();
    if (dw_items->rowCount() == 0) {
        if (app::probeConnection()) return;
        app::freshConnection();
        dw_cliente->setTransObject(&rt::sqlca());
        dw_cliente->retrieve();
        const long row = dw_cliente->getRow();
        if (dw_cliente->rowCount() > 0 && row > 0) {
            dw_productos->setDataObject(kProductos);
            dw_productos->setTransObject(&rt::sqlca());
            wf_cargar_productos(row);
        }
        return;
    }

    // A sale in progress keeps its customer, its margin and its lines: the
    // list is read again and brought back to the customer of the lines
    // without any question, then that customer's products are read again.
    if (!app::probeConnection()) {
        app::freshConnection();
        dw_cliente->setTransObject(&rt::sqlca());
        // While this is set, dw_cliente_rowfocuschanging refuses a row change without asking,
        // should one arrive while the list is being read again. It is cleared at the end, or the
        // user's next real change of customer would be refused in silence.
        ib_restaurar = true;
        // Taken before the retrieve, which replaces the rows. The id is kept rather than the row
        // number because the same customer may come back on another row.
        const long long antes = dw_cliente->getItemLong(dw_cliente->getRow(), QStringLiteral("id"));
        app::QuietRowEvents quiet(*dw_cliente);
        dw_cliente->retrieve();
        // Should the customer of the lines be gone, the list stays on the
        // customer it showed.
        if (app::findRowById(*dw_cliente, ii_cliente) == 0) {
            if (const long r = app::findRowById(*dw_cliente, antes); r > 0) dw_cliente->scrollToRow(r);
        }
    }
    // Stays 0 when the customer of the lines is no longer in the list; the products are then not
    // read again. The inner block ends the quiet period before the product read below.
    long row = 0;
    {
        app::QuietRowEvents quiet(*dw_cliente);
        row = app::findRowById(*dw_cliente, ii_cliente);
        if (row > 0) dw_cliente->scrollToRow(row);
    }
    if (row > 0) {
        // The data object is left alone here, so a user who was looking at favourites still sees
        // favourites, unlike in the case without lines.
        dw_productos->setTransObject(&rt::sqlca());
        wf_cargar_productos(row);
    }
    ib_restaurar = false;
}

// Reads the product list for the customer on the given row, in whichever mode the list is. It
// makes at most two reads, the second only after a lost connection; zero rows is a valid answer,
// and just a negative result counts as failure.
void w_nueva_venta::wf_cargar_productos(long row)
{
    const long long lista = dw_cliente->getItemLong(row, QStringLiteral("listaprecio"));
    QList<Value> args{Value(lista)};
    // The favourites take the customer's id ahead of the price list. For customer 7 with price
    // list 2 the arguments are {2} for all products and {7, 2} for favourites.
    if (wf_favoritos()) args.prepend(Value(dw_cliente->getItemLong(row, QStringLiteral("id"))));
    // Cleared before the read so that a value left from an earlier one cannot cause a repeat;
    // dw_productos_dberror sets it during the retrieve.
    ib_error = false;
    long n = dw_productos->retrieve(args);
    // The server had closed the connection and the database-error handler
    // made a new one: the list is read once more on it.
    if (n < 0 && ib_error) n = dw_productos->retrieve(args);
    ib_error = false;
    if (n >= 0) return;
    // A list that cannot be read is empty, never another customer's, and the
    // form shows no product.
    dw_productos->reset();
    const long f = dw_ingreso_precio->getRow() > 0 ? dw_ingreso_precio->getRow() : 1;
    for (const char* col : {"cantidad", "precio", "costo", "stockactual", "unidad_caja", "stock"})
        dw_ingreso_precio->setItem(f, QString::fromLatin1(col), Value());
}

void w_nueva_venta::dw_vendedor_constructor() { dw_vendedor->setTransObject(&rt::sqlca()); }

// ---- search boxes ---------------------------------------------------------------------------------

void w_nueva_venta::dw_ingreso_cliente_getfocus()
{
    if (!reset_->focusReadWanted()) return;   // the reset after a save has just read the lists
    // With lines in the grid the customer list has to stay where it is, so it is not read on
    // focus.
    if (dw_items->rowCount() > 0) return;
    // Set by the callback when the customer list had to be read a second time. The products are
    // then read explicitly for the current customer.
    bool leidaOtraVez = false;
    app::retrieveWithRetry(*dw_cliente, {}, app::DisconnectFirst::No, app::RetryWhen::Negative,
                           [&leidaOtraVez] { leidaOtraVez = true; });
    if (leidaOtraVez && dw_cliente->rowCount() > 0 && dw_cliente->getRow() > 0)
        wf_cargar_productos(dw_cliente->getRow());
}

// ---- customer list ---------------------------------------------------------------------------------

long w_nueva_venta::dw_cliente_ue_enter()
{
    // Enter leads back to the product search box, whereas the tab order would go from this list to
    // dw_productos.
    return app::enterAsTab(*dw_cliente, [this] { dw_ingreso_producto->setFocus(); });
}

void w_nueva_venta::dw_cliente_constructor() { dw_cliente->setTransObject(&rt::sqlca()); }

// Returning 1 refuses the move and 0 allows it. All lines of a sale belong to one customer, so
// once there are lines the move goes through only after a yes, which empties the grid and clears
// ii_cliente before the row changes.
int w_nueva_venta::dw_cliente_rowfocuschanging(long, long)
{
    if (dw_items->rowCount() <= 0) return 0;
    // The flag serves for one refusal: it is cleared here, so a further move asks the question.
    if (ib_restaurar) {
        ib_restaurar = false;
        return 1;
    }
    if (!app::ask(app::Question::CancelDocument, QStringLiteral("La venta actual será cancelada, desea continuar?")))
        return 1;
    dw_items->reset();
    ii_cliente = 0;
    return 0;
}

void w_nueva_venta::dw_cliente_rowfocuschanged(std::optional<long> currentRow)
{
    long row = 0;
    // Three cases arrive here: 0 means no current row and empties the products; no value means row
    // 1 if the list has rows, and otherwise empties the products too; any other number is the row
    // itself.
    if (currentRow && *currentRow == 0) {
        dw_productos->reset();
        return;
    }
    if (!currentRow) {
        if (dw_cliente->rowCount() < 1) {
            dw_productos->reset();
            return;
        }
        row = 1;
    } else {
        row = *currentRow;
    }
    const Value ganancia = dw_cliente->getItem(row, QStringLiteral("ganancia"));
    sle_margen->setText(plain(ganancia.toDecimal()));
    wf_cargar_productos(row);
}

int w_nueva_venta::dw_cliente_dberror(const rt::DbError& e) { return app::reconnectOnLostConnection(e, {dw_cliente}); }

// ---- product list ------------------------------------------------------------------------------------

long w_nueva_venta::dw_productos_ue_enter()
{
    return app::enterAsTab(*dw_productos, [this] {
        dw_ingreso_precio->setFocus();
        dw_ingreso_precio->setColumn(1);
    });
}

void w_nueva_venta::dw_productos_constructor() { dw_productos->setTransObject(&rt::sqlca()); }

void w_nueva_venta::dw_productos_rowfocuschanged(std::optional<long> currentRow)
{
    // The form always shows the current product (after a failed read too).
    long row = 0;
    // Without a current product the form is left untouched here. After a failed read it is
    // wf_cargar_productos that clears it.
    if (currentRow && *currentRow == 0) {
        return;
    } else if (!currentRow) {
        if (dw_productos->rowCount() < 1) return;
        row = 1;
    } else {
        row = *currentRow;
    }
    wf_llenar_formulario(row);
}

// Copies the product into the form, replacing any quantity or price typed there; comentario and
// sin_cargo are left as they were. Empty quantities and prices stay null instead of becoming zero,
// because dw_ingreso_precio_ue_accion relies on null to refuse an incomplete line.
void w_nueva_venta::wf_llenar_formulario(long row)
{
    const long f = dw_ingreso_precio->getRow() > 0 ? dw_ingreso_precio->getRow() : 1;
    const Value cantidad = dw_productos->getItem(row, QStringLiteral("cantidad_venta"));
    const Value precio = dw_productos->getItem(row, QStringLiteral("precio"));
    const Value costo = dw_productos->getItem(row, QStringLiteral("costo"));
    const Value stock = dw_productos->getItem(row, QStringLiteral("stockactual"));
    dw_ingreso_precio->setItem(f, QStringLiteral("cantidad"), cantidad.isNull() ? Value() : Value(cantidad.toInt()));
    dw_ingreso_precio->setItem(f, QStringLiteral("precio"), precio.isNull() ? Value() : Value(precio.toDecimal()));
    dw_ingreso_precio->setItem(f, QStringLiteral("costo"), costo);
    dw_ingreso_precio->setItem(f, QStringLiteral("stockactual"), stock.isNull() ? Value() : Value(stock.toInt()));
    const long long u = dw_productos->getItemLong(row, QStringLiteral("unidadporcaja"));
    const long long s = stock.toInt();
    dw_ingreso_precio->setItem(f, QStringLiteral("unidad_caja"), Value(u));
    dw_ingreso_precio->setItem(f, QStringLiteral("stock"), Value(app::stockText(s, u)));
}

int w_nueva_venta::dw_productos_itemerror(long, const QString&, const QString&) { return 1; }

// Runs during the retrieve in wf_cargar_productos. The negative result of that retrieve does not
// tell why it failed, so ib_error reports the one case in which reading again is worthwhile.
int w_nueva_venta::dw_productos_dberror(const rt::DbError& e)
{
    app::reconnectOnLostConnection(e, {dw_productos});
    // The read is made again by the code that asked for it (wf_cargar_productos).
    if (e.code == rt::Transaction::kLostConnection) ib_error = true;
    return 1;
}

void w_nueva_venta::pb_productos_clicked()
{
    // The order is data object, transaction object, read, as everywhere the product list is
    // switched. The mode changes even with no current customer; the list is then filled when a
    // customer becomes current.
    dw_productos->setDataObject(kProductos);
    dw_productos->setTransObject(&rt::sqlca());
    if (const long row = dw_cliente->getRow(); row > 0) wf_cargar_productos(row);
    ln_favorito->hide();
    ln_producto->show();
}

void w_nueva_venta::pb_1_clicked()
{
    const long row = dw_cliente->getRow();
    if (row <= 0) return;   // no current customer: nothing to list
    dw_productos->setDataObject(kFavoritos);
    dw_productos->setTransObject(&rt::sqlca());
    wf_cargar_productos(row);
    ln_favorito->show();
    ln_producto->hide();
}

// The window at rest for the next sale, after a save: all products again
// (not favourites), the lists read once, the form filled.
void w_nueva_venta::wf_reiniciar()
{
    // The transaction and data objects must be in place before run, which reads through them and
    // then hands back the product row to show in the form.
    dw_cliente->setTransObject(&rt::sqlca());
    dw_productos->setDataObject(kProductos);
    dw_productos->setTransObject(&rt::sqlca());
    reset_->run([this](long row) { wf_llenar_formulario(row); });
    ln_favorito->hide();
    ln_producto->show();
    sle_mensaje->setText(QString());
}

// ---- line-entry form and lines grid -------------------------------------------------------------------

long w_nueva_venta::dw_ingreso_precio_ue_enter()
{
    dw_ingreso_precio_ue_accion();
    return 1;
}

int w_nueva_venta::dw_ingreso_precio_buttonclicking(long, const QString&)
{
    dw_ingreso_precio_ue_accion();
    return 0;
}

// Enter and the form's button both end here. The grid is not touched until the checks and the
// stock question have been passed, so a refusal leaves the lines and the typed values as they
// were.
void w_nueva_venta::dw_ingreso_precio_ue_accion()
{
    // Takes over the text still being edited; without it the getItem calls below could read the
    // value from before the last typing.
    dw_ingreso_precio->acceptText();
    const long f = dw_ingreso_precio->getRow() > 0 ? dw_ingreso_precio->getRow() : 1;
    const long producto = dw_productos->getRow();
    const long cliente = dw_cliente->getRow();
    const Value cantidad = dw_ingreso_precio->getItem(f, QStringLiteral("cantidad"));
    const Value precio = dw_ingreso_precio->getItem(f, QStringLiteral("precio"));
    // A line needs a product, a customer, a quantity and a price; without
    // them it is refused without a word and nothing changes.
    if (producto <= 0 || cliente <= 0 || cantidad.isNull() || precio.isNull()) return;
    // A quantity or a line total a voucher line cannot store is refused
    // here, the form kept for a correction, rather than by the server at
    // the save.
    if (!app::linelimits::typedLineFits(cantidad.toDouble(), precio.toDecimal().round(2))) {
        app::showWarning(app::linelimits::lineTooLargeText());
        return;
    }

    const Value stockLista = dw_productos->getItem(producto, QStringLiteral("stockactual"));
    // Ties the sale to this customer by id; onActivate uses it to find the customer again after
    // the list has been read anew.
    ii_cliente = dw_cliente->getItemLong(cliente, QStringLiteral("id"));
    const long long id = dw_productos->getItemLong(producto, QStringLiteral("id"));
    const rt::Decimal p = precio.toDecimal().round(2);
    const Value costoForm = dw_ingreso_precio->getItem(f, QStringLiteral("costo"));
    const Value c = costoForm.isNull() ? Value() : Value(costoForm.toDecimal().round(2));
    const long long u = dw_ingreso_precio->getItemLong(f, QStringLiteral("unidad_caja"));
    const Value a = dw_ingreso_precio->getItem(f, QStringLiteral("stockactual"));
    const QString d = dw_productos->getItemString(producto, QStringLiteral("descripcion"));
    const long long q = cantidad.toInt();

    // A product with no stock figure raises no question. With 3 in stock and 5 wanted, falta is 2
    // and the user decides whether to go on; a no leaves the form filled for a correction.
    if (!stockLista.isNull() && stockLista.toInt() < q) {
        const long long falta = q - stockLista.toInt();
        // Remembered so that the list can be put back if the row moved while the question was
        // open, keeping it on the customer whose id was just taken.
        const long recordado = dw_cliente->getRow();
        if (!app::ask(app::Question::StockShortage, QStringLiteral("Hay un faltante de ") + QString::number(falta)
                                                        + QStringLiteral("  productos. Desea Continuar?")))
            return;
        if (dw_cliente->getRow() != recordado) dw_cliente->scrollToRow(recordado);
    }

    const Value comentarioForm = dw_ingreso_precio->getItem(f, QStringLiteral("comentario"));
    const QString comentario = comentarioForm.isNull() ? QString() : comentarioForm.toString();
    // A comment is added in square brackets: "Pan" with the comment "frio" gives "Pan [frio]".
    // Without one the description is the product name followed by a space.
    const QString parte = comentario.isEmpty() ? QString() : u'[' + comentario + u']';
    const QString descripcion = d + u' ' + parte;

    const long r = dw_items->insertRow(0);
    dw_items->setItem(r, QStringLiteral("descripcion"), descripcion);
    dw_items->setItem(r, QStringLiteral("comentario"), comentario);
    // In the grid, precio is the total of the line and precio_unitario the price of one, while
    // precio in the form is the price of one. At 2.50 with a quantity of 4 the line stores 10.00
    // and 2.50. The cost is copied as it stands in the form, not multiplied.
    const rt::Decimal total = (p * rt::Decimal(q)).round(2);
    dw_items->setItem(r, QStringLiteral("cantidad"), Value(q));
    dw_items->setItem(r, QStringLiteral("id"), Value(id));
    dw_items->setItem(r, QStringLiteral("producto"), d);
    dw_items->setItem(r, QStringLiteral("costo"), c);
    dw_items->setItem(r, QStringLiteral("unidadporcaja"), Value(u));
    dw_items->setItem(r, QStringLiteral("stockactual"), a.isNull() ? Value() : Value(a.toInt()));
    // A line without charge has both prices at zero but keeps its quantity and cost, and gets the
    // same descuenta_stock value as a charged line.
    if (dw_ingreso_precio->getItemLong(f, QStringLiteral("sin_cargo")) == 1) {
        dw_items->setItem(r, QStringLiteral("sin_cargo"), Value(1));
        dw_items->setItem(r, QStringLiteral("precio"), Value(rt::Decimal()));
        dw_items->setItem(r, QStringLiteral("precio_unitario"), Value(rt::Decimal()));
    } else {
        dw_items->setItem(r, QStringLiteral("sin_cargo"), Value(0));
        dw_items->setItem(r, QStringLiteral("precio"), Value(total));
        dw_items->setItem(r, QStringLiteral("precio_unitario"), Value(p));
    }
    dw_items->setItem(r, QStringLiteral("descuenta_stock"), Value(1));

    // With quantity and price back to null, pressing Enter again adds no second line; the form has
    // to be filled afresh first.
    for (const char* col : {"precio", "costo", "cantidad", "unidad_caja", "comentario", "stock"})
        dw_ingreso_precio->setItem(f, QString::fromLatin1(col), Value());
    dw_ingreso_precio->setItem(f, QStringLiteral("sin_cargo"), Value(0));

    dw_ingreso_producto->setFocus();
    // The column is called cliente because the product search box uses the same data object as the
    // customer one. Its whole text is selected so that typing the next product replaces it.
    dw_ingreso_producto->selectText(1, int(dw_ingreso_producto->getItemString(1, QStringLiteral("cliente")).size()));

    dw_items->scrollToRow(dw_items->rowCount());
    app::highlightRow(*dw_items, 1);
}

// Delete or Backspace in a numeric column empties the whole value to null instead of removing one
// digit; text columns are edited as usual. A quantity or price emptied this way makes
// dw_ingreso_precio_ue_accion refuse the line.
int w_nueva_venta::dw_ingreso_precio_ue_tecla(int, int)
{
    if (!rt::keyDown(rt::key::Delete) && !rt::keyDown(rt::key::Backspace)) return 0;
    const QString column = dw_ingreso_precio->getColumnName();
    if (column.isEmpty()) return 0;
    // Four letters are enough to recognise the type without its precision: "decimal(2)" becomes
    // "deci".
    const QString type = dw_ingreso_precio->describe(column + QStringLiteral(".coltype")).left(4);
    if (type == u"deci" || type == u"int" || type == u"long" || type == u"numb" || type == u"real")
        dw_ingreso_precio->setItem(dw_ingreso_precio->getRow(), column, Value());
    return 0;
}

// Removes the line without asking. Once the last one is gone no sale is in progress, so the
// customer can be changed without a question.
void w_nueva_venta::dw_items_buttonclicked(long row, const QString&) { dw_items->deleteRow(row); }

void w_nueva_venta::dw_items_clicked(long row) { app::highlightRow(*dw_items, row); }

// Rewrites just the description of the lines; the stored prices and totals do not change. The text
// is built from producto rather than from the old description, so repeated changes of margin do
// not pile up.
void w_nueva_venta::sle_margen_modified()
{
    const rt::Decimal m = wf_margen();
    for (long r = 1; r <= dw_items->rowCount(); ++r) {
        const rt::Decimal p = dw_items->getItemDecimal(r, QStringLiteral("precio_unitario"));
        const QString d = dw_items->getItemString(r, QStringLiteral("producto"));
        // The margin is a percentage added to the unit price and rounded to two places. For 3
        // units of "Pan" at 10 with a margin of 25, pm is 12.50 and the description reads "Pan 3x
        // $10 (12.5)", since plain drops trailing zeros.
        const rt::Decimal pm = (p + p * m / rt::Decimal(100)).round(2);
        const long long q = dw_items->getItemLong(r, QStringLiteral("cantidad"));
        dw_items->setItem(r, QStringLiteral("descripcion"),
                          QString(d + u' ' + QString::number(q) + QStringLiteral("x $") + plain(p)
                                  + QStringLiteral(" (") + plain(pm) + u')'));
    }
}
