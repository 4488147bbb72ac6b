/*
 * Finds the bands that a set of grouped rows produces and gives each one a place in pixels. A
 * single walk compares neighbouring rows and reports headers, details and trailers in display
 * order; build() uses it to fill a list of row tops and a list of group bands. When no group has a
 * band height both lists stay empty, and the look-ups use plain arithmetic in place of binary
 * search. The positions are a snapshot, so build() must run again after the rows change.
 */
#include "dw_groups.h"

#include "runtime/data/datastore.h"
#include "runtime/ui/layout.h"

#include <algorithm>
#include <climits>

namespace rt::dw {

// Level 0 is the outermost. With two levels and the rows (A,1), (A,2), (B,2) the calls are H0 H1 D
// T1, then H1 D T1 T0, then H0 H1 D T1 T0: level 1 restarts at row 3 although its own value stays
// 2, because the outer group changed.
void forEachBand(const DataStore& store, const DataObjectDef& def,
                 const std::function<void(Band kind, int level, long row)>& f)
{
    const long rows = store.rowCount();
    const int levels = int(def.groups.size());
    // The columns of each level, by number (a look-up by name per row would
    // cost more than the comparison).
    QList<QList<int>> by(levels);
    for (int l = 0; l < levels; ++l)
        for (const QString& c : def.groups[l].by) by[l].append(def.columnIndex(c));
    auto same = [&](int level, long a, long b) {
        for (int c : by[level])
            if (Value::compare(store.getItem(a, c), store.getItem(b, c)) != 0) return false;
        return true;
    };
    for (long r = 1; r <= rows; ++r) {
        // The first level whose group changes at r (every level at row 1).
        int changed = r == 1 ? 0 : levels;
        for (int l = 0; l < levels && changed == levels; ++l)
            if (!same(l, r, r - 1)) changed = l;
        for (int l = changed; l < levels; ++l) f(Band::GroupHeader, l, r);
        f(Band::Detail, 0, r);
        int ending = r == rows ? 0 : levels;
        for (int l = 0; l < levels && ending == levels && r < rows; ++l)
            if (!same(l, r, r + 1)) ending = l;
        for (int l = levels - 1; l >= ending; --l) f(Band::GroupTrailer, l, r);
    }
}

void RowPlacement::build(const DataStore& store, const DataObjectDef* def, int detailHeight)
{
    rows_ = store.rowCount();
    // At least 1, since rowAt() and firstRowBelow() divide by it.
    detailH_ = std::max(1, detailHeight);
    tops_.clear();
    bands_.clear();
    bool anyBand = false;
    if (def)
        for (const GroupDef& g : def->groups) anyBand = anyBand || g.headerHeight > 0 || g.trailerHeight > 0;
    if (!anyBand) {
        height_ = int(std::min<long>(rows_ * detailH_, INT_MAX));
        return;
    }
    tops_.reserve(size_t(rows_));
    int y = 0;
    forEachBand(store, *def, [&](Band kind, int level, long row) {
        if (kind == Band::Detail) {
            tops_.push_back(y);
            y += detailH_;
            return;
        }
        const GroupDef& g = def->groups[level];
        const int h = layoutToPixels(kind == Band::GroupHeader ? g.headerHeight : g.trailerHeight, Qt::Vertical);
        // A band without height gets no entry, so groupBandOf() returns nullptr for it.
        if (h <= 0) return;
        bands_.append({kind == Band::GroupHeader, level, row, y, h});
        y += h;
    });
    height_ = y;
}

int RowPlacement::top(long row) const
{
    if (row < 1) return 0;
    if (tops_.empty()) return int(std::min<long>((row - 1) * detailH_, INT_MAX));
    if (row > rows_) return height_;
    return tops_[size_t(row - 1)];
}

long RowPlacement::rowAt(int y) const
{
    if (y < 0 || rows_ == 0) return 0;
    if (tops_.empty()) {
        const long row = y / detailH_ + 1;
        return row <= rows_ ? row : 0;
    }
    // The last row whose band starts at or above y, if y falls inside it.
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    if (it == tops_.begin()) return 0;
    const long row = long(it - tops_.begin());
    return y < tops_[size_t(row - 1)] + detailH_ ? row : 0;
}

long RowPlacement::firstRowBelow(int y) const
{
    if (tops_.empty()) return std::max<long>(1, y / detailH_ + 1);
    // A row ends below y when its top is greater than y - detailH_. With tops 30 and 50, height 20
    // and y = 50, the search is for a top above 30 and gives row 2.
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), y - detailH_);
    return long(it - tops_.begin()) + 1;
}

// The pointer leads into bands_ and is good only until the next build().
const RowPlacement::GroupBand* RowPlacement::groupBandAt(int y) const
{
    // The bands stand in order, one below the other.
    const auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                                     [](int v, const GroupBand& b) { return v < b.top; });
    if (it == bands_.begin()) return nullptr;
    const GroupBand& b = *(it - 1);
    return y < b.top + b.height ? &b : nullptr;
}

const RowPlacement::GroupBand* RowPlacement::groupBandOf(bool header, int level, long row) const
{
    for (const GroupBand& b : bands_)
        if (b.header == header && b.level == level && b.row == row) return &b;
    return nullptr;
}

} // namespace rt::dw
