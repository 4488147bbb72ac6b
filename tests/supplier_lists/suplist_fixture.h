#pragma once
// Suppliers and their price-list lines for the supplier price-list window's
// tests, with helpers shared by its test programs (beside the window tests'
// own, tests/support/windowtest.h).
//
// Suppliers: 1 Alfa (last load 4 days ago), 2 Beta (5 days), 3 Gama (12),
// 4 Delta (13), 5 Omega (never loaded), 6 Baja (disabled, 5 days).
// Lines (ESTADO 1 unless said): 11 Aceite girasol of Alfa linked to products
// 101 and 102; 12 Arroz largo of Alfa linked to 103; 13 of Alfa deleted;
// 21 Fideos, 22 Galletitas, 23 Lentejas, 24 Mate of Beta; 31 Harina of Gama;
// 41 Yerba of Delta linked to 104; 51 Sal of Omega; 61 Vinagre of Baja.

#include "app/globals.h"
#include "tests/support/testdb.h"

#include <QString>

namespace suplistfixture {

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

// The import's suppliers, on top of kSql: 7 Importadora (code in column 1,
// description 2, price 3, box text 4, from row 2), 8 with no description
// column and no first row, 9 with no code column. The linked products of
// Importadora cover the price-change cases of its spreadsheet
// (tests/fixtures/supplier_lists).
inline const QString kImportSql = QStringLiteral(R"sql(
INSERT INTO proveedor (ID, NOMBRE, HABILITADO, COLUMNA_CODIGO, COLUMNA_PRECIO, COLUMNA_DESCRIPCION, COLUMNA_BULTO, FILA_DESDE) VALUES
  (7, 'Importadora', 1, 1, 3, 2, 4, 2), (8, 'Sin descripcion', 1, 1, 3, 0, NULL, 0), (9, 'Sin codigo', 1, 0, 3, 2, 4, 2);
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      PORCENTAJEUNO, PORCENTAJEDOS, PORCENTAJETRES, PORCENTAJECUATRO, UNIDADPORCAJA, ESTADO) VALUES
  (201, 'Caja de 12 igual', 9.10, 10.47, 10.92, 11.83, 12.29, 15, 20, 30, 35, 12, 1),
  (202, 'Caja de 12 cambia', 9.09, 10.45, 10.91, 11.82, 12.27, 15, 20, 30, 35, 12, 1),
  (203, 'Tercios', 1.00, 1.15, 1.20, 1.30, 1.35, 15, 20, 30, 35, 3, 1),
  (204, 'Unidad conocida', 5.00, 5.75, 6.00, 6.50, 6.75, 15, 20, 30, 35, 1, 1),
  (205, 'Costo que baja', 10.00, 11.50, 12.00, 13.00, 13.50, 15, 20, 30, 35, 1, 1),
  (206, 'Quince por ciento', 5.00, 5.75, 6.00, NULL, 6.75, 15, 20, NULL, 35, 1, 1),
  (207, 'Proveedor principal', 1.00, 1.15, 1.20, 1.30, NULL, 15, 20, 30, NULL, 1, 1),
  (208, 'Dos vinculos A', 1.00, 1.15, 1.20, 1.30, 1.35, 15, 20, 30, 35, 1, 1),
  (209, 'Dos vinculos B', 1.00, 1.15, 1.20, 1.30, 1.35, 15, 20, 30, 35, 1, 1),
  (210, 'Cero por caja', 1.00, 1.15, 1.20, 1.30, 1.35, 15, 20, 30, 35, 0, 1);
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, CODIGO_FACTURA, PRECIO_VENTA, CANTIDAD_BULTO, ESTADO) VALUES
  (71, 7, 'Unidad', 'U1', 'FU1', 9, NULL, 1), (72, 7, 'Sin vinculo', 'K1', NULL, 2, NULL, 1),
  (73, 7, 'Borrada', 'OLD', NULL, 4, NULL, 2), (74, 7, 'Dos lineas A', 'DUP', NULL, 6, NULL, 1),
  (75, 7, 'Dos lineas B', 'DUP', NULL, 6, NULL, 1);
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO, PRINCIPAL) VALUES
  (201, 7, NULL, 'C12', 1, 0), (202, 7, NULL, 'C12B', 1, 0), (203, 7, NULL, 'T3', 1, 0), (204, 7, 71, 'U1', 0, 0),
  (205, 7, NULL, 'B1', 2, 0), (206, 7, NULL, 'Q15', NULL, 0), (207, 7, NULL, 'P1', 0, 1),
  (208, 7, NULL, 'D2', 0, 0), (209, 7, NULL, 'D2', 0, 0), (210, 7, NULL, 'Z0', 1, 0);
)sql");

inline QString fixturePath(const QString& name)
{
    return QStringLiteral(MOLVEK_FIXTURES_DIR) + QStringLiteral("/supplier_lists/") + name;
}

} // namespace suplistfixture
