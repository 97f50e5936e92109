#!/usr/bin/env bash
# Memory benchmark, run by hand: resident memory of the whole application
# while a user browses 20 clips, four of them 4K 60 fps HEVC phone-like clips
# (about 50 Mbit/s) and sixteen 1080p H.264 camera-like ones: after the first
# (4K) clip is loaded and shown, while it plays, after every clip has been made
# current, shown and played a moment, and after coming back to the first.
# Goal: browsing does not grow beyond what the current clip and the bounded
# caches need; the figure after browsing stays near the one after the load.
#
# usage: bench/memory-bench.sh [BUILD_DIR]   (default: build)
# The clips are generated once into BUILD_DIR/bench-media/memory: one short
# piece of each kind is encoded and repeated by stream copy.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_media_dir "${1:-}"
folder="$media/memory"
mkdir -p "$folder"

piece4k="$folder/.piece-2160p60-hevc.mp4"
piece1080="$folder/.piece-1080p30-h264.mp4"
if [ ! -s "$piece4k" ]; then
  echo "generating $piece4k (slow: a few minutes)"
  ff -f lavfi -i "testsrc2=size=3840x2160:rate=60:duration=2,noise=alls=6:allf=t" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
    -c:v libx265 -preset ultrafast -b:v 50M \
    -x265-params log-level=error:keyint=60:min-keyint=60:bframes=3:pools=3 \
    -pix_fmt yuv420p -tag:v hvc1 -c:a aac -b:a 128k -shortest "$folder/.tmp.mp4"
  mv -f "$folder/.tmp.mp4" "$piece4k"
fi
if [ ! -s "$piece1080" ]; then
  echo "generating $piece1080"
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=2,noise=alls=6:allf=t" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
    -c:v libx264 -preset veryfast -threads 3 -g 30 -keyint_min 30 -sc_threshold 0 -bf 2 -b:v 20M \
    -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$folder/.tmp.mp4"
  mv -f "$folder/.tmp.mp4" "$piece1080"
fi

# Twenty clips of 8 to 18 s, each its own file; the 4K ones come 1st, 5th,
# 10th and 15th.
clips=()
for n in $(seq 1 20); do
  case $n in
    1|5|10|15) piece=$piece4k; name=$(printf 'clip%02d-2160p60-hevc.mp4' "$n") ;;
    *) piece=$piece1080; name=$(printf 'clip%02d-1080p30-h264.mp4' "$n") ;;
  esac
  clip="$folder/$name"
  if [ ! -s "$clip" ]; then
    ff -stream_loop $((3 + n % 6)) -i "$piece" -c copy "$folder/.tmp.mp4"
    mv -f "$folder/.tmp.mp4" "$clip"
  fi
  clips+=("$clip")
done

require_bench "$build/bench/velmora-bench"
export QT_QPA_PLATFORM=offscreen
"$bench" memory "${clips[@]}"
