#!/usr/bin/env bash
# The main job on the built-in lab of simulated printers, step by step with quorvex-cli:
# discover, scan for free addresses, one-key configuration, discover again, one printer by hand
# into the other segment, a batch from a CSV file. Everything runs inside the lab's network
# namespaces; nothing is sent on this machine's own network.
#
#   scripts/demo.sh                  installs what is missing, builds build/demo, runs the demo
#   scripts/demo.sh --gui            the desktop program in the lab's PC namespace instead
#   scripts/demo.sh --use-build DIR  no install and no build: the programs of build folder DIR
#
# Needs root: as another user it runs itself again through sudo.
# Environment: QUORVEX_LAB_ID (default "demo"), so that the demo never touches another lab.
set -euo pipefail

args=("$@")
gui=0 build="" use_build=0
while (($#)); do
    case $1 in
        --gui) gui=1; shift ;;
        --use-build)
            (($# >= 2)) || { echo "demo: --use-build needs a build folder" >&2; exit 2; }
            build=$(realpath "$2"); use_build=1; shift 2 ;;
        -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "demo: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done

# shellcheck source-path=SCRIPTDIR source=as-root.sh
. "$(dirname "$0")/as-root.sh" demo "${args[@]}"
cd "$(dirname "$0")/.."
root=$PWD
if ((gui)) && [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "demo: --gui needs a display (DISPLAY or WAYLAND_DISPLAY is unset)" >&2
    exit 2
fi

if ((!use_build)); then
    build=$root/build/demo
    scripts/setup.sh
    echo "demo: building in $build"
    app=OFF targets=(quorvex-cli quorvex-printer-sim)
    if ((gui)); then app=ON; targets+=(Quorvex); fi
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BUILD_TESTS=OFF \
        -DQUORVEX_BUILD_BENCH=OFF -DQUORVEX_BUILD_APP=$app >/dev/null
    cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >"$build/demo-build.log" ||
        { tail -n 30 "$build/demo-build.log" >&2; exit 1; }
fi
program=$build/tools/cli/quorvex-cli
sim=$build/tools/simulator/quorvex-printer-sim
for needed in "$program" "$sim"; do
    [[ -x $needed ]] || { echo "demo: $needed is missing (build it first)" >&2; exit 1; }
done

export QUORVEX_LAB_ID=${QUORVEX_LAB_ID:-demo}
lab=$root/tools/lab/lab.sh
tmp=$(mktemp -d)
trap '"$lab" down; rm -rf "$tmp"' EXIT
"$lab" up --local 6 --foreign 2 --arp-only 2 --sim "$sim"
state=${QUORVEX_LAB_STATE:-/run/quorvex-lab/qvx$QUORVEX_LAB_ID}
# shellcheck disable=SC1091
. "$state/lab.env"

if ((gui)); then
    desktop=$build/app/qt/Quorvex
    [[ -x $desktop ]] || { echo "demo: $desktop is missing" >&2; exit 1; }
    echo "demo: the desktop program runs in the PC namespace ($LAB_PC_ADDRESS); close it to end the demo"
    "$lab" exec pc -- "$desktop"
    exit 0
fi

exec 3>&1  # the command lines stay on the screen when a step's output goes to a file
if [[ -t 1 ]]; then bold=$'\e[1m' plain=$'\e[0m'; else bold="" plain=""; fi
step=0
title() {
    step=$((step + 1))
    printf '\n%s%d. %s%s\n' "$bold" "$step" "$1" "$plain"
}
# Runs quorvex-cli in the PC namespace; the demo stops unless it ends with the expected code.
cli() {  # expected exit code, arguments...
    local expected=$1 rc=0
    shift
    echo "\$ quorvex-cli $*" >&3
    "$lab" exec pc -- "$program" "$@" || rc=$?
    if ((rc != expected)); then
        echo "demo: quorvex-cli $* ended with $rc, expected $expected" >&2
        exit 1
    fi
}
mac_of() { awk -F, -v name="$1" '$1 == name { print $3 }' "$LAB_PRINTERS_CSV"; }

echo "demo: the PC is $LAB_PC_ADDRESS/24, gateway $LAB_GATEWAY; $LAB_LOCAL_PRINTERS printers in its network," \
    "$LAB_FOREIGN_PRINTERS in 198.51.100.0/24 on the same link; hosts that only answer ARP: $LAB_ARP_ONLY"

title "Find the printers, in the order they answer"
cli 0 discover

title "Find the addresses of the PC's /24 that no host answers for by ARP"
cli 0 free >"$tmp/free.txt"
head -n 8 "$tmp/free.txt" | paste -sd' '
echo "... $(wc -l <"$tmp/free.txt") free addresses in all"

title "Give every printer a free address in one go"
cli 0 onekey --yes | tee "$tmp/onekey.txt"

title "Find the printers again: each answers from its new address"
cli 0 discover

title "Move one printer into the other segment by hand (its MAC typed with colons)"
foreign=$(mac_of f1)
cli 0 assign "${foreign//-/:}" 198.51.100.50 --mask 255.255.255.0 --gateway 198.51.100.1

title "A batch from a CSV file: two printers to addresses still free, one into the other segment"
# From the end of the earlier scan, the addresses the one-key step did not give out. An address a
# printer has just left is not taken: the PC's neighbour table may still show it held.
mapfile -t spare < <(tac "$tmp/free.txt" | grep -vxFf <(grep -oE '203\.0\.113\.[0-9]+' "$tmp/onekey.txt") | head -n 2)
csv=$tmp/batch.csv
{
    echo "mac,ip,mask,gateway"
    echo "$(mac_of p1),${spare[0]}"
    echo "$(mac_of p2),${spare[1]}"
    echo "$(mac_of f2),198.51.100.60,255.255.255.0,198.51.100.1"
} >"$csv"
sed 's/^/    /' "$csv"
cli 0 batch "$csv"

title "Watch a pool while printers are plugged in one after another (only MACs 02-51-56-04-...)"
watch_log=$tmp/watch.txt
echo "\$ quorvex-cli watch --pool 203.0.113.200-203.0.113.209 --only-mac 02-51-56-04   (Ctrl-C ends it)"
"$lab" exec pc -- "$program" watch --pool 203.0.113.200-203.0.113.209 --only-mac 02-51-56-04 >"$watch_log" &
watcher=$!
# Waits until the watch has said `text` (at most 30 s); its lines are shown as they come.
shown=0
await() {
    local waited
    for ((waited = 0; waited < 300; waited++)); do
        tail -n +$((shown + 1)) "$watch_log"
        shown=$(wc -l <"$watch_log")
        grep -q -- "$1" "$watch_log" && return 0
        sleep 0.1
    done
    echo "demo: the watch did not say \"$1\"" >&2
    kill "$watcher" 2>/dev/null || true
    exit 1
}
await "watching pool"
for n in 1 2; do
    "$lab" add "new$n"
    await "confirmed 02-51-56-04-00-0$n"
done
kill -INT "$watcher"
rc=0
wait "$watcher" || rc=$?
tail -n +$((shown + 1)) "$watch_log"
((rc == 0)) || { echo "demo: the watch ended with $rc, expected 0" >&2; exit 1; }

echo
echo "demo: done; the lab is taken down"
