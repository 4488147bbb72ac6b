#pragma once
// Lookup shared by the import and the save of w_productos_proveedor.

#include "runtime/data/datastore.h"

#include <QHash>
#include <QString>

namespace supplier_lists {

// The first row of a store, by the store's order, for each text of `column`
// (the data objects sort by that column and then by id, so it is the row
// with the lowest id).
inline QHash<QString, long> firstRowByText(const rt::DataStore& store, const QString& column)
{
    QHash<QString, long> out;
    for (long r = store.rowCount(); r >= 1; --r) {
        const rt::Value v = store.getItem(r, column);
        if (!v.isNull()) out.insert(v.toString(), r);
    }
    return out;
}

} // namespace supplier_lists
