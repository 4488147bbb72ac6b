#include "w_buscar_producto.h"

#include "runtime/ui/window.h"

w_buscar_producto::w_buscar_producto()
    : PickList({QStringLiteral("w_buscar_producto"), QStringLiteral("Búsqueda de productos"),
                QStringLiteral("d_productos_buscar"), 1394, 119, 91, 1115})
{
}

qint32 w_buscar_producto::pick(QWidget* parent)
{
    const double result = rt::openWithParm(new w_buscar_producto, 0, parent);
    return result > 0 ? qint32(result) : 0;
}

void w_buscar_producto::onOpen()
{
    // A failed first read: a fresh connection and one more read.
    load({}, false);
}
