# Sourced by the benchmarks' server scripts (bench/*_server.sh):
#
#   bench_server DATABASE start DIR   a private server in DIR (loopback only),
#                                     DATABASE made afresh with db/schema.sql and
#                                     the rows read from standard input, a user
#                                     "bench" and an ODBC data source DATABASE;
#                                     prints the environment the benchmark reads
#   bench_server DATABASE stop DIR
#
# With MOLVEK_BENCH_CLUSTER=1 the server is a three-node Galera cluster and
# its HAProxy (scripts/cluster.sh): the data source DATABASE goes through
# HAProxy, DATABASE_node1 to DATABASE_node3 straight to each node.
bench_server() {
    local here db cmd dir pass srv n
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    db="$1"; cmd="${2:-}"; dir="${3:-}"
    [ -n "$cmd" ] && [ -n "$dir" ] || { echo "uso: $0 start|stop DIR" >&2; exit 2; }
    srv="$here/scripts/dbserver.sh"
    [ "${MOLVEK_BENCH_CLUSTER:-}" = 1 ] && srv="$here/scripts/cluster.sh"

    if [ "$cmd" = stop ]; then
        exec "$srv" stop "$dir"
    fi

    "$srv" start "$dir" >&2
    dir="$(cd "$dir" && pwd)"
    pass="bench-$(id -un)"
    "$srv" client "$dir" <<SQL
DROP DATABASE IF EXISTS $db;
CREATE DATABASE $db CHARACTER SET utf8mb4 COLLATE utf8mb4_spanish_ci;
CREATE USER IF NOT EXISTS 'bench'@'127.0.0.1' IDENTIFIED BY '$pass';
GRANT ALL PRIVILEGES ON $db.* TO 'bench'@'127.0.0.1';
SQL
    "$srv" client "$dir" "$db" < "$here/db/schema.sql"
    "$srv" client "$dir" "$db"
    "$srv" odbc "$dir" "$db" "$db" > "$dir/odbc.ini"
    if [ "${MOLVEK_BENCH_CLUSTER:-}" = 1 ]; then
        for n in 1 2 3; do "$srv" odbc "$dir" "${db}_node$n" "$db" "$n" >> "$dir/odbc.ini"; done
    fi
    echo "export ODBCINI=$dir/odbc.ini MOLVEK_BENCH_DSN=$db MOLVEK_BENCH_USER=bench MOLVEK_BENCH_PASS=$pass"
}
