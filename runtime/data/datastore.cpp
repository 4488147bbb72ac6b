/*
 * Holds a data object's rows in memory, fills them from its query or from tab-separated text,
 * filters, sorts and searches them, and writes the changes back as DELETE, INSERT and UPDATE
 * statements. A data object has to be set first, since the definition gives the columns, and a
 * transaction before rows are retrieved or changes saved. One owning list in common order stands
 * behind the primary and filter buffers, while deleted rows wait in a list of their own for the
 * next update. Row numbers, indexes and look-up tables are derived from these lists, dropped when
 * rows or items change and built again when needed. Operations that change the row set or its
 * order call aboutToReset before touching it and resetDone once it is consistent again.
 */
#include "datastore.h"

#include "dataobject_p.h"
#include "datastore_p.h"
#include "datastore_expr.h"
#include "numberrange.h"

#include "runtime/sql/transaction.h"
#include "runtime/core/systemerror.h"

#include <QStringList>
#include <algorithm>
#include <numeric>
#include <utility>

namespace rt {

using detail::Row;
using detail::RowPtr;

// Rows are owned by `rows` or `deleted`; the views, byAddress, byId and the indexes hold borrowed
// pointers. A row that leaves `rows` must therefore leave those too, or be followed by changed()
// and rebuildViews().
struct DataStore::Impl {
    std::shared_ptr<const DataObjectDef> def;
    // Borrowed: the store does not delete it, so the transaction must live as long as the store
    // may use it. It stays set when another data object is chosen.
    Transaction* trans = nullptr;
    // Every row of the primary and filter buffers, in their common order;
    // the two buffers are views of it (a row's `hidden` flag says which),
    // so rows a filter hid come back in their place when the filter changes.
    std::vector<RowPtr> rows;
    // Both keep the relative order of `rows`. Code that edits one of them by hand has to make the
    // matching edit in `rows`.
    std::vector<Row*> primary, filtered;
    // In the order of deletion. deleteRow puts no new rows here but rowsMove can, so update has to
    // skip those.
    std::vector<RowPtr> deleted;
    // The filter in force as text. Setting it hides nothing yet: the `hidden` flags follow when
    // filter() or retrieve() runs.
    QString filterText;
    QString sortText;
    // The parsed form of sortText. The two are replaced together, because applySort sorts by the
    // keys but recognises the order by its text.
    std::vector<detail::SortKey> sortKeys;
    detail::BoundQuery query;
    // Mutable because const methods such as find and evaluate compile expressions through it. It
    // is bound to one definition and must be reset whenever def changes.
    mutable detail::ExpressionCache cache;
    // The rows stand in the order of sortedFor (a sort by columns only) and
    // nothing changed since: a sort after a filter has nothing to do.
    bool sorted = false;
    QString sortedFor;
    // Row numbers kept in each row (Row::position) are up to date.
    mutable bool numbered = true;
    // Indexes of the rows by a column's items, built by finds on demand.
    mutable std::vector<std::unique_ptr<detail::ColumnIndex>> indexes;
    // Every row by its place in memory, for passes over all rows: after a
    // sort, going through them in that order is several times faster than
    // in the rows' own order.
    std::vector<Row*> byAddress;
    bool byAddressValid = false;
    // Row ids: the last one given, and the rows of the primary and filter
    // buffers by id, built on the first look-up after the row set changed.
    qint64 lastId = 0;
    mutable QHash<qint64, Row*> byId;
    mutable bool byIdValid = false;
    // The numbers each column's database column holds, as the last retrieve
    // described them (empty before one; nullopt for a column it did not).
    std::vector<std::optional<detail::NumberRange>> described;

    int columns() const { return def ? int(def->columns.size()) : 0; }

    // Numbers start at 1 in each view, so a primary and a filtered row can both have position 1;
    // `hidden` tells which view the number belongs to.
    void renumber() const
    {
        for (size_t i = 0; i < primary.size(); ++i) primary[i]->position = long(i + 1);
        for (size_t i = 0; i < filtered.size(); ++i) filtered[i]->position = long(i + 1);
        numbered = true;
    }

    // Splits `rows` by the `hidden` flag, keeping their order. With a, b, c and b hidden, primary
    // becomes a, c (1, 2) and filtered becomes b (1).
    void rebuildViews()
    {
        primary.clear();
        filtered.clear();
        for (const auto& r : rows) (r->hidden ? filtered : primary).push_back(r.get());
        renumber();
    }

    // The row set or its items changed: what was known about them goes.
    // The rows keep their order by columns while none of those changes.
    void changed(int column = -1)
    {
        if (column < 0 || std::any_of(sortKeys.begin(), sortKeys.end(),
                                      [column](const detail::SortKey& k) { return k.column == column; }))
            sorted = false;
        // Without a column the row set itself may differ, so whatever holds row pointers goes.
        // With a column the same rows are still there, and just the index over that column's items
        // is out of date.
        if (column < 0) {
            indexes.clear();
            byAddressValid = false;
            byIdValid = false;
        } else if (size_t(column) < indexes.size()) indexes[size_t(column)].reset();
    }

    // Leaves definition, filter, sort, query and lastId alone. As lastId goes on counting, an id
    // handed out before a retrieve cannot match a row that came after it.
    void clear()
    {
        rows.clear();
        primary.clear();
        filtered.clear();
        deleted.clear();
        changed();
    }

    // Row numbers are 1-based; 0, negative numbers and numbers past the end give nullptr, which
    // callers take as "no such row".
    Row* at(Buffer b, long r) const
    {
        if (r < 1) return nullptr;
        const size_t i = size_t(r - 1);
        switch (b) {
        case Buffer::Primary: return i < primary.size() ? primary[i] : nullptr;
        case Buffer::Filter: return i < filtered.size() ? filtered[i] : nullptr;
        case Buffer::Delete: return i < deleted.size() ? deleted[i].get() : nullptr;
        }
        return nullptr;
    }

    // A row of null items with the next id.
    RowPtr create()
    {
        // The id is used up even if the row is later thrown away, as after a failed retrieve, so
        // ids rise but may have gaps.
        RowPtr r = Row::create(size_t(columns()));
        r->id = ++lastId;
        return r;
    }

    // Initial values go in without being marked as changes and the status is New, so update does
    // not insert a row nobody has touched. Once an item is set the row becomes NewModified, and
    // its non-null initial values are inserted with it.
    RowPtr newRow()
    {
        RowPtr r = create();
        for (int c = 0; c < columns(); ++c) r->values[size_t(c)] = def->columns[c].initial;
        r->status = ItemStatus::New;
        return r;
    }

    // Position in `rows` of a row of the primary or filter buffer.
    std::vector<RowPtr>::iterator position(const Row* r)
    {
        // A linear search, because Row::position counts within one view: as soon as a hidden row
        // comes earlier, it differs from the place in `rows`.
        return std::find_if(rows.begin(), rows.end(), [r](const auto& p) { return p.get() == r; });
    }

    // The row set as the filter in force leaves it (views not rebuilt).
    void applyFilter()
    {
        if (filterText.trimmed().isEmpty()) {
            for (auto& r : rows) r->hidden = false;
            return;
        }
        // An expression that uses row numbers (getrow(), first(), or a
        // computed field that might) reads the rows in their order; any
        // other visits them in memory order.
        const Expression& e = cache.get(filterText);
        const bool inOrder = e.usesRowNumbers() || cache.computesUseRowNumbers();
        std::vector<Row*> ordered;
        if (inOrder) {
            ordered.reserve(rows.size());
            for (auto& r : rows) ordered.push_back(r.get());
        } else if (!byAddressValid) {
            byAddress.clear();
            byAddress.reserve(rows.size());
            for (auto& r : rows) byAddress.push_back(r.get());
            // std::less gives a total order over pointers to unrelated allocations, which the
            // plain < operator does not guarantee.
            std::sort(byAddress.begin(), byAddress.end(), std::less<Row*>());
            byAddressValid = true;
        }
        const std::vector<Row*>& all = inOrder ? ordered : byAddress;
        // A filter made up of plain column equalities is matched directly against the items,
        // without running the expression for each row.
        if (const auto eq = detail::simpleEqualities(*def, e)) {
            for (Row* r : all) r->hidden = !detail::matches(*r, *eq);
            return;
        }
        // The context covers the rows of both buffers, so a row number in a filter counts hidden
        // rows too, not just those now in the primary buffer.
        detail::RowsContext ctx(*def, all, cache);
        for (size_t i = 0; i < all.size(); ++i) all[i]->hidden = !e.isTrue(ctx, int(i + 1));
    }

    // Sorts every row (primary and filter buffers alike) by the criteria in
    // force; stable, so rows with equal keys keep their order.
    void applySort()
    {
        if (sortKeys.empty() || rows.size() < 2) return;
        bool byColumns = true;
        // A single expression key rules the shortcut below out: its value can depend on other
        // columns or on row numbers, which changed() does not relate to the sort.
        for (const auto& k : sortKeys) byColumns = byColumns && k.column >= 0;
        if (byColumns && sorted && sortedFor == sortText) return;
        const size_t n = rows.size();
        struct Key {
            // Each row's item: in the row itself for a column, else in
            // `computed`.
            std::vector<Value> computed;
            // Pointers into the rows or into `computed`; neither may be resized or moved while the
            // comparison is in use.
            std::vector<const Value*> items;
            // The texts' collation codes, built once: row i's from
            // codes[from[i]], each row's ended by a 0 (only the 0 for other
            // items).
            std::vector<char16_t> codes;
            // Has n + 1 entries. Sequences of 3, 0 and 2 codes, each with its closing 0, give 0,
            // 4, 5, 8.
            std::vector<size_t> from;
            bool descending = false;
            bool onlyTextsAndNulls = true;
            // Gives the rising order as -1, 0 or 1; the caller turns it round for a descending
            // key. Unless both items are texts, compareForSort decides, which places nulls first.
            int compare(size_t a, size_t b) const
            {
                const QString* ta = items[a]->text();
                const QString* tb = items[b]->text();
                if (!ta || !tb) return detail::compareForSort(*items[a], *items[b]);
                // Up to the first end: a shorter text ends first.
                const char16_t* pa = codes.data() + from[a];
                const char16_t* pb = codes.data() + from[b];
                // No bounds check is needed: the closing 0 differs from every code and so stops
                // the loop, or both rows reach it together. Being lower than any code, it also
                // puts the shorter text first.
                for (; *pa != 0 && *pa == *pb; ++pa, ++pb) {}
                if (*pa != *pb) return *pa < *pb ? -1 : 1;
                // Equal codes still leave differences of case or accent. "Ana" and "ana" weigh the
                // same, so character codes decide and "Ana" comes first (65 before 97).
                const int c = QString::compare(*ta, *tb, Qt::CaseSensitive);
                return c < 0 ? -1 : (c > 0 ? 1 : 0);
            }
        };
        std::vector<Key> keys(sortKeys.size());
        std::vector<Row*> all;
        all.reserve(n);
        for (auto& r : rows) all.push_back(r.get());
        // Expression keys see the rows of both buffers, numbered in the order they had before this
        // sort.
        detail::RowsContext ctx(*def, all, cache);
        for (size_t k = 0; k < sortKeys.size(); ++k) {
            Key& key = keys[k];
            key.descending = sortKeys[k].descending;
            key.items.resize(n);
            if (sortKeys[k].column < 0) {
                const Expression& e = cache.get(sortKeys[k].expression);
                // Sized in full before any address is taken; growing it inside the loop would move
                // the values and leave `items` pointing at freed memory.
                key.computed.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    key.computed[i] = e.evaluate(ctx, int(i + 1));
                    key.items[i] = &key.computed[i];
                }
            } else {
                for (size_t i = 0; i < n; ++i) key.items[i] = &all[i]->values[size_t(sortKeys[k].column)];
            }
            key.codes.reserve(n * 32);
            key.from.assign(n + 1, 0);
            for (size_t i = 0; i < n; ++i) {
                const Value& v = *key.items[i];
                if (const QString* t = v.text()) detail::appendTextCodes(*t, key.codes);
                else if (!v.isNull()) key.onlyTextsAndNulls = false;
                key.codes.push_back(0);   // the end: before every code
                key.from[i + 1] = key.codes.size();
            }
        }
        // Says whether a goes strictly before b. Rows equal in all keys give false both ways,
        // which the stable sort needs to keep their order. A descending key reverses the nulls as
        // well, so they come last.
        auto cmp = [&keys](size_t a, size_t b) {
            for (const Key& k : keys) {
                const int c = k.compare(a, b);
                if (c != 0) return k.descending ? c > 0 : c < 0;
            }
            return false;
        };
        // Recorded before the early return below, as rows found to be in order already count as
        // sorted too.
        sorted = byColumns;
        sortedFor = sortText;
        bool inOrder = true;
        // One pass over neighbours is enough, since the order is transitive: if no row belongs
        // before the one ahead of it, the whole list is in order.
        for (size_t i = 1; i < n && inOrder; ++i) inOrder = !cmp(i, i - 1);
        if (inOrder) return;
        std::vector<size_t> order(n);
        // sortByCodes sorts upwards and counts in 32 bits, hence the tests. Numbers and dates must
        // be excluded because they add nothing but a closing 0 and would look like nulls. Each row
        // adds at least one code, so the limit on codes bounds the rows too.
        if (!keys[0].descending && keys[0].onlyTextsAndNulls && keys[0].codes.size() < (size_t(1) << 32)) {
            // Rising texts (and nulls): sorted by their codes a few at a
            // time; rows whose first key's codes are equal (nulls and empty
            // texts among them) by the whole comparison, stably.
            const std::vector<uint32_t> byCodes = detail::sortByCodes(
                keys[0].codes, keys[0].from, [&cmp](uint32_t* b, uint32_t* e) { std::stable_sort(b, e, cmp); });
            std::copy(byCodes.begin(), byCodes.end(), order.begin());
        } else {
            std::iota(order.begin(), order.end(), size_t(0));
            std::stable_sort(order.begin(), order.end(), cmp);
        }
        std::vector<RowPtr> out;
        out.reserve(n);
        // order[k] is the old place of the row that becomes k: {2, 0, 1} turns a, b, c into c, a,
        // b. Just the owning pointers move, so indexes and byId stay usable, but the views keep
        // the old order until the caller rebuilds them.
        for (size_t i : order) out.push_back(std::move(rows[i]));
        rows = std::move(out);
    }
};

namespace {

// From this many rows on, finds of "col = constant" go through an index.
constexpr long kIndexedFind = 1000;

// Nulls pass through whatever their type. A non-null value that comes back null could not be
// converted, which is how setItemIn recognises a value to refuse.
Value toColumnType(Value&& v, const ColumnDef& c)
{
    if (v.isNull() || v.type() == c.type) return std::move(v);
    return v.convertedTo(c.type);
}

} // namespace

DataStore::DataStore() : d_(std::make_unique<Impl>()) {}
// Defined here rather than in the header because unique_ptr needs the complete Impl to destroy it.
DataStore::~DataStore() = default;

// --- data object and transaction ---------------------------------------------

bool DataStore::setDataObject(const QString& name)
{
    // The old rows and their pending changes go even when the name turns out to be unknown; the
    // store is then left without a definition and false is returned.
    aboutToReset();
    d_->clear();
    d_->def = detail::findShared(name);
    // Compiled expressions refer to the columns of the old definition, so the cache is bound to
    // the new one before anything is compiled.
    d_->cache.reset(d_->def.get());
    d_->filterText.clear();
    d_->sortText.clear();
    d_->sortKeys.clear();
    d_->query = {};
    d_->described.clear();
    if (d_->def) {
        d_->filterText = d_->def->filter;
        d_->sortText = d_->def->sort;
        // Criteria that do not parse leave the keys empty, and applySort then keeps the rows in
        // the order they arrive.
        if (auto keys = detail::parseSortCriteria(*d_->def, d_->def->sort, nullptr)) d_->sortKeys = *keys;
        d_->query = detail::bindNamedArguments(d_->def->query);
    }
    resetDone();
    return bool(d_->def);
}

QString DataStore::dataObject() const { return d_->def ? d_->def->name : QString(); }
const DataObjectDef* DataStore::definition() const { return d_->def.get(); }

int DataStore::setTransObject(Transaction* t)
{
    // Refused until a data object is set, so setDataObject has to come first.
    if (!d_->def) return -1;
    d_->trans = t;
    return 1;
}

Transaction* DataStore::transObject() const { return d_->trans; }

// --- rows ----------------------------------------------------------------------

long DataStore::retrieve(const QList<Value>& args)
{
    // New rows are collected aside and replace the old ones only after the query and the column
    // check succeed. Any -1 therefore leaves the current rows, with their unsaved changes, as they
    // were.
    if (!d_->def || d_->def->query.trimmed().isEmpty()) return -1;
    const DataObjectDef& def = *d_->def;
    if (!d_->trans) {
        raiseDbError({0, QStringLiteral("La lista no está asociada a una transacción"), d_->query.sql});
        return -1;
    }
    QList<Value> params;
    params.reserve(d_->query.names.size());
    // One value per '?' marker, not per argument: "a = :x OR b = :x" needs the value of x twice. A
    // name without a declaration or without a value passed is bound as null.
    for (const QString& n : std::as_const(d_->query.names)) {
        Value v;
        for (int i = 0; i < def.arguments.size(); ++i)
            if (def.arguments[i].name == n) {
                if (i < args.size()) v = detail::convertArgument(def.arguments[i], args[i]);
                break;
            }
        params.append(v);
    }

    const int ncols = int(def.columns.size());
    std::vector<RowPtr> fresh;
    QList<ColumnInfo> described;
    // The width is checked once, at the first row, which relies on query having filled `described`
    // before it hands that row over.
    bool widthChecked = false, widthOk = true;
    const int rc = d_->trans->query(
        d_->query.sql, params,
        [&](QList<Value>&& r) {
            if (!widthChecked) {
                widthChecked = true;
                widthOk = described.size() == ncols;
            }
            // Rows of the wrong width are passed over, as r[c] could reach past the end; the error
            // is raised once the query has finished.
            if (!widthOk) return;
            RowPtr row = d_->create();
            for (int c = 0; c < ncols; ++c) row->values[size_t(c)] = toColumnType(std::move(r[c]), def.columns[c]);
            fresh.push_back(std::move(row));
        },
        &described);
    if (rc < 0) {
        raiseDbError({d_->trans->sqlDbCode(), d_->trans->sqlErrText(), d_->query.sql});
        return -1;
    }
    // Tested again here because a query that returns no rows never runs the check in the callback.
    if (described.size() != ncols) {
        raiseDbError({0,
                      QStringLiteral("La consulta de %1 devuelve %2 columnas y el objeto de datos declara %3")
                          .arg(def.name)
                          .arg(described.size())
                          .arg(ncols),
                      d_->query.sql});
        return -1;
    }

    // A column read from the database holds what its database column holds.
    d_->described.assign(size_t(ncols), std::nullopt);
    // A column without a dbName, such as one computed in the SQL, stays nullopt, so numberFits
    // falls back on the range of its declared type.
    for (int c = 0; c < ncols; ++c)
        if (!def.columns[c].dbName.isEmpty()) d_->described[size_t(c)] = detail::describedRange(described[c]);

    aboutToReset();
    d_->clear();
    d_->rows = std::move(fresh);
    // The filter goes first, so row numbers in it mean the order in which the query delivered the
    // rows. Both steps work on `rows` alone, hence a single rebuild of the views after them.
    d_->applyFilter();
    d_->applySort();
    d_->rebuildViews();
    resetDone();
    // Taken before the handler runs, so the result is the number of rows retrieved into the
    // primary buffer even if the handler adds or deletes some. Rows hidden by the filter are not
    // counted.
    const long n = rowCount();
    if (retrieveend) runHandler([&] { retrieveend(n); });
    return n;
}

// Dropped rows are not remembered as deleted, so a later update sends nothing for them. The
// definition, filter and sort stay in force.
int DataStore::reset()
{
    aboutToReset();
    d_->clear();
    resetDone();
    return 1;
}

// Inserts before the given primary row, or at the end for 0, and returns the new row's number. The
// row is neither filtered nor sorted in: it stays visible where it was put until filter() or
// sort() runs.
long DataStore::insertRow(long before)
{
    if (!d_->def) return -1;
    const long n = long(d_->primary.size());
    if (before < 0 || before > n) return -1;
    RowPtr row = d_->newRow();
    // Kept because `row` gives up ownership when it is moved into the list, while the view still
    // needs the pointer.
    Row* p = row.get();
    aboutToReset();
    long pos;
    if (before == 0) {
        d_->rows.push_back(std::move(row));
        d_->primary.push_back(p);
        pos = n + 1;
        p->position = pos;
    } else {
        // Hidden rows make the place in `rows` differ from the one in the view. With a, h
        // (hidden), b, insertRow(2) gives a, h, new, b and the primary buffer a, new, b.
        d_->rows.insert(d_->position(d_->primary[size_t(before - 1)]), std::move(row));
        d_->primary.insert(d_->primary.begin() + (before - 1), p);
        pos = before;
        // The rows behind the new one now have old numbers; they are counted again when a look-up
        // needs them, so that a run of inserts does not renumber each time.
        d_->numbered = false;
    }
    d_->changed();
    resetDone();
    return pos;
}

int DataStore::deleteRow(long row)
{
    Row* p = d_->at(Buffer::Primary, row);
    if (!p) return -1;
    aboutToReset();
    d_->primary.erase(d_->primary.begin() + (row - 1));
    // The row is found through its pointer, which remains valid after leaving the view because
    // `rows` still owns it.
    auto it = d_->position(p);
    RowPtr owned = std::move(*it);
    d_->rows.erase(it);
    // The database has never seen a new row, so that one is simply freed when the method ends; any
    // other is kept for the DELETE that update sends.
    if (!owned->isNew()) {
        owned->selected = false;
        d_->deleted.push_back(std::move(owned));
    }
    // The order of the rows left stands: only what is known of the row set goes.
    d_->indexes.clear();
    d_->byAddressValid = false;
    d_->byIdValid = false;
    d_->numbered = false;
    resetDone();
    return 1;
}

// Moves rows first to last, both included, to another buffer or store. All checks come before the
// first change, so -1 means nothing moved. Within one store the rows keep their id, status and
// changes: moved to the delete buffer they are deleted by update, moved back they are ordinary
// rows again.
int DataStore::rowsMove(long first, long last, Buffer from, DataStore* target, long before, Buffer to)
{
    if (!d_->def || !target || !target->d_->def || first < 1 || last < first) return -1;
    Impl& src = *d_;
    Impl& dst = *target->d_;
    const bool sameStore = target == this;
    // Columns are matched by place and not by name, so the stores need equally many; types may
    // differ, as the items are converted.
    if (!sameStore && src.columns() != dst.columns()) return -1;
    const long count = from == Buffer::Primary ? long(src.primary.size())
        : from == Buffer::Filter                ? long(src.filtered.size())
                                                : long(src.deleted.size());
    if (last > count) return -1;

    aboutToReset();
    if (!sameStore) target->aboutToReset();

    // Take the rows out of their buffer.
    std::vector<RowPtr> moving;
    if (from == Buffer::Delete) {
        for (long i = first; i <= last; ++i) moving.push_back(std::move(src.deleted[size_t(i - 1)]));
        // The end of the range is exclusive: rows 2 to 3 are the indexes 1 and 2, erased from
        // begin + 1 up to begin + 3.
        src.deleted.erase(src.deleted.begin() + (first - 1), src.deleted.begin() + last);
    } else {
        std::vector<Row*>& view = from == Buffer::Primary ? src.primary : src.filtered;
        for (long i = first; i <= last; ++i) {
            // The view still lists the rows while they are taken out; its pointers hold because
            // `moving` owns the rows by now.
            auto it = src.position(view[size_t(i - 1)]);
            moving.push_back(std::move(*it));
            src.rows.erase(it);
        }
        view.erase(view.begin() + (first - 1), view.begin() + last);
    }
    // Within one buffer, `before` counted the rows that moved.
    if (sameStore && from == to && before > first) before = before > last ? before - (last - first + 1) : first;

    for (auto& r : moving) {
        r->selected = false;
        // rebuildViews assigns rows to a view by this flag, so it has to agree with the target
        // buffer.
        r->hidden = to == Buffer::Filter;
        if (!sameStore) {
            // In another store the rows are new rows, to be inserted by its
            // update, with ids of that store.
            r->id = ++dst.lastId;
            for (int c = 0; c < dst.columns(); ++c)
                r->values[size_t(c)] = toColumnType(std::move(r->values[size_t(c)]), dst.def->columns[c]);
            // Old changes describe the other store's values. They are dropped first, so that the
            // record made next starts from the converted items.
            r->changes.reset();
            auto& ch = r->ensureChanges();
            for (int c = 0; c < dst.columns(); ++c) ch.modified[size_t(c)] = !r->values[size_t(c)].isNull();
            r->status = ItemStatus::NewModified;
        }
    }

    if (to == Buffer::Delete) {
        const long n = long(dst.deleted.size());
        // A `before` outside the buffer means the end.
        const long at = (before < 1 || before > n) ? n : before - 1;
        dst.deleted.insert(dst.deleted.begin() + at, std::make_move_iterator(moving.begin()),
                           std::make_move_iterator(moving.end()));
    } else {
        std::vector<Row*>& view = to == Buffer::Primary ? dst.primary : dst.filtered;
        const long n = long(view.size());
        // The target place is looked up after the moving rows were taken out, since inserting or
        // erasing invalidates iterators into `rows`.
        auto it = (before < 1 || before > n) ? dst.rows.end() : dst.position(view[size_t(before - 1)]);
        dst.rows.insert(it, std::make_move_iterator(moving.begin()), std::make_move_iterator(moving.end()));
    }
    src.rebuildViews();
    src.changed();
    if (!sameStore) {
        dst.rebuildViews();
        dst.changed();
    }

    if (!sameStore) target->resetDone();
    resetDone();
    return 1;
}

long DataStore::rowCount() const { return long(d_->primary.size()); }
long DataStore::filteredCount() const { return long(d_->filtered.size()); }
long DataStore::deletedCount() const { return long(d_->deleted.size()); }

// The references are plain buffer and row numbers, so they hold only until rows are inserted,
// deleted, moved, filtered or sorted.
std::vector<RowRef> DataStore::everyRow() const
{
    std::vector<RowRef> rows;
    rows.reserve(size_t(rowCount() + filteredCount()));
    for (long r = 1; r <= rowCount(); ++r) rows.push_back({Buffer::Primary, r});
    for (long r = 1; r <= filteredCount(); ++r) rows.push_back({Buffer::Filter, r});
    return rows;
}

// Covers primary and filter buffers. Rows inserted but not touched do not count, nor do deleted
// ones.
long DataStore::modifiedCount() const
{
    long n = 0;
    for (const auto& r : d_->rows)
        if (r->status == ItemStatus::DataModified || r->status == ItemStatus::NewModified) ++n;
    return n;
}

// --- row identity ------------------------------------------------------------------

qint64 DataStore::rowId(long row, Buffer b) const
{
    const Row* r = d_->at(b, row);
    // 0 is free to mean "no such row" because the first id given is 1.
    return r ? r->id : 0;
}

long DataStore::rowOfId(qint64 id, Buffer b) const
{
    if (id <= 0) return 0;
    if (b == Buffer::Delete) {
        for (size_t i = 0; i < d_->deleted.size(); ++i)
            if (d_->deleted[i]->id == id) return long(i + 1);
        return 0;
    }
    if (!d_->byIdValid) {
        d_->byId.clear();
        d_->byId.reserve(qsizetype(d_->rows.size()));
        for (const auto& r : d_->rows) d_->byId.insert(r->id, r.get());
        d_->byIdValid = true;
    }
    const Row* r = d_->byId.value(id, nullptr);
    // A row sitting in the other buffer counts as not found. The map survives filtering since the
    // flag is read here and not stored in it.
    if (!r || r->hidden != (b == Buffer::Filter)) return 0;
    if (!d_->numbered) d_->renumber();
    return r->position;
}

// --- items -----------------------------------------------------------------------

int DataStore::columnCount() const { return d_->columns(); }

int DataStore::columnIndex(const QString& column) const
{
    // 0 stands for an unknown column or a missing definition; getItem and setItem refuse it
    // because their columns start at 1.
    return d_->def ? d_->def->columnIndex(column) : 0;
}

QString DataStore::columnName(int column) const
{
    if (column < 1 || column > d_->columns()) return QString();
    return d_->def->columns[column - 1].name;
}

Value DataStore::getItem(long row, const QString& column, Buffer b, bool original) const
{
    return getItem(row, columnIndex(column), b, original);
}

Value DataStore::getItem(long row, int column, Buffer b, bool original) const
{
    const Row* r = d_->at(b, row);
    if (!r || column < 1 || column > d_->columns()) return Value();
    // The original is the item as it was before the unsaved changes.
    return original ? r->original(column - 1) : r->values[size_t(column - 1)];
}

// These typed getters go through getItem, so a missing row, an unknown column and a null item all
// reach the conversion as the same null.
QString DataStore::getItemString(long row, const QString& column) const { return getItem(row, column).toString(); }
Decimal DataStore::getItemDecimal(long row, const QString& column) const { return getItem(row, column).toDecimal(); }
double DataStore::getItemNumber(long row, const QString& column) const { return getItem(row, column).toDouble(); }
qint64 DataStore::getItemLong(long row, const QString& column) const { return getItem(row, column).toInt(); }
QDate DataStore::getItemDate(long row, const QString& column) const { return getItem(row, column).toDate(); }
QDateTime DataStore::getItemDateTime(long row, const QString& column) const { return getItem(row, column).toDateTime(); }

int DataStore::setItem(long row, const QString& column, const Value& v)
{
    // Qualified, so the call ends in this class's own version even if a derived class overrides
    // setItem.
    return DataStore::setItem(row, columnIndex(column), v);
}

int DataStore::setItem(long row, int column, const Value& v)
{
    // itemChanged is told only about items that were really stored, after indexes and status have
    // been brought up to date.
    if (setItemIn(Buffer::Primary, row, column, v) < 0) return -1;
    itemChanged(row, column);
    return 1;
}

// The common path for setting an item in a buffer. The row counts as changed even if the new value
// equals the old one, and it is neither filtered nor sorted again.
int DataStore::setItemIn(Buffer b, long row, int column, const Value& v)
{
    Row* r = d_->at(b, row);
    if (!r || column < 1 || column > d_->columns()) return -1;
    const ColumnDef& c = d_->def->columns[column - 1];
    Value x = toColumnType(Value(v), c);
    // Null is a legal item, but a value that turns into null could not be read as the column's
    // type. It is refused before anything is touched, so the old item stays.
    if (!v.isNull() && x.isNull()) return -1;
    // Must come before the assignment: it preserves the original items, which update needs to find
    // the row by its old key.
    auto& ch = r->ensureChanges();
    r->values[size_t(column - 1)] = std::move(x);
    ch.modified[size_t(column - 1)] = true;
    d_->changed(column - 1);
    if (r->status == ItemStatus::NotModified) r->status = ItemStatus::DataModified;
    else if (r->status == ItemStatus::New) r->status = ItemStatus::NewModified;
    return 1;
}

// Unlike setItem, this raises no itemChanged.
int DataStore::setFilteredItem(long row, const QString& column, const Value& v)
{
    return setItemIn(Buffer::Filter, row, columnIndex(column), v);
}

ItemStatus DataStore::getItemStatus(long row, int column, Buffer b) const
{
    const Row* r = d_->at(b, row);
    if (!r || column < 0 || column > d_->columns()) return ItemStatus::NotModified;
    // Column 0 stands for the row as a whole.
    if (column == 0) return r->status;
    return r->columnModified(column - 1) ? ItemStatus::DataModified : ItemStatus::NotModified;
}

ItemStatus DataStore::getItemStatus(long row, const QString& column, Buffer b) const
{
    const int c = columnIndex(column);
    // An unknown name has index 0, which the numbered version would take for the row's own status.
    return c ? getItemStatus(row, c, b) : ItemStatus::NotModified;
}

int DataStore::setItemStatus(long row, int column, Buffer b, ItemStatus s)
{
    Row* r = d_->at(b, row);
    if (!r || column < 0 || column > d_->columns()) return -1;
    if (column == 0) {
        switch (s) {
        case ItemStatus::NotModified:
            r->status = ItemStatus::NotModified;
            r->changes.reset();            // the current values become the original ones
            break;
        case ItemStatus::DataModified:
            if (r->isNew()) {
                r->status = ItemStatus::NewModified;
            } else {
                // A row marked changed by hand is written whole.
                r->status = ItemStatus::DataModified;
                if (!r->anyColumnModified()) {
                    auto& ch = r->ensureChanges();
                    std::fill(ch.modified.begin(), ch.modified.end(), true);
                }
            }
            break;
        // The items stay, but update passes the row over until something marks it as modified.
        case ItemStatus::New:
            r->status = ItemStatus::New;
            r->changes.reset();
            break;
        // Has update insert the row rather than change it, even if it was retrieved; its non-null
        // items make up the INSERT.
        case ItemStatus::NewModified:
            r->status = ItemStatus::NewModified;
            break;
        }
        return 1;
    }
    const size_t c = size_t(column - 1);
    switch (s) {
    case ItemStatus::DataModified:
        r->ensureChanges().modified[c] = true;
        if (r->status == ItemStatus::NotModified) r->status = ItemStatus::DataModified;
        else if (r->status == ItemStatus::New) r->status = ItemStatus::NewModified;
        return 1;
    case ItemStatus::NotModified:
        if (r->changes) r->changes->modified[c] = false;
        // With its last changed column cleared, a DataModified row has nothing left to save. A
        // NewModified one keeps its status, as it still has to be inserted.
        if (r->status == ItemStatus::DataModified && !r->anyColumnModified()) r->status = ItemStatus::NotModified;
        return 1;
    default:
        return -1;   // a column is modified or not; New belongs to rows
    }
}

// Sends nothing to the database. The current items become the originals, so later WHERE clauses
// use them, and the deleted rows are forgotten.
int DataStore::resetUpdate()
{
    for (auto& r : d_->rows) {
        r->status = ItemStatus::NotModified;
        r->changes.reset();
    }
    d_->deleted.clear();
    return 1;
}

// --- filter, sort, find, expressions ---------------------------------------------

int DataStore::setFilter(const QString& expression)
{
    if (!d_->def) return -1;
    // An expression that does not compile is refused and the previous filter stays in force. Blank
    // text means no filter and needs no compiling.
    if (!expression.trimmed().isEmpty() && !d_->cache.get(expression).isValid()) return -1;
    d_->filterText = expression;
    return 1;
}

QString DataStore::filterExpression() const { return d_->filterText; }

// Changes just the `hidden` flags and the views. Items and common order stay, so the indexes and
// byId remain valid; their users test the flag themselves.
int DataStore::filter()
{
    if (!d_->def) return -1;
    aboutToReset();
    d_->applyFilter();
    d_->rebuildViews();
    resetDone();
    return 1;
}

int DataStore::setSort(const QString& criteria)
{
    if (!d_->def) return -1;
    // Blank criteria bring back the sort declared in the data object rather than switching sorting
    // off.
    const QString text = criteria.trimmed().isEmpty() ? d_->def->sort : criteria;
    auto keys = detail::parseSortCriteria(*d_->def, text, nullptr);
    if (!keys) return -1;
    d_->sortText = text;
    d_->sortKeys = std::move(*keys);
    return 1;
}

int DataStore::sort()
{
    if (!d_->def) return -1;
    aboutToReset();
    // Hidden rows are sorted along with the visible ones, so they come back in the right place
    // when the filter changes.
    d_->applySort();
    d_->rebuildViews();
    resetDone();
    return 1;
}

// Returns the number of the first matching primary row, 0 for none and -1 for an invalid
// expression. With start after end it searches backwards, both ends included.
long DataStore::find(const QString& expression, long start, long end) const
{
    if (!d_->def) return -1;
    const Expression& e = d_->cache.get(expression);
    if (!e.isValid()) return -1;
    const long n = rowCount();
    if (n == 0) return 0;
    const bool forward = start <= end;
    // The range is cut to the rows there are. With 10 rows, 5 to 99 searches 5 to 10 and 99 to 1
    // searches 10 down to 1, while 11 to 20 becomes 11 to 10, which is empty.
    const long s = forward ? std::max(start, 1L) : std::min(start, n);
    const long t = forward ? std::min(end, n) : std::max(end, 1L);
    const long step = forward ? 1 : -1;
    if (forward ? s > t : s < t) return 0;
    if (const auto eq = detail::simpleEqualities(*d_->def, e)) {
        if (n >= kIndexedFind) {
            // Through an index of the first column named, built on the first
            // such find and kept until the rows or that column change.
            if (!d_->numbered) d_->renumber();
            const int col = (*eq)[0].column;
            if (d_->indexes.size() < size_t(d_->columns())) d_->indexes.resize(size_t(d_->columns()));
            auto& ix = d_->indexes[size_t(col)];
            // Built over hidden rows too, so it outlives a change of filter; they are left out
            // when the candidates are read.
            if (!ix) ix = std::make_unique<detail::ColumnIndex>(d_->rows, col);
            // No order of the candidates is assumed. The nearest match to the start is kept: the
            // lowest number going forward, the highest going back.
            long best = 0;
            for (const Row* c : ix->candidates((*eq)[0].constant)) {
                const long p = c->position;
                if (c->hidden || (forward ? (p < s || p > t) : (p > s || p < t))) continue;
                if (best != 0 && (forward ? p >= best : p <= best)) continue;
                // The index covers the first equality only, so a candidate still has to pass the
                // others.
                if (detail::matches(*c, *eq)) best = p;
            }
            return best;
        }
        // Has no end condition in its head: s and t are in range by now, and the loop stops after
        // testing t itself.
        for (long r = s;; r += step) {
            if (detail::matches(*d_->primary[size_t(r - 1)], *eq)) return r;
            if (r == t) return 0;
        }
    }
    // Here the context is the primary buffer, so row numbers and the result are those the caller
    // sees.
    detail::RowsContext ctx(*d_->def, d_->primary, d_->cache);
    ctx.setCurrentRow(int(expressionCurrentRow()));
    for (long r = s;; r += step) {
        if (e.isTrue(ctx, int(r))) return r;
        if (r == t) return 0;
    }
}

Value DataStore::evaluate(const QString& expression, long row) const
{
    return evaluate(expression, row, 1, 1);
}

Value DataStore::evaluate(const QString& expression, long row, int page, int pageCount) const
{
    if (!d_->def) return Value();
    const Expression& e = d_->cache.get(expression);
    // An expression that does not compile gives null, just as one that evaluates to null;
    // checkExpression tells them apart.
    if (!e.isValid()) return Value();
    detail::RowsContext ctx(*d_->def, d_->primary, d_->cache);
    ctx.setCurrentRow(int(expressionCurrentRow()));
    ctx.setPage(page, pageCount);
    return e.evaluate(ctx, int(row));
}

QString DataStore::checkExpression(const QString& expression) const
{
    if (!d_->def) return QStringLiteral("No hay objeto de datos");
    const Expression& e = d_->cache.get(expression);
    // An empty text means the expression is valid.
    return e.isValid() ? QString() : e.errorText();
}

Value DataStore::computedValue(const QString& computeName, long row) const
{
    if (!d_->def) return Value();
    // Counts the compute objects alone, as cache.compute numbers them. In text, compute, button,
    // compute the last one has k = 1, not 3.
    int k = 0;
    for (const ObjectDef& o : d_->def->objects) {
        if (o.kind != ObjectDef::Compute) continue;
        if (o.name.compare(computeName, Qt::CaseInsensitive) == 0) {
            detail::RowsContext ctx(*d_->def, d_->primary, d_->cache);
            ctx.setCurrentRow(int(expressionCurrentRow()));
            return d_->cache.compute(k).evaluate(ctx, int(row));
        }
        ++k;
    }
    return Value();
}

int DataStore::groupCalc()
{
    if (!d_->def) return -1;
    // Group breaks are read from the rows as they stand; a view over the
    // store lays its group bands out again.
    groupsChanged();
    return 1;
}

// --- update ------------------------------------------------------------------------

int DataStore::update(bool /*acceptText: the control's concern*/, bool resetFlags)
{
    // Sends deleted rows first, then the primary and the filter buffer. The first failure ends it
    // with -1 and leaves all flags as they were, so a later update sends the same changes again.
    if (!d_->def) return -1;
    const DataObjectDef& def = *d_->def;
    // Checked before table and transaction, so a data object that saves nothing can be updated
    // without error while it has no changes.
    bool pending = !d_->deleted.empty();
    for (const auto& r : d_->rows)
        pending = pending || r->status == ItemStatus::DataModified || r->status == ItemStatus::NewModified;
    if (!pending) {
        if (resetFlags) resetUpdate();
        return 1;
    }
    if (def.updateTable.isEmpty()) {
        raiseDbError({0, QStringLiteral("El objeto de datos %1 no tiene tabla de actualización").arg(def.name), QString()});
        return -1;
    }
    if (!d_->trans) {
        raiseDbError({0, QStringLiteral("La lista no está asociada a una transacción"), QString()});
        return -1;
    }

    const int ncols = int(def.columns.size());
    // Rows are found by their original key: after changing id 5 to 7, the statement is SET id = 7
    // WHERE id = 5. A null key needs IS NULL, because in SQL "= NULL" matches no row.
    auto where = [&](const Row& r, QString* sql, QList<Value>* params) {
        QStringList conds;
        for (int c = 0; c < ncols; ++c) {
            if (!def.columns[c].key) continue;
            const Value& k = r.original(c);
            if (k.isNull()) {
                conds << detail::dbColumn(def.columns[c]) + QStringLiteral(" IS NULL");
            } else {
                conds << detail::dbColumn(def.columns[c]) + QStringLiteral(" = ?");
                params->append(k);
            }
        }
        *sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    };
    auto run = [&](const QString& sql, const QList<Value>& params, Buffer b, long row) {
        if (d_->trans->execute(sql, params) >= 0) return true;
        raiseDbError({d_->trans->sqlDbCode(), d_->trans->sqlErrText(), sql, b, row});
        return false;
    };

    // Deleted rows first, so a key deleted and entered again can be inserted.
    for (size_t i = 0; i < d_->deleted.size(); ++i) {
        const Row& r = *d_->deleted[i];
        // A new row moved into this buffer by rowsMove was never in the table.
        if (r.isNew()) continue;
        QString sql = QStringLiteral("DELETE FROM ") + def.updateTable;
        QList<Value> params;
        where(r, &sql, &params);
        if (!run(sql, params, Buffer::Delete, long(i + 1))) return -1;
    }

    // New rows with the same columns, one after another, go in together as
    // one statement with a set of values a row (no row needs another's
    // generated id: the store reads none back). Behind a savepoint: when the
    // statement fails, the run is undone and sent again one row at a time,
    // so that the error names the failing row as it would have.
    struct Pending {
        QString sql;
        QList<QList<Value>> sets;
        // sets[k] and rows[k] describe the same row and are filled together, so that an error can
        // name its buffer and number.
        std::vector<std::pair<Buffer, long>> rows;
    } batch;
    auto flush = [&]() {
        if (batch.sets.isEmpty()) return true;
        // The batch is emptied before anything is sent, so it is ready for the next rows whichever
        // way this method returns.
        Pending p = std::move(batch);
        batch = Pending();
        // A single row needs no savepoint, as an error can belong to that row alone.
        if (p.sets.size() == 1) return run(p.sql, p.sets.first(), p.rows.front().first, p.rows.front().second);
        rt::Transaction& t = *d_->trans;
        const QString savepoint = QStringLiteral("SAVEPOINT datastore_insert");
        if (t.execute(savepoint) >= 0 && t.executeBatch(p.sql, p.sets) >= 0) return true;
        // Read before the rollback below, which is a statement of its own and may replace the
        // transaction's code and text.
        const DbError batchError{t.sqlDbCode(), t.sqlErrText(), p.sql, p.rows.front().first, p.rows.front().second};
        if (t.execute(QStringLiteral("ROLLBACK TO SAVEPOINT datastore_insert")) < 0) {
            // The server ended the whole transaction (a deadlock, say): the
            // failing row is not known.
            raiseDbError(batchError);
            return false;
        }
        for (qsizetype k = 0; k < p.sets.size(); ++k)
            if (!run(p.sql, p.sets[k], p.rows[size_t(k)].first, p.rows[size_t(k)].second)) return false;
        // Row by row it went through (what failed was the batch itself).
        return true;
    };

    // Queues an INSERT for a NewModified row, runs an UPDATE for a DataModified one at once and
    // sends nothing for the rest. False means an error has already been raised.
    auto write = [&](const Row& r, Buffer b, long row) {
        QStringList cols;
        QList<Value> params;
        if (r.status == ItemStatus::NewModified) {
            // Columns never given a value are left to the table's defaults.
            for (int c = 0; c < ncols; ++c) {
                if (!def.columns[c].updatable) continue;
                // A column explicitly set to null is marked modified and goes in as NULL; one that
                // is null and unmarked is left out.
                if (!r.columnModified(c) && r.values[size_t(c)].isNull()) continue;
                cols << detail::dbColumn(def.columns[c]);
                params.append(r.values[size_t(c)]);
            }
            QStringList marks;
            for (qsizetype i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
            const QString sql = QStringLiteral("INSERT INTO ") + def.updateTable + QStringLiteral(" (")
                + cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
                + u')';
            // The SQL text serves as the batch's key, since equal column lists give equal text.
            // Two rows with nombre followed by one with nombre and cantidad make a batch of two,
            // sent when the third arrives.
            if (batch.sql != sql && !flush()) return false;
            batch.sql = sql;
            batch.sets << params;
            batch.rows.emplace_back(b, row);
            return true;
        }
        if (r.status != ItemStatus::DataModified) return true;
        // Queued inserts go out before the UPDATE, so the statements reach the database in row
        // order.
        if (!flush()) return false;
        for (int c = 0; c < ncols; ++c) {
            if (!def.columns[c].updatable || !r.columnModified(c)) continue;
            cols << detail::dbColumn(def.columns[c]) + QStringLiteral(" = ?");
            params.append(r.values[size_t(c)]);
        }
        if (cols.isEmpty()) return true;    // only columns that are not saved changed
        // The SET values are already in params and `where` appends the keys after them, matching
        // the order of the '?' markers.
        QString sql = QStringLiteral("UPDATE ") + def.updateTable + QStringLiteral(" SET ") + cols.join(QStringLiteral(", "));
        where(r, &sql, &params);
        return run(sql, params, b, row);
    };
    for (size_t i = 0; i < d_->primary.size(); ++i)
        if (!write(*d_->primary[i], Buffer::Primary, long(i + 1))) return -1;
    for (size_t i = 0; i < d_->filtered.size(); ++i)
        if (!write(*d_->filtered[i], Buffer::Filter, long(i + 1))) return -1;
    // Inserts at the end of the list are still queued at this point.
    if (!flush()) return -1;

    // Done only when everything went through. A caller passing false keeps the flags and can call
    // resetUpdate later itself.
    if (resetFlags) resetUpdate();
    return 1;
}

// --- selection -----------------------------------------------------------------------

int DataStore::selectRow(long row, bool select)
{
    // Row 0 stands for the whole primary buffer; filtered rows keep their selection.
    if (row == 0) {
        for (Row* r : d_->primary) r->selected = select;
        return 1;
    }
    Row* r = d_->at(Buffer::Primary, row);
    if (!r) return -1;
    r->selected = select;
    return 1;
}

bool DataStore::isSelected(long row) const
{
    const Row* r = d_->at(Buffer::Primary, row);
    return r && r->selected;
}

long DataStore::getSelectedRow(long after) const
{
    // A 1-based number used as a 0-based index is already the following row: after 3 the search
    // starts at index 3, which is row 4. 0 or less starts at the first row.
    for (size_t i = size_t(std::max(after, 0L)); i < d_->primary.size(); ++i)
        if (d_->primary[i]->selected) return long(i + 1);
    return 0;
}

bool DataStore::numberFits(int column, const Value& v) const
{
    if (!d_->def || column < 1 || column > d_->columns()) return true;
    const size_t c = size_t(column - 1);
    // The range learned from the database takes precedence; before a retrieve, or for a column it
    // did not describe, the declared type decides.
    const auto& known = c < d_->described.size() ? d_->described[c] : std::nullopt;
    return detail::fitsRange(known ? *known : detail::declaredRange(d_->def->columns[c]), v);
}

// --- import ------------------------------------------------------------------------------

long DataStore::importString(const QString& text, long startRow, long endRow, int startColumn, int endColumn,
                             int dwStartColumn)
{
    const int ncols = d_->columns();
    // An end of 0 means "to the last one". The results are -3 for bad bounds, -1 when the text has
    // no line startRow and -4 for a field that cannot be read; otherwise the number of rows added.
    if (!d_->def || startRow < 1 || endRow < 0 || (endRow > 0 && endRow < startRow) || startColumn < 1
        || endColumn < 0 || (endColumn > 0 && endColumn < startColumn) || dwStartColumn < 1 || dwStartColumn > ncols)
        return -3;
    const auto lines = detail::splitTabText(text);
    const long last = endRow == 0 ? long(lines.size()) : std::min(endRow, long(lines.size()));
    if (startRow > last) return -1;

    // Every line is read before any row is added: a value that does not fit
    // its column adds no row at all.
    std::vector<RowPtr> fresh;
    for (long l = startRow; l <= last; ++l) {
        const auto& fields = lines[size_t(l - 1)];
        auto row = d_->newRow();
        auto& ch = row->ensureChanges();
        const int lastField = endColumn == 0 ? int(fields.size()) : std::min(endColumn, int(fields.size()));
        // Fields and columns advance together: startColumn 2 with dwStartColumn 3 puts field 2 in
        // column 3 and field 3 in column 4. Surplus fields are ignored, and columns not reached
        // keep their initial value.
        for (int f = startColumn, c = dwStartColumn; f <= lastField && c <= ncols; ++f, ++c) {
            const ColumnDef& column = d_->def->columns[c - 1];
            const auto v = detail::importField(fields[size_t(f - 1)], column.type, column.length);
            if (!v) return -4;
            row->values[size_t(c - 1)] = *v;
            // A null field replaces the initial value but stays unmarked, so the INSERT leaves the
            // column to the table's default.
            ch.modified[size_t(c - 1)] = !v->isNull();
        }
        row->status = ItemStatus::NewModified;
        fresh.push_back(std::move(row));
    }
    aboutToReset();
    for (auto& r : fresh) {
        // Rows are added at the end as they come, without running the filter or the sort.
        d_->primary.push_back(r.get());
        r->position = long(d_->primary.size());
        d_->rows.push_back(std::move(r));
    }
    d_->changed();
    resetDone();
    // The pointers were moved out of `fresh`, but its size is unchanged.
    return long(fresh.size());
}

// --- events --------------------------------------------------------------------------------

void DataStore::raiseDbError(const DbError& e)
{
    int r = 0;
    bool completed = true;
    if (dberror) completed = runHandler([&] { r = dberror(e); });
    // The message is left out only when a dberror handler ran to its end and returned 1. Without a
    // handler, or if it did not complete, the error is shown.
    if (completed && r != 1) showDbError(e);
}

void DataStore::showDbError(const DbError& e)
{
    qWarning("Error de base de datos %d: %s\n%s", e.code, qPrintable(e.text), qPrintable(e.sql));
}

} // namespace rt
