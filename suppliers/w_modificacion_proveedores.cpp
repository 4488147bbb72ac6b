#include "w_modificacion_proveedores.h"

#include "app/menupicture.h"

w_modificacion_proveedores::w_modificacion_proveedores() : rt::Window(QStringLiteral("w_modificacion_proveedores"))
{
    setWindowTitle(QStringLiteral("Importar Archivos"));
    p_menu = createMenuPicture(this, 69, 56);
}
