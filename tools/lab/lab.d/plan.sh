# shellcheck shell=bash
# Sourced by lab.sh. The plan of `up`, made before anything is built: the host numbers of the
# gateway, the PC, the late and ARP-only hosts and the printers, and each printer's name, MAC,
# serial number, namespace group and fault mode.

# Host numbers handed out so far in the PC's subnet.
declare -A TAKEN=()

next_free() {  # FREE = first host number >= $1 that is not taken; fails when there is none
    FREE=$1
    while ((FREE <= NET_HOSTS)) && [[ -n ${TAKEN[$FREE]:-} ]]; do ((FREE++)); done
    ((FREE <= NET_HOSTS))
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
        # shellcheck disable=SC2154 # t$i is a printer's name: UP_FAULT is associative (up.sh)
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
