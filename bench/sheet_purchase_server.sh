#!/bin/bash
# A private server for sheet_purchase_bench: the schema, one supplier and
# 5,000 products linked to it, each with a price-list line whose invoice
# code is F00001 .. F05000, and an ODBC data source for them (loopback only).
#
#   bench/sheet_purchase_server.sh start DIR   prints the environment the benchmark reads
#   bench/sheet_purchase_server.sh stop DIR
set -euo pipefail

. "$(dirname "$0")/bench_server.sh"
bench_server molvek_sheet_purchase_bench "$@" <<'SQL'
INSERT INTO proveedor (ID, NOMBRE, SALDOPROVEEDOR, HABILITADO) VALUES (1, 'Alfa Distribuidora', 0, 1);
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      STOCKACTUAL, UNIDADPORCAJA, CANTIDAD_VENTA, OFERTA, DEPOSITOUNO, ESTADO, HABILITADO)
SELECT seq, CONCAT('Producto ', seq), 5, 10, 11, 12, 13, 100, 12, 1, 0, 1, 1, 1 FROM seq_1_to_5000;
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, CODIGO_FACTURA, PRECIO_VENTA)
SELECT seq, 1, CONCAT('PRODUCTO ', seq), CONCAT('P', LPAD(seq, 5, '0')), CONCAT('F', LPAD(seq, 5, '0')), 5
FROM seq_1_to_5000;
INSERT INTO productosproveedor (IDPRODUCTO, IDPROVEEDOR, ID_PROD_PROVEEDOR, COD_PRODUCTO_PROV, PRECIO_BULTO)
SELECT seq, 1, seq, CONCAT('P', LPAD(seq, 5, '0')), 0 FROM seq_1_to_5000;
SQL
