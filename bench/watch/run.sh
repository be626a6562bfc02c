#!/usr/bin/env bash
# quorvex-cli watch: how soon a printer plugged into the network is on its pool address, and what
# a watch left running costs. In a lab with no printers, one watch (--every 2, the default) runs
# while $PRINTERS printers (default 10) are plugged in one at a time (`lab.sh add`), each a random
# 0-3 s after the one before was confirmed; per printer and in summary: the time from plug-in
# (lab.sh add returned) to its `confirmed` event, from its `seen` event to `confirmed` and to
# `moving` (the address check before the send), against the goal of at most the discovery period
# plus 3 s. Event times are taken as each line arrives (the events' own times have whole
# seconds). Then an idle watch, 60 s with nothing to move, once with the printers in place and
# once with none: its CPU time (utime+stime) as seconds per hour, and the frames it sends a minute
# (captured at the PC's port of the switch): UDP, ARP requests and ARP replies. Takes about 3
# minutes. Needs root and tcpdump.
#   bench/watch/run.sh [BUILD-DIR]   (default: the newest build/*/ holding quorvex-cli)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
printers=${PRINTERS:-10}
readonly every=2 idle_seconds=60 pool=203.0.113.100-203.0.113.199

# shellcheck source=bench/bench-build.sh
. "$root/bench/bench-build.sh"
bench_needs_root watch
bench_build watch tools/cli/quorvex-cli "${1:-}"
build=$BUILD
cli=$build/tools/cli/quorvex-cli
sim=$build/tools/simulator/quorvex-printer-sim
bench_needs watch tools/cli/quorvex-cli tools/simulator/quorvex-printer-sim
bench_needs_tools watch tcpdump
bench_say_failures watch
began=$SECONDS

lab=$root/tools/lab/lab.sh
export QUORVEX_LAB_ID=benchwatch
unset QUORVEX_LAB_STATE
work=$(mktemp -d /tmp/qvx-benchwatch.XXXXXX)
watch_pid=""
cleanup() {
    if [[ -n $watch_pid ]] && kill -0 "$watch_pid" 2>/dev/null; then kill -KILL "$watch_pid" 2>/dev/null || true; fi
    "$lab" down >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
"$lab" up --local 0 --foreign 0 --arp-only 0 --sim "$sim" >/dev/null
# shellcheck disable=SC1090,SC1091
source "/run/quorvex-lab/qvx${QUORVEX_LAB_ID}/lab.env"

# Each line of standard input with the time it arrived (ms since 1970) in front.
stamp() {
    local line t
    while IFS= read -r line; do
        t=${EPOCHREALTIME/./}
        printf '%s %s\n' "$((t / 1000))" "$line"
    done
}
now_ms() {
    local t=${EPOCHREALTIME/./}
    echo $((t / 1000))
}

# Starts a watch in the PC's namespace; its events, stamped, go to $events.
start_watch() {
    events=$1
    : >"$events"
    "$lab" exec pc -- "$cli" --journal "$work/journal.csv" watch --pool "$pool" --any-printer --json \
        > >(stamp >"$events") 2>>"$work/watch.err" &
    watch_pid=$!
    await_line started "" 30 >/dev/null || { echo "bench/watch: the watch did not start:" >&2; cat "$work/watch.err" >&2; exit 1; }
}

# Stops the watch by SIGINT; fails unless it ends with status 0 within 10 s.
stop_watch() {
    local i rc=0
    kill -INT "$watch_pid"
    for ((i = 0; i < 200; i++)); do
        kill -0 "$watch_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$watch_pid" 2>/dev/null; then
        echo "bench/watch: the watch still ran 10 s after SIGINT" >&2
        exit 1
    fi
    wait "$watch_pid" || rc=$?
    watch_pid=""
    ((rc == 0)) || { echo "bench/watch: the watch ended with status $rc" >&2; exit 1; }
}

# The first stamped event line named $1 that holds the text $2 (a MAC, or "" for any).
event_line() {
    grep -E "\"event\": *\"$1\"" "$events" | grep -F -- "$2" | head -n1 || true
}
# The same, waiting up to $3 s for it.
await_line() {
    local deadline=$((SECONDS + $3)) line
    while ((SECONDS < deadline)); do
        line=$(event_line "$1" "$2")
        if [[ -n $line ]]; then
            echo "$line"
            return 0
        fi
        sleep 0.02
    done
    return 1
}
field() { grep -o "\"$1\": *[^,}]*" | head -n1 | sed 's/^[^:]*: *//; s/"//g'; }

# min / median / max of the numbers on standard input.
summary() {
    sort -n | awk '{v[NR] = $1} END {if (!NR) {print "-"; exit}
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%d / %d / %d\n", v[1], m, v[NR]}'
}

goal_ms=$(((every + 3) * 1000))
echo "quorvex-cli watch --pool $pool (--every $every): $printers printers plugged in one at a time, each"
echo "a random 0-3 s after the one before was confirmed"
printf '%-8s %-18s %-14s %8s %22s %19s %17s\n' printer mac "address" attempt "plug-in->confirmed ms" \
    "seen->confirmed ms" "seen->moving ms"
start_watch "$work/plugged.events"
plug_ms=() seen_ms=() moving_ms=() within=0 failed=0
for ((i = 1; i <= printers; i++)); do
    added=$("$lab" add "b$i")
    plugged=$(now_ms)
    mac=$(awk '/^lab: added / {print $4}' <<<"$added")
    if line=$(await_line confirmed "\"$mac\"" 60); then
        confirmed=${line%% *}
        seen=$(event_line seen "\"$mac\"")
        seen=${seen%% *}
        moving=$(event_line moving "\"$mac\"")
        moving=${moving%% *}
        plug=$((confirmed - plugged)) after_seen=$((confirmed - seen)) to_moving=$((moving - seen))
        plug_ms+=("$plug") seen_ms+=("$after_seen") moving_ms+=("$to_moving")
        ((plug <= goal_ms)) && ((within += 1))
        printf '%-8s %-18s %-14s %8s %22s %19s %17s\n' "b$i" "$mac" "$(field to <<<"$line")" \
            "$(field attempt <<<"$line")" "$plug" "$after_seen" "$to_moving"
    else
        printf '%-8s %-18s %-14s %8s %22s %19s %17s\n' "b$i" "$mac" - - "not in 60 s" - -
        ((failed += 1))
    fi
    ms=$((RANDOM % 3001))
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
done
stop_watch
echo
printf '%-24s %s\n' "min / median / max ms" ""
printf '%-24s %s\n' "plug-in to confirmed" "$(printf '%s\n' "${plug_ms[@]}" | summary)"
printf '%-24s %s\n' "seen to confirmed" "$(printf '%s\n' "${seen_ms[@]}" | summary)"
printf '%-24s %s\n' "seen to moving" "$(printf '%s\n' "${moving_ms[@]}" | summary)"
echo "goal: at most the discovery period plus 3 s ($goal_ms ms) from plug-in to confirmed: $within of $printers" \
    "within it$( ((failed)) && echo ", $failed not confirmed in 60 s")"

# One idle watch of $idle_seconds s: "CPU-S RSS-KB FRAMES ARP-REQUESTS ARP-REPLIES UDP MOVES".
idle() {
    local cap=$work/idle.pcap pid i ticks stat before after rss moves
    start_watch "$work/idle-$1.events"
    sleep "$every"  # past its first round
    rm -f "$cap" "$cap.log"
    ip netns exec "$LAB_SWITCH_NS" tcpdump -i v-pc -Q in --immediate-mode -U -w "$cap" 2>"$cap.log" &
    pid=$!
    for ((i = 0; i < 200; i++)); do
        grep -q "listening on" "$cap.log" 2>/dev/null && break
        sleep 0.05
    done
    ticks=$(getconf CLK_TCK)
    stat=$(<"/proc/$watch_pid/stat")
    read -ra before <<<"${stat##*) }"
    sleep "$idle_seconds"
    stat=$(<"/proc/$watch_pid/stat")
    read -ra after <<<"${stat##*) }"
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$watch_pid/status")
    kill -INT "$pid"
    wait "$pid" 2>/dev/null || true
    moves=$(grep -c '"event": *"moving"' "$events" || true)
    stop_watch
    # utime and stime are fields 14 and 15 of the stat line, 12 and 13 after the command's name
    awk -v t=$((after[11] + after[12] - before[11] - before[12])) -v hz="$ticks" 'BEGIN {printf "%.2f", t / hz}'
    echo " $rss $(count "$cap") $(count "$cap" 'arp[6:2] = 1') $(count "$cap" 'arp[6:2] = 2') $(count "$cap" udp) $moves"
}

# Frames of a capture that match the filter given (all without one).
count() { tcpdump -r "$1" -n "${@:2}" 2>/dev/null | wc -l; }

idle_row() {
    local cpu rss frames requests replies udp moves
    read -r cpu rss frames requests replies udp moves < <(idle "$2")
    awk -v name="$1" -v cpu="$cpu" -v s="$idle_seconds" -v rss="$rss" -v f="$frames" -v q="$requests" \
        -v r="$replies" -v u="$udp" -v m="$moves" 'BEGIN {printf "%-26s %7.2f %8.1f %7d %11.1f %8.1f %9.1f %11.1f %6d\n",
        name, cpu, cpu * 3600 / s, rss, f * 60 / s, u * 60 / s, q * 60 / s, r * 60 / s, m}'
}

echo
echo "An idle watch (--every $every, pool of 100), $idle_seconds s with nothing to move; frames: all the PC sent"
printf '%-26s %7s %8s %7s %11s %8s %9s %11s %6s\n' case "CPU s" "CPU s/h" "RSS KB" frames/min UDP/min \
    "ARP req/min" "ARP rep/min" moves
idle_row "$printers printers in place" placed
for ((i = 1; i <= printers; i++)); do "$lab" remove "b$i" >/dev/null; done
"$lab" exec pc -- ip neigh flush dev "$LAB_PC_INTERFACE"
idle_row "no printers" none
echo "bench/watch took $((SECONDS - began)) s"
((failed == 0))
