#!/usr/bin/env bash
# Free-address scan against arp-scan, side by side in one lab whose hosts answer ARP 0, 300, 800
# and 1200 ms late (one of them at .254, met by the last probe): /24 scan time (median of 5), live
# hosts listed (worst run) for both backends, how far the raw backend is above its floor (the
# patience plus the 254 ms of start spacing), the same under 20 % ARP loss, and peak memory and
# threads during a scan. Then the PC on a /24, a /25 and a /22 (200 printers spread over it): the
# raw backend beside arp-scan of the same network, with the ARP requests each sent, the most of
# them the switch saw in any 100 ms (a capture at the PC's port) and the live hosts listed or
# missed. Needs root (the lab) and the packages arp-scan and tcpdump.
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
            echo $(((end - start) / 1000000)) "$(grep "^${3}\." <<<"$out" | cut -f1 | sort -u | wc -l)"' - \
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

# The most ARP requests of a capture in any 100 ms, and how many it holds.
capture_counts() {
    tcpdump -r "$1" -tt -n 'arp[6:2] = 1' 2>/dev/null | awk '{t[NR] = $1}
        END {for (i = 1; i <= NR; i++) {while (t[i] - t[j + 1] >= 0.1) j++; if (i - j > most) most = i - j}
             print most + 0, NR}'
}

# Runs the rest in the PC's namespace while the switch captures the PC's ARP requests into $1.
captured() {
    local file=$1 pid i
    shift
    rm -f "$file"
    ip netns exec "$LAB_SWITCH_NS" tcpdump -i v-pc --immediate-mode -U -B 16384 -w "$file" arp 2>"$file.log" &
    pid=$!
    for ((i = 0; i < 100; i++)); do
        grep -q "listening on" "$file.log" 2>/dev/null && break
        sleep 0.05
    done
    "$lab" exec pc -- "$@"
    sleep 1
    kill -INT "$pid"
    wait "$pid" 2>/dev/null || true
}

subnet_row() {  # PC/P, then the options of `lab.sh up`
    local pc=$1 i ms found answered address line cap="/tmp/qvx-benchscan.pcap" peak frames
    shift
    "$lab" up --pc "$pc" --sim "$sim" "$@" >/dev/null
    # shellcheck disable=SC1090
    source "/run/quorvex-lab/qvx${QUORVEX_LAB_ID}/lab.env"
    read -ra live <<<"$LAB_LIVE"
    local as_ms=() as_missed=() as_peak=0 as_frames=() our_ms=() our_frames=() our_peak=0 our_live=0
    for ((i = 0; i < runs; i++)); do
        # shellcheck disable=SC2016
        read -r ms answered < <(captured "$cap" bash -c 'start=$(date +%s%N)
            out=$(arp-scan -I "$1" "$2"); end=$(date +%s%N)
            echo $(((end - start) / 1000000)) $(grep "^[0-9]" <<<"$out" | cut -f1 | sort -u)' - \
            "$LAB_PC_INTERFACE" "$LAB_SCANNED")
        found=0
        for address in $answered; do if [[ " $LAB_LIVE " == *" $address "* ]]; then found=$((found + 1)); fi; done
        read -r peak frames < <(capture_counts "$cap")
        as_ms+=("$ms") as_missed+=($((${#live[@]} - 1 - found))) as_frames+=("$frames")
        ((peak > as_peak)) && as_peak=$peak
        line=$(captured "$cap" "$bench" --backend raw)
        read -r peak frames < <(capture_counts "$cap")
        our_ms+=("$(field ms <<<"$line")") our_frames+=("$(field frames <<<"$line")")
        ((peak > our_peak)) && our_peak=$peak
        found=$(field live_listed <<<"$line")
        ((found > our_live)) && our_live=$found
    done
    local as_median our_median
    as_median=$(printf '%s\n' "${as_ms[@]}" | median)
    our_median=$(printf '%s\n' "${our_ms[@]}" | median)
    srow "$LAB_SCANNED, arp-scan" "$as_median" 1.00 "$(printf '%s\n' "${as_frames[@]}" | median)" "$as_peak" \
        "missed $(printf '%s\n' "${as_missed[@]}" | sort -n | tail -n1)"
    srow "$LAB_SCANNED, raw backend" "$our_median" "$(ratio "$our_median" "$as_median")" \
        "$(printf '%s\n' "${our_frames[@]}" | median)" "$our_peak" "listed $our_live"
}

srow() { printf '%-30s %9s %7s %9s %15s %14s\n' "$@"; }
echo
echo "The PC's subnet, raw backend beside arp-scan, default rate (1500 frames/s), medians of $runs"
srow network "time ms" "x arp" "requests" "most in 100 ms" "live hosts"
subnet_row 203.0.113.10/24 --local 8 --arp-only 3
subnet_row 203.0.113.10/25 --local 8 --arp-only 3
subnet_row 198.18.1.10/22 --local 200 --first 12 --arp-only 4
echo "goals: raw time <= 0.90 x arp-scan on the /24 and the /22, at most 150 requests in any 100 ms, live listed 0"
