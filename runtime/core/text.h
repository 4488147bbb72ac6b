#pragma once
// Texts made to fit where they are stored. The program's columns are
// utf8mb4, whose length counts characters (code points): an emoji is one
// character there but two UTF-16 units in a QString. A cut never leaves half
// of a surrogate pair, which the server refuses.

#include <QString>

namespace rt {

// The first `chars` characters of `text` (all of it when it is shorter);
// a negative `chars` means no limit.
QString cutText(const QString& text, int chars);

// How many characters the server counts in `text`.
int textLength(const QString& text);

// `text` without NUL and the other control characters below U+0020 except
// the tab, so that what a cell shows is what is stored.
QString withoutControls(const QString& text);

// Both: the controls removed, then the cut.
inline QString fitText(const QString& text, int chars) { return cutText(withoutControls(text), chars); }

// What an edit holds after a key or a paste, made to fit as fitText does,
// with its cursor: the controls removed; past `chars` characters, the
// characters just put in before the cursor give way (typing into a full
// edit changes nothing, a long paste keeps its start), never half a pair.
void fitTyped(QString& text, int& cursor, int chars);

} // namespace rt
