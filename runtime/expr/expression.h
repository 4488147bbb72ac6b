#pragma once
// Expressions of filters, finds, sort keys, computed fields and per-row
// properties (colour, visibility, protect).
//
// An expression is compiled once against the columns of a data object and
// then evaluated for any number of rows:
//
//     auto e = rt::Expression::compile(u"lower (descripcion) like '%az%'", resolver);
//     if (!e.isValid()) show(e.errorText());
//     for (int r = 1; r <= n; ++r) keep[r] = e.isTrue(ctx, r);
//
// Grammar (keywords and function names in any letter case; a blank may
// stand between a function name and its parenthesis):
//   or  >  and  >  not  >  = <> < <= > >= like  >  + -  >  * /  >  unary -
//   operands: column names, numbers (123, 12.50, .5), '...' or "..."
//   literals (escapes in quote.h), parentheses, function calls.
// Functions: if(c,a,b), case(x when v then r ... [else e]), isnull(x),
//   lower, upper, left(s,n), right(s,n), mid(s,start[,len]),
//   pos(s,find[,start]), len, trim, string(x[,format]), number(text),
//   round(x,n), truncate(x,n), year, month, day, date(x) or date(y,m,d),
//   today(), relativedate(d,n), rgb(r,g,b) = r + 256*g + 65536*b,
//   getrow(), currentRow(), page(), pageCount(),
//   sum(x for all), count(x for all), first(x for all) (" for all" may be
//   left out; aggregates do not nest).
//
// Values and types:
// - Null: a comparison or `like` with null is null, and so is arithmetic
//   with null, null + text included. and/or/not follow three-valued logic
//   (null and false is false, null or true is true, not null is null).
//   A filter keeps a row only when the result is true: true, or a non-zero
//   number; null, text and dates count as not true.
// - Numbers: Int op Int stays Int for + - * (an overflow becomes Decimal);
//   an operation with a Decimal is an exact Decimal; with a Double it is a
//   Double; / of Ints or Decimals is an exact Decimal (18 places). Division
//   by zero gives null. Booleans count as 0 and 1.
// - + with a text on either side concatenates the texts; a number gives its
//   plain digits with a '.' point ("right('00' + month(fecha),2)" is "03"
//   in March). Text that reads as a number takes part in - * / as that number.
// - Comparisons: numbers by value across Int, Double and Decimal; texts by
//   character codes, case-sensitive; dates and date-times by time. A text
//   compared with a number is read as a number; a text that is no number,
//   or values of kinds that do not compare (a date with a number), give null.
// - like: % is any run of characters, _ exactly one; case-sensitive; the
//   subject may be a number (its text). lower() and upper() map each
//   character by its simple case mapping (the text keeps its length), and
//   lower(x) like '...' is matched without building the lower-case text.
// - Run-time problems (division by zero, a text that is no date) give null;
//   evaluation never throws.
//
// A malformed expression (bad syntax, unknown column or function, wrong
// number of arguments, nesting deeper than kMaxDepth) does not compile:
// isValid() is false and errorText() says why, in Spanish.

#include "runtime/core/value.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rt {

// What an expression reads while it is evaluated. The data store implements
// it over its primary buffer; rows are numbered from 1.
class ExprContext {
public:
    virtual ~ExprContext() = default;
    // The value of column `col` (an index the resolver gave) in row `row`;
    // null for a row that does not exist.
    virtual Value column(int col, int row) const = 0;
    // Rows that sum/count/first(... for all) run over: 1 .. rowCount().
    virtual int rowCount() const = 0;
    virtual int currentRow() const { return 0; }
    virtual int page() const { return 1; }
    virtual int pageCount() const { return 1; }
    virtual QDate today() const { return QDate::currentDate(); }
};

// Turns a column name (matched without regard to letter case) into the
// column index that ExprContext::column() takes; nullopt for no such column.
using ColumnResolver = std::function<std::optional<int>(QStringView name)>;

// A resolver over a list of names: the index is the position in the list
// (of the first, for a name listed twice).
ColumnResolver columnsByName(const QStringList& names);

// Whether a result counts as true for a filter, a find or a flag.
bool isTrue(const Value& v);

class Expression {
public:
    static constexpr int kMaxDepth = 200;

    Expression();   // not valid: no expression was compiled

    static Expression compile(QStringView text, const ColumnResolver& columns);
    static Expression compile(QStringView text, const QStringList& columnNames)
    {
        return compile(text, columnsByName(columnNames));
    }

    bool isValid() const;
    const QString& text() const;
    // Why the text did not compile, and where (0-based position in the text).
    const QString& errorMessage() const;
    int errorPosition() const;
    // "Expresión no válida (posición 12): ..." for a message box.
    QString errorText() const;

    // The value for row `row` (what getrow() gives); null when not valid.
    Value evaluate(const ExprContext& ctx, int row) const;
    bool isTrue(const ExprContext& ctx, int row) const { return rt::isTrue(evaluate(ctx, row)); }

    // What the result depends on besides the row's own columns: a row's
    // result changes with the current row, with any row (aggregates), or
    // with where the row stands among the rows (getrow(), first()).
    bool usesCurrentRow() const;
    bool usesAggregate() const;
    bool usesRowNumbers() const;

    // "id = 123", "codigo = 'A1' and (precio = 3)": equalities of a column
    // and a constant joined by `and`. Each column (as the resolver gave it)
    // with its constant, in the order of the text; nullopt for any other
    // form. Lets a caller match such expressions without the evaluator.
    struct ColumnEquality {
        int column = 0;
        Value constant;
    };
    std::optional<std::vector<ColumnEquality>> columnEqualities() const;

    struct Program;

private:
    std::shared_ptr<const Program> p_;
};

} // namespace rt
