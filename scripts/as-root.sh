# Sourced first thing by the scripts that need root (the network lab, apt-get, dpkg):
#   . "$(dirname "$0")/as-root.sh" NAME "$@"
# As root it does nothing. As another user it runs the calling script again through sudo, with
# the variables the scripts read; without sudo, or when sudo would have to ask for a password
# and there is no terminal to ask on, it says in one line that root is needed and exits 77
# (what the test runner counts as skipped).
# shellcheck shell=bash

if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null && { [[ -t 0 && -t 2 ]] || sudo -n true 2>/dev/null; }; then
        # sudo's HOME is root's, where X would look for the display's cookie.
        if [[ -n ${DISPLAY:-} && -z ${XAUTHORITY:-} && -f $HOME/.Xauthority ]]; then
            export XAUTHORITY=$HOME/.Xauthority
        fi
        exec sudo --preserve-env=QUORVEX_LAB_ID,QUORVEX_LAB_STATE,QUORVEX_TRACE,DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR \
            -- "$0" "${@:2}"
    fi
    echo "$1: needs root (network namespaces, packages); run it as root, or install sudo" >&2
    exit 77
fi
