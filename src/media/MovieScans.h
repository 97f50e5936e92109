#pragma once

// Internal to the media layer: the one packet scan of an MPEG system stream
// that MovieAsset caches, and the sample index walk that the tracks' keyframe
// list and the keyframe lookup of KeyframeSeek share.

#include "media/ClockCarry.h"
#include "media/MovieAsset.h"

#include <cstdint>
#include <map>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// What one pass over every packet of an MPEG-TS/PS file learns about each video stream.
struct SystemStreamScan {
    struct Keyframe {
        int64_t ordinal;   // 0-based position of the packet among its stream's packets
        int64_t timestamp; // presentation time in the stream's time base
        int64_t pos = -1;  // byte position of its packet in the file
        int64_t shift = 0; // what the carried-on clock adds to its own times
    };
    struct Stream {
        std::vector<Keyframe> keyframes; // decode order
        // Every timed packet's presentation time, carried on, decode order.
        std::vector<int64_t> pictures;
        int64_t packets = 0;
        int64_t bytes = 0;
        int64_t firstDts = AV_NOPTS_VALUE;
        int64_t lastDts = AV_NOPTS_VALUE;
        int64_t minDtsStep = 0;           // 0 when fewer than two timed packets
        int64_t endTimestamp = AV_NOPTS_VALUE; // largest pts + duration
    };
    std::map<int, Stream> streams; // by stream index
    int restarts = 0; // times the clock was carried on (ClockCarry.h)
    bool complete = false; // read to the end of the file, not cut short
    int error = 0;         // the AVERROR that ended the reading
    bool readWithoutParsers = false; // an MPEG-TS read without the codec parsers (TransportPackets.h)
};

// Reads every remaining packet of the context once (no decoding), keeping the
// statistics of its video streams, in the carried-on clock of ClockCarry.h;
// audio streams are read for that clock alone, other streams not at all.
SystemStreamScan scanSystemStream(AVFormatContext* context);

// The keyframes of the first video stream of `context` that `scan` found.
std::vector<CarriedKeyframe> keyframesOf(const AVFormatContext* context, const SystemStreamScan& scan);

// Sets up a context that has read no packet yet so that its reads walk the
// sample index of one MP4/MOV track: every sample of `track` in decode order,
// with the file's own sync-sample marks and the demuxer's presentation times,
// no other stream, no parser and, unless the file is fragmented, no sample
// data read from the disk. Seeking it backward to a keyframe's decode time
// and reading on is the way to that keyframe's presentation time.
void prepareIndexWalk(AVFormatContext* context, const AVStream* track);

// True when an MP4/MOV file has movie fragments, whose headers the demuxer
// reads between samples.
bool isFragmentedMovie(const AVFormatContext* context);

} // namespace media
