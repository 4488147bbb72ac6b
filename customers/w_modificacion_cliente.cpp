#include "w_modificacion_cliente.h"

#include "app/buttons.h"
#include "app/conventions.h"
#include "app/listhelpers.h"
#include "app/menupicture.h"
#include "app/searchbox.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

#include <algorithm>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);


} // namespace

w_modificacion_cliente::w_modificacion_cliente() : rt::Window(QStringLiteral("w_modificacion_cliente"))
{
    setWindowTitle(QStringLiteral("Datos Clientes"));
    setDesignSize(3607, 2740);
    rt::setColors(this, kWhite, kBlack);

    pb_eliminar = app::tickButton(this, "pb_eliminar", QStringLiteral("Eliminar"));
    place(pb_eliminar, 2318, 2480, 448, 128);
    dw_clientes = new rt::DataWindow(this, QStringLiteral("dw_clientes"));
    dw_clientes->setDataObject(QStringLiteral("d_modificacion_clientes"));
    dw_clientes->setVScrollBar(true);
    dw_clientes->setHScrollBar(true);
    rt::setColors(dw_clientes, kBlack, kWhite);
    place(dw_clientes, 14, 240, 3200, 2224);
    dw_ingreso_cliente = new rt::DataWindow(this, QStringLiteral("dw_ingreso_cliente"));
    dw_ingreso_cliente->setDataObject(QStringLiteral("d_ingreso_cliente"));
    place(dw_ingreso_cliente, 1093, 40, 1339, 152);
    pb_guardar = app::tickButton(this, "pb_guardar", QStringLiteral("Guardar"));
    place(pb_guardar, 2802, 2480, 448, 128);
    p_menu = createMenuPicture(this, 69, 56);

    setTabOrder(dw_clientes, pb_guardar);
    setTabOrder(pb_guardar, pb_eliminar);
    setTabOrder(pb_eliminar, dw_ingreso_cliente);

    dw_clientes->setTransObject(&rt::sqlca());

    app::SearchBoxOptions options;
    options.column = QStringLiteral("nombre");
    search_ = std::make_unique<app::SearchBox>(dw_ingreso_cliente, dw_clientes, options);
    search_->attach();

    dw_clientes->clicked = [this](int, int, long row, const QString&) { dw_clientes_clicked(row); };
    dw_clientes->rowfocuschanged = [this](std::optional<long> r) { dw_clientes_rowfocuschanged(r); };
    pb_eliminar->clicked = [this] { pb_eliminar_clicked(); };
    pb_guardar->clicked = [this] { pb_guardar_clicked(); };
}

w_modificacion_cliente::~w_modificacion_cliente() = default;

void w_modificacion_cliente::onOpen()
{
    w_barra_progreso* progress = w_barra_progreso::open();
    progress->estatus->setText(QStringLiteral("Cargando datos"));
    app::retrieveWithRetry(*dw_clientes);
    rt::yield();
    dw_clientes->setFocus();
    dw_clientes->selectRow(dw_clientes->getRow(), true);
    dw_ingreso_cliente->insertRow(0);
    w_barra_progreso::closeIfOpen();
}

void w_modificacion_cliente::onResize(int w, int h)
{
    // The grid follows the window's size; the buttons stay at its bottom right.
    place(dw_clientes, 14, 240, std::max(0, w - 100), std::max(0, h - 400));
    place(pb_guardar, w - 600, h - 150);
    place(pb_eliminar, w - 1100, h - 150);
}

void w_modificacion_cliente::dw_clientes_clicked(long row) { app::highlightRow(*dw_clientes, row); }

void w_modificacion_cliente::dw_clientes_rowfocuschanged(std::optional<long> currentRow)
{
    app::highlightRow(*dw_clientes, currentRow ? *currentRow : dw_clientes->getRow());
}

void w_modificacion_cliente::pb_eliminar_clicked()
{
    const long row = dw_clientes->getRow();
    if (row <= 0) return;   // no customer shown: nothing to mark
    const QString ls_descripcion = dw_clientes->getItemString(row, QStringLiteral("nombre"));
    if (!app::ask(app::Question::Delete, QStringLiteral("Desea eliminar el cliente ") + ls_descripcion)) return;
    dw_clientes->setItem(row, QStringLiteral("estado"), rt::Value(qint64(2)));
}

void w_modificacion_cliente::pb_guardar_clicked()
{
    // The value still being typed goes into the grid (or is refused with the
    // layer's message) before anything is written.
    if (dw_clientes->acceptText() != 1) return;

    // A connection the server closed since the last action is made again.
    app::freshConnection();
    dw_clientes->setTransObject(&rt::sqlca());
    // The layer's database-error box of a failed update is held until the
    // transaction has been rolled back; then it comes, followed by the
    // window's own message.
    app::Save save(rt::sqlca(), QStringLiteral("Atención"));
    // When the commit's answer is lost, whether the server committed is
    // unknown: the grid shows what is stored before the user is told.
    save.setReloadOnLostCommit([this] { dw_clientes->retrieve(); });
    // The changes stay in the grid, marked, for the next "Guardar".
    if (!save.check(dw_clientes->update(false, false) >= 1, QStringLiteral("Error al guardar clientes"))) return;
    save.finish(QStringLiteral("Grabación Ok"), [this] {
        dw_clientes->resetUpdate();
        dw_clientes->retrieve();
    });
}
