#!/usr/bin/env bash
# The desktop program's sending (app/core's SendRun over the real library: check, conflict probes,
# the batch, the confirmation) for 1 and for 32 printers in one lab; wall time of each run and
# how many were confirmed.
#   bench/desktop/run.sh [BUILD-DIR]   (default: the newest build/*/ holding the bench); needs root
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=3

build=${1:-}
if [[ -z $build ]]; then
    bench=$(find "$root"/build/*/bench/desktop -maxdepth 1 -name quorvex-bench-sendrun -printf '%T@ %p\n' \
        2>/dev/null | sort -rn | head -n1 | cut -d' ' -f2-)
    [[ -n $bench ]] || { echo "bench/desktop: build the target quorvex-bench-sendrun first" >&2; exit 1; }
    build=$(cd "$(dirname "$bench")/../.." && pwd)
fi
bench=$build/bench/desktop/quorvex-bench-sendrun
sim=$build/tools/simulator/quorvex-printer-sim
[[ -x $bench && -x $sim ]] || { echo "bench/desktop: $build lacks quorvex-bench-sendrun or the simulator" >&2; exit 1; }
if [[ $(id -u) -ne 0 ]]; then
    echo "bench/desktop: skipped: needs root for the network lab" >&2
    exit 77
fi

lab=$root/tools/lab/lab.sh
export QUORVEX_LAB_ID=benchdesk
unset QUORVEX_LAB_STATE
trap '"$lab" down >/dev/null 2>&1 || true' EXIT
"$lab" up --local 33 --foreign 0 --arp-only 2 --sim "$sim" >/dev/null
state=/run/quorvex-lab/qvx${QUORVEX_LAB_ID}
mapfile -t macs < <(tail -n +2 "$state/printers.csv" | cut -d, -f3)

# One batch in the PC's namespace; prints "MS CONFIRMED TOTAL".
timed() { "$lab" exec pc -- "$bench" "$1"; }

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

one_ms=() batch_ms=() one_ok=0 batch_ok=0
for ((run = 0; run < runs; run++)); do
    base=$((run % 2 ? 150 : 190))  # alternate the targets, so each run moves every printer again
    echo "${macs[0]} 203.0.113.$((230 + run % 2))" >"$state/one.txt"
    read -r ms confirmed _ < <(timed "$state/one.txt")
    one_ms+=("$ms")
    ((confirmed == 1)) && ((one_ok += 1))
    : >"$state/batch.txt"
    for ((i = 1; i <= 32; i++)); do echo "${macs[$i]} 203.0.113.$((base + i - 1))" >>"$state/batch.txt"; done
    read -r ms confirmed total < <(timed "$state/batch.txt")
    batch_ms+=("$ms")
    ((confirmed == 32 && total == 32)) && ((batch_ok += 1))
done
rm -f "$state/one.txt" "$state/batch.txt"

one=$(printf '%s\n' "${one_ms[@]}" | median)
batch=$(printf '%s\n' "${batch_ms[@]}" | median)
echo "desktop sending (app/core SendRun over the library): check, probe, send, confirm; medians of $runs runs"
printf '%-22s %10s %18s\n' batch "time ms" "runs all confirmed"
printf '%-22s %10s %18s\n' "1 printer" "$one" "$one_ok of $runs"
printf '%-22s %10s %18s\n' "32 printers" "$batch" "$batch_ok of $runs"
