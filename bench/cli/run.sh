#!/usr/bin/env bash
# quorvex-cli: a 32-line batch checked (conflict probes) and confirmed (discovery and ARP), beside
# a one-line assign, in one lab, each beside the same move unchecked (--force), the peer's check of
# the same addresses (arp-scan of them, its defaults) and the floor of a check that waits out a
# host answering 1.2 s late (the unchecked move, less its discovery that the check runs beside,
# plus 1.2 s); then the same for the desktop program's sending (app/core's
# SendRun over the real library, the program quorvex-bench-sendrun of bench/desktop) when the
# build holds it; then a 200-line batch with the PC on a /24 (200 printers) and a
# 1,000-line batch with the PC on a /22 (1,000 printers). Each big run first moves every printer
# out of the PC's subnet (untimed, unchecked), then the timed batch brings them back to their
# addresses: wall time, printers confirmed, sends per printer, and the frames the PC put on the
# wire (captured at its port of the switch). Takes about 3 minutes.
#   bench/cli/run.sh [BUILD-DIR]   (default: the newest build/*/ holding quorvex-cli); needs root
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${RUNS:-3}

# shellcheck source=bench/bench-build.sh
. "$root/bench/bench-build.sh"
bench_needs_root cli
bench_build cli tools/cli/quorvex-cli "${1:-}"
build=$BUILD
cli=$build/tools/cli/quorvex-cli
desktop=$build/bench/desktop/quorvex-bench-sendrun
sim=$build/tools/simulator/quorvex-printer-sim
bench_needs cli tools/cli/quorvex-cli tools/simulator/quorvex-printer-sim
bench_needs_tools cli tcpdump arp-scan
bench_say_failures cli
began=$SECONDS

lab=$root/tools/lab/lab.sh
export QUORVEX_LAB_ID=benchcli
unset QUORVEX_LAB_STATE
work=$(mktemp -d /tmp/qvx-benchcli.XXXXXX)
trap '"$lab" down >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# A journal of the bench's own: the default one is shared with whatever else runs on the machine
# (its lock, and a history that other runs keep growing, would be timed too).
export XDG_STATE_HOME=$work/state
"$lab" up --local 33 --foreign 0 --arp-only 2 --sim "$sim" >/dev/null
state=/run/quorvex-lab/qvx${QUORVEX_LAB_ID}
# shellcheck disable=SC1091
source "$state/lab.env"
mapfile -t macs < <(tail -n +2 "$state/printers.csv" | cut -d, -f3)
mapfile -t homes < <(tail -n +2 "$state/printers.csv" | cut -d, -f5)

# Runs the command line in the PC's namespace; prints "MS CONFIRMED TOTAL".
timed() {
    # shellcheck disable=SC2016
    "$lab" exec pc -- bash -c 'start=$(date +%s%N); out=$("$@"); end=$(date +%s%N)
        confirmed=$(grep -o "\"confirmed\": *[0-9]*" <<<"$out" | grep -o "[0-9]*$" | head -n1)
        total=$(grep -o "\"total\": *[0-9]*" <<<"$out" | grep -o "[0-9]*$" | head -n1)
        echo $(((end - start) / 1000000)) "${confirmed:-0}" "${total:-1}"' - "$@"
}

# The peer's check of the addresses: arp-scan of them with its defaults, timed inside the
# namespace; prints "MS".
peer_check() {
    # shellcheck disable=SC2016
    "$lab" exec pc -- bash -c 'start=$(date +%s%N); arp-scan -q -I "$1" "${@:2}" >/dev/null; end=$(date +%s%N)
        echo $(((end - start) / 1000000))' - "$LAB_PC_INTERFACE" "$@"
}

# One move of printer 0 and one of printers 1..32 by `kind` (cli, cli-force: unchecked, or
# desktop); each prints "MS CONFIRMED TOTAL".
one() {
    local kind=$1 address=$2
    local -a unchecked=()
    [[ $kind != cli--force ]] || unchecked=(--force)
    if [[ $kind == cli* ]]; then
        timed "$cli" assign "${macs[0]}" "$address" --json "${unchecked[@]}"
    else
        echo "${macs[0]} $address" >"$state/one.txt"
        "$lab" exec pc -- "$desktop" "$state/one.txt"
    fi
}
batch() {
    local kind=$1 base=$2 i
    if [[ $kind == cli ]]; then
        { echo "mac,ip"; for ((i = 1; i <= 32; i++)); do echo "${macs[$i]},203.0.113.$((base + i - 1))"; done; } \
            >"$state/batch.csv"
        timed "$cli" batch "$state/batch.csv" --json
    elif [[ $kind == home ]]; then  # unchecked, back to where the lab put them
        { echo "mac,ip"; for ((i = 1; i <= 32; i++)); do echo "${macs[$i]},${homes[$i]}"; done; } >"$state/batch.csv"
        timed "$cli" batch "$state/batch.csv" --json --force
    else
        for ((i = 1; i <= 32; i++)); do echo "${macs[$i]} 203.0.113.$((base + i - 1))"; done >"$state/batch.txt"
        "$lab" exec pc -- "$desktop" "$state/batch.txt"
    fi
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Medians of $runs runs of one and of 32 printers by `kind`, as a table. The targets alternate
# between two ranges (from host FIRST and SECOND; the one printer to ONE and the next), so each
# run moves every printer again; each kind has ranges of its own.
measure() {
    local kind=$1 first=$2 second=$3 single=$4 run base ms confirmed total one_ok=0 batch_ok=0
    local -a one_ms=() batch_ms=()
    for ((run = 0; run < runs; run++)); do
        base=$((run % 2 ? second : first))
        # the PC's kernel would still hold the addresses the printers left two runs ago as
        # reachable, which the check counts as held by a silent host: each run starts afresh
        "$lab" exec pc -- ip neigh flush dev eth0
        read -r ms confirmed _ < <(one "$kind" "203.0.113.$((single + run % 2))")
        one_ms+=("$ms")
        ((confirmed == 1)) && ((one_ok += 1))
        read -r ms confirmed total < <(batch "$kind" "$base")
        batch_ms+=("$ms")
        ((confirmed == 32 && total == 32)) && ((batch_ok += 1))
    done
    rm -f "$state/one.txt" "$state/batch.csv" "$state/batch.txt"
    local one batch
    one=$(printf '%s\n' "${one_ms[@]}" | median)
    batch=$(printf '%s\n' "${batch_ms[@]}" | median)
    if [[ $kind == cli ]]; then
        echo "quorvex-cli: check (conflict probes), send, confirm (discovery and ARP); medians of $runs runs"
        printf '%-22s %10s %18s\n' command "time ms" "runs all confirmed"
        printf '%-22s %10s %18s\n' "assign, 1 line" "$one" "$one_ok of $runs"
        printf '%-22s %10s %18s\n' "batch, 32 lines" "$batch" "$batch_ok of $runs"
    else
        echo "desktop sending (app/core SendRun over the library): check, probe, send, confirm; medians of $runs runs"
        printf '%-22s %10s %18s\n' batch "time ms" "runs all confirmed"
        printf '%-22s %10s %18s\n' "1 printer" "$one" "$one_ok of $runs"
        printf '%-22s %10s %18s\n' "32 printers" "$batch" "$batch_ok of $runs"
    fi
    awk -v a="$batch" -v b="$one" 'BEGIN {printf "32 printers take %.2f x the time of one\n", a / b}'
}

# The command line's checked moves, each run beside the same move unchecked (--force), the peer's
# check of its addresses and the floor, every run shown, then the medians and the goal. The
# checked moves alternate between two ranges (from host FIRST and SECOND; the one printer to ONE
# and the next), the unchecked ones go back to the printers' addresses in the lab, so that each
# run moves every printer again and the last leaves them where the other benches expect them.
measure_cli() {
    local first=$1 second=$2 single=$3 run base i confirmed total checked forced peer
    local -a targets table=()
    for ((run = 1; run <= runs; run++)); do
        base=$((run % 2 ? first : second))
        # the PC's kernel would still hold the addresses the printers left two runs ago as
        # reachable, which the check counts as held by a silent host: each run starts afresh
        "$lab" exec pc -- ip neigh flush dev "$LAB_PC_INTERFACE"
        peer=$(peer_check "203.0.113.$((single + run % 2))")
        read -r checked confirmed _ < <(one cli "203.0.113.$((single + run % 2))")
        read -r forced total _ < <(one cli--force "${homes[0]}")
        table+=("assign, 1 line|$run|$checked|$confirmed of 1|$forced|$total of 1|$peer")
        targets=()
        for ((i = 0; i < 32; i++)); do targets+=("203.0.113.$((base + i))"); done
        "$lab" exec pc -- ip neigh flush dev "$LAB_PC_INTERFACE"
        peer=$(peer_check "${targets[@]}")
        read -r checked confirmed total < <(batch cli "$base")
        table+=("batch, 32 lines|$run|$checked|$confirmed of $total|")
        read -r forced confirmed total < <(batch home 0)
        table[-1]+="$forced|$confirmed of $total|$peer"
    done
    rm -f "$state/batch.csv"
    echo "quorvex-cli: check (conflict probes), send, confirm (discovery and ARP), beside the same move"
    echo "unchecked (--force), the peer's check of the same addresses (arp-scan of them, its defaults:"
    echo "it does not wait for a late host) and the floor of a check that waits out a host answering"
    echo "1.2 s late (the unchecked move less its 500 ms discovery, which the check runs beside, plus 1.2 s)"
    printf '%s\n' "${table[@]}" | awk -F'|' '
    function median(list,    n, v, i, j, t) {
        n = split(list, v, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) {t = v[i]; v[i] = v[j]; v[j] = t}
        return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    BEGIN {fmt = "%-16s %4s %11s %10s %13s %10s %14s %9s\n"
           printf fmt, "command", "run", "checked ms", "confirmed", "unchecked ms", "confirmed", "peer check ms", "floor ms"}
    {
        floor = $5 - 500 + 1200
        printf fmt, $1, $2, $3, $4, $5, $6, $7, floor
        if (!($1 in seen)) {seen[$1] = 1; order[++n] = $1}
        c[$1] = c[$1] " " $3; u[$1] = u[$1] " " $5; p[$1] = p[$1] " " $7; f[$1] = f[$1] " " floor
        split($4, a, " "); if (a[1] != a[3]) bad[$1]++
    }
    END {
        for (i = 1; i <= n; i++) {
            k = order[i]; m = median(c[k])
            printf fmt, k, "med", m, "", median(u[k]), "", median(p[k]), median(f[k])
        }
        for (i = 1; i <= n; i++) {
            k = order[i]; m = median(c[k])
            printf "goal: %s checked and confirmed within 2000 ms: %d %s; runs not all confirmed: %d\n", k, m,
                m <= 2000 ? "met" : "MISS", bad[k] + 0
        }
    }'
}

measure_cli 190 150 230
if [[ -x $desktop ]]; then
    echo
    measure desktop 100 60 232
fi

# The big batches. Addresses as numbers and back.
number() {
    local IFS=.
    read -r a b c d <<<"$1"
    echo $(((a << 24) | (b << 16) | (c << 8) | d))
}
dotted() { echo "$(($1 >> 24 & 255)).$(($1 >> 16 & 255)).$(($1 >> 8 & 255)).$(($1 & 255))"; }

# Runs the command line in the PC's namespace while the switch captures what the PC sends (frames
# coming in at its port); prints the command's standard output.
captured() {
    local pid i
    rm -f "$cap" "$cap.log"
    ip netns exec "$LAB_SWITCH_NS" tcpdump -i v-pc -Q in --immediate-mode -U -B 65536 -w "$cap" 2>"$cap.log" &
    pid=$!
    for ((i = 0; i < 200; i++)); do
        grep -q "listening on" "$cap.log" 2>/dev/null && break
        sleep 0.05
    done
    "$lab" exec pc -- "$@" || true
    sleep 0.5  # the capture's last frames
    kill -INT "$pid"
    wait "$pid" 2>/dev/null || true
}

# "COUNT MOST": how many frames of the capture match the filter, and the most of them in any 100 ms.
counted() {
    tcpdump -r "$cap" -tt -n "$@" 2>/dev/null | awk '{t[NR] = $1}
        END {for (i = 1; i <= NR; i++) {while (t[i] - t[j + 1] >= 0.1) j++; if (i - j > most) most = i - j}
             print NR, most + 0}'
}

# "ARP ARP-MOST UDP UDP-MOST ALL": the ARP requests, the UDP datagrams and all frames the capture holds.
frame_counts() {
    local arp udp
    arp=$(counted 'arp[6:2] = 1')
    udp=$(counted udp)
    echo "$arp $udp $(tcpdump -r "$cap" -n 2>/dev/null | wc -l)"
}

# One big batch: the PC's address/P, the subnet the printers are moved out to (its first
# address and mask), printers, --first.
big_batch() {
    local pc=$1 away=$2 away_mask=$3 printers=$4 first=$5 run out out_ms up_ms start ms confirmed total sends arp udp all home
    start=$(date +%s%N)
    "$lab" up --pc "$pc" --local "$printers" --foreign 0 --arp-only 0 --first "$first" --sim "$sim" >/dev/null
    up_ms=$((($(date +%s%N) - start) / 1000000))
    # shellcheck disable=SC1091
    source "$state/lab.env"
    local base away_base mac address n
    base=$(number "${LAB_SUBNET%/*}")
    away_base=$(number "$away")
    printf 'mac,ip\n' >"$work/home.csv"
    printf 'mac,ip,mask,gateway\n' >"$work/away.csv"
    while IFS=, read -r _ _ mac _ address _; do
        n=$(($(number "$address") - base + away_base))
        echo "$mac,$address" >>"$work/home.csv"
        echo "$mac,$(dotted "$n"),$away_mask,$(dotted $((away_base + 1)))" >>"$work/away.csv"
    done < <(tail -n +2 "$state/printers.csv")
    for ((run = 1; run <= runs; run++)); do
        # Out of the subnet: unchecked (outside it ARP cannot confirm), so not counted.
        start=$(date +%s%N)
        "$lab" exec pc -- "$cli" batch "$work/away.csv" --force >/dev/null 2>&1 || true
        out_ms=$((($(date +%s%N) - start) / 1000000))
        # The PC's kernel still holds the addresses they left as reachable, which the check
        # rightly takes as held (by a host it cannot name) until the entries age out, in up to
        # 45 s; a PC that has not met these addresses lately starts without them.
        "$lab" exec pc -- ip neigh flush dev "$LAB_PC_INTERFACE"
        home=$("$lab" exec pc -- "$cli" discover --csv | tail -n +2 | cut -d, -f3 |
            awk -v base="$base" -v size=$((1 << (32 - LAB_PC_PREFIX))) -F. \
                '{n = (($1 * 256 + $2) * 256 + $3) * 256 + $4 - base; if (n >= 0 && n < size) c++} END {print c + 0}')
        # Timed inside the namespace, so that entering it is not counted; the inner shell expands.
        # shellcheck disable=SC2016
        out=$(captured bash -c 'errors=$1; shift; start=$(date +%s%N); out=$("$@" 2>"$errors"); end=$(date +%s%N)
            echo "ms=$(((end - start) / 1000000))"; echo "$out"' - "$work/batch.err" "$cli" batch "$work/home.csv" --json)
        ms=$(sed -n 's/^ms=//p' <<<"$out" | head -n1)
        # The summary's numbers; none when the batch stopped before sending (then it said why).
        read -r confirmed total sends < <(awk '/"confirmed": *[0-9]/ {gsub(/[^0-9]/, ""); c = $0}
            /"total": *[0-9]/ {gsub(/[^0-9]/, ""); t = $0}
            /"sends": *[0-9]/ {gsub(/[^0-9]/, ""); s += $0; if ($0 + 0 > m) m = $0 + 0}
            END {print c + 0, t + 0, s + 0 "/" m + 0}' <<<"$out")
        read -r arp arp_most udp udp_most all < <(frame_counts)
        printf '%-34s %3s %8s %11s %6s %8s %10s %10s %7s %7s\n' "batch, $printers lines ($LAB_SUBNET)" "$run" \
            "$ms" "$confirmed of $total" "$home" "$sends" "$arp/$arp_most" "$udp/$udp_most" "$all" "$out_ms"
        if ((confirmed != printers)); then
            echo "  the CLI said ($(wc -l <"$work/batch.err") lines, the first 3):"
            head -n3 "$work/batch.err" | sed 's/^/    /'
        fi
    done
    echo "  (lab.sh up of $printers printers: $up_ms ms)"
}

cap=$work/batch.pcap
echo
echo "Big batches, checked and confirmed; before each run every printer is moved out of the PC's subnet"
printf '%-34s %3s %8s %11s %6s %8s %10s %10s %7s %7s\n' batch run "time ms" confirmed inside "sends" \
    "ARP/100ms" "UDP/100ms" frames "out ms"
big_batch 203.0.113.10/24 198.51.100.0 255.255.255.0 200 20
big_batch 198.18.1.10/22 198.18.4.0 255.255.252.0 1000 2
echo "inside: printers the untimed move out (\"out ms\") missed; sends: set requests per printer, sum/most;"
echo "frames: all the PC sent; of them ARP requests and UDP datagrams (2 copies per send, 3 per discovery),"
echo "each as all/the most in any 100 ms (at most 150 ARP and 20 set requests plus 3 discovery copies allowed)"
echo "goal: every printer confirmed in every run"
echo "bench/cli took $((SECONDS - began)) s"
