#!/usr/bin/env bash
# What the engine tool's process adds to a trim: `velmora-engine trim` of a
# generated 60 s 1080p H.264 (CABAC, two B-frames) + AAC movie, timed as a
# whole process and by its own "elapsed" (the trim alone), beside
# `ffmpeg -c copy` of the same range and the bare start of the tool (its
# usage text). Warm page cache; every figure is the best of N runs (default
# 7), so that a busy machine disturbs it less.
# Goal: the whole process within 30 ms of the trim's own time.
#
# usage: bench/engine-tool-bench.sh [VELMORA_ENGINE] [RUNS]   (default: build/bench/velmora-engine, 7)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
require_engine_tool "${1:-}"
runs=${2:-7}
temporary_workdir engine-tool-bench

echo "generating the source movie in $work ..."
ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=12" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" \
  -vf "noise=alls=24:allf=t" -c:v libx264 -preset ultrafast -x264-params cabac=1 -b:v 22M -maxrate 22M \
  -bufsize 44M -g 50 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest piece.mp4
ff -stream_loop 4 -i piece.mp4 -c copy movie.mp4
rm -f piece.mp4
cat movie.mp4 >/dev/null

best() { printf '%s\n' "$@" | sort -g | head -n 1; }
# wall COMMAND...: wall seconds of one run, its output thrown away; a failing
# command stops the benchmark unless it is the usage run (exit 2).
wall() {
  local t0 t1 rc=0
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || rc=$?
  t1=$(date +%s.%N)
  [ "$rc" -eq 0 ] || [ "$rc" -eq 2 ] || { echo "failed: $*" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}

duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 movie.mp4)
for cut in whole middle20; do
  if [ "$cut" = whole ]; then start=0; length=$duration; else start=20; length=20; fi
  end=$(awk -v s="$start" -v l="$length" 'BEGIN { print s + l }')
  whole=() inside=() theirs=() bare=() extra=()
  for ((run = 0; run < runs; run++)); do
    rm -f ours.mp4 theirs.mp4
    t0=$(date +%s.%N)
    e=$("$bench" trim movie.mp4 ours.mp4 "$start" "$end" | awk -F': *' '/"elapsed"/ { sub(/,$/, "", $2); print $2 }')
    t1=$(date +%s.%N)
    whole+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
    inside+=("$e")
    extra+=("$(awk -v a="$t0" -v b="$t1" -v e="$e" 'BEGIN { print b - a - e }')")
    theirs+=("$(wall ffmpeg -hide_banner -loglevel error -nostdin -y -ss "$start" -i movie.mp4 -t "$length" -c copy theirs.mp4)")
    bare+=("$(wall "$bench")")
  done
  w=$(best "${whole[@]}"); i=$(best "${inside[@]}"); f=$(best "${theirs[@]}"); b=$(best "${bare[@]}")
  x=$(best "${extra[@]}")
  printf '\n%s (%s s from %s), best of %s:\n' "$cut" "$length" "$start" "$runs"
  printf '  velmora-engine whole process %8.1f ms\n' "$(awk -v x="$w" 'BEGIN { print x * 1000 }')"
  printf '  its trim alone (elapsed)     %8.1f ms\n' "$(awk -v x="$i" 'BEGIN { print x * 1000 }')"
  # Per run: whole process minus that run's own trim; the least of them.
  printf '  process overhead             %8.1f ms   (goal: at most 30)\n' "$(awk -v x="$x" 'BEGIN { print x * 1000 }')"
  printf '  bare start (usage, exit 2)   %8.1f ms\n' "$(awk -v x="$b" 'BEGIN { print x * 1000 }')"
  printf '  ffmpeg -c copy               %8.1f ms   (ffmpeg / ours: %s)\n' "$(awk -v x="$f" 'BEGIN { print x * 1000 }')" \
    "$(awk -v a="$f" -v b="$w" 'BEGIN { printf "%.2f", a / b }')"
done
rm -f ours.mp4 theirs.mp4
