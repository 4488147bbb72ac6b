/*
 * Builds the frame with its menu and registers the function that makes a launcher; on opening it
 * sets the frame's final size and place, then opens the first sheet.
 */
#include "w_principal.h"

#include "app/globals.h"
#include "app/menupicture.h"
#include "shell/m_menu_general.h"
#include "shell/w_menu.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/window.h"
#include "sales/w_nueva_venta.h"

#include <QIcon>

w_principal::w_principal() : rt::Frame(QStringLiteral("w_principal"))
{
    setWindowTitle(QStringLiteral("Molvek"));
    setWindowIcon(QIcon(rt::loadPicture(QStringLiteral("icono.ico"))));
    app::setLauncher([] { return new w_menu; });
    menu = new m_menu_general(this);
    setMenuBar(menu);
    rt::setColors(this, QColor(), rt::rgbColor(12632256));
    // Designed at y 0 and 3717 wide; the open handler sets the rest.
    move(x(), 0);
    resize(rt::unitsToPixelsX(3717), height());
}

void w_principal::onOpen()
{
    resize(width(), rt::unitsToPixelsY(1860));
    move(rt::unitsToPixelsX(2553), y());
    // gs_tipo must be set before the frame opens; left empty, it leads to the sale window.
    if (gs_tipo == QLatin1String("1")) rt::openSheet(new w_menu);
    else rt::openSheet(new w_nueva_venta);
}
