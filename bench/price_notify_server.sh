#!/bin/bash
# A private server for price_notify_bench: the schema and 50,000 products,
# and an ODBC data source for them (loopback only); the benchmark files the
# pending changes itself before each run.
#
#   bench/price_notify_server.sh start DIR   prints the environment the benchmark reads
#   bench/price_notify_server.sh stop DIR
set -euo pipefail

. "$(dirname "$0")/bench_server.sh"
bench_server molvek_price_notify_bench "$@" <<'SQL'
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO, PORCENTAJEUNO,
                      PORCENTAJEDOS, PORCENTAJETRES, PORCENTAJECUATRO, STOCKACTUAL, UNIDADPORCAJA, ESTADO, HABILITADO)
SELECT seq, CONCAT('Producto ', seq), 10, 11.5, 12, 13, 13.5, 15, 20, 30, 35, 100, 12, 1, 1 FROM seq_1_to_50000;
SQL
