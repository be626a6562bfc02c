#!/usr/bin/env bash
# Discovery of 250 printers (218 local, 32 in the foreign segment) over 20 calls, peak memory of
# one call, and a 32-entry batch that moves the foreign printers into the PC's network; then 1,000
# printers on the PC's /22 over 20 calls (with the time `lab.sh up` takes to build that lab);
# then the same 250-printer discovery calls by the Windows builds under wine, in a lab of their
# own. The native part takes about a minute; each Windows build adds its cross build the first time.
# Usage: bench/discovery/run.sh [BUILD_DIR]   (root; bench/run.sh passes the build folder)
# QUORVEX_BENCH_WINDOWS: the Windows architectures to run (default "x86_64 i686"; empty: none).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=bench/bench-build.sh
. "$root/bench/bench-build.sh"
bench_needs_root discovery
BUILD=${1:-$root/build/bench}
build=$BUILD
bench_needs discovery bench/discovery/quorvex_bench_discovery tools/simulator/quorvex-printer-sim
export QUORVEX_PRINTER_SIM=$build/tools/simulator/quorvex-printer-sim
lab=(--local 218 --foreign 32 --arp-only 0 --first 2)
calls=20
began=$SECONDS
status=0
"$root/tools/lab/lab-test.sh" --id benchdisc "${lab[@]}" -- "$build/bench/discovery/quorvex_bench_discovery" \
    "$calls" || status=1

# 1,000 printers on a /22: the lab's bring-up is timed too, since every large lab pays it.
big=(--pc 198.18.1.10/22 --local 1000 --foreign 0 --arp-only 0 --first 2)
export QUORVEX_LAB_ID=benchdisc1k
unset QUORVEX_LAB_STATE
trap '"$root/tools/lab/lab.sh" down >/dev/null 2>&1 || true' EXIT
"$root/tools/lab/lab.sh" down >/dev/null
start=$(date +%s%N)
"$root/tools/lab/lab.sh" up "${big[@]}" >/dev/null
up_ms=$((($(date +%s%N) - start) / 1000000))
"$root/tools/lab/lab.sh" exec pc -- "$build/bench/discovery/quorvex_bench_discovery" "$calls" || status=1
start=$(date +%s%N)
"$root/tools/lab/lab.sh" down >/dev/null
down_ms=$((($(date +%s%N) - start) / 1000000))
trap - EXIT
echo "lab.sh up ${big[*]}: $up_ms ms; lab.sh down: $down_ms ms"
echo

for arch in ${QUORVEX_BENCH_WINDOWS-x86_64 i686}; do
    echo "Discovery by the Windows build ($arch) under wine, 250 printers, $calls calls in one process"
    echo
    rc=0
    "$root/tools/wine/wine-run.sh" --arch "$arch" --version >/dev/null 2>&1 || rc=$?
    if ((rc == 77)); then
        echo "(skipped: this machine cannot run $arch programs under wine)"
        echo
        continue
    fi
    windows=$root/build/bench-windows-$arch
    cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$arch-w64-mingw32.cmake" -DQUORVEX_BUILD_APP=OFF \
        -DQUORVEX_BUILD_TESTS=OFF -DQUORVEX_BUILD_BENCH=ON >/dev/null
    cmake --build "$windows" --target quorvex_bench_discovery_calls >/dev/null
    rc=0
    # shellcheck disable=SC2016  # expanded by the inner shell, which gets QUORVEX_WINE
    "$root/tools/lab/lab-test.sh" --id benchwin "${lab[@]}" -- "$root/tools/wine/wine-lab.sh" --arch "$arch" -- \
        bash -c '$QUORVEX_WINE "$1" "$2" 250' run "$windows/bin/quorvex_bench_discovery_calls.exe" "$calls" || rc=$?
    ((rc == 0)) || status=1
    echo
done
echo "bench/discovery took $((SECONDS - began)) s"
exit "$status"
