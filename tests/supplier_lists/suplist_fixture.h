#pragma once
// Suppliers and their price-list lines for the supplier price-list window's
// tests, with helpers shared by its test programs.
//
// Suppliers: 1 Alfa (last load 4 days ago), 2 Beta (5 days), 3 Gama (12),
// 4 Delta (13), 5 Omega (never loaded), 6 Baja (disabled, 5 days).
// Lines (ESTADO 1 unless said): 11 Aceite girasol of Alfa linked to products
// 101 and 102; 12 Arroz largo of Alfa linked to 103; 13 of Alfa deleted;
// 21 Fideos, 22 Galletitas, 23 Lentejas, 24 Mate of Beta; 31 Harina of Gama;
// 41 Yerba of Delta linked to 104; 51 Sal of Omega; 61 Vinagre of Baja.

#include "app/globals.h"
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QString>

namespace suplistfixture {

inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline void useForReconnection(const testsupport::TestDatabase& db)
{
    gs_dbms = QStringLiteral("ODBC");
    gs_database = db.dsn();
    gs_userid = db.user();
    gs_pass = db.password();
}

inline const QString kSql = QStringLiteral(R"sql(
INSERT INTO proveedor (ID, NOMBRE, HABILITADO, ULTIMA_ACTUALIZACION, COLOR) VALUES
  (1, 'Alfa', 1, curdate() - INTERVAL 4 DAY, 255), (2, 'Beta', 1, curdate() - INTERVAL 5 DAY, NULL),
  (3, 'Gama', 1, curdate() - INTERVAL 12 DAY, NULL), (4, 'Delta', 1, curdate() - INTERVAL 13 DAY, NULL),
  (5, 'Omega', 1, NULL, NULL), (6, 'Baja', 2, curdate() - INTERVAL 5 DAY, NULL);
INSERT INTO producto (ID, DESCRIPCION, COSTO, ESTADO) VALUES
  (101, 'Aceite girasol 900', 2.50, 1), (102, 'Aceite girasol 1500', 4.00, 1), (103, 'Arroz largo fino', 7.45, 1),
  (104, 'Yerba mate', 5.00, 1), (105, 'Sal fina', 1.00, 1);
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, CODIGO_FACTURA, PRECIO_VENTA, CANTIDAD_BULTO, ESTADO) VALUES
  (11, 1, 'Aceite girasol', 'ACE', 'F11', 30, '1x12', 1), (12, 1, 'Arroz largo', 'ARZ', NULL, 7.45, NULL, 1),
  (13, 1, 'Azucar borrada', 'AZU', NULL, 9, NULL, 2),
  (21, 2, 'Fideos', 'FID', NULL, 1.2, NULL, 1), (22, 2, 'Galletitas', 'GAL', NULL, 2, NULL, 1),
  (23, 2, 'Lentejas', 'LEN', NULL, 3, NULL, 1), (24, 2, 'Mate', 'MAT', NULL, 4, NULL, 1),
  (31, 3, 'Harina', 'HAR', NULL, 5, NULL, 1), (41, 4, 'Yerba', 'YER', NULL, 6, NULL, 1),
  (51, 5, 'Sal', 'SAL', NULL, 1, NULL, 1), (61, 6, 'Vinagre', 'VIN', NULL, 3, NULL, 1);
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO) VALUES
  (101, 1, 11, 'ACE', 1), (102, 1, 11, 'ACE', 1), (103, 1, 12, 'ARZ', 0), (104, 4, 41, 'YER', 0);
)sql");

} // namespace suplistfixture
