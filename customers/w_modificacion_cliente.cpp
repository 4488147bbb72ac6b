#include "w_modificacion_cliente.h"

#include "app/menupicture.h"

w_modificacion_cliente::w_modificacion_cliente() : rt::Window(QStringLiteral("w_modificacion_cliente"))
{
    setWindowTitle(QStringLiteral("Datos Clientes"));
    p_menu = createMenuPicture(this, 69, 56);
}
