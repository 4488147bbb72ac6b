#!/bin/bash
# The spreadsheet readers' fuzz targets (libFuzzer and the address sanitizer,
# built with clang in their own build folder), in two ways:
#
#   scripts/fuzz.sh
#       The repeatable check that scripts/test.sh runs: each target replays
#       every input of its kept corpus (the test fixtures of its format and
#       runtime/sheet/fuzz/corpus/FORMAT/), then tries a fixed number of
#       random inputs from a fixed seed, so every run on every machine tries
#       the same inputs. Nothing is written into the work tree; an input that
#       fails is kept in a folder under /tmp, whose name is printed.
#
#   scripts/fuzz.sh --search [--time SECONDS] [--seed N] [xls|xlsx]...
#       The open-ended search: each target (both unless named) runs for the
#       given time (60 s by default) from the given seed (a random one by
#       default). An input that crashes, hangs or leaks is written into its
#       target's corpus folder and its name printed: commit it with its mend,
#       and from then on the check replays it.
#
# Exits non-zero when a target fails.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${MOLVEK_FUZZ_BUILD:-$here/build-fuzz}"
fixtures="$here/tests/fixtures/sheets"
corpus="$here/runtime/sheet/fuzz/corpus"

# The check's random inputs per target (libFuzzer counts the replay in
# -runs, so the kept inputs are added) and their seed. Changing either
# changes what the check tries.
check_runs=30000
check_seed=1

search=0
seconds=60
seed=0
formats=()
while [ $# -gt 0 ]; do
    case "$1" in
        --search) search=1 ;;
        --time) seconds="$2"; shift ;;
        --seed) seed="$2"; shift ;;
        xls|xlsx) formats+=("$1") ;;
        *) echo "fuzz.sh: unknown argument '$1' (--search [--time SECONDS] [--seed N] [xls|xlsx]...)" >&2; exit 2 ;;
    esac
    shift
done
[ ${#formats[@]} -gt 0 ] || formats=(xlsx xls)

cmake -S "$here/runtime/sheet/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
jobs="${MOLVEK_JOBS:-4}"
cmake --build "$build" -j "$(( $(nproc) < jobs ? $(nproc) : jobs ))" >/dev/null

work="$(mktemp -d /tmp/molvek-fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT
status=0
for format in "${formats[@]}"; do
    # The target grows its corpus in a scratch copy, never in the repository.
    mkdir -p "$work/$format" "$work/$format-found"
    cp "$fixtures"/*."$format" "$work/$format/"
    cp "$corpus/$format"/* "$work/$format/" 2>/dev/null || true
    common=(-timeout=30 -rss_limit_mb=3072 -print_final_stats=0)
    if [ $search -eq 1 ]; then
        echo "fuzz_$format: search for ${seconds} s, seed ${seed}" >&2
        mkdir -p "$corpus/$format"
        args=(-max_total_time="$seconds" -seed="$seed" -artifact_prefix="$corpus/$format/")
    else
        echo "fuzz_$format: $(ls "$work/$format" | wc -l) kept inputs, then ${check_runs} from seed ${check_seed}" >&2
        args=(-runs="$(( check_runs + $(ls "$work/$format" | wc -l) ))" -seed="$check_seed"
              -artifact_prefix="$work/$format-found/")
    fi
    if (cd "$work" && "$build/fuzz_$format" "${common[@]}" "${args[@]}" "$work/$format" >"$work/$format.log" 2>&1); then
        grep -E "^Done" "$work/$format.log" | tail -n 1 >&2 || true
        continue
    fi
    status=1
    tail -n 60 "$work/$format.log" >&2
    if [ $search -eq 1 ]; then
        found="$(grep -o "Test unit written to .*" "$work/$format.log" | sed 's/^Test unit written to //' || true)"
        echo "fuzz_$format failed on ${found:-an input it did not write}" >&2
    else
        kept="$(mktemp -d /tmp/molvek-fuzz-failed.XXXXXX)"
        cp "$work/$format-found/"* "$kept/" 2>/dev/null || true
        cp "$work/$format.log" "$kept/"
        echo "fuzz_$format failed; the input and the log are kept in $kept" >&2
    fi
done
exit $status
