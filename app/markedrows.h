#pragma once
// The ids of rows inserted together. One statement run with many parameter
// sets (rt::Transaction::executeBatch) tells no id of the rows it stored,
// and those ids need not be consecutive: a cluster interleaves the
// auto-increment values its nodes draw, and another workstation's rows may
// fall between. So the rows go in carrying a mark of this connection in one
// of their whole-number columns, are read back by that mark in id order (the
// order they were inserted), compared with what was sent, and given their
// own value in that column before anything else runs. The mark is below 0
// and this connection's own; no other connection sees it, the rows being
// uncommitted until it is gone.
//
//   app::MarkedRows marked(t, "cambioprecio", "APLICADO", "PRODUCTOID");
//   if (!marked.begin()) return;                   // t failed
//   ... t.executeBatch(sql, sets carrying marked.mark() in APLICADO) ...
//   const QList<qint64> ids = marked.readBack(productIds);   // empty: t failed
//   if (ids.isEmpty() || !marked.clear(rt::Value(0))) return;
//
// Each step runs on the transaction given, inside the caller's open
// transaction; a failure leaves the transaction's code negative (a mismatch
// fails it with a message of the server's) and the caller rolls back.

#include "runtime/core/value.h"
#include "runtime/sql/transaction.h"

#include <QList>
#include <QString>

namespace app {

class MarkedRows {
public:
    // `table` and its columns are this program's own names, never input.
    MarkedRows(rt::Transaction& t, QString table, QString markColumn, QString checkColumn);

    // Takes this connection's mark. False when it cannot be read.
    bool begin();
    // The value the rows carry in the mark column until clear().
    const rt::Value& mark() const { return mark_; }

    // The ids of the rows carrying the mark, in id order, when their check
    // column holds exactly `sent` in that order (an empty value matching an
    // empty one); otherwise empty, the transaction failed.
    QList<qint64> readBack(const QList<rt::Value>& sent);
    // The rows read back given `value` in the mark column. False when the
    // statement failed or did not change exactly those rows.
    bool clear(const rt::Value& value);

private:
    rt::Transaction& t_;
    QString table_, markColumn_, checkColumn_;
    rt::Value mark_;
    QList<qint64> ids_;
};

} // namespace app
