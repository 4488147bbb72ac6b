#pragma once
// A data object's rows printed as a PDF file.
//
// The page holds, from the top: the header band (on every page), then for
// each row its group headers when a group's value changes (a group with
// "newpage" starts on a new page), its detail band, the group trailers
// after a group's last row, the summary band once after the last row, and
// the footer band at the bottom of every page. Columns in the header or
// footer show the first (last) row of their page; computed fields and text
// expressions see page() and pageCount() ("'Pag. ' + page() + '/ ' +
// pageCount()" gives "Pag. 1/ 2"). Numbers and dates are written with the
// display formats of the data object in the workstations' regional style
// ("#,##0.00" gives 1.234,50).
//
// Positions and sizes are the data object's layout units, converted as on
// the screen (rt::layoutToPixels) at 96 pixels to the inch, so 1000
// horizontal units are 57.9 mm and 1000 vertical units 66.1 mm; fonts are
// in points (faces the machine lacks, such as Tahoma, fall back to DejaVu
// Sans Condensed). Paper, orientation and margins come from the data object's
// "report" settings, and so does the document name when the caller gives
// none. Buttons are not printed.

#include <QString>

namespace rt {

class DataStore;

// false when the store has no data object or the file cannot be written;
// then `error`, when given, holds the reason (the system's text).
bool saveReportAsPdf(const DataStore& store, const QString& path, const QString& documentName = QString(),
                     QString* error = nullptr);

} // namespace rt
