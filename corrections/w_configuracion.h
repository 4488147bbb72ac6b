#pragma once
// The repair window: three buttons that bring derived figures back in line
// with the stored vouchers — the voucher counter from the highest voucher,
// every customer's balance and every supplier's balance, each from the
// vouchers of its side as the voucher kinds of `comprobante` book them.
// Each repair is one transaction of its own: it commits, then says so.

#include "runtime/ui/window.h"

namespace rt {
class DataWindow;
class Picture;
class PictureButton;
} // namespace rt

namespace app {
class Save;
}

class w_configuracion : public rt::Window {
    Q_OBJECT
public:
    w_configuracion();

    rt::PictureButton* pb_3;
    rt::PictureButton* pb_2;
    rt::Picture* p_menu;
    rt::DataWindow* dw_nro;   // invisible: the highest voucher number
    rt::PictureButton* pb_1;

protected:
    void onOpen() override;

private:
    void pb_1_clicked();
    void pb_2_clicked();
    void pb_3_clicked();
    // Runs one repair statement in its own save: on failure a rollback,
    // then failureText and the database's text under "Error"; otherwise
    // the tested commit, then successText under "Sistema".
    void runRepair(const QString& sql, const QString& failureText, const QString& successText);
    // The start of every repair: sqlca connected afresh, the list bound to it.
    void freshConnection();
    void readAgainOnLostCommit(app::Save& save);
};
