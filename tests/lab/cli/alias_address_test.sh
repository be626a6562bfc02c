#!/usr/bin/env bash
# A second address on the PC's adapter, as a technician adds one for printers still on a factory
# subnet: discovery and assignment chosen by that address send from it, so the answers come back
# to it. Runs in the lab's PC namespace (QUORVEX_LAB_STATE describes the lab).
#   alias_address_test.sh CLI
set -euo pipefail
cli=$1
# shellcheck disable=SC1091
. "$QUORVEX_LAB_STATE/lab.env"
alias=198.51.100.10
fail() { echo "FAIL: $*" >&2; exit 1; }

ip address add "$alias/24" dev eth0
IFS=, read -r _ _ mac _ address _ < <(grep ',foreign,' "$QUORVEX_LAB_STATE/printers.csv" | head -n 1)
[[ -n $mac ]] || fail "the lab has no foreign printer"

found=$("$cli" --address "$alias" discover --json)
jq -e --arg mac "$mac" --arg address "$address" \
    '.printers | any(.mac == $mac and .address == $address)' <<<"$found" >/dev/null ||
    fail "discovery from $alias did not find $mac at $address: $found"

# The other segment's own mask and gateway: the adapter's gateway lies outside it.
target=198.51.100.61
out=$("$cli" --address "$alias" assign "$mac" "$target" --mask 255.255.255.0 --gateway 198.51.100.1 --json) ||
    fail "assign from $alias exited $?: $out"
jq -e '.results[0].status == "confirmed"' <<<"$out" >/dev/null || fail "not confirmed: $out"
echo "alias address: discovery and assignment from $alias work"
