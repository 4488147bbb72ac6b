#pragma once
// The group bands of a data object's rows, for the screen and for printing.
//
// A data object may group its rows by columns ("groups": [{"by": ["fecha"],
// "header": 60}]). Where a group begins, its header band stands before the
// row (for that level and every level below it); where it ends, its trailer
// band stands after the row. The breaks are read from the rows as they
// stand, in their current order: after a sort, a group recalculation (or
// any change of the rows) shows the bands where the rows now put them.

#include <QList>
#include <functional>
#include <vector>

namespace rt {
class DataStore;
struct DataObjectDef;
} // namespace rt

namespace rt::dw {

enum class Band { GroupHeader, Detail, GroupTrailer };

// Calls f for every band of the store's primary rows, in order: the group
// headers that begin at a row, its detail band, the group trailers that end
// at it. level is the group's level (0-based; 0 for a detail band).
void forEachBand(const DataStore& store, const DataObjectDef& def,
                 const std::function<void(Band kind, int level, long row)>& f);

// Where the bands of a tabular or free-form view stand, in pixels from the
// top of the first band. Without groups the rows simply follow each other.
class RowPlacement {
public:
    struct GroupBand {
        bool header = true;
        int level = 0;      // 0-based
        long row = 0;       // the group's first row (header) or last row (trailer)
        int top = 0;
        int height = 0;
    };

    // Lays out the store's primary rows: detail bands detailHeight pixels
    // high, group bands as high as their data object gives (in pixels).
    void build(const DataStore& store, const DataObjectDef* def, int detailHeight);

    long rowCount() const { return rows_; }
    int detailHeight() const { return detailH_; }
    // The top of a row's detail band (row 1 .. rowCount()).
    int top(long row) const;
    // Every band together.
    int height() const { return height_; }
    // The row whose detail band holds y; 0 for none (a group band, or
    // outside the rows).
    long rowAt(int y) const;
    // The first row whose detail band ends below y (rowCount() + 1 when
    // none does): where drawing starts for a view scrolled down to y.
    long firstRowBelow(int y) const;
    // The group band that holds y, or nullptr.
    const GroupBand* groupBandAt(int y) const;
    // The header (or trailer) band of that level that row begins (or
    // ends), or nullptr when row has none.
    const GroupBand* groupBandOf(bool header, int level, long row) const;
    const QList<GroupBand>& groupBands() const { return bands_; }

private:
    long rows_ = 0;
    int detailH_ = 1;
    int height_ = 0;
    std::vector<int> tops_;     // per row; empty when the data object has no group bands
    QList<GroupBand> bands_;
};

} // namespace rt::dw
