#!/bin/bash
# A private MariaDB server in a folder of its own, reached on loopback only.
#
#   dbserver.sh start DIR [PORT]   create the data folder on first use, start, wait until ready
#   dbserver.sh stop DIR           stop the server started in DIR (by its pid)
#   dbserver.sh client DIR [ARGS]  the mariadb client, as the administrator, on DIR's socket
#   dbserver.sh port DIR           the port the server in DIR listens on
#   dbserver.sh odbc DIR DSN DB    prints an ODBC data source DSN for database DB
#                                  on that server (no user or password in it)
#   dbserver.sh grants DIR DB USER brings USER (@localhost and @127.0.0.1) to what a
#                                  workstation needs on DB and nothing more: SELECT,
#                                  INSERT, UPDATE and DELETE on its tables and EXECUTE
#                                  on its procedure (every other privilege revoked)
#   dbserver.sh grants-sql DIR DB USER  only prints those statements
#
# The server never reads /etc/mysql (--no-defaults) and keeps everything in DIR.
# MOLVEK_DBSERVER_OPTIONS adds server options to a start (for example
# --innodb-rollback-on-timeout).
set -e

cmd="$1"; dir="$2"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "uso: $0 start|stop|client|port|odbc DIR [..]" >&2; exit 2; }
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
sock="$dir/mysqld.sock"
pidf="$dir/mysqld.pid"
me="$(id -un)"

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

case "$cmd" in
start)
    if [ -f "$pidf" ] && kill -0 "$(cat "$pidf")" 2>/dev/null; then
        exit 0
    fi
    # Temporary tables in a folder of this server's own: servers being set up
    # side by side in /tmp have been seen to clash over their names there.
    mkdir -p "$dir/tmp"
    if [ ! -d "$dir/data/mysql" ]; then
        mariadb-install-db --no-defaults --datadir="$dir/data" --user="$me" --tmpdir="$dir/tmp" \
            --skip-test-db --skip-name-resolve --force --auth-root-authentication-method=socket \
            >"$dir/install.log" 2>&1 \
            || { cat "$dir/install.log" >&2; exit 1; }
    fi
    port="$3"
    [ -z "$port" ] && [ -f "$dir/port" ] && port="$(cat "$dir/port")"
    # A free port can be taken by another server starting at the same moment
    # (tests start several side by side): a server that dies on an address
    # already in use is started again on another port.
    for attempt in 1 2 3 4 5; do
        if [ -z "$port" ] || ! port_free "$port"; then
            port=$(( 33060 + RANDOM % 20000 ))
            while ! port_free "$port"; do port=$(( port + 1 )); done
        fi
        echo "$port" > "$dir/port"
        logstart=$(stat -c %s "$dir/error.log" 2>/dev/null || echo 0)
        mariadbd --no-defaults --user="$me" --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" \
            --pid-file="$pidf" --log-error="$dir/error.log" \
            --bind-address=127.0.0.1 --port="$port" --skip-name-resolve \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_spanish_ci \
            --innodb-buffer-pool-size=128M --innodb-log-file-size=48M \
            --innodb-flush-log-at-trx-commit=2 --skip-log-bin ${MOLVEK_DBSERVER_OPTIONS:-} >/dev/null 2>&1 &
        server=$!
        for _ in $(seq 1 200); do
            if mariadb-admin --no-defaults --socket="$sock" -u "$me" ping >/dev/null 2>&1; then
                exit 0
            fi
            kill -0 "$server" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$server" 2>/dev/null && break
        tail -c +"$((logstart + 1))" "$dir/error.log" 2>/dev/null | grep -q "already in use" || break
        port=""
    done
    echo "El servidor MariaDB no arrancó; ver $dir/error.log" >&2
    tail -20 "$dir/error.log" >&2 || true
    exit 1
    ;;
stop)
    if [ -f "$pidf" ]; then
        pid="$(cat "$pidf")"
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$pidf"
    fi
    ;;
client)
    shift 2
    exec mariadb --no-defaults --socket="$sock" -u "$me" "$@"
    ;;
port)
    cat "$dir/port"
    ;;
odbc)
    [ -n "${3:-}" ] && [ -n "${4:-}" ] || { echo "uso: $0 odbc DIR DSN DB" >&2; exit 2; }
    cat <<ODBC
[$3]
Driver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so
SERVER=127.0.0.1
PORT=$(cat "$dir/port")
DATABASE=$4
CHARSET=utf8mb4
ODBC
    ;;
grants|grants-sql)
    db="${3:-}"; user="${4:-}"
    [ -n "$db" ] && [ -n "$user" ] || { echo "uso: $0 grants DIR DB USER" >&2; exit 2; }
    case "$db$user" in *[!A-Za-z0-9_]*) echo "nombre no válido: $db $user" >&2; exit 2 ;; esac
    sql() {
        for host in localhost 127.0.0.1; do
            echo "REVOKE ALL PRIVILEGES, GRANT OPTION FROM '$user'@'$host';"
            echo "GRANT SELECT, INSERT, UPDATE, DELETE ON \`$db\`.* TO '$user'@'$host';"
            echo "GRANT EXECUTE ON PROCEDURE \`$db\`.restante_pendiente TO '$user'@'$host';"
        done
    }
    if [ "$cmd" = grants-sql ]; then sql; else sql | mariadb --no-defaults --socket="$sock" -u "$me"; fi
    ;;
*)
    echo "orden desconocida: $cmd" >&2; exit 2 ;;
esac
