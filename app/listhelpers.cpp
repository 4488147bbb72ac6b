/*
 * Moves focus, selection and current row in the lists without setting off unwanted reloads, and
 * gathers codes for a message. QuietRowEvents takes the row handlers out of a list for the length
 * of a scope, and withEveryRowShown relies on it while it lifts and restores the filter.
 */
#include "listhelpers.h"

#include "runtime/core/text.h"
#include "runtime/ui/datawindow.h"

namespace app {

namespace {
// Enter keeps the list's own handling on columns taller than this (layout units).
constexpr int kTallColumn = 70;
} // namespace

long enterAsTab(rt::DataWindow& list, const std::function<void()>& goOn)
{
    const int c = list.getColumn();
    // Without a current column the height counts as 0, so the key is still handled.
    const int height = c > 0 ? list.describe(list.columnName(c) + QStringLiteral(".height")).toInt() : 0;
    if (height > kTallColumn) return 0;
    const int columns = list.describe(QStringLiteral("datawindow.column.count")).toInt();
    if (c > 0 && c == columns) {
        if (list.getRow() == list.rowCount()) {
            if (goOn) goOn();
        } else {
            list.sendTab();
        }
    } else {
        list.sendTab();
        if (goOn) goOn();
    }
    return 1;
}

void focusIfShown(rt::DataWindow& list)
{
    // Shown as far as its window goes: a window not on screen yet (being
    // opened) still gives the focus its lists will have.
    if (QWidget* w = list.window(); w != &list && !list.isVisibleTo(w)) return;
    list.setFocus();
}

void highlightRow(rt::DataWindow& grid, long row)
{
    grid.selectRow(0, false);
    grid.selectRow(row, true);
}

QuietRowEvents::QuietRowEvents(rt::DataWindow& list)
    : list_(list), changing_(std::move(list.rowfocuschanging)), changed_(std::move(list.rowfocuschanged))
{
    // A moved-from std::function has an unspecified content, so the handlers are emptied
    // explicitly.
    list_.rowfocuschanging = nullptr;
    list_.rowfocuschanged = nullptr;
}

QuietRowEvents::~QuietRowEvents()
{
    // Overwrites whatever was assigned meanwhile; a handler set during the quiet scope is lost.
    list_.rowfocuschanging = std::move(changing_);
    list_.rowfocuschanged = std::move(changed_);
}

long findRowById(const rt::DataWindow& list, long long id, const QString& col)
{
    const long n = list.rowCount();
    for (long r = 1; r <= n; ++r) {
        const rt::Value v = list.getItem(r, col);
        // A null id is passed over, so a search for 0 cannot match it.
        if (!v.isNull() && v.toInt() == id) return r;
    }
    return 0;
}

void withEveryRowShown(rt::DataWindow& list, const std::function<void()>& work)
{
    QuietRowEvents quiet(list);
    const long current = list.getRow();
    // The row's id is kept because its number changes with the filter: row 3 of the filtered list
    // may be row 8 of the full one.
    const qint64 currentId = current > 0 ? list.rowId(current) : 0;
    const QString filter = list.filterExpression();
    if (!filter.isEmpty()) {
        list.setFilter(QString());
        list.filter();
    }
    work();
    if (!filter.isEmpty()) {
        list.setFilter(filter);
        list.filter();
    }
    const long again = currentId ? list.rowOfId(currentId) : 0;
    if (again > 0) list.scrollToRow(again);
}

void CodeList::add(const QString& code)
{
    constexpr qsizetype kMaxListed = 50;
    // Cut before the duplicate test: with length 3, "ABCD" and "ABCE" both become "ABC" and are
    // listed once.
    const QString cut = length_ > 0 ? rt::cutText(code, length_) : code;
    if (seen_.contains(cut)) return;
    seen_.insert(cut);
    // The code is already counted here, so the 51st distinct one sets more_ and stays out of the
    // text.
    if (seen_.size() > kMaxListed) {
        more_ = true;
        return;
    }
    text_ += text_.isEmpty() ? heading_ + cut : QStringLiteral(" - ") + cut;
}

QString CodeList::text() const
{
    return more_ ? text_ + QStringLiteral(" - …") : text_;
}

} // namespace app
