#include "w_modificacion_proveedores.h"

#include "app/buttons.h"
#include "app/conventions.h"
#include "app/listhelpers.h"
#include "app/menupicture.h"
#include "app/searchbox.h"
#include "app/w_barra_progreso.h"
#include "picklists/w_buscar_producto_proveedor.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/layout.h"

#include <algorithm>

using rt::Value;

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);


rt::DataWindow* list(QWidget* page, const char* name, const QString& dataObject, bool scrollBars)
{
    auto* dw = new rt::DataWindow(page, QString::fromLatin1(name));
    dw->setDataObject(dataObject);
    dw->setVScrollBar(scrollBars);
    dw->setHScrollBar(scrollBars);
    rt::setColors(dw, kWhite, kBlack);
    return dw;
}

QWidget* page(rt::Tab* tab, const char* name, const QString& label)
{
    auto* p = new QWidget;
    p->setObjectName(QString::fromLatin1(name));
    p->setAutoFillBackground(true);
    rt::setColors(p, kWhite, kBlack);
    tab->addTab(p, label);
    return p;
}

rt::StaticText* supplierName(QWidget* page, const char* name)
{
    auto* st = new rt::StaticText(page, QString::fromLatin1(name), QStringLiteral("none"));
    st->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10, true));
    rt::setColors(st, kBlue, kBlack);
    rt::Window::place(st, 622, 60, 1623, 64);
    return st;
}

// The code of a supplier's list line: "" when no line has the id or the
// read fails, null when the line's code is null.
Value lineCode(long long lineId)
{
    QList<Value> row;
    rt::sqlca().selectInto(QStringLiteral("SELECT productosdelproveedor.codigo FROM productosdelproveedor "
                                          "WHERE productosdelproveedor.ID = ?"),
                           {Value(lineId)}, &row);
    if (rt::sqlca().sqlCode() != 0 || row.isEmpty()) return Value(QString());
    return row[0];
}

} // namespace

w_modificacion_proveedores::w_modificacion_proveedores() : rt::Window(QStringLiteral("w_modificacion_proveedores"))
{
    setWindowTitle(QStringLiteral("Importar Archivos"));
    setDesignSize(3607, 2740);
    rt::setColors(this, kWhite, kBlack);

    pb_agregar = app::tickButton(this, "pb_agregar", QStringLiteral("Agregar"));
    place(pb_agregar, 2327, 2480, 448, 128);

    tab_1 = new rt::Tab(this, QStringLiteral("tab_1"));
    tab_1->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10));
    place(tab_1, 110, 208, 3433, 2248);
    tabpage_proveedor = page(tab_1, "tabpage_proveedor", QStringLiteral("Proveedor"));
    dw_proveedores = list(tabpage_proveedor, "dw_proveedores", QStringLiteral("d_modificacion_proveedores"), true);
    place(dw_proveedores, 23, 24, 3337, 2040);
    tabpage_productos = page(tab_1, "tabpage_productos", QStringLiteral("Productos"));
    st_proveedor = supplierName(tabpage_productos, "st_proveedor");
    dw_productos = list(tabpage_productos, "dw_productos", QStringLiteral("d_productos_por_proveedor"), true);
    place(dw_productos, 14, 156, 3374, 1936);
    tabpage_totales = page(tab_1, "tabpage_totales", QStringLiteral("Listas"));
    st_proveedor2 = supplierName(tabpage_totales, "st_proveedor2");
    dw_totales = list(tabpage_totales, "dw_totales", QStringLiteral("d_proveedor_totales"), false);
    place(dw_totales, 224, 180, 2409, 1788);

    pb_eliminar = app::tickButton(this, "pb_eliminar", QStringLiteral("Eliminar"));
    place(pb_eliminar, 1806, 2480, 448, 128);
    dw_ingreso_proveedor = new rt::DataWindow(this, QStringLiteral("dw_ingreso_proveedor"));
    dw_ingreso_proveedor->setDataObject(QStringLiteral("d_ingreso_cliente"));
    place(dw_ingreso_proveedor, 1093, 40, 1339, 152);
    pb_guardar = app::tickButton(this, "pb_guardar", QStringLiteral("Guardar"));
    place(pb_guardar, 2853, 2480, 448, 128);
    p_menu = createMenuPicture(this, 69, 56);

    setTabOrder(pb_guardar, pb_eliminar);
    setTabOrder(pb_eliminar, dw_ingreso_proveedor);
    setTabOrder(dw_ingreso_proveedor, pb_agregar);
    setTabOrder(pb_agregar, tab_1);

    for (rt::DataWindow* dw : {dw_proveedores, dw_productos, dw_totales}) {
        dw->setTransObject(&rt::sqlca());
        // No box of the layer's own; a connection the server closed is
        // made again, so that the next action reads and writes.
        dw->dberror = app::dbErrorReconnecting(dw);
        dw->rowfocuschanged = [dw](std::optional<long> r) { app::highlightRow(*dw, r ? *r : dw->getRow()); };
    }
    for (rt::DataWindow* dw : {dw_proveedores, dw_productos})
        dw->clicked = [dw](int, int, long row, const QString&) { app::highlightRow(*dw, row); };

    app::SearchBoxOptions byName;
    byName.column = QStringLiteral("nombre");
    searchProveedor_ = std::make_unique<app::SearchBox>(dw_ingreso_proveedor, dw_proveedores, byName);
    app::SearchBoxOptions byDescription;
    byDescription.column = QStringLiteral("descripcion");
    searchProductos_ = std::make_unique<app::SearchBox>(dw_ingreso_proveedor, dw_productos, byDescription);
    // Enter, Down and Delete act on the supplier list whatever page is shown.
    // Enter and Down give it the keyboard only while its page is shown (a
    // hidden list would take what is typed next as an unseen edit).
    dw_ingreso_proveedor->ue_tecla = [this](int, int) {
        searchProveedor_->ue_tecla();
        return 0;
    };
    dw_ingreso_proveedor->editchanged = [this](long, const QString&, const QString& data) {
        dw_ingreso_proveedor_editchanged(data);
    };
    dw_ingreso_proveedor->clicked = [this](int, int, long, const QString& object) {
        dw_ingreso_proveedor_clicked(object);
    };

    tab_1->selectionchanged = [this](int o, int n) { tab_1_selectionchanged(o, n); };
    dw_proveedores->buttonclicked = [this](long row, long, const QString& button) {
        dw_proveedores_buttonclicked(row, button);
    };
    dw_productos->ue_tecla = [this](int key, int) { return dw_productos_ue_tecla(key); };
    dw_productos->buttonclicked = [this](long row, long, const QString&) { pickListLine(row); };
    dw_productos->itemchanged = [this](long row, const QString& column, const QString& data) {
        return dw_productos_itemchanged(row, column, data);
    };
    pb_agregar->clicked = [this] { pb_agregar_clicked(); };
    pb_eliminar->clicked = [this] { pb_eliminar_clicked(); };
    pb_guardar->clicked = [this] { pb_guardar_clicked(); };
}

w_modificacion_proveedores::~w_modificacion_proveedores() = default;

// --- opening, pages and size -------------------------------------------------------

void w_modificacion_proveedores::onOpen()
{
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->estatus->setText(QStringLiteral("Cargando datos"));
    idw_proveedor = dw_proveedores;
    idw_productos = dw_productos;
    idw_totales = dw_totales;
    // The search box filters the supplier list from the start.
    idw_activa = idw_proveedor;
    rt::yield();
    app::retrieveWithRetry(*idw_proveedor, {}, app::DisconnectFirst::Yes);
    rt::yield();
    idw_proveedor->setFocus();
    idw_proveedor->selectRow(idw_proveedor->getRow(), true);
    idw_productos->selectRow(idw_productos->getRow(), true);
    idw_totales->selectRow(idw_totales->getRow(), true);
    dw_ingreso_proveedor->insertRow(0);
    w_barra_progreso::closeIfOpen();
}

void w_modificacion_proveedores::tab_1_selectionchanged(int, int newIndex)
{
    if (!idw_proveedor) return;   // pages added while the window is made
    if (newIndex == 1) {
        idw_activa = idw_proveedor;
        app::focusIfShown(*idw_proveedor);
        return;
    }
    idw_activa = idw_productos;
    // From the history page the product list stays hidden: no keyboard.
    app::focusIfShown(*idw_productos);
    wf_seleccionar(newIndex);
}

void w_modificacion_proveedores::wf_seleccionar(int indice)
{
    const long current = idw_proveedor->getRow();
    rt::DataWindow* target = indice == 2 ? idw_productos : idw_totales;
    rt::StaticText* name = indice == 2 ? st_proveedor : st_proveedor2;
    if (current <= 0) {
        // No supplier shown (an empty or wholly filtered list): nothing to load.
        target->reset();
        name->setText(QString());
        if (indice == 2) productosDe_ = 0;
        return;
    }
    const long long proveedor = idw_proveedor->getItemLong(current, QStringLiteral("id"));
    const QString ls_nombre = idw_proveedor->getItemString(current, QStringLiteral("nombre"));

    if (indice == 2) {
        w_barra_progreso* progress = w_barra_progreso::open();
        progress->estatus->setText(QStringLiteral("Recuperando productos"));
        app::retrieveWithRetry(*idw_productos, {Value(proveedor)}, app::DisconnectFirst::Yes);
        productosDe_ = proveedor;
        st_proveedor->setText(ls_nombre);
        idw_productos->setColumn(QStringLiteral("cod_producto_prov"));
        idw_productos->selectRow(idw_productos->getRow(), true);
        if (rt::DataStore* child = idw_productos->getChild(QStringLiteral("id_prod_proveedor"))) {
            child->setTransObject(&rt::sqlca());
            child->setFilter(QStringLiteral("idproveedor = ") + QString::number(proveedor)
                             + QStringLiteral(" or idproveedor = 0"));
            child->filter();
        }
        w_barra_progreso::closeIfOpen();
        return;
    }
    app::retrieveWithRetry(*idw_totales, {Value(proveedor)}, app::DisconnectFirst::Yes);
    st_proveedor2->setText(ls_nombre);
}

void w_modificacion_proveedores::onResize(int w, int h)
{
    const auto size = [](QWidget* c, int width, int height) {
        c->resize(rt::unitsToPixelsX(std::max(0, width)), rt::unitsToPixelsY(std::max(0, height)));
    };
    // The tab stands at x 110: its width and the lists' widths leave that
    // much less, so that the lists' right edge and scroll bars stay inside
    // the window.
    size(tab_1, w - 60 - 110, h - 400);
    size(dw_proveedores, w - 200 - 110, h - 550);
    size(dw_productos, w - 200 - 110, h - 720);
    size(dw_totales, 2409, h - 720);
    place(pb_guardar, w - 480, h - 150);
    place(pb_agregar, w - 980, h - 150);
    place(pb_eliminar, w - 1480, h - 150);
}

// --- search box --------------------------------------------------------------------

void w_modificacion_proveedores::dw_ingreso_proveedor_editchanged(const QString& data)
{
    (idw_activa == idw_productos ? searchProductos_ : searchProveedor_)->editchanged(data);
}

void w_modificacion_proveedores::dw_ingreso_proveedor_clicked(const QString& object)
{
    (idw_activa == idw_productos ? searchProductos_ : searchProveedor_)->clicked(object);
}

// --- editing the suppliers ---------------------------------------------------------

void w_modificacion_proveedores::pb_agregar_clicked()
{
    const long ll_fila = idw_proveedor->insertRow(0);
    idw_proveedor->scrollToRow(ll_fila);
    qint64 l_codigo = 0;
    QList<Value> row;
    if (rt::sqlca().selectInto(QStringLiteral("SELECT id from proveedor order by id desc limit 1"), {}, &row) == 0
        && !row.isEmpty())
        l_codigo = row[0].toInt();
    l_codigo += 1;
    idw_proveedor->setItem(ll_fila, QStringLiteral("id"), Value(l_codigo));
    // The id shown is no edit: a row the user leaves as it is is not stored.
    idw_proveedor->setItemStatus(ll_fila, 0, rt::Buffer::Primary, rt::ItemStatus::New);
    idw_proveedor->selectRow(ll_fila, true);
    // Typing goes into the new row's name (while the list is shown).
    app::focusIfShown(*idw_proveedor);
    idw_proveedor->setColumn(QStringLiteral("nombre"));
}

void w_modificacion_proveedores::dw_proveedores_buttonclicked(long row, const QString& button)
{
    if (button != u"b_color" || row <= 0) return;
    qint32 ll_color = 255;
    // A cancelled dialog leaves the colour and the row as they were.
    if (rt::chooseColor(ll_color) != 1) return;
    idw_proveedor->setItem(row, QStringLiteral("color"), Value(qint64(ll_color)));
}

void w_modificacion_proveedores::pb_eliminar_clicked()
{
    const long row = idw_proveedor->getRow();
    if (row <= 0) return;   // no supplier shown: nothing to mark
    const QString ls_descripcion = idw_proveedor->getItemString(row, QStringLiteral("nombre"));
    if (!app::ask(app::Question::Delete, QStringLiteral("Desea eliminar el proveedor ") + ls_descripcion)) return;
    const rt::ItemStatus status = idw_proveedor->getItemStatus(row, 0, rt::Buffer::Primary);
    // A supplier not stored yet only leaves the list.
    if (status == rt::ItemStatus::New || status == rt::ItemStatus::NewModified) {
        idw_proveedor->deleteRow(row);
        return;
    }
    idw_proveedor->setItem(row, QStringLiteral("habilitado"), Value(qint64(2)));
    idw_proveedor->acceptText();
}

// --- a link's list line --------------------------------------------------------------

int w_modificacion_proveedores::dw_productos_ue_tecla(int key)
{
    // The event's own key: the cell editor's event would see a held F1 again.
    if (key != rt::key::F1) return 0;
    pickListLine(idw_productos->getRow());
    return 1;   // dealt with: the key goes no further
}

void w_modificacion_proveedores::pickListLine(long row)
{
    if (row <= 0) return;
    const long long li_proveedor = idw_productos->getItemLong(row, QStringLiteral("idproveedor"));
    const long long ll_producto = w_buscar_producto_proveedor::pick(li_proveedor, this);
    if (ll_producto <= 0) return;   // cancelled or closed: nothing changes
    // Setting the item marks it (and the row) changed, so the save writes it.
    idw_productos->setItem(row, QStringLiteral("id_prod_proveedor"), Value(ll_producto));
    idw_productos->setItem(row, QStringLiteral("cod_producto_prov"), lineCode(ll_producto));
}

int w_modificacion_proveedores::dw_productos_itemchanged(long row, const QString& column, const QString& data)
{
    if (column != u"id_prod_proveedor") return 0;
    bool ok = false;
    const long long ll_producto = data.trimmed().toLongLong(&ok);
    if (!ok || ll_producto <= 0) return 0;   // "*Ninguno": the code stays
    idw_productos->setItem(row, QStringLiteral("cod_producto_prov"), lineCode(ll_producto));
    return 0;
}
