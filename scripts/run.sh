#!/bin/bash
# Builds the program and starts it.
#
# The program starts in the workstation folder ($MOLVEK_HOME, by default
# the user's data folder ~/.local/share/molvek) and reads "connect.ini" there.
# When that folder has no "connect.ini" of the user's own, a private MariaDB
# server is kept under it (loopback only), with the schema and a small demo
# business loaded on first use, an ODBC data source for this user only and a
# "connect.ini" pointing at it. Later runs reuse the same server and data.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"

build="${MOLVEK_BUILD:-$here/build-run}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOLVEK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

home="${MOLVEK_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/molvek}"
mkdir -p "$home"
ini="$home/connect.ini"
dsn="molvek_local"

private=0
if [ ! -f "$ini" ] || grep -q "^Database=$dsn\$" "$ini"; then
    private=1
fi

started=0
if [ "$private" = 1 ]; then
    srv="$home/mariadb"
    fresh=0
    [ -d "$srv/data/mysql" ] || fresh=1
    if ! { [ -f "$srv/mysqld.pid" ] && kill -0 "$(cat "$srv/mysqld.pid")" 2>/dev/null; }; then
        "$here/scripts/dbserver.sh" start "$srv"
        started=1
    fi
    if [ "$fresh" = 1 ] || [ ! -f "$ini" ]; then
        pass="$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | cut -c1-20)"
        "$here/scripts/dbserver.sh" client "$srv" <<SQL
CREATE DATABASE IF NOT EXISTS molvek CHARACTER SET utf8mb4 COLLATE utf8mb4_spanish_ci;
CREATE USER IF NOT EXISTS 'molvek'@'localhost';
CREATE USER IF NOT EXISTS 'molvek'@'127.0.0.1';
ALTER USER 'molvek'@'localhost' IDENTIFIED BY '$pass';
ALTER USER 'molvek'@'127.0.0.1' IDENTIFIED BY '$pass';
SQL
        if [ "$fresh" = 1 ]; then
            "$here/scripts/dbserver.sh" client "$srv" molvek < "$here/db/schema.sql"
            "$here/scripts/dbserver.sh" client "$srv" molvek < "$here/db/demo.sql"
        fi
        # The password lives in connect.ini only, readable by this user alone.
        umask 077
        printf '[Publico]\ndbms=ODBC\nUserId=molvek\nDBPass=%s\nDatabase=%s\ntipo=1\n' "$pass" "$dsn" > "$ini"
    fi
    # What a database of an earlier version lacks (the cash sums, indexes,
    # keys), made where missing; every step is safe to repeat.
    "$here/db/upgrade.sh" "$here/scripts/dbserver.sh" client "$srv" molvek >/dev/null
    # The workstation's user may read and write the program's tables and
    # run its procedure, nothing more; brought there at every start, also
    # on a server made by an earlier version of this script.
    "$here/scripts/dbserver.sh" grants "$srv" molvek molvek
    # The data source (no password in it), for this user only.
    "$here/scripts/dbserver.sh" odbc "$srv" "$dsn" molvek > "$home/odbc.ini"
    export ODBCINI="$home/odbc.ini"
fi

status=0
(cd "$home" && "$build/molvek") || status=$?
if [ "$started" = 1 ]; then
    "$here/scripts/dbserver.sh" stop "$home/mariadb"
fi
exit $status
