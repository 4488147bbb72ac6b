#pragma once
// The purchase window: the user picks a supplier in dw_cliente (filtered by
// the search box dw_ingreso_cliente), picks that supplier's products in
// dw_productos (filtered by dw_ingreso_producto), enters quantity, price,
// discount and the box flag in the one-row form dw_ingreso_precio and adds
// the line to dw_items, where lines of the same product merge. The lines can
// also come from a pending supplier order (pb_buscar, the dialog
// w_busq_pedidos) or from a spreadsheet of codes, quantities and prices
// (pb_excel). "Guardar" (pb_2) records the purchase in one transaction.
//
// A purchase is in progress while dw_items has lines; its supplier is
// ii_cliente. Changing the supplier then asks whether the purchase may be
// dropped; the window's own refreshes (activation, reconnection) put the
// supplier of the lines back in place without asking.

#include "runtime/core/value.h"
#include "runtime/ui/window.h"

#include <QString>
#include <memory>
#include <optional>

class QCheckBox;

namespace rt {
class DataWindow;
class Picture;
class PictureButton;
class StaticText;
struct DbError;
} // namespace rt

namespace app {
class EntryReset;
class SearchBox;
namespace posting {
struct VoucherRecord;
}
} // namespace app

class w_compra : public rt::Window {
    Q_OBJECT
public:
    w_compra();
    ~w_compra() override;

    // The controls, in the order the window creates them.
    rt::PictureButton* pb_excel;
    rt::PictureButton* pb_buscar;
    rt::Picture* p_menu;
    rt::StaticText* st_2;
    QCheckBox* cbx_pagado;
    rt::PictureButton* pb_2;
    rt::DataWindow* dw_items;
    rt::DataWindow* dw_ingreso_precio;
    rt::DataWindow* dw_ingreso_producto;
    rt::DataWindow* dw_cliente;
    rt::DataWindow* dw_productos;
    rt::DataWindow* dw_ingreso_cliente;

    // The dw_items row on which the last drag of a line started.
    long ll_fila_inicial = 0;
    // The supplier of the purchase (proveedor.ID); 0 for none.
    long long ii_cliente = 0;
    // The product list's database-error handler found the connection closed
    // and made a new one: the read that failed is made once more.
    bool ib_error = false;
    // Set while the window itself puts the supplier of the lines back in
    // place (activation): that move asks nothing and is never refused.
    bool ib_restaurar = false;

    // Recomputes the form's discounted price, cost and total.
    void wf_precios();
    // Adds the product of the form to the lines (Enter, "Añadir").
    void ue_accion();

    // Raised each time the window becomes the active sheet (public so that
    // a refresh can be asked for).
    void onActivate() override;

protected:
    void onOpen() override;

private:
    // --- supplier list and its search box ---
    long dw_cliente_ue_enter();
    int dw_cliente_rowfocuschanging(long currentRow, long newRow);
    void dw_cliente_rowfocuschanged(std::optional<long> currentRow);
    int dw_cliente_dberror(const rt::DbError& e);
    void dw_ingreso_cliente_getfocus();

    // --- product list and its search box ---
    long dw_productos_ue_enter();
    void dw_productos_rowfocuschanged(std::optional<long> currentRow);
    int dw_productos_dberror(const rt::DbError& e);

    // --- lines grid ---
    void dw_items_buttonclicked(long row, long actionReturn, const QString& button);
    int dw_items_itemchanged(long row, const QString& column, const QString& data);
    void dw_items_clicked(int x, int y, long row, const QString& object);
    void dw_items_dragdrop(rt::DataWindow* source, long row, const QString& object);
    void dw_items_rowfocuschanged(std::optional<long> currentRow);

    // --- line-entry form ---
    long dw_ingreso_precio_ue_enter();
    int dw_ingreso_precio_ue_tecla(int key, int keyflags);
    int dw_ingreso_precio_buttonclicking(long row, const QString& button);
    void dw_ingreso_precio_editchanged(long row, const QString& column, const QString& data);
    int dw_ingreso_precio_itemerror(long row, const QString& column, const QString& data);
    int dw_ingreso_precio_itemchanged(long row, const QString& column, const QString& data);

    // --- buttons ---
    void pb_buscar_clicked();    // copy of a pending order (w_compra_pedido.cpp)
    void pb_excel_clicked();     // lines from a spreadsheet (w_compra_planilla.cpp)
    void pb_2_clicked();         // the purchase recording (w_compra_guardar.cpp)

    // The document-in-progress question; Yes drops the lines.
    bool confirmDropLines();
    // Reads the products of the supplier ii_cliente: once more after a lost
    // connection; a list that still cannot be read is empty and the form
    // shows no product.
    void readSupplierProducts();
    // Writes the figures of product row `r` into the form.
    void fillFormFromProduct(long r);
    // The window at rest for the next purchase (after a save): no lines,
    // empty boxes and form, the suppliers and their products read once,
    // the form filled.
    void resetAfterSave();
    void clearProductFromForm();
    // Both lists bound to sqlca again and the suppliers read again (with
    // the products of the first one), after a reconnection without lines.
    void reloadSuppliers();
    // Before lines are added to an empty grid: the supplier of the new
    // lines is the current one of the supplier list.
    void takeSupplierForLines();
    // The supplier the purchase is booked to: that of the lines, or, with
    // no lines, the supplier list's current row; 0 for none.
    long long purchaseSupplier() const;
    // Merges `units` of a product at unit cost `unitCost` (before the
    // discount) and `discounted` (after it) into every line of that product;
    // false when no line holds it.
    // Whether the line the entry makes (or the lines of the product it adds
    // to) still fits what a line stores.
    bool lineFits(long long product, long long units, const rt::Decimal& discounted) const;
    bool mergeIntoLines(long long product, long long units, const rt::Decimal& unitCost,
                        const rt::Decimal& discounted);
    // The same merge into the given lines (rows of dw_items that hold the
    // product), for callers that know them already.
    void mergeIntoRows(const std::vector<long>& rows, long long units, const rt::Decimal& unitCost,
                       const rt::Decimal& discounted);
    // Appends a new line; returns its row.
    long appendLine(long long product, const QString& description, long long units, const rt::Decimal& unitCost,
                    const rt::Decimal& discounted, const rt::Decimal& discount, const rt::Value& stock,
                    const rt::Value& unitsPerBox);

    // A purchase whose commit was sent but whose outcome could not be told:
    // the next "Guardar" first reads it back (w_compra_guardar.cpp).
    std::shared_ptr<app::posting::VoucherRecord> pendiente_;

    std::unique_ptr<app::SearchBox> searchCliente_;
    std::unique_ptr<app::SearchBox> searchProducto_;
    std::unique_ptr<app::EntryReset> reset_;
};
