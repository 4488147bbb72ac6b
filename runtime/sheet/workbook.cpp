/*
 * Turns the bytes of a workbook into read-only data and answers lookups on it. openData picks a
 * reader by the leading bytes. The .xls reader fills WorkbookData through Builder, whose finish
 * sorts the cells, drops repeats and builds a row index. Lookups go through lowerBound, which
 * relies on that order, so finish has to run before a Sheet is handed out. Sheets share the data
 * by shared_ptr, and the by-column index is built later, on first need.
 */
#include "workbook.h"

#include "number_format.h"
#include "sheet_data.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace rt::sheet {

using namespace detail;

// ---- text forms ------------------------------------------------------------

QString numberText(double value)
{
    if (!std::isfinite(value)) return QString();
    if (value == 0) return QStringLiteral("0");     // also -0
    // Below 2^53 in magnitude the cast to qint64 is exact and gives at most 16 digits, so 20 units
    // hold them and the sign.
    if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value)) {
        // whole numbers, the usual case: their digits written by hand
        char16_t out[20];
        int n = 20;
        std::uint64_t v = std::uint64_t(std::llabs(qint64(value)));
        do {
            out[--n] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v);
        if (value < 0) out[--n] = u'-';
        return QString(reinterpret_cast<const QChar*>(out + n), 20 - n);
    }
    // The shortest digits that read back as the same double, as the
    // scientific form gives them, written out without the exponent.
    char sci[32];
    const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char* e = std::find(sci, r.ptr, 'e');
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a '+' after the 'e' is stepped over first.
    std::from_chars(e + 1 + (e[1] == '+'), r.ptr, exponent);
    char digits[24];
    int nd = 0;
    for (const char* p = sci + (value < 0); p < e; ++p)
        if (*p != '.') digits[nd++] = *p;
    // The longest results are 309 digits before the point, or 323 zeros after it followed by the
    // digits, so 400 bytes are enough.
    char out[400];
    int n = 0;
    if (value < 0) out[n++] = '-';
    // 0.00123 comes as 1.23e-03: digits "123", point -2, so "0.", two zeros, then the digits. 5.5
    // has digits "55" and point 1, giving "5.5". 1e21 has the single digit "1" and point 22, so
    // the loop pads it with 21 zeros and never reaches a decimal point.
    const int point = exponent + 1;                    // digits before the decimal point
    if (point <= 0) {
        out[n++] = '0';
        out[n++] = '.';
        for (int i = 0; i < -point; ++i) out[n++] = '0';
        for (int i = 0; i < nd; ++i) out[n++] = digits[i];
    } else {
        for (int i = 0; i < std::max(point, nd); ++i) {
            if (i == point) out[n++] = '.';
            out[n++] = i < nd ? digits[i] : '0';
        }
    }
    return QString::fromLatin1(out, n);
}

QString dateText(QDate day)
{
    return dayText(day);
}

// ---- building --------------------------------------------------------------

namespace detail {

SheetData& Builder::addSheet(const QString& name)
{
    wb_.sheets.emplace_back();
    wb_.sheets.back().name = name;
    return wb_.sheets.back();
}

// Gives the number of bytes to keep so that the text has at most kMaxTextUnits UTF-16 units. The
// cut falls on the first byte of a character, so none is split: a four-byte character with only
// one unit left is dropped whole.
std::size_t cutAtTextLimit(std::string_view utf8)
{
    if (utf8.size() <= kMaxTextUnits) return utf8.size();   // never more units than bytes
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = std::uint8_t(utf8[i]);
        if ((b & 0xC0) == 0x80) continue;                    // inside a character
        units += b >= 0xF0 ? 2 : 1;                          // four bytes: a surrogate pair
        if (units > kMaxTextUnits) return i;
    }
    return utf8.size();
}

// The cost is charged before the text is stored. Since the return value is an index, the limit is
// reported by throwing, not by false as in the add methods. The index is that of the last entry,
// so it relies on strings.add appending one for each call.
std::uint32_t Builder::addString(std::string_view utf8)
{
    utf8 = utf8.substr(0, cutAtTextLimit(utf8));
    if (!hold(StringTable::cost(utf8.size()))) throw std::bad_alloc();
    wb_.strings.add(utf8);
    return std::uint32_t(wb_.strings.size() - 1);
}

std::uint32_t Builder::addString(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return addString(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// The count only grows, and tooBig_ once set stays set, so every later call returns false whatever
// it asks for.
bool Builder::hold(std::size_t bytes)
{
    held_ += bytes;
    if (held_ > kMaxHeldBytes) tooBig_ = true;
    return !tooBig_;
}

// Takes over a whole batch of cells, by move when the sheet has none yet. Unlike add, it does not
// check rows and columns, so the caller must have kept them within the sheet's limits. Their order
// does not matter, as finish sorts.
bool Builder::adoptCells(SheetData& sh, std::vector<CellEntry>&& cells)
{
    if (tooBig_) return false;
    cells_ += cells.size();
    if (cells_ > kMaxCells || !hold(cells.size() * sizeof(CellEntry))) {
        tooBig_ = true;
        return false;
    }
    if (sh.cells.empty()) sh.cells = std::move(cells);
    else sh.cells.insert(sh.cells.end(), cells.begin(), cells.end());
    return true;
}

// False means a limit was reached and the caller should stop; a bad position throws instead. The
// row and column in e are overwritten here, so callers need not set them.
bool Builder::add(SheetData& sh, std::uint32_t row, std::uint32_t column, const CellEntry& e)
{
    if (tooBig_) return false;
    // A cell past the sheet's limits makes the file unreadable rather than
    // leave the cell out unseen.
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) throw Failure{reason::damaged()};
    if (++cells_ > kMaxCells || !hold(sizeof(CellEntry))) {
        tooBig_ = true;
        return false;
    }
    sh.cells.push_back(e);
    sh.cells.back().row = row;
    sh.cells.back().column = std::uint16_t(column);
    return true;
}

bool Builder::addNumber(SheetData& sh, std::uint32_t row, std::uint32_t column, std::uint32_t xf, double v)
{
    // Infinity and NaN are left out and the cell reads as empty. The result still says whether
    // reading may go on, so a skipped value does not look like a reached limit.
    if (!std::isfinite(v)) return !tooBig_;
    CellEntry e{};
    e.kind = ValueKind::Number;
    e.xf = xf;
    e.number = v;
    return add(sh, row, column, e);
}

bool Builder::addBool(SheetData& sh, std::uint32_t row, std::uint32_t column, std::uint32_t xf, bool v)
{
    CellEntry e{};
    e.kind = ValueKind::Bool;
    e.xf = xf;
    e.number = v ? 1 : 0;
    return add(sh, row, column, e);
}

bool Builder::addText(SheetData& sh, std::uint32_t row, std::uint32_t column, std::uint32_t xf, std::uint32_t string)
{
    // An index with no string behind it drops the cell without stopping the read.
    if (string >= wb_.strings.size()) return !tooBig_;
    CellEntry e{};
    e.kind = ValueKind::Text;
    e.xf = xf;
    e.string = string;
    return add(sh, row, column, e);
}

// lowerBound searches by this same order, row first and then column; the two must change together.
static bool before(const CellEntry& a, const CellEntry& b)
{
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

void Builder::finish()
{
    for (SheetData& sh : wb_.sheets) {
        auto& c = sh.cells;
        // The sort has to be stable: cells at the same position stay in the order they were added,
        // which is what lets the last one win below.
        if (!std::is_sorted(c.begin(), c.end(), before))
            std::stable_sort(c.begin(), c.end(), before);
        // A cell written twice keeps its last value.
        std::size_t out = 0;
        // With A1=5, B1=7, A1=9 added in that order, sorting gives A1=5, A1=9, B1=7, and this pass
        // leaves A1=9, B1=7.
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (out > 0 && c[out - 1].row == c[i].row && c[out - 1].column == c[i].column)
                c[out - 1] = c[i];
            else
                c[out++] = c[i];
        }
        c.resize(out);
        // A reader's first guess at the cells leaves little room; the pages
        // of that room never written take no memory.
        if (c.capacity() - c.size() > c.size() / 4) c.shrink_to_fit();
        if (c.empty()) continue;
        sh.used.firstRow = int(c.front().row);
        sh.used.lastRow = int(c.back().row);
        int first = int(kMaxColumn), last = 0;
        for (const CellEntry& e : c) {
            first = std::min(first, int(e.column));
            last = std::max(last, int(e.column));
        }
        sh.used.firstColumn = first;
        sh.used.lastColumn = last;
        const std::size_t span = std::size_t(sh.used.lastRow - sh.used.firstRow) + 1;
        // The row index is built only when its size is in proportion to the cells. Two cells in
        // rows 1 and 1,000,000 allow a span of 4 * 2 + 1024 = 1032, so that sheet gets none and
        // lowerBound searches all its cells.
        if (span <= 4 * c.size() + 1024 && c.size() < std::numeric_limits<std::uint32_t>::max()) {
            sh.rowStart.assign(span + 1, std::uint32_t(c.size()));
            // Going backwards leaves each row with the index of its first cell. The next loop
            // gives an empty row the start of the row after it. Cells in rows 3, 3 and 5 end as
            // {0, 2, 2, 3}: row 4 is the empty slice 2..2, and the extra last entry closes row 5.
            for (std::size_t i = c.size(); i-- > 0;) sh.rowStart[c[i].row - std::size_t(sh.used.firstRow)] = std::uint32_t(i);
            for (std::size_t i = span; i-- > 0;) sh.rowStart[i] = std::min(sh.rowStart[i], sh.rowStart[i + 1]);
        }
    }
    // Worked out once per format here, so that cell() need not examine the format text at each
    // read.
    for (FormatInfo& f : wb_.formats)
        f.isDate = isDateFormat(f.text);
    if (wb_.activeSheet < 1 || wb_.activeSheet > int(wb_.sheets.size()))
        wb_.activeSheet = 1;
}

} // namespace detail

// ---- workbook --------------------------------------------------------------

Workbook Workbook::openData(const QByteArray& bytes)
{
    Workbook result;
    if (bytes.isEmpty()) {
        result.error_ = reason::emptyFile();
        return result;
    }
    if (bytes.size() > kMaxFileBytes) {
        result.error_ = reason::tooBig();
        return result;
    }
    auto wb = std::make_shared<WorkbookData>();
    QString why;
    static const char zipMagic[] = "PK\x03\x04";
    static const char oleMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.startsWith(QByteArray::fromRawData(zipMagic, 4)))
        why = readXlsx(bytes, *wb);
    else if (bytes.startsWith(QByteArray::fromRawData(oleMagic, 8)))
        why = readXls(bytes, *wb);
    else
        why = reason::notWorkbook();
    // A reader returns an empty text on success. On any failure wb is dropped, so a result never
    // holds both data and an error.
    if (why.isEmpty() && wb->sheets.empty()) why = reason::noSheets();
    if (!why.isEmpty()) {
        result.error_ = why;
        return result;
    }
    result.data_ = std::move(wb);
    return result;
}

Workbook Workbook::open(const QString& path)
{
    QFile file(path);
    // A missing path, a directory and a file that cannot be opened for reading all get the same
    // reason.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        Workbook result;
        result.error_ = reason::notFound();
        return result;
    }
    // Checked before readAll so that an oversized file is not loaded into memory; openData repeats
    // the test for bytes that come from elsewhere.
    if (file.size() > kMaxFileBytes) {
        Workbook result;
        result.error_ = reason::tooBig();
        return result;
    }
    return openData(file.readAll());
}

int Workbook::sheetCount() const
{
    return data_ ? int(data_->sheets.size()) : 0;
}

Sheet Workbook::sheet(int number) const
{
    if (number < 1 || number > sheetCount()) return Sheet();
    return Sheet(data_, number - 1);
}

int Workbook::activeSheet() const
{
    return data_ ? data_->activeSheet : 0;
}

bool Workbook::uses1904Dates() const
{
    return data_ && data_->date1904;
}

// ---- sheet -----------------------------------------------------------------

namespace {

const SheetData* sheetData(const std::shared_ptr<const WorkbookData>& wb, int index)
{
    // A default Sheet has index -1 but also no data, so the null test keeps that index from being
    // used. Handles with data come from Workbook::sheet, which has checked the number.
    return wb ? &wb->sheets[std::size_t(index)] : nullptr;
}

// The first stored cell at or after (row, column).
std::vector<CellEntry>::const_iterator lowerBound(const SheetData& sh, int row, int column)
{
    // With the index only one row's slice is searched. When nothing in it fits, the end of the
    // slice is the first cell of the next filled row, so the answer is still the first cell at or
    // after the position.
    if (!sh.rowStart.empty()) {
        if (row < sh.used.firstRow) return sh.cells.begin();
        if (row > sh.used.lastRow) return sh.cells.end();
        const std::size_t i = std::size_t(row - sh.used.firstRow);
        const auto from = sh.cells.begin() + sh.rowStart[i], to = sh.cells.begin() + sh.rowStart[i + 1];
        return std::lower_bound(from, to, column, [](const CellEntry& e, int c) { return int(e.column) < c; });
    }
    return std::lower_bound(sh.cells.begin(), sh.cells.end(), std::pair(row, column),
                            [](const CellEntry& e, const std::pair<int, int>& key) {
                                return int(e.row) != key.first ? int(e.row) < key.first : int(e.column) < key.second;
                            });
}

// Whether row holds a value in the columns first..last.
bool rowHasValue(const SheetData& sh, int row, int first, int last)
{
    if (row < 1 || row > int(kMaxRow)) return false;
    // One lookup is enough: it finds the leftmost cell from first on, and if that lies past last
    // or in another row, there is none between. currentRegion may pass 0 as first, hence the
    // clamp.
    auto it = lowerBound(sh, row, std::max(first, 1));
    return it != sh.cells.end() && int(it->row) == row && int(it->column) <= last;
}

bool columnHasValue(const SheetData& sh, int column, int first, int last)
{
    if (column < 1 || column > int(kMaxColumn)) return false;
    // The cells are ordered by row, so columns need a list of their own. It is built on the first
    // call, and call_once lets threads sharing the workbook make it only once. Column in the high
    // half and row in the low half of each key sort it by column, then row.
    std::call_once(*sh.byColumnOnce, [&sh] {
        sh.byColumn.reserve(sh.cells.size());
        for (const CellEntry& e : sh.cells) sh.byColumn.push_back(std::uint64_t(e.column) << 32 | e.row);
        std::sort(sh.byColumn.begin(), sh.byColumn.end());
    });
    const std::uint64_t from = std::uint64_t(column) << 32 | std::uint32_t(std::max(first, 1));
    auto it = std::lower_bound(sh.byColumn.begin(), sh.byColumn.end(), from);
    return it != sh.byColumn.end() && int(*it >> 32) == column && int(*it & 0xFFFFFFFFu) <= last;
}

} // namespace

QString Sheet::name() const
{
    const SheetData* sh = sheetData(data_, index_);
    return sh ? sh->name : QString();
}

CellRange Sheet::usedRange() const
{
    const SheetData* sh = sheetData(data_, index_);
    return sh ? sh->used : CellRange();
}

CellAddress Sheet::activeCell() const
{
    const SheetData* sh = sheetData(data_, index_);
    return sh ? sh->active : CellAddress();
}

Cell Sheet::cell(int row, int column) const
{
    const SheetData* sh = sheetData(data_, index_);
    if (!sh) return Cell();
    auto it = lowerBound(*sh, row, column);
    // lowerBound may land on a later cell, so the position must match exactly. This also turns
    // away rows and columns outside the sheet.
    if (it == sh->cells.end() || int(it->row) != row || int(it->column) != column) return Cell();
    const CellEntry& e = *it;
    Cell c;
    if (e.xf < data_->formats.size()) c.format_ = data_->formats[e.xf].text;
    const bool isDate = e.xf < data_->formats.size() && data_->formats[e.xf].isDate;
    switch (e.kind) {
    case ValueKind::Text:
    case ValueKind::Inline:
        c.kind_ = CellKind::Text;
        c.text_ = data_->strings.text(e.string);
        // A null text stands for an empty cell, so an empty stored text is made non-null to keep
        // the two apart.
        if (c.text_.isNull()) c.text_ = QLatin1String("");
        break;
    case ValueKind::Bool:
        c.kind_ = CellKind::Number;
        c.number_ = e.number;
        c.text_ = numberText(e.number);
        break;
    case ValueKind::Number:
        c.number_ = e.number;
        if (isDate) {
            // A null result means the number has no date form; the cell then falls through and
            // reads as a plain number, though its format is a date format.
            c.text_ = serialDateText(e.number, data_->date1904, &c.date_);
            if (!c.text_.isNull()) {
                c.kind_ = CellKind::Date;
                break;
            }
        }
        c.kind_ = CellKind::Number;
        c.text_ = numberText(e.number);
        break;
    }
    return c;
}

int Sheet::nextRow(int after) const
{
    const SheetData* sh = sheetData(data_, index_);
    if (!sh || after >= int(kMaxRow)) return 0;
    // Column 0 lies before every stored cell, so the search finds the first cell of the next
    // filled row. A negative after counts as 0, and nextRow(0) starts a walk.
    const auto it = lowerBound(*sh, std::max(after, 0) + 1, 0);
    return it == sh->cells.end() ? 0 : int(it->row);
}

CellRange Sheet::currentRegion(int row, int column) const
{
    const SheetData* sh = sheetData(data_, index_);
    if (!sh || row < 1 || column < 1 || row > int(kMaxRow) || column > int(kMaxColumn)) return CellRange();
    int top = row, bottom = row, left = column, right = column;
    // Grow the block while a filled cell touches it, diagonals included.
    for (bool grown = true; grown;) {
        grown = false;
        while (top > 1 && rowHasValue(*sh, top - 1, left - 1, right + 1)) { --top; grown = true; }
        while (bottom < int(kMaxRow) && rowHasValue(*sh, bottom + 1, left - 1, right + 1)) { ++bottom; grown = true; }
        while (left > 1 && columnHasValue(*sh, left - 1, top - 1, bottom + 1)) { --left; grown = true; }
        while (right < int(kMaxColumn) && columnHasValue(*sh, right + 1, top - 1, bottom + 1)) { ++right; grown = true; }
    }
    return CellRange{top, left, bottom, right};
}

static void appendField(QString& out, const QString& value)
{
    if (value.contains(u'\t') || value.contains(u'\n') || value.contains(u'\r') || value.contains(u'"')) {
        out += u'"';
        // The replacement works on a copy, as replace changes the string in place. The value a"b
        // comes out as "a""b".
        out += QString(value).replace(u'"', QStringLiteral("\"\""));
        out += u'"';
    } else {
        out += value;
    }
}

QString Sheet::currentRegionText(int row, int column) const
{
    const CellRange r = currentRegion(row, column);
    // The product is taken in 64 bits, as a large block could overflow int. An empty range also
    // covers a Sheet without data, so sh below is not null.
    if (r.isEmpty() || qint64(r.rowCount()) * r.columnCount() > kMaxRegionCells) return QString();
    const SheetData* sh = sheetData(data_, index_);
    QString out;
    for (int y = r.firstRow; y <= r.lastRow; ++y) {
        auto it = lowerBound(*sh, y, r.firstColumn);
        for (int x = r.firstColumn; x <= r.lastColumn; ++x) {
            if (x > r.firstColumn) out += u'\t';
            // The iterator moves on only when its cell is reached, so empty positions cost no
            // search. This depends on finish having left the cells sorted, with one per position.
            if (it != sh->cells.end() && int(it->row) == y && int(it->column) == x) {
                appendField(out, cell(y, x).text());
                ++it;
            }
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

} // namespace rt::sheet
