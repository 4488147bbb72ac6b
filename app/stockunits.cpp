#include "stockunits.h"

namespace app {

std::optional<BoxesUnits> splitBoxes(long long q, long long u)
{
    if (u == q) return BoxesUnits{1, 0};
    if (u > q) return BoxesUnits{0, q};
    if (u <= 0) return std::nullopt;
    const long long boxes = q / u;   // C++ division truncates toward zero
    return BoxesUnits{boxes, q - boxes * u};
}

QString boxesUnitsText(long long q, long long u)
{
    const auto s = splitBoxes(q, u);
    if (!s) return QString();
    return QString::number(s->boxes) + u'-' + QString::number(s->units);
}

QString signedBoxesUnitsText(long long stock, long long u)
{
    // The journal divides by the units per box first: without them there is
    // nothing to write, whatever the stock (0 included).
    if (u <= 0) return QString();
    const QString text = boxesUnitsText(stock < 0 ? -stock : stock, u);
    if (text.isEmpty() || stock >= 0) return text;
    return u'-' + text;
}

QString stockText(long long stock, long long u)
{
    const QString text = boxesUnitsText(stock, u);
    return text.isEmpty() ? text : u'(' + text + u')';
}

} // namespace app
