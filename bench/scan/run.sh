#!/usr/bin/env bash
# Free-address scan against arp-scan, side by side in one lab whose hosts answer ARP 0, 300, 800
# and 1200 ms late (one of them at .254, met by the last probe): /24 scan time (median of 5), live
# hosts listed (worst run) for both backends, how far the raw backend is above its floor (the
# patience plus the 254 ms of start spacing), the same under 20 % ARP loss, and peak memory and
# threads during a scan. Needs root (the lab) and the package arp-scan.
#   bench/scan/run.sh [BUILD-DIR]   (default: the newest build/*/ holding quorvex-scan-bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=5
readonly patience_ms=1300 spacing_ms=254

build=${1:-}
if [[ -z $build ]]; then
    bench=""
    for candidate in "$root"/build/*/bench/scan/quorvex-scan-bench; do
        if [[ -x $candidate && (-z $bench || $candidate -nt $bench) ]]; then bench=$candidate; fi
    done
    [[ -n $bench ]] || { echo "bench/scan: build the target quorvex-scan-bench first" >&2; exit 1; }
    build=$(cd "$(dirname "$bench")/../.." && pwd)
fi
bench=$build/bench/scan/quorvex-scan-bench
sim=$build/tools/simulator/quorvex-printer-sim
[[ -x $bench && -x $sim && -x $build/tools/simulator/quorvex-lab-host ]] ||
    { echo "bench/scan: $build lacks quorvex-scan-bench, quorvex-printer-sim or quorvex-lab-host" >&2; exit 1; }
if [[ $(id -u) -ne 0 ]]; then
    echo "bench/scan: skipped: needs root for the network lab" >&2
    exit 77
fi
command -v arp-scan >/dev/null || { echo "bench/scan: arp-scan is not installed" >&2; exit 1; }

lab=$root/tools/lab/lab.sh
export QUORVEX_LAB_ID=benchscan
unset QUORVEX_LAB_STATE
trap '"$lab" down >/dev/null 2>&1 || true' EXIT
late=203.0.113.100=0,203.0.113.101=300,203.0.113.102=800,203.0.113.103=1200,203.0.113.254=1200
"$lab" up --local 8 --foreign 1 --arp-only 3 --late-arp "$late" --sim "$sim" >/dev/null
# shellcheck disable=SC1090
source "/run/quorvex-lab/qvx${QUORVEX_LAB_ID}/lab.env"
read -ra live <<<"$LAB_LIVE"
others=$((${#live[@]} - 1))  # arp-scan does not list the PC itself
net=${LAB_PC_ADDRESS%.*}.0/24

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
field() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p"; }
worst() { field "$1" | sort -n | tail -n1; }

# One round: arp-scan, then one scan of ours per backend, $runs times, so all see the same load.
# Sets AS_MS AS_MISSED RAW_* KERNEL_* (MS LIVE MISSING THREADS RSS).
side_by_side() {
    local as_ms=() as_missed=() raw=() kernel=() i ms found
    for ((i = 0; i < runs; i++)); do
        # Timed inside the namespace, so that entering it is not counted; the inner shell expands.
        # shellcheck disable=SC2016
        read -r ms found < <("$lab" exec pc -- bash -c 'start=$(date +%s%N)
            out=$(arp-scan -I "$1" "$2"); end=$(date +%s%N)
            echo $(((end - start) / 1000000)) "$(grep -c "^${3}\." <<<"$out")"' - \
            "$LAB_PC_INTERFACE" "$net" "${LAB_PC_ADDRESS%.*}")
        as_ms+=("$ms")
        as_missed+=($((others - found)))
        raw+=("$("$lab" exec pc -- "$bench" --backend raw)")
        kernel+=("$("$lab" exec pc -- "$bench" --backend kernel)")
    done
    AS_MS=$(printf '%s\n' "${as_ms[@]}" | median)
    AS_MISSED=$(printf '%s\n' "${as_missed[@]}" | sort -n | tail -n1)
    local name lines
    for name in RAW KERNEL; do
        if [[ $name == RAW ]]; then lines=$(printf '%s\n' "${raw[@]}"); else lines=$(printf '%s\n' "${kernel[@]}"); fi
        printf -v "${name}_MS" '%s' "$(field ms <<<"$lines" | median)"
        printf -v "${name}_LIVE" '%s' "$(worst live_listed <<<"$lines")"
        printf -v "${name}_MISSING" '%s' "$(worst silent_missing <<<"$lines")"
        printf -v "${name}_THREADS" '%s' "$(worst peak_threads <<<"$lines")"
        printf -v "${name}_RSS" '%s' "$(worst peak_rss_kb <<<"$lines")"
    done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
row() { printf '%-30s %9s %7s %12s %15s %13s %12s\n' "$@"; }
table() {
    row "$1, arp-scan defaults" "$AS_MS" 1.00 "-" "-" "-" "-"
    row "$1, raw backend" "$RAW_MS" "$(ratio "$RAW_MS" "$AS_MS")" "$RAW_LIVE" "$RAW_MISSING" "$RAW_THREADS" "$RAW_RSS"
    row "$1, kernel backend" "$KERNEL_MS" "$(ratio "$KERNEL_MS" "$AS_MS")" "$KERNEL_LIVE" "$KERNEL_MISSING" \
        "$KERNEL_THREADS" "$KERNEL_RSS"
    echo "$1: arp-scan missed $AS_MISSED of $others live hosts (worst run); raw backend $((${RAW_MS%.*} - patience_ms - spacing_ms)) ms above its floor of $((patience_ms + spacing_ms)) ms"
}

echo "Free-address scan of $net, ${#live[@]} live hosts (PC included; late: $late), medians of $runs (live, missing: worst run)"
row condition "time ms" "x arp" "live listed" "silent missing" "peak threads" "peak RSS kB"
side_by_side
table "no loss"
"$lab" loss 20 --arp
side_by_side
table "20% ARP loss"
"$lab" loss off
echo "goals (no loss): live listed 0 for both backends, raw time <= 0.90 x arp-scan"
