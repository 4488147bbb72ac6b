#pragma once
// Drawing one object of a data object (a column, computed field, text,
// picture, button, line or rectangle) into its box, on the screen or on a
// printed page. The box is in the painter's device coordinates.

#include "runtime/ui/datawindow/dw_present.h"

#include <QPalette>
#include <QRectF>

class QPainter;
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

} // namespace rt::dw
