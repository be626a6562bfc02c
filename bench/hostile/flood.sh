#!/usr/bin/env bash
# Runs in the lab's PC namespace (bench/hostile/run.sh): a flood from the gateway's namespace,
# then five CLI discoveries under it, per kind of flood.
set -euo pipefail
build=${QUORVEX_BENCH_BUILD:?}
# shellcheck disable=SC1091
source "$QUORVEX_LAB_STATE/lab.env"
printf '%-8s %-5s %10s %12s %9s\n' flood call seconds "peak RSS" printers
for kind in none empty full macs; do
    flooder=""
    if [[ $kind != none ]]; then
        ip netns exec "${LAB_PREFIX}gw" "$build/tools/lab/quorvex-lab-flood" --kind "$kind" --rate 300000 \
            --seconds 60 >"$QUORVEX_LAB_STATE/flood-$kind.out" &
        flooder=$!
        sleep 0.5
    fi
    for call in 1 2 3 4 5; do
        out=$(mktemp)
        /usr/bin/time -f '%e %M' -o "$out.time" "$build/tools/cli/quorvex-cli" discover --csv >"$out" 2>/dev/null || true
        read -r seconds kb <"$out.time"
        found=$(grep -c ',02-51-56-00-00-0' "$out" || true)
        printf '%-8s %-5s %10s %9.1f MB %9s\n' "$kind" "$call" "$seconds" "$(echo "$kb / 1024" | bc -l)" "$found/$LAB_LOCAL_PRINTERS"
        rm -f "$out" "$out.time"
    done
    if [[ -n $flooder ]]; then
        kill "$flooder"
        wait "$flooder" 2>/dev/null || true
        echo "         flooder: $(cat "$QUORVEX_LAB_STATE/flood-$kind.out")"
    fi
done
