#pragma once
// The supplier maintenance window. Three pages in tab_1:
//   "Proveedor"  dw_proveedores: every enabled supplier, editable (name,
//                spreadsheet layout, town, phone, colour through b_color)
//   "Productos"  dw_productos: the products linked to the supplier of the
//                supplier list's current row, with the per-box flag, the
//                supplier's list line (pick list on F1 or the row button, or
//                the drop-down) and the main-supplier flag "Pr."
//   "Listas"     dw_totales: that supplier's price-list loads
// Pages 2 and 3 are read afresh each time they are chosen. The search box
// filters the list named by idw_activa (the supplier list on page 1, the
// product list on pages 2 and 3); its keys always act on the supplier list.
// "Agregar" appends a supplier with a provisional id, "Eliminar" marks the
// current supplier deleted, and "Guardar" stores every changed link and
// supplier, hidden rows included, in one transaction
// (w_modificacion_proveedores_guardar.cpp).

#include "runtime/ui/window.h"

#include <QString>
#include <memory>
#include <optional>

namespace rt {
class DataWindow;
class Picture;
class PictureButton;
class StaticText;
class Tab;
} // namespace rt

namespace app {
class SearchBox;
}

class w_modificacion_proveedores : public rt::Window {
    Q_OBJECT
public:
    w_modificacion_proveedores();
    ~w_modificacion_proveedores() override;

    // The controls, in the order the window creates them.
    rt::PictureButton* pb_agregar;
    rt::Tab* tab_1;
    QWidget* tabpage_proveedor;
    rt::DataWindow* dw_proveedores;
    QWidget* tabpage_productos;
    rt::StaticText* st_proveedor;
    rt::DataWindow* dw_productos;
    QWidget* tabpage_totales;
    rt::StaticText* st_proveedor2;
    rt::DataWindow* dw_totales;
    rt::PictureButton* pb_eliminar;
    rt::DataWindow* dw_ingreso_proveedor;
    rt::PictureButton* pb_guardar;
    rt::Picture* p_menu;

    rt::DataWindow* idw_proveedor = nullptr;
    rt::DataWindow* idw_productos = nullptr;
    rt::DataWindow* idw_totales = nullptr;
    // The list the search box filters.
    rt::DataWindow* idw_activa = nullptr;

    // Loads page `indice` (2 products, any other the history) for the
    // supplier on the supplier list's current row.
    void wf_seleccionar(int indice);

protected:
    void onOpen() override;
    void onResize(int widthUnits, int heightUnits) override;

private:
    void tab_1_selectionchanged(int oldIndex, int newIndex);
    void dw_proveedores_buttonclicked(long row, const QString& button);
    int dw_productos_ue_tecla(int key);
    void pickListLine(long row);
    int dw_productos_itemchanged(long row, const QString& column, const QString& data);
    void dw_ingreso_proveedor_editchanged(const QString& data);
    void dw_ingreso_proveedor_clicked(const QString& object);
    void pb_agregar_clicked();
    void pb_eliminar_clicked();
    void pb_guardar_clicked();   // w_modificacion_proveedores_guardar.cpp

    // The search box over each list; the one of idw_activa takes the typing.
    std::unique_ptr<app::SearchBox> searchProveedor_;
    std::unique_ptr<app::SearchBox> searchProductos_;
    // The supplier whose links the product list holds (0: not loaded).
    long long productosDe_ = 0;
};
