#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the lab and the demo need; does nothing when
# all are present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libcli11-dev nlohmann-json3-dev
    iproute2 nftables arp-scan procps time
    xvfb xauth fonts-wqy-microhei qt6-translations-l10n
    openbox imagemagick x11-utils libxcb1-dev pkgconf
    shellcheck
    scdoc dpkg-dev file libcap2-bin lintian appstream jq
    libfccp-dev clang-14 libfuzzer-14-dev libclang-rt-14-dev tcpdump bc
)

# The Windows builds: mingw-w64 cross compilers, and wine to run their tests (wine32 is an i386
# package, so i386 must be a foreign architecture of dpkg first).
packages+=(mingw-w64 wine wine64 wine32:i386)
needs_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    needs_i386=1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "setup: missing packages (run as root to install): ${missing[*]}" >&2
        exit 1
    fi
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ((needs_i386)); then dpkg --add-architecture i386; fi
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
