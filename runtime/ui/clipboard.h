#pragma once
// The clipboard's text, as the spreadsheet imports use it: a block of cells
// is put on it as tab-separated text (rt::sheet::Sheet::currentRegionText),
// a DataWindow's importClipboard() reads it into rows, and the import
// empties it when it is done.

#include <QString>

namespace rt {

// The text on the clipboard ("" when it holds none).
QString clipboardText();
// Puts text on the clipboard; the empty text empties it.
void setClipboardText(const QString& text);

} // namespace rt
