#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// Where the movie's time zero lies, in AV_TIME_BASE units. MPEG system streams
// count from their first timestamp (often 1.4 s, and anywhere after a camera's
// clock has run); an MP4/QuickTime movie's timeline starts at 0.
int64_t timeOrigin(const AVFormatContext* context);

// A movie time in seconds as a timestamp in `timeBase`, rounded to the nearest tick,
// so that a frame time computed in floating point lands on its own frame.
int64_t toStreamTime(double seconds, int64_t originMicros, AVRational timeBase);

// A timestamp in `timeBase` as movie seconds.
double toSeconds(int64_t timestamp, int64_t originMicros, AVRational timeBase);

// Reads ahead to fill in what a header-less container leaves out (MPEG-TS and
// MPEG-PS have no streams or sizes until packets are seen; an MPEG-4 Part 2
// track may leave its size to the bitstream). A movie whose header says it all
// is left alone, which keeps opening a large MP4 cheap. Returns an AVERROR or 0.
int loadStreamInfo(AVFormatContext* context);

} // namespace media
