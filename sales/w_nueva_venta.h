#pragma once
// The sale window: a maximized sheet without a title on which a salesperson
// finds a customer and products through the search boxes, builds the lines
// of a sale in the lines grid and records it with "Guardar".
//
// Left: the customer search box over the customer list, the product search
// box over the product list and the line-entry form; right: the heading
// "Venta", the margin, the seller, the lines grid, the message, "Pagado",
// "Imprimir al Guardar" and the save button. The picture back to the
// launcher is hidden on a workstation whose role is "2", which also locks
// the price of the entry form.
//
// A sale is in progress while dw_items has lines; ii_cliente is the customer
// of those lines. The entry lives in w_nueva_venta.cpp, the recording of the
// sale and its delivery note (pb_2) in w_nueva_venta_guardar.cpp.

#include "runtime/core/decimal.h"
#include "runtime/ui/window.h"

#include <QString>
#include <memory>
#include <optional>

class QCheckBox;
class QFrame;

namespace rt {
class DataStore;
class DataWindow;
class Picture;
class PictureButton;
class SingleLineEdit;
class StaticText;
struct DbError;
} // namespace rt

namespace app {
class EntryReset;
class Save;
class SearchBox;
} // namespace app

class w_nueva_venta : public rt::Window {
    Q_OBJECT
public:
    w_nueva_venta();
    ~w_nueva_venta() override;

    // The controls, in the order the window creates them.
    rt::DataWindow* dw_vendedor;
    rt::StaticText* st_3;
    rt::SingleLineEdit* sle_mensaje;
    rt::Picture* p_menu;
    rt::StaticText* st_2;
    QCheckBox* cbx_pagado;
    rt::StaticText* st_1;
    rt::SingleLineEdit* sle_margen;
    QCheckBox* cbx_imprimir;
    rt::PictureButton* pb_2;
    rt::DataWindow* dw_items;
    rt::DataWindow* dw_ingreso_precio;
    rt::DataWindow* dw_ingreso_producto;
    rt::DataWindow* dw_cliente;
    rt::PictureButton* pb_1;
    rt::PictureButton* pb_productos;
    rt::DataWindow* dw_productos;
    rt::DataWindow* dw_ingreso_cliente;
    QFrame* ln_producto;
    QFrame* ln_favorito;

    // The customer of the lines on screen (0: none); the product list's
    // database-error handler found the connection closed and made a new one
    // (the failed read is made once more); the activation refresh is
    // reloading the customer list under a sale in progress.
    long long ii_cliente = 0;
    bool ib_error = false;
    bool ib_restaurar = false;

    // The margin field as a number: its text read with a decimal point (or
    // comma); a text that is not a number counts as 0.
    rt::Decimal wf_margen() const;

protected:
    void onOpen() override;
    void onActivate() override;

private:
    // --- entry (w_nueva_venta.cpp) ----------------------------------------------
    void dw_vendedor_constructor();
    void dw_ingreso_cliente_getfocus();
    long dw_cliente_ue_enter();
    void dw_cliente_constructor();
    int dw_cliente_rowfocuschanging(long currentRow, long newRow);
    void dw_cliente_rowfocuschanged(std::optional<long> currentRow);
    int dw_cliente_dberror(const rt::DbError& e);
    long dw_productos_ue_enter();
    void dw_productos_constructor();
    void dw_productos_rowfocuschanged(std::optional<long> currentRow);
    int dw_productos_itemerror(long row, const QString& column, const QString& data);
    int dw_productos_dberror(const rt::DbError& e);
    void pb_productos_clicked();
    void pb_1_clicked();
    long dw_ingreso_precio_ue_enter();
    int dw_ingreso_precio_buttonclicking(long row, const QString& button);
    void dw_ingreso_precio_ue_accion();
    int dw_ingreso_precio_ue_tecla(int key, int keyflags);
    void dw_items_buttonclicked(long row, const QString& button);
    void dw_items_clicked(long row);
    void sle_margen_modified();

    // Retrieves the product list for the customer of `row` of dw_cliente in
    // its present view (favourites: customer id and price list; all products:
    // the price list alone): once more after a lost connection; a list that
    // still cannot be read is empty and the form shows no product.
    void wf_cargar_productos(long row);
    bool wf_favoritos() const;
    // Writes quantity, price, cost and stock of product row `row` into the form.
    void wf_llenar_formulario(long row);
    // The window at rest for the next sale (after a save).
    void wf_reiniciar();

    // --- recording (w_nueva_venta_guardar.cpp) -------------------------------------
    struct Venta;
    void pb_2_clicked();
    bool wf_guardar_numero(app::Save& save, Venta& v);
    bool wf_guardar_inicio(app::Save& save, Venta& v);
    bool wf_guardar_renglones(app::Save& save, Venta& v);
    bool wf_guardar_comprobante(app::Save& save, Venta& v);
    bool wf_guardar_pago(app::Save& save, Venta& v);
    // The success path after the commit: the window at rest, the message
    // and the delivery note.
    void wf_terminar(const Venta& v);
    void wf_comprobante_pdf(const Venta& v);
    // A sale whose commit was sent but whose outcome could not be told: the
    // next "Guardar" first reads it back.
    std::shared_ptr<Venta> pendiente_;

    std::unique_ptr<app::SearchBox> searchCliente_;
    std::unique_ptr<app::SearchBox> searchProducto_;
    std::unique_ptr<app::EntryReset> reset_;
};

// The file name of a delivery note: the customer's name without the
// characters a file name cannot hold (\ / : * ? " < > |, NUL and control
// characters) followed by the voucher number and ".pdf".
QString deliveryNoteFileName(const QString& customer, long long voucher);
