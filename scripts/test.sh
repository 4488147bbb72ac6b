#!/bin/bash
# Builds the program and its tests, starts a throwaway MariaDB server in a
# temporary folder, runs every test through ctest (Qt offscreen) and stops the
# server again. Exits non-zero when anything fails.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh" --tests

build="${MOLVEK_TEST_BUILD:-$here/build-tests}"
jobs="${MOLVEK_JOBS:-$(nproc)}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVEK_TESTS=ON >/dev/null
# MOLVEK_JOBS sets the parallel build and test jobs (all cores by default).
# MOLVEK_TEST_TARGETS (a list of targets) and the arguments (passed to ctest,
# for example -R tst_decimal) narrow a run while developing.
if [ -n "${MOLVEK_TEST_TARGETS:-}" ]; then
    cmake --build "$build" -j "$jobs" --target ${MOLVEK_TEST_TARGETS}
else
    cmake --build "$build" -j "$jobs"
fi

tmp="$(mktemp -d /tmp/molvek-test.XXXXXX)"
cleanup() {
    "$here/scripts/dbserver.sh" stop "$tmp/db" || true
    # Servers of tests' own (tests/support/privateserver.h) that a test
    # that crashed left running.
    for srv in "$tmp"/srv-*/; do
        [ -f "$srv/mysqld.pid" ] && { kill -CONT "$(cat "$srv/mysqld.pid")" 2>/dev/null || true; "$here/scripts/dbserver.sh" stop "$srv" || true; }
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

"$here/scripts/dbserver.sh" start "$tmp/db"
port="$("$here/scripts/dbserver.sh" port "$tmp/db")"
user="molvek_test"
pass="pr;ueba}clave"
"$here/scripts/dbserver.sh" client "$tmp/db" <<SQL
CREATE USER '$user'@'localhost' IDENTIFIED BY '$pass';
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$pass';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
CREATE DATABASE schema_check;
SQL

# A schema that does not load fails the run before any test.
"$here/scripts/dbserver.sh" client "$tmp/db" schema_check < "$here/db/schema.sql"
if [ -f "$here/db/demo.sql" ]; then
    "$here/scripts/dbserver.sh" client "$tmp/db" schema_check < "$here/db/demo.sql"
fi

export MOLVEK_TEST_SOCKET="$tmp/db/mysqld.sock"
export MOLVEK_TEST_PORT="$port"
export MOLVEK_TEST_USER="$user"
export MOLVEK_TEST_PASS="$pass"
export MOLVEK_TEST_ADMIN="$(id -un)"
export MOLVEK_TEST_TMP="$tmp"

status=0
(cd "$build" && ctest -j "$jobs" --output-on-failure --timeout 900 "$@") || status=1

if [ $# -eq 0 ] && [ -x "$here/scripts/fuzz.sh" ]; then
    "$here/scripts/fuzz.sh" || status=1
fi
exit $status
