#pragma once
// Stock counted in units, shown and journaled as whole boxes and loose units
// of a product's units per box.
//
// The split of a quantity Q with U units per box, the first rule that holds:
//   U equals Q           1 box, 0 units
//   U greater than Q     0 boxes, Q units
//   otherwise            Q / U boxes (toward zero), Q - boxes x U units
// With U 0 (or less) and Q above it there is no split: the division has no
// divisor, and the texts below are empty (never a run-time error).

#include <QString>
#include <optional>

namespace app {

struct BoxesUnits {
    long long boxes = 0;
    long long units = 0;
};

// The split of q with u units per box; nullopt when there is none.
std::optional<BoxesUnits> splitBoxes(long long q, long long u);

// "boxes-units" (2-6, 0-5, 1-0, 0--4 for a negative q below u); "" without a split.
QString boxesUnitsText(long long q, long long u);

// A stock figure for the stock journal: the split of its magnitude, with "-"
// in front when it is negative (-10 with 12 per box gives -0-10); "" without
// a split and whenever u is 0 or less (0 with 0 per box gives "").
QString signedBoxesUnitsText(long long stock, long long u);

// The entry forms' stock text: "(" + boxesUnitsText + ")", e.g. "(2-6)";
// "" without a split.
QString stockText(long long stock, long long u);

} // namespace app
