#pragma once
// The row of a data store, as the store's parts (buffers, expressions,
// import) share it.

#include "runtime/core/value.h"
#include "runtime/data/datastore.h"

#include <QString>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace rt::detail {

struct Row;
struct RowDeleter {
    void operator()(Row* r) const;
};
using RowPtr = std::unique_ptr<Row, RowDeleter>;

// A row's items live in the same allocation as the row itself, so that a
// pass over many rows (a filter, a find) touches one block per row.
struct alignas(16) Row {
    // The items, one per column.
    class Cells {
    public:
        Value& operator[](size_t i) { return p_[i]; }
        const Value& operator[](size_t i) const { return p_[i]; }
        size_t size() const { return n_; }
        Value* begin() { return p_; }
        Value* end() { return p_ + n_; }
        const Value* begin() const { return p_; }
        const Value* end() const { return p_ + n_; }

    private:
        friend struct Row;
        Value* p_ = nullptr;
        size_t n_ = 0;
    };
    Cells values;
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
    long position = 0;                // row number in its buffer (primary or filter), as last numbered
    qint64 id = 0;                    // the row's id in its store (DataStore::rowId)

    // A row of n null items.
    static RowPtr create(size_t n)
    {
        void* mem = ::operator new(sizeof(Row) + n * sizeof(Value), std::align_val_t(alignof(Row)));
        Row* r = new (mem) Row;
        r->values.p_ = reinterpret_cast<Value*>(reinterpret_cast<char*>(mem) + sizeof(Row));
        r->values.n_ = n;
        for (size_t i = 0; i < n; ++i) new (r->values.p_ + i) Value();
        return RowPtr(r);
    }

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
            changes->original.assign(values.begin(), values.end());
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

private:
    Row() = default;
    ~Row() = default;
    friend struct RowDeleter;
};

inline void RowDeleter::operator()(Row* r) const
{
    for (Value& v : r->values) v.~Value();
    r->~Row();
    ::operator delete(r, std::align_val_t(alignof(Row)));
}

// Tab-separated text as a spreadsheet puts it on the clipboard: lines
// separated by CR LF or LF (a final line break ends the last line, it does
// not add an empty one), fields by tabs. A field that starts with a double
// quote and ends with one before the next tab or line break is a quoted
// field: it may hold tabs and line breaks, and "" inside stands for one
// quote; any other field is taken as it stands.
std::vector<std::vector<QString>> splitTabText(const QString& text);

// A field of imported text as an item of column type t: the empty field is
// null; a text without its control characters (tab kept) and cut at
// `length` characters, the column's char(n) (0: no limit); numbers with
// '.' or ',' as the decimal separator, with or without thousands grouping
// ("1234.5", "1234,5", "1.234,50", "1,234.50"); dates
// as dd/mm/yyyy or yyyy-mm-dd, date-times with hh:mm[:ss] after them.
// nullopt when the field does not read as the type (a whole-number column
// also refuses a fraction).
std::optional<Value> importField(const QString& field, Type t, int length = 0);

} // namespace rt::detail
