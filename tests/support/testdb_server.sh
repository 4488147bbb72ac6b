#!/bin/bash
# The throwaway MariaDB server of the database tests, run by ctest as the
# fixture that starts before the first database test and stops after the last.
#
#   testdb_server.sh start DIR   start the server in DIR (created on first use),
#                                create the test user and the database
#                                schema_check with the schema and the demo data
#   testdb_server.sh stop DIR    stop it by its pid
#
# The tests find the server through DIR: its socket, and the port it wrote.
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
cmd="${1:-}"; dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "uso: $0 start|stop DIR" >&2; exit 2; }

user="molvek_test"
# The password holds a ';' and a '}' on purpose: the connection string must
# quote it.
pass='pr;ueba}clave'

case "$cmd" in
start)
    "$here/scripts/dbserver.sh" start "$dir"
    mkdir -p "$dir/tmp"
    "$here/scripts/dbserver.sh" client "$dir" <<SQL
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$pass';
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$pass';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
DROP DATABASE IF EXISTS schema_check;
CREATE DATABASE schema_check;
SQL
    # A schema that does not load fails the fixture, and with it every
    # database test.
    "$here/scripts/dbserver.sh" client "$dir" schema_check < "$here/db/schema.sql"
    if [ -f "$here/db/demo.sql" ]; then
        "$here/scripts/dbserver.sh" client "$dir" schema_check < "$here/db/demo.sql"
    fi
    ;;
stop)
    "$here/scripts/dbserver.sh" stop "$dir"
    # Servers of tests' own (tests/support/privateserver.h) that a test that
    # crashed left running, perhaps frozen.
    for srv in "$dir"/tmp/srv-*/; do
        [ -f "$srv/mysqld.pid" ] || continue
        kill -CONT "$(cat "$srv/mysqld.pid")" 2>/dev/null || true
        "$here/scripts/dbserver.sh" stop "$srv" || true
        rm -rf "$srv"
    done
    ;;
*)
    echo "uso: $0 start|stop DIR" >&2; exit 2
    ;;
esac
