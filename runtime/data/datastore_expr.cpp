/*
 * Compiles expression texts against a data object's columns and computed fields, keeps the
 * compiled forms, and evaluates them over a set of rows. Column numbers tie the parts together:
 * those below the column count read a stored item, higher ones run a computed field's expression
 * through the same cache and context. Plain "column = constant" tests can bypass the evaluator:
 * simpleEqualities() admits them, ColumnIndex proposes rows by key, and matches() decides.
 */
#include "datastore_expr.h"

#include "runtime/core/clock.h"

#include <cmath>
#include <cstring>

namespace rt::detail {

namespace {

std::vector<int> computeObjects(const DataObjectDef& def)
{
    std::vector<int> out;
    for (int i = 0; i < def.objects.size(); ++i)
        if (def.objects[i].kind == ObjectDef::Compute) out.push_back(i);
    return out;
}

} // namespace

ColumnResolver resolverFor(const DataObjectDef& def)
{
    QStringList names;
    for (const ColumnDef& c : def.columns) names.append(c.name);
    for (int obj : computeObjects(def)) names.append(def.objects[obj].name);
    return columnsByName(names);   // a column shadows a computed field of its name
}

Expression compileFor(const DataObjectDef& def, QStringView text)
{
    return Expression::compile(text, resolverFor(def));
}

// Compiled expressions hold column numbers of one definition, so a new one drops them all. The
// pointer is kept, not the definition: it must outlive its use here. With null, get() hands out
// default expressions and there are no computes.
void ExpressionCache::reset(const DataObjectDef* def)
{
    def_ = def;
    byText_.clear();
    computes_.clear();
    computeObjects_.clear();
    computesUseRowNumbers_.reset();
    if (def) {
        computeObjects_ = computeObjects(*def);
        computes_.resize(computeObjects_.size());
    }
}

// The reference holds only until the next get(), which may clear or rehash the table.
const Expression& ExpressionCache::get(const QString& text)
{
    auto it = byText_.find(text);
    if (it != byText_.end()) return *it;
    // Windows build filter and find texts from typed input: keep the cache
    // from growing without bound.
    if (byText_.size() > 256) byText_.clear();
    Expression e = def_ ? compileFor(*def_, text) : Expression();
    return *byText_.insert(text, std::move(e));
}

const Expression& ExpressionCache::compute(int index)
{
    // Compiled on first use. The index is not checked; reset() sized the slots, so a reference to
    // one stays good until the next reset().
    auto& slot = computes_[size_t(index)];
    if (!slot) slot = compileFor(*def_, def_->objects[computeObjects_[size_t(index)]].expression);
    return *slot;
}

bool ExpressionCache::computesUseRowNumbers()
{
    if (!computesUseRowNumbers_) {
        bool uses = false;
        for (int i = 0; i < int(computes_.size()) && !uses; ++i) uses = compute(i).usesRowNumbers();
        computesUseRowNumbers_ = uses;
    }
    return *computesUseRowNumbers_;
}

QDate RowsContext::today() const
{
    return rt::today();
}

// Rows count from 1, columns from 0. With 3 columns, col 4 is compute 1, the second computed
// field.
Value RowsContext::column(int col, int row) const
{
    const int ncols = int(def_.columns.size());
    if (col < ncols) {
        if (row < 1 || row > int(rows_.size()) || col < 0) return Value();
        return rows_[size_t(row - 1)]->values[size_t(col)];
    }
    // A computed field: its own expression for the same row. A field that
    // names itself (directly or through others) reads as null.
    if (depth_ > 16) return Value();
    // Entered with depth_ from 0 to 16, so at most 17 evaluations nest before the next one reads
    // null.
    ++depth_;
    const Value v = cache_.compute(col - ncols).evaluate(*this, row);
    --depth_;
    return v;
}

// --- quick equalities ------------------------------------------------------

std::optional<std::vector<Equality>> simpleEqualities(const DataObjectDef& def, const Expression& e)
{
    auto terms = e.columnEqualities();
    if (!terms) return std::nullopt;
    for (const Equality& term : *terms) {
        if (term.column >= def.columns.size()) return std::nullopt;   // a computed field
        const Type t = def.columns[term.column].type;
        const bool numberColumn = t == Type::Int || t == Type::Double || t == Type::Decimal;
        // matches() picks its comparison by the constant alone, so column and constant must agree
        // on being numbers. One unfit term sends the whole expression to the evaluator.
        if (term.constant.isNull() || numberColumn != term.constant.isNumber()) return std::nullopt;
        if (!numberColumn && t != Type::String) return std::nullopt;
    }
    return terms;
}

bool matches(const Row& row, const std::vector<Equality>& terms)
{
    for (const Equality& e : terms) {
        const Value& v = row.values[size_t(e.column)];
        if (v.isNull()) return false;
        if (e.constant.isNumber()) {
            if (Value::compare(v, e.constant) != 0) return false;
        } else if (v != e.constant) {
            return false;
        }
    }
    return true;
}

namespace {

// Numbers that compare equal get the same key: whole numbers their value,
// others the bits of their double.
std::optional<qint64> numberKey(const Value& v)
{
    if (v.type() == Type::Int) return v.toInt();
    if (v.type() == Type::Decimal) {
        const Decimal d = v.toDecimal();
        // Decimal 5.00 gets key 5, as Int 5 and double 5.0 do.
        if (d.truncate(0) == d && d.abs() < Decimal(static_cast<long long>(1) << 62)) return d.toInt64();
    }
    const double x = v.toDouble();
    if (std::isnan(x)) return std::nullopt;
    if (x == std::trunc(x) && std::fabs(x) < 4.6e18) return qint64(x);
    // These bits may coincide with the key of some whole number, so a shared key does not prove
    // equality.
    qint64 bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

} // namespace

// Holds bare row pointers under the items as they are now: after a row is freed or an item of this
// column changes, the index must be built anew. Null and NaN items are left out.
ColumnIndex::ColumnIndex(const std::vector<RowPtr>& rows, int column)
{
    for (const RowPtr& r : rows) {
        const Value& v = r->values[size_t(column)];
        if (v.isString()) texts_.insert(v.toString(), r.get());
        else if (v.isNumber())
            if (const auto k = numberKey(v)) numbers_.insert(*k, r.get());
    }
}

QList<Row*> ColumnIndex::candidates(const Value& constant) const
{
    if (constant.isString()) return texts_.values(constant.toString());
    if (const auto k = numberKey(constant)) return numbers_.values(*k);
    return {};
}

} // namespace rt::detail
