# shellcheck shell=bash
# Sourced by lab.sh. What `up` builds: the namespaces, the switch and its links, the addresses
# of the hosts and the printers' own links.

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
