#!/usr/bin/env bash
# Runs one command inside a lab of its own and always takes the lab down again.
#   lab-test.sh [--id ID] [--in NAME] [--sim PATH] [UP-OPTIONS...] -- COMMAND...
# --id      lab ID (letters and digits; default: one per process)
# --in      namespace the command runs in (default pc)
# --sim     printer simulator passed to `lab.sh up`
# Exits 77 (skipped) when not root; otherwise with the command's exit code, or 1 when the lab
# could not be built.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ $(id -u) -ne 0 ]]; then
    echo "SKIPPED: the lab tests need root (they build network namespaces); run ctest as root" >&2
    exit 77
fi

id="" in=pc up=()
while (($#)) && [[ $1 != -- ]]; do
    case $1 in
        --id) id=$2; shift 2 ;;
        --in) in=$2; shift 2 ;;
        --sim) up+=(--sim "$2"); shift 2 ;;
        *) up+=("$1"); shift ;;
    esac
done
[[ ${1:-} == -- ]] || { echo "lab-test: usage: lab-test.sh [options] -- COMMAND..." >&2; exit 2; }
shift
(($#)) || { echo "lab-test: no command given" >&2; exit 2; }

export QUORVEX_LAB_ID=${id:-t$$}
unset QUORVEX_LAB_STATE
trap '"$here/lab.sh" down' EXIT
trap 'exit 143' TERM INT
"$here/lab.sh" up "${up[@]}" >/dev/null || { echo "lab-test: the lab did not come up" >&2; exit 1; }
rc=0
"$here/lab.sh" exec "$in" -- "$@" || rc=$?
exit "$rc"
