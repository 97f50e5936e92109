#pragma once

#include "media/KeyframeSeek.h"

#include <cstdint>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

// Where the video of a range's copy begins, for both writers.
//
// Usually at the keyframe shown at or before the start. An H.264 keyframe
// that opens an open GOP (an I-frame that is no IDR) is followed in decode
// order by pictures shown before it that refer to the GOP before, and
// FFmpeg's decoder, started at such a keyframe, also withholds the pictures
// it decodes before that keyframe is shown: pictures of the range are lost.
// The copy then begins one keyframe earlier, so that every picture of the
// range decodes from whole references, and the edit list hides the extra GOP
// as it hides any pre-roll. The keyframe passed over is written as an
// ordinary picture: FFmpeg's MP4 demuxer starts decoding at the sync sample
// at or before the edit's start and would start at it again.
// HEVC marks such pictures (RASL) and its decoders skip them cleanly: its
// keyframes stay where they are.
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
