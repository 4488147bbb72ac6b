/*
 * Lets the user pick one order of a supplier from a master list with a detail list below it. The
 * constructor builds the controls, binds both lists to the shared transaction and connects the
 * handlers; onOpen then reads the supplier id and loads the order list. From there each row change
 * in that list reloads the lines, so the two stay in step through the current row alone. Both
 * buttons close the window with a number as its result.
 */
#include "w_busq_pedidos.h"

#include "app/buttons.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);


} // namespace

w_busq_pedidos::w_busq_pedidos() : rt::Window(QStringLiteral("w_busq_pedidos"))
{
    setWindowTitle(QStringLiteral("Búsqueda de Pedidos"));
    setDesignSize(3351, 2468);
    rt::setColors(this, kWhite, kBlack);

    pb_cancelar = app::tickButton(this, "pb_cancelar", QStringLiteral("Cancelar"));
    place(pb_cancelar, 2089, 2192, 448, 128);
    st_proveedor = new rt::StaticText(this, QStringLiteral("st_proveedor"));
    st_proveedor->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10, true));
    rt::setColors(st_proveedor, kWhite, kBlack);
    place(st_proveedor, 969, 28, 1125, 64);
    pb_aceptar = app::tickButton(this, "pb_aceptar", QStringLiteral("Aceptar"));
    place(pb_aceptar, 2592, 2192, 448, 128);
    dw_renglones = new rt::DataWindow(this, QStringLiteral("dw_renglones"));
    dw_renglones->setDataObject(QStringLiteral("d_busq_renglones"));
    rt::setColors(dw_renglones, kBlack, kWhite);
    dw_renglones->setVScrollBar(true);
    dw_renglones->setBorder(true);
    place(dw_renglones, 133, 872, 3104, 1284);
    dw_encabezado = new rt::DataWindow(this, QStringLiteral("dw_encabezado"));
    dw_encabezado->setDataObject(QStringLiteral("d_busq_encabezado"));
    rt::setColors(dw_encabezado, kBlack, kWhite);
    dw_encabezado->setVScrollBar(true);
    dw_encabezado->setBorder(true);
    place(dw_encabezado, 960, 112, 1230, 740);

    // The order list first, then the lines, then "Aceptar" and "Cancelar".
    setTabOrder(dw_encabezado, dw_renglones);
    setTabOrder(dw_renglones, pb_aceptar);
    setTabOrder(pb_aceptar, pb_cancelar);

    // Both lists need their transaction before onOpen runs the first retrieve.
    dw_encabezado->setTransObject(&rt::sqlca());
    dw_renglones->setTransObject(&rt::sqlca());

    dw_encabezado->rowfocuschanged = [this](std::optional<long> r) { dw_encabezado_rowfocuschanged(r); };
    pb_aceptar->clicked = [this] { pb_aceptar_clicked(); };
    pb_cancelar->clicked = [this] { pb_cancelar_clicked(); };
}

void w_busq_pedidos::onOpen()
{
    const double ll_proveedor = rt::message().doubleParm;
    QList<rt::Value> row;
    QString ls_proveedor;
    // A failed query or an unknown supplier leaves the name empty, and the order list is still
    // read by id.
    if (rt::sqlca().selectInto(QStringLiteral("SELECT proveedor.nombre FROM proveedor WHERE proveedor.id = ?"),
                               {ll_proveedor}, &row) == 0 && !row.isEmpty())
        ls_proveedor = row.constFirst().toString();
    st_proveedor->setText(ls_proveedor);
    // The lines are not read here: the load makes a row current, and that row change fetches them.
    dw_encabezado->retrieve({ll_proveedor});
    dw_encabezado->setFocus();
}

void w_busq_pedidos::dw_encabezado_rowfocuschanged(std::optional<long> currentRow)
{
    // The event may come without a row number; the list's own current row then stands in.
    const long r = currentRow ? *currentRow : dw_encabezado->getRow();
    const qint64 ll_id = dw_encabezado->getItemLong(r, QStringLiteral("id"));
    dw_renglones->retrieve({ll_id});
}

void w_busq_pedidos::pb_aceptar_clicked()
{
    // The id travels as a double, which holds whole numbers exactly up to 9007199254740992.
    const double ldb_compra = dw_encabezado->getItemNumber(dw_encabezado->getRow(), QStringLiteral("id"));
    rt::closeWithReturn(this, ldb_compra);
}

void w_busq_pedidos::pb_cancelar_clicked()
{
    rt::closeWithReturn(this, 0);
}
