# shellcheck shell=bash
# Sourced by lab.sh. Address arithmetic: the PC's subnet from --pc, host numbers and dotted
# addresses, the lab's networks, and the MACs and serial numbers printers are numbered with.
# The other parts read what it sets: the subnet and the results of its helpers.
# shellcheck disable=SC2034

readonly FOREIGN_NET=198.51.100
readonly FOREIGN_PC_HOST=10
readonly GW_HOST=1
# The PC's subnet, set from --pc: its network as a number, prefix length, host count, and the
# PC's host number in it.
NET_BASE=0 NET_PREFIX=24 NET_HOSTS=254 PC_HOST=10

# The helpers below set variables instead of printing: a subshell per printer would make `up`
# of 250 printers take seconds.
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

# Whether the address number $1 lies in the lab's networks: 198.51.100.0/24, 203.0.113.0/24,
# 198.18.0.0/15.
in_lab_networks() {
    (((($1 & 0xFFFFFF00) == 0xC6336400) || (($1 & 0xFFFFFF00) == 0xCB007100) || (($1 & 0xFFFE0000) == 0xC6120000)))
}

mac_of() {  # MAC = prefix, segment, index
    printf -v MAC '%s-%02X-%02X-%02X' "$1" "$2" $(($3 >> 8)) $(($3 & 255))
}

serial_of() {  # SERIAL = prefix, segment letter, index
    local head="$1$2"
    printf -v SERIAL '%s%0*d' "$head" $((10 - ${#head})) "$3"
}
