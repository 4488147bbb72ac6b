#pragma once
// The numbering of new products, shared by every save that makes products
// (the product window, the supplier price-list window's products made from
// list lines).
//
// A new product's id is fixed inside the save that stores it. Under READ
// COMMITTED a locking read of the highest id takes no gap lock, so it would
// not keep two workstations from numbering at once; every numbering path
// therefore first locks one row of its own (the numbering row of
// parametros, made when missing), held until its commit or rollback, and
// only then reads the highest stored id. A second workstation's save waits
// at that lock and then reads the ids the first one stored.

#include "runtime/sql/transaction.h"

namespace app {

// The numbering row of parametros.
inline constexpr int kProductNumberingParameter = 6;

// Takes the numbering lock on `t` and returns the highest stored product id
// (0 without products); -1 when a statement failed (t's code and text say
// why). The caller numbers its new products from the result + 1 on.
long long lockProductNumbering(rt::Transaction& t);

} // namespace app
