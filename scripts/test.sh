#!/bin/bash
# Builds the program and its tests and runs every test through ctest (Qt
# offscreen); ctest starts and stops the database tests' throwaway MariaDB
# server. Exits non-zero when anything fails.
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

# ctest starts the database tests' throwaway server itself (a fixture that
# runs tests/support/testdb_server.sh) and stops it after the last of them.
status=0
(cd "$build" && ctest -j "$jobs" --output-on-failure --timeout 900 "$@") || status=1

# The readers' fuzz check: the same inputs at every run (scripts/fuzz.sh
# --search is the open-ended search).
if [ $# -eq 0 ] && [ -x "$here/scripts/fuzz.sh" ]; then
    "$here/scripts/fuzz.sh" || status=1
fi
exit $status
