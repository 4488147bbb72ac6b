#pragma once
// A small business for the purchase window's tests: two suppliers that are
// listed (and two that are not), their products with price-list lines and
// per-box flags, pending orders and an earlier invoice.
//
// Alfa Distribuidora (1):
//   101 Aceite girasol 900  bought by the box of 12, cost 2.50, codes ACE-900 / invoice 00123
//   102 Arroz largo fino    by the unit, 10 a box, cost 7.45, codes ARZ1 / A01
//   103 Azúcar común        by the unit, 24 a box, cost 10.00, code 0123, no invoice code
//   104 Harina 000          by the box of 3, cost 33.33, codes HAR3 / H3
//   105 Yerba mate          per-box flag empty, 1 a box, cost 5.00, no price-list line
//   106 Sal fina            deleted (ESTADO 2): not listed
//   107 Vinagre             by the unit, 0 a box, cost 3.00
// Beta Alimentos (2): 201 Fideos guiseros, by the unit, 20 a box, cost 1.20.
// Orders of Alfa: 500 (the newest, lines 1, 2, 4 and one of a product that
// no longer exists) and 499; invoice 498 is no order.

#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QString>

namespace purchasefixture {

// The window tests' shared helpers (settle, typeInto, clickObject, ...).
using namespace testsupport;

inline const QString kSql = QStringLiteral(R"sql(
INSERT INTO proveedor (ID, NOMBRE, SALDOPROVEEDOR, HABILITADO) VALUES
  (1, 'Alfa Distribuidora', 1000.00, 1), (2, 'Beta Alimentos', 0, 1),
  (3, 'Zeta Baja', 0, 2), (4, '', 0, 1);
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      PORCENTAJEUNO, PORCENTAJEDOS, PORCENTAJETRES, PORCENTAJECUATRO,
                      TILDE1, TILDE2, TILDE3, TILDE4, UNIDADPORCAJA, STOCKACTUAL, STOCKMINIMO, STOCKMAXIMO,
                      FEC_VENCIMIENTO, ESTADO, HABILITADO) VALUES
  (101, 'Aceite girasol 900', 2.50, 2.88, 3.00, 3.25, NULL, 15, 20, 30, NULL, 1, 1, 0, 1, 12, 6, 30, 250, '2026-03-01', 1, 1),
  (102, 'Arroz largo fino', 7.45, 8.57, 8.94, 9.69, 10.06, 15, 20, 30, 35, 1, 0, 0, 0, 10, 40, 0, 0, NULL, 1, 2),
  (103, 'Azúcar común', 10.00, 11.50, 12.00, 13.00, 13.50, 15, 20, 30, 35, 0, 0, 0, 0, 24, -20, 0, 0, NULL, 1, 1),
  (104, 'Harina 000', 33.33, 38.33, 40.00, 43.33, NULL, 15, 20, 30, NULL, 1, 1, 1, 1, 3, 0, 0, 0, NULL, 1, 1),
  (105, 'Yerba mate', 5.00, 5.75, 6.00, 6.50, 6.75, 15, 20, 30, 35, 1, 1, 1, 1, 1, 7, 0, 0, NULL, 1, 1),
  (106, 'Sal fina', 1.00, 1.15, 1.20, 1.30, 1.35, 15, 20, 30, 35, 1, 1, 1, 1, 1, 0, 0, 0, NULL, 2, 1),
  (107, 'Vinagre', 3.00, 3.45, 3.60, 3.90, 4.05, 15, 20, 30, 35, 1, 1, 1, 1, 0, 5, 0, 0, NULL, 1, 1),
  (201, 'Fideos guiseros', 1.20, 1.38, 1.44, 1.56, 1.62, 15, 20, 30, 35, 1, 1, 1, 1, 20, 100, 0, 0, NULL, 1, 1);
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, CODIGO_FACTURA, PRECIO_VENTA) VALUES
  (11, 1, 'ACEITE GIRASOL 900 X 12', 'ACE-900', '00123', 30),
  (12, 1, 'ARROZ LARGO FINO', 'ARZ1', 'A01', 7.45),
  (13, 1, 'AZUCAR COMUN', '0123', NULL, 10),
  (14, 1, 'HARINA 000 X 3', 'HAR3', 'H3', 100),
  (16, 1, 'SAL FINA', 'SAL1', 'S1', 1),
  (17, 1, 'VINAGRE', 'VIN1', 'V1', 3),
  (21, 2, 'FIDEOS', 'FID', 'F1', 1.2);
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO) VALUES
  (101, 1, 11, 'ACE-900', 1), (102, 1, 12, 'ARZ1', 0), (103, 1, 13, '0123', 0), (104, 1, 14, 'HAR3', 1),
  (105, 1, 0, NULL, NULL), (106, 1, 16, 'SAL1', 0), (107, 1, 17, 'VIN1', 0), (201, 2, 21, 'FID', 0);
INSERT INTO compra (ID, FECHA, TIPO, COMPROBANTE, IDPROVEEDOR, TOTAL, PAGADO) VALUES
  (498, '2025-01-20 10:00:00', 2, 1, 1, 50.00, 'no'),
  (499, '2024-12-01 09:00:00', 2, 7, 1, 12.00, NULL),
  (500, '2025-01-10 09:00:00', 2, 7, 1, 49.08, NULL);
INSERT INTO productocompra (IDCOMPRA, PRODUCTOID, RENGLON, CANTIDAD, PRECIO, DESCUENTO, FEC_VENCIMIENTO) VALUES
  (498, 105, 1, 10, 5.00, 0, NULL),
  (499, 201, 1, 10, 1.20, 0, NULL),
  (500, 102, 1, 3, 0.10, 5, '2026-01-01'),
  (500, 101, 2, 12, 2.40, 0, NULL),
  (500, 103, 4, 2, 9.99, 0, NULL),
  (500, 999, 5, 1, 5.00, 0, NULL);
)sql");

} // namespace purchasefixture
