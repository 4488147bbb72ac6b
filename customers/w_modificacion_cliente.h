#pragma once
// The customer maintenance window: every active customer in one editable
// grid (dw_clientes over `cliente`), a name search box above it, "Eliminar"
// that marks the current customer deleted (ESTADO 2, stored by the next
// save) and "Guardar" that writes every changed column of every changed row
// in one transaction, rows the search box hides included. The window adds
// no customers.

#include "runtime/ui/window.h"

#include <memory>
#include <optional>

namespace rt {
class DataWindow;
class Picture;
class PictureButton;
} // namespace rt

namespace app {
class SearchBox;
}

class w_modificacion_cliente : public rt::Window {
    Q_OBJECT
public:
    w_modificacion_cliente();
    ~w_modificacion_cliente() override;

    // The controls, in the order the window creates them.
    rt::PictureButton* pb_eliminar;
    rt::DataWindow* dw_clientes;
    rt::DataWindow* dw_ingreso_cliente;
    rt::PictureButton* pb_guardar;
    rt::Picture* p_menu;

protected:
    void onOpen() override;
    void onResize(int widthUnits, int heightUnits) override;

private:
    void dw_clientes_clicked(long row);
    void dw_clientes_rowfocuschanged(std::optional<long> currentRow);
    void pb_eliminar_clicked();
    void pb_guardar_clicked();

    std::unique_ptr<app::SearchBox> search_;
};
