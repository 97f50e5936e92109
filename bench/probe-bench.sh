#!/usr/bin/env bash
# The probe's keyframe listing against ffprobe's packet listing
# (`ffprobe -select_streams v -show_entries packet=pts_time,flags`), on a
# generated ~300 MB 1080p H.264 (B-frames, 1 s GOP) + AAC movie and its MPEG-TS
# remux, with a warm page cache. Each command runs three times and its best
# wall time counts, so that a busy machine disturbs the figures less. The
# probe's time is Probe::info's own (`velmora-bench probe --time`); the whole
# velmora-bench process is shown beside it.
# Goal: the MP4 keyframe list at least 20 times faster than ffprobe, the TS one
# at least 1.5 times.
#
# The clips are made once in $VELMORA_BENCH_DIR (default: a velmora-probe-bench
# folder in $TMPDIR or /tmp), never in the repository, and kept for the next run.
#
# usage: bench/probe-bench.sh [VELMORA_BENCH]   (default: build/bench/velmora-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/bench/velmora-bench}
[ -x "$bench" ] || { echo "build velmora-bench first (scripts/build)" >&2; exit 2; }
work=${VELMORA_BENCH_DIR:-${TMPDIR:-/tmp}/velmora-probe-bench}
mkdir -p "$work"
cd "$work"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

if [ ! -s movie.mp4 ] || [ ! -s movie.ts ]; then
  echo "generating the movies in $work ..."
  # 12 s of noisy 1080p (noise keeps the encoder from shrinking it), looped
  # by stream copy to about 300 MB.
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001:duration=12" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" \
    -vf "noise=alls=24:allf=t" -c:v libx264 -preset ultrafast -b:v 22M -maxrate 22M -bufsize 44M \
    -g 30 -keyint_min 30 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest .base.mp4
  base_bytes=$(stat -c %s .base.mp4)
  loops=$(( (300 * 1000 * 1000 + base_bytes - 1) / base_bytes - 1 ))
  ff -stream_loop "$loops" -i .base.mp4 -c copy .movie.mp4 && mv .movie.mp4 movie.mp4
  ff -i movie.mp4 -c copy -f mpegts .movie.ts && mv .movie.ts movie.ts
  rm -f .base.mp4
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
