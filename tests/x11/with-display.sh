#!/usr/bin/env bash
# Runs a command in an X display of its own (Xvfb) under a window manager (openbox), for what
# only a real X server and window manager show: window titles, frames, stacking.
#   with-display.sh COMMAND [ARGS...]
# The command gets DISPLAY; its exit code is this script's. Exits 77 (skipped) without Xvfb or
# openbox.
set -euo pipefail
(($#)) || { echo "with-display: usage: with-display.sh COMMAND [ARGS...]" >&2; exit 2; }
for tool in Xvfb openbox; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: no $tool" >&2; exit 77; }
done

work=$(mktemp -d /tmp/quorvex-display.XXXXXX)
# Xvfb takes the first free display itself and names it (-displayfd): runs side by side never
# race for one.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
# shellcheck disable=SC2317  # run by the trap
cleanup() {
    if [[ -n ${wm:-} ]]; then kill "$wm" 2>/dev/null || true; fi
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
[[ -s $work/display ]] || { echo "with-display: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
openbox >/dev/null 2>&1 &
wm=$!
# A window mapped before the window manager runs is never managed: wait until it says it runs.
if command -v xprop >/dev/null; then
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
fi
status=0
"$@" || status=$?
exit "$status"
