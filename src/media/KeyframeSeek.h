#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

struct KeyframePosition {
    // Seeking the stream backward to this timestamp lands at or before the keyframe.
    int64_t seekTimestamp = 0;
    int64_t dts = 0; // the keyframe's decode time, in the stream's time base
    int64_t pts = 0; // its presentation time
    // The picture decoded right after the keyframe shows before it: an open
    // GOP, whose leading pictures may refer to pictures before the keyframe.
    bool leadingPictures = false;
    // An H.264 keyframe whose picture is no IDR (by the NAL unit type of its
    // first slice; one that cannot be read counts as none): an I-frame with
    // a recovery point. False for every other codec.
    bool recoveryPoint = false;
};

// The keyframe whose presentation time is the latest at or before `targetPts`
// (stream time base); the stream's first keyframe when even that one shows
// later. Index timestamps are decode times, and with B-frames a keyframe is
// shown after it is decoded, so a plain backward seek can land on a keyframe
// that shows too late: this backs off until the presentation time fits.
// MP4/MOV are read through their sample index in a second context on the same
// file (MovieScans.h), MPEG-TS/PS packet by packet through the caller's.
// Leaves the read position anywhere; the caller seeks to `seekTimestamp`.
// Null when the stream has no keyframe or reading fails (`error` then holds
// the AVERROR when one is known).
std::optional<KeyframePosition> findKeyframeAtOrBefore(
    AVFormatContext* context, AVStream* stream, int64_t targetPts, int* error = nullptr);

// Where to start decoding so that FFmpeg's decoder gives every picture shown
// from `targetPts` on: findKeyframeAtOrBefore's keyframe, or, when that is an
// H.264 recovery point (a keyframe that is no IDR), the latest keyframe at or
// before it from which the decoder has recovered in time: its recovery-point
// SEI names the reference picture from which the decoder shows pictures (the
// keyframe itself in an open GOP; nearly a period later with intra refresh),
// and that picture must show at or before the target and be decoded at least
// a picture buffer before the range's first picture. Without such a SEI, the
// keyframe before; without any keyframe before, the file's first.
// Started at a recovery point, FFmpeg's H.264 decoder counts the pictures it
// decodes before that keyframe is shown as not yet recovered: it shows them
// while more pictures follow, but drops those still waiting at the end of the
// stream, so a short range lost its last frames. Leading pictures (an open
// GOP) refer to the GOP before as well. From the keyframe before, the
// decoder has recovered before the range's first picture is decoded. HEVC
// marks its leading pictures (RASL) and its decoder skips them cleanly: its
// keyframes stay. `passedOver` receives the decode time of the last keyframe
// passed over, if any (every keyframe after the start up to it is passed over).
std::optional<KeyframePosition> findDecodeStart(AVFormatContext* context, AVStream* stream, int64_t targetPts,
    int* error = nullptr, std::optional<int64_t>* passedOver = nullptr);

// findDecodeStart for a file whose clock restarts (ClockCarry.h): there a
// time names a place only on the clock carried on from the first byte, so the
// keyframes are found by reading from there through a ClockCarry over
// `carried` (the streams the caller reads through its own, so that both see
// the same clock). The keyframe before is looked for in the same part of the
// file only: the first keyframe after a restart has none, as the first of a
// file has none. Times are carried-on, in `video`'s time base;
// `seekTimestamp` means nothing (the caller reads from the first byte again).
// None when the video has no keyframe, reading fails (`error` then holds the
// AVERROR) or `cancelled` says so. Leaves the read position anywhere and the
// streams' discard levels as the caller set them (the carried ones must be read).
std::optional<KeyframePosition> findCarriedDecodeStart(AVFormatContext* context, const std::vector<AVStream*>& carried,
    const AVStream* video, int64_t targetPts, int* error = nullptr, const std::function<bool()>& cancelled = {},
    std::optional<int64_t>* passedOver = nullptr);

// Seeks `stream` backward to `timestamp`; when that lies before the first
// indexed sample, to the start of the file. Returns an AVERROR or 0.
int seekBackward(AVFormatContext* context, AVStream* stream, int64_t timestamp);

} // namespace media
