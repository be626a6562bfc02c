#!/usr/bin/env bash
# What reading the record's reservations adds to a command's start: readReservations over one
# current file of 100,000 rows (500 printers, 2,000 addresses), 3 runs, each a process of its own
# (time and peak memory); the target is at most 50 ms. No network, no root; about 25 MB in /tmp.
# Usage: bench/reservations/run.sh BUILD_DIR
set -euo pipefail
"$1/bench/reservations/quorvex_bench_reservations"
