#!/bin/bash
# A private server for sheet_stray_cell_bench: the schema, one supplier whose
# sheets give the code in column 1, the price in 2 and the description in 3
# from row 1, and 4,000 products linked to it (codes C00001 .. C04000, each
# with a price-list line), and an ODBC data source for them (loopback only).
#
#   bench/sheet_stray_cell_server.sh start DIR   prints the environment the benchmark reads
#   bench/sheet_stray_cell_server.sh stop DIR
set -euo pipefail

. "$(dirname "$0")/bench_server.sh"
bench_server molvek_sheet_stray_cell_bench "$@" <<'SQL'
INSERT INTO proveedor (ID, NOMBRE, SALDOPROVEEDOR, HABILITADO, COLUMNA_CODIGO, COLUMNA_PRECIO, COLUMNA_DESCRIPCION, FILA_DESDE)
VALUES (1, 'Alfa Distribuidora', 0, 1, 1, 2, 3, 1);
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      PORCENTAJEUNO, PORCENTAJEDOS, PORCENTAJETRES, PORCENTAJECUATRO,
                      STOCKACTUAL, UNIDADPORCAJA, CANTIDAD_VENTA, OFERTA, DEPOSITOUNO, ESTADO, HABILITADO)
SELECT seq, CONCAT('Producto ', seq), 5, 10, 11, 12, 13, 15, 20, 30, 35, 100, 12, 1, 0, 1, 1, 1 FROM seq_1_to_4000;
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, CODIGO_FACTURA, PRECIO_VENTA, ESTADO)
SELECT seq, 1, CONCAT('PRODUCTO ', seq), CONCAT('C', LPAD(seq, 5, '0')), NULL, 5, 1 FROM seq_1_to_4000;
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO, PRINCIPAL)
SELECT seq, 1, seq, CONCAT('C', LPAD(seq, 5, '0')), 0, 1 FROM seq_1_to_4000;
SQL
