# shellcheck shell=bash
# Sourced by lab.sh. The state folder's files: written whole at `up` (printers.csv, hosts.csv,
# lab.env), changed under a lock by `add` and `remove`.

# What `up` made, in the state files. The writers after it read the locals of write_state: the
# PC's and the gateway's addresses, the ARP-only hosts' and the late hosts' (ADDR=MS).
write_state() {
    local h pc gw arp_list=() late_list=()
    host_address "$PC_HOST"
    pc=$ADDR
    host_address "$GW_HOST"
    gw=$ADDR
    for h in "${UP_ARP_HOSTS[@]}"; do
        host_address "$h"
        arp_list+=("$ADDR")
    done
    for h in "${!UP_LATE[@]}"; do
        host_address "$h"
        late_list+=("$ADDR=${UP_LATE[$h]}")
    done
    write_printers_csv
    write_hosts_csv
    write_lab_env
}

write_printers_csv() {
    local i
    {
        echo "name,ns,mac,serial,address,prefix,segment,fault,log"
        for i in "${!P_NAME[@]}"; do
            echo "${P_NAME[$i]},${PREFIX}${P_NS[$i]},${P_MAC[$i]},${P_SERIAL[$i]},${P_ADDR[$i]},${P_PREFIX[$i]},${P_SEG[$i]},${P_FAULT[$i]},$STATE/log/${P_NAME[$i]}.log"
        done
    } >"$STATE/printers.csv"
}

write_hosts_csv() {
    local i h
    {
        echo "address,ns,kind"
        echo "$gw,${PREFIX}gw,gateway"
        echo "$pc,${PREFIX}pc,pc"
        for h in "${arp_list[@]}"; do echo "$h,${PREFIX}arp,arp"; done
        for h in "${late_list[@]}"; do echo "${h%=*},${PREFIX}late,late"; done
        for i in "${!P_NAME[@]}"; do echo "${P_ADDR[$i]},${PREFIX}${P_NS[$i]},printer"; done
    } >"$STATE/hosts.csv"
}

write_lab_env() {
    local h g spaces=()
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
