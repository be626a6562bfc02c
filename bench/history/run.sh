#!/usr/bin/env bash
# The history command's reading and filtering of 100,000 journal rows (no network, no root).
# Usage: bench/history/run.sh BUILD_DIR
set -euo pipefail
"$1/bench/history/quorvex_bench_history"
