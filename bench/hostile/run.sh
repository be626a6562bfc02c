#!/usr/bin/env bash
# A hostile LAN and careless input: quorvex-cli discovery under floods from another host of the
# lab (wall time, peak memory, real printers listed), batch files of any size (peak memory), and
# the fuzz targets for at least ten million executions in all.
# Usage: bench/hostile/run.sh [BUILD_DIR]   (root; bench/run.sh passes the build folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=bench/bench-build.sh
. "$root/bench/bench-build.sh"
bench_needs_root hostile
build=${1:-$root/build/bench}

echo "--- batch files"
"$build/bench/hostile/quorvex_bench_batch_input"

echo "--- discovery under a flood of 300000 datagrams a second (5 printers, 5 calls each)"
export QUORVEX_PRINTER_SIM=$build/tools/simulator/quorvex-printer-sim
QUORVEX_BENCH_BUILD=$build "$root/tools/lab/lab-test.sh" --id benchhostile --local 5 --foreign 0 --arp-only 0 \
    -- "$here/flood.sh"

echo "--- fuzzing (each target 2000000 executions)"
FUZZ_RUNS=${FUZZ_RUNS:-2000000} "$root/scripts/fuzz.sh"
