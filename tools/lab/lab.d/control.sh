# shellcheck shell=bash
# Sourced by lab.sh. `exec`, `loss` and `status` on the lab that is up, and `down`, which ends it.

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
