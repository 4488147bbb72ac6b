#!/bin/bash
# A private server for grid_bench: the schema, one supplier whose sheets
# carry the code in column 1, the price in column 2 and the description in
# column 3 from row 1, and 20,000 products (cost 5.00) linked to it by the
# codes P00001 .. P20000, main supplier of each; and an ODBC data source for
# them (loopback only); for the customer import, the towns "Localidad 1" ..
# "Localidad 50" (the price lists "Lista 1" .. "Lista 4" come with the schema);
# for the supplier-list window, a second supplier with 100,000 list lines
# (ids 1 .. 100,000, descriptions in no order, with accents and letters of
# both cases), every fifth line linked to one of the products; all of them
# inactive, so that the other windows' benchmarks do not list them (the
# window's benchmark makes the lines it needs active, and inactive again).
#
#   bench/grid_server.sh start DIR   prints the environment the benchmark reads
#   bench/grid_server.sh stop DIR
set -euo pipefail

. "$(dirname "$0")/bench_server.sh"
bench_server molvek_grid_bench "$@" <<'SQL'
INSERT INTO proveedor (ID, NOMBRE, SALDOPROVEEDOR, HABILITADO, COLUMNA_CODIGO, COLUMNA_PRECIO, COLUMNA_DESCRIPCION, FILA_DESDE)
VALUES (1, 'Alfa Distribuidora', 0, 1, 1, 2, 3, 1);
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      PORCENTAJEUNO, PORCENTAJEDOS, PORCENTAJETRES, PORCENTAJECUATRO,
                      STOCKACTUAL, UNIDADPORCAJA, CANTIDAD_VENTA, OFERTA, DEPOSITOUNO, ESTADO, HABILITADO)
SELECT seq, CONCAT('Producto ', seq), 5, 6, 6.5, 7, 7.5, 20, 30, 40, 50, 100, 12, 1, 0, 1, 1, 1 FROM seq_1_to_20000;
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO, PRINCIPAL)
SELECT seq, 1, 0, CONCAT('P', LPAD(seq, 5, '0')), 0, 1 FROM seq_1_to_20000;
INSERT INTO proveedor (ID, NOMBRE, SALDOPROVEEDOR, HABILITADO, ULTIMA_ACTUALIZACION, COLOR)
VALUES (2, 'Beta Mayorista', 0, 1, NOW() - INTERVAL 7 DAY, 255);
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, CODIGO_FACTURA, PRECIO_VENTA, CANTIDAD_BULTO, ESTADO)
SELECT seq, 2,
       CONCAT(ELT(1 + seq MOD 8, 'Galletitas', 'aceite', 'Yerba', 'Azúcar', 'fideos', 'Arroz', 'Café', 'Ñoquis'),
              ' ', LEFT(MD5(seq), 10), ' x ', 1 + seq MOD 48, ' u.'),
       CONCAT('B', LPAD(seq, 6, '0')), IF(seq MOD 3 = 0, CONCAT('F', seq MOD 10000), NULL),
       ROUND(1 + (seq MOD 997) * 1.37, 2), CONCAT(1 + seq MOD 24, ' u.'), 2
FROM seq_1_to_100000;
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO, PRINCIPAL)
SELECT seq, 2, seq * 5, CONCAT('B', LPAD(seq * 5, 6, '0')), 0, 0 FROM seq_1_to_20000;
INSERT INTO localidad (ID, NOMBRE) SELECT seq, CONCAT('Localidad ', seq) FROM seq_1_to_50;
SQL
