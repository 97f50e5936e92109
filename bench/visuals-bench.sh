#!/usr/bin/env bash
# Source visuals benchmark, run by hand: the time until a 10-minute 1080p
# clip's 24-frame film strip and its waveform have landed in the model, the
# two parts timed alone, and the longest gap of the main thread meanwhile.
# Goal on a developer machine: film strip under 1 s, waveform under 2 s.
#
# usage: bench/visuals-bench.sh [BUILD_DIR]   (default: build)
# The clip is generated once into BUILD_DIR/bench-media (about 0.6 GB).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_media_dir "${1:-}"
clip="$media/visuals-10min-1080p.mp4"

# 20 s of camera-like 1080p30 (grain, GOP of one second, B-frames) with a
# stereo 48 kHz AAC tone, repeated by stream copy to ten minutes.
looped_clip "$clip" 29 -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=20,noise=alls=6:allf=t" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" -ac 2 \
  -c:v libx264 -preset veryfast -threads 3 -g 30 -keyint_min 30 -sc_threshold 0 -bf 2 \
  -pix_fmt yuv420p -c:a aac -b:a 128k -shortest

visuals_run() { "$bench" visuals "$clip"; }
three_runs visuals_run
