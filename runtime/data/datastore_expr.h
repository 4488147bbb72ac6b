#pragma once
// The data store's use of the expression evaluator: the names an
// expression may use in a data object, the context that reads a store's
// rows, a cache of compiled expressions, and the quick path for finds of
// the form "col = constant [and col = constant ...]".

#include "runtime/data/dataobject.h"
#include "runtime/data/datastore_p.h"
#include "runtime/expr/expression.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>
#include <optional>
#include <vector>

namespace rt::detail {

// Column names resolve to 0 .. columns-1, computed fields (compute objects)
// to columns .. columns+computes-1.
ColumnResolver resolverFor(const DataObjectDef& def);
// Compiles against the data object's columns and computed fields.
Expression compileFor(const DataObjectDef& def, QStringView text);

// Compiled expressions of one data object, by text.
class ExpressionCache {
public:
    void reset(const DataObjectDef* def);
    const Expression& get(const QString& text);
    // The expression of a compute object by its index among the computes.
    const Expression& compute(int index);
    // Whether any computed field uses row numbers (getrow(), first()), so
    // that an expression naming one may too.
    bool computesUseRowNumbers();

private:
    const DataObjectDef* def_ = nullptr;
    QHash<QString, Expression> byText_;
    std::vector<std::optional<Expression>> computes_;
    std::vector<int> computeObjects_;   // compute index -> object index
    std::optional<bool> computesUseRowNumbers_;
};

// Reads the rows of one buffer (or of every row, for a filter) as an
// expression sees them: row n is rows[n-1].
class RowsContext : public ExprContext {
public:
    RowsContext(const DataObjectDef& def, const std::vector<Row*>& rows, ExpressionCache& cache)
        : def_(def), rows_(rows), cache_(cache) {}
    Value column(int col, int row) const override;
    int rowCount() const override { return int(rows_.size()); }
    int currentRow() const override { return current_; }
    int page() const override { return page_; }
    int pageCount() const override { return pageCount_; }
    // today() is the workstation's clock (which tests set).
    QDate today() const override;

    void setCurrentRow(int r) { current_ = r; }
    void setPage(int page, int count) { page_ = page; pageCount_ = count; }

private:
    const DataObjectDef& def_;
    const std::vector<Row*>& rows_;
    ExpressionCache& cache_;
    int current_ = 0;
    int page_ = 1, pageCount_ = 1;
    mutable int depth_ = 0;      // computed fields that name computed fields
};

// Finds and filters of the form "col = constant [and col = constant ...]"
// (Expression::columnEqualities) where each column is a number column and
// its constant a number, or a text column and a text. The quick path gives
// exactly what the evaluator gives for these forms (a null item is never
// equal); for anything else simpleEqualities() is nullopt and the
// evaluator decides.
using Equality = Expression::ColumnEquality;
std::optional<std::vector<Equality>> simpleEqualities(const DataObjectDef& def, const Expression& e);
bool matches(const Row& row, const std::vector<Equality>& terms);

// The rows of a store by the items of one column, for finds of
// "col = constant" over many rows. A lookup gives the rows whose item may
// equal the constant; matches() decides.
class ColumnIndex {
public:
    ColumnIndex(const std::vector<RowPtr>& rows, int column);
    QList<Row*> candidates(const Value& constant) const;

private:
    QMultiHash<qint64, Row*> numbers_;
    QMultiHash<QString, Row*> texts_;
};

} // namespace rt::detail
