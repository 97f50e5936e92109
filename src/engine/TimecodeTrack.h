#pragma once

#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

// A QuickTime timecode track ("tmcd"), as cameras write one beside the
// picture: each of its samples (mostly one for the whole movie) holds the
// frame number of the timecode where the sample starts, counted at the
// track's own rate (its time scale over its frame duration) with the
// drop-frame and 24-hour flags of its sample description. A cut keeps it
// with its start moved to the cut's start.

// True for a stream that is such a track.
bool isTimecodeTrack(const AVStream* stream);

struct TimecodeStart {
    uint32_t frame = 0;    // the frame number a new track's sample holds
    AVRational rate{0, 1}; // frames per second of the timecode
    std::string text;      // the same as hh:mm:ss:ff (";" before the frames when drop-frame)
};

// The timecode `track` gives the movie time `seconds` of `input`: the
// sample that covers it, counted on by whole frames of the timecode's rate
// (to the nearest: a picture on a 1/600 s clock starts up to a tick off the
// timecode's frame grid). Nothing when the track cannot tell it (no sample
// description, no sample at or before, a rate or value FFmpeg refuses).
std::optional<TimecodeStart> timecodeAt(const AVFormatContext* input, const AVStream* track, double seconds);
