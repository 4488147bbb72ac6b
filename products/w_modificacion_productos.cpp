#include "w_modificacion_productos.h"

#include "app/menupicture.h"

w_modificacion_productos::w_modificacion_productos() : rt::Window(QStringLiteral("w_modificacion_productos"))
{
    setWindowTitle(QStringLiteral("Importar Archivos"));
    p_menu = createMenuPicture(this, 69, 56);
}
