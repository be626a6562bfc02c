#!/usr/bin/env bash
# quorvex-cli: a 32-line batch checked (conflict probes) and confirmed (discovery and ARP), beside
# a one-line assign, in one lab; wall time of each run and how many were confirmed. Then the same
# for the desktop program's sending (app/core's SendRun over the real library, the program
# quorvex-bench-sendrun of bench/desktop), when the build holds it.
#   bench/cli/run.sh [BUILD-DIR]   (default: the newest build/*/ holding quorvex-cli); needs root
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=3

build=${1:-}
if [[ -z $build ]]; then
    cli=$(find "$root"/build/*/tools/cli -maxdepth 1 -name quorvex-cli -printf '%T@ %p\n' 2>/dev/null |
        sort -rn | head -n1 | cut -d' ' -f2-)
    [[ -n $cli ]] || { echo "bench/cli: build the target quorvex-cli first" >&2; exit 1; }
    build=$(cd "$(dirname "$cli")/../.." && pwd)
fi
cli=$build/tools/cli/quorvex-cli
desktop=$build/bench/desktop/quorvex-bench-sendrun
sim=$build/tools/simulator/quorvex-printer-sim
[[ -x $cli && -x $sim ]] || { echo "bench/cli: $build lacks quorvex-cli or quorvex-printer-sim" >&2; exit 1; }
if [[ $(id -u) -ne 0 ]]; then
    echo "bench/cli: skipped: needs root for the network lab" >&2
    exit 77
fi

lab=$root/tools/lab/lab.sh
export QUORVEX_LAB_ID=benchcli
unset QUORVEX_LAB_STATE
trap '"$lab" down >/dev/null 2>&1 || true' EXIT
"$lab" up --local 33 --foreign 0 --arp-only 2 --sim "$sim" >/dev/null
state=/run/quorvex-lab/qvx${QUORVEX_LAB_ID}
mapfile -t macs < <(tail -n +2 "$state/printers.csv" | cut -d, -f3)

# Runs the command line in the PC's namespace; prints "MS CONFIRMED TOTAL".
timed() {
    # shellcheck disable=SC2016
    "$lab" exec pc -- bash -c 'start=$(date +%s%N); out=$("$@"); end=$(date +%s%N)
        confirmed=$(grep -o "\"confirmed\": *[0-9]*" <<<"$out" | grep -o "[0-9]*$" | head -n1)
        total=$(grep -o "\"total\": *[0-9]*" <<<"$out" | grep -o "[0-9]*$" | head -n1)
        echo $(((end - start) / 1000000)) "${confirmed:-0}" "${total:-1}"' - "$@"
}

# One move of printer 0 and one of printers 1..32 by `kind` (cli or desktop); each prints
# "MS CONFIRMED TOTAL".
one() {
    local kind=$1 address=$2
    if [[ $kind == cli ]]; then
        timed "$cli" assign "${macs[0]}" "$address" --json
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

measure cli 190 150 230
if [[ -x $desktop ]]; then
    echo
    measure desktop 100 60 232
fi
