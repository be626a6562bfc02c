#!/usr/bin/env bash
# Runs a command that starts Windows programs under wine, inside a lab namespace, with a wine
# prefix of its own: wine's sockets live in its wineserver, which must start in this namespace
# and end before the lab goes down.
#   wine-lab.sh --arch i686|x86_64 -- COMMAND...
# The command gets QUORVEX_WINE (this folder's wine-run.sh with the architecture) and
# WINEPREFIX. The prefix is a copy of a template made once per architecture (wineboot takes
# some 15 s; a copy well under one), removed again afterwards.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
arch=""
while (($#)) && [[ $1 != -- ]]; do
    case $1 in
        --arch) arch=$2; shift 2 ;;
        *) echo "wine-lab: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ ${1:-} == -- ]] && shift
(($#)) || { echo "wine-lab: usage: wine-lab.sh --arch ARCH -- COMMAND..." >&2; exit 2; }

run=("$here/wine-run.sh" --arch "$arch")
rc=0
"${run[@]}" --version >/dev/null 2>&1 || rc=$?
if ((rc == 77)); then
    "${run[@]}" --version  # says why
    exit 77
fi

server() {  # wineserver of the architecture's wine, for -k and -w
    local s
    for s in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver wineserver; do
        if command -v "$s" >/dev/null 2>&1 && "$s" --version >/dev/null 2>&1; then
            "$s" "$@"
            return
        fi
    done
}

templates=${QUORVEX_WINE_TEMPLATES:-/var/tmp/quorvex-wine-templates}
template=$templates/$arch
mkdir -p "$templates"
(
    flock 9
    # the marker names what a complete template holds: a template of an older kind is made again
    if [[ ! -f $template/.complete-fonts ]]; then
        rm -rf "$template"
        WINEPREFIX=$template "${run[@]}" wineboot -i >/dev/null 2>&1 || true
        WINEPREFIX=$template "$here/wine-fonts.sh" --arch "$arch"  # Chinese text, not boxes
        WINEPREFIX=$template server -w
        [[ -f $template/system.reg ]] || { echo "wine-lab: wineboot made no prefix in $template" >&2; exit 1; }
        touch "$template/.complete-fonts"
    fi
) 9>"$templates/.lock"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-wine-XXXXXX")
# Hard links for the bulk; the registry files, which wine rewrites, as real copies.
cp -al "$template/." "$prefix/"
for reg in "$prefix"/*.reg; do cp --remove-destination "$template/$(basename "$reg")" "$reg"; done
rm -f "$prefix/.complete-fonts"
export WINEPREFIX=$prefix
export QUORVEX_WINE="${run[*]}"
# shellcheck disable=SC2317  # run by the EXIT trap
finish() {
    server -k 2>/dev/null || true
    server -w 2>/dev/null || true
    rm -rf "$prefix"
}
trap finish EXIT
rc=0
"$@" || rc=$?
exit "$rc"
