#include "w_importacion.h"

#include "app/menupicture.h"

w_importacion::w_importacion() : rt::Window(QStringLiteral("w_importacion"))
{
    setWindowTitle(QStringLiteral("Importar Archivos"));
    p_menu = createMenuPicture(this, 69, 56);
}
