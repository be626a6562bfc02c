#!/usr/bin/env bash
# Printers plugged into a lab that is up and unplugged again, while the PC's namespace runs on:
# discovery from the PC finds each added printer with its MAC, serial number and address and
# loses a removed one; bad arguments are refused with one line and change nothing; `down` takes
# the added namespaces with it. Runs in the lab's PC namespace (QUORVEX_LAB_STATE describes the lab).
#   plug_test.sh LAB_SCRIPT CLI
set -euo pipefail
lab=$1 cli=$2
# shellcheck disable=SC1091
. "$QUORVEX_LAB_STATE/lab.env"
printers=$QUORVEX_LAB_STATE/printers.csv hosts=$QUORVEX_LAB_STATE/hosts.csv
fail() { echo "FAIL: $*" >&2; exit 1; }

namespace_exists() { ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "$1"; }

# add ARGS... EXPECTED-LINE: the printer comes up and `add` says so in one line.
add_ok() {
    local expected=${*: -1} out
    out=$("$lab" add "${@:1:$#-1}") || fail "add ${*:1:$#-1} exited $?: $out"
    [[ $out == "$expected" ]] || fail "add ${*:1:$#-1} said '$out', not '$expected'"
}

# The PC's discovery lists MAC once, with SERIAL at ADDRESS (or, with "absent", not at all).
discovered() {
    local found
    found=$("$lab" exec pc -- "$cli" discover --json) || fail "discover exited $?: $found"
    if [[ $2 == absent ]]; then
        jq -e --arg mac "$1" '.printers | all(.mac != $mac)' <<<"$found" >/dev/null ||
            fail "discovery still lists $1: $found"
    else
        jq -e --arg mac "$1" --arg serial "$2" --arg address "$3" \
            '[.printers[] | select(.mac == $mac)] | length == 1 and .[0].serial == $serial and .[0].address == $address' \
            <<<"$found" >/dev/null || fail "discovery does not list $1 ($2) at $3 once: $found"
    fi
}

add_ok a1 "lab: added a1 02-51-56-04-00-01 QVA0000001 at 198.51.100.150/24"
add_ok b2 --address 203.0.113.77/24 --mac 02:aa:bb:00:00:07 --serial 'PLUG 7' --fault twice \
    "lab: added b2 02-AA-BB-00-00-07 PLUG 7 at 203.0.113.77/24"
grep -qxF "a1,${LAB_PREFIX}aa1,02-51-56-04-00-01,QVA0000001,198.51.100.150,24,added,normal,$QUORVEX_LAB_STATE/log/a1.log" \
    "$printers" || fail "printers.csv lacks a1's row: $(cat "$printers")"
grep -qxF "b2,${LAB_PREFIX}ab2,02-AA-BB-00-00-07,PLUG 7,203.0.113.77,24,added,twice,$QUORVEX_LAB_STATE/log/b2.log" \
    "$printers" || fail "printers.csv lacks b2's row: $(cat "$printers")"
grep -qxF "203.0.113.77,${LAB_PREFIX}ab2,printer" "$hosts" || fail "hosts.csv lacks b2: $(cat "$hosts")"
# shellcheck disable=SC1091
. "$QUORVEX_LAB_STATE/lab.env"
[[ " $LAB_LIVE " == *" 203.0.113.77 "* && " $LAB_SILENT " != *" 203.0.113.77 "* ]] ||
    fail "lab.env does not count 203.0.113.77 as live"
# Added from in here, the namespace is there for lab-test.sh outside the lab too (its `down`).
nsenter --mount="/proc/$PPID/ns/mnt" -- ip netns exec "${LAB_PREFIX}aa1" true ||
    fail "${LAB_PREFIX}aa1 cannot be entered from the mount namespace the lab was brought up in"
discovered 02-51-56-04-00-01 QVA0000001 198.51.100.150
discovered 02-AA-BB-00-00-07 'PLUG 7' 203.0.113.77
discovered 02-51-56-00-00-01 QVL0000001 203.0.113.20

# Refused: ARGS|what the one line says.
refused=(
    "a1|the lab has a printer a1 already"
    "p1|the lab has a printer p1 already"
    "c3 --mac 02-51-56-04-00-01|printer a1 has the MAC 02-51-56-04-00-01 already"
    "c3 --mac 02:51:56:00:00:01|printer p1 has the MAC 02-51-56-00-00-01 already"
    "c3 --mac 02-51-56|--mac wants six hex pairs"
    "c3 --mac 01-00-5E-00-00-01|is no printer's MAC"
    "c3 --address 192.168.1.5/24|lies outside the lab's networks"
    "c3 --address 10.1.2.3/24|lies outside the lab's networks"
    "c3 --address 203.0.113.10/24|203.0.113.10 is the address of the lab's pc"
    "c3 --address 203.0.113.255/24|network or broadcast address"
    "c3 --address 198.51.100.160/8|the prefix of --address must lie in 16..30"
    "c3 --address 198.51.100.160|--address wants ADDR/P"
    "bad-name|a printer's name is 1 to 12 letters and digits"
    "abcdefghijklm|a printer's name is 1 to 12 letters and digits"
    "eth0|the name of a link the printer's namespace has already"
    "c3 --serial ABCDEFGHIJK|--serial wants 1 to 10 printable ASCII characters"
    "c3 --serial A,B|--serial wants 1 to 10 printable ASCII characters"
    "c3 --fault dupmac|unknown fault mode 'dupmac'"
    "c3 --colour red|unknown option --colour"
    "c3 --mac|missing value of --mac"
)
before=$(cat "$printers" "$hosts")
for case in "${refused[@]}"; do
    read -ra args <<<"${case%%|*}"
    message=${case#*|}
    rc=0
    "$lab" add "${args[@]}" >"$QUORVEX_LAB_STATE/out" 2>"$QUORVEX_LAB_STATE/err" || rc=$?
    err=$(<"$QUORVEX_LAB_STATE/err")
    ((rc != 0)) || fail "add ${case%%|*} was accepted"
    [[ $(wc -l <"$QUORVEX_LAB_STATE/err") -eq 1 && $err == "lab: add: "*"$message"* ]] ||
        fail "add ${case%%|*}: '$err', not one line saying '$message'"
    [[ ! -s $QUORVEX_LAB_STATE/out ]] || fail "add ${case%%|*} printed $(<"$QUORVEX_LAB_STATE/out")"
done
rm -f "$QUORVEX_LAB_STATE/out" "$QUORVEX_LAB_STATE/err"
[[ $(cat "$printers" "$hosts") == "$before" ]] || fail "a refused add changed printers.csv or hosts.csv"
! namespace_exists "${LAB_PREFIX}ac3" || fail "a refused add left ${LAB_PREFIX}ac3"
for case in "p1|one of the printers \`up\` made" "zz|the lab has no printer zz"; do
    if err=$("$lab" remove "${case%%|*}" 2>&1); then fail "remove ${case%%|*} was accepted"; fi
    [[ $err == "lab: remove: "*"${case#*|}"* ]] || fail "remove ${case%%|*}: '$err'"
done

out=$("$lab" remove a1) || fail "remove a1 exited $?: $out"
[[ $out == "lab: removed a1" ]] || fail "remove a1 said '$out'"
! namespace_exists "${LAB_PREFIX}aa1" || fail "remove a1 left its namespace"
! grep -q '^a1,' "$printers" || fail "printers.csv still holds a1"
! grep -q "${LAB_PREFIX}aa1" "$hosts" || fail "hosts.csv still holds a1"
[[ ! -e $QUORVEX_LAB_STATE/run/sim-aa1.pid ]] || fail "a1's simulator left its pid file"
discovered 02-51-56-04-00-01 absent
discovered 02-AA-BB-00-00-07 'PLUG 7' 203.0.113.77
# A printer plugged in later is a new one: its own MAC and serial number, the freed address.
add_ok c3 "lab: added c3 02-51-56-04-00-03 QVA0000003 at 198.51.100.150/24"
discovered 02-51-56-04-00-03 QVA0000003 198.51.100.150

"$lab" down
left=$(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$LAB_PREFIX" || true)
[[ -z $left ]] || fail "down left namespaces: $left"
[[ ! -e $QUORVEX_LAB_STATE/printers.csv ]] || fail "down left printers.csv"
echo "plug: added, discovered, refused, removed and taken down"
