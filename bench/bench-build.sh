# shellcheck shell=bash
# Sourced by the benchmarks that run in the lab: the root check and the build folder they use.
#   . "$root/bench/bench-build.sh"
#   bench_needs_root NAME            exit 77 (skipped) unless root
#   bench_build NAME PROGRAM [DIR]   BUILD = DIR, else the newest build/*/ that holds PROGRAM (a
#                                    path inside a build folder, e.g. tools/cli/quorvex-cli)
#   bench_needs NAME PROGRAM...      exit 1 unless BUILD holds every PROGRAM (paths as above)
#   bench_needs_tools NAME TOOL...   exit 1 unless every TOOL is installed
#   bench_say_failures NAME          a step that fails says where, rather than ending in silence

bench_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bench_needs_root() {
    if [[ $(id -u) -ne 0 ]]; then
        echo "bench/$1: skipped: needs root for the network lab" >&2
        exit 77
    fi
}

bench_build() {
    local name=$1 program=$2 candidate newest=""
    BUILD=${3:-}
    [[ -z $BUILD ]] || return 0
    for candidate in "$bench_tree"/build/*/"$program"; do
        if [[ -x $candidate && (-z $newest || $candidate -nt $newest) ]]; then newest=$candidate; fi
    done
    [[ -n $newest ]] || { echo "bench/$name: build the target $(basename "$program") first" >&2; exit 1; }
    BUILD=${newest%/"$program"}
}

bench_needs() {
    local name=$1 program missing=()
    shift
    for program; do [[ -x $BUILD/$program ]] || missing+=("$(basename "$program")"); done
    ((${#missing[@]} == 0)) || { echo "bench/$name: $BUILD lacks ${missing[*]}" >&2; exit 1; }
}

bench_needs_tools() {
    local name=$1 tool
    shift
    for tool; do
        command -v "$tool" >/dev/null || { echo "bench/$name: $tool is not installed" >&2; exit 1; }
    done
}

bench_say_failures() {
    # shellcheck disable=SC2064  # the name now, the line and command when a step fails
    trap "echo \"bench/$1: line \$LINENO failed: \$BASH_COMMAND\" >&2" ERR
}
