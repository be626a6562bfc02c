#!/usr/bin/env bash
# The whole test suite on a fresh machine: installs what is missing, checks the formatting,
# builds and runs every test (the lab tests too), then again under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the free-address scan under ThreadSanitizer.
# Needs root (packages, the network lab): as another user it runs itself again through sudo.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=as-root.sh
. "$(dirname "$0")/as-root.sh" test "$@"
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/setup.sh
scripts/check-format.sh

build_and_test() {  # name, ctest arguments..., --, cmake arguments...
    local name=$1; shift
    local ctest_args=()
    while (($#)) && [[ $1 != -- ]]; do ctest_args+=("$1"); shift; done
    (($#)) || { echo "test: build_and_test $name: no -- before the cmake arguments" >&2; exit 2; }
    shift
    echo "=== $name"
    cmake -S "$root" -B "$root/build/$name" -G Ninja "$@" >/dev/null
    cmake --build "$root/build/$name" -j "$jobs"
    ctest --test-dir "$root/build/$name" --output-on-failure -j "$jobs" "${ctest_args[@]}"
}

# The Win32 desktop program for one architecture: cross-built with mingw-w64 and driven through
# its controls under wine and Xvfb (skipped where wine cannot run the architecture). Runs after
# the Windows build of the library: windows_gui_test i686; windows_gui_test x86_64
windows_gui_test() {  # arch
    local arch=$1 dir=$root/build/win32-gui-$1
    echo "=== windows gui $arch"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$arch-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BUILD_APP=OFF -DQUORVEX_BUILD_TOOLS=OFF -DQUORVEX_BUILD_TESTS=OFF \
        -DQUORVEX_BUILD_BENCH=OFF >/dev/null
    cmake --build "$dir" -j "$jobs" --target Quorvex quorvex_win32_gui_test
    ctest --test-dir "$dir" --output-on-failure -R '^win32[.]gui$'
}

build_and_test release -- -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test asan -- -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=address,undefined -DQUORVEX_BUILD_BENCH=OFF
build_and_test tsan -L scan -- -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=thread \
    -DQUORVEX_BUILD_APP=OFF -DQUORVEX_BUILD_BENCH=OFF
echo "test: all passed"
