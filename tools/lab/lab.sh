#!/usr/bin/env bash
# The network lab: simulated printers, a PC, a gateway and ARP-only hosts in network namespaces
# joined by one bridge, so that everything that sends stays inside the lab. Needs root.
#
#   lab.sh up [options]         build the lab (removes a stale lab of the same prefix first)
#   lab.sh down                 stop the simulators, remove this lab's namespaces and state
#   lab.sh exec NAME -- CMD...  run CMD in namespace NAME (pc, gw, sw, arp, pr0, fr0, ...)
#   lab.sh loss PERCENT [--arp] drop PERCENT % of the frames the switch forwards (only ARP: --arp)
#   lab.sh loss off             forward every frame again
#   lab.sh forge ADDR=MAC[,serial=S][,arp]... [--count N] [--seconds S]
#                               a host (namespace fg) answers discovery as the printer MAC from
#                               ADDR (a spoofed source), at most N requests (default 10) within S
#                               seconds (default 30); several ADDR=MAC answer each request, each
#                               MAC sent as written (any spelling: 025156000001, 02:51:56:00:00:01,
#                               FF-FF-FF-FF-FF-FF); with arp it also answers ARP for ADDR as MAC,
#                               from its own Ethernet source; `forge off` stops it
#   lab.sh add NAME [--address ADDR/P] [--mac MAC] [--serial S] [--fault MODE]
#                               plug one more printer into the lab that is up, also from inside
#                               it (a test in the PC's namespace): a namespace a<NAME> of its own
#                               on the switch and a simulator for it, its rows in printers.csv
#                               (segment added) and hosts.csv. NAME: up to 12 letters and digits.
#                               Defaults: the first address from 198.51.100.150 up that no printer
#                               holds (/24; given ones lie in the lab's networks, prefix 16..30),
#                               MAC 02-51-56-04-HH-LL and serial QVA0000001.. numbered by the
#                               printers added so far, fault normal (the modes of --fault but dupmac)
#   lab.sh remove NAME          unplug a printer `add` brought: its simulator ends, its namespace
#                               and its rows go
#   lab.sh status               what is up: namespaces, simulators, loss rule, addresses
#
# Options of `up`:
#   --pc ADDR/P        the PC's address and subnet (default 203.0.113.10/24): inside 203.0.113.0/24
#                      for /24../30, inside 198.18.0.0/15 for /16../30; the gateway is its first host
#   --local N          printers in the PC's subnet (default 4), named p1..pN
#   --foreign N        printers in 198.51.100.0/24 on the same link (default 1), named f1..fN
#   --stranded N       printers in 198.51.100.0/24 with no route back to the PC's segment (default
#                      0), named t1..tN: they can only answer by broadcast (fault mode broadcast)
#   --arp-only N       hosts that answer ARP and run nothing (default 2), from .250 down on a /24,
#                      spread over the subnet otherwise
#   --second N         a second adapter of the PC, eth1 198.51.100.10/24, on a link of its own
#                      with printers s1..sN from 198.51.100.100 up (default 0: no second adapter)
#   --first N          host number of the first local printer (default 20); reserved and ARP-only
#                      addresses are skipped. On a subnet other than a /24 the printers are spread
#                      over the rest of it.
#   --per-ns N         simulated printers sharing one namespace (default 50)
#   --fault NAME=MODE  fault mode of one printer (repeatable; several joined by ","):
#                      normal, silent, late[:MS], twice, zero, oversize, truncated, broadcast,
#                      dupmac[:OTHER] (the MAC text of OTHER, default the printer listed before it)
#   --late-arp A=MS,.. hosts at address A (of the PC's subnet) that answer every ARP request MS
#                      milliseconds late (0..10000; namespace late, each with a hardware address of
#                      its own)
#   --mac-prefix P     first three MAC groups (default 02-51-56); the rest numbers the printer
#   --serial-prefix S  serial number prefix (default QV), padded with the segment letter and digits
#                      to 10 characters
#   --sim PATH         the printer simulator (default: $QUORVEX_PRINTER_SIM, then PATH, then the
#                      newest build/*/tools/simulator/quorvex-printer-sim of this tree)
#   --no-sim           only the topology: printer addresses answer ARP, nothing listens
#
# Each printer has a link of its own (a macvlan named after it) whose hardware address is its
# MAC, so its ARP answers carry that MAC; a dupmac printer keeps the hardware address of its own
# number.
#
# Environment: QUORVEX_LAB_ID (letters and digits; namespaces are named qvx<ID>-<name>, so
# labs with different IDs coexist), QUORVEX_LAB_STATE (state folder, default
# /run/quorvex-lab/qvx<ID>).
#
# What is up is written to the state folder:
#   lab.env       shell variables: LAB_PREFIX, LAB_PC_NS, LAB_PC_ADDRESS, LAB_LIVE, LAB_SILENT, ...
#                 (LAB_LIVE and LAB_SILENT cover what a free-address scan of the PC covers: the
#                 whole subnet up to a /20, else the PC's /24; LAB_SUBNET names the subnet;
#                 LAB_ADDED counts the printers `add` brought, removed ones included)
#   printers.csv  name,ns,mac,serial,address,prefix,segment,fault,log (the addresses at `up` or
#                 `add`; segment local, foreign, second, stranded or added)
#   hosts.csv     address,ns,kind of every address that answers ARP (gateway, pc, printer, arp)
#   log/NAME.log  one line per datagram the printer received ("rx SOURCE:PORT LEN HEX"), sent
#                 ("tx ...") and per move ("moved OLD/P -> NEW/P mask M gateway G")
#
# By hand:  sudo tools/lab/lab.sh up --local 3 && sudo tools/lab/lab.sh exec pc -- CMD; sudo tools/lab/lab.sh down
# In CMake: include(tools/lab/QuorvexLab.cmake) and quorvex_add_lab_test(NAME ... LAB ... COMMAND ...).
set -euo pipefail

readonly FOREIGN_NET=198.51.100
readonly FOREIGN_PC_HOST=10
readonly GW_HOST=1
# The PC's subnet, set from --pc: its network as a number, prefix length, host count, and the
# PC's host number in it.
NET_BASE=0 NET_PREFIX=24 NET_HOSTS=254 PC_HOST=10

ip_number() {  # NUMBER = the dotted address $1 as a number; fails for anything else
    local a b c d
    [[ $1 =~ ^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$ ]] || return 1
    a=${BASH_REMATCH[1]} b=${BASH_REMATCH[2]} c=${BASH_REMATCH[3]} d=${BASH_REMATCH[4]}
    ((10#$a <= 255 && 10#$b <= 255 && 10#$c <= 255 && 10#$d <= 255)) || return 1
    NUMBER=$(((10#$a << 24) | (10#$b << 16) | (10#$c << 8) | 10#$d))
}

host_address() {  # ADDR = host number $1 of the PC's subnet, dotted
    local n=$((NET_BASE + $1))
    printf -v ADDR '%d.%d.%d.%d' $((n >> 24 & 255)) $((n >> 16 & 255)) $((n >> 8 & 255)) $((n & 255))
}

# The PC's subnet from ADDR/P: only the lab's own networks.
set_pc_subnet() {
    [[ $1 =~ ^([0-9.]+)/([0-9]{1,2})$ ]] || die "--pc wants ADDR/P, got '$1'"
    local prefix=$((10#${BASH_REMATCH[2]})) address
    ip_number "${BASH_REMATCH[1]}" || die "--pc wants ADDR/P, got '$1'"
    address=$NUMBER
    ((prefix >= 16 && prefix <= 30)) || die "--pc: the prefix must lie in 16..30"
    if ((prefix < 24)); then
        (((address & 0xFFFE0000) == 0xC6120000)) || die "--pc: a subnet wider than a /24 must lie in 198.18.0.0/15"
    else
        (((address & 0xFFFFFF00) == 0xCB007100 || (address & 0xFFFE0000) == 0xC6120000)) ||
            die "--pc: the PC's subnet must lie in 203.0.113.0/24 or 198.18.0.0/15"
    fi
    NET_PREFIX=$prefix
    NET_BASE=$((address & (0xFFFFFFFF << (32 - prefix)) & 0xFFFFFFFF))
    NET_HOSTS=$(((1 << (32 - prefix)) - 2))
    PC_HOST=$((address - NET_BASE))
    ((PC_HOST > GW_HOST && PC_HOST <= NET_HOSTS)) ||
        die "--pc: the PC must be a host of its subnet other than the first (the gateway's)"
}

die() {
    echo "lab: $*" >&2
    exit 1
}

LAB_ID=${QUORVEX_LAB_ID:-}
[[ $LAB_ID =~ ^[A-Za-z0-9]*$ ]] || die "QUORVEX_LAB_ID may hold only letters and digits: '$LAB_ID'"
readonly PREFIX="qvx${LAB_ID}-"
readonly STATE=${QUORVEX_LAB_STATE:-/run/quorvex-lab/qvx${LAB_ID}}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly HERE

need_root() {
    [[ $(id -u) -eq 0 ]] || die "needs root (network namespaces); run it with sudo"
}

# `ip netns list` names every namespace, and says "Peer netns reference is invalid" for one that
# another lab is removing at that moment: not this lab's concern, so its complaints are dropped.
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
        local inside=()
        read -r -d '' -a inside < <(pids_in "$ns") || true
        pids+=("${inside[@]}")
    done
    # Run inside the lab (a test in the PC's namespace), `down` spares itself and its callers.
    local -A callers=()
    local pid=$$ ending=()
    while ((pid > 1)); do
        callers[$pid]=1
        pid=$(parent_of "$pid")
    done
    for pid in "${pids[@]}"; do [[ -n ${callers[$pid]:-} ]] || ending+=("$pid"); done
    end_processes "${ending[@]}"
}

parent_of() {
    awk '/^PPid:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0
}

# Asks the given processes to end, waits for them and kills what still runs after 2.5 s.
end_processes() {
    (($#)) || return 0
    kill "$@" 2>/dev/null || true
    local i pid
    for ((i = 0; i < 50; i++)); do
        local alive=()
        for pid in "$@"; do running "$pid" && alive+=("$pid"); done
        ((${#alive[@]})) || return 0
        sleep 0.05
    done
    kill -KILL "${alive[@]}" 2>/dev/null || true
}

# The pids of the processes inside namespace $1, one a line.
pids_in() {
    ip netns pids "$1" 2>/dev/null || true
}

cmd_down() {
    need_root
    stop_processes
    local batch="" ns
    for ns in $(own_namespaces); do batch+="netns delete $ns"$'\n'; done
    [[ -n $batch ]] && ip -batch - <<<"$batch"
    # Only what `up` wrote: the state folder may be one the caller chose.
    rm -rf "$STATE/log" "$STATE/run" "$STATE/lab.env" "$STATE/printers.csv" "$STATE/hosts.csv" \
        "$STATE/lab.env.new" "$STATE/printers.csv.new" "$STATE/hosts.csv.new"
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
    candidate=$(find "$HERE"/../../build/*/tools/simulator -maxdepth 1 -name quorvex-printer-sim \
        -printf '%T@ %p\n' 2>/dev/null | sort -rn | head -n1 | cut -d' ' -f2-)
    [[ -n $candidate ]] && echo "$candidate"
}

# The lab's host tool (late ARP answers, forged discovery answers): beside the simulator.
find_host_tool() {
    local candidate
    if [[ -n $1 ]]; then
        candidate="$(dirname "$1")/quorvex-lab-host"
        if [[ -x $candidate ]]; then
            echo "$candidate"
            return
        fi
    fi
    command -v quorvex-lab-host 2>/dev/null
}

# Host numbers handed out so far in the PC's subnet.
declare -A TAKEN=()

# The helpers below set variables instead of printing: a subshell per printer would make `up`
# of 250 printers take seconds.
next_free() {  # FREE = first host number >= $1 that is not taken; fails when there is none
    FREE=$1
    while ((FREE <= NET_HOSTS)) && [[ -n ${TAKEN[$FREE]:-} ]]; do ((FREE++)); done
    ((FREE <= NET_HOSTS))
}

mac_of() {  # MAC = prefix, segment, index
    printf -v MAC '%s-%02X-%02X-%02X' "$1" "$2" $(($3 >> 8)) $(($3 & 255))
}

serial_of() {  # SERIAL = prefix, segment letter, index
    local head="$1$2"
    printf -v SERIAL '%s%0*d' "$head" $((10 - ${#head})) "$3"
}

# What `up` builds, step by step; the steps share these.
declare -A UP_FAULT=() UP_LATE=() UP_LATE_GIVEN=()
UP_PC=203.0.113.10/24 UP_LOCAL=4 UP_FOREIGN=1 UP_ARP=2 UP_FIRST=20 UP_PER_NS=50 UP_SECOND=0 UP_STRANDED=0
UP_MAC_PREFIX=02-51-56 UP_SERIAL_PREFIX=QV UP_SIM="" UP_NO_SIM=0 UP_HOST_TOOL=""
UP_ARP_HOSTS=() UP_GROUPS=() UP_HOSTS=()
# Per printer, by index: name, namespace group, MAC text, hardware address, serial, address,
# prefix length, segment, fault mode.
P_NAME=() P_NS=() P_MAC=() P_HW=() P_SERIAL=() P_ADDR=() P_PREFIX=() P_SEG=() P_FAULT=()

parse_up_options() {
    local item items
    while (($#)); do
        [[ $1 == --no-sim ]] || (($# >= 2)) || die "missing value of $1"
        case $1 in
            --pc) UP_PC=$2; shift 2 ;;
            --local) UP_LOCAL=$2; shift 2 ;;
            --foreign) UP_FOREIGN=$2; shift 2 ;;
            --stranded) UP_STRANDED=$2; shift 2 ;;
            --arp-only) UP_ARP=$2; shift 2 ;;
            --second) UP_SECOND=$2; shift 2 ;;
            --first) UP_FIRST=$2; shift 2 ;;
            --per-ns) UP_PER_NS=$2; shift 2 ;;
            --fault)
                IFS=, read -ra items <<<"$2"
                for item in "${items[@]}"; do
                    [[ $item == *=* ]] || die "--fault wants NAME=MODE, got '$item'"
                    UP_FAULT[${item%%=*}]=${item#*=}
                done
                shift 2 ;;
            --late-arp)
                IFS=, read -ra items <<<"$2"
                for item in "${items[@]}"; do
                    [[ $item =~ ^([0-9.]+)=([0-9]{1,5})$ ]] || die "--late-arp wants ADDR=MS, got '$item'"
                    UP_LATE_GIVEN[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
                done
                shift 2 ;;
            --mac-prefix) UP_MAC_PREFIX=$2; shift 2 ;;
            --serial-prefix) UP_SERIAL_PREFIX=$2; shift 2 ;;
            --sim) UP_SIM=$2; shift 2 ;;
            --no-sim) UP_NO_SIM=1; shift ;;
            *) die "unknown option of up: $1" ;;
        esac
    done
}

check_up_options() {
    local n h
    for n in "$UP_LOCAL" "$UP_FOREIGN" "$UP_ARP" "$UP_FIRST" "$UP_PER_NS" "$UP_SECOND" "$UP_STRANDED"; do
        [[ $n =~ ^[0-9]+$ ]] || die "not a number: '$n'"
    done
    set_pc_subnet "$UP_PC"
    ((UP_LOCAL <= 4000 && UP_FOREIGN <= 250)) || die "at most 4000 local and 250 foreign printers"
    ((UP_SECOND <= 100)) || die "at most 100 printers behind the second adapter"
    ((UP_STRANDED <= 50)) || die "at most 50 stranded printers"
    ((UP_PER_NS >= 1)) || die "--per-ns must be at least 1"
    ((UP_FIRST >= 2 && UP_FIRST <= NET_HOSTS)) || die "--first must lie in 2..$NET_HOSTS"
    [[ $UP_MAC_PREFIX =~ ^[0-9A-Fa-f]{2}-[0-9A-Fa-f]{2}-[0-9A-Fa-f]{2}$ ]] || die "--mac-prefix wants XX-XX-XX"
    UP_MAC_PREFIX=${UP_MAC_PREFIX^^}
    ((${#UP_SERIAL_PREFIX} <= 5)) || die "--serial-prefix holds at most 5 characters"
    local a
    for a in "${!UP_LATE_GIVEN[@]}"; do
        ip_number "$a" || die "--late-arp: not an address: '$a'"
        h=$((NUMBER - NET_BASE))
        ((h >= 2 && h <= NET_HOSTS && h != PC_HOST)) || die "--late-arp: $a cannot be a host of the PC's subnet"
        ((UP_LATE_GIVEN[$a] <= 10000)) || die "--late-arp: at most 10000 ms"
        UP_LATE[$h]=${UP_LATE_GIVEN[$a]}
    done
    if ((!UP_NO_SIM)); then
        [[ -n $UP_SIM ]] || UP_SIM=$(find_sim) || true
        [[ -n $UP_SIM && -x $UP_SIM ]] ||
            die "printer simulator not found (build the target quorvex-printer-sim, or pass --sim PATH or --no-sim)"
        UP_SIM=$(realpath "$UP_SIM")
    fi
    UP_HOST_TOOL=$(find_host_tool "$UP_SIM") || true
    ((${#UP_LATE[@]} == 0)) || [[ -n $UP_HOST_TOOL ]] ||
        die "--late-arp needs quorvex-lab-host (build it beside the simulator)"
}

# Gateway at the first host, the PC, the late hosts where asked, ARP-only hosts from .250 down
# on a /24 and spread over the subnet otherwise.
plan_hosts() {
    TAKEN=([$GW_HOST]=gw [$PC_HOST]=pc)
    local h i
    for h in "${!UP_LATE[@]}"; do
        host_address "$h"
        [[ -z ${TAKEN[$h]:-} ]] || die "--late-arp: $ADDR is taken"
        TAKEN[$h]=late
    done
    for ((i = 0; i < UP_ARP; i++)); do
        if ((NET_PREFIX == 24)); then
            h=250
        else
            h=$((NET_HOSTS * (UP_ARP - i) / (UP_ARP + 1)))
        fi
        while ((h >= 2)) && [[ -n ${TAKEN[$h]:-} ]]; do ((h--)); done
        ((h >= 2)) || die "too many ARP-only hosts"
        TAKEN[$h]=arp
        UP_ARP_HOSTS+=("$h")
    done
}

# Local printers from --first up, foreign ones from 198.51.100.20 up; then the namespaces.
# One printer of a segment: its name letter and number, the MAC block, the serial letter, its
# namespace group and its address.
plan_printer() {  # letter, number, mac block, serial letter, group, address, segment
    mac_of "$UP_MAC_PREFIX" "$3" "$2"
    serial_of "$UP_SERIAL_PREFIX" "$4" "$2"
    P_NAME+=("$1$2") P_NS+=("$5$((($2 - 1) / UP_PER_NS))") P_MAC+=("$MAC") P_HW+=("$MAC")
    P_SERIAL+=("$SERIAL") P_ADDR+=("$6") P_SEG+=("$7")
    if [[ $7 == local ]]; then P_PREFIX+=("$NET_PREFIX"); else P_PREFIX+=(24); fi
}

plan_printers() {
    local i h=$UP_FIRST g stride=1
    ((NET_PREFIX == 24 || UP_LOCAL == 0)) || stride=$(((NET_HOSTS - UP_FIRST) / UP_LOCAL))
    ((stride >= 1)) || stride=1
    for ((i = 1; i <= UP_LOCAL; i++)); do
        next_free "$h" || die "the PC's subnet has no room for $UP_LOCAL printers from host $UP_FIRST on"
        h=$FREE
        TAKEN[$h]=printer
        host_address "$h"
        plan_printer p "$i" 0 L pr "$ADDR" local
        ((h += stride - 1))
    done
    for ((i = 1; i <= UP_FOREIGN; i++)); do plan_printer f "$i" 1 F fr "$FOREIGN_NET.$((19 + i))" foreign; done
    for ((i = 1; i <= UP_SECOND; i++)); do plan_printer s "$i" 2 S sn "$FOREIGN_NET.$((99 + i))" second; done
    for ((i = 1; i <= UP_STRANDED; i++)); do
        plan_printer t "$i" 3 T st "$FOREIGN_NET.$((199 + i))" stranded
        UP_FAULT[t$i]=${UP_FAULT[t$i]:-broadcast}
    done
    for g in "${P_NS[@]}"; do [[ " ${UP_GROUPS[*]} " == *" $g "* ]] || UP_GROUPS+=("$g"); done
    UP_HOSTS=(pc gw)
    ((UP_ARP)) && UP_HOSTS+=(arp)
    ((${#UP_LATE[@]})) && UP_HOSTS+=(late)
    UP_HOSTS+=("${UP_GROUPS[@]}")
}

# The fault modes the simulator plays by themselves (dupmac is the lab's, made at `up`).
fault_known() {
    case $1 in
        normal | silent | late | late:[0-9]* | twice | zero | oversize | truncated | broadcast) return 0 ;;
    esac
    return 1
}

apply_faults() {
    local -A index_of=()
    local i name mode other
    for i in "${!P_NAME[@]}"; do index_of[${P_NAME[$i]}]=$i; done
    for name in "${!UP_FAULT[@]}"; do
        [[ -n ${index_of[$name]:-} ]] || die "--fault names an unknown printer: $name"
    done
    for i in "${!P_NAME[@]}"; do
        mode=${UP_FAULT[${P_NAME[$i]}]:-normal}
        case $mode in
            dupmac | dupmac:*)
                other=${mode#dupmac}
                other=${other#:}
                if [[ -z $other ]]; then
                    ((i > 0)) || die "dupmac on the first printer needs dupmac:OTHER"
                    other=${P_NAME[$((i - 1))]}
                fi
                [[ -n ${index_of[$other]:-} ]] || die "dupmac names an unknown printer: $other"
                P_MAC[i]=${P_MAC[${index_of[$other]}]}
                mode=normal ;;
            *) fault_known "$mode" || die "unknown fault mode of ${P_NAME[$i]}: $mode" ;;
        esac
        P_FAULT+=("$mode")
    done
}

# Every namespace of the lab without IPv6 chatter. An address is answered for by ARP only on the
# link that holds it; a printer that gives up its address must not take the other addresses of its
# link with it (removing a primary address drops its secondaries).
readonly NS_SYSCTLS=(net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    net.ipv4.conf.all.promote_secondaries=1 net.ipv4.conf.default.promote_secondaries=1
    net.ipv4.conf.all.arp_ignore=1 net.ipv4.conf.all.arp_announce=2)

# The switch, the PC, the gateway, the other hosts and the printer groups.
make_namespaces() {
    local batch="netns add ${PREFIX}sw"$'\n' g
    for g in "${UP_HOSTS[@]}"; do batch+="netns add ${PREFIX}$g"$'\n'; done
    ip -batch - <<<"$batch"
    local pids=()
    for g in sw "${UP_HOSTS[@]}"; do
        ip netns exec "${PREFIX}$g" sysctl -qw "${NS_SYSCTLS[@]}" &
        pids+=($!)
    done
    wait_all "${pids[@]}" || die "could not configure the namespaces"
}

# Waits for every pid given; fails when any of them failed. The namespaces' own steps run side
# by side: one after another, a lab of 1,000 printers took seconds longer to come up.
wait_all() {
    local pid failed=0
    for pid in "$@"; do wait "$pid" || failed=1; done
    return "$failed"
}

# Every veth pair is made inside the switch namespace with its peer placed straight into the
# host's namespace: nothing passes through the root namespace.
wire_switch() {
    local batch g
    batch="link add br0 type bridge forward_delay 0 stp_state 0"$'\n'"link set lo up"$'\n'"link set br0 up"$'\n'
    for g in "${UP_HOSTS[@]}"; do
        batch+="link add v-$g type veth peer name eth0 netns ${PREFIX}$g"$'\n'
        batch+="link set v-$g master br0"$'\n'"link set v-$g up"$'\n'
    done
    ip -n "${PREFIX}sw" -batch - <<<"$batch"
}

# The PC's second adapter: a bridge br1 of its own that holds only the PC's eth1 and the ports of
# the second link's printer groups.
wire_second_link() {
    ((UP_SECOND)) || return 0
    local batch g
    batch="link add br1 type bridge forward_delay 0 stp_state 0"$'\n'"link set br1 up"$'\n'
    batch+="link add v-pc1 type veth peer name eth1 netns ${PREFIX}pc"$'\n'
    batch+="link set v-pc1 master br1"$'\n'"link set v-pc1 up"$'\n'
    for g in "${UP_GROUPS[@]}"; do
        if [[ $g == sn* ]]; then batch+="link set v-$g nomaster"$'\n'"link set v-$g master br1"$'\n'; fi
    done
    ip -n "${PREFIX}sw" -batch - <<<"$batch"
    ip -n "${PREFIX}pc" -batch - <<<"link set eth1 up"$'\n'"addr add $FOREIGN_NET.$FOREIGN_PC_HOST/24 dev eth1"
}

readonly LINK_UP=$'link set lo up\nlink set eth0 up\n'

configure_hosts() {
    local batch h pc gw
    host_address "$PC_HOST"
    pc=$ADDR
    host_address "$GW_HOST"
    gw=$ADDR
    ip -n "${PREFIX}pc" -batch - <<<"${LINK_UP}addr add $pc/$NET_PREFIX dev eth0
route add default via $gw dev eth0"
    ip -n "${PREFIX}gw" -batch - <<<"${LINK_UP}addr add $gw/$NET_PREFIX dev eth0"
    if ((UP_ARP)); then
        batch=$LINK_UP
        for h in "${UP_ARP_HOSTS[@]}"; do
            host_address "$h"
            batch+="addr add $ADDR/$NET_PREFIX dev eth0"$'\n'
        done
        ip -n "${PREFIX}arp" -batch - <<<"$batch"
    fi
    # The late hosts' addresses are the host tool's alone: the namespace holds none.
    if ((${#UP_LATE[@]})); then ip -n "${PREFIX}late" -batch - <<<"$LINK_UP"; fi
}

# Each printer gets a macvlan link of its own on its group's eth0. Printers hold their addresses
# without prefix routes; the group keeps on-link routes to both segments, so answers reach the
# PC wherever a printer is moved within the lab.
configure_printers() {
    local batch g i net pc_mac="" pc
    host_address 0
    net=$ADDR/$NET_PREFIX
    host_address "$PC_HOST"
    pc=$ADDR
    # In a lab of more printers than a /24 holds, a discovery's answers would start as many ARP
    # broadcasts for the PC at once, each copied to every printer link: more than the lab's
    # softirqs can deliver. There the printers know the PC's hardware address beforehand.
    if ((UP_LOCAL > 250)); then
        pc_mac=$(ip -n "${PREFIX}pc" -o link show eth0 | grep -o 'link/ether [0-9a-f:]*' | cut -d' ' -f2)
    fi
    local -A batches=()
    for g in "${UP_GROUPS[@]}"; do
        batches[$g]=$LINK_UP"route add $FOREIGN_NET.0/24 dev eth0"$'\n'
        # A stranded printer has no way back to the PC's segment.
        [[ $g == st* ]] || batches[$g]+="route add $net dev eth0"$'\n'
    done
    for i in "${!P_NAME[@]}"; do
        batch="link add link eth0 name ${P_NAME[$i]} address ${P_HW[$i]//-/:} type macvlan mode bridge"$'\n'
        batch+="link set ${P_NAME[$i]} up"$'\n'
        batch+="addr add ${P_ADDR[$i]}/${P_PREFIX[$i]} dev ${P_NAME[$i]} noprefixroute"$'\n'
        [[ -z $pc_mac ]] || batch+="neigh replace $pc lladdr $pc_mac dev ${P_NAME[$i]} nud permanent"$'\n'
        batches[${P_NS[$i]}]+=$batch
    done
    local pids=()
    for g in "${UP_GROUPS[@]}"; do
        ip -n "${PREFIX}$g" -batch - <<<"${batches[$g]}" &
        pids+=($!)
    done
    wait_all "${pids[@]}" || die "could not configure the printers' links"
}

write_state() {
    local i h g pc gw
    host_address "$PC_HOST"
    pc=$ADDR
    host_address "$GW_HOST"
    gw=$ADDR
    {
        echo "name,ns,mac,serial,address,prefix,segment,fault,log"
        for i in "${!P_NAME[@]}"; do
            echo "${P_NAME[$i]},${PREFIX}${P_NS[$i]},${P_MAC[$i]},${P_SERIAL[$i]},${P_ADDR[$i]},${P_PREFIX[$i]},${P_SEG[$i]},${P_FAULT[$i]},$STATE/log/${P_NAME[$i]}.log"
        done
    } >"$STATE/printers.csv"
    local arp_list=() late_list=() spaces=()
    for h in "${UP_ARP_HOSTS[@]}"; do
        host_address "$h"
        arp_list+=("$ADDR")
    done
    for h in "${!UP_LATE[@]}"; do
        host_address "$h"
        late_list+=("$ADDR=${UP_LATE[$h]}")
    done
    {
        echo "address,ns,kind"
        echo "$gw,${PREFIX}gw,gateway"
        echo "$pc,${PREFIX}pc,pc"
        for h in "${arp_list[@]}"; do echo "$h,${PREFIX}arp,arp"; done
        for h in "${late_list[@]}"; do echo "${h%=*},${PREFIX}late,late"; done
        for i in "${!P_NAME[@]}"; do echo "${P_ADDR[$i]},${PREFIX}${P_NS[$i]},printer"; done
    } >"$STATE/hosts.csv"
    # What a free-address scan of the PC covers: the whole subnet up to a /20, else the PC's /24.
    local first=1 last=$NET_HOSTS scanned
    if ((NET_HOSTS > 4094)); then
        first=$((((NET_BASE + PC_HOST) & 0xFFFFFF00) - NET_BASE + 1))
        last=$((first + 253))
        host_address $((first - 1))
        scanned=$ADDR/24
    else
        host_address 0
        scanned=$ADDR/$NET_PREFIX
    fi
    local live=("$gw" "$pc") silent=()
    for ((h = first; h <= last; h++)); do
        ((h == GW_HOST || h == PC_HOST)) && continue
        host_address "$h"
        if [[ -n ${TAKEN[$h]:-} ]]; then live+=("$ADDR"); else silent+=("$ADDR"); fi
    done
    for g in sw "${UP_HOSTS[@]}"; do spaces+=("${PREFIX}$g"); done
    local mask=$(((0xFFFFFFFF << (32 - NET_PREFIX)) & 0xFFFFFFFF))
    host_address 0
    cat >"$STATE/lab.env" <<EOF
LAB_ID='$LAB_ID'
LAB_PREFIX='$PREFIX'
LAB_STATE='$STATE'
LAB_SWITCH_NS='${PREFIX}sw'
LAB_PC_NS='${PREFIX}pc'
LAB_PC_INTERFACE='eth0'
LAB_PC_ADDRESS='$pc'
LAB_PC_MASK='$((mask >> 24)).$((mask >> 16 & 255)).$((mask >> 8 & 255)).$((mask & 255))'
LAB_PC_PREFIX=$NET_PREFIX
LAB_SUBNET='$ADDR/$NET_PREFIX'
LAB_SCANNED='$scanned'
LAB_GATEWAY='$gw'
LAB_LOCAL_PRINTERS=$UP_LOCAL
LAB_FOREIGN_PRINTERS=$UP_FOREIGN
LAB_SECOND_PRINTERS=$UP_SECOND
LAB_SECOND_INTERFACE='$(if ((UP_SECOND)); then echo eth1; fi)'
LAB_SECOND_ADDRESS='$(if ((UP_SECOND)); then echo "$FOREIGN_NET.$FOREIGN_PC_HOST"; fi)'
LAB_STRANDED_PRINTERS=$UP_STRANDED
LAB_PRINTERS_CSV='$STATE/printers.csv'
LAB_HOSTS_CSV='$STATE/hosts.csv'
LAB_ARP_ONLY='${arp_list[*]}'
LAB_LATE_ARP='${late_list[*]}'
LAB_LIVE='${live[*]}'
LAB_SILENT='${silent[*]}'
LAB_NAMESPACES='${spaces[*]} '
LAB_SIMULATOR='${UP_SIM}'
LAB_HOST_TOOL='${UP_HOST_TOOL}'
LAB_ADDED=0
EOF
}

# Starts a lab program in the background in namespace $1 under the run name $2; the rest is its
# command line, to which the pid and ready files are added.
start_in() {
    local ns=$1 run=$2
    shift 2
    # Not the lock of `add` (descriptor 9): a program that kept it would hold off every later add.
    ip netns exec "${PREFIX}$ns" "$@" --pid-file "$STATE/run/$run.pid" --ready-file "$STATE/run/$run.ready" \
        </dev/null >>"$STATE/log/$run.out" 2>&1 9>&- &
    disown
}

# Waits until each named program has written its ready file.
wait_ready() {
    local run waited
    for run in "$@"; do
        for ((waited = 0; waited < 100; waited++)); do
            [[ -e $STATE/run/$run.ready ]] && break
            sleep 0.05
        done
        [[ -e $STATE/run/$run.ready ]] || die "$run did not start: $(tail -n3 "$STATE/log/$run.out" 2>/dev/null)"
    done
}

# One simulator per printer namespace plays all of its printers; one host tool the late hosts.
start_programs() {
    local started=() g i h
    if ((!UP_NO_SIM)); then
        # The --printer arguments of each group, one per line (no field holds a line feed).
        local -A printers=()
        for i in "${!P_NAME[@]}"; do
            printers[${P_NS[$i]}]+="name=${P_NAME[$i]},mac=${P_MAC[$i]},serial=${P_SERIAL[$i]},address=${P_ADDR[$i]}/${P_PREFIX[$i]},fault=${P_FAULT[$i]}"$'\n'
        done
        for g in "${UP_GROUPS[@]}"; do
            local args=() line
            while IFS= read -r line; do args+=(--printer "$line"); done <<<"${printers[$g]%$'\n'}"
            start_in "$g" "sim-$g" "$UP_SIM" --interface eth0 --own-links --log-dir "$STATE/log" "${args[@]}"
            started+=("sim-$g")
        done
    fi
    if ((${#UP_LATE[@]})); then
        local late=()
        for h in "${!UP_LATE[@]}"; do
            host_address "$h"
            late+=(--late-arp "$ADDR=${UP_LATE[$h]}")
        done
        start_in late late "$UP_HOST_TOOL" --interface eth0 "${late[@]}"
        started+=(late)
    fi
    if ((${#started[@]})); then wait_ready "${started[@]}"; fi
}

cmd_up() {
    need_root
    parse_up_options "$@"
    check_up_options
    plan_hosts
    plan_printers
    apply_faults
    cmd_down
    mkdir -p "$STATE/log" "$STATE/run"
    make_namespaces
    wire_switch
    wire_second_link
    configure_hosts
    configure_printers
    write_state
    start_programs
    host_address 0
    echo "lab: up ($PREFIX*: PC $UP_PC in $ADDR/$NET_PREFIX, $UP_LOCAL local, $UP_FOREIGN foreign, $UP_STRANDED stranded printers, $UP_ARP ARP-only hosts, ${#UP_LATE[@]} late hosts; state $STATE)"
}

cmd_exec() {
    need_root
    (($# >= 2)) || die "usage: lab.sh exec NAME -- CMD..."
    local name=$1
    shift
    [[ $1 == -- ]] && shift
    (($#)) || die "usage: lab.sh exec NAME -- CMD..."
    ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "${PREFIX}$name" || die "no namespace ${PREFIX}$name (is the lab up?)"
    export QUORVEX_LAB_ID=$LAB_ID QUORVEX_LAB_STATE=$STATE
    exec ip netns exec "${PREFIX}$name" "$@"
}

cmd_loss() {
    need_root
    (($#)) || die "usage: lab.sh loss PERCENT [--arp] | loss off"
    local sw="${PREFIX}sw"
    ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "$sw" || die "no namespace $sw (is the lab up?)"
    ip netns exec "$sw" nft delete table bridge quorvex_loss 2>/dev/null || true
    [[ $1 == off ]] && return 0
    if ! [[ $1 =~ ^[0-9]+$ ]] || (($1 > 100)); then die "loss wants a percentage 0..100 or 'off'"; fi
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

cmd_forge() {
    need_root
    (($#)) || die "usage: lab.sh forge ADDR=MAC[,serial=S][,arp]... [--count N] [--seconds S] | forge off"
    [[ -e $STATE/lab.env ]] || die "no lab is up for prefix $PREFIX"
    local pid
    if [[ -e $STATE/run/forge.pid ]]; then
        pid=$(<"$STATE/run/forge.pid")
        if running "$pid"; then kill "$pid" 2>/dev/null || true; fi
        rm -f "$STATE/run/forge.pid" "$STATE/run/forge.ready"
    fi
    [[ $1 == off ]] && return 0
    local tool
    tool=$(sed -n "s/^LAB_HOST_TOOL='\(.*\)'$/\1/p" "$STATE/lab.env")
    [[ -n $tool && -x $tool ]] || die "forge needs quorvex-lab-host (build it beside the simulator)"
    if ! ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "${PREFIX}fg"; then
        outer_mounts ip netns add "${PREFIX}fg"
        ip netns exec "${PREFIX}fg" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
        ip -n "${PREFIX}sw" -batch - <<<"link add v-fg type veth peer name eth0 netns ${PREFIX}fg
link set v-fg master br0
link set v-fg up"
        ip -n "${PREFIX}fg" -batch - <<<"$LINK_UP"
    fi
    local forgeries=()
    while (($#)) && [[ $1 != --* ]]; do
        forgeries+=(--forge "$1")
        shift
    done
    ((${#forgeries[@]})) || die "forge wants at least one ADDR=MAC"
    start_in fg forge "$tool" --interface eth0 "${forgeries[@]}" "$@"
    wait_ready forge
}

# A namespace's name is a bind mount in /run/netns, seen in the mount namespace that made it and
# in those entered from there later. `add` and `remove` may run inside the lab (a test in the PC's
# namespace, in a mount namespace of `ip netns exec`): they make and remove names in the mount
# namespace the lab was entered from, the nearest ancestor's outside the lab's namespaces, so that
# `exec`, `status` and `down` from there see the added printers too.
outer_mounts() {
    local pid=$$ ns
    while ((pid > 1)); do
        ns=$(ip netns identify "$pid" 2>/dev/null) || ns=""
        [[ $ns == "$PREFIX"* ]] || break
        pid=$(parent_of "$pid")
    done
    if ((pid > 1)) && [[ $(readlink "/proc/$pid/ns/mnt") != "$(readlink /proc/self/ns/mnt)" ]]; then
        nsenter --mount="/proc/$pid/ns/mnt" -- "$@"
    else
        "$@"
    fi
}

# `add` and `remove` change the state files of a lab that is up, one at a time.
lock_state() {
    [[ -e $STATE/lab.env && -d $STATE/run ]] || die "no lab is up for prefix $PREFIX"
    exec 9>"$STATE/run/state.lock"
    flock 9
    # shellcheck source=/dev/null
    . "$STATE/lab.env"
}

# Sets KEY='VALUE' in lab.env for each pair given (appended when missing). The file is replaced
# whole, so that a reader never sees half of it.
set_env() {
    local lines=()
    while (($# >= 2)); do
        lines+=("$1='$2'")
        shift 2
    done
    printf '%s\n' "${lines[@]}" | awk -F= 'NR == FNR { new[$1] = $0; next }
        ($1 in new) { print new[$1]; delete new[$1]; next }
        { print }
        END { for (key in new) print new[key] }' - "$STATE/lab.env" >"$STATE/lab.env.new"
    mv "$STATE/lab.env.new" "$STATE/lab.env"
}

# Removes the rows of CSV file $1 whose field $2 is $3 (the header stays).
drop_rows() {
    awk -F, -v column="$2" -v value="$3" 'NR == 1 || $column != value' "$1" >"$1.new"
    mv "$1.new" "$1"
}

# LAB_LIVE, LAB_SILENT and LAB_NAMESPACES once address $1 of namespace $2 is live (add) or
# silent again (remove); only addresses that a free-address scan covers are in those lists.
update_lists() {
    local address=$1 ns=$2 now=$3 word live=() silent=() spaces=()
    for word in $LAB_LIVE; do [[ $word == "$address" ]] || live+=("$word"); done
    for word in $LAB_SILENT; do [[ $word == "$address" ]] || silent+=("$word"); done
    for word in $LAB_NAMESPACES; do [[ $word == "$ns" ]] || spaces+=("$word"); done
    if [[ -n $address && " $LAB_LIVE $LAB_SILENT " == *" $address "* ]]; then
        if [[ $now == live ]]; then live+=("$address"); else silent+=("$address"); fi
    fi
    [[ $now == silent ]] || spaces+=("$ns")
    set_env LAB_LIVE "${live[*]}" LAB_SILENT "${silent[*]}" LAB_NAMESPACES "${spaces[*]} "
}

# Whether the address number $1 lies in the lab's networks: 198.51.100.0/24, 203.0.113.0/24,
# 198.18.0.0/15.
in_lab_networks() {
    (((($1 & 0xFFFFFF00) == 0xC6336400) || (($1 & 0xFFFFFF00) == 0xCB007100) || (($1 & 0xFFFE0000) == 0xC6120000)))
}

# Ends the simulator of the added printer $1 and whatever else runs in its namespace, removes the
# namespace (its veth goes with it) and the printer's files.
unplug() {
    local ns=a$1 pids=() inside=()
    [[ -e $STATE/run/sim-$ns.pid ]] && pids+=("$(<"$STATE/run/sim-$ns.pid")")
    read -r -d '' -a inside < <(pids_in "${PREFIX}$ns") || true
    end_processes "${pids[@]}" "${inside[@]}"
    outer_mounts ip netns delete "${PREFIX}$ns" 2>/dev/null || true
    rm -f "$STATE/run/sim-$ns.pid" "$STATE/run/sim-$ns.ready" "$STATE/log/sim-$ns.out" "$STATE/log/$1.log"
}

cmd_add() {
    need_root
    local usage="usage: lab.sh add NAME [--address ADDR/P] [--mac MAC] [--serial S] [--fault MODE]"
    (($#)) || die "$usage"
    local name=$1 address="" prefix=24 mac="" serial="" fault=normal
    shift
    while (($#)); do
        (($# >= 2)) || die "add: missing value of $1"
        case $1 in
            --address) address=$2 ;;
            --mac) mac=$2 ;;
            --serial) serial=$2 ;;
            --fault) fault=$2 ;;
            *) die "add: unknown option $1 ($usage)" ;;
        esac
        shift 2
    done
    [[ $name =~ ^[A-Za-z0-9]{1,12}$ ]] || die "add: a printer's name is 1 to 12 letters and digits, not '$name'"
    [[ $name != lo && $name != eth0 ]] || die "add: $name is the name of a link the printer's namespace has already"
    fault_known "$fault" ||
        die "add: unknown fault mode '$fault' (normal, silent, late[:MS], twice, zero, oversize, truncated, broadcast)"
    if [[ -n $serial ]]; then
        # Bytes, not characters: the serial number goes into a fixed field of the answer.
        local LC_ALL=C
        [[ $serial =~ ^[[:print:]]{1,10}$ && $serial != *,* ]] ||
            die "add: --serial wants 1 to 10 printable ASCII characters without a comma, got '$serial'"
    fi
    if [[ -n $mac ]]; then
        [[ $mac =~ ^[0-9A-Fa-f]{2}([-:]?[0-9A-Fa-f]{2}){5}$ ]] || die "add: --mac wants six hex pairs (02-51-56-04-00-01), got '$mac'"
        local hex=${mac//[-:]/}
        hex=${hex^^}
        mac=${hex:0:2}-${hex:2:2}-${hex:4:2}-${hex:6:2}-${hex:8:2}-${hex:10:2}
        ((16#${hex:0:2} % 2 == 0 && 16#$hex != 0)) || die "add: $mac is no printer's MAC (a group or the zero address)"
    fi
    if [[ -n $address ]]; then
        [[ $address =~ ^([0-9.]+)/([0-9]{1,2})$ ]] || die "add: --address wants ADDR/P, got '$address'"
        prefix=$((10#${BASH_REMATCH[2]}))
        ip_number "${BASH_REMATCH[1]}" || die "add: --address wants ADDR/P, got '$address'"
        ((prefix >= 16 && prefix <= 30)) || die "add: the prefix of --address must lie in 16..30"
        in_lab_networks "$NUMBER" ||
            die "add: $address lies outside the lab's networks (198.51.100.0/24, 203.0.113.0/24, 198.18.0.0/15)"
        local host=$((NUMBER & ((1 << (32 - prefix)) - 1)))
        ((host != 0 && host != (1 << (32 - prefix)) - 1)) || die "add: $address is its subnet's network or broadcast address"
        printf -v address '%d.%d.%d.%d' $((NUMBER >> 24)) $((NUMBER >> 16 & 255)) $((NUMBER >> 8 & 255)) $((NUMBER & 255))
    fi

    lock_state
    local -A names=() macs=() serials=() printers=() others=()
    local n ns m s a rest kind
    while IFS=, read -r n ns m s a rest; do
        [[ -n $n ]] || continue
        names[$n]=1 macs[${m^^}]=$n serials[$s]=1 printers[$a]=1
    done < <(tail -n +2 "$STATE/printers.csv")
    while IFS=, read -r a ns kind; do
        [[ -z $a || $kind == printer ]] || others[$a]=$kind
    done < <(tail -n +2 "$STATE/hosts.csv")
    [[ -z ${LAB_SECOND_ADDRESS:-} ]] || others[$LAB_SECOND_ADDRESS]="PC's second adapter"
    [[ -z ${names[$name]:-} ]] || die "add: the lab has a printer $name already"
    ns=a$name
    if own_namespaces | grep -qx "${PREFIX}$ns"; then die "add: the namespace ${PREFIX}$ns is there already"; fi
    [[ -z $mac || -z ${macs[$mac]:-} ]] || die "add: printer ${macs[$mac]} has the MAC $mac already"
    if [[ -n $address ]]; then
        [[ -z ${others[$address]:-} ]] || die "add: $address is the address of the lab's ${others[$address]}"
    else
        local h
        for ((h = 150; h <= 254; h++)); do
            [[ -n ${printers[$FOREIGN_NET.$h]:-} || -n ${others[$FOREIGN_NET.$h]:-} ]] || break
        done
        ((h <= 254)) || die "add: no address of $FOREIGN_NET.150 to .254 is free"
        address=$FOREIGN_NET.$h
    fi
    # The n-th printer added gets number n, past the numbers whose MAC or serial number is taken.
    local number=$((${LAB_ADDED:-0} + 1))
    while :; do
        mac_of 02-51-56 4 "$number"
        serial_of QV A "$number"
        [[ -n $mac || -z ${macs[$MAC]:-} ]] && [[ -n $serial || -z ${serials[$SERIAL]:-} ]] && break
        ((number++))
    done
    ((number <= 65535)) || die "add: no more printers can be numbered"
    mac=${mac:-$MAC} serial=${serial:-$SERIAL}

    local full=${PREFIX}$ns
    outer_mounts ip netns add "$full" || die "add: could not make the namespace $full"
    if ! {
        ip netns exec "$full" sysctl -qw "${NS_SYSCTLS[@]}" &&
            ip -n "${PREFIX}sw" -batch - <<<"link add v-$ns type veth peer name eth0 netns $full
link set v-$ns master br0
link set v-$ns up" &&
            ip -n "$full" -batch - <<<"${LINK_UP}route add $FOREIGN_NET.0/24 dev eth0
route add $LAB_SUBNET dev eth0
link add link eth0 name $name address ${mac//-/:} type macvlan mode bridge
link set $name up
addr add $address/$prefix dev $name noprefixroute"
    }; then
        unplug "$name"
        die "add: could not wire $name into the lab"
    fi
    if [[ -n $LAB_SIMULATOR ]]; then
        start_in "$ns" "sim-$ns" "$LAB_SIMULATOR" --interface eth0 --own-links --log-dir "$STATE/log" \
            --printer "name=$name,mac=$mac,serial=$serial,address=$address/$prefix,fault=$fault"
        if ! (wait_ready "sim-$ns"); then
            unplug "$name"
            exit 1
        fi
    fi
    echo "$name,$full,$mac,$serial,$address,$prefix,added,$fault,$STATE/log/$name.log" >>"$STATE/printers.csv"
    echo "$address,$full,printer" >>"$STATE/hosts.csv"
    set_env LAB_ADDED "$number"
    update_lists "$address" "$full" live
    echo "lab: added $name $mac $serial at $address/$prefix"
}

cmd_remove() {
    need_root
    (($# == 1)) || die "usage: lab.sh remove NAME"
    local name=$1 row full address segment
    lock_state
    row=$(awk -F, -v name="$name" 'NR > 1 && $1 == name { print; exit }' "$STATE/printers.csv")
    [[ -n $row ]] || die "remove: the lab has no printer $name"
    IFS=, read -r _ full _ _ address _ segment _ <<<"$row"
    [[ $segment == added ]] || die "remove: $name is one of the printers \`up\` made; only those \`add\` brought can go"
    unplug "$name"
    drop_rows "$STATE/printers.csv" 1 "$name"
    drop_rows "$STATE/hosts.csv" 2 "$full"
    if cut -d, -f1 "$STATE/hosts.csv" | grep -qFx "$address"; then
        update_lists "" "$full" silent
    else
        update_lists "$address" "$full" silent
    fi
    echo "lab: removed $name"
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
        echo "== $ns: $(ip -n "$ns" -4 -o addr show scope global 2>/dev/null | awk '{printf "%s ", $4}')"
    done
    if [[ -d $STATE/run ]]; then
        for f in "$STATE"/run/*.pid; do
            [[ -e $f ]] || continue
            local pid
            pid=$(<"$f")
            echo "$(basename "$f" .pid): pid $pid $(running "$pid" && echo running || echo gone)"
        done
    fi
    echo "loss: $(ip netns exec "${PREFIX}sw" nft list table bridge quorvex_loss 2>/dev/null | grep -o '.*drop' | sed 's/^[[:space:]]*//' || echo off)"
}

case ${1:-} in
    up) shift; cmd_up "$@" ;;
    down) shift; cmd_down ;;
    exec) shift; cmd_exec "$@" ;;
    loss) shift; cmd_loss "$@" ;;
    forge) shift; cmd_forge "$@" ;;
    add) shift; cmd_add "$@" ;;
    remove) shift; cmd_remove "$@" ;;
    status) shift; cmd_status ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
