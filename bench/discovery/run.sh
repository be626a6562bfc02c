#!/usr/bin/env bash
# Discovery of 250 printers (218 local, 32 in the foreign segment) over 20 calls, peak memory of
# one call, and a 32-entry batch that moves the foreign printers into the PC's network.
# Usage: bench/discovery/run.sh BUILD_DIR   (root; bench/run.sh passes the build folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_DIR}
export QUORVEX_PRINTER_SIM=$build/tools/simulator/quorvex-printer-sim
exec "$here/../../tools/lab/lab-test.sh" --id benchdisc --local 218 --foreign 32 --arp-only 0 --first 2 \
    -- "$build/bench/discovery/quorvex_bench_discovery" 20
