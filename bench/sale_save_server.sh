#!/bin/bash
# A private server for sale_save_bench: the schema, a town, 100 customers
# and 300 products (the sale takes the first customer and the first 20
# products), and an ODBC data source for them (loopback only).
#
#   bench/sale_save_server.sh start DIR   prints the environment the benchmark reads
#   bench/sale_save_server.sh stop DIR
set -euo pipefail

. "$(dirname "$0")/bench_server.sh"
bench_server molvek_sale_bench "$@" <<'SQL'
INSERT INTO localidad (ID, NOMBRE) VALUES (1, 'Centro');
INSERT INTO cliente (ID, NOMBRE, LOCALIDAD, LISTAPRECIO, GANANCIA, SALDOCUENTA, ESTADO) VALUES (1, 'ANA PEREZ', 1, 1, 10, 0, 1);
INSERT INTO cliente (ID, NOMBRE, LOCALIDAD, LISTAPRECIO, GANANCIA, SALDOCUENTA, ESTADO)
SELECT seq, CONCAT('CLIENTE ', seq), 1, 1, 10, 0, 1 FROM seq_2_to_100;
INSERT INTO operaciones (NRO_OPERACION) VALUES (1);
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      STOCKACTUAL, UNIDADPORCAJA, CANTIDAD_VENTA, OFERTA, DEPOSITOUNO, ESTADO, HABILITADO)
SELECT seq, CONCAT('Producto ', seq), 5, 10, 11, 12, 13, 1000000, 12, 1, 0, 1, 1, 1 FROM seq_1_to_300;
SQL

# A twin of the database for the replay floor: the same rows under another
# name and data source, so that the statements one save sent can be sent
# again there and find the same state.
if [ "${1:-}" = start ]; then
    here="$(cd "$(dirname "$0")/.." && pwd)"
    dir="$(cd "$2" && pwd)"
    "$here/scripts/dbserver.sh" client "$dir" <<'SQL'
DROP DATABASE IF EXISTS molvek_sale_replay;
CREATE DATABASE molvek_sale_replay CHARACTER SET utf8mb4 COLLATE utf8mb4_spanish_ci;
GRANT ALL PRIVILEGES ON molvek_sale_replay.* TO 'bench'@'127.0.0.1';
SQL
    mariadb-dump --no-defaults --socket="$dir/mysqld.sock" -u "$(id -un)" --routines --triggers molvek_sale_bench \
        | "$here/scripts/dbserver.sh" client "$dir" molvek_sale_replay
    "$here/scripts/dbserver.sh" odbc "$dir" molvek_sale_replay molvek_sale_replay >> "$dir/odbc.ini"
    echo "export MOLVEK_BENCH_REPLAY_DSN=molvek_sale_replay"
fi
