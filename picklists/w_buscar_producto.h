#pragma once
// The product pick list ("Búsqueda de productos"): the active products
// (ESTADO 1) by description; the user narrows them by typing and accepts one.
//
//   const qint32 producto = w_buscar_producto::pick();
//   if (producto > 0) ...
//
// The result is the producto.ID of the accepted row, 0 when the user
// cancelled, closed the dialog or accepted with no row shown. The call
// returns when the dialog has closed; the dialog writes nothing.

#include "picklists/picklist.h"

class w_buscar_producto : public picklists::PickList {
    Q_OBJECT
public:
    w_buscar_producto();

    // Opens the dialog over parent (the active window when nullptr) and
    // returns the chosen product's id, or 0.
    static qint32 pick(QWidget* parent = nullptr);

protected:
    void onOpen() override;
};
