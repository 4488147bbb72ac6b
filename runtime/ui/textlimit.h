#pragma once
// An edit that holds only what can be stored: the control characters below
// U+0020 but the tab never get in (typed, pasted or set), and the text stops
// at a number of characters as the server counts them, an emoji being one,
// never half of one (QLineEdit's own limit counts UTF-16 units).

class QLineEdit;

namespace rt {

// Limits `edit` to `chars` characters (0 or less: no limit, the controls
// still removed). Replaces a validator the edit had.
void limitText(QLineEdit* edit, int chars);

} // namespace rt
