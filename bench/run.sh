#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench unless BUILD_DIR is given) and runs every
# bench/*/run.sh, each with the build folder as its argument; each prints its own table and how
# long it took (all of them: about 15 minutes, more the first time the Windows builds are made).
# Needs root: the benchmarks run in the network lab; without it everything is skipped (exit 77).
# Not part of scripts/test.sh. Usage: sudo bench/run.sh [BUILD_DIR [AREA...]]  (AREA: cli,
# discovery, history, hostile, reservations, scan, watch; default all). QUORVEX_BENCH_JOBS: parallel build jobs (default: the processors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/bench}")
(($#)) && shift
areas=("$@")
if [[ $(id -u) -ne 0 ]]; then
    echo "bench: skipped: needs root (the benchmarks run in the network lab)" >&2
    exit 77
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BUILD_APP=OFF \
    -DQUORVEX_BUILD_TESTS=OFF -DQUORVEX_BUILD_BENCH=ON -DQUORVEX_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" -j "${QUORVEX_BENCH_JOBS:-$(nproc)}" >/dev/null
status=0
for script in "$root"/bench/*/run.sh; do
    name=$(basename "$(dirname "$script")")
    if ((${#areas[@]})) && [[ " ${areas[*]} " != *" $name "* ]]; then continue; fi
    echo "=== $name"
    began=$SECONDS
    rc=0
    "$script" "$build" || rc=$?
    if ((rc == 77)); then
        echo "bench: $name skipped"
    elif ((rc != 0)); then
        echo "bench: $script failed (exit $rc)" >&2
        status=1
    fi
    echo "=== $name: $((SECONDS - began)) s"
done
exit "$status"
