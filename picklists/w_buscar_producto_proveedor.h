#pragma once
// The pick list of suppliers' price-list lines ("Búsqueda de productos del
// proveedor"): the active lines (ESTADO 1) of one supplier, or of every
// supplier, by description; the user narrows them by typing and accepts one.
//
// How a caller uses it:
//
//   const qint32 linea = w_buscar_producto_proveedor::pick(idProveedor);
//   if (linea > 0) grid->setItem(row, "id_prod_proveedor", linea);
//
// idProveedor: the supplier whose lines are listed, 0 for the lines of every
// supplier (a negative id lists none); the whole id is used, however large.
// The result: the productosdelproveedor.ID of the accepted line, 0 when the
// user cancelled, closed the dialog or accepted with no line shown. The call
// returns when the dialog has closed; the dialog writes nothing.
//
// Opening it by hand is the same: rt::openWithParm(new
// w_buscar_producto_proveedor, idProveedor) gives back the same number.

#include "picklists/picklist.h"

class w_buscar_producto_proveedor : public picklists::PickList {
    Q_OBJECT
public:
    w_buscar_producto_proveedor();

    // Opens the dialog over parent (the active window when nullptr) for a
    // supplier (0 = every supplier) and returns the chosen line's id, or 0.
    static qint32 pick(qint64 idProveedor, QWidget* parent = nullptr);

protected:
    void onOpen() override;
};
