#!/usr/bin/env bash
# Parallel export: one whole-model batch of 8 segments of a generated long
# movie (~400 MB of 1080p H.264 + AAC), at concurrency 1 and at 4, with a
# warm page cache; each run three times, the best time counts. Prints both
# times and the speed-up. Everything is made in a temporary folder, removed at
# exit; HOME and the XDG folders point there too.
#
# usage: bench/export-bench.sh [VELMORA_BENCH]   (default: build/bench/velmora-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/bench/velmora-bench}
[ -x "$bench" ] || { echo "build velmora-bench first (scripts/build)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/export-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TARNELL_HOME=$work/data/Velmora

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

echo "generating the source movie in $work ..."
# 12 s of noisy 1080p (noise keeps the encoder from shrinking it), looped by
# stream copy to about 400 MB.
ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=12" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" \
  -vf "noise=alls=24:allf=t" -c:v libx264 -preset ultrafast -b:v 22M -maxrate 22M -bufsize 44M -g 50 -bf 2 \
  -pix_fmt yuv420p -c:a aac -b:a 128k -shortest base.mp4
base_bytes=$(stat -c %s base.mp4)
loops=$(( (400 * 1000 * 1000 + base_bytes - 1) / base_bytes - 1 ))
ff -stream_loop "$loops" -i base.mp4 -c copy movie.mp4
cat movie.mp4 >/dev/null

# best CONCURRENCY: best wall-clock seconds of three batches.
best() {
  local best="" run t
  for run in 1 2 3; do
    rm -rf out && mkdir out
    t=$("$bench" export movie.mp4 out 8 "$1" | sed -n 's/.*"seconds": *\([0-9.e+-]*\).*/\1/p')
    [ -n "$t" ] || { echo "export failed at concurrency $1" >&2; exit 1; }
    best=$(awk -v t="$t" -v best="$best" 'BEGIN { if (best != "" && best < t) t = best; printf "%.4f", t }')
  done
  rm -rf out
  echo "$best"
}

mb=$(( $(stat -c %s movie.mp4) / 1000000 ))
one=$(best 1)
four=$(best 4)
printf '\n%6s %6s %14s %14s %9s\n' MB jobs concurrency1_s concurrency4_s speed-up
printf '%6s %6s %14s %14s %9s\n' "$mb" 8 "$one" "$four" "$(awk -v a="$one" -v b="$four" 'BEGIN { printf "%.2f", a / b }')"
