# shellcheck shell=bash
# Sourced by lab.sh. The lab's ID, namespace prefix and state folder, and what every command
# uses: the message it dies with, the root check, the lab's namespaces and the processes in them.

die() {
    echo "lab: $*" >&2
    exit 1
}

LAB_ID=${QUORVEX_LAB_ID:-}
[[ $LAB_ID =~ ^[A-Za-z0-9]*$ ]] || die "QUORVEX_LAB_ID may hold only letters and digits: '$LAB_ID'"
readonly PREFIX="qvx${LAB_ID}-"
# shellcheck disable=SC2034 # the other parts' to use
readonly STATE=${QUORVEX_LAB_STATE:-/run/quorvex-lab/qvx${LAB_ID}}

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

# Waits for every pid given; fails when any of them failed. The namespaces' own steps run side
# by side: one after another, a lab of 1,000 printers took seconds longer to come up.
wait_all() {
    local pid failed=0
    for pid in "$@"; do wait "$pid" || failed=1; done
    return "$failed"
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
