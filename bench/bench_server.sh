# Sourced by the benchmarks' server scripts (bench/*_server.sh):
#
#   bench_server DATABASE start DIR   a private server in DIR (loopback only),
#                                     DATABASE made afresh with db/schema.sql and
#                                     the rows read from standard input, a user
#                                     "bench" and an ODBC data source DATABASE;
#                                     prints the environment the benchmark reads
#   bench_server DATABASE stop DIR
bench_server() {
    local here db cmd dir pass
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    db="$1"; cmd="${2:-}"; dir="${3:-}"
    [ -n "$cmd" ] && [ -n "$dir" ] || { echo "uso: $0 start|stop DIR" >&2; exit 2; }

    if [ "$cmd" = stop ]; then
        exec "$here/scripts/dbserver.sh" stop "$dir"
    fi

    "$here/scripts/dbserver.sh" start "$dir" >&2
    dir="$(cd "$dir" && pwd)"
    pass="bench-$(id -un)"
    "$here/scripts/dbserver.sh" client "$dir" <<SQL
DROP DATABASE IF EXISTS $db;
CREATE DATABASE $db CHARACTER SET utf8mb4 COLLATE utf8mb4_spanish_ci;
CREATE USER IF NOT EXISTS 'bench'@'127.0.0.1' IDENTIFIED BY '$pass';
GRANT ALL PRIVILEGES ON $db.* TO 'bench'@'127.0.0.1';
SQL
    "$here/scripts/dbserver.sh" client "$dir" "$db" < "$here/db/schema.sql"
    "$here/scripts/dbserver.sh" client "$dir" "$db"
    "$here/scripts/dbserver.sh" odbc "$dir" "$db" "$db" > "$dir/odbc.ini"
    echo "export ODBCINI=$dir/odbc.ini MOLVEK_BENCH_DSN=$db MOLVEK_BENCH_USER=bench MOLVEK_BENCH_PASS=$pass"
}
