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

build_and_test release -- -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test asan -- -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=address,undefined -DQUORVEX_BUILD_BENCH=OFF
build_and_test tsan -L scan -- -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=thread \
    -DQUORVEX_BUILD_APP=OFF -DQUORVEX_BUILD_BENCH=OFF
# --- Windows: both architectures cross-built with mingw-w64; unit tests and lab tests under wine
# (the lab's printers are the release build's simulator, its driver the release build's).
# The Win32 desktop program (label wine) is driven through its controls in the same tree.
# Where the machine cannot run an architecture under wine, its tests report themselves skipped:
# they all start through tools/wine/wine-run.sh, which exits 77 there.
windows_start=$SECONDS
runs_under_wine() {  # arch: whether wine starts this architecture's loader here
    local rc=0
    tools/wine/wine-run.sh --arch "$1" --version >/dev/null 2>&1 || rc=$?
    ((rc != 77))
}
for arch in i686 x86_64; do
    # 32-bit programs need the kernel's 32-bit user mode, which some machines lack ("Exec
    # format error" for wine's i386 loader).
    runs_under_wine "$arch" ||
        echo "test: this machine cannot run $arch programs under wine: its tests report themselves skipped"
    build_and_test "windows-$arch" -L "unit|wine" -- -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$arch-w64-mingw32.cmake" \
        -DQUORVEX_HOST_BUILD="$root/build/release"
done
echo "test: Windows builds and their tests took $((SECONDS - windows_start)) s"

# The fuzz targets, a few seconds each under ASan and UBSan (clang; see scripts/fuzz.sh).
echo "=== fuzz"
scripts/fuzz.sh 3
echo "test: all passed"
