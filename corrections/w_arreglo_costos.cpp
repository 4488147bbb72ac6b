#include "w_arreglo_costos.h"

#include "app/menupicture.h"

w_arreglo_costos::w_arreglo_costos() : rt::Window(QStringLiteral("w_arreglo_costos"))
{
    setWindowTitle(QStringLiteral("Arreglo Costo"));
    p_menu = createMenuPicture(this, 69, 56);
}
