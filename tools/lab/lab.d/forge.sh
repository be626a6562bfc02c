# shellcheck shell=bash
# Sourced by lab.sh. `forge`: a host that answers discovery as printers it is not.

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
