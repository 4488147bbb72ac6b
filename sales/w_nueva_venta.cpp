#include "w_nueva_venta.h"

#include "app/globals.h"
#include "app/w_menu.h"
#include "runtime/ui/controls.h"

w_nueva_venta::w_nueva_venta() : rt::Window(QStringLiteral("w_nueva_venta"))
{
    setDesignSize(3570, 1720);
    rt::setColors(this, QColor(255, 255, 255), QColor(0, 0, 0));
    p_menu = createMenuPicture(this, 69, 24);
}

void w_nueva_venta::onOpen()
{
    // A workstation whose role is "2" stays on the sale window.
    p_menu->setVisible(gs_tipo != QLatin1String("2"));
}
