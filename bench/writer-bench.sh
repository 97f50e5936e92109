#!/usr/bin/env bash
# MP4 trims through our own movie writer, beside the packet copy (the muxer
# road), `ffmpeg -c copy` and `cp`, on a 1080p 60 s H.264 (CABAC, two
# B-frames) + AAC movie of about 220 MB as cameras write it: the whole movie
# and a 20 s cut from the middle, on the file system of the work folder and
# on a loop-mounted btrfs image, where the writer's copies share blocks
# (reflinks). Warm page cache. Each command runs N times (default 5); the
# best and the median are shown. "in" is the trim's own "elapsed" (inside
# the process), "process" the whole velmora-engine run.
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
wall() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}
# trim_times DIR START END [ENV]: sets $process and $inside, arrays of seconds.
trim_times() {
  local dir=$1 start=$2 end=$3 mode=${4:-} t0 t1 e run
  process=() inside=()
  for ((run = 0; run < runs; run++)); do
    rm -f "$dir/ours.mp4"
    t0=$(date +%s.%N)
    e=$(VELMORA_TRIM_WRITER=$mode "$bench" trim "$dir/source.mp4" "$dir/ours.mp4" "$start" "$end" 2>/dev/null \
      | awk -F': *' '/"elapsed"/ { sub(/,$/, "", $2); print $2 }')
    t1=$(date +%s.%N)
    process+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
    inside+=("$e")
  done
  rm -f "$dir/ours.mp4"
}

# run_on DIR LABEL: the table for a source movie copied into DIR.
run_on() {
  local dir=$1 label=$2 cut start length end c f w_in w_proc m_in m_proc
  cp "$clip" "$dir/source.mp4"
  sync
  cat "$dir/source.mp4" >/dev/null
  printf '\n%s: %s MB, %s s, best/median of %s runs, ms\n' "$label" "$mb" "$duration" "$runs"
  printf '%-9s %15s %15s %15s %15s %15s %15s %8s\n' cut "writer in" "writer process" "muxer in" "muxer process" \
    "ffmpeg -c copy" "cp" "proc/cp"
  for cut in whole middle20; do
    if [ "$cut" = whole ]; then start=0; length=$duration; else start=20; length=20; fi
    end=$(awk -v s="$start" -v l="$length" 'BEGIN { print s + l }')
    trim_times "$dir" "$start" "$end"
    w_in=$(stats "${inside[@]}"); w_proc=$(stats "${process[@]}")
    local best_proc
    best_proc=$(printf '%s\n' "${process[@]}" | sort -g | head -n 1)
    trim_times "$dir" "$start" "$end" muxer
    m_in=$(stats "${inside[@]}"); m_proc=$(stats "${process[@]}")
    f=() c=()
    for ((run = 0; run < runs; run++)); do
      rm -f "$dir/theirs.mp4" "$dir/copy.mp4"
      f+=("$(wall ffmpeg -hide_banner -loglevel error -nostdin -y -ss "$start" -i "$dir/source.mp4" -t "$length" \
        -c copy "$dir/theirs.mp4")")
      c+=("$(wall cp "$dir/source.mp4" "$dir/copy.mp4")")
    done
    rm -f "$dir/theirs.mp4" "$dir/copy.mp4"
    local best_cp
    best_cp=$(printf '%s\n' "${c[@]}" | sort -g | head -n 1)
    printf '%-9s %15s %15s %15s %15s %15s %15s %8s\n' "$cut" "$w_in" "$w_proc" "$m_in" "$m_proc" "$(stats "${f[@]}")" \
      "$(stats "${c[@]}")" "$(awk -v a="$best_proc" -v b="$best_cp" 'BEGIN { printf "%.2f", a / b }')"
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
