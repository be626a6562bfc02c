# shellcheck shell=bash
# Sourced by lab.sh. `up`: its options, checked, and its steps in order.

# What `up` builds, step by step; the steps share these.
declare -A UP_FAULT=() UP_LATE=() UP_LATE_GIVEN=()
UP_PC=203.0.113.10/24 UP_LOCAL=4 UP_FOREIGN=1 UP_ARP=2 UP_FIRST=20 UP_PER_NS=50 UP_SECOND=0 UP_STRANDED=0
UP_MAC_PREFIX=02-51-56 UP_SERIAL_PREFIX=QV UP_SIM="" UP_NO_SIM=0 UP_HOST_TOOL=""
# shellcheck disable=SC2034 # filled and read by the steps of the other parts
UP_ARP_HOSTS=() UP_GROUPS=() UP_HOSTS=()
# Per printer, by index: name, namespace group, MAC text, hardware address, serial, address,
# prefix length, segment, fault mode.
# shellcheck disable=SC2034 # likewise
P_NAME=() P_NS=() P_MAC=() P_HW=() P_SERIAL=() P_ADDR=() P_PREFIX=() P_SEG=() P_FAULT=()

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
                    # shellcheck disable=SC2034 # read by the plan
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
    # shellcheck disable=SC2153 # the lab's PREFIX, of common.sh
    echo "lab: up ($PREFIX*: PC $UP_PC in $ADDR/$NET_PREFIX, $UP_LOCAL local, $UP_FOREIGN foreign, $UP_STRANDED stranded printers, $UP_ARP ARP-only hosts, ${#UP_LATE[@]} late hosts; state $STATE)"
}
