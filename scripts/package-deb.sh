#!/usr/bin/env bash
# Builds the Debian packages with CPack, in BUILD_DIR (default build/package):
#   quorvex_VERSION_ARCH.deb      the library, quorvex-cli, Quorvex, desktop entry, icons, AppStream
#                                 metainfo, man pages, bash completion
#   quorvex-dev_VERSION_ARCH.deb  the headers and the libQuorvexDLL.so link
# Compiled with Debian's build flags (dpkg-buildflags), stripped, dependencies by dpkg-shlibdeps.
# Needs no root; prints the paths of the packages it built.
#   scripts/package-deb.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/package}")

for tool in dpkg-buildflags dpkg-shlibdeps file scdoc gzip; do
    command -v "$tool" >/dev/null ||
        { echo "package-deb: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

cd "$root"  # dpkg-buildflags maps the source folder to "." in the debug paths
flags() { dpkg-buildflags --get "$1"; }
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" \
    -DQUORVEX_DEBIAN_PACKAGE=ON -DQUORVEX_MAN_PAGES=ON \
    -DQUORVEX_BUILD_APP=ON -DQUORVEX_BUILD_TOOLS=ON -DQUORVEX_BUILD_TESTS=OFF -DQUORVEX_BUILD_BENCH=OFF \
    "-DCMAKE_C_FLAGS=$(flags CFLAGS) $(flags CPPFLAGS)" "-DCMAKE_CXX_FLAGS=$(flags CXXFLAGS) $(flags CPPFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" "-DCMAKE_SHARED_LINKER_FLAGS=$(flags LDFLAGS)" >/dev/null
cmake --build "$build" -j "$(nproc)" >"$build/package-build.log" ||
    { tail -n 30 "$build/package-build.log" >&2; exit 1; }
(cd "$build" && cpack -G DEB) >"$build/cpack.log" || { tail -n 30 "$build/cpack.log" >&2; exit 1; }
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$build/cpack.log"
