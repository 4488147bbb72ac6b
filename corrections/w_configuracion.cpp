#include "w_configuracion.h"

#include "app/menupicture.h"

w_configuracion::w_configuracion() : rt::Window(QStringLiteral("w_configuracion"))
{
    setWindowTitle(QStringLiteral("Untitled"));
    p_menu = createMenuPicture(this, 69, 24);
}
