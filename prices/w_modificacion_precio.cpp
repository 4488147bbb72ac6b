#include "w_modificacion_precio.h"

#include "app/buttons.h"
#include "app/conventions.h"
#include "app/listhelpers.h"
#include "app/searchbox.h"
#include "app/w_barra_progreso.h"
#include "app/menupicture.h"
#include "app/pricechange.h"
#include "runtime/expr/format.h"
#include "runtime/expr/quote.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/keys.h"

#include <algorithm>
#include <utility>
#include <vector>

using rt::Decimal;
using rt::Value;

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);

const QString kPending = QStringLiteral("d_cambios_notificar");
const QString kApplied = QStringLiteral("d_cambios_aplicados");


rt::DataWindow* dataWindow(rt::Window* w, const char* name, const QString& dataObject, bool ownBackground,
                           bool scrollBar = false)
{
    auto* dw = new rt::DataWindow(w, QString::fromLatin1(name));
    dw->setDataObject(dataObject);
    dw->setVScrollBar(scrollBar);
    // Lists and forms on their own white; the boxes stand on the window's black.
    if (ownBackground) rt::setColors(dw, kBlack, kWhite);
    return dw;
}

// A view mark: a blue line, 11 units thick, from (x1, y) to (x2, y).
QWidget* viewMark(rt::Window* w, const char* name, int x1, int x2, int y)
{
    auto* line = new QWidget(w);
    line->setObjectName(QString::fromLatin1(name));
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, kBlue);
    line->setPalette(p);
    rt::Window::place(line, x1, y - 5, x2 - x1, 11);
    return line;
}

// The numeric column types of the data objects, by the first four
// characters of their type name.
bool isNumericType(const QString& coltype)
{
    const QString t = coltype.left(4).toLower();
    return t == u"deci" || t == u"int" || t == u"long" || t == u"numb" || t == u"real";
}

const char* const kPrices[4] = {"preciouno", "preciodos", "preciotres", "preciocuatro"};
const char* const kPercentages[4] = {"porcentajeuno", "porcentajedos", "porcentajetres", "porcentajecuatro"};

} // namespace

w_modificacion_precio::w_modificacion_precio() : rt::Window(QStringLiteral("w_modificacion_precio"))
{
    setWindowTitle(QStringLiteral("Untitled"));
    setDesignSize(3694, 1744);
    rt::setColors(this, kWhite, kBlack);

    dw_ingreso_proveedor = dataWindow(this, "dw_ingreso_proveedor", QStringLiteral("d_ingreso_cliente"), false);
    place(dw_ingreso_proveedor, 165, 0, 910, 136);
    pb_excel = app::tickButton(this, "pb_excel", QStringLiteral("Excel"));
    place(pb_excel, 1106, 16, 283, 128);
    dw_proveedor = dataWindow(this, "dw_proveedor", QStringLiteral("d_proveedores"), true, true);
    place(dw_proveedor, 192, 128, 882, 424);
    dw_precios = dataWindow(this, "dw_precios", QStringLiteral("d_precios_cambios"), true);
    dw_precios->setWindowTitle(QStringLiteral("Precios"));
    dw_precios->setTitleBar(true);
    place(dw_precios, 274, 656, 2514, 352);
    pb_guardar = app::tickButton(this, "pb_guardar", QStringLiteral("Guardar"), true);
    setBox(pb_guardar, guardarBox_);
    pb_4 = app::tickButton(this, "pb_4", QStringLiteral("Ver Cambios"));
    place(pb_4, 1957, 12, 503, 128);
    pb_2 = app::tickButton(this, "pb_2", QStringLiteral("Sin Notificar"));
    place(pb_2, 1458, 12, 443, 128);
    dw_productos_cambio = dataWindow(this, "dw_productos_cambio", QStringLiteral("d_ingreso_cliente"), false);
    setBox(dw_productos_cambio, filtroBox_);
    pb_notificar = app::tickButton(this, "pb_notificar", QStringLiteral("Notificar"));
    setBox(pb_notificar, notificarBox_);
    dw_cambios = dataWindow(this, "dw_cambios", kPending, true, true);
    setBox(dw_cambios, cambiosBox_);
    dw_ingreso_precio = dataWindow(this, "dw_ingreso_precio", QStringLiteral("d_cambio_precio"), false);
    place(dw_ingreso_precio, 27, 1496, 1289, 120);
    p_menu = createMenuPicture(this, 69, 24);
    dw_productos = dataWindow(this, "dw_productos", QStringLiteral("d_productos_cambio"), true, true);
    place(dw_productos, 105, 656, 1179, 840);
    dw_ingreso_producto = dataWindow(this, "dw_ingreso_producto", QStringLiteral("d_ingreso_cliente"), false);
    place(dw_ingreso_producto, 96, 528, 1115, 132);
    ln_notificar = viewMark(this, "ln_notificar", 1472, 1879, 144);
    ln_cambios = viewMark(this, "ln_cambios", 1966, 2715, 144);

    // Tab order by the controls' tab numbers, ties in creation order.
    const std::vector<QWidget*> order = {dw_ingreso_proveedor, dw_productos_cambio, dw_ingreso_producto,
                                         pb_excel, dw_productos, dw_cambios, dw_ingreso_precio, dw_precios,
                                         pb_notificar, pb_guardar, pb_2, pb_4, dw_proveedor};
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // The lists that read from the database are bound when they are made.
    dw_cambios->setTransObject(&rt::sqlca());
    dw_precios->setTransObject(&rt::sqlca());
    dw_proveedor->setTransObject(&rt::sqlca());
    dw_productos->setTransObject(&rt::sqlca());

    app::SearchBoxOptions productos;
    productos.column = QStringLiteral("descripcion");
    searchProducto_ = std::make_unique<app::SearchBox>(dw_ingreso_producto, dw_productos, productos);
    app::SearchBoxOptions proveedores;
    proveedores.column = QStringLiteral("nombre");
    searchProveedor_ = std::make_unique<app::SearchBox>(dw_ingreso_proveedor, dw_proveedor, proveedores);

    // Product side.
    dw_productos->ue_enter = [this] { return dw_productos_ue_enter(); };
    dw_productos->rowfocuschanged = [this](std::optional<long> r) { dw_productos_rowfocuschanged(r); };
    dw_productos->retrieveend = [this](long) {
        const long r = dw_productos->getRow();
        if (r > 0) copyProductToForm(r);
    };
    dw_productos->dberror = [this](const rt::DbError& e) { return app::reconnectOnLostConnection(e, {dw_productos}); };
    dw_productos->itemerror = [](long, const QString&, const QString&) { return 1; };
    dw_ingreso_producto->ue_tecla = [this](int k, int f) { return dw_ingreso_producto_ue_tecla(k, f); };
    dw_ingreso_producto->editchanged = [this](long r, const QString& c, const QString& d) {
        dw_ingreso_producto_editchanged(r, c, d);
    };
    dw_ingreso_precio->ue_enter = [this] {
        ue_accion();
        return 1L;
    };
    dw_ingreso_precio->buttonclicking = [this](long, const QString&) {
        ue_accion();
        return 0;
    };
    dw_ingreso_precio->ue_tecla = [this](int k, int f) { return dw_ingreso_precio_ue_tecla(k, f); };
    dw_ingreso_precio->itemchanged = [this](long r, const QString& c, const QString& d) {
        return dw_ingreso_precio_itemchanged(r, c, d);
    };

    // Change list and its filter box.
    // The change list shows no box of the layer's own; a connection the
    // server closed is made again.
    dw_cambios->dberror = app::dbErrorReconnecting(dw_cambios);
    dw_cambios->clicked = [this](int, int, long row, const QString&) { highlightCambios(row); };
    dw_cambios->rowfocuschanged = [this](std::optional<long>) { highlightCambios(dw_cambios->getRow()); };
    dw_cambios->buttonclicked = [this](long r, long a, const QString& b) { dw_cambios_buttonclicked(r, a, b); };
    dw_precios->dberror = [this](const rt::DbError& e) { return app::reconnectOnLostConnection(e, {dw_precios}); };
    dw_productos_cambio->ue_tecla = [this](int k, int f) { return dw_productos_cambio_ue_tecla(k, f); };
    dw_productos_cambio->editchanged = [this](long r, const QString& c, const QString& d) {
        dw_productos_cambio_editchanged(r, c, d);
    };
    dw_productos_cambio->itemchanged = [this](long r, const QString& c, const QString& d) {
        return dw_productos_cambio_itemchanged(r, c, d);
    };
    dw_productos_cambio->clicked = [this](int x, int y, long r, const QString& o) {
        dw_productos_cambio_clicked(x, y, r, o);
    };
    pb_4->clicked = [this] { pb_4_clicked(); };
    pb_2->clicked = [this] { pb_2_clicked(); };
    pb_guardar->clicked = [this] { pb_guardar_clicked(); };
    pb_notificar->clicked = [this] { pb_notificar_clicked(); };

    // Supplier side.
    dw_proveedor->ue_enter = [this] { return dw_proveedor_ue_enter(); };
    dw_proveedor->dberror = [](const rt::DbError& e) { return app::reconnectOnLostConnection(e); };
    // The supplier box is a plain search box (the filter makes the first
    // supplier shown the current one); a changed item recomputes the groups.
    searchProveedor_->attach();
    dw_ingreso_proveedor->itemchanged = [this](long, const QString&, const QString&) {
        dw_cambios->groupCalc();
        return 0;
    };
    pb_excel->clicked = [this] { pb_excel_clicked(); };
}

w_modificacion_precio::~w_modificacion_precio() = default;

void w_modificacion_precio::setBox(QWidget* control, Box& box)
{
    place(control, box.x, box.y, box.width, box.height);
}

bool w_modificacion_precio::appliedView() const
{
    return dw_cambios->dataObject() == kApplied;
}

// --- opening and layout ---------------------------------------------------------------

void w_modificacion_precio::onOpen()
{
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->estatus->setText(QStringLiteral("Cargando datos"));
    dw_ingreso_precio->insertRow(0);
    dw_ingreso_producto->insertRow(0);
    dw_productos_cambio->insertRow(0);
    dw_ingreso_proveedor->insertRow(0);

    app::retrieveWithRetry(*dw_cambios);
    rt::yield();
    app::retrieveWithRetry(*dw_productos);
    rt::yield();
    app::retrieveWithRetry(*dw_proveedor);
    rt::yield();
    tickEveryRow();

    ln_cambios->hide();
    ln_notificar->show();
    if (dw_productos->rowCount() > 0) {
        copyProductToForm(1);
        selectFormText();
    }
    dw_precios->hide();
    highlightCambios(dw_cambios->getRow());
    cambiosBox_.height = 1260;
    setBox(dw_cambios, cambiosBox_);
    // The progress window keeps the window disabled, so it closes before the
    // focus can go to the product search box.
    w_barra_progreso::closeIfOpen();
    dw_ingreso_producto->setFocus();
}

void w_modificacion_precio::onResize(int, int heightUnits)
{
    wf_layout(heightUnits);
}

void w_modificacion_precio::wf_layout(int newheight)
{
    // The two buttons follow the change list's left edge, not the window's width.
    guardarBox_.x = cambiosBox_.x + 1600;
    notificarBox_.x = cambiosBox_.x + 1100;
    cambiosBox_.height = newheight - 280;
    guardarBox_.y = newheight - 150;
    notificarBox_.y = newheight - 150;
    setBox(pb_guardar, guardarBox_);
    setBox(pb_notificar, notificarBox_);
    setBox(dw_cambios, cambiosBox_);
}

// --- product list and the cost-entry form -------------------------------------------

void w_modificacion_precio::copyProductToForm(long row)
{
    // A form without a row (the reload of "Notificar") receives nothing.
    if (dw_ingreso_precio->rowCount() == 0) return;
    const auto formRow = [this] {
        const long f = dw_ingreso_precio->getRow();
        return f > 0 ? f : 1L;
    };
    const Value id = dw_productos->getItem(row, QStringLiteral("id"));
    const Value cost = dw_productos->getItem(row, QStringLiteral("costo"));
    dw_ingreso_precio->setItem(formRow(), QStringLiteral("producto"), id);
    dw_ingreso_precio->setItem(formRow(), QStringLiteral("precio_anterior"), cost);
    dw_ingreso_precio->setItem(formRow(), QStringLiteral("precio_nuevo"), cost);
    for (const char* c : kPrices)
        dw_ingreso_precio->setItem(formRow(), QString::fromLatin1(c), dw_productos->getItem(row, QString::fromLatin1(c)));
    for (const char* c : kPercentages)
        dw_ingreso_precio->setItem(formRow(), QString::fromLatin1(c), dw_productos->getItem(row, QString::fromLatin1(c)));
}

void w_modificacion_precio::clearForm()
{
    const long n = dw_ingreso_precio->rowCount();
    if (n == 0) return;
    const long f = dw_ingreso_precio->getRow() > 0 ? dw_ingreso_precio->getRow() : 1;
    for (int c = 1; c <= dw_ingreso_precio->columnCount(); ++c) dw_ingreso_precio->setItem(f, c, Value());
}

void w_modificacion_precio::selectFormText()
{
    dw_ingreso_precio->selectText(1, int(dw_ingreso_precio->getText().size()));
}

long w_modificacion_precio::dw_productos_ue_enter()
{
    return app::enterAsTab(*dw_productos, [this] {
        dw_ingreso_precio->setFocus();
        dw_ingreso_precio->setColumn(QStringLiteral("precio_nuevo"));
        selectFormText();
    });
}

void w_modificacion_precio::dw_productos_rowfocuschanged(std::optional<long> currentRow)
{
    long r = 0;
    if (!currentRow) r = dw_productos->rowCount() > 0 ? 1 : 0;
    else r = *currentRow;
    if (r > 0) copyProductToForm(r);
}

int w_modificacion_precio::dw_ingreso_producto_ue_tecla(int, int)
{
    searchProducto_->ue_tecla();
    return 0;
}

void w_modificacion_precio::dw_ingreso_producto_editchanged(long, const QString&, const QString& data)
{
    // The filter makes the first product shown current, and its row change
    // fills the form; a text that matches nothing leaves no product there.
    searchProducto_->editchanged(data);
    if (dw_productos->rowCount() == 0) clearForm();
}

int w_modificacion_precio::dw_ingreso_precio_ue_tecla(int, int)
{
    if (!rt::keyDown(rt::key::Delete) && !rt::keyDown(rt::key::Backspace)) return 0;
    const QString c = dw_ingreso_precio->getColumnName();
    if (c.isEmpty()) return 0;
    if (isNumericType(dw_ingreso_precio->describe(c + QStringLiteral(".coltype")))) {
        const long r = dw_ingreso_precio->getRow() > 0 ? dw_ingreso_precio->getRow() : 1;
        dw_ingreso_precio->setItem(r, c, Value());
    }
    return 0;
}

QHash<long long, QString> w_modificacion_precio::productDescriptions()
{
    // The change list's product drop-down holds every product, deleted ones
    // too; the product list fills in what it lacks. The first row of an id wins.
    QHash<long long, QString> out;
    const auto add = [&out](rt::DataStore& from) {
        for (const rt::RowRef& ref : from.everyRow()) {
            const Value id = from.getItem(ref.row, QStringLiteral("id"), ref.buffer);
            if (!id.isNull() && !out.contains(id.toInt()))
                out.insert(id.toInt(), from.getItem(ref.row, QStringLiteral("descripcion"), ref.buffer).toString());
        }
    };
    if (rt::DataStore* child = dw_cambios->getChild(QStringLiteral("productoid"))) add(*child);
    add(*dw_productos);
    return out;
}

app::pricechange::Product w_modificacion_precio::formProduct()
{
    app::pricechange::Product p;
    p.id = dw_ingreso_precio->getItem(1, QStringLiteral("producto")).toInt();
    p.cost = dw_ingreso_precio->getItem(1, QStringLiteral("precio_anterior"));
    for (int n = 0; n < 4; ++n) {
        p.price[n] = dw_ingreso_precio->getItem(1, QString::fromLatin1(kPrices[n]));
        p.percentage[n] = dw_ingreso_precio->getItem(1, QString::fromLatin1(kPercentages[n]));
    }
    return p;
}

int w_modificacion_precio::dw_ingreso_precio_itemchanged(long, const QString& column, const QString& data)
{
    // A new cost that the stored columns cannot hold, or one whose list
    // prices they cannot, is no value of the column.
    if (column != u"precio_nuevo") return 0;
    const std::optional<Decimal> cost = rt::parseTypedNumber(data);
    if (!cost || cost->sign() < 0) return 0;
    const app::pricechange::Proposed p = app::pricechange::propose(formProduct(), *cost, std::nullopt);
    return p.kind == app::pricechange::Proposed::OutOfRange ? 3 : 0;
}

void w_modificacion_precio::ue_accion()
{
    // A refused text (letters, a cost beyond the stored columns) adds nothing.
    if (dw_ingreso_precio->acceptText() != 1) return;
    if (dw_ingreso_precio->rowCount() == 0) return;
    const Value product = dw_ingreso_precio->getItem(1, QStringLiteral("producto"));
    const Value next = dw_ingreso_precio->getItem(1, QStringLiteral("precio_nuevo"));
    // Nothing to add without a product or a new cost; a cost below 0, or one
    // that is 0.00 as stored, is no new cost either.
    if (product.isNull() || next.isNull() || next.toDecimal().round(2).sign() <= 0) return;

    const app::pricechange::Proposed p = app::pricechange::propose(formProduct(), next.toDecimal(), std::nullopt);
    if (!p) return;
    const long r = dw_cambios->insertRow(0);
    app::pricechange::writeChangeRow(*dw_cambios, r, p.change, rt::today(), true,
                                     productDescriptions().value(p.change.product));

    // The list stays in date order; the added row is scrolled to and highlighted.
    const qint64 added = dw_cambios->rowId(r);
    dw_cambios->sort();
    dw_cambios->groupCalc();
    const long now = dw_cambios->rowOfId(added);
    if (now > 0) dw_cambios->scrollToRow(now);

    dw_ingreso_producto->setFocus();
    dw_ingreso_producto->selectText(1, int(dw_ingreso_producto->getItem(1, 1).toString().size()));
    highlightCambios(dw_cambios->getRow());
}

// --- change list, its views and its filter box --------------------------------------

void w_modificacion_precio::highlightCambios(long row)
{
    // Exactly the row given stays selected; a click outside the rows selects
    // none. Every row is deselected at once: one by one, each would lay out
    // the whole list again.
    dw_cambios->selectRow(0, false);
    if (row > 0) dw_cambios->selectRow(row, true);
}

void w_modificacion_precio::tickEveryRow()
{
    // The rows the filter box hides are ticked too; a row ticked already is
    // left as it is (each change of a row lays the list out again).
    app::withEveryRowShown(*dw_cambios, [this] {
        const QString tick = QStringLiteral("informado");
        for (long r = 1; r <= dw_cambios->rowCount(); ++r)
            if (dw_cambios->getItem(r, tick) != Value(1)) dw_cambios->setItem(r, tick, 1);
    });
}

void w_modificacion_precio::pb_4_clicked()
{
    dw_cambios->setDataObject(kApplied);
    dw_cambios->setTransObject(&rt::sqlca());
    // After a connection the server closed, the list is read again on a new one.
    app::retrieveWithRetry(*dw_cambios);
    dw_ingreso_precio->hide();
    ln_cambios->show();
    ln_notificar->hide();
    pb_notificar->hide();
    cambiosBox_.y = 250;
    cambiosBox_.height = 1170;
    setBox(dw_cambios, cambiosBox_);
    filtroBox_.height = 260;
    setBox(dw_productos_cambio, filtroBox_);
    dw_productos_cambio->setDataObject(QStringLiteral("d_ingreso_cambio"));
    dw_productos_cambio->setTransObject(&rt::sqlca());
    dw_productos_cambio->insertRow(0);
    highlightCambios(dw_cambios->getRow());
}

void w_modificacion_precio::pb_2_clicked()
{
    showPendingView();
}

void w_modificacion_precio::showPendingView()
{
    dw_cambios->setDataObject(kPending);
    dw_cambios->setTransObject(&rt::sqlca());
    app::retrieveWithRetry(*dw_cambios);
    tickEveryRow();
    ln_cambios->hide();
    ln_notificar->show();
    dw_ingreso_precio->show();
    pb_notificar->show();
    cambiosBox_.y = 184;
    filtroBox_.height = 152;
    cambiosBox_.height = 1260;
    setBox(dw_cambios, cambiosBox_);
    setBox(dw_productos_cambio, filtroBox_);
    dw_productos_cambio->setDataObject(QStringLiteral("d_ingreso_producto"));
    dw_productos_cambio->setTransObject(&rt::sqlca());
    dw_productos_cambio->insertRow(0);
    highlightCambios(dw_cambios->getRow());
}

void w_modificacion_precio::dw_cambios_buttonclicked(long row, long, const QString&)
{
    const Value id = dw_cambios->getItem(row, QStringLiteral("id"));
    dw_precios->setTransObject(&rt::sqlca());
    dw_precios->retrieve({id.isNull() ? Value() : Value(id.toInt())});
    dw_precios->setVisible(!dw_precios->isVisible());
}

namespace {

// The filter box's text column: "producto" in the pending view's box,
// "cliente" in the others.
QString filterTextColumn(const rt::DataWindow& box)
{
    return box.columnIndex(QStringLiteral("producto")) > 0 ? QStringLiteral("producto") : QStringLiteral("cliente");
}

QString monthCondition(const QString& month)
{
    return QStringLiteral("right('00' + month(fecha),2) + year(fecha) = ") + rt::quote(month);
}

QString joined(const QString& filter, const QString& text)
{
    const QString description = app::SearchBox::filterFor(QStringLiteral("descripcion"), text);
    if (filter.isEmpty()) return description;
    return filter + QStringLiteral(" and ") + description;
}

} // namespace

void w_modificacion_precio::applyCambiosFilter(const QString& filter)
{
    {
        app::QuietRowEvents quiet(*dw_cambios);
        dw_cambios->setFilter(filter);
        dw_cambios->filter();
        dw_cambios->sort();
        dw_cambios->groupCalc();
    }
    // The first row shown becomes current and highlighted.
    if (dw_cambios->rowCount() > 0) dw_cambios->scrollToRow(1);
    highlightCambios(dw_cambios->getRow());
}

int w_modificacion_precio::dw_productos_cambio_ue_tecla(int, int)
{
    if (rt::keyDown(rt::key::Enter)) {
        dw_cambios->setFocus();
    } else if (rt::keyDown(rt::key::Delete)) {
        const long r = dw_productos_cambio->getRow() > 0 ? dw_productos_cambio->getRow() : 1;
        dw_productos_cambio->setItem(r, filterTextColumn(*dw_productos_cambio), QString());
        dw_cambios->setFilter(QString());
        dw_cambios->filter();
    } else if (rt::keyDown(rt::key::Down)) {
        dw_cambios->setFocus();
    }
    return 0;
}

void w_modificacion_precio::dw_productos_cambio_editchanged(long row, const QString&, const QString& data)
{
    QString f;
    if (appliedView()) {
        const Value month = dw_productos_cambio->getItem(row, QStringLiteral("mes"));
        if (!month.isNull() && !month.toString().isEmpty()) f = monthCondition(month.toString());
    }
    if (!data.isEmpty()) f = joined(f, data);
    applyCambiosFilter(f);
}

int w_modificacion_precio::dw_productos_cambio_itemchanged(long row, const QString& column, const QString& data)
{
    if (column == u"mes") {
        QString f;
        if (!data.isEmpty()) f = monthCondition(data);
        const QString text = dw_productos_cambio->getItemString(row, QStringLiteral("cliente"));
        if (!text.isEmpty()) f = joined(f, text);
        applyCambiosFilter(f);
    }
    dw_cambios->groupCalc();
    return 0;
}

void w_modificacion_precio::dw_productos_cambio_clicked(int, int, long, const QString& object)
{
    if (object != u"t_x") return;
    dw_productos_cambio->setItem(1, QStringLiteral("cliente"), QString());
    dw_cambios->setFilter(QString());
    dw_cambios->filter();
}
