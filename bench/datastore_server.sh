#!/bin/bash
# A private server for the retrieve benchmark of datastore_bench: the schema
# and 50,000 active products, and an ODBC data source for them.
#
#   bench/datastore_server.sh start DIR   prints the environment the benchmark reads
#   bench/datastore_server.sh stop DIR
set -euo pipefail

. "$(dirname "$0")/bench_server.sh"
# Descriptions of two words, a size and a number, as a wholesaler keeps them.
bench_server molvek_bench "$@" <<'SQL'
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      STOCKACTUAL, UNIDADPORCAJA, CANTIDAD_VENTA, OFERTA, ESTADO, HABILITADO)
SELECT seq,
       CONCAT(ELT(1 + seq % 12, 'Tornillo', 'Azúcar', 'Harina', 'Aceite', 'Yerba', 'Fideos', 'Arroz',
                  'Galletitas', 'Mermelada', 'Dulce de leche', 'Café', 'Jabón'), ' ',
              ELT(1 + (seq DIV 12) % 10, 'MAZA', 'Paquete', 'Caja', 'Botella', 'Lavandina', 'Papel',
                  'Sal', 'Pimienta', 'Vinagre', 'Servilletas'), ' ',
              ELT(1 + (seq DIV 120) % 6, 'x 1 kg', 'x 500 g', 'x 1 l', 'x 12 u.', '3/8', 'x 250 cc'), ' ',
              seq % 997),
       (seq % 10000) / 100, (seq % 9000) / 50, (seq % 9000) / 45, (seq % 9000) / 40, (seq % 9000) / 35,
       seq % 500, 12, 1, 0, 1, 1
FROM seq_1_to_50000;
SQL
