/*
 * Cuts and counts texts by code point, taking a surrogate pair as one character, and strips
 * control characters. fitTyped() joins these for an edit: it strips first, then removes the excess
 * before the cursor, then at the end of the text, moving the cursor along.
 */
#include "text.h"

#include <algorithm>

namespace rt {

QString cutText(const QString& text, int chars)
{
    if (chars < 0 || text.size() <= chars) return text;   // never more characters than units
    int units = 0;
    for (int seen = 0; seen < chars && units < text.size(); ++seen) {
        // A surrogate without its partner counts as one character, as in textLength().
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size()
                          && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

int textLength(const QString& text)
{
    int chars = 0;
    for (int i = 0; i < text.size(); ++i, ++chars) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    }
    return chars;
}

QString withoutControls(const QString& text)
{
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\t'); };
    if (std::none_of(text.cbegin(), text.cend(), isControl)) return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isControl(c)) out.append(c);
    return out;
}

void fitTyped(QString& text, int& cursor, int chars)
{
    cursor = std::clamp(cursor, 0, int(text.size()));
    const QString clean = withoutControls(text);
    if (clean.size() != text.size()) {
        // Controls removed before the cursor move it back; those after it do not.
        cursor = int(withoutControls(text.left(cursor)).size());
        text = clean;
    }
    if (chars < 0) return;
    int excess = textLength(text) - chars;
    if (excess <= 0) return;
    // The characters just before the cursor go first.
    int from = cursor;
    // Each round gives up one character, of one or two units: "abXYcd" with the cursor at 4 and a
    // limit of 4 becomes "abcd" with the cursor at 2.
    for (; excess > 0 && from > 0; --excess) {
        from -= (from >= 2 && text.at(from - 1).isLowSurrogate() && text.at(from - 2).isHighSurrogate()) ? 2 : 1;
    }
    text.remove(from, cursor - from);
    cursor = from;
    if (excess > 0) text = cutText(text, chars);
    cursor = std::min(cursor, int(text.size()));
}

} // namespace rt
