#!/usr/bin/env bash
# Runs the Win32 GUI test under wine in a display of its own (Xvfb, with a window manager for the
# frames: tests/x11/with-display.sh), in a fresh wine prefix that knows a CJK font, and turns its
# screenshots into PNG.
#   run-gui-test.sh --arch i686|x86_64 [--prefix-given] TEST.exe SCREENSHOT_DIR
# --prefix-given: run in the booted prefix WINEPREFIX names (tools/wine/wine-lab.sh makes one per
# lab run, so that its server starts in the lab's namespace) instead of a fresh one.
# Exits 77 (skipped) without wine for the architecture, without Xvfb or without openbox.
set -euo pipefail
trap 'echo "run-gui-test: line $LINENO failed: $BASH_COMMAND" >&2' ERR
usage="usage: run-gui-test.sh --arch ARCH [--prefix-given] TEST.exe DIR"
arguments=("$@")
[[ ${1:-} == --arch ]] || { echo "$usage" >&2; exit 2; }
arch=$2
shift 2
given=false
if [[ ${1:-} == --prefix-given ]]; then given=true; shift; fi
(($# == 2)) || { echo "$usage" >&2; exit 2; }
test=$1 shots=$2
$given && [[ -z ${WINEPREFIX:-} ]] && { echo "run-gui-test: --prefix-given without WINEPREFIX" >&2; exit 2; }
wine=("$(dirname "${BASH_SOURCE[0]}")/../../tools/wine/wine-run.sh" --arch "$arch" --display)
rc=0
"${wine[@]}" --version >/dev/null 2>&1 || rc=$?
((rc != 77)) || exec "${wine[@]}" --version  # says why
# in a display of its own, with a window manager for the frames (77 without Xvfb or openbox)
if [[ -z ${QUORVEX_OWN_DISPLAY:-} ]]; then
    QUORVEX_OWN_DISPLAY=1 exec "$(dirname "${BASH_SOURCE[0]}")/../x11/with-display.sh" "$0" "${arguments[@]}"
fi

work=$(mktemp -d /tmp/quorvex-win32-gui.XXXXXX)
# shellcheck disable=SC2317  # run by the trap
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
$given || export WINEPREFIX=$work/prefix
export WINEDEBUG=-all

# A prefix boots in 10-20 s; one that hangs fails here, by name, long before the test's own limit.
$given || timeout 150 "${wine[@]}" wineboot -i >/dev/null 2>&1
# Without a font link wine draws Chinese as boxes
"$(dirname "${BASH_SOURCE[0]}")/../../tools/wine/wine-fonts.sh" --arch "$arch"

# wine draws the windows' own frames, so the screenshots show the classic Win32 frames
"${wine[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1

mkdir -p "$shots"
status=0
"${wine[@]}" "$test" "$(winepath -w "$shots" 2>/dev/null || echo "Z:${shots//\//\\}")" || status=$?
wineserver -w >/dev/null 2>&1 || true
if command -v convert >/dev/null; then
    for bmp in "$shots"/*.bmp; do
        [[ -e $bmp ]] || continue
        convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
    done
fi
exit "$status"
