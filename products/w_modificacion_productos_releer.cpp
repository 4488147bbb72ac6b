// Reading the product grid: every active product (the window's opening, a
// read-back), or after a committed save only the rows that may differ from
// what is stored.
//
// Reading every product again after each save costs as much as the opening
// (about a second at 50,000 products), though a save changes a few rows.
// What the grid holds after a save differs from what is stored only in:
//   - the rows the save wrote (edited, new under their stored ids, marked
//     deleted, their batch dates written to the product), whose stored
//     values may also differ from the grid's by the server's rounding;
//   - the rows "Agregar" made that the user never filled in (not stored);
//   - the rows other workstations (or "Stock 0") changed, added or took out
//     of the active ones since the grid read them.
// The last ones are found by fingerprints the server computes: a row's is
// a checksum of every stored column the grid's query reads; a block's (the
// ids that give one quotient by kBlock) folds its rows' together with
// their count. Each read of every product takes the blocks' just before;
// each save takes them again and, for the blocks that changed, each row's:
// a row whose fingerprint changed, or which is new to the grid, is read
// again, a row with none left the active ones. In a changed block whose
// rows' fingerprints were not known yet, every row is read again. Since
// the fingerprints are taken before the rows they stand for, a row changed
// between the two reads is read once more at the next save, never missed.
// The grid rows are found by product id (productRows_, kept from the last
// read of every product on), so a save does not walk the whole grid.
//
// Not seen: a change that leaves a checksum as it was (32-bit: one in
// about four thousand million); a value moved into the next column that
// was empty while it empties, with nothing else of the row changed (the
// columns are joined skipping empty ones); a product another workstation
// added and took out again between the fingerprints and the read of every
// product. They are right again at the next read of every product (the
// window's opening).

#include "w_modificacion_productos.h"

#include "app/conventions.h"
#include "app/listhelpers.h"
#include "runtime/data/dataobject.h"
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/datawindow.h"

#include <QStringList>
#include <algorithm>
#include <optional>

using rt::Value;

namespace {

// Ids by block: id / kBlock, truncated toward zero as the server's DIV.
constexpr long long kBlock = 128;
// Past this many rows to read again (or a tenth of the grid, when more)
// reading every product costs less.
constexpr size_t kRowsReadOneByOne = 500;
// Ids (or blocks) in one statement.
constexpr size_t kInAStatement = 500;

using Blocks = QHash<long long, w_modificacion_productos::StoredBlock>;

long long blockOf(long long id) { return id / kBlock; }

// The grid's own query as a derived table (the server merges it, so that a
// condition on its id reads the rows by key).
QString fromGridQuery(const rt::DataObjectDef& def)
{
    return QStringLiteral(" FROM (") + def.query + QStringLiteral(") AS q");
}

// A row's fingerprint: every stored column the grid reads.
QString rowFingerprint(const rt::DataObjectDef& def)
{
    QStringList stored;
    for (const rt::ColumnDef& c : def.columns)
        if (!c.dbName.isEmpty()) stored << QStringLiteral("q.") + c.name;
    return QStringLiteral("CRC32(CONCAT_WS(',', ") + stored.join(QStringLiteral(", ")) + QStringLiteral("))");
}

// Runs sql for ids (or blocks) `keys`, at most kInAStatement of them at a
// time, each statement's condition made by `condition` from their number;
// the rows go to sink. False when a read failed.
template <typename Condition>
bool readInParts(const QString& sql, const std::vector<long long>& keys, int marksAKey, Condition condition,
                 const rt::Transaction::RowSink& sink)
{
    for (size_t at = 0; at < keys.size(); at += kInAStatement) {
        const size_t n = std::min(kInAStatement, keys.size() - at);
        QList<Value> params;
        params.reserve(qsizetype(n) * marksAKey);
        for (size_t i = 0; i < n; ++i) condition(keys[at + i], params);
        if (rt::sqlca().query(sql + condition(qsizetype(n)), params, sink) < 0) return false;
    }
    return true;
}

// Every block's fingerprint. False when the read failed.
bool readBlocks(const rt::DataObjectDef& def, Blocks& into)
{
    const QString sql = QStringLiteral("SELECT q.id DIV %1, BIT_XOR(%2), COUNT(*)").arg(kBlock).arg(rowFingerprint(def))
                        + fromGridQuery(def) + QStringLiteral(" GROUP BY 1");
    into.clear();
    const int rc = rt::sqlca().query(sql, {}, [&](QList<Value>&& r) {
        w_modificacion_productos::StoredBlock& b = into[r.value(0).toIntOr(0)];
        b.fold = r.value(1).toIntOr(0);
        b.count = r.value(2).toIntOr(0);
    });
    if (rc >= 0) return true;
    into.clear();
    return false;
}

// Each row's fingerprint in the blocks given, into their entries. False
// when a read failed.
bool readRowFingerprints(const rt::DataObjectDef& def, const std::vector<long long>& blocks, Blocks& into)
{
    struct InBlocks {
        // The ids of block b: those whose quotient by kBlock is b.
        void operator()(long long b, QList<Value>& params) const
        {
            const long long low = b > 0 ? b * kBlock : b * kBlock - (kBlock - 1);
            const long long high = b < 0 ? b * kBlock : b * kBlock + (kBlock - 1);
            params << Value(low) << Value(high);
        }
        QString operator()(qsizetype n) const
        {
            return QStringLiteral(" WHERE ")
                   + QStringList(n, QStringLiteral("q.id BETWEEN ? AND ?")).join(QStringLiteral(" OR "));
        }
    };
    for (const long long b : blocks)
        if (into.contains(b)) into[b].rowsKnown = true;
    return readInParts(QStringLiteral("SELECT q.id, ") + rowFingerprint(def) + fromGridQuery(def), blocks, 2,
                       InBlocks{}, [&](QList<Value>&& r) {
                           const long long id = r.value(0).toIntOr(0);
                           into[blockOf(id)].rows.insert(id, r.value(1).toIntOr(0));
                       });
}

// The rows of the grid's query whose ids are given, by id. False when a
// read failed or gave rows of another shape.
bool readRows(const rt::DataObjectDef& def, const std::vector<long long>& ids, QHash<long long, QList<Value>>& into)
{
    struct InIds {
        void operator()(long long id, QList<Value>& params) const { params << Value(id); }
        QString operator()(qsizetype n) const
        {
            return QStringLiteral(" WHERE q.id IN (") + QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "))
                   + u')';
        }
    };
    const qsizetype columns = def.columns.size();
    const int idColumn = def.columnIndex(QStringLiteral("id")) - 1;
    bool shaped = true;
    const bool read = readInParts(QStringLiteral("SELECT *") + fromGridQuery(def), ids, 1, InIds{},
                                  [&](QList<Value>&& r) {
                                      if (r.size() != columns) {
                                          shaped = false;
                                          return;
                                      }
                                      const long long id = r.value(idColumn).toIntOr(0);
                                      into.insert(id, std::move(r));
                                  });
    return read && shaped;
}

// The grid's sort keys, when every one is a column.
std::optional<QList<int>> sortColumns(const rt::DataWindow& grid)
{
    QList<int> keys;
    for (const QString& part : grid.definition()->sort.split(u',', Qt::SkipEmptyParts)) {
        const QStringList words = part.trimmed().split(u' ', Qt::SkipEmptyParts);
        const int column = words.isEmpty() ? 0 : grid.columnIndex(words.first());
        if (column <= 0) return std::nullopt;
        keys << column;
    }
    return keys;
}

// Puts the rows given (by row id, all rows shown) where the grid's sort
// puts them, the other rows standing in its order already: each is taken
// out and put back before the first row it comes before, which is found by
// halving, two rows at a time ordered by a store of the same data object
// (the grid's own order of texts and empty items). False, with nothing
// moved, when the sort has a key that is no column.
bool placeInOrder(rt::DataWindow& grid, const std::vector<qint64>& rowIds, const QList<int>& keys)
{
    if (rowIds.empty()) return true;
    rt::DataStore pair;
    pair.setDataObject(grid.dataObject());
    const auto comesBefore = [&](long a, long b) {
        pair.reset();
        pair.insertRow(0);
        pair.insertRow(0);
        for (const int c : keys) {
            pair.setItem(1, c, grid.getItem(a, c));
            pair.setItem(2, c, grid.getItem(b, c));
        }
        const qint64 first = pair.rowId(1);
        pair.sort();
        return pair.rowId(1) == first;
    };
    const long n = grid.rowCount();
    // The rows to place, last.
    for (const qint64 id : rowIds) {
        const long r = grid.rowOfId(id);
        if (r > 0 && r < n) grid.rowsMove(r, r, rt::Buffer::Primary, &grid, 0, rt::Buffer::Primary);
    }
    for (long inOrder = n - long(rowIds.size()); inOrder < n; ++inOrder) {
        const long r = inOrder + 1;
        long low = 1, high = r;
        while (low < high) {
            const long middle = low + (high - low) / 2;
            if (comesBefore(middle, r)) low = middle + 1;
            else high = middle;
        }
        if (low < r) grid.rowsMove(r, r, rt::Buffer::Primary, &grid, low, rt::Buffer::Primary);
    }
    return true;
}

} // namespace

void w_modificacion_productos::readEveryProduct(bool retry)
{
    const rt::DataObjectDef* def = idw_productos->definition();
    storedKnown_ = def && readBlocks(*def, stored_);
    const long read = retry ? app::retrieveWithRetry(*idw_productos, {}, app::DisconnectFirst::Yes)
                            : idw_productos->retrieve();
    productRows_.clear();
    if (read < 0) {
        storedKnown_ = false;
        return;
    }
    const int idColumn = idw_productos->columnIndex(QStringLiteral("id"));
    productRows_.reserve(idw_productos->rowCount() + idw_productos->filteredCount());
    for (const rt::RowRef& p : idw_productos->everyRow())
        productRows_.insert(idw_productos->getItem(p.row, idColumn, p.buffer).toIntOr(0),
                            idw_productos->rowId(p.row, p.buffer));
}

bool w_modificacion_productos::readChangedProducts(const SavedRows& saved)
{
    rt::DataWindow& grid = *idw_productos;
    const rt::DataObjectDef* def = grid.definition();
    if (!storedKnown_ || !def) return false;
    Blocks now;
    if (!readBlocks(*def, now)) return false;
    std::vector<long long> changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto was = stored_.constFind(it.key());
        if (was == stored_.constEnd() || was->fold != it->fold || was->count != it->count) changed.push_back(it.key());
    }
    for (auto it = stored_.cbegin(); it != stored_.cend(); ++it)
        if (!now.contains(it.key())) changed.push_back(it.key());
    if (!readRowFingerprints(*def, changed, now)) return false;
    const QSet<long long> changedBlocks(changed.cbegin(), changed.cend());

    const StoredBlock none;                           // rows not known
    const StoredBlock empty{0, 0, true, {}};          // known to hold no row
    const auto before = [&](long long block) -> const StoredBlock& {
        const auto it = stored_.constFind(block);
        return it == stored_.constEnd() ? none : *it;
    };
    const auto after = [&](long long block) -> const StoredBlock& {
        const auto it = now.constFind(block);
        return it == now.constEnd() ? empty : *it;
    };
    // The grid row of a product: a stored one's, or one the save stored.
    const auto rowOf = [&](long long id) -> qint64 {
        const qint64 row = productRows_.value(id, 0);
        return row != 0 ? row : saved.written.value(id, 0);
    };

    // The products that may differ from what is stored: those written, and
    // those of the changed blocks that the grid holds or the server has.
    QSet<long long> candidates;
    for (auto it = saved.written.cbegin(); it != saved.written.cend(); ++it) candidates.insert(it.key());
    for (const long long block : changed) {
        const StoredBlock& was = before(block);
        if (was.rowsKnown) {
            for (auto it = was.rows.cbegin(); it != was.rows.cend(); ++it) candidates.insert(it.key());
        } else {
            const long long low = block > 0 ? block * kBlock : block * kBlock - (kBlock - 1);
            const long long high = block < 0 ? block * kBlock : block * kBlock + (kBlock - 1);
            for (long long id = low; id <= high; ++id)
                if (productRows_.contains(id)) candidates.insert(id);
        }
        const StoredBlock& is = after(block);
        for (auto it = is.rows.cbegin(); it != is.rows.cend(); ++it) candidates.insert(it.key());
    }
    std::vector<qint64> leaving(saved.unstored);     // by row id
    std::vector<long long> gone;                      // products no longer stored
    std::vector<long long> toRead;
    for (const long long id : std::as_const(candidates)) {
        const long long block = blockOf(id);
        const bool blockChanged = changedBlocks.contains(block);
        const StoredBlock& was = before(block);
        const StoredBlock& is = blockChanged ? after(block) : was;
        // A block that did not change holds what it held.
        const bool stored = is.rowsKnown ? is.rows.contains(id) : true;
        const qint64 row = rowOf(id);
        if (!stored) {
            if (row != 0) {
                leaving.push_back(row);
                gone.push_back(id);
            }
        } else if (row == 0 || saved.written.contains(id)
                   || (blockChanged && (!was.rowsKnown || was.rows.value(id, -1) != is.rows.value(id)))) {
            toRead.push_back(id);
        }
    }
    if (toRead.size() > std::max(kRowsReadOneByOne, size_t(grid.rowCount() + grid.filteredCount()) / 10))
        return false;
    std::sort(toRead.begin(), toRead.end());
    QHash<long long, QList<Value>> fresh;
    if (!readRows(*def, toRead, fresh)) return false;

    // The rows are worked on all shown, without row events; the filter and
    // the sort come back at the end.
    app::QuietRowEvents quiet(grid);
    const QString filter = grid.filterExpression();
    if (!filter.isEmpty()) {
        grid.setFilter(QString());
        grid.filter();
    }
    // A row read again takes the items that differ from what it holds
    // (a find's index or the order by a column stays while that column
    // does not change).
    const int listColumn = grid.columnIndex(QStringLiteral("lista"));
    const auto take = [&](long r, const QList<Value>& values) {
        for (int c = 1; c <= int(values.size()); ++c) {
            if (c == listColumn) continue;
            const rt::Type type = def->columns[c - 1].type;
            const Value& v = values[c - 1];
            const Value typed = v.isNull() || v.type() == type ? v : v.convertedTo(type);
            const Value held = grid.getItem(r, c);
            if (held.isNull() != typed.isNull() || !(held == typed) || held.toString() != typed.toString())
                grid.setItem(r, c, typed);
        }
    };
    std::vector<long> taken;
    std::vector<long long> added;
    for (const long long id : toRead) {
        const auto values = fresh.constFind(id);
        const qint64 row = rowOf(id);
        const long r = row != 0 ? grid.rowOfId(row) : 0;
        if (r <= 0) {
            if (values != fresh.constEnd()) added.push_back(id);
        } else if (values == fresh.constEnd()) {
            // Out of the active ones since its fingerprint.
            leaving.push_back(row);
            gone.push_back(id);
        } else {
            take(r, *values);
            taken.push_back(r);
            productRows_.insert(id, row);
        }
    }
    showChosenList(taken);
    // The rows whose place may change: those with a sorted column set (by
    // the user before the save, or from what is stored now) and the new
    // ones (below). Every other row stands in the sort's order, which
    // taking rows out keeps.
    const std::optional<QList<int>> keys = sortColumns(grid);
    std::vector<qint64> moving;
    for (const long r : taken) {
        const bool keyChanged = keys && std::any_of(keys->cbegin(), keys->cend(), [&](int c) {
            return grid.getItemStatus(r, c, rt::Buffer::Primary) == rt::ItemStatus::DataModified;
        });
        if (keyChanged) moving.push_back(grid.rowId(r));
    }
    std::vector<long> rows;
    for (const qint64 row : leaving) rows.push_back(grid.rowOfId(row));
    std::sort(rows.begin(), rows.end(), std::greater<long>());
    for (const long r : rows)
        if (r > 0) grid.deleteRow(r);
    for (const long long id : gone) productRows_.remove(id);
    std::vector<long> appended;
    for (const long long id : added) {
        const long r = grid.insertRow(0);
        take(r, fresh.value(id));
        appended.push_back(r);
        productRows_.insert(id, grid.rowId(r));
    }
    showChosenList(appended);
    for (const long r : appended) moving.push_back(grid.rowId(r));
    // What the grid holds is what is stored.
    grid.resetUpdate();
    if (!keys || !placeInOrder(grid, moving, *keys) || (moving.empty() && rows.empty())) grid.sort();
    if (!filter.isEmpty()) {
        grid.setFilter(filter);
        grid.filter();
    }

    for (const long long block : changed) {
        if (now.contains(block)) stored_.insert(block, now.value(block));
        else stored_.remove(block);
    }
    return true;
}
