#!/usr/bin/env bash
# MP4 trims through our own movie writer, beside the packet copy (the muxer
# road), `ffmpeg -c copy` and `cp`, on a 1080p 60 s H.264 (CABAC, two
# B-frames) + AAC movie of about 220 MB as cameras write it: the whole movie
# and a 20 s cut from the middle, on the file system of the work folder and
# on a loop-mounted btrfs image, where the writer's copies share blocks
# (reflinks). Warm page cache; earlier writes are flushed before each timed
# command. Each command runs N times (default 5), the contenders taking
# turns; the best and the median are shown. "in" is the trim's own "elapsed"
# (inside the process), "process" the whole velmora-engine run (its start-up
# and exit included: some 45 ms of loading FFmpeg's libraries here).
# Goal: within 1.3 times cp, and near zero on btrfs.
#
# usage: bench/writer-bench.sh [VELMORA_ENGINE] [RUNS]
# The btrfs part needs root (loop mount) and mkfs.btrfs (installed with
# apt-get when missing); it is skipped, with a note, where that fails.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
require_engine_tool "${1:-}"
runs=${2:-5}
bench_media_dir "$(cd "$(dirname "$bench")/.." && pwd)"
temporary_workdir writer-bench

clip="$media/writer-1080p-cabac-60s.mp4"
looped_clip "$clip" 4 -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=12" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" \
  -vf "noise=alls=24:allf=t" -c:v libx264 -preset ultrafast -x264-params cabac=1 -b:v 29M -maxrate 29M \
  -bufsize 58M -g 50 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clip")
mb=$(( $(stat -c %s "$clip") / 1000000 ))

# stats VALUES...: "best median" in milliseconds.
stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%7.1f %7.1f", v[1] * 1000, v[int((NR + 1) / 2)] * 1000 }'
}
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
# timed OUTPUT COMMAND...: flushes what earlier runs wrote (untimed, so that
# no contender pays for another's dirty pages), then prints the wall seconds
# of the command; OUTPUT is removed before and after.
timed() {
  local output=$1 t0 t1
  shift
  rm -f "$output"
  sync
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  t1=$(date +%s.%N)
  rm -f "$output"
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}
# trim_once DIR START END MODE: one velmora-engine trim; prints "whole inside" seconds.
trim_once() {
  local dir=$1 start=$2 end=$3 mode=$4 t0 t1 e
  rm -f "$dir/ours.mp4"
  sync
  t0=$(date +%s.%N)
  e=$(VELMORA_TRIM_WRITER=$mode "$bench" trim "$dir/source.mp4" "$dir/ours.mp4" "$start" "$end" 2>/dev/null \
    | awk -F': *' '/"elapsed"/ { sub(/,$/, "", $2); print $2 }')
  t1=$(date +%s.%N)
  rm -f "$dir/ours.mp4"
  [ -n "$e" ] || { echo "failed: trim $start $end ($mode)" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" -v e="$e" 'BEGIN { print b - a, e }'
}

# run_on DIR LABEL: the table for a source movie copied into DIR. The
# contenders take turns within each run, so that a busy moment of the
# machine falls on all of them alike.
run_on() {
  local dir=$1 label=$2 cut start length end run line
  cp "$clip" "$dir/source.mp4"
  sync
  cat "$dir/source.mp4" >/dev/null
  printf '\n%s: %s MB, %s s, best/median of %s runs, ms\n' "$label" "$mb" "$duration" "$runs"
  printf '%-9s %15s %15s %15s %15s %15s %15s %8s %8s\n' cut "writer in" "writer process" "muxer in" "muxer process" \
    "ffmpeg -c copy" "cp" "in/cp" "proc/cp"
  for cut in whole middle20; do
    if [ "$cut" = whole ]; then start=0; length=$duration; else start=20; length=20; fi
    end=$(awk -v s="$start" -v l="$length" 'BEGIN { print s + l }')
    local w_in=() w_proc=() m_in=() m_proc=() f=() c=()
    for ((run = 0; run < runs; run++)); do
      line=$(trim_once "$dir" "$start" "$end" "")
      w_proc+=("${line% *}"); w_in+=("${line#* }")
      line=$(trim_once "$dir" "$start" "$end" muxer)
      m_proc+=("${line% *}"); m_in+=("${line#* }")
      f+=("$(timed "$dir/theirs.mp4" ffmpeg -hide_banner -loglevel error -nostdin -y -ss "$start" -i "$dir/source.mp4" \
        -t "$length" -c copy "$dir/theirs.mp4")")
      c+=("$(timed "$dir/copy.mp4" cp "$dir/source.mp4" "$dir/copy.mp4")")
    done
    printf '%-9s %15s %15s %15s %15s %15s %15s %8s %8s\n' "$cut" "$(stats "${w_in[@]}")" "$(stats "${w_proc[@]}")" \
      "$(stats "${m_in[@]}")" "$(stats "${m_proc[@]}")" "$(stats "${f[@]}")" "$(stats "${c[@]}")" \
      "$(awk -v a="$(best "${w_in[@]}")" -v b="$(best "${c[@]}")" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="$(best "${w_proc[@]}")" -v b="$(best "${c[@]}")" 'BEGIN { printf "%.2f", a / b }')"
  done
  rm -f "$dir/source.mp4"
}

run_on "$work" "work folder ($(stat -f -c %T "$work"))"

# The same on btrfs, in an image file mounted through a loop device.
if ! command -v mkfs.btrfs >/dev/null 2>&1; then
  apt-get install -y btrfs-progs >/dev/null 2>&1 || true
fi
image="$work/btrfs.img"
mountpoint="$work/btrfs"
if command -v mkfs.btrfs >/dev/null 2>&1 && truncate -s 2G "$image" && mkfs.btrfs -q "$image" >/dev/null 2>&1 \
  && mkdir -p "$mountpoint" && mount -o loop "$image" "$mountpoint" 2>/dev/null; then
  trap 'umount "$mountpoint" 2>/dev/null || true; rm -rf "$work"' EXIT
  run_on "$mountpoint" "btrfs (loop-mounted image; cp shares blocks too)"
  umount "$mountpoint"
  trap 'rm -rf "$work"' EXIT
else
  echo "btrfs: skipped (no mkfs.btrfs, or the image could not be mounted here)"
fi
