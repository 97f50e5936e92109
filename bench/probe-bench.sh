#!/usr/bin/env bash
# The probe's keyframe listing against ffprobe's packet listing
# (`ffprobe -select_streams v -show_entries packet=pts_time,flags`), on a
# generated ~300 MB 1080p H.264 (B-frames, 1 s GOP) + AAC movie and its MPEG-TS
# remux, with a warm page cache. Each command runs three times and its best
# wall time counts, so that a busy machine disturbs the figures less. The
# probe's time is Probe::info's own (`velmora-engine probe --time`); the whole
# velmora-engine process is shown beside it.
# Goal: the MP4 keyframe list at least 20 times faster than ffprobe, the TS one
# at least 1.5 times.
#
# The clips are made once in $VELMORA_BENCH_DIR (default: a velmora-probe-bench
# folder in $TMPDIR or /tmp), never in the repository, and kept for the next run.
#
# usage: bench/probe-bench.sh [VELMORA_ENGINE]   (default: build/bench/velmora-engine)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
require_engine_tool "${1:-}"
work=${VELMORA_BENCH_DIR:-${TMPDIR:-/tmp}/velmora-probe-bench}
mkdir -p "$work"
cd "$work"

if [ ! -s movie.mp4 ] || [ ! -s movie.ts ]; then
  echo "generating the movies in $work ..."
  noisy_movie .movie.mp4 300 30000/1001 -g 30 -keyint_min 30
  mv .movie.mp4 movie.mp4
  ff -i movie.mp4 -c copy -f mpegts .movie.ts && mv .movie.ts movie.ts
fi

best() { printf '%s\n' "$@" | sort -g | head -n 1; }

# Wall seconds of one run of a command, its output thrown away.
wall() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}

printf '%-10s %9s %9s %9s %9s %10s %8s\n' file MB keyframes probe_s process_s ffprobe_s ratio
for file in movie.mp4 movie.ts; do
  cat "$file" >/dev/null # warm the page cache
  probes=() processes=() ffprobes=()
  for run in 1 2 3; do
    t0=$(date +%s.%N)
    timing=$("$bench" probe --time "$file" 2>&1 >/dev/null) || { echo "probe failed: $timing" >&2; exit 1; }
    t1=$(date +%s.%N)
    probes+=("${timing#probe_seconds=}")
    processes+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
    ffprobes+=("$(wall ffprobe -v error -select_streams v -show_entries packet=pts_time,flags "$file")")
  done
  keys=$("$bench" probe "$file" | grep -o '"syncCount":[0-9]*' | cut -d: -f2)
  probe=$(best "${probes[@]}") process=$(best "${processes[@]}") ffprobe_s=$(best "${ffprobes[@]}")
  printf '%-10s %9d %9s %9.4f %9.4f %10.4f %7.1fx\n' "$file" $(( $(stat -c %s "$file") / 1000000 )) "$keys" \
    "$probe" "$process" "$ffprobe_s" "$(awk -v a="$ffprobe_s" -v b="$probe" 'BEGIN { print a / b }')"
done
echo "goal: movie.mp4 >= 20x, movie.ts >= 1.5x (ratio = ffprobe_s / probe_s)"
