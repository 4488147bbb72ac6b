#pragma once
// The suppliers' price lists: a maximized sheet with the grid of every
// supplier's active list lines (one row per line and linked product, by
// description), a filter header over it (description text, supplier,
// "Sólo Nuevos"), the product link of a line (F1 or the row's "..." button
// open the product pick list), the delete mark, the spreadsheet import of
// one supplier's price list ("Excel") with the price changes it implies for
// the supplier's linked products, and the save ("Guardar") of either the
// import or the manual edits, in one transaction.
//
// Row highlight: a plain click, and every change of the current row, leave
// only that row highlighted (a click outside the rows highlights them all);
// while Control is held in the grid a click adds a row or removes it, while
// Shift is held a click highlights from the first highlighted row down to
// the clicked one; a click with a modifier on a highlighted row removes its
// highlight. Nothing reads the highlight.

#include "runtime/core/value.h"
#include "runtime/ui/window.h"

namespace rt {
class DataWindow;
class Picture;
class PictureButton;
} // namespace rt

class w_productos_proveedor : public rt::Window {
    Q_OBJECT
public:
    w_productos_proveedor();

    // The controls, in the order the window creates them.
    rt::DataWindow* dw_cambios;            // the price changes of an import, never shown
    rt::PictureButton* pb_excel;
    rt::PictureButton* pb_eliminar;
    rt::PictureButton* pb_guardar;
    rt::DataWindow* dw_ingreso_productos;  // the filter header
    rt::Picture* p_menu;
    rt::DataWindow* dw_productos;          // the grid of list lines

    // The grid holds an unsaved spreadsheet import (the save stores it).
    bool ib_excel = false;
    // The supplier the import was made for; the save of the import uses it,
    // whatever the header shows by then.
    qint64 il_proveedor_excel = 0;
    // The modifier held in the grid: 0 none, 1 Control, 2 Shift.
    int ii_tecla = 0;

    // The highlight of a click made with a modifier held.
    void wf_seleccionar(long al_fila);

    // The filter expression of the header's three inputs: the description
    // text (empty for none), the supplier id as text (empty for none) and
    // whether "Sólo Nuevos" is ticked.
    static QString filterFor(const QString& text, const QString& proveedor, bool nuevos);

protected:
    void onOpen() override;
    void onResize(int widthUnits, int heightUnits) override;

private:
    // The grid's handlers.
    int dw_productos_ue_tecla(int key);
    int dw_productos_ue_keyup(int key);
    void dw_productos_clicked(long row);
    void dw_productos_rowfocuschanged(long row);
    // Writes the product chosen in the product pick list into a row.
    void linkProduct(long row);
    // The filter header's handlers.
    void dw_ingreso_productos_ue_tecla();
    void dw_ingreso_productos_clicked(const QString& object);
    void dw_ingreso_productos_editchanged(long row, const QString& column, const QString& data);
    int dw_ingreso_productos_itemchanged(long row, const QString& column, const QString& data);
    void clearHeader();
    void applyFilter(const QString& filter, bool sort);
    QString headerSupplierText(long row) const;
    void pb_eliminar_clicked();
    // The spreadsheet import of the header's supplier (w_productos_proveedor_excel.cpp).
    void pb_excel_clicked();
    // The save of the import or of the manual edits (w_productos_proveedor_guardar.cpp).
    void pb_guardar_clicked();
    // The grid and its product drop-down read again (after a save, or after
    // a commit whose answer was lost).
    void reloadGrid();
};
