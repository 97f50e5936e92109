#!/usr/bin/env bash
# The stall watchdog's own main-thread cost (goal: under 0.1 % of the main
# thread) and the performance probe's cost per frame; see
# bench/WatchdogBench.cpp for what is measured.
#
# usage: bench/watchdog-bench.sh [SECONDS] [VELMORA_BENCH]   (default 10 s)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
require_bench "${2:-}"
"$bench" watchdog "${1:-10}"
