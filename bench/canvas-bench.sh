#!/usr/bin/env bash
# Timeline canvas benchmark, run by hand: frame times (median and 99th
# percentile) of the canvas scrolling a 2-hour clip at the deepest zoom and
# while a segment edge is dragged, with the real thumbnail cache decoding
# behind it; then the decoders left open after 50 clips shown and removed.
# Goal: 99th percentile under 16 ms.
#
# usage: bench/canvas-bench.sh [BUILD_DIR]   (default: build)
# The clip is generated once into BUILD_DIR/bench-media (a few MB): 2 hours
# of 160x90 at 30 fps, GOP of one second, one minute repeated by stream copy.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_media_dir "${1:-}"
clip="$media/canvas-2h-160x90.mp4"

looped_clip "$clip" 119 -f lavfi -i "testsrc2=size=160x90:rate=30:duration=60" \
  -c:v libx264 -preset ultrafast -g 30 -keyint_min 30 -sc_threshold 0 -bf 2 -pix_fmt yuv420p

canvas_run() { "$bench" canvas "$clip" "$media/canvas-run$1.png"; }
three_runs canvas_run
