/*
 * Builds the button on the heap and returns it styled; name is read as Latin-1, text stays
 * Unicode.
 */
#include "buttons.h"

#include "runtime/ui/controls.h"

rt::PictureButton* app::tickButton(QWidget* parent, const char* name, const QString& text, bool bold)
{
    auto* pb = new rt::PictureButton(parent, QString::fromLatin1(name), text, QStringLiteral("boton.png"));
    pb->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10, bold));
    rt::setColors(pb, QColor(255, 255, 255));
    return pb;
}
