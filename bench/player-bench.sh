#!/usr/bin/env bash
# Preview player benchmark, run by hand: time from a seek request to the shown
# frame in the middle of a GOP, software render cost per frame at the
# preview's default size and at full screen 1920x1080, and dropped frames
# while playing at rate 1; on a 1080p H.264 clip with a 50-frame GOP (in MP4,
# and copied into MPEG-TS, which has no index, and into MP4 stored turned a
# quarter as portrait phone footage is, which the player turns upright after
# mpv has rendered it) and a 4K HEVC 10-bit clip; the time observer's rate while playing; and clip
# switches from the release of one player to the first picture of the next.
# Goals: exact seek under 100 ms and a switch under 200 ms on the 1080p
# clip, the observer at 30 Hz, no dropped frames.
#
# usage: bench/player-bench.sh [BUILD_DIR]   (default: build)
# The clips are generated once into BUILD_DIR/bench-media.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:-$bench_root/build}
media="$build/bench-media"
mkdir -p "$media"
h264="$media/player-1080p-gop50.mp4"
hevc="$media/player-2160p-hevc10.mp4"
h264ts="$media/player-1080p-gop50.ts"
h264turned="$media/player-1080p-gop50-turned.mp4"

if [ ! -s "$h264" ]; then
  echo "generating $h264"
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=20,noise=alls=8:allf=t" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
    -c:v libx264 -preset veryfast -threads 3 -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 -pix_fmt yuv420p \
    -c:a aac -b:a 128k -shortest -f mp4 "$media/.h264.mp4"
  mv -f "$media/.h264.mp4" "$h264"
fi
if [ ! -s "$hevc" ]; then
  echo "generating $hevc (slow)"
  ff -f lavfi -i "testsrc2=size=3840x2160:rate=25:duration=20" \
    -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=50:min-keyint=50:pools=3 \
    -pix_fmt yuv420p10le -tag:v hvc1 -f mp4 "$media/.hevc.mp4"
  mv -f "$media/.hevc.mp4" "$hevc"
fi

if [ ! -s "$h264ts" ]; then
  ff -i "$h264" -c copy -f mpegts "$media/.h264.ts"
  mv -f "$media/.h264.ts" "$h264ts"
fi

if [ ! -s "$h264turned" ]; then
  ff -i "$h264" -c copy -metadata:s:v:0 rotate=90 -f mp4 "$media/.h264-turned.mp4"
  mv -f "$media/.h264-turned.mp4" "$h264turned"
fi

require_bench "$build/bench/velmora-bench"
export QT_QPA_PLATFORM=offscreen
for clip in "$h264" "$h264ts" "$h264turned" "$hevc"; do
  echo "== $(basename "$clip")"
  "$bench" player "$clip" 25 1 50
done
