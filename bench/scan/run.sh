#!/usr/bin/env bash
# Free-address scan beside `arp-scan --localnet` with its defaults, in one table: the PC on a /24,
# a /25 and a /22, each with and without 20 % ARP loss, in a lab whose hosts answer ARP 0, 300,
# 800 and 1200 ms late (one of them at the subnet's last host, met by the last probe) beside
# printers and ARP-only hosts. Each row is $RUNS runs (default 3), taken in turns with the other
# scanners of its network so that all see the same load: time (median and every run), ARP
# requests the PC sent and the most of them in any 100 ms (both from a capture at the PC's port
# of the switch), and live hosts listed as free in every run (arp-scan: the live hosts it did not
# find); beside them the floor of a scan that waits out a host answering 1.2 s late: the first
# question to every address at the frame rate, then the patience (1.3 s) after the last. On the /24 the kernel backend runs too, and every row of ours reports its peak threads
# and memory. Needs root (the lab) and the packages arp-scan and tcpdump; takes about 4 minutes.
#   bench/scan/run.sh [BUILD-DIR]   (default: the newest build/*/ holding quorvex-scan-bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${RUNS:-3}
readonly rate=1500  # the library's default frame rate, which the scans run at

# shellcheck source=bench/bench-build.sh
. "$root/bench/bench-build.sh"
bench_needs_root scan
bench_build scan bench/scan/quorvex-scan-bench "${1:-}"
build=$BUILD
bench=$build/bench/scan/quorvex-scan-bench
sim=$build/tools/simulator/quorvex-printer-sim
bench_needs scan bench/scan/quorvex-scan-bench tools/simulator/quorvex-printer-sim \
    tools/simulator/quorvex-lab-host
bench_needs_tools scan arp-scan tcpdump

lab=$root/tools/lab/lab.sh
export QUORVEX_LAB_ID=benchscan
unset QUORVEX_LAB_STATE
work=$(mktemp -d /tmp/qvx-benchscan.XXXXXX)
trap '"$lab" down >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
cap=$work/scan.pcap
results=$work/runs.tsv  # network loss scanner run ms requests most live threads rss
began=$SECONDS

# The most ARP requests of a capture in any 100 ms, and how many it holds.
capture_counts() {
    tcpdump -r "$1" -tt -n 2>/dev/null | awk '{t[NR] = $1}
        END {for (i = 1; i <= NR; i++) {while (t[i] - t[j + 1] >= 0.1) j++; if (i - j > most) most = i - j}
             print most + 0, NR}'
}

# Runs the rest in the PC's namespace while the switch captures the ARP requests the PC sends
# (frames coming in at its port) into $cap; the command's output goes to standard output.
captured() {
    local pid i
    rm -f "$cap" "$cap.log"
    ip netns exec "$LAB_SWITCH_NS" tcpdump -i v-pc -Q in --immediate-mode -U -B 16384 -w "$cap" \
        'arp[6:2] = 1' 2>"$cap.log" &
    pid=$!
    for ((i = 0; i < 200; i++)); do
        grep -q "listening on" "$cap.log" 2>/dev/null && break
        sleep 0.05
    done
    "$lab" exec pc -- "$@"
    sleep 0.5  # the capture's last frames
    kill -INT "$pid"
    wait "$pid" 2>/dev/null || true
}

field() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p"; }

# One run of arp-scan: "MS MISSED", timed inside the namespace so that entering it is not counted.
arp_scan_run() {
    local ms answered address found=0
    # shellcheck disable=SC2016  # expanded by the inner shell
    read -r ms answered < <(captured bash -c 'start=$(date +%s%N); out=$(arp-scan -I "$1" --localnet)
        end=$(date +%s%N); echo $(((end - start) / 1000000)) $(grep "^[0-9]" <<<"$out" | cut -f1 | sort -u)' \
        - "$LAB_PC_INTERFACE")
    for address in $answered; do
        if [[ " $LAB_LIVE " == *" $address "* && $address != "$LAB_PC_ADDRESS" ]]; then found=$((found + 1)); fi
    done
    echo "$ms $((${#live[@]} - 1 - found))"  # arp-scan does not list the PC itself
}

# All runs of one network and loss: arp-scan, then ours (then the kernel backend's), in turns.
network_rows() {
    local net=$1 loss=$2 with_kernel=$3 run ms missed line peak frames backend
    for ((run = 1; run <= runs; run++)); do
        read -r ms missed < <(arp_scan_run)
        read -r peak frames < <(capture_counts "$cap")
        printf '%s\t%s\tarp-scan\t%s\t%s\t%s\t%s\t%s\t-\t-\n' "$net" "$loss" "$run" "$ms" "$frames" "$peak" \
            "$missed" >>"$results"
        for backend in raw $with_kernel; do
            line=$(captured "$bench" --backend "$backend")
            read -r peak frames < <(capture_counts "$cap")
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$net" "$loss" "ours, $backend" "$run" \
                "$(field ms <<<"$line")" "$frames" "$peak" "$(field live_listed <<<"$line")" \
                "$(field peak_threads <<<"$line")" "$(field peak_rss_kb <<<"$line")" >>"$results"
        done
    done
}

# One lab per network (PC/P, late hosts, then the options of `lab.sh up`), without and with loss.
network() {
    local pc=$1 late=$2 with_kernel=$3
    shift 3
    "$lab" up --pc "$pc" --foreign 0 --late-arp "$late" --sim "$sim" "$@" >/dev/null
    # shellcheck disable=SC1090
    source "/run/quorvex-lab/qvx${QUORVEX_LAB_ID}/lab.env"
    read -ra live <<<"$LAB_LIVE"
    echo "$LAB_SUBNET: ${#live[@]} live hosts (PC and gateway included; late: $late)" >>"$work/labs"
    # the addresses asked: the hosts of the subnet but the PC and the gateway
    printf '%s\t%s\n' "$LAB_SUBNET" $(((1 << (32 - ${LAB_SUBNET#*/})) - 4)) >>"$work/asked"
    network_rows "$LAB_SUBNET" 0 "$with_kernel"
    "$lab" loss 20 --arp
    network_rows "$LAB_SUBNET" 20 "$with_kernel"
    "$lab" loss off
}

network 203.0.113.10/24 203.0.113.100=0,203.0.113.101=300,203.0.113.102=800,203.0.113.103=1200,203.0.113.254=1200 \
    kernel --local 8 --arp-only 3
network 203.0.113.10/25 203.0.113.100=0,203.0.113.101=300,203.0.113.102=800,203.0.113.103=1200,203.0.113.126=1200 \
    "" --local 8 --arp-only 3
network 198.18.1.10/22 198.18.0.100=0,198.18.1.101=300,198.18.2.102=800,198.18.3.103=1200,198.18.3.254=1200 \
    "" --local 200 --first 12 --arp-only 4
"$lab" down >/dev/null

echo "Free-address scan beside arp-scan --localnet (defaults: 2 tries, 500 ms growing by 1.5, 256 kbit/s);"
echo "ours at the library's default of $rate ARP frames a second. $runs runs per row, taken in turns."
cat "$work/labs"
echo
# The table: medians of time and requests, the most in any 100 ms over all runs, every run's
# live hosts listed (ours) or missed (arp-scan), and the goals judged per network and loss.
awk -F'\t' -v runs="$runs" -v most_allowed=$((rate / 10)) -v rate="$rate" -v patience=1300 -v asked_file="$work/asked" '
function median(list,    n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) {t = v[i]; v[i] = v[j]; v[j] = t}
    return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
{
    key = $1 SUBSEP $2 SUBSEP $3
    if (!(key in ms)) {order[++rows] = key; net[key] = $1; loss[key] = $2; who[key] = $3}
    ms[key] = ms[key] " " $5; frames[key] = frames[key] " " $6
    if ($7 + 0 > most[key]) most[key] = $7 + 0
    live[key] = live[key] (live[key] == "" ? "" : ",") $8; livesum[key] += $8
    if ($9 != "-" && $9 + 0 > threads[key]) threads[key] = $9 + 0
    if ($10 != "-" && $10 + 0 > rss[key]) rss[key] = $10 + 0
    times[key] = times[key] (times[key] == "" ? "" : ",") $5
}
END {
    # the floor: the first questions back to back at the pacer'"'"'s spacing (2 % spare), then the patience
    while ((getline line < asked_file) > 0) {split(line, f, "\t"); floor[f[1]] = int((f[2] - 1) * 1.02e3 / rate + patience)}
    fmt = "%-16s %5s %-15s %8s %6s %8s %7s %-22s %9s %8s %-17s %7s %8s\n"
    printf fmt, "network", "loss", "scanner", "time ms", "x arp", "floor ms", "x floor", "each run ms", "requests", \
        "most/100", "live listed/run", "threads", "RSS kB"
    for (r = 1; r <= rows; r++) {
        k = order[r]; a = net[k] SUBSEP loss[k] SUBSEP "arp-scan"
        m = median(ms[k]); am = median(ms[a])
        label = who[k] == "arp-scan" ? "missed " live[k] : live[k]
        printf fmt, net[k], loss[k] "%", who[k], m, sprintf("%.2f", m / am), floor[net[k]], \
            sprintf("%.2f", m / floor[net[k]]), times[k], median(frames[k]), \
            most[k], label, who[k] == "arp-scan" ? "-" : threads[k], who[k] == "arp-scan" ? "-" : rss[k]
    }
    print ""
    print "goals (ours = the raw backend):"
    for (r = 1; r <= rows; r++) {
        k = order[r]
        if (who[k] != "ours, raw") continue
        a = net[k] SUBSEP loss[k] SUBSEP "arp-scan"
        n = net[k]; l = loss[k]; x = median(ms[k]) / median(ms[a])
        if (n ~ /\/24$|\/22$/ && l == 0)
            printf "  %-16s %3s%% time <= 0.85 x arp-scan: %.2f %s\n", n, l, x, x <= 0.85 ? "met" : "MISS"
        printf "  %-16s %3s%% at most %d requests in any 100 ms: %d %s\n", n, l, most_allowed, most[k], \
            most[k] <= most_allowed ? "met" : "MISS"
        if (n ~ /\/24$/ || l == 0)
            printf "  %-16s %3s%% live listed 0 in every run: %s %s\n", n, l, live[k], livesum[k] == 0 ? "met" : "MISS"
        else if (n ~ /\/22$/)
            printf "  %-16s %3s%% live listed fewer than arp-scan missed: %d vs %d over %d runs %s\n", n, l, \
                livesum[k], livesum[a], runs, livesum[k] < livesum[a] || livesum[k] == 0 ? "met" : "MISS"
    }
}' "$results"
echo "bench/scan took $((SECONDS - began)) s"
