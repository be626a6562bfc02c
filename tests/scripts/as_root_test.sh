#!/usr/bin/env bash
# demo.sh and test.sh started by a normal user: where sudo can run them they run again through it
# with every argument as given; where it cannot they stop at once with one line (exit 77).
# Needs root, to become that user.
set -euo pipefail
source_root=$(cd "$(dirname "$0")/../.." && pwd)
[[ $(id -u) -eq 0 ]] || { echo "SKIPPED: needs root to run the scripts as another user"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
mkdir "$tmp/bin" "$tmp/a build" "$tmp/scripts"
# Copies the user can read wherever the work tree lies; they stop before touching anything else.
cp "$source_root"/scripts/{demo,test,as-root}.sh "$tmp/scripts/"
root=$tmp
# A stand-in sudo: it answers the question whether it may run without a password, and prints
# what it was asked to run instead of running it.
cat >"$tmp/bin/sudo" <<'EOF'
#!/bin/sh
[ "$1" = -n ] && [ "$2" = true ] && exit 0
printf '[%s]' "$@"
EOF
chmod 755 "$tmp/bin/sudo"

failures=0
expect() {  # what, expected, actual
    if [[ $2 == "$3" ]]; then echo "ok: $1"; else
        printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3" >&2
        failures=$((failures + 1))
    fi
}
as_user() {  # PATH, script, arguments...: stdout, then "rc=N"; stderr into $tmp/err
    local rc=0
    setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$1" HOME=/nonexistent \
        bash "${@:2}" 2>"$tmp/err" </dev/null || rc=$?
    echo "rc=$rc"
}
keep=--preserve-env=QUORVEX_LAB_ID,QUORVEX_LAB_STATE,QUORVEX_TRACE,DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR

expect "demo.sh runs again through sudo with its arguments" \
    "[$keep][--][$root/scripts/demo.sh][--use-build][$tmp/a build]rc=0" \
    "$(as_user "$tmp/bin:/usr/bin:/bin" "$root/scripts/demo.sh" --use-build "$tmp/a build" | tr -d '\n')"
expect "test.sh runs again through sudo" "[$keep][--][$root/scripts/test.sh]rc=0" \
    "$(as_user "$tmp/bin:/usr/bin:/bin" "$root/scripts/test.sh" | tr -d '\n')"

# The system's path: no sudo, or one that may not run them without a password and no terminal to
# ask on. One line, nothing done.
for script in demo test; do
    expect "$script.sh without sudo stops with code 77" "rc=77" \
        "$(as_user /usr/bin:/bin "$root/scripts/$script.sh")"
    expect "$script.sh without sudo says so in one line" \
        "$script: needs root (network namespaces, packages); run it as root, or install sudo" "$(cat "$tmp/err")"
done

((failures == 0)) || exit 1
