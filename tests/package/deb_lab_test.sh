#!/usr/bin/env bash
# The Debian packages on this machine, end to end: install them with dpkg, check the programs,
# the capability and the files, let a normal user discover and scan in the lab with the installed
# quorvex-cli (the raw ARP backend, by the capability alone) and start the installed Quorvex,
# build and run a program against the installed headers and library, then purge both packages
# and check that nothing of them is left.
#   deb_lab_test.sh VERSION PACKAGE.deb DEV-PACKAGE.deb
# Runs as root in the lab's PC namespace (lab-test.sh); skipped (77) when a quorvex package is
# installed already, which the test would otherwise remove.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
(($# == 3)) || { echo "usage: deb_lab_test.sh VERSION PACKAGE.deb DEV-PACKAGE.deb" >&2; exit 2; }
version=$1 deb=$2 dev_deb=$3
packages=(quorvex quorvex-dev)
# A normal user, with a journal of its own (the lab's is root's, which it may not read).
nobody=(env "QUORVEX_JOURNAL=/tmp/qvx-nobody-$$/journal.csv" setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
: "${QUORVEX_LAB_STATE:?not inside a lab}"
# shellcheck disable=SC1091
. "$QUORVEX_LAB_STATE/lab.env"

failures=0
check() {  # what, command...: the command must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
status_of() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true; }
absent() { local state; state=$(status_of "$1"); [[ -z $state || $state == not-installed ]]; }
# dpkg refuses at once while apt or another dpkg holds its lock; wait for it a while.
run_dpkg() {
    local tries=60
    until dpkg "$@" >"$tmp/dpkg.log" 2>&1; do
        if ! grep -q "lock" "$tmp/dpkg.log" || ((--tries == 0)); then
            cat "$tmp/dpkg.log" >&2
            return 1
        fi
        sleep 2
    done
}

for package in "${packages[@]}"; do
    if ! absent "$package"; then
        echo "SKIPPED: $package is $(status_of "$package") on this machine; the test would remove it" >&2
        exit 77
    fi
done

tmp=$(mktemp -d)
installed=0
cleanup() {
    if ((installed)); then dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true; fi
    rm -rf "$tmp" "/tmp/qvx-nobody-$$"
}
trap cleanup EXIT

run_dpkg -i "$deb" "$dev_deb"
installed=1
check "both packages installed" [ "$(status_of quorvex) $(status_of quorvex-dev)" = "installed installed" ]
dpkg -L "${packages[@]}" | sort -u >"$tmp/files"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for path in /usr/bin/quorvex-cli /usr/bin/Quorvex "/usr/lib/$multiarch/libQuorvexDLL.so.1" \
    "/usr/lib/$multiarch/libQuorvexDLL.so" /usr/include/QuorvexDLL.h \
    /usr/share/man/man1/quorvex-cli.1.gz /usr/share/man/man1/Quorvex.1.gz \
    /usr/share/bash-completion/completions/quorvex-cli /usr/share/applications/quorvex.desktop \
    /usr/share/metainfo/org.quorvex.Quorvex.metainfo.xml /usr/share/icons/hicolor/48x48/apps/quorvex.png; do
    check "installed $path" grep -qxF "$path" "$tmp/files"
done
check "the loader knows libQuorvexDLL.so.1" grep -q "libQuorvexDLL.so.1 " <(ldconfig -p)
check "quorvex-cli --version" [ "$(/usr/bin/quorvex-cli --version)" = "quorvex-cli $version" ]
for program in quorvex-cli Quorvex; do
    check "$program has cap_net_raw and nothing more" \
        [ "$(getcap "/usr/bin/$program")" = "/usr/bin/$program cap_net_raw=ep" ]
done
privileged=()
while read -r path; do
    if [[ -f $path && ! -L $path && (-u $path || -g $path) ]]; then privileged+=("$path"); fi
done <"$tmp/files"
check "no setuid or setgid file" [ ${#privileged[@]} -eq 0 ]
check "completion offers the commands" [ "$(bash -c '. /usr/share/bash-completion/completions/quorvex-cli
    COMP_WORDS=(quorvex-cli o); COMP_CWORD=1; _quorvex_cli; echo "${COMPREPLY[*]}"')" = onekey ]
check "man finds both pages" man -w quorvex-cli Quorvex
if command -v appstreamcli >/dev/null; then
    check "AppStream metainfo valid" appstreamcli validate --no-net /usr/share/metainfo/org.quorvex.Quorvex.metainfo.xml
fi

# A normal user: discovery needs nothing, the scan's packet socket only the file capability.
"${nobody[@]}" /usr/bin/quorvex-cli discover --json >"$tmp/discover.json"
jq -r '.printers[].mac' "$tmp/discover.json" | sort >"$tmp/found"
awk -F, 'NR > 1 { print $3 }' "$LAB_PRINTERS_CSV" | sort >"$tmp/expected"
check "a normal user's discovery finds every printer of the lab" cmp -s "$tmp/found" "$tmp/expected"
"${nobody[@]}" /usr/bin/quorvex-cli free --json >"$tmp/free.json"
check "a normal user's scan ran the raw backend" [ "$(jq -r .backend "$tmp/free.json")" = raw ]
jq -r '.free[]' "$tmp/free.json" | sort >"$tmp/free"
tr ' ' '\n' <<<"$LAB_SILENT" | sed '/^$/d' | sort >"$tmp/silent"
check "the scan lists exactly the silent addresses" cmp -s "$tmp/free" "$tmp/silent"
# The desktop program starts with the capability and runs until it is stopped.
rc=0
QT_QPA_PLATFORM=offscreen timeout 5 "${nobody[@]}" /usr/bin/Quorvex >"$tmp/quorvex.log" 2>&1 || rc=$?
check "a normal user's Quorvex runs (stopped after 5 s)" [ "$rc" -eq 124 ]
((rc == 124)) || cat "$tmp/quorvex.log" >&2

# The development package: a program built from the public header alone, over the installed library.
check "a program builds against the installed header and library" \
    g++ -std=c++20 -o "$tmp/consumer" "$here/../consumer/consumer.cpp" -lQuorvexDLL
if [[ -x $tmp/consumer ]]; then check "it runs the three operations" "$tmp/consumer"; fi

run_dpkg --purge quorvex-dev quorvex
installed=0
check "quorvex purged" absent quorvex
check "quorvex-dev purged" absent quorvex-dev
# What is left of the file list may only be folders that hold other packages' files.
left=()
while read -r path; do
    if [[ -L $path || -f $path ]]; then
        left+=("$path")
    elif [[ -d $path ]] && ! dpkg -S "$path" >/dev/null 2>&1 && [[ -z $(ls -A "$path") ]]; then
        left+=("$path")
    fi
done <"$tmp/files"
check "nothing of the packages is left" [ ${#left[@]} -eq 0 ]
((${#left[@]} == 0)) || printf 'left: %s\n' "${left[@]}" >&2
check "the loader forgot libQuorvexDLL" bash -c '! ldconfig -p | grep -q libQuorvexDLL'

((failures == 0)) || { echo "$failures checks failed" >&2; exit 1; }
echo "all package checks passed"
