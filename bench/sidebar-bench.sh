#!/usr/bin/env bash
# Source list benchmark, run by hand: 2,000 small clips imported into a model
# that the sidebar shows, then the list scrolled end to end and back; prints
# the import time and the longest main-thread gaps. Goal: every gap under
# 50 ms. Longest gap during the import, nine runs at load 1.4-3.5 on the
# shared 8-core machine: 45-71 ms before the merge's work moved to the probe
# worker and its copies went, 30-51 ms after (left: the list's refresh and
# the autosave of the 2,000-entry project).
#
# usage: bench/sidebar-bench.sh [BUILD_DIR] [COUNT]   (default: build 2000)
# The clips are one tiny movie copied under distinct names (copies, not
# links: the import drops a second name of the same file).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_media_dir "${1:-}"
count=${2:-2000}
clips="$media/sidebar-$count"

if [ ! -s "$clips/clip-$(printf %05d "$count").mp4" ]; then
  echo "generating $count clips in $clips"
  rm -rf "$clips"
  mkdir -p "$clips"
  ff -f lavfi -i "testsrc2=size=320x180:rate=25:duration=1" \
    -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p "$clips/.one.mp4"
  for i in $(seq 1 "$count"); do
    cp "$clips/.one.mp4" "$clips/clip-$(printf %05d "$i").mp4"
  done
  rm -f "$clips/.one.mp4"
fi

sidebar_run() { "$bench" sidebar "$clips"; }
three_runs sidebar_run
