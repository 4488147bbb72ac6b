#include "w_arreglo_costos.h"

#include "app/conventions.h"
#include "app/menupicture.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/messagebox.h"

namespace {
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
} // namespace

w_arreglo_costos::w_arreglo_costos() : rt::Window(QStringLiteral("w_arreglo_costos"))
{
    setWindowTitle(QStringLiteral("Arreglo Costo"));
    setDesignSize(3031, 1972);
    rt::setColors(this, kWhite, kBlack);

    p_menu = createMenuPicture(this, 69, 56);
    cb_corregir = new rt::CommandButton(this, QStringLiteral("cb_corregir"), QStringLiteral("Corregir"));
    cb_corregir->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10));
    place(cb_corregir, 2473, 600, 402, 112);
    dw_renglones = new rt::DataWindow(this, QStringLiteral("dw_renglones"));
    dw_renglones->setDataObject(QStringLiteral("d_renglones"));
    dw_renglones->setVScrollBar(true);
    rt::setColors(dw_renglones, kBlack, kWhite);
    place(dw_renglones, 27, 200, 2414, 1572);
    dw_meses = new rt::DataWindow(this, QStringLiteral("dw_meses"));
    dw_meses->setDataObject(QStringLiteral("d_meses"));
    place(dw_meses, 201, 44, 1472, 148);

    setTabOrder(dw_meses, dw_renglones);
    setTabOrder(dw_renglones, cb_corregir);

    // Both read through sqlca: the lines, and the month list of the choice.
    dw_renglones->setTransObject(&rt::sqlca());
    dw_meses->setTransObject(&rt::sqlca());
    // A connection the server closed is made again (the list is then read
    // once more).
    dw_renglones->dberror = app::dbErrorReconnecting(dw_renglones);

    dw_meses->itemchanged = [this](long r, const QString& c, const QString& d) { return dw_meses_itemchanged(r, c, d); };
    cb_corregir->clicked = [this] { cb_corregir_clicked(); };
}

void w_arreglo_costos::onOpen()
{
    dw_meses->insertRow(0);
}

int w_arreglo_costos::dw_meses_itemchanged(long, const QString&, const QString& data)
{
    month_ = data;
    readLines();
    return 0;
}

void w_arreglo_costos::readLines()
{
    app::retrieveWithRetry(*dw_renglones, {rt::Value(month_)});
    // Only the lines whose stored cost differs from the expected one.
    dw_renglones->setFilter(QStringLiteral("corregir = 1"));
    dw_renglones->filter();
}

void w_arreglo_costos::cb_corregir_clicked()
{
    // A connection the server closed since the last action is made again;
    // every statement of the correction runs inside its save.
    app::freshConnection();
    dw_renglones->setTransObject(&rt::sqlca());
    app::Save save;
    // Whether a commit whose answer was lost stored the correction is
    // unknown: the lines are read again before the failure.
    save.setReloadOnLostCommit([this] { readLines(); });
    w_barra_progreso* w = w_barra_progreso::open();
    const long ll_total = dw_renglones->rowCount();
    w->cantidad_total = ll_total;
    for (long ll_i = 1; ll_i <= ll_total; ++ll_i) {
        const double ldb_costo_producto = dw_renglones->getItemNumber(ll_i, QStringLiteral("costo1"));
        const qint64 ll_compra = dw_renglones->getItemLong(ll_i, QStringLiteral("idcompra"));
        const qint64 ll_producto = dw_renglones->getItemLong(ll_i, QStringLiteral("productoid"));
        rt::sqlca().execute(
            QStringLiteral("UPDATE productocompra SET COSTO_PRODUCTO = ? WHERE IDCOMPRA = ? AND PRODUCTOID = ?"),
            {rt::Value(ldb_costo_producto), rt::Value(ll_compra), rt::Value(ll_producto)});
        if (!save.checkCode(QStringLiteral("Error al guardar"))) return;
        if (auto* bar = w_barra_progreso::instance()) bar->step(ll_i, ll_total, QStringLiteral("Producto"));
    }
    // A failed commit is told (with the database's text); a success is not.
    save.finish(QString());
}
