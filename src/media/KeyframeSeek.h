#pragma once

#include <cstdint>
#include <optional>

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
// H.264 keyframe with leading pictures (an open GOP: an I-frame that is no
// IDR), the keyframe before it. Those pictures refer to the GOP before, and
// FFmpeg's H.264 decoder started at such a keyframe also withholds the
// pictures it decodes before that keyframe is shown. HEVC marks its leading
// pictures (RASL) and its decoder skips them cleanly: its keyframes stay.
// `passedOver` receives the decode time of the keyframe passed over, if any.
std::optional<KeyframePosition> findDecodeStart(AVFormatContext* context, AVStream* stream, int64_t targetPts,
    int* error = nullptr, std::optional<int64_t>* passedOver = nullptr);

// Seeks `stream` backward to `timestamp`; when that lies before the first
// indexed sample, to the start of the file. Returns an AVERROR or 0.
int seekBackward(AVFormatContext* context, AVStream* stream, int64_t timestamp);

} // namespace media
