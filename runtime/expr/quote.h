#pragma once
// Putting outside text into an expression as a string literal.
//
// String literals are written between apostrophes ('...') or double quotes
// ("..."). Inside a literal the tilde is the escape character: a tilde
// followed by any character stands for that character alone, so ~' is an
// apostrophe, ~" a double quote and ~~ a tilde. Every other character,
// including backslashes, line breaks and NUL, stands for itself.
//
// Text typed by the user or read from a file enters a filter or find only
// through quote(), so no such text can end the literal early or add
// operators to the expression. The wildcards of `like` (% and _) are not
// escaped: a search keeps them as wildcards.

#include <QString>
#include <QStringView>

namespace rt {

inline constexpr char16_t kLiteralEscape = u'~';

// The whole literal, delimiters included: quote("O'Hara") is 'O~'Hara'.
// Usage: "codigo=" + rt::quote(code),
//        "lower (descripcion) like " + rt::quote("%" + text + "%").
QString quote(QStringView text);

} // namespace rt
