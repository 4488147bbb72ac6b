/*
 * Builds a sheet of pictures with bold labels under them and lets a click on a picture switch to a
 * business window. The constructor creates the controls, hides some of them and then sets the
 * click handlers. When the sheet opens, one value from the database becomes the caption, and the
 * resize handler is called by hand afterwards, because the width of the caption's box depends on
 * its text.
 */
#include "w_menu.h"

#include "corrections/w_arreglo_costos.h"
#include "corrections/w_configuracion.h"
#include "customers/w_modificacion_cliente.h"
#include "import/w_importacion.h"
#include "prices/w_modificacion_precio.h"
#include "products/w_modificacion_productos.h"
#include "purchases/w_compra.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/layout.h"
#include "sales/w_nueva_venta.h"
#include "supplier_lists/w_productos_proveedor.h"
#include "suppliers/w_modificacion_proveedores.h"

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// The label box is 640 units wide and a picture's usual box 457, so the label starts half the
// difference, about 92 units, further left: for x 613 it runs from 521 to 1161 and the picture
// from 613 to 1070, both with their middle at about 841.
rt::StaticText* tileLabel(rt::Window* w, const char* name, const QString& text, int x, int y)
{
    auto* st = new rt::StaticText(w, QString::fromLatin1(name), text);
    st->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10, true));
    rt::setColors(st, kWhite, kBlack);
    st->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Centred under its picture, with room for the whole text.
    rt::Window::place(st, x - 92, y, 640, 72);
    return st;
}

rt::Picture* tilePicture(rt::Window* w, const char* name, const QString& file, int x, int y, int height,
                         bool ownSize = false)
{
    auto* p = new rt::Picture(w, QString::fromLatin1(name), file, ownSize);
    if (ownSize) rt::Window::place(p, x, y);
    else rt::Window::place(p, x, y, 457, height);
    return p;
}

// The switch from the launcher to a business window.
template <class W>
void opens(w_menu* launcher, rt::Picture* tile)
{
    // W is constructed inside the handler, so building the menu creates no business window and
    // each click makes a new one.
    tile->clicked = [launcher] { rt::switchSheet(launcher, new W); };
}

} // namespace

w_menu::w_menu() : rt::Window(QStringLiteral("w_menu"))
{
    setWindowTitle(QStringLiteral("Menú"));
    setDesignSize(3890, 1880);
    rt::setColors(this, kWhite, kBlack);

    // The controls in their order of creation.
    st_base = new rt::StaticText(this, QStringLiteral("st_base"), QStringLiteral("none"));
    st_base->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10));
    rt::setColors(st_base, QColor(0, 255, 255), kBlack);
    // As designed the box ends at 3579 + 402 = 3981 units, past the sheet's 3890; onResize brings
    // it inside.
    place(st_base, 3579, 96, 402, 64);
    // Pictures and labels are placed separately, so moving one means moving the other. A label's y
    // lies just below its picture: 220 + 400 = 620 gives 624 in the top row, 744 + 376 = 1120
    // gives 1132 in the second.
    st_12 = tileLabel(this, "st_12", QStringLiteral("Correcciones"), 2725, 1132);
    p_8 = tilePicture(this, "p_8", QStringLiteral("configuracion.png"), 2725, 744, 376);
    st_11 = tileLabel(this, "st_11", QStringLiteral("Prod. Proveedor"), 2725, 624);
    p_7 = tilePicture(this, "p_7", QStringLiteral("productos_proveedores.png"), 2725, 220, 400);
    st_10 = tileLabel(this, "st_10", QStringLiteral("Proveedores"), 2002, 1132);
    p_6 = tilePicture(this, "p_6", QStringLiteral("proveedores.png"), 2002, 744, 376);
    p_5 = tilePicture(this, "p_5", QStringLiteral("cambio_precio.png"), 2021, 220, 400);
    st_9 = tileLabel(this, "st_9", QStringLiteral("Cambio de Precios"), 2021, 624);
    st_8 = new rt::StaticText(this, QStringLiteral("st_8"), QStringLiteral("Corrección costos"));
    st_8->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10));
    place(st_8, 2021, 1400, 457, 64);
    st_7 = tileLabel(this, "st_7", QStringLiteral("Clientes"), 613, 1132);
    p_4 = tilePicture(this, "p_4", QStringLiteral("clientes.jpg"), 613, 744, 376);
    st_6 = tileLabel(this, "st_6", QStringLiteral("Productos"), 1317, 1132);
    st_5 = tileLabel(this, "st_5", QStringLiteral("Importar"), 613, 1800);
    p_3 = tilePicture(this, "p_3", QStringLiteral("productos.png"), 1317, 744, 376);
    st_4 = tileLabel(this, "st_4", QStringLiteral("Importar"), 613, 1700);
    p_2 = tilePicture(this, "p_2", QStringLiteral("importar.jpg"), 613, 1300, 376);
    st_3 = tileLabel(this, "st_3", QStringLiteral("Pedidos Nuevos"), 1317, 1700);
    st_2 = tileLabel(this, "st_2", QStringLiteral("Cargar Compra"), 613, 624);
    st_1 = tileLabel(this, "st_1", QStringLiteral("Nueva Venta"), 1317, 624);
    p_1 = tilePicture(this, "p_1", QStringLiteral("pedidos.JPG"), 1317, 1300, 376);
    p_compra = tilePicture(this, "p_compra", QStringLiteral("compra.jpg"), 613, 220, 400);
    p_nueva_venta = tilePicture(this, "p_nueva_venta", QStringLiteral("venta.jpg"), 1317, 220, 400, true);

    // Defined invisible, and nothing shows them.
    for (QWidget* hidden : {static_cast<QWidget*>(p_1), static_cast<QWidget*>(p_2), static_cast<QWidget*>(st_3),
                            static_cast<QWidget*>(st_4), static_cast<QWidget*>(st_5), static_cast<QWidget*>(st_8)})
        hidden->setVisible(false);

    // The handlers come after the creation because opens writes into the picture it is given, and
    // the members have no initial value in the class.
    opens<w_compra>(this, p_compra);
    opens<w_nueva_venta>(this, p_nueva_venta);
    opens<w_modificacion_precio>(this, p_5);
    opens<w_productos_proveedor>(this, p_7);
    opens<w_modificacion_cliente>(this, p_4);
    opens<w_modificacion_productos>(this, p_3);
    opens<w_modificacion_proveedores>(this, p_6);
    opens<w_configuracion>(this, p_8);
    opens<w_importacion>(this, p_2);
    st_8->clicked = [this] { rt::switchSheet(this, new w_arreglo_costos); };
}

// Neither argument is used: the sheet's own width() is read, in pixels, which is why onOpen can
// pass zeros.
void w_menu::onResize(int, int)
{
    // The caption stands in the top-right corner, whole: as wide as its
    // text when that is longer than its box, and inside the sheet.
    const int designX = rt::unitsToPixelsX(3579);
    const int w = qMax(rt::unitsToPixelsX(402), st_base->fontMetrics().horizontalAdvance(st_base->text()) + 4);
    // For example, in pixels, with a design position of 700 and a box of 150: a sheet 800 wide
    // puts the box at 800 - 150 - 4 = 646, while one 1000 wide leaves it at 700.
    st_base->setGeometry(qMin(designX, width() - w - 4), rt::unitsToPixelsY(96), w, rt::unitsToPixelsY(64));
}

void w_menu::onOpen()
{
    // The caption: row 2 of parametros; empty when it is missing or cannot
    // be read. Nothing is tested or reported.
    QString ls_caption;
    QList<rt::Value> row;
    if (rt::sqlca().selectInto(QStringLiteral("SELECT valor from parametros where parametro =2 "), {}, &row) == 0
        && !row.isEmpty())
        ls_caption = row.constFirst().toString();
    // An empty text is set too, so that the constructor's "none" does not stay on screen.
    st_base->setText(ls_caption);
    onResize(0, 0);
}
