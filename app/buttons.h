#pragma once
// The windows' command button: the tick picture "boton.png" beside its
// text, in Tahoma 10 (bold where asked), the text white on the window's
// black.

#include <QString>

class QWidget;

namespace rt {
class PictureButton;
}

namespace app {

rt::PictureButton* tickButton(QWidget* parent, const char* name, const QString& text, bool bold = false);

} // namespace app
