/*
 * Runs the grid of list lines and the filter header above it. The constructor creates the controls
 * and sets their handlers; the opening then reads the lines and gives the header its row. From
 * then on the header's three inputs become one filter expression, built by filterFor and applied
 * by applyFilter, while keys, clicks and row changes in the grid share ii_tecla to decide what is
 * highlighted. Linking a product or marking a line for deletion changes only the grid's rows, not
 * the database.
 */
#include "w_productos_proveedor.h"

#include "app/buttons.h"
#include "app/conventions.h"
#include "app/listhelpers.h"
#include "app/w_barra_progreso.h"
#include "app/menupicture.h"
#include "picklists/w_buscar_producto.h"
#include "runtime/expr/quote.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/layout.h"

#include <cmath>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// The grid's column numbers the link addresses.
constexpr int kColIdProducto = 9;


} // namespace

w_productos_proveedor::w_productos_proveedor() : rt::Window(QStringLiteral("w_productos_proveedor"))
{
    setWindowTitle(QStringLiteral("Lista de productos de proveedores"));
    setDesignSize(3401, 2972);
    setAutoFillBackground(true);
    rt::setColors(this, kWhite, kBlack);

    dw_cambios = new rt::DataWindow(this, QStringLiteral("dw_cambios"));
    dw_cambios->setDataObject(QStringLiteral("d_cambios_notificar"));
    dw_cambios->setVScrollBar(true);
    place(dw_cambios, 969, 492, 2171, 1260);
    dw_cambios->hide();
    pb_excel = app::tickButton(this, "pb_excel", QStringLiteral("Excel"));
    place(pb_excel, 2866, 52, 434, 120);
    pb_eliminar = app::tickButton(this, "pb_eliminar", QStringLiteral("Eliminar"));
    place(pb_eliminar, 2318, 2480, 448, 128);
    pb_guardar = app::tickButton(this, "pb_guardar", QStringLiteral("Guardar"));
    place(pb_guardar, 2802, 2480, 448, 128);
    dw_ingreso_productos = new rt::DataWindow(this, QStringLiteral("dw_ingreso_productos"));
    dw_ingreso_productos->setDataObject(QStringLiteral("d_ingreso_prod_proveedor"));
    place(dw_ingreso_productos, 306, 48, 2469, 152);
    p_menu = createMenuPicture(this, 69, 56);
    dw_productos = new rt::DataWindow(this, QStringLiteral("dw_productos"));
    dw_productos->setDataObject(QStringLiteral("d_productos_lista_proveedor"));
    dw_productos->setVScrollBar(true);
    dw_productos->setHScrollBar(true);
    dw_productos->setBorder(true);
    place(dw_productos, 14, 240, 3200, 2224);

    // The header, then the grid, then the buttons.
    setTabOrder(dw_ingreso_productos, dw_productos);
    setTabOrder(dw_productos, pb_excel);
    setTabOrder(pb_excel, pb_eliminar);
    setTabOrder(pb_eliminar, pb_guardar);

    dw_productos->setTransObject(&rt::sqlca());
    dw_cambios->setTransObject(&rt::sqlca());

    // No box of the layer's own; a connection the server closed is made
    // again, so that the next action reads.
    dw_productos->dberror = app::dbErrorReconnecting(dw_productos);
    dw_cambios->dberror = app::dbErrorReconnecting(dw_cambios);
    dw_productos->ue_tecla = [this](int key, int) { return dw_productos_ue_tecla(key); };
    dw_productos->ue_keyup = [this](int key, int) { return dw_productos_ue_keyup(key); };
    dw_productos->clicked = [this](int, int, long row, const QString&) { dw_productos_clicked(row); };
    // The event can come without a row; the grid's current row then stands in.
    dw_productos->rowfocuschanged = [this](std::optional<long> row) {
        dw_productos_rowfocuschanged(row ? *row : dw_productos->getRow());
    };
    // The button's name is not looked at: any button in a row opens the product list for that row.
    dw_productos->buttonclicked = [this](long row, long, const QString&) { linkProduct(row); };

    dw_ingreso_productos->ue_tecla = [this](int, int) {
        dw_ingreso_productos_ue_tecla();
        return 0;
    };
    dw_ingreso_productos->clicked = [this](int, int, long, const QString& object) {
        dw_ingreso_productos_clicked(object);
    };
    dw_ingreso_productos->editchanged = [this](long row, const QString& column, const QString& data) {
        dw_ingreso_productos_editchanged(row, column, data);
    };
    dw_ingreso_productos->itemchanged = [this](long row, const QString& column, const QString& data) {
        return dw_ingreso_productos_itemchanged(row, column, data);
    };

    pb_eliminar->clicked = [this] { pb_eliminar_clicked(); };
    pb_excel->clicked = [this] { pb_excel_clicked(); };
    pb_guardar->clicked = [this] { pb_guardar_clicked(); };
}

void w_productos_proveedor::onOpen()
{
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->estatus->setText(QStringLiteral("Cargando datos"));
    app::retrieveWithRetry(*dw_productos);
    rt::yield();
    dw_productos->setFocus();
    const long current = dw_productos->getRow();
    // Tested first, because highlighting row 0 would take in every row.
    if (current > 0) app::highlightRow(*dw_productos, current);
    dw_ingreso_productos->setTransObject(&rt::sqlca());
    // The header's inputs live in this row: the user types into it and the filter handlers read
    // their values from it.
    dw_ingreso_productos->insertRow(0);
    dw_cambios->setTransObject(&rt::sqlca());
    w_barra_progreso::closeIfOpen();
}

void w_productos_proveedor::onResize(int w, int h)
{
    const auto px = [](int units) { return rt::unitsToPixelsX(units); };
    const auto py = [](int units) { return rt::unitsToPixelsY(units); };
    // The grid starts at y 240, so with a height of h - 400 it ends at h - 160, 10 units above the
    // buttons: for h 2972 it ends at 2812 and the buttons start at 2822. These numbers have to
    // change together.
    dw_productos->resize(px(w - 100), py(h - 400));
    pb_guardar->move(px(w - 600), py(h - 150));
    pb_eliminar->move(px(w - 1100), py(h - 150));
}

// --- row highlight -----------------------------------------------------------------

int w_productos_proveedor::dw_productos_ue_tecla(int key)
{
    // The key of this event, not the keyboard's state: a key held down is
    // seen again by the cell editor's event, which would open a second list.
    if (key == rt::key::F1) {
        linkProduct(dw_productos->getRow());
        return 1;   // dealt with: the key goes no further
    }
    // The state outlives this event, so that later clicks and row changes can read it; the
    // modifier pressed last wins, and releasing either one clears it.
    if (key == rt::key::Control) ii_tecla = 1;
    else if (key == rt::key::Shift) ii_tecla = 2;
    return 0;
}

int w_productos_proveedor::dw_productos_ue_keyup(int key)
{
    if (key == rt::key::Control || key == rt::key::Shift) ii_tecla = 0;
    return 0;
}

void w_productos_proveedor::dw_productos_clicked(long row)
{
    if (ii_tecla == 0) app::highlightRow(*dw_productos, row);
    else wf_seleccionar(row);
}

void w_productos_proveedor::dw_productos_rowfocuschanged(long row)
{
    // A click with a modifier held keeps the highlight it makes.
    if (ii_tecla != 0) return;
    // Row 0 stands for all rows, so this clears every highlight; the test below keeps a current
    // row of 0 from highlighting them all.
    dw_productos->selectRow(0, false);
    if (row > 0) dw_productos->selectRow(row, true);
}

// A highlighted row is switched off first, whichever modifier is held; the two modifiers are told
// apart only after that.
void w_productos_proveedor::wf_seleccionar(long al_fila)
{
    if (al_fila > 0 && dw_productos->isSelected(al_fila)) {
        dw_productos->selectRow(al_fila, false);
        return;
    }
    if (ii_tecla == 2) {
        const long first = dw_productos->getSelectedRow(0);
        if (first == 0) {
            dw_productos->selectRow(al_fila, true);
            return;
        }
        // With rows 3 and 5 highlighted, a Shift click on 8 highlights 3 to 8; one on 2 changes
        // nothing, since the loop starts at 3.
        for (long r = first; r <= al_fila; ++r) dw_productos->selectRow(r, true);
    } else if (ii_tecla == 1) {
        dw_productos->selectRow(al_fila, true);
    } else {
        // The click handler comes here only with a modifier held; a caller without one gets the
        // highlight of a plain click.
        app::highlightRow(*dw_productos, al_fila);
    }
}

// --- product link ----------------------------------------------------------------------

void w_productos_proveedor::linkProduct(long row)
{
    // The row is tested after the list closes, so a call without a valid row still opens the list
    // but writes nothing. An id of 0 or less means there is no product to write.
    const qint32 ll_producto = w_buscar_producto::pick(this);
    if (ll_producto <= 0 || row < 1 || row > dw_productos->rowCount()) return;
    dw_productos->setItem(row, QStringLiteral("idproducto"), ll_producto);
    dw_productos->setItem(row, QStringLiteral("pp"), 1);
    // The column goes by number here and by name above: kColIdProducto has to match the place of
    // idproducto in the grid's data object.
    dw_productos->setItemStatus(row, kColIdProducto, rt::Buffer::Primary, rt::ItemStatus::DataModified);
}

// --- filter header -------------------------------------------------------------------

QString w_productos_proveedor::filterFor(const QString& text, const QString& proveedor, bool nuevos)
{
    // A joining word is added only when a part stands before it. For "azul", "12" and true the
    // parts are lower (descripcion) like the quoted %azul%, idproveedor = 12 and not
    // isnull(idproducto), joined by "and". With no input set the result is empty, which is what
    // clearHeader passes to lift the filter.
    QString f;
    if (!text.isEmpty())
        f = QStringLiteral("(lower (descripcion) like ") + rt::quote(QString(u'%' + text + u'%')) + u')';
    if (!proveedor.isEmpty())
        f += (f.isEmpty() ? QStringLiteral("idproveedor = ") : QStringLiteral(" and idproveedor = ")) + proveedor;
    if (nuevos) f += f.isEmpty() ? QStringLiteral(" not isnull(idproducto) ") : QStringLiteral(" AND not isnull(idproducto) ");
    return f;
}

QString w_productos_proveedor::headerSupplierText(long row) const
{
    const rt::Value v = dw_ingreso_productos->getItem(row, QStringLiteral("proveedor"));
    if (v.isNull()) return QString();
    // Cut to a whole number, so that the id enters the filter expression without decimals.
    return QString::number(qint64(std::trunc(v.toDouble())));
}

void w_productos_proveedor::applyFilter(const QString& filter, bool sort)
{
    dw_productos->setFilter(filter);
    dw_productos->filter();
    // The edit handler passes false because it sorts by itself afterwards, whichever column was
    // edited.
    if (sort) dw_productos->sort();
}

void w_productos_proveedor::clearHeader()
{
    const long row = dw_ingreso_productos->getRow() > 0 ? dw_ingreso_productos->getRow() : 1;
    dw_ingreso_productos->setItem(row, QStringLiteral("producto"), QString());
    dw_ingreso_productos->setItem(row, QStringLiteral("proveedor"), rt::Value());
    dw_ingreso_productos->setItem(row, QStringLiteral("nuevos"), 0);
    applyFilter(QString(), false);
}

void w_productos_proveedor::dw_ingreso_productos_ue_tecla()
{
    // This asks for the keyboard's state, not the event's key, and the first match wins. Delete
    // empties all three inputs, not just the one being edited.
    if (rt::keyDown(rt::key::Enter)) dw_productos->setFocus();
    else if (rt::keyDown(rt::key::Delete)) clearHeader();
    else if (rt::keyDown(rt::key::Down)) dw_productos->setFocus();
}

void w_productos_proveedor::dw_ingreso_productos_clicked(const QString& object)
{
    if (object == QLatin1String("t_x")) clearHeader();
}

void w_productos_proveedor::dw_ingreso_productos_editchanged(long row, const QString& column, const QString& data)
{
    if (column == QLatin1String("producto")) {
        // The text typed so far comes in data; the other two inputs are read from the header's
        // row.
        const bool nuevos = dw_ingreso_productos->getItem(row, QStringLiteral("nuevos")).toInt() == 1;
        applyFilter(filterFor(data, headerSupplierText(row), nuevos), false);
    }
    dw_productos->sort();
}

int w_productos_proveedor::dw_ingreso_productos_itemchanged(long row, const QString& column, const QString& data)
{
    // The input that changed arrives in data and the other two come from the row. The description
    // has no case here, since the edit handler already filters on it during typing.
    const QString producto = dw_ingreso_productos->getItemString(row, QStringLiteral("producto"));
    if (column == QLatin1String("proveedor")) {
        const bool nuevos = dw_ingreso_productos->getItem(row, QStringLiteral("nuevos")).toInt() == 1;
        applyFilter(filterFor(producto, data.trimmed(), nuevos), true);
    } else if (column == QLatin1String("nuevos")) {
        applyFilter(filterFor(producto, headerSupplierText(row), data.trimmed().toInt() == 1), true);
    }
    return 0;
}

// --- delete mark -----------------------------------------------------------------------

void w_productos_proveedor::pb_eliminar_clicked()
{
    const long row = dw_productos->getRow();
    if (row < 1) return;   // no line shown: nothing to name or mark
    const rt::Value descripcion = dw_productos->getItem(row, QStringLiteral("descripcion"));
    if (descripcion.isNull()) return;
    if (!app::ask(app::Question::Delete, QStringLiteral("Desea eliminar el producto ") + descripcion.toString())) return;
    // Only a mark in the grid: the row is not removed here.
    dw_productos->setItem(dw_productos->getRow(), QStringLiteral("estado"), 2);
}
