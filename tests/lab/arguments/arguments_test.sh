#!/usr/bin/env bash
# The lab's programs read their command line: every option lab.sh, the tests and the benchmarks
# pass is taken, and a bad argument is one clear line and exit code 2. Every case here is refused
# before a socket opens (no interface nosuch0; the flood only runs inside a lab namespace).
# Arguments: the simulator, the lab host, the flood.
set -euo pipefail
sim=$1 host=$2 flood=$3
if ns=$(ip netns identify 2>/dev/null) && [[ -n $ns ]]; then
    echo "SKIPPED: runs in the machine's own namespace, not in $ns"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printer=name=p1,mac=02-51-56-00-00-01,serial=QVL0000001,address=203.0.113.20/24,fault=late:900

failures=0
check() {  # expected exit code, expected text on stderr (or stdout for 0), program, arguments...
    local want_rc=$1 want_text=$2 rc=0
    shift 2
    "$@" >"$tmp/out" 2>"$tmp/err" </dev/null || rc=$?
    local said
    if ((want_rc == 0)); then said=$(<"$tmp/out"); else said=$(<"$tmp/err"); fi
    if [[ $rc -ne $want_rc || $said != *"$want_text"* ]]; then
        printf 'FAILED: %s\n  expected: exit %s, "%s"\n  actual:   exit %s, "%s"\n' \
            "${*:2}" "$want_rc" "$want_text" "$rc" "$said" >&2
        failures=$((failures + 1))
    elif ((want_rc != 0)) && [[ $(wc -l <"$tmp/err") -ne 1 ]]; then
        printf 'FAILED: %s\n  more than one line: %s\n' "${*:2}" "$said" >&2
        failures=$((failures + 1))
    else
        echo "ok: ${1##*/} ${*:2}"
    fi
}

# Every option lab.sh gives the simulator is taken.
check 2 "quorvex-printer-sim: no interface nosuch0" "$sim" --interface nosuch0 --own-links \
    --log-dir "$tmp" --printer "$printer" --printer "${printer/p1/p2}" --port 3289 \
    --pid-file "$tmp/sim.pid" --ready-file "$tmp/sim.ready"
check 0 "--own-links" "$sim" --help
check 2 "--interface is required" "$sim" --printer "$printer"
check 2 "--printer is required" "$sim" --interface nosuch0
check 2 "--printer: bad: expected key=value" "$sim" --interface nosuch0 --printer bad
check 2 "--printer: name=p1" "$sim" --interface nosuch0 --printer name=p1
check 2 "--port" "$sim" --interface nosuch0 --printer "$printer" --port 65536
check 2 "--port" "$sim" --interface nosuch0 --printer "$printer" --port 12x
check 2 "extra" "$sim" --interface nosuch0 --printer "$printer" extra
check 2 "--nosuch" "$sim" --interface nosuch0 --printer "$printer" --nosuch 1
check 2 "--interface" "$sim" --interface nosuch0 --interface nosuch1 --printer "$printer"
[[ ! -e $tmp/sim.pid && ! -e $tmp/sim.ready ]] || {
    echo "FAILED: a refused simulator wrote its files" >&2
    failures=$((failures + 1))
}

# The lab host: late ARP hosts as lab.sh starts them, a forgery as `lab.sh forge` does.
check 2 "quorvex-lab-host: no interface nosuch0" "$host" --interface nosuch0 \
    --late-arp 203.0.113.100=0 --late-arp 198.18.3.254=10000 --pid-file "$tmp/host.pid" --ready-file "$tmp/host.ready"
check 2 "quorvex-lab-host: no interface nosuch0" "$host" --interface nosuch0 \
    --forge 203.0.113.9=02-51-56-00-00-09,serial=QVFORGED01 --count 1000 --seconds 600
# Several forgeries at once, each MAC as written, as `lab.sh forge A=MAC B=MAC` passes them.
check 2 "quorvex-lab-host: no interface nosuch0" "$host" --interface nosuch0 \
    --forge 203.0.113.63=025156000001 --forge 203.0.113.64=02:51:56:00:00:01 --forge 203.0.113.60=FF-FF-FF-FF-FF-FF
check 0 "--late-arp" "$host" --help
check 2 "nothing to do" "$host" --interface nosuch0
check 2 "--late-arp: wants a lab ADDR=MS" "$host" --interface nosuch0 --late-arp 192.0.2.1=5
check 2 "--late-arp: wants a lab ADDR=MS" "$host" --interface nosuch0 --late-arp 203.0.113.100=10001
check 2 "--late-arp: wants a lab ADDR=MS" "$host" --interface nosuch0 --late-arp 203.0.113.100
check 2 "--forge: wants a lab ADDR=MAC" "$host" --interface nosuch0 --forge 203.0.113.9=zz
check 2 "--count" "$host" --interface nosuch0 --forge 203.0.113.9=02-51-56-00-00-09 --count 0
check 2 "--seconds" "$host" --interface nosuch0 --forge 203.0.113.9=02-51-56-00-00-09 --seconds 601
check 2 "--interface is required" "$host" --late-arp 203.0.113.100=5

# The flood: its options as the hostile tests and benchmarks pass them, outside a lab.
check 2 "quorvex-lab-flood: runs only inside a lab network namespace" "$flood" --kind macs \
    --port 9110 --rate 300000 --seconds 30 --ready-file "$tmp/flood.ready"
check 0 "--kind" "$flood" --help
check 2 "--kind is required" "$flood"
check 2 "--kind" "$flood" --kind some
check 2 "--port" "$flood" --kind empty --port 9101
check 2 "--rate" "$flood" --kind empty --rate 0
check 2 "--seconds wants more than 0" "$flood" --kind empty --seconds 0
check 2 "--seconds wants more than 0" "$flood" --kind empty --seconds 120.5
check 2 "--seconds" "$flood" --kind empty --seconds x
check 2 "quorvex-lab-flood: runs only inside a lab network namespace" "$flood" --kind payload \
    --payload 1b5b324a --payload c29b --port 9110
check 2 "--payload goes with --kind payload" "$flood" --kind payload
check 2 "--payload goes with --kind payload" "$flood" --kind macs --payload 41
check 2 "--payload wants hexadecimal pairs" "$flood" --kind payload --payload 4g

((failures == 0)) || { echo "$failures failed" >&2; exit 1; }
echo "all passed"
