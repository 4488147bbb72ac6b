#pragma once
// The price-change window. On its left the product list dw_productos
// (filtered by the search box dw_ingreso_producto) feeds the cost-entry form
// dw_ingreso_precio: a new cost typed there becomes a pending change row of
// the change list dw_cambios, with the four list prices derived from the
// product's own percentages. At the top left the supplier list dw_proveedor
// (filtered by dw_ingreso_proveedor) gives the supplier whose price sheet
// "Excel" reads into change rows. The change list shows either the pending
// changes, each with its apply tick, or the changes applied in the last
// year ("Sin Notificar" / "Ver Cambios"); its filter box narrows it by
// product and, in the applied view, by month.
//
// "Guardar" files the rows added in the window as pending changes (and,
// after imports, the load totals of each imported supplier); "Notificar"
// files them too, closes the changes its list holds that are still pending
// and applies the ticked ones among them to their products, the newest
// change of a product winning. A row, once filed, carries the id the database gave
// it and is never filed again. Rows the filter box hides are counted, filed,
// applied and closed like the shown ones.

#include "app/pricechange.h"
#include "runtime/core/value.h"
#include "runtime/ui/window.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace rt {
class DataWindow;
class Picture;
class PictureButton;
struct DbError;
} // namespace rt

namespace app {
class Save;
class SearchBox;
}

class w_modificacion_precio : public rt::Window {
    Q_OBJECT
public:
    w_modificacion_precio();
    ~w_modificacion_precio() override;

    // The controls, in the order the window creates them.
    rt::DataWindow* dw_ingreso_proveedor;
    rt::PictureButton* pb_excel;
    rt::DataWindow* dw_proveedor;
    rt::DataWindow* dw_precios;
    rt::PictureButton* pb_guardar;
    rt::PictureButton* pb_4;
    rt::PictureButton* pb_2;
    rt::DataWindow* dw_productos_cambio;
    rt::PictureButton* pb_notificar;
    rt::DataWindow* dw_cambios;
    rt::DataWindow* dw_ingreso_precio;
    rt::Picture* p_menu;
    rt::DataWindow* dw_productos;
    rt::DataWindow* dw_ingreso_producto;
    QWidget* ln_notificar;
    QWidget* ln_cambios;

    // The spreadsheet imports since the last "Guardar" that stored their
    // load totals: one per supplier, the last import of a supplier counting
    // for it.
    app::pricechange::Loads loads;
    // The counters of the last import.
    long long ii_cant_productos = 0;    // change rows the import added
    long long ii_cant_nuevos = 0;       // new products: none in this window
    long long il_cambios_totales = 0;   // sheet rows the import visited

    // The cost entry: the form's new cost becomes a change row (Enter, "OK").
    void ue_accion();
    // The layout for a new window height in layout units (the resize).
    void wf_layout(int newheight);
    // Whether the change list shows the applied changes.
    bool appliedView() const;

protected:
    void onOpen() override;
    void onResize(int widthUnits, int heightUnits) override;

private:
    // --- product side ---
    void copyProductToForm(long row);
    void clearForm();
    long dw_productos_ue_enter();
    void dw_productos_rowfocuschanged(std::optional<long> currentRow);
    int dw_ingreso_producto_ue_tecla(int key, int keyflags);
    void dw_ingreso_producto_editchanged(long row, const QString& column, const QString& data);
    int dw_ingreso_precio_ue_tecla(int key, int keyflags);
    int dw_ingreso_precio_itemchanged(long row, const QString& column, const QString& data);
    // The product the cost-entry form holds, as stored.
    app::pricechange::Product formProduct();
    void selectFormText();
    // The description of every product, by id.
    QHash<long long, QString> productDescriptions();

    // --- change list, its views and its filter box ---
    void highlightCambios(long row);
    void tickEveryRow();
    void pb_4_clicked();
    void pb_2_clicked();
    void dw_cambios_buttonclicked(long row, long actionReturn, const QString& button);
    int dw_productos_cambio_ue_tecla(int key, int keyflags);
    void dw_productos_cambio_editchanged(long row, const QString& column, const QString& data);
    int dw_productos_cambio_itemchanged(long row, const QString& column, const QString& data);
    void dw_productos_cambio_clicked(int x, int y, long row, const QString& object);
    void applyCambiosFilter(const QString& filter);
    // The pending view again (the list read anew and ticked, the form shown).
    void showPendingView();

    // --- saving and applying (w_modificacion_precio_guardar.cpp) ---
    void pb_guardar_clicked();
    void pb_notificar_clicked();
    // The tested commit of a save. A commit whose reply was lost leaves the
    // outcome unknown: the window then shows again what is stored before
    // the message.
    bool commitSave(app::Save& save);
    // Every entry form and search box holds exactly one row.
    void oneRowEach();

    // --- supplier list and the price-sheet import (w_modificacion_precio_planilla.cpp) ---
    long dw_proveedor_ue_enter();
    void pb_excel_clicked();

    // Geometry of the controls that the views and the layout move, in layout units.
    struct Box {
        int x, y, width, height;
    };
    void setBox(QWidget* control, Box& box);
    Box cambiosBox_{1376, 140, 2272, 1352};
    Box filtroBox_{2455, 0, 1097, 152};
    Box guardarBox_{2464, 1492, 448, 128};
    Box notificarBox_{2944, 1492, 448, 128};

    std::unique_ptr<app::SearchBox> searchProducto_;
    std::unique_ptr<app::SearchBox> searchProveedor_;
};
