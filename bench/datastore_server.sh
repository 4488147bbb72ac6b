#!/bin/bash
# A private server for the retrieve benchmark of datastore_bench: the schema
# and 50,000 active products, and an ODBC data source for them.
#
#   bench/datastore_server.sh start DIR   prints the environment the benchmark reads
#   bench/datastore_server.sh stop DIR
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
DROP DATABASE IF EXISTS molvek_bench;
CREATE DATABASE molvek_bench CHARACTER SET utf8mb4 COLLATE utf8mb4_spanish_ci;
CREATE USER IF NOT EXISTS 'bench'@'127.0.0.1' IDENTIFIED BY '$pass';
GRANT ALL PRIVILEGES ON molvek_bench.* TO 'bench'@'127.0.0.1';
SQL
"$here/scripts/dbserver.sh" client "$dir" molvek_bench < "$here/db/schema.sql"
# Descriptions of two words, a size and a number, as a wholesaler keeps them.
"$here/scripts/dbserver.sh" client "$dir" molvek_bench <<'SQL'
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
odbc="$dir/odbc.ini"
cat > "$odbc" <<ODBC
[molvek_bench]
Driver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so
SERVER=127.0.0.1
PORT=$port
DATABASE=molvek_bench
CHARSET=utf8mb4
READ_TIMEOUT=60
ODBC
echo "export ODBCINI=$odbc MOLVEK_BENCH_DSN=molvek_bench MOLVEK_BENCH_USER=bench MOLVEK_BENCH_PASS=$pass"
