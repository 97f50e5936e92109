#!/usr/bin/env bash
# Autosave times of a project of one real clip and K entries whose media are
# missing, for K = 1k, 10k, 30k and 100k (or the counts given): each save
# builds the project, encodes it, writes and flushes it, on the main thread.
# Goal: linear in the entries, 100k entries under 200 ms, no re-read of a
# file unchanged since our last save ("changed" shows what a re-read adds).
#
# usage: bench/save-bench.sh [COUNT...]   (velmora-bench from build/)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
require_bench ""
temporary_workdir save-bench
ff -f lavfi -i "testsrc2=size=64x48:rate=25:duration=1" -c:v libx264 -preset ultrafast -pix_fmt yuv420p clip.mp4
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 30000 100000)
for count in "${counts[@]}"; do
  echo "== $count missing entries"
  "$bench" save clip.mp4 "$count" 5
done
