#!/usr/bin/env bash
# Runs the velmora-engine commands on generated clips and checks
# their output and exit codes: 0 and the record on standard output, or 1 and
# the error's text on standard error.
set -uo pipefail
bench=${1:?usage: bench-commands.sh VELMORA_ENGINE FIXTURE_DIR}
fixtures=${2:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME WANTED_EXIT PATTERN_ON_STDOUT PATTERN_ON_STDERR -- COMMAND...
expect() {
  local name=$1 wanted=$2 outPattern=$3 errPattern=$4
  shift 5
  "$@" >"$work/out" 2>"$work/err"
  local code=$? out err
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  if [ "$code" -ne "$wanted" ] || ! [[ $out =~ $outPattern ]] || ! [[ $err =~ $errPattern ]]; then
    echo "FAIL $name: exit $code"; sed 's/^/  out: /' "$work/out"; sed 's/^/  err: /' "$work/err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect "trim prints its record" 0 '"method": "AVAssetExportSession.passthrough"' '' -- \
  "$bench" trim "$fixtures/h264_aac.mp4" "$work/cut.mp4" 0.96 2.0
grep -q '"requestedStart": 0.96' "$work/out" || { echo "FAIL trim record lacks requestedStart"; failures=$((failures + 1)); }
expect "trim refuses avi" 1 '^$' '不支持的容器：avi' -- "$bench" trim "$fixtures/h264_aac.mp4" "$work/cut.avi" 0 1
expect "trim refuses a reversed range" 1 '^$' '入点必须小于出点' -- "$bench" trim "$fixtures/h264_aac.mp4" "$work/x.mp4" 2 1
expect "verify prints its report" 0 '"identical": true' '' -- "$bench" verify "$fixtures/h264_aac.mp4" "$work/cut.mp4" 0.96 3
expect "verify counts frames" 0 '"framesChecked": 3' '' -- "$bench" verify "$fixtures/h264_aac.mp4" "$work/cut.mp4" 0.96 3
expect "date of a fresh export is its export time" 0 '^20[0-9]{2}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$' '' -- \
  "$bench" date "$work/cut.mp4"
expect "setdate stamps the header" 0 '^true$' '' -- "$bench" setdate "$work/cut.mp4" 2023-05-06T07:08:09+0800
expect "date reads it back in UTC" 0 '^2023-05-05T23:08:09Z$' '' -- "$bench" date "$work/cut.mp4"
expect "setdate stamps both tracks too" 0 '^(2023-05-05T23:08:09\.000000Z[[:space:]]*){2}$' '' -- \
  ffprobe -v error -show_entries stream_tags=creation_time -of csv=p=0 "$work/cut.mp4"
expect "date of an undated clip prints nothing" 0 '^$' '' -- "$bench" date "$fixtures/mpeg4.m4v"
printf 'not a movie at all, just words\n' > "$work/notes.mp4"
expect "setdate on a text file" 0 '^false$' '' -- "$bench" setdate "$work/notes.mp4" 2024-01-01T00:00:00Z
expect "setdate refuses a bad date" 1 '^$' 'not a date' -- "$bench" setdate "$work/cut.mp4" yesterday

passed=$(( 12 - failures ))
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
