#pragma once
// Internals shared by the data object loader and the data store.

#include "runtime/data/dataobject.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rt::detail {

// A column type text ("decimal(2)", "Char( 40 )", "long") read into its
// parts; nullopt for a text that names no type. typeText is normalised
// (lower case, no blanks).
struct TypeSpec {
    QString typeText;
    Type type = Type::String;
    int length = 0;
    int decimals = 0;
};
std::optional<TypeSpec> parseColumnType(const QString& text);

// The type an argument declared as `text` is bound as ("number" keeps the
// number it is given, see convertArgument); nullopt for an unknown text.
std::optional<Type> parseArgumentType(const QString& text);
// An argument value in the argument's declared type.
Value convertArgument(const ArgumentDef& a, const Value& v);

// A query with its named arguments (":lista") turned into '?' markers.
// names holds, in order of appearance, the name behind each marker (a
// name may appear several times). Quoted texts, quoted identifiers and
// comments are copied unchanged, so "'10:30'" holds no argument; ":=" is
// the assignment operator, not an argument.
struct BoundQuery {
    QString sql;
    QStringList names;
};
BoundQuery bindNamedArguments(const QString& query);

// The definition as the registry holds it, kept alive for whoever holds
// the pointer (a store keeps its definition across a reload of the
// registry). nullptr when unknown; loads the registry on first use.
std::shared_ptr<const DataObjectDef> findShared(const QString& name);

// The database column behind a column: the part of dbName after the last
// '.', or the column's own name when dbName is empty.
QString dbColumn(const ColumnDef& c);

} // namespace rt::detail

namespace rt::detail {

// One key of sort criteria: a column (0-based) or an expression.
struct SortKey {
    int column = -1;             // -1: the key is `expression`
    QString expression;
    bool descending = false;
};
// Reads "descripcion A", "fecha D", "fecha desc", "habilitado asc, nombre",
// "if(x > 0, 1, 2) D": keys separated by commas, each a column name or an
// expression, followed by A, D, asc or desc (ascending when left out).
// "" gives no keys. nullopt (and *error in Spanish) for an unknown column
// or an expression that does not compile.
std::optional<std::vector<SortKey>> parseSortCriteria(const DataObjectDef& def, const QString& criteria,
                                                      QString* error);

// Orders two items for sorting: null first; numbers by value; texts as the
// database's Spanish collation orders them (letter case and accents do not
// count, "ñ" comes after "n"), ties by character code; dates by time.
int compareForSort(const Value& a, const Value& b);
int compareText(const QString& a, const QString& b);

// compareText's weights of a text's characters as 16-bit codes, appended to
// out: one code a character (two for the few whose weight does not fit),
// never 0, and such that two texts compare as their code sequences do
// (then the shorter first, then by character code). A sort builds them once
// per row instead of weighing characters at every comparison.
void appendTextCodes(const QString& text, std::vector<char16_t>& out);

// Sorts the rows 0 .. n - 1 by their code sequences, row i's starting at
// codes[from[i]] and ending with a 0 (from has n + 1 entries), and returns
// them in that order: lexicographically, so a sequence comes before every
// longer one it begins. A run of rows whose sequences are equal is passed,
// in increasing row order, to ties, which puts it in its final order. Sorts
// eight codes at a time, copied beside each row, so that it seldom reaches
// into the codes themselves. Rows and codes are counted in 32 bits.
std::vector<uint32_t> sortByCodes(const std::vector<char16_t>& codes, const std::vector<size_t>& from,
                                  const std::function<void(uint32_t* begin, uint32_t* end)>& ties);

} // namespace rt::detail
