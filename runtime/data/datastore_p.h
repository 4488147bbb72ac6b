#pragma once
// The row of a data store, as the store's parts (buffers, expressions,
// import) share it.

#include "runtime/core/value.h"
#include "runtime/data/datastore.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace rt::detail {

struct Row {
    std::vector<Value> values;        // current items, one per column
    // What changed since the row was read: which columns, and their values
    // before the first change. Absent while nothing changed, so an
    // untouched row costs only its items.
    struct Changes {
        std::vector<Value> original;
        std::vector<bool> modified;
    };
    std::unique_ptr<Changes> changes;
    ItemStatus status = ItemStatus::NotModified;
    bool hidden = false;              // kept out of the primary buffer by the filter
    bool selected = false;

    bool isNew() const { return status == ItemStatus::New || status == ItemStatus::NewModified; }
    bool columnModified(int c) const { return changes && changes->modified[size_t(c)]; }
    const Value& original(int c) const
    {
        return changes ? changes->original[size_t(c)] : values[size_t(c)];
    }
    Changes& ensureChanges()
    {
        if (!changes) {
            changes = std::make_unique<Changes>();
            changes->original = values;
            changes->modified.assign(values.size(), false);
        }
        return *changes;
    }
    bool anyColumnModified() const
    {
        if (!changes) return false;
        for (bool m : changes->modified)
            if (m) return true;
        return false;
    }
};

// Tab-separated text as a spreadsheet puts it on the clipboard: lines
// separated by CR LF or LF (a final line break ends the last line, it does
// not add an empty one), fields by tabs. A field that starts with a double
// quote and ends with one before the next tab or line break is a quoted
// field: it may hold tabs and line breaks, and "" inside stands for one
// quote; any other field is taken as it stands.
std::vector<std::vector<QString>> splitTabText(const QString& text);

// A field of imported text as an item of column type t: the empty field is
// null; numbers with '.' or ',' as the decimal separator, with or without
// thousands grouping ("1234.5", "1234,5", "1.234,50", "1,234.50"); dates
// as dd/mm/yyyy or yyyy-mm-dd, date-times with hh:mm[:ss] after them.
// nullopt when the field does not read as the type (a whole-number column
// also refuses a fraction).
std::optional<Value> importField(const QString& field, Type t);

} // namespace rt::detail
