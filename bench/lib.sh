# Helpers the benchmark scripts share; sourced, never run.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# require_bench [PATH]: sets $bench to PATH, else to the build tree's
# velmora-bench, and stops when it is not built.
require_bench() {
  bench=${1:-$bench_root/build/bench/velmora-bench}
  [ -x "$bench" ] || { echo "build velmora-bench first (scripts/build)" >&2; exit 2; }
}

# require_engine_tool [PATH]: sets $bench to PATH, else to the build tree's
# velmora-engine (the engine's command-line tool), and stops when it is not built.
require_engine_tool() {
  bench=${1:-$bench_root/build/bench/velmora-engine}
  [ -x "$bench" ] || { echo "build velmora-engine first (scripts/build)" >&2; exit 2; }
  bench=$(realpath "$bench") # the scripts work in a folder of their own
}

# temporary_workdir NAME: makes a temporary folder, removed at exit, and
# enters it; its path is in $work.
temporary_workdir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}

# noisy_movie OUTPUT MEGABYTES RATE VIDEO-OPTIONS...: a 1080p H.264 (two
# B-frames) + AAC movie of about MEGABYTES MB at RATE frames per second: 12 s
# of noisy picture (noise keeps the encoder from shrinking it), looped by
# stream copy. VIDEO-OPTIONS set the GOP.
noisy_movie() {
  local output=$1 megabytes=$2 rate=$3 base=.noisy-base.mp4 base_bytes loops
  shift 3
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=$rate:duration=12" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" \
    -vf "noise=alls=24:allf=t" -c:v libx264 -preset ultrafast -b:v 22M -maxrate 22M -bufsize 44M \
    "$@" -bf 2 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$base"
  base_bytes=$(stat -c %s "$base")
  loops=$(( (megabytes * 1000 * 1000 + base_bytes - 1) / base_bytes - 1 ))
  ff -stream_loop "$loops" -i "$base" -c copy "$output"
  rm -f "$base"
}

# bench_media_dir [BUILD_DIR]: sets $build to BUILD_DIR, else the repository's
# build/, and $media to its bench-media folder (made here), where generated
# clips are kept from one run to the next.
bench_media_dir() {
  build=${1:-$bench_root/build}
  media="$build/bench-media"
  mkdir -p "$media"
}

# looped_clip CLIP LOOPS FFMPEG-ARGUMENTS...: unless CLIP is already there,
# encodes a short piece with the arguments (inputs and options, no output),
# then repeats it LOOPS more times by stream copy into CLIP, written under a
# hidden name and renamed, so an interrupted run never leaves half a clip.
looped_clip() {
  local clip=$1 loops=$2 piece long
  shift 2
  [ -s "$clip" ] && return 0
  echo "generating $clip"
  piece="$(dirname "$clip")/.piece-$(basename "$clip")"
  long="$(dirname "$clip")/.long-$(basename "$clip")"
  ff "$@" -f mp4 "$piece"
  ff -stream_loop "$loops" -i "$piece" -c copy -f mp4 "$long"
  mv -f "$long" "$clip"
  rm -f "$piece"
}

# three_runs RUN: brings velmora-bench in $build up to date, then calls the
# function RUN three times, offscreen, with the run's number (1 to 3): the
# figures vary with the load of the machine. RUN finds the program in $bench.
three_runs() {
  cmake --build "$build" --target velmora-bench -- -j3 >/dev/null
  bench="$build/bench/velmora-bench"
  export QT_QPA_PLATFORM=offscreen
  local run
  for run in 1 2 3; do
    echo "run $run:"
    "$1" "$run"
  done
}
