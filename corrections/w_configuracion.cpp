#include "w_configuracion.h"

#include "app/buttons.h"
#include "app/conventions.h"
#include "app/menupicture.h"
#include "app/posting.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/messagebox.h"

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);


// A customer's balance: what the customer owes, from the customer-side
// vouchers (debits less credits by their kind's side).
const QString kSaldoCliente = QStringLiteral(
    "ifnull ( ( select sum ( if ( c.sentido =2 , b.total , 0 ) ) - sum ( if ( c.sentido =1 , b.total , 0 ) ) "
    "from compra b inner join comprobante c on b.comprobante =c.id and b.tipo =1 "
    "where b.idproveedor =cliente.id ) , 0 )");

// A supplier's balance: what is owed to the supplier, from the supplier-side
// vouchers other than orders (credits less debits).
const QString kSaldoProveedor = QStringLiteral(
    "ifnull ( ( select sum ( if ( c.sentido =1 , b.total , 0 ) ) - sum ( if ( c.sentido =2 , b.total , 0 ) ) "
    "from compra b inner join comprobante c on b.comprobante =c.id and b.tipo =2 and b.comprobante <> 7 "
    "where b.idproveedor =proveedor.id ) , 0 )");

} // namespace

w_configuracion::w_configuracion() : rt::Window(QStringLiteral("w_configuracion"))
{
    setWindowTitle(QStringLiteral("Untitled"));
    setDesignSize(3666, 1720);
    rt::setColors(this, kWhite, kBlack);

    pb_3 = app::tickButton(this, "pb_3", QStringLiteral("Arreglar Saldo Proveedor"), true);
    place(pb_3, 274, 756, 1861, 128);
    pb_2 = app::tickButton(this, "pb_2", QStringLiteral("Arreglar Saldo Cliente"), true);
    place(pb_2, 270, 588, 1861, 128);
    p_menu = createMenuPicture(this, 69, 24);
    dw_nro = new rt::DataWindow(this, QStringLiteral("dw_nro"));
    dw_nro->setDataObject(QStringLiteral("d_compra_maxima"));
    place(dw_nro, 2281, 140, 686, 400);
    dw_nro->setVisible(false);
    pb_1 = app::tickButton(this, "pb_1", QStringLiteral("Arreglar Número"), true);
    place(pb_1, 270, 440, 1861, 128);

    dw_nro->setTransObject(&rt::sqlca());
    // A failed read is told by the repair that made it, after its rollback;
    // a connection the server closed is made again.
    dw_nro->dberror = app::dbErrorReconnecting(dw_nro);

    pb_1->clicked = [this] { pb_1_clicked(); };
    pb_2->clicked = [this] { pb_2_clicked(); };
    pb_3->clicked = [this] { pb_3_clicked(); };
}

void w_configuracion::onOpen()
{
    // A failed read, or none because there is no voucher yet: one silent
    // reconnection and a second read.
    app::retrieveWithRetry(*dw_nro, {}, app::DisconnectFirst::Yes, app::RetryWhen::ZeroOrNegative);
}

void w_configuracion::pb_1_clicked()
{
    const QString failure = QStringLiteral("Error al arreglar nro compra. ");
    freshConnection();
    app::Save save;
    readAgainOnLostCommit(save);
    // The counter row first, with the locking read the postings take: a
    // posting on another workstation waits for this repair (or this one
    // for it), and the highest voucher read next includes every voucher
    // committed before the lock was granted.
    app::posting::nextVoucherNumber();
    if (!save.ok(failure)) return;
    if (!save.passed(dw_nro->retrieve() >= 0, failure)) return;
    // No voucher: a null counter, which gives the next voucher number 1.
    const rt::Value id = dw_nro->getItem(1, QStringLiteral("id"));
    app::posting::writeVoucherNumber(id.isNull() ? std::nullopt : std::optional<long long>(id.toInt()));
    if (!save.ok(failure)) return;
    save.finish(QStringLiteral("Arreglo nro Exitoso"));
}

void w_configuracion::pb_2_clicked()
{
    runRepair(QStringLiteral("update cliente set saldocuenta = ") + kSaldoCliente
                  + QStringLiteral(" where not ( saldocuenta <=> ") + kSaldoCliente + QStringLiteral(" )"),
              QStringLiteral("Error al arreglar saldo cliente. "), QStringLiteral("Arreglo saldo cliente exitoso"));
}

void w_configuracion::pb_3_clicked()
{
    runRepair(QStringLiteral("update proveedor set saldoproveedor = ") + kSaldoProveedor
                  + QStringLiteral(" where not ( saldoproveedor <=> ") + kSaldoProveedor + QStringLiteral(" )"),
              QStringLiteral("Error al arreglar saldo proveedor. "), QStringLiteral("Arreglo saldo proveedor exitoso"));
}

void w_configuracion::freshConnection()
{
    // A connection the server closed since the last action is made again;
    // every statement of the repair then runs inside its save.
    app::freshConnection();
    dw_nro->setTransObject(&rt::sqlca());
}

void w_configuracion::readAgainOnLostCommit(app::Save& save)
{
    // Whether a commit whose answer was lost stored the repair is unknown:
    // the window reads again what it shows before the failure.
    save.setReloadOnLostCommit([this] { dw_nro->retrieve(); });
}

void w_configuracion::runRepair(const QString& sql, const QString& failureText, const QString& successText)
{
    freshConnection();
    app::Save save;
    readAgainOnLostCommit(save);
    rt::sqlca().execute(sql);
    if (!save.ok(failureText)) return;
    save.finish(successText);
}
