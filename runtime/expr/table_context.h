#pragma once
// An expression context over rows held in memory: named columns, rows of
// values, and settable current row, page numbers and date of today.

#include "expression.h"

#include <QList>

namespace rt {

class TableContext : public ExprContext {
public:
    explicit TableContext(QStringList columns) : columns_(std::move(columns)) {}

    const QStringList& columnNames() const { return columns_; }
    ColumnResolver resolver() const { return columnsByName(columns_); }
    Expression compile(QStringView text) const { return Expression::compile(text, resolver()); }

    // Appends a row (values in column order, missing ones null); its number.
    int addRow(QList<Value> values)
    {
        values.resize(columns_.size());
        values_.append(values);
        return rowCount();
    }
    void clear() { values_.clear(); }

    Value column(int col, int row) const override
    {
        if (row < 1 || row > rowCount() || col < 0 || col >= columns_.size()) return Value();
        return values_[(row - 1) * columns_.size() + col];
    }
    int rowCount() const override { return columns_.isEmpty() ? 0 : int(values_.size() / columns_.size()); }

    int currentRow() const override { return currentRow_; }
    int page() const override { return page_; }
    int pageCount() const override { return pageCount_; }
    QDate today() const override { return today_.isValid() ? today_ : QDate::currentDate(); }

    void setCurrentRow(int row) { currentRow_ = row; }
    void setPage(int page, int count) { page_ = page; pageCount_ = count; }
    void setToday(QDate d) { today_ = d; }

private:
    QStringList columns_;
    QList<Value> values_;   // row after row
    int currentRow_ = 0;
    int page_ = 1, pageCount_ = 1;
    QDate today_;
};

} // namespace rt
