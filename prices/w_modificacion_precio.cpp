#include "w_modificacion_precio.h"

#include "app/menupicture.h"

w_modificacion_precio::w_modificacion_precio() : rt::Window(QStringLiteral("w_modificacion_precio"))
{
    setWindowTitle(QStringLiteral("Untitled"));
    p_menu = createMenuPicture(this, 69, 24);
}
