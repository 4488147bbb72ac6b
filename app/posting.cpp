#include "posting.h"

#include "app/stockunits.h"
#include "runtime/core/value.h"
#include "runtime/sql/transaction.h"

namespace app::posting {

using rt::Value;

std::optional<long long> nextVoucherNumber(rt::Transaction& t)
{
    QList<Value> row;
    t.selectInto(QStringLiteral("select valor + 1 from parametros WHERE parametro =5 FOR UPDATE"), {}, &row);
    if (t.sqlCode() < 0) return std::nullopt;
    if (t.sqlCode() == 100 || row.isEmpty()) return 0;
    if (row.constFirst().isNull()) return 1;
    return row.constFirst().toInt();
}
std::optional<long long> nextVoucherNumber() { return nextVoucherNumber(rt::sqlca()); }

int writeVoucherNumber(long long number, rt::Transaction& t)
{
    return t.execute(QStringLiteral("UPDATE parametros SET VALOR = ? WHERE PARAMETRO = 5"), {Value(number)});
}
int writeVoucherNumber(long long number) { return writeVoucherNumber(number, rt::sqlca()); }

int changeStock(long long product, long long delta, rt::Transaction& t)
{
    return t.execute(QStringLiteral("UPDATE producto SET STOCKACTUAL = STOCKACTUAL + ? WHERE ID = ?"),
                     {Value(delta), Value(product)});
}
int changeStock(long long product, long long delta) { return changeStock(product, delta, rt::sqlca()); }

int takeFromBatches(long long quantity, long long product, rt::Transaction& t)
{
    return t.execute(QStringLiteral("CALL restante_pendiente(?, ?)"), {Value(quantity), Value(product)});
}
int takeFromBatches(long long quantity, long long product)
{
    return takeFromBatches(quantity, product, rt::sqlca());
}

int updateBoxSplit(long long product, rt::Transaction& t)
{
    return t.execute(QStringLiteral("UPDATE producto SET "
                                    "UNIDAD_MINIMO = TRUNCATE ( STOCKMINIMO / UNIDADPORCAJA , 0 ), "
                                    "RESTO_MINIMO = mod ( STOCKMINIMO , UNIDADPORCAJA ), "
                                    "UNIDAD_MAXIMO = TRUNCATE ( STOCKMAXIMO / UNIDADPORCAJA , 0 ), "
                                    "RESTO_MAXIMO = mod ( STOCKMAXIMO , UNIDADPORCAJA ), "
                                    "UNIDAD_ACTUAL = TRUNCATE ( STOCKACTUAL / UNIDADPORCAJA , 0 ), "
                                    "RESTO_ACTUAL = mod ( STOCKACTUAL , UNIDADPORCAJA ) "
                                    "WHERE ID = ?"),
                     {Value(product)});
}
int updateBoxSplit(long long product) { return updateBoxSplit(product, rt::sqlca()); }

int insertStockMovement(const StockMovement& m, rt::Transaction& t)
{
    // The stock after the movement is the row's own, as the caller's update left it.
    QList<Value> row;
    t.selectInto(QStringLiteral("SELECT STOCKACTUAL, UNIDADPORCAJA FROM producto WHERE ID = ?"), {Value(m.product)},
                 &row);
    if (t.sqlCode() < 0) return t.sqlCode();
    const Value stock = row.size() == 2 ? row.at(0) : Value();
    const long long u = row.size() == 2 ? row.at(1).toInt() : 0;
    QString quantityText, stockText;
    if (m.texts == MovementTexts::SignInFront) {
        quantityText = boxesUnitsText(m.quantity, u);
        if (!stock.isNull()) stockText = signedBoxesUnitsText(stock.toInt(), u);
    } else if (u > 0) {
        quantityText = boxesUnitsText(m.quantity, u);
        if (!stock.isNull()) stockText = boxesUnitsText(stock.toInt(), u);
    }
    return t.execute(QStringLiteral("INSERT INTO movimiento_stock (IDPRODUCTO, COMPRAID, TIPO, PROVEEDOR_CLIENTE, "
                                    "CANTIDAD, STOCK, CANTIDAD_CAJA_UNIDAD, STOCK_CAJA_UNIDAD) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {Value(m.product), Value(m.voucher), Value(m.tipo), Value(m.counterpart), Value(m.quantity),
                      stock, Value(quantityText), Value(stockText)});
}
int insertStockMovement(const StockMovement& m) { return insertStockMovement(m, rt::sqlca()); }

long long currentOperationNumber(rt::Transaction& t)
{
    QList<Value> row;
    t.selectInto(QStringLiteral("select ifnull( max(operaciones.nro_operacion),0) from operaciones"), {}, &row);
    if (t.sqlCode() != 0 || row.isEmpty()) return 0;
    return row.constFirst().toInt();
}
long long currentOperationNumber() { return currentOperationNumber(rt::sqlca()); }

rt::Decimal cashTotal(rt::Transaction& t)
{
    // One read: both sums, each over no rows counting as 0.
    QList<Value> row;
    t.selectInto(QStringLiteral("select ifnull(sum(case when tipo_operacion in ( 1 , 4 , 6 ) then importe end), 0), "
                                "ifnull(sum(case when tipo_operacion in ( 2 , 3 , 5 ) then importe end), 0) "
                                "from caja"),
                 {}, &row);
    if (t.sqlCode() != 0 || row.size() != 2) return rt::Decimal();
    return row.at(0).toDecimal() - row.at(1).toDecimal();
}
rt::Decimal cashTotal() { return cashTotal(rt::sqlca()); }

std::optional<long long> insertCashEntry(const CashEntry& e, rt::Transaction& t)
{
    const rt::Decimal before = cashTotal(t);
    t.execute(QStringLiteral("INSERT INTO caja (TIPO_OPERACION, NOMBRE, IMPORTE, FECHA, NRO_OPERACION, TOTAL_DINERO) "
                             "VALUES (?, ?, ?, ?, ?, ?)"),
              {Value(e.tipo), Value(e.nombre), Value(e.importe), Value(e.fecha), Value(e.operacion), Value(before)});
    if (t.sqlCode() < 0) return std::nullopt;
    return t.lastInsertId();
}
std::optional<long long> insertCashEntry(const CashEntry& e) { return insertCashEntry(e, rt::sqlca()); }

} // namespace app::posting
