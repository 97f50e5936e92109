#!/usr/bin/env bash
# Parallel export: one whole-model batch of 8 segments of a generated long
# movie (~400 MB of 1080p H.264 + AAC), at concurrency 1 and at 4, with a
# warm page cache; each run three times, the best time counts. Prints both
# times and the speed-up. Everything is made in a temporary folder, removed at
# exit; HOME and the XDG folders point there too.
#
# usage: bench/export-bench.sh [VELMORA_BENCH]   (default: build/bench/velmora-bench)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
require_bench "${1:-}"
temporary_workdir export-bench
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TARNELL_HOME=$work/data/Velmora

echo "generating the source movie in $work ..."
noisy_movie movie.mp4 400 25 -g 50
cat movie.mp4 >/dev/null

# best CONCURRENCY: best wall-clock seconds of three batches.
best() {
  local best="" run t
  for run in 1 2 3; do
    rm -rf out && mkdir out
    t=$("$bench" export movie.mp4 out 8 "$1" | sed -n 's/.*"seconds": *\([0-9.e+-]*\).*/\1/p')
    [ -n "$t" ] || { echo "export failed at concurrency $1" >&2; exit 1; }
    best=$(awk -v t="$t" -v best="$best" 'BEGIN { if (best != "" && best < t) t = best; printf "%.4f", t }')
  done
  rm -rf out
  echo "$best"
}

mb=$(( $(stat -c %s movie.mp4) / 1000000 ))
one=$(best 1)
four=$(best 4)
printf '\n%6s %6s %14s %14s %9s\n' MB jobs concurrency1_s concurrency4_s speed-up
printf '%6s %6s %14s %14s %9s\n' "$mb" 8 "$one" "$four" "$(awk -v a="$one" -v b="$four" 'BEGIN { printf "%.2f", a / b }')"
