#include "w_buscar_producto_proveedor.h"

#include "runtime/ui/window.h"

#include <cmath>

w_buscar_producto_proveedor::w_buscar_producto_proveedor()
    : PickList({QStringLiteral("w_buscar_producto_proveedor"), QStringLiteral("Búsqueda de productos del proveedor"),
                QStringLiteral("d_productos_lista_proveedor_buscar"), 2551, 736, 690, 2327})
{
}

qint32 w_buscar_producto_proveedor::pick(qint64 idProveedor, QWidget* parent)
{
    const double result = rt::openWithParm(new w_buscar_producto_proveedor, double(idProveedor), parent);
    return result > 0 ? qint32(result) : 0;
}

void w_buscar_producto_proveedor::onOpen()
{
    // The supplier id is taken whole (no narrowing to a short number).
    const double parm = rt::message().doubleParm;
    const rt::Value proveedor = std::isfinite(parm) ? rt::Value(qint64(std::floor(parm))) : rt::Value();
    // A failed first read: the connection is closed and opened afresh, then
    // the list is read once more.
    load({proveedor}, true);
}
