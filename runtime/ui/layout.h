#pragma once
// Layout units: the windows give their positions and sizes in layout units,
// which this program turns into pixels by a fixed factor, whatever the
// system font: 1 horizontal unit = 7/32 px and 1 vertical unit = 1/4 px (Qt device-independent pixels, i.e. at 96 dpi
// before any screen scaling, which Qt applies on top).
//
// With this factor the frame (3717 × 1860 units at x 2553) is 813 × 465
// pixels and stands at x 558, so it ends at the right edge of a 1366 × 768
// screen, the smallest the program is made for; the sheets (about
// 3570 × 1720 units, 781 × 430 pixels) fill its client area, and the fonts
// given in points keep their proportion to the boxes they stand in. On a
// 1920 × 1080 screen the same windows keep that size and look.

#include <Qt>
#include <QRect>
#include <QSize>

namespace rt {

// Horizontal units → pixels and back (rounded to the nearest whole value).
constexpr int unitsToPixelsX(int units) { return units >= 0 ? (units * 7 + 16) / 32 : -((-units * 7 + 16) / 32); }
constexpr int unitsToPixelsY(int units) { return units >= 0 ? (units + 2) / 4 : -((-units + 2) / 4); }
constexpr int pixelsToUnitsX(int pixels) { return pixels >= 0 ? (pixels * 32 + 3) / 7 : -((-pixels * 32 + 3) / 7); }
constexpr int pixelsToUnitsY(int pixels) { return pixels * 4; }

inline int layoutToPixels(int units, Qt::Orientation o)
{
    return o == Qt::Horizontal ? unitsToPixelsX(units) : unitsToPixelsY(units);
}
inline int pixelsToLayout(int pixels, Qt::Orientation o)
{
    return o == Qt::Horizontal ? pixelsToUnitsX(pixels) : pixelsToUnitsY(pixels);
}

// A rectangle given as x, y, width, height in layout units, in pixels.
inline QRect layoutRect(int x, int y, int width, int height)
{
    return QRect(unitsToPixelsX(x), unitsToPixelsY(y), unitsToPixelsX(width), unitsToPixelsY(height));
}
inline QSize layoutSize(int width, int height)
{
    return QSize(unitsToPixelsX(width), unitsToPixelsY(height));
}

} // namespace rt
