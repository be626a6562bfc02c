#!/usr/bin/env bash
# The whole test suite on a fresh machine: installs what is missing, checks the formatting,
# builds and runs every test (the lab tests too when run as root), then again under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the free-address scan under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/setup.sh
scripts/check-format.sh

if [[ $(id -u) -ne 0 ]]; then
    echo "test: not root: the lab tests are skipped (they need network namespaces)" >&2
fi

build_and_test() {  # name, ctest arguments..., --, cmake arguments...
    local name=$1; shift
    local ctest_args=()
    while [[ $1 != -- ]]; do ctest_args+=("$1"); shift; done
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
# The fuzz targets, a few seconds each under ASan and UBSan (clang; see scripts/fuzz.sh).
echo "=== fuzz"
scripts/fuzz.sh 3
echo "test: all passed"
