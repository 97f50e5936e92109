#pragma once

#include "media/KeyframeSeek.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

// Where the video of a range's copy begins, for both writers: where decoding
// must start for every picture of the range to come out of FFmpeg's decoder
// (media::findDecodeStart). When the keyframe shown at or before the start is
// an H.264 keyframe that is no IDR, that is an earlier keyframe from which the
// decoder has recovered in time; the edit list hides the extra GOPs as it
// hides any pre-roll. The keyframes passed over are written as ordinary pictures: FFmpeg's MP4 demuxer starts decoding at
// the sync sample at or before the edit's start and would start at it again.
//
// When the copy's first keyframe is no IDR, its leading pictures (decoded
// after it, shown before it) refer to pictures the copy does not hold: they
// cannot be decoded, and FFmpeg's decoder complains about them ("mmco: unref
// short failure"). They show before the range, and nothing shown after a
// recovery point refers to them, so the copy leaves them out.
//
// The first keyframe of a file, or of a part after its clock restarts, has
// no keyframe before it: a copy of a range in its GOP starts there even when
// it is no IDR. FFmpeg's decoder then shows the pictures it decodes before
// that keyframe is shown only while more pictures follow, and drops those
// still waiting at the end of the stream. Such a copy goes on past the
// range's end up to the next keyframe (at most `trailingPictures` pictures,
// as many as a decoder may hold back), so that the range's own pictures all
// come out; the edit list hides the rest.
struct CopyStart {
    media::KeyframePosition keyframe;
    std::optional<int64_t> demotedDts; // the decode time of the last keyframe passed over
    bool leadingPicturesLeftOut = false;
    int trailingPictures = 0;
};

// Null when the stream has no keyframe or reading fails (`error` then holds
// the AVERROR when one is known). Leaves the read position anywhere.
std::optional<CopyStart> findCopyStart(AVFormatContext* input, AVStream* video, int64_t startTs, int* error);

// The same in a transport stream whose clock restarts, on the carried-on
// clock (media::findCarriedDecodeStart); the copy then reads from the first byte.
std::optional<CopyStart> findCarriedCopyStart(AVFormatContext* input, const std::vector<AVStream*>& carried,
    AVStream* video, int64_t startTs, int* error, const std::function<bool()>& cancelled);

// Whether a video packet (with both times) is one of the start keyframe's
// leading pictures that the copy leaves out.
inline bool leftOut(const CopyStart& start, const AVPacket* packet)
{
    return start.leadingPicturesLeftOut && packet->dts > start.keyframe.dts && packet->pts < start.keyframe.pts;
}

// Whether a video packet of the copy keeps its key flag: the keyframes passed
// over, up to the last one, are written as ordinary pictures.
inline bool keepsKeyFlag(const CopyStart& start, int64_t dts)
{
    return !start.demotedDts || dts <= start.keyframe.dts || dts > *start.demotedDts;
}
