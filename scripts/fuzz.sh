#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (build/fuzz) and runs each one over its seed corpus in tests/fuzz/corpus/.
#   scripts/fuzz.sh [SECONDS]     each target for SECONDS (default 10)
#   FUZZ_RUNS=N scripts/fuzz.sh   each target for N executions instead
# New inputs the fuzzer finds go to build/fuzz/corpus/, never into the repository; a crash
# stops the run with the target's report and the input that caused it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
build=$root/build/fuzz
[[ $seconds =~ ^[0-9]+$ ]] || { echo "fuzz: SECONDS must be a number" >&2; exit 2; }
command -v clang++-14 >/dev/null || { echo "fuzz: clang++-14 is missing (scripts/setup.sh)" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DQUORVEX_FUZZ=ON \
    -DQUORVEX_SANITIZE=address,undefined -DQUORVEX_BUILD_APP=OFF -DQUORVEX_BUILD_TESTS=OFF \
    -DQUORVEX_BUILD_BENCH=OFF >/dev/null
targets=()
for seed in "$root"/tests/fuzz/corpus/*/; do targets+=("fuzz_$(basename "$seed")"); done
cmake --build "$build" --target "${targets[@]}"

limit=(-max_total_time="$seconds")
[[ -n ${FUZZ_RUNS:-} ]] && limit=(-runs="$FUZZ_RUNS")
total=0
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    work=$build/corpus/$name
    mkdir -p "$work"
    log=$build/$name.log
    if ! "$build/tests/fuzz/$target" "${limit[@]}" -max_len=4096 -artifact_prefix="$build/$name-" \
        -print_final_stats=1 "$work" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "fuzz: $target failed (log $log)" >&2
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    total=$((total + ${runs:-0}))
    printf '%-20s %12s executions\n' "$target" "${runs:-?}"
done
printf '%-20s %12s executions\n' "all" "$total"
