#!/usr/bin/env bash
# Pass-through trimming against `ffmpeg -ss S -i F -t D -c copy` and against
# `cp`, on a generated ~300 MB 1080p H.264 + AAC movie and its MPEG-TS remux:
# a whole-file trim and a 60 s cut from the middle, with a warm page cache;
# each command runs three times and its best time counts, so that a busy
# machine disturbs the figures less. Everything is made in a temporary folder, removed at exit.
# Goal: at least 1.2 times faster than the ffmpeg command, within 5 times cp
# (MPEG-TS into MP4: within 3 times cp). parsers_s: the in-process time of
# the same trim with the codec parsers on (VELMORA_TRIM_PARSERS=1), which an
# MPEG-TS source needs only when it breaks what reading without them assumes.
# import_s: the in-process time when the source's clock was scanned before, as
# the program's import scans an MPEG-TS (VELMORA_TRIM_AFTER_IMPORT=1); in/cp
# and import/cp compare those with cp.
#
# usage: bench/trim-bench.sh [VELMORA_ENGINE]   (default: build/bench/velmora-engine)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
require_engine_tool "${1:-}"
temporary_workdir trim-bench

echo "generating the source movie in $work ..."
noisy_movie movie.mp4 300 25 -g 50
ff -i movie.mp4 -c copy -f mpegts movie.ts
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 movie.mp4)

# seconds OUTPUT COMMAND...: best wall-clock time of three runs; OUTPUT is
# removed before each run and after the last.
seconds() {
  local output=$1 best="" t0 t1 run
  shift
  for run in 1 2 3; do
    rm -f "$output"
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; if (best != "" && best < t) t = best; printf "%.4f", t }')
  done
  rm -f "$output"
  echo "$best"
}
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# in_s: the trim's own "elapsed" (no process start-up), best of three.
in_process() {
  local best="" t run
  for run in 1 2 3; do
    rm -f ours.mp4
    t=$("$@" 2>/dev/null | awk -F': *' '/"elapsed"/ { sub(/,$/, "", $2); print $2 }')
    best=$(awk -v t="$t" -v best="$best" 'BEGIN { if (best != "" && best < t) t = best; printf "%.4f", t }')
  done
  rm -f ours.mp4
  echo "$best"
}
printf '\n%-6s %-9s %5s %8s %8s %9s %9s %8s %8s %12s %8s %8s %10s\n' source cut MB ours_s in_s import_s parsers_s \
  ffmpeg_s cp_s ffmpeg/ours ours/cp in/cp import/cp
for source in movie.mp4 movie.ts; do
  cat "$source" >/dev/null # warm the cache for every contender alike
  mb=$(( $(stat -c %s "$source") / 1000000 ))
  t_cp=$(seconds copy.bin cp "$source" copy.bin)
  for cut in whole middle60; do
    if [ "$cut" = whole ]; then start=0; length=$duration; else
      start=$(calc "$duration / 2 - 30"); length=60; fi
    end=$(calc "$start + $length")
    t_ours=$(seconds ours.mp4 "$bench" trim "$source" ours.mp4 "$start" "$end")
    t_in=$(in_process "$bench" trim "$source" ours.mp4 "$start" "$end")
    t_parsers=$(VELMORA_TRIM_PARSERS=1 in_process "$bench" trim "$source" ours.mp4 "$start" "$end")
    t_import=$(VELMORA_TRIM_AFTER_IMPORT=1 in_process "$bench" trim "$source" ours.mp4 "$start" "$end")
    t_ff=$(seconds theirs.mp4 ffmpeg -hide_banner -loglevel error -nostdin -y -ss "$start" -i "$source" -t "$length" -c copy theirs.mp4)
    printf '%-6s %-9s %5s %8.3f %8.3f %9.3f %9.3f %8.3f %8.3f %12s %8s %8s %10s\n' "${source##*.}" "$cut" "$mb" "$t_ours" \
      "$t_in" "$t_import" "$t_parsers" "$t_ff" "$t_cp" "$(ratio "$t_ff" "$t_ours")" "$(ratio "$t_ours" "$t_cp")" \
      "$(ratio "$t_in" "$t_cp")" "$(ratio "$t_import" "$t_cp")"
  done
done
