#!/usr/bin/env bash
# Runs one Windows program under wine, quietly, for the cross builds' tests.
#   wine-run.sh --arch i686|x86_64 [--display] PROGRAM [ARGS...]
# --display: keep DISPLAY, for a program with windows (console programs run without one).
# Exits 77 (skipped) when this machine cannot run programs of that architecture under wine
# (no wine, or no 32-bit user mode for the 32-bit loader); otherwise with the program's code.
# WINEPREFIX defaults to a prefix of the calling user beside the program's build tree.
set -euo pipefail
arch=""
if [[ ${1:-} == --arch ]]; then arch=$2; shift 2; fi
keep_display=false
if [[ ${1:-} == --display ]]; then keep_display=true; shift; fi
(($#)) || { echo "wine-run: usage: wine-run.sh --arch ARCH PROGRAM [ARGS...]" >&2; exit 2; }

# Debian's /usr/bin/wine starts the 32-bit loader whenever it is installed, also for 64-bit
# programs; take the loader of the architecture directly.
case $arch in
    x86_64) loaders=(/usr/lib/wine/wine64 wine64 wine) ;;
    i686) loaders=(/usr/lib/wine/wine wine) ;;
    *) echo "wine-run: unknown architecture '$arch' (i686 or x86_64)" >&2; exit 2 ;;
esac
loader=""
for candidate in "${loaders[@]}"; do
    if command -v "$candidate" >/dev/null 2>&1 && "$candidate" --version >/dev/null 2>&1; then
        loader=$candidate
        break
    fi
done
if [[ -z $loader ]]; then
    echo "SKIPPED: this machine cannot run $arch programs under wine (wine missing, or no $arch user mode)" >&2
    exit 77
fi

export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/quorvex-wine-$(id -u)-$arch}
$keep_display || unset DISPLAY
exec "$loader" "$@"
