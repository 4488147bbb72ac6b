// Draws the program's pictures into resources/pictures/ (simple pictograms
// of the project's own). Run scripts/draw_pictures.sh after changing it.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// main sets this before the first save, which reads it to build the path of each picture.
QString outDir;

// A tile: a rounded square of the given colour with the pictogram in white.
void save(const QString& name, int w, int h, const QColor& back, const std::function<void(QPainter&)>& draw,
          bool rounded = true)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // PNG and ICO keep transparent corners outside the rounded tile; JPEG holds no alpha, so its
    // corners start out black. The suffix test is case sensitive.
    img.fill(name.endsWith(".png") || name.endsWith(".ico") ? Qt::transparent : Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // An invalid colour, such as the QColor() given for lupa.png, leaves out the tile and keeps
    // only the pictogram.
    if (back.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        if (rounded) p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), w * 0.12, h * 0.12);
        else p.drawRect(0, 0, w, h);
    }
    // Must follow the tile, which is measured in pixels. Pen widths scale too: the 14-wide tick of
    // the 32-pixel boton.png comes out about 4.5 pixels thick.
    p.scale(w / 100.0, h / 100.0);   // every pictogram is drawn on a 100 × 100 grid
    draw(p);
    p.end();
    const QString path = outDir + "/" + name;
    // Lowering the case here lets pedidos.JPG be written as a JPEG; a name with neither suffix
    // becomes a PNG.
    const char* fmt = name.endsWith(".ico") ? "ICO" : (name.toLower().endsWith(".jpg") ? "JPG" : "PNG");
    // Quality 85 applies to JPEG alone, -1 being Qt's default. A failed write is reported on
    // stderr and the remaining pictures are still drawn.
    if (!img.save(path, fmt, fmt[0] == 'J' ? 85 : -1)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Widths are in grid units. The round caps lengthen a line by half its width at both ends, which
// several pictograms use to close small gaps.
QPen pen(qreal width, const QColor& c = Qt::white)
{
    QPen p(c, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// The lid line lies at 30% of the height and the seam runs from the top edge down to it: for the
// icon, top 28 and height 50 put the lid at y = 43. Pen and brush stay changed on return.
void box(QPainter& p, QRectF r, const QColor& fill)
{
    p.setPen(pen(3, QColor(60, 40, 20)));
    p.setBrush(fill);
    p.drawRect(r);
    p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.3), QPointF(r.right(), r.top() + r.height() * 0.3));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.top() + r.height() * 0.3));
}

// The point (x, y) is the centre of the head and s scales the whole figure. Qt counts angles in
// sixteenths of a degree, so 180 * 16 keeps the upper half of the ellipse as shoulders, with a
// flat base at y + 32 * s.
void person(QPainter& p, qreal x, qreal y, qreal s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(x, y), 9 * s, 9 * s);
    p.drawChord(QRectF(x - 17 * s, y + 12 * s, 34 * s, 40 * s), 0, 180 * 16);
}

// Ten corners, 36 degrees apart, alternate between the full radius and 45% of it. The first is at
// -90 degrees, which is the top because y grows downwards: centre (50, 52) and radius 40 give (50,
// 12), with inner corners at radius 18.
void star(QPainter& p, QPointF c, qreal r, const QColor& fill)
{
    QPolygonF poly;
    for (int i = 0; i < 10; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const qreal rr = i % 2 ? r * 0.45 : r;
        poly << QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
    }
    p.setPen(pen(3, QColor(120, 80, 0)));
    p.setBrush(fill);
    p.drawPolygon(poly);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QGuiApplication is built, since the platform is chosen there; offscreen
    // lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The default folder is relative to the working directory.
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/pictures");
    QDir().mkpath(outDir);

    // The program's icon: a crate on a teal square.
    save("icono.ico", 32, 32, QColor(0, 120, 130), [](QPainter& p) { box(p, QRectF(22, 28, 56, 50), QColor(230, 180, 90)); });

    // Back to the launcher: four small squares (the launcher's tiles).
    save("menu.png", 26, 26, QColor(40, 90, 170), [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Squares of 27 at a step of 33 leave gaps of 6 and span 20 to 80, so the group is
        // centred.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) p.drawRoundedRect(QRectF(20 + i * 33, 20 + j * 33, 27, 27), 5, 5);
    });

    // Launcher tiles, 100 × 100 pixels.
    save("compra.jpg", 100, 100, QColor(30, 110, 60), [](QPainter& p) {   // a delivery truck
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(12, 32, 46, 32));
        p.drawPolygon(QPolygonF({QPointF(60, 42), QPointF(78, 42), QPointF(88, 54), QPointF(88, 64), QPointF(60, 64)}));
        // The cab window is painted in the tile's colour to look cut out. This literal repeats the
        // one passed to save, so both must change together.
        p.setBrush(QColor(30, 110, 60));
        p.drawRect(QRectF(66, 46, 10, 8));
        p.setBrush(Qt::white);
        p.setPen(pen(4, QColor(30, 110, 60)));
        p.drawEllipse(QPointF(28, 68), 8, 8);
        p.drawEllipse(QPointF(74, 68), 8, 8);
    });
    save("venta.jpg", 100, 100, QColor(190, 60, 40), [](QPainter& p) {   // a shopping bag
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(22, 36, 56, 46), 6, 6);
        p.setPen(pen(5));
        p.setBrush(Qt::NoBrush);
        // The upper half of the ellipse ends at y = 35; the pen's round caps carry it into the
        // bag, whose top is at 36.
        p.drawArc(QRectF(36, 20, 28, 30), 0, 180 * 16);
        p.setPen(pen(5, QColor(190, 60, 40)));
        p.drawLine(QPointF(42, 58), QPointF(58, 58));
    });
    save("cambio_precio.png", 100, 100, QColor(200, 140, 20), [](QPainter& p) {   // a tag with arrows
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(14, 40), QPointF(30, 24), QPointF(60, 24), QPointF(60, 56), QPointF(30, 56)}));
        p.setBrush(QColor(200, 140, 20));
        p.drawEllipse(QPointF(27, 40), 4, 4);
        p.setPen(pen(6));
        // The two shafts stop 4 units apart, but caps of 3 at each end join them into one
        // double-headed arrow.
        p.drawLine(QPointF(76, 22), QPointF(76, 50));
        p.drawLine(QPointF(68, 30), QPointF(76, 22));
        p.drawLine(QPointF(84, 30), QPointF(76, 22));
        p.drawLine(QPointF(76, 54), QPointF(76, 82));
        p.drawLine(QPointF(68, 74), QPointF(76, 82));
        p.drawLine(QPointF(84, 74), QPointF(76, 82));
    });
    save("productos_proveedores.png", 100, 100, QColor(110, 60, 150), [](QPainter& p) {   // a list beside a crate
        p.setPen(pen(6));
        for (int i = 0; i < 4; ++i) p.drawLine(QPointF(14, 24 + i * 14), QPointF(46, 24 + i * 14));
        box(p, QRectF(54, 40, 34, 36), QColor(230, 180, 90));
    });
    save("clientes.jpg", 100, 100, QColor(30, 120, 170), [](QPainter& p) {   // two people
        person(p, 36, 32, 1.0);
        // At scale 0.85 the base falls at 65.2, close to the first figure's 64, so both stand
        // level.
        person(p, 66, 38, 0.85);
    });
    save("productos.png", 100, 100, QColor(150, 90, 40), [](QPainter& p) {   // stacked crates
        box(p, QRectF(16, 52, 32, 30), QColor(240, 200, 120));
        box(p, QRectF(52, 52, 32, 30), QColor(240, 200, 120));
        // Centred over the lower pair; the outlines, 1.5 beyond each edge, close the 2-unit gap.
        box(p, QRectF(34, 20, 32, 30), QColor(240, 200, 120));
    });
    save("proveedores.png", 100, 100, QColor(90, 100, 110), [](QPainter& p) {   // a factory
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(14, 80), QPointF(14, 48), QPointF(34, 36), QPointF(34, 48), QPointF(54, 36),
                                 QPointF(54, 48), QPointF(74, 36), QPointF(74, 20), QPointF(84, 20), QPointF(84, 80)}));
        p.setBrush(QColor(90, 100, 110));
        for (int i = 0; i < 3; ++i) p.drawRect(QRectF(22 + i * 20, 58, 10, 10));
    });
    save("configuracion.png", 100, 100, QColor(70, 70, 80), [](QPainter& p) {   // a gear
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // With the origin at the centre, each 45-degree turn adds to the last, and eight bring the
        // axes back. The teeth start at radius 20, so the disc of radius 24 covers their inner
        // ends.
        p.translate(50, 50);
        for (int i = 0; i < 8; ++i) {
            p.drawRect(QRectF(-6, -34, 12, 14));
            p.rotate(45);
        }
        p.drawEllipse(QPointF(0, 0), 24, 24);
        p.setBrush(QColor(70, 70, 80));
        p.drawEllipse(QPointF(0, 0), 10, 10);
    });
    save("importar.jpg", 100, 100, QColor(20, 130, 120), [](QPainter& p) {   // an arrow into a sheet
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(40, 18, 44, 64));
        p.setPen(pen(2, QColor(20, 130, 120)));
        // Rows fall at y = 34, 50 and 66; a fourth would lie on the sheet's lower edge.
        for (int i = 1; i < 4; ++i) p.drawLine(QPointF(40, 18 + i * 16), QPointF(84, 18 + i * 16));
        p.drawLine(QPointF(62, 18), QPointF(62, 82));
        p.setPen(pen(7));
        p.drawLine(QPointF(12, 50), QPointF(34, 50));
        p.drawLine(QPointF(26, 42), QPointF(34, 50));
        p.drawLine(QPointF(26, 58), QPointF(34, 50));
    });
    save("pedidos.JPG", 100, 100, QColor(160, 50, 90), [](QPainter& p) {   // a checklist
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(24, 16, 52, 70), 5, 5);
        p.setPen(pen(4, QColor(160, 50, 90)));
        for (int i = 0; i < 3; ++i) {
            p.drawLine(QPointF(32, 34 + i * 18), QPointF(37, 39 + i * 18));
            p.drawLine(QPointF(37, 39 + i * 18), QPointF(44, 30 + i * 18));
            p.drawLine(QPointF(50, 35 + i * 18), QPointF(68, 35 + i * 18));
        }
    });

    // The sale window's buttons and marks.
    save("boton.png", 32, 32, QColor(30, 110, 60), [](QPainter& p) {   // a tick: save
        p.setPen(pen(14));
        p.drawLine(QPointF(24, 52), QPointF(42, 70));
        p.drawLine(QPointF(42, 70), QPointF(76, 30));
    });
    save("favorito.jpg", 40, 40, QColor(40, 40, 40), [](QPainter& p) { star(p, QPointF(50, 52), 40, QColor(250, 200, 30)); });
    // Differs from the launcher's productos.png by suffix alone, so neither file overwrites the
    // other.
    save("productos.jpg", 40, 40, QColor(40, 40, 40), [](QPainter& p) { box(p, QRectF(18, 22, 64, 58), QColor(230, 180, 90)); });
    save("lupa.png", 20, 20, QColor(), [](QPainter& p) {   // a magnifier
        p.setPen(pen(12, QColor(40, 40, 40)));
        p.setBrush(QColor(200, 230, 250));
        p.drawEllipse(QPointF(40, 40), 26, 26);
        p.setPen(pen(16, QColor(40, 40, 40)));
        // Starts about 28 units from the lens centre, inside the rim's outer radius of 32, so
        // handle and rim join.
        p.drawLine(QPointF(60, 60), QPointF(86, 86));
    });
    save("borrar.png", 20, 20, QColor(200, 40, 40), [](QPainter& p) {   // a cross: remove
        p.setPen(pen(16));
        p.drawLine(QPointF(30, 30), QPointF(70, 70));
        p.drawLine(QPointF(70, 30), QPointF(30, 70));
    });
    return 0;
}
