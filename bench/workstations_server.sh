#!/bin/bash
# A private server for workstations_bench: the schema, a town, 5 customers,
# 3 suppliers and 20 products with a large stock, a cash operation, and an
# ODBC data source for them (loopback only).
#
#   bench/workstations_server.sh start DIR   prints the environment the program reads
#   bench/workstations_server.sh stop DIR
set -euo pipefail

. "$(dirname "$0")/bench_server.sh"
bench_server molvek_workstations "$@" <<'SQL'
INSERT INTO localidad (ID, NOMBRE) VALUES (1, 'Centro');
INSERT INTO cliente (ID, NOMBRE, LOCALIDAD, LISTAPRECIO, GANANCIA, SALDOCUENTA, ESTADO)
SELECT seq, CONCAT('CLIENTE ', seq), 1, 1, 0, 0, 1 FROM seq_1_to_5;
INSERT INTO proveedor (ID, NOMBRE, SALDOPROVEEDOR, HABILITADO)
SELECT seq, CONCAT('PROVEEDOR ', seq), 0, 1 FROM seq_1_to_3;
INSERT INTO operaciones (NRO_OPERACION) VALUES (1);
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      STOCKACTUAL, UNIDADPORCAJA, CANTIDAD_VENTA, OFERTA, DEPOSITOUNO, ESTADO, HABILITADO)
SELECT seq, CONCAT('Producto ', seq), 5, 10, 11, 12, 13, 1000000, 12, 1, 0, 1, 1, 1 FROM seq_1_to_20;
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO)
SELECT p.seq, s.seq, 0, NULL, 0 FROM seq_1_to_20 p, seq_1_to_3 s;
SQL
