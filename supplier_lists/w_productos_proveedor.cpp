#include "w_productos_proveedor.h"

#include "app/menupicture.h"

w_productos_proveedor::w_productos_proveedor() : rt::Window(QStringLiteral("w_productos_proveedor"))
{
    setWindowTitle(QStringLiteral("Lista de productos de proveedores"));
    p_menu = createMenuPicture(this, 69, 56);
}
