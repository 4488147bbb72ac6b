#pragma once
// The writes of the product-supplier links (`productosproveedor`, one row a
// product and supplier): the supplier lists, the product and the supplier
// maintenance and the product import write them here. Each step runs on the
// transaction given (the program's sqlca by default), inside the caller's
// open transaction; none commits and none shows a message: each returns the
// SQL code of its statement (negative on failure), or what the caller tests,
// and the caller hands its failure text to its app::Save.
//
//   app::Save save;
//   app::supplierlinks::insertLink(product, supplier, code, line);
//   if (!save.ok(QStringLiteral("Error al agregar producto. "))) return;

#include "app/rowupdate.h"
#include "runtime/core/value.h"
#include "runtime/sql/transaction.h"

namespace app::supplierlinks {

// A new link as the supplier list makes it: the product, the supplier, the
// supplier's code and its list line; no per-box price, the main flag as the
// table's default.
int insertLink(const rt::Value& product, const rt::Value& supplier, const rt::Value& code, const rt::Value& line,
               rt::Transaction& t = rt::sqlca());

// A new link with every column the product maintenance edits.
struct Link {
    rt::Value product;
    rt::Value supplier;
    rt::Value code;        // COD_PRODUCTO_PROV
    rt::Value perBox;      // PRECIO_BULTO
    rt::Value line;        // ID_PROD_PROVEEDOR
    rt::Value principal;   // PRINCIPAL
};
int insertLink(const Link& l, rt::Transaction& t = rt::sqlca());

// Links written against list lines, as the supplier list's import sets
// them, in one request and in the order given (a link given twice ends on
// the line given last).
struct LineOf {
    rt::Value product;
    rt::Value supplier;
    rt::Value line;
};
int setLines(const QList<LineOf>& links, rt::Transaction& t = rt::sqlca());
// The link of `product` to `supplier` written against a list line and the
// supplier's code.
int setLineAndCode(const rt::Value& product, const rt::Value& supplier, const rt::Value& line, const rt::Value& code,
                   rt::Transaction& t = rt::sqlca());

// The columns that changed on screen written to the link of `product` and
// `supplier` (the key as it was read). Nothing changed: nothing written, 0.
int updateChanged(const ChangedColumns& changed, const rt::Value& product, const rt::Value& supplier,
                  rt::Transaction& t = rt::sqlca());

// A product has one main link at the most: `supplier`'s link being the main
// one, the main flag of the product's links to the other suppliers is cleared.
int clearOtherMains(const rt::Value& product, const rt::Value& supplier, rt::Transaction& t = rt::sqlca());

// A bare link (no code, no line) of `product` to `supplier` unless one
// stands already. False when a statement failed (the transaction holds why).
bool addIfMissing(const rt::Value& product, const rt::Value& supplier, rt::Transaction& t = rt::sqlca());

} // namespace app::supplierlinks
