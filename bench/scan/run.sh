#!/usr/bin/env bash
# Free-address scan against arp-scan, side by side in one lab: /24 scan time (median of 5) with
# and without 20 % ARP loss, live hosts listed or missed, the unprivileged backend's time, and
# peak memory and threads during a scan. Needs root (the lab) and the package arp-scan.
#   bench/scan/run.sh [BUILD-DIR]   (default: the newest build/*/ holding quorvex-scan-bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=5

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
[[ -x $bench && -x $sim ]] || { echo "bench/scan: $build lacks quorvex-scan-bench or quorvex-printer-sim" >&2; exit 1; }
if [[ $(id -u) -ne 0 ]]; then
    echo "bench/scan: skipped: needs root for the network lab" >&2
    exit 77
fi
command -v arp-scan >/dev/null || { echo "bench/scan: arp-scan is not installed" >&2; exit 1; }

lab=$root/tools/lab/lab.sh
export QUORVEX_LAB_ID=benchscan
unset QUORVEX_LAB_STATE
trap '"$lab" down >/dev/null 2>&1 || true' EXIT
"$lab" up --local 8 --foreign 1 --arp-only 3 --sim "$sim" >/dev/null
# shellcheck disable=SC1090
source "/run/quorvex-lab/qvx${QUORVEX_LAB_ID}/lab.env"
read -ra live <<<"$LAB_LIVE"
others=$((${#live[@]} - 1))  # arp-scan does not list the PC itself
net=${LAB_PC_ADDRESS%.*}.0/24

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
field() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p"; }

# One round: arp-scan, then one scan of ours, $runs times, so both see the same lab load.
# Sets AS_MS AS_MISSED QV_MS QV_LIVE QV_THREADS QV_RSS.
side_by_side() {
    local as_ms=() as_missed=() lines=()
    local i ms found
    for ((i = 0; i < runs; i++)); do
        # Timed inside the namespace, so that entering it is not counted; the inner shell expands.
        # shellcheck disable=SC2016
        read -r ms found < <("$lab" exec pc -- bash -c 'start=$(date +%s%N)
            out=$(arp-scan -I "$1" "$2"); end=$(date +%s%N)
            echo $(((end - start) / 1000000)) "$(grep -c "^${3}\." <<<"$out")"' - \
            "$LAB_PC_INTERFACE" "$net" "${LAB_PC_ADDRESS%.*}")
        as_ms+=("$ms")
        as_missed+=($((others - found)))
        lines+=("$("$lab" exec pc -- "$bench" --backend raw)")
    done
    AS_MS=$(printf '%s\n' "${as_ms[@]}" | median)
    AS_MISSED=$(printf '%s\n' "${as_missed[@]}" | sort -n | tail -n1)
    QV_MS=$(printf '%s\n' "${lines[@]}" | field ms | median)
    QV_LIVE=$(printf '%s\n' "${lines[@]}" | field live_listed | sort -n | tail -n1)
    QV_MISSING=$(printf '%s\n' "${lines[@]}" | field silent_missing | sort -n | tail -n1)
    QV_THREADS=$(printf '%s\n' "${lines[@]}" | field peak_threads | sort -n | tail -n1)
    QV_RSS=$(printf '%s\n' "${lines[@]}" | field peak_rss_kb | sort -n | tail -n1)
}

side_by_side
clean=("$AS_MS" "$AS_MISSED" "$QV_MS" "$QV_LIVE" "$QV_MISSING" "$QV_THREADS" "$QV_RSS")
"$lab" loss 20 --arp
side_by_side
lossy=("$AS_MS" "$AS_MISSED" "$QV_MS" "$QV_LIVE" "$QV_MISSING" "$QV_THREADS" "$QV_RSS")
"$lab" loss off
unprivileged=$("$lab" exec pc -- setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
    --bounding-set=-all --no-new-privs "$bench" --backend auto --runs "$runs")
un_backend=$(field backend <<<"$unprivileged" | sort -u | paste -sd,)
un_ms=$(field ms <<<"$unprivileged" | median)
un_live=$(field live_listed <<<"$unprivileged" | sort -n | tail -n1)
un_threads=$(field peak_threads <<<"$unprivileged" | sort -n | tail -n1)
un_rss=$(field peak_rss_kb <<<"$unprivileged" | sort -n | tail -n1)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "Free-address scan of $net, ${#live[@]} live hosts (PC included), medians of $runs (live: worst run)"
printf '%-26s %10s %8s %12s %15s %12s %14s\n' condition "time ms" "× arp" "live listed" "silent missing" "peak threads" "peak RSS kB"
printf '%-26s %10s %8s %12s %15s %12s %14s\n' "arp-scan defaults" "${clean[0]}" 1.00 "-" "-" "-" "-"
printf '%-26s %10s %8s %12s %15s %12s %14s\n' "raw backend" "${clean[2]}" "$(ratio "${clean[2]}" "${clean[0]}")" "${clean[3]}" "${clean[4]}" "${clean[5]}" "${clean[6]}"
printf '%-26s %10s %8s %12s %15s %12s %14s\n' "arp-scan, 20% ARP loss" "${lossy[0]}" 1.00 "-" "-" "-" "-"
printf '%-26s %10s %8s %12s %15s %12s %14s\n' "raw backend, 20% ARP loss" "${lossy[2]}" "$(ratio "${lossy[2]}" "${lossy[0]}")" "${lossy[3]}" "${lossy[4]}" "${lossy[5]}" "${lossy[6]}"
printf '%-26s %10s %8s %12s %15s %12s %14s\n' "unprivileged ($un_backend)" "$un_ms" "$(ratio "$un_ms" "${clean[0]}")" "$un_live" "-" "$un_threads" "$un_rss"
echo "arp-scan live hosts missed (worst run): ${clean[1]} without loss, ${lossy[1]} with 20% ARP loss (of $others)"
echo "goal: raw time <= 0.40 × arp-scan, live listed 0"
