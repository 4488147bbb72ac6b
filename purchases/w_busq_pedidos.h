#pragma once
// The pending-order dialog: the pending purchase orders of one supplier
// (vouchers of the supplier side, kind 7), newest first, with the lines of
// the order in the current row. Opened with the supplier's id; "Aceptar"
// gives back the id of the current order, "Cancelar" and the close box 0.

#include "runtime/ui/window.h"

#include <optional>

namespace rt {
class DataWindow;
class PictureButton;
class StaticText;
} // namespace rt

class w_busq_pedidos : public rt::Window {
    Q_OBJECT
public:
    w_busq_pedidos();

    // The controls, in the order the window creates them.
    rt::PictureButton* pb_cancelar;
    rt::StaticText* st_proveedor;
    rt::PictureButton* pb_aceptar;
    rt::DataWindow* dw_renglones;
    rt::DataWindow* dw_encabezado;

protected:
    void onOpen() override;

private:
    void dw_encabezado_rowfocuschanged(std::optional<long> currentRow);
    void pb_aceptar_clicked();
    void pb_cancelar_clicked();
};
