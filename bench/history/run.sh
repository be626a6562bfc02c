#!/usr/bin/env bash
# The history command's reading and filtering of 100,000 journal rows in memory; then, when the
# build holds quorvex-cli, history over 1,000,000 rows (time and peak memory of each form) and a
# command's start after 10 rotations (no network, no root; about 400 MB of disk in /tmp).
# By hand: quorvex_bench_history --write DIR keeps the records (DIR/large, DIR/rotated) for
# /usr/bin/time -v quorvex-cli --journal DIR/large/journal.csv history.
# Usage: bench/history/run.sh BUILD_DIR
set -euo pipefail
cli=$1/tools/cli/quorvex-cli
if [[ -x $cli ]]; then
    "$1/bench/history/quorvex_bench_history" --cli "$(realpath "$cli")"
else
    "$1/bench/history/quorvex_bench_history"
fi
