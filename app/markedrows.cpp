#include "markedrows.h"

#include <utility>

using rt::Value;

namespace app {

namespace {

// Fails the open statement sequence with a message of the server's, so that
// the caller's test of the transaction's code sees the failure. `text` is
// one of this file's own texts, without quotes.
void failWith(rt::Transaction& t, const char* text)
{
    t.execute(QStringLiteral("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '%1'").arg(QString::fromUtf8(text)));
}

const char* const kNotReadBack = "Las filas guardadas no se pudieron leer de nuevo";

bool same(const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    return a.toString() == b.toString();
}

} // namespace

MarkedRows::MarkedRows(rt::Transaction& t, QString table, QString markColumn, QString checkColumn)
    : t_(t), table_(std::move(table)), markColumn_(std::move(markColumn)), checkColumn_(std::move(checkColumn))
{
}

bool MarkedRows::begin()
{
    ids_.clear();
    QList<Value> connection;
    if (t_.selectInto(QStringLiteral("SELECT CONNECTION_ID()"), {}, &connection) < 0) return false;
    if (connection.isEmpty()) {
        failWith(t_, "No se pudo leer la conexión");
        return false;
    }
    // Below 0, which no stored row carries in the columns marked.
    mark_ = Value(-(connection.first().toInt() % 2000000000) - 1);
    return true;
}

QList<qint64> MarkedRows::readBack(const QList<Value>& sent)
{
    ids_.clear();
    QList<Value> checks;
    QList<qint64> ids;
    ids.reserve(sent.size());
    checks.reserve(sent.size());
    // Ids grow in the order the rows were inserted.
    if (t_.query(QStringLiteral("SELECT ID , %1 FROM %2 WHERE %3 = ? ORDER BY ID").arg(checkColumn_, table_, markColumn_),
                 {mark_},
                 [&](QList<Value>&& row) {
                     if (row.size() != 2) return;
                     ids << row[0].toInt();
                     checks << std::move(row[1]);
                 })
        < 0)
        return {};
    bool matches = checks.size() == sent.size();
    for (qsizetype k = 0; matches && k < checks.size(); ++k) matches = same(checks[k], sent[k]);
    if (!matches) {
        failWith(t_, kNotReadBack);
        return {};
    }
    ids_ = ids;
    return ids;
}

bool MarkedRows::clear(const Value& value)
{
    if (ids_.isEmpty()) return true;
    // Only the span of the ids read back is walked (through the primary key).
    if (t_.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE ID BETWEEN ? AND ? AND %2 = ?").arg(table_, markColumn_),
                   {value, Value(ids_.first()), Value(ids_.last()), mark_})
        < 0)
        return false;
    if (t_.sqlNRows() != ids_.size()) {
        failWith(t_, kNotReadBack);
        return false;
    }
    return true;
}

} // namespace app
