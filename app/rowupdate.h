#pragma once
// The UPDATE of a maintenance save that writes only what changed on the
// screen: the columns of a row whose item status is DataModified, so that a
// column another workstation changed meanwhile keeps its new value, and a
// row deleted elsewhere is not brought back by an edit of another column.

#include "runtime/data/datastore.h"

#include <QList>
#include <QString>
#include <initializer_list>

namespace app {

// A column of the row and the table column it is written to; `stored`,
// when given, turns the row's value into the value stored (a cell never
// filled in stored as 0, for one).
struct ColumnWrite {
    const char* column;
    const char* tableColumn;
    rt::Value (*stored)(const rt::Value&) = nullptr;
};

// "A = ?, B = ?" for the changed columns, with their values in order.
struct ChangedColumns {
    QString assignments;
    QList<rt::Value> values;
    bool isEmpty() const { return values.isEmpty(); }
};

ChangedColumns changedColumns(const rt::DataStore& list, long row, rt::Buffer buffer,
                              std::initializer_list<ColumnWrite> columns);

} // namespace app
