#!/usr/bin/env bash
# The network lab: simulated printers, a PC, a gateway and ARP-only hosts in network namespaces
# joined by one bridge, so that everything that sends stays inside the lab. Needs root.
#
#   lab.sh up [options]         build the lab (removes a stale lab of the same prefix first)
#   lab.sh down                 stop the simulators, remove this lab's namespaces and state
#   lab.sh exec NAME -- CMD...  run CMD in namespace NAME (pc, gw, sw, arp, pr0, fr0, ...)
#   lab.sh loss PERCENT [--arp] drop PERCENT % of the frames the switch forwards (only ARP: --arp)
#   lab.sh loss off             forward every frame again
#   lab.sh status               what is up: namespaces, simulators, loss rule, addresses
#
# Options of `up`:
#   --local N          printers in 203.0.113.0/24 (default 4), named p1..pN
#   --foreign N        printers in 198.51.100.0/24 on the same link (default 1), named f1..fN
#   --stranded N       printers in 198.51.100.0/24 with no route back to the PC's segment (default
#                      0), named s1..sN: they can only answer by broadcast (fault mode broadcast)
#   --arp-only N       hosts that answer ARP and run nothing (default 2), from 203.0.113.250 down
#   --first N          host number of the first local printer (default 20); reserved and ARP-only
#                      addresses are skipped
#   --per-ns N         simulated printers sharing one namespace (default 50)
#   --fault NAME=MODE  fault mode of one printer (repeatable; several joined by ","):
#                      normal, silent, late[:MS], twice, zero, oversize, truncated, broadcast,
#                      dupmac[:OTHER] (the MAC text of OTHER, default the printer listed before it)
#   --mac-prefix P     first three MAC groups (default 02-51-56); the rest numbers the printer
#   --serial-prefix S  serial number prefix (default QV), padded with the segment letter and digits
#                      to 10 characters
#   --sim PATH         the printer simulator (default: $QUORVEX_PRINTER_SIM, then PATH, then the
#                      newest build/*/tools/simulator/quorvex-printer-sim of this tree)
#   --no-sim           only the topology: printer addresses answer ARP, nothing listens
#
# Environment: QUORVEX_LAB_ID (letters and digits; namespaces are named qvx<ID>-<name>, so
# labs with different IDs coexist), QUORVEX_LAB_STATE (state folder, default
# /run/quorvex-lab/qvx<ID>).
#
# What is up is written to the state folder:
#   lab.env       shell variables: LAB_PREFIX, LAB_PC_NS, LAB_PC_ADDRESS, LAB_LIVE, LAB_SILENT, ...
#   printers.csv  name,ns,mac,serial,address,prefix,segment,fault,log (the addresses at `up`)
#   hosts.csv     address,ns,kind of every address that answers ARP (gateway, pc, printer, arp)
#   log/NAME.log  one line per datagram the printer received ("rx SOURCE:PORT LEN HEX"), sent
#                 ("tx ...") and per move ("moved OLD/P -> NEW/P mask M gateway G")
#
# By hand:  sudo tools/lab/lab.sh up --local 3 && sudo tools/lab/lab.sh exec pc -- CMD; sudo tools/lab/lab.sh down
# In CMake: include(tools/lab/QuorvexLab.cmake) and quorvex_add_lab_test(NAME ... LAB ... COMMAND ...).
set -euo pipefail

readonly LOCAL_NET=203.0.113
readonly FOREIGN_NET=198.51.100
readonly PC_HOST=10
readonly GW_HOST=1

die() {
    echo "lab: $*" >&2
    exit 1
}

LAB_ID=${QUORVEX_LAB_ID:-}
[[ $LAB_ID =~ ^[A-Za-z0-9]*$ ]] || die "QUORVEX_LAB_ID may hold only letters and digits: '$LAB_ID'"
readonly PREFIX="qvx${LAB_ID}-"
readonly STATE=${QUORVEX_LAB_STATE:-/run/quorvex-lab/qvx${LAB_ID}}
readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

need_root() {
    [[ $(id -u) -eq 0 ]] || die "needs root (network namespaces); run it with sudo"
}

own_namespaces() {
    ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^${PREFIX}[A-Za-z0-9]+$" || true
}

# Whether a process still runs; an ended one whose parent has not reaped it yet does not.
running() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    stat=${stat##*) }
    [[ ${stat:0:1} != Z ]]
}

# Ends the processes this lab started, by their ids: the simulators' pid files first, then
# whatever still runs inside the lab's own namespaces.
stop_processes() {
    local pids=() f ns
    if [[ -d $STATE/run ]]; then
        for f in "$STATE"/run/*.pid; do
            [[ -e $f ]] && pids+=("$(<"$f")")
        done
    fi
    for ns in $(own_namespaces); do
        pids+=($(ip netns pids "$ns" 2>/dev/null || true))
    done
    ((${#pids[@]})) || return 0
    kill "${pids[@]}" 2>/dev/null || true
    local i
    for ((i = 0; i < 50; i++)); do
        local alive=()
        for f in "${pids[@]}"; do running "$f" && alive+=("$f"); done
        ((${#alive[@]})) || return 0
        sleep 0.05
    done
    kill -KILL "${alive[@]}" 2>/dev/null || true
}

cmd_down() {
    need_root
    stop_processes
    local batch="" ns
    for ns in $(own_namespaces); do batch+="netns delete $ns"$'\n'; done
    [[ -n $batch ]] && ip -batch - <<<"$batch"
    # Only what `up` wrote: the state folder may be one the caller chose.
    rm -rf "$STATE/log" "$STATE/run" "$STATE/lab.env" "$STATE/printers.csv" "$STATE/hosts.csv"
    rmdir "$STATE" 2>/dev/null || true
    return 0
}

find_sim() {
    local candidate
    if [[ -n ${QUORVEX_PRINTER_SIM:-} ]]; then
        echo "$QUORVEX_PRINTER_SIM"
        return
    fi
    if candidate=$(command -v quorvex-printer-sim 2>/dev/null); then
        echo "$candidate"
        return
    fi
    candidate=$(ls -t "$HERE"/../../build/*/tools/simulator/quorvex-printer-sim 2>/dev/null | head -n1 || true)
    [[ -n $candidate ]] && echo "$candidate"
}

# Host numbers handed out so far in 203.0.113.0/24.
declare -A TAKEN=()

# The helpers below set variables instead of printing: a subshell per printer would make `up`
# of 250 printers take seconds.
next_free() {  # FREE = first host number >= $1 that is not taken; fails when there is none
    FREE=$1
    while ((FREE <= 254)) && [[ -n ${TAKEN[$FREE]:-} ]]; do ((FREE++)); done
    ((FREE <= 254))
}

mac_of() {  # MAC = prefix, segment, index
    printf -v MAC '%s-%02X-%02X-%02X' "$1" "$2" $(($3 >> 8)) $(($3 & 255))
}

serial_of() {  # SERIAL = prefix, segment letter, index
    local head="$1$2"
    printf -v SERIAL '%s%0*d' "$head" $((10 - ${#head})) "$3"
}

cmd_up() {
    need_root
    local local_count=4 foreign_count=1 arp_count=2 first=20 per_ns=50 stranded_count=0
    local mac_prefix=02-51-56 serial_prefix=QV sim="" no_sim=0
    local -A fault=()
    while (($#)); do
        case $1 in
            --local) local_count=$2; shift 2 ;;
            --foreign) foreign_count=$2; shift 2 ;;
            --arp-only) arp_count=$2; shift 2 ;;
            --stranded) stranded_count=$2; shift 2 ;;
            --first) first=$2; shift 2 ;;
            --per-ns) per_ns=$2; shift 2 ;;
            --fault)
                local item
                IFS=, read -ra items <<<"$2"
                for item in "${items[@]}"; do
                    [[ $item == *=* ]] || die "--fault wants NAME=MODE, got '$item'"
                    fault[${item%%=*}]=${item#*=}
                done
                shift 2 ;;
            --mac-prefix) mac_prefix=$2; shift 2 ;;
            --serial-prefix) serial_prefix=$2; shift 2 ;;
            --sim) sim=$2; shift 2 ;;
            --no-sim) no_sim=1; shift ;;
            *) die "unknown option of up: $1" ;;
        esac
    done
    local n
    for n in "$local_count" "$foreign_count" "$arp_count" "$first" "$per_ns" "$stranded_count"; do
        [[ $n =~ ^[0-9]+$ ]] || die "not a number: '$n'"
    done
    ((local_count <= 250 && foreign_count <= 250)) || die "at most 250 printers per segment"
    ((stranded_count <= 50)) || die "at most 50 stranded printers"
    ((per_ns >= 1)) || die "--per-ns must be at least 1"
    ((first >= 2 && first <= 254)) || die "--first must lie in 2..254"
    [[ $mac_prefix =~ ^[0-9A-Fa-f]{2}-[0-9A-Fa-f]{2}-[0-9A-Fa-f]{2}$ ]] || die "--mac-prefix wants XX-XX-XX"
    mac_prefix=${mac_prefix^^}
    ((${#serial_prefix} <= 5)) || die "--serial-prefix holds at most 5 characters"
    if ((!no_sim)); then
        [[ -n $sim ]] || sim=$(find_sim) || true
        [[ -n $sim && -x $sim ]] ||
            die "printer simulator not found (build the target quorvex-printer-sim, or pass --sim PATH or --no-sim)"
        sim=$(realpath "$sim")
    fi

    cmd_down
    mkdir -p "$STATE/log" "$STATE/run"

    # Addresses: gateway .1, PC .10, ARP-only hosts from .250 down, local printers from --first up.
    TAKEN=([$GW_HOST]=gw [$PC_HOST]=pc)
    local arp_hosts=() h=250 i
    for ((i = 0; i < arp_count; i++)); do
        while ((h >= 2)) && [[ -n ${TAKEN[$h]:-} ]]; do ((h--)); done
        ((h >= 2)) || die "too many ARP-only hosts"
        TAKEN[$h]=arp
        arp_hosts+=("$h")
    done
    local names=() ns_of=() macs=() serials=() addrs=() segs=() faults=()
    h=$first
    for ((i = 1; i <= local_count; i++)); do
        next_free "$h" || die "203.0.113.0/24 has no room for $local_count printers from .$first on"
        h=$FREE
        TAKEN[$h]=printer
        mac_of "$mac_prefix" 0 "$i"
        serial_of "$serial_prefix" L "$i"
        names+=("p$i") ns_of+=("pr$(((i - 1) / per_ns))") macs+=("$MAC") serials+=("$SERIAL")
        addrs+=("$LOCAL_NET.$h") segs+=(local)
    done
    for ((i = 1; i <= foreign_count; i++)); do
        mac_of "$mac_prefix" 1 "$i"
        serial_of "$serial_prefix" F "$i"
        names+=("f$i") ns_of+=("fr$(((i - 1) / per_ns))") macs+=("$MAC") serials+=("$SERIAL")
        addrs+=("$FOREIGN_NET.$((19 + i))") segs+=(foreign)
    done
    for ((i = 1; i <= stranded_count; i++)); do
        mac_of "$mac_prefix" 2 "$i"
        serial_of "$serial_prefix" S "$i"
        names+=("s$i") ns_of+=("st$(((i - 1) / per_ns))") macs+=("$MAC") serials+=("$SERIAL")
        addrs+=("$FOREIGN_NET.$((199 + i))") segs+=(stranded)
        fault[s$i]=${fault[s$i]:-broadcast}
    done
    local -A index_of=()
    for i in "${!names[@]}"; do index_of[${names[$i]}]=$i; done
    local name
    for name in "${!fault[@]}"; do
        [[ -n ${index_of[$name]:-} ]] || die "--fault names an unknown printer: $name"
    done
    for i in "${!names[@]}"; do
        local mode=${fault[${names[$i]}]:-normal}
        case $mode in
            normal | silent | late | late:[0-9]* | twice | zero | oversize | truncated | broadcast) ;;
            dupmac | dupmac:*)
                local other=${mode#dupmac}
                other=${other#:}
                if [[ -z $other ]]; then
                    ((i > 0)) || die "dupmac on the first printer needs dupmac:OTHER"
                    other=${names[$((i - 1))]}
                fi
                [[ -n ${index_of[$other]:-} ]] || die "dupmac names an unknown printer: $other"
                macs[$i]=${macs[${index_of[$other]}]}
                mode=normal ;;
            *) die "unknown fault mode of ${names[$i]}: $mode" ;;
        esac
        faults+=("$mode")
    done

    # Namespaces: switch, PC, gateway, ARP-only hosts and the printer groups.
    local groups=() g
    for g in "${ns_of[@]}"; do [[ " ${groups[*]} " == *" $g "* ]] || groups+=("$g"); done
    local hosts=(pc gw)
    ((arp_count)) && hosts+=(arp)
    hosts+=("${groups[@]}")
    local batch="netns add ${PREFIX}sw"$'\n'
    for g in "${hosts[@]}"; do batch+="netns add ${PREFIX}$g"$'\n'; done
    ip -batch - <<<"$batch"
    # No IPv6 chatter on the bridge; a printer that gives up its address must not take the other
    # addresses of its namespace with it (removing a primary address drops its secondaries).
    for g in sw "${hosts[@]}"; do
        ip netns exec "${PREFIX}$g" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
            net.ipv6.conf.default.disable_ipv6=1 net.ipv4.conf.all.promote_secondaries=1 \
            net.ipv4.conf.default.promote_secondaries=1
    done

    # Every veth pair is made inside the switch namespace with its peer placed straight into the
    # host's namespace: nothing passes through the root namespace.
    batch="link add br0 type bridge forward_delay 0 stp_state 0"$'\n'"link set lo up"$'\n'"link set br0 up"$'\n'
    for g in "${hosts[@]}"; do
        batch+="link add v-$g type veth peer name eth0 netns ${PREFIX}$g"$'\n'
        batch+="link set v-$g master br0"$'\n'"link set v-$g up"$'\n'
    done
    ip -n "${PREFIX}sw" -batch - <<<"$batch"

    local up=$'link set lo up\nlink set eth0 up\n'
    ip -n "${PREFIX}pc" -batch - <<<"${up}addr add $LOCAL_NET.$PC_HOST/24 dev eth0
route add default via $LOCAL_NET.$GW_HOST dev eth0"
    ip -n "${PREFIX}gw" -batch - <<<"${up}addr add $LOCAL_NET.$GW_HOST/24 dev eth0"
    if ((arp_count)); then
        batch=$up
        for h in "${arp_hosts[@]}"; do batch+="addr add $LOCAL_NET.$h/24 dev eth0"$'\n'; done
        ip -n "${PREFIX}arp" -batch - <<<"$batch"
    fi
    # Printers hold their addresses without prefix routes and keep on-link routes to both
    # segments, so their answers reach the PC wherever they are moved within the lab.
    for g in "${groups[@]}"; do
        batch=$up"route add $FOREIGN_NET.0/24 dev eth0"$'\n'
        # A stranded printer has no way back to the PC's segment.
        [[ $g == st* ]] || batch+="route add $LOCAL_NET.0/24 dev eth0"$'\n'
        for i in "${!names[@]}"; do
            [[ ${ns_of[$i]} == "$g" ]] && batch+="addr add ${addrs[$i]}/24 dev eth0 noprefixroute"$'\n'
        done
        ip -n "${PREFIX}$g" -batch - <<<"$batch"
    done

    # The description of what is up.
    {
        echo "name,ns,mac,serial,address,prefix,segment,fault,log"
        for i in "${!names[@]}"; do
            echo "${names[$i]},${PREFIX}${ns_of[$i]},${macs[$i]},${serials[$i]},${addrs[$i]},24,${segs[$i]},${faults[$i]},$STATE/log/${names[$i]}.log"
        done
    } >"$STATE/printers.csv"
    local live=("$LOCAL_NET.$GW_HOST" "$LOCAL_NET.$PC_HOST")
    {
        echo "address,ns,kind"
        echo "$LOCAL_NET.$GW_HOST,${PREFIX}gw,gateway"
        echo "$LOCAL_NET.$PC_HOST,${PREFIX}pc,pc"
        for h in "${arp_hosts[@]}"; do echo "$LOCAL_NET.$h,${PREFIX}arp,arp"; done
        for i in "${!names[@]}"; do echo "${addrs[$i]},${PREFIX}${ns_of[$i]},printer"; done
    } >"$STATE/hosts.csv"
    local silent=() arp_list=()
    for h in "${arp_hosts[@]}"; do arp_list+=("$LOCAL_NET.$h"); done
    for ((h = 1; h <= 254; h++)); do
        if [[ -n ${TAKEN[$h]:-} ]]; then
            ((h == GW_HOST || h == PC_HOST)) || live+=("$LOCAL_NET.$h")
        else
            silent+=("$LOCAL_NET.$h")
        fi
    done
    cat >"$STATE/lab.env" <<EOF
LAB_ID='$LAB_ID'
LAB_PREFIX='$PREFIX'
LAB_STATE='$STATE'
LAB_SWITCH_NS='${PREFIX}sw'
LAB_PC_NS='${PREFIX}pc'
LAB_PC_INTERFACE='eth0'
LAB_PC_ADDRESS='$LOCAL_NET.$PC_HOST'
LAB_PC_MASK='255.255.255.0'
LAB_GATEWAY='$LOCAL_NET.$GW_HOST'
LAB_LOCAL_PRINTERS=$local_count
LAB_FOREIGN_PRINTERS=$foreign_count
LAB_STRANDED_PRINTERS=$stranded_count
LAB_PRINTERS_CSV='$STATE/printers.csv'
LAB_HOSTS_CSV='$STATE/hosts.csv'
LAB_ARP_ONLY='${arp_list[*]}'
LAB_LIVE='${live[*]}'
LAB_SILENT='${silent[*]}'
LAB_NAMESPACES='$(for g in sw "${hosts[@]}"; do printf '%s ' "${PREFIX}$g"; done)'
LAB_SIMULATOR='${sim}'
EOF

    # One simulator per printer namespace plays all of its printers.
    if ((!no_sim)); then
        for g in "${groups[@]}"; do
            local args=()
            for i in "${!names[@]}"; do
                [[ ${ns_of[$i]} == "$g" ]] || continue
                args+=(--printer "name=${names[$i]},mac=${macs[$i]},serial=${serials[$i]},address=${addrs[$i]}/24,fault=${faults[$i]}")
            done
            ip netns exec "${PREFIX}$g" "$sim" --interface eth0 --log-dir "$STATE/log" \
                --pid-file "$STATE/run/$g.pid" --ready-file "$STATE/run/$g.ready" "${args[@]}" \
                </dev/null >>"$STATE/log/sim-$g.out" 2>&1 &
            disown
        done
        local waited
        for g in "${groups[@]}"; do
            for ((waited = 0; waited < 100; waited++)); do
                [[ -e $STATE/run/$g.ready ]] && break
                sleep 0.05
            done
            [[ -e $STATE/run/$g.ready ]] || die "the simulator of $g did not start: $(tail -n3 "$STATE/log/sim-$g.out" 2>/dev/null)"
        done
    fi
    echo "lab: up ($PREFIX*: $local_count local, $foreign_count foreign, $stranded_count stranded printers, $arp_count ARP-only hosts; state $STATE)"
}

cmd_exec() {
    need_root
    (($# >= 2)) || die "usage: lab.sh exec NAME -- CMD..."
    local name=$1
    shift
    [[ $1 == -- ]] && shift
    (($#)) || die "usage: lab.sh exec NAME -- CMD..."
    ip netns list | awk '{print $1}' | grep -qx "${PREFIX}$name" || die "no namespace ${PREFIX}$name (is the lab up?)"
    export QUORVEX_LAB_ID=$LAB_ID QUORVEX_LAB_STATE=$STATE
    exec ip netns exec "${PREFIX}$name" "$@"
}

cmd_loss() {
    need_root
    (($#)) || die "usage: lab.sh loss PERCENT [--arp] | loss off"
    local sw="${PREFIX}sw"
    ip netns list | awk '{print $1}' | grep -qx "$sw" || die "no namespace $sw (is the lab up?)"
    ip netns exec "$sw" nft delete table bridge quorvex_loss 2>/dev/null || true
    [[ $1 == off ]] && return 0
    [[ $1 =~ ^[0-9]+$ ]] && (($1 <= 100)) || die "loss wants a percentage 0..100 or 'off'"
    local match=""
    [[ ${2:-} == --arp ]] && match="ether type arp"
    # numgen yields 0..99; "< 100" is out of its range, so dropping all needs no draw at all.
    (($1 < 100)) && match+=" numgen random mod 100 < $1"
    ip netns exec "$sw" nft -f - <<EOF
table bridge quorvex_loss {
    chain forward {
        type filter hook forward priority 0; policy accept;
        $match counter drop
    }
}
EOF
}

cmd_status() {
    need_root
    local spaces
    spaces=$(own_namespaces)
    if [[ -z $spaces ]]; then
        echo "lab: nothing up for prefix $PREFIX"
        return 0
    fi
    echo "prefix $PREFIX, state $STATE"
    local ns f
    for ns in $spaces; do
        echo "== $ns: $(ip -n "$ns" -4 -o addr show dev eth0 2>/dev/null | awk '{printf "%s ", $4}')"
    done
    if [[ -d $STATE/run ]]; then
        for f in "$STATE"/run/*.pid; do
            [[ -e $f ]] || continue
            local pid
            pid=$(<"$f")
            echo "simulator $(basename "$f" .pid): pid $pid $(running "$pid" && echo running || echo gone)"
        done
    fi
    echo "loss: $(ip netns exec "${PREFIX}sw" nft list table bridge quorvex_loss 2>/dev/null | grep -o '.*drop' | sed 's/^[[:space:]]*//' || echo off)"
}

case ${1:-} in
    up) shift; cmd_up "$@" ;;
    down) shift; cmd_down ;;
    exec) shift; cmd_exec "$@" ;;
    loss) shift; cmd_loss "$@" ;;
    status) shift; cmd_status ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
