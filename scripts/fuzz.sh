#!/bin/bash
# Builds the spreadsheet reader's fuzz targets with clang (libFuzzer and the
# address sanitizer) in their own build folder and runs each for a short,
# bounded time, seeded with the test fixtures. Exits non-zero when a target
# finds an input that crashes, hangs or leaks.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${MOLVEK_FUZZ_BUILD:-$here/build-fuzz}"
seconds="${MOLVEK_FUZZ_SECONDS:-20}"
fixtures="$here/tests/fixtures/sheets"

cmake -S "$here/runtime/sheet/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" >/dev/null

work="$(mktemp -d /tmp/molvek-fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT
status=0
for format in xlsx xls; do
    # New inputs go to a scratch copy of the seeds, never into the fixtures.
    mkdir -p "$work/$format" "$work/artifacts"
    cp "$fixtures"/*."$format" "$work/$format/"
    echo "fuzz_$format: ${seconds} s" >&2
    if ! "$build/fuzz_$format" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
            -print_final_stats=0 -artifact_prefix="$work/artifacts/$format-" "$work/$format" \
            >"$work/$format.log" 2>&1; then
        status=1
        tail -n 60 "$work/$format.log" >&2
        mkdir -p "$build/artifacts"
        cp "$work/artifacts/"* "$build/artifacts/" 2>/dev/null || true
        echo "fuzz_$format failed; the input is kept in $build/artifacts" >&2
    else
        grep -E "DONE" "$work/$format.log" | tail -n 1 >&2 || true
    fi
done
exit $status
