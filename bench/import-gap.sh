#!/usr/bin/env bash
# Imports N copies (default 500) of one tiny clip in one folder and prints the
# longest main-thread gap seen during the import. Run by hand after a build:
#   bench/import-gap.sh [COUNT]
# 2,000 copies, six runs at load 1.4-3.6: 30-55 ms before the merge's work
# moved to the probe worker and its copies went, 21-28 ms after (most of it is
# now the autosave of the 2,000-entry project: build, encode, write, flush).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-500}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=64x48:rate=25:duration=0.2" \
  -c:v libx264 -preset ultrafast -g 5 -pix_fmt yuv420p "$work/tiny.mp4"
mkdir "$work/clips"
for i in $(seq 1 "$count"); do cp "$work/tiny.mp4" "$work/clips/clip$i.mp4"; done
"$root/build/bench/velmora-bench" import-gap "$work/clips"
