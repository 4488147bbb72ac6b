/*
 * Builds the SQL that inserts and updates rows of `productosproveedor`, and runs it on the
 * transaction passed in. Values are bound by position, so each parameter list must follow the
 * order of the question marks in its statement. The updates find their row by product and supplier
 * together and create nothing when no row matches. Most functions hand back the result of the
 * execute call, while addIfMissing reads the transaction's SQL code after each of its two
 * statements.
 */
#include "app/supplierlinks.h"

using rt::Value;

namespace app::supplierlinks {

int insertLink(const Value& product, const Value& supplier, const Value& code, const Value& line, rt::Transaction& t)
{
    // PRINCIPAL is left out of the column list rather than bound, so the table's default applies.
    return t.execute(QStringLiteral("INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, COD_PRODUCTO_PROV, "
                                    "PRECIO_BULTO, ID_PROD_PROVEEDOR) VALUES (?, ?, ?, NULL, ?)"),
                     {product, supplier, code, line});
}

int insertLink(const Link& l, rt::Transaction& t)
{
    return t.execute(QStringLiteral("INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, COD_PRODUCTO_PROV, "
                                    "PRECIO_BULTO, ID_PROD_PROVEEDOR, PRINCIPAL) VALUES (?, ?, ?, ?, ?, ?)"),
                     {l.product, l.supplier, l.code, l.perBox, l.line, l.principal});
}

int setLines(const QList<LineOf>& links, rt::Transaction& t)
{
    QList<QList<Value>> sets;
    sets.reserve(links.size());
    // The line goes first because SET precedes WHERE in the statement, unlike the field order of
    // LineOf.
    for (const LineOf& l : links) sets.append({l.line, l.product, l.supplier});
    return t.executeBatch(
        QStringLiteral("UPDATE productosproveedor SET ID_PROD_PROVEEDOR = ? WHERE IDPRODUCTO = ? AND IDPROVEEDOR = ?"),
        sets);
}

int setLineAndCode(const Value& product, const Value& supplier, const Value& line, const Value& code,
                   rt::Transaction& t)
{
    return t.execute(QStringLiteral("UPDATE productosproveedor SET ID_PROD_PROVEEDOR = ?, COD_PRODUCTO_PROV = ? "
                                    "WHERE IDPRODUCTO = ? AND IDPROVEEDOR = ?"),
                     {line, code, product, supplier});
}

int updateChanged(const ChangedColumns& changed, const Value& product, const Value& supplier, rt::Transaction& t)
{
    // Without a changed column the text would read "SET  WHERE", which is not valid SQL.
    if (changed.isEmpty()) return 0;
    // The key values go after the changed ones, as the WHERE placeholders follow those in the
    // assignments.
    return t.execute(QStringLiteral("UPDATE productosproveedor SET ") + changed.assignments
                         + QStringLiteral(" WHERE IDPRODUCTO = ? AND IDPROVEEDOR = ?"),
                     changed.values + QList<Value>{product, supplier});
}

int clearOtherMains(const Value& product, const Value& supplier, rt::Transaction& t)
{
    // The supplier's own row is excluded and its flag is not set here, so the caller has to write
    // that separately.
    return t.execute(QStringLiteral("UPDATE productosproveedor SET principal = 0 WHERE IDPRODUCTO = ? AND IDPROVEEDOR <> ?"),
                     {product, supplier});
}

bool addIfMissing(const Value& product, const Value& supplier, rt::Transaction& t)
{
    QList<Value> count{Value(0)};
    t.selectInto(QStringLiteral("SELECT COUNT(*) FROM productosproveedor WHERE IDPRODUCTO = ? AND IDPROVEEDOR = ?"),
                 {product, supplier}, &count);
    // Tested before the count is read: the list starts at 0, which would otherwise pass for "no
    // link yet" and lead to the insert.
    if (t.sqlCode() < 0) return false;
    if (count.value(0).toInt() != 0) return true;
    t.execute(QStringLiteral("INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR) VALUES (?, ?)"), {product, supplier});
    return t.sqlCode() >= 0;
}

} // namespace app::supplierlinks
