#!/bin/bash
# A private server for sale_save_bench: the schema, a town, 100 customers
# and 300 products (the sale takes the first customer and the first 20
# products), and an ODBC data source for them (loopback only).
#
#   bench/sale_save_server.sh start DIR   prints the environment the benchmark reads
#   bench/sale_save_server.sh stop DIR
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cmd="${1:-}"; dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "uso: $0 start|stop DIR" >&2; exit 2; }

if [ "$cmd" = stop ]; then
    exec "$here/scripts/dbserver.sh" stop "$dir"
fi

"$here/scripts/dbserver.sh" start "$dir" >&2
dir="$(cd "$dir" && pwd)"
port="$("$here/scripts/dbserver.sh" port "$dir")"
pass="bench-$(id -un)"
"$here/scripts/dbserver.sh" client "$dir" <<SQL
DROP DATABASE IF EXISTS molvek_sale_bench;
CREATE DATABASE molvek_sale_bench CHARACTER SET utf8mb4 COLLATE utf8mb4_spanish_ci;
CREATE USER IF NOT EXISTS 'bench'@'127.0.0.1' IDENTIFIED BY '$pass';
GRANT ALL PRIVILEGES ON molvek_sale_bench.* TO 'bench'@'127.0.0.1';
SQL
"$here/scripts/dbserver.sh" client "$dir" molvek_sale_bench < "$here/db/schema.sql"
"$here/scripts/dbserver.sh" client "$dir" molvek_sale_bench <<'SQL'
INSERT INTO localidad (ID, NOMBRE) VALUES (1, 'Centro');
INSERT INTO cliente (ID, NOMBRE, LOCALIDAD, LISTAPRECIO, GANANCIA, SALDOCUENTA, ESTADO) VALUES (1, 'ANA PEREZ', 1, 1, 10, 0, 1);
INSERT INTO cliente (ID, NOMBRE, LOCALIDAD, LISTAPRECIO, GANANCIA, SALDOCUENTA, ESTADO)
SELECT seq, CONCAT('CLIENTE ', seq), 1, 1, 10, 0, 1 FROM seq_2_to_100;
INSERT INTO operaciones (NRO_OPERACION) VALUES (1);
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      STOCKACTUAL, UNIDADPORCAJA, CANTIDAD_VENTA, OFERTA, DEPOSITOUNO, ESTADO, HABILITADO)
SELECT seq, CONCAT('Producto ', seq), 5, 10, 11, 12, 13, 1000000, 12, 1, 0, 1, 1, 1 FROM seq_1_to_300;
SQL
odbc="$dir/odbc.ini"
cat > "$odbc" <<ODBC
[molvek_sale_bench]
Driver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so
SERVER=127.0.0.1
PORT=$port
DATABASE=molvek_sale_bench
CHARSET=utf8mb4
READ_TIMEOUT=60
ODBC
echo "export ODBCINI=$odbc MOLVEK_BENCH_DSN=molvek_sale_bench MOLVEK_BENCH_USER=bench MOLVEK_BENCH_PASS=$pass"
