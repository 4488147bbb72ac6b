#include "w_compra.h"

#include "app/w_menu.h"

w_compra::w_compra() : rt::Window(QStringLiteral("w_compra"))
{
    setWindowTitle(QStringLiteral("Compra"));
    p_menu = createMenuPicture(this, 27, 56);
}
