# shellcheck shell=bash
# Sourced by lab.sh. The lab's programs, each in a namespace with a pid and a ready file: the
# simulators and the late hosts' tool of `up` (and the printers of `add`, the forger of `forge`).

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
