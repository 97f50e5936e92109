#pragma once

#include "media/KeyframeSeek.h"

#include <cstdint>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

// Where the video of a range's copy begins, for both writers: where decoding
// must start for every picture of the range to come out of FFmpeg's decoder
// (media::findDecodeStart). In an open H.264 GOP that is the keyframe before
// the one shown at or before the start; the edit list hides the extra GOP as
// it hides any pre-roll. The keyframe passed over is written as an ordinary
// picture: FFmpeg's MP4 demuxer starts decoding at the sync sample at or
// before the edit's start and would start at it again.
struct CopyStart {
    media::KeyframePosition keyframe;
    std::optional<int64_t> demotedDts; // the decode time of the keyframe passed over
};

// Null when the stream has no keyframe or reading fails (`error` then holds
// the AVERROR when one is known). Leaves the read position anywhere.
std::optional<CopyStart> findCopyStart(AVFormatContext* input, AVStream* video, int64_t startTs, int* error);

// Whether a video packet of the copy keeps its key flag.
inline bool keepsKeyFlag(const CopyStart& start, int64_t dts)
{
    return !start.demotedDts || *start.demotedDts != dts;
}
