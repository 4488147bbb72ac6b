/*
 * Builds the SET list of an UPDATE and its bound values from the modified cells of one row.
 */
#include "rowupdate.h"

#include <QStringList>

namespace app {

ChangedColumns changedColumns(const rt::DataStore& list, long row, rt::Buffer buffer,
                              std::initializer_list<ColumnWrite> columns)
{
    ChangedColumns out;
    QStringList parts;
    for (const ColumnWrite& c : columns) {
        const QString name = QString::fromLatin1(c.column);
        if (list.getItemStatus(row, name, buffer) != rt::ItemStatus::DataModified) continue;
        const rt::Value v = list.getItem(row, name, buffer);
        parts << QString::fromLatin1(c.tableColumn) + QStringLiteral(" = ?");
        // Text and value are added together, so each placeholder keeps its value's position;
        // unmodified columns add neither.
        out.values << (c.stored ? c.stored(v) : v);
    }
    out.assignments = parts.join(QStringLiteral(", "));
    return out;
}

} // namespace app
