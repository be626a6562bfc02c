#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench unless BUILD_DIR is given) and runs every
# bench/*/run.sh, each with the build folder as its argument; each prints its own table.
# Needs root: the benchmarks run in the network lab.
# Usage: sudo bench/run.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/bench}")
if [[ $(id -u) -ne 0 ]]; then
    echo "bench: needs root (the benchmarks run in the network lab)" >&2
    exit 1
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BUILD_APP=OFF \
    -DQUORVEX_BUILD_TESTS=OFF -DQUORVEX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
status=0
for script in "$root"/bench/*/run.sh; do
    echo "=== $(basename "$(dirname "$script")")"
    "$script" "$build" || { echo "bench: $script failed" >&2; status=1; }
done
exit "$status"
