#!/usr/bin/env bash
# Source list benchmark, run by hand: 2,000 small clips imported into a model
# that the sidebar shows, then the list scrolled end to end and back; prints
# the import time and the longest main-thread gaps. Goal: every gap under
# 50 ms.
#
# usage: bench/sidebar-bench.sh [BUILD_DIR] [COUNT]   (default: build 2000)
# The clips are one tiny movie copied under distinct names (copies, not
# links: the import drops a second name of the same file).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-2000}
media="$build/bench-media/sidebar-$count"

if [ ! -s "$media/clip-$(printf %05d "$count").mp4" ]; then
  echo "generating $count clips in $media"
  rm -rf "$media"
  mkdir -p "$media"
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=320x180:rate=25:duration=1" \
    -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p "$media/.one.mp4"
  for i in $(seq 1 "$count"); do
    cp "$media/.one.mp4" "$media/clip-$(printf %05d "$i").mp4"
  done
  rm -f "$media/.one.mp4"
fi

cmake --build "$build" --target velmora-bench -- -j3 >/dev/null
export QT_QPA_PLATFORM=offscreen
for run in 1 2 3; do
  echo "run $run:"
  "$build/bench/velmora-bench" sidebar "$media"
done
