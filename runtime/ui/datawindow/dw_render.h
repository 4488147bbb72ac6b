#pragma once
// Drawing one object of a data object (a column, computed field, text,
// picture, button, line or rectangle) into its box, on the screen or on a
// printed page. The box is in the painter's device coordinates.

#include "runtime/ui/datawindow/dw_present.h"

#include <QFont>
#include <QPalette>
#include <QRectF>

class QPainter;
class QPaintDevice;
class QWidget;

namespace rt::dw {

struct PaintState {
    bool selected = false;          // the row is selected: drawn highlighted
    bool pressed = false;           // a button held down
    bool print = false;             // a printed page: no buttons, black default text
    double lineWidth = 1.0;         // pen width of lines, in device units
    QPalette palette;
    // The default text colour: Text on a grid's base, WindowText on a form,
    // which stands on its window's background.
    QPalette::ColorRole textRole = QPalette::WindowText;
    const QWidget* widget = nullptr;   // for the widget style (screen only)
};

void paintObject(QPainter& p, const Presenter& pr, const ObjectDef& o, long row, const QRectF& r,
                 const PaintState& st);

// One line of text that must read whole in a box `width` wide (an amount,
// a grid heading): drawn with its side margins `pad` when it fits, else
// with no side margins, else in the largest smaller font that fits. A
// number is never drawn cut.
struct TextFit {
    QFont font;
    double pad = 0;
};
TextFit fitWhole(const QString& text, const QFont& font, double pad, double width, QPaintDevice* device);
// A text made only of digits, signs, separators and the currency sign.
bool isAmountText(const QString& text);

} // namespace rt::dw
