#!/usr/bin/env bash
# velmora-engine probe: one JSON object with the record's field names and exit 0
# for a movie; the error's text on standard error and exit 1 otherwise.
set -uo pipefail
bench=${1:?usage: probe-command.sh VELMORA_ENGINE FIXTURES}
fixtures=${2:?}
fail() { echo "FAIL: $*"; exit 1; }

out=$("$bench" probe "$fixtures/h264_aac.mp4") || fail "probe of a movie exited $?"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "more than one line: $out"
for key in '"url":' '"fileName":"h264_aac.mp4"' '"container":"mp4"' '"duration":4' '"video":{' \
           '"audios":[{' '"syncSamples":[0,0.48,' '"syncCount":9' '"avgGOP":0.48' \
           '"codec":"avc1"' '"codecName":"H.264"' '"frameRateNum":25' '"frameRateDen":1' \
           '"mediaType":"soun"' '"isIntraOnly":false' '"isVFR":false' '"sampleCount":100'; do
  [[ $out == *"$key"* ]] || fail "missing $key in $out"
done

err=$("$bench" probe "$fixtures/audio.m4a" 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] || fail "audio-only exited $rc"
[ "$err" = "文件里没有视频轨道" ] || fail "audio-only said: $err"

err=$("$bench" probe "$fixtures/no-such-file.mp4" 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] || fail "missing file exited $rc"
[[ $err == "无法创建读取器："* ]] || fail "missing file said: $err"
echo "probe command ok"
