# shellcheck shell=bash
# Sourced by lab.sh. `add` and `remove`: a printer plugged into the lab that is up, and unplugged.

# Ends the simulator of the added printer $1 and whatever else runs in its namespace, removes the
# namespace (its veth goes with it) and the printer's files.
unplug() {
    local ns=a$1 pids=() inside=()
    [[ -e $STATE/run/sim-$ns.pid ]] && pids+=("$(<"$STATE/run/sim-$ns.pid")")
    # shellcheck disable=SC2153 # the lab's PREFIX, of common.sh
    read -r -d '' -a inside < <(pids_in "${PREFIX}$ns") || true
    end_processes "${pids[@]}" "${inside[@]}"
    outer_mounts ip netns delete "${PREFIX}$ns" 2>/dev/null || true
    rm -f "$STATE/run/sim-$ns.pid" "$STATE/run/sim-$ns.ready" "$STATE/log/sim-$ns.out" "$STATE/log/$1.log"
}

# `add` in steps. The steps after cmd_add read and set its locals: the printer as given (name,
# address, prefix, mac, serial, fault), the lab's tables of what is taken, the printer's namespace
# (ns, full) and number.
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
    check_added

    lock_state
    local -A names=() macs=() serials=() printers=() others=()
    local ns number full
    read_taken
    choose_added
    wire_added
    echo "$name,$full,$mac,$serial,$address,$prefix,added,$fault,$STATE/log/$name.log" >>"$STATE/printers.csv"
    echo "$address,$full,printer" >>"$STATE/hosts.csv"
    set_env LAB_ADDED "$number"
    update_lists "$address" "$full" live
    echo "lab: added $name $mac $serial at $address/$prefix"
}

# The name and the options of `add` as given; the MAC and the address in the lab's spelling.
check_added() {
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
        # shellcheck disable=SC2153 # the result of ip_number
        in_lab_networks "$NUMBER" ||
            die "add: $address lies outside the lab's networks (198.51.100.0/24, 203.0.113.0/24, 198.18.0.0/15)"
        local host=$((NUMBER & ((1 << (32 - prefix)) - 1)))
        ((host != 0 && host != (1 << (32 - prefix)) - 1)) || die "add: $address is its subnet's network or broadcast address"
        printf -v address '%d.%d.%d.%d' $((NUMBER >> 24)) $((NUMBER >> 16 & 255)) $((NUMBER >> 8 & 255)) $((NUMBER & 255))
    fi
}

# What the lab holds: the printers' names, MACs, serial numbers and addresses, and the addresses of
# its other hosts with their kind.
read_taken() {
    local n ns m s a rest kind
    while IFS=, read -r n ns m s a rest; do
        [[ -n $n ]] || continue
        names[$n]=1 macs[${m^^}]=$n serials[$s]=1 printers[$a]=1
    done < <(tail -n +2 "$STATE/printers.csv")
    while IFS=, read -r a ns kind; do
        [[ -z $a || $kind == printer ]] || others[$a]=$kind
    done < <(tail -n +2 "$STATE/hosts.csv")
    [[ -z ${LAB_SECOND_ADDRESS:-} ]] || others[$LAB_SECOND_ADDRESS]="PC's second adapter"
}

# Refuses what the lab holds already; picks what was not given: the address, the MAC, the serial
# number.
choose_added() {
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
    number=$((${LAB_ADDED:-0} + 1))
    while :; do
        mac_of 02-51-56 4 "$number"
        serial_of QV A "$number"
        [[ -n $mac || -z ${macs[$MAC]:-} ]] && [[ -n $serial || -z ${serials[$SERIAL]:-} ]] && break
        ((number++))
    done
    ((number <= 65535)) || die "add: no more printers can be numbered"
    mac=${mac:-$MAC} serial=${serial:-$SERIAL}
}

# The printer's namespace on the switch, its link with its address, and its simulator when the lab
# has one; what failed is unplugged again.
wire_added() {
    full=${PREFIX}$ns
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
