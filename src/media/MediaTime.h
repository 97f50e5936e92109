#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

// Movie seconds and stream timestamps. Movie time 0 is where
// media::originTimestamp puts it: the first timestamp of an MPEG system
// stream, the start of the movie for the mov family.
namespace media {

// A movie time in seconds as a timestamp of `stream`, rounded to the nearest
// tick, so that a frame time computed in floating point lands on its own
// frame. An open end (infinity) becomes later than any packet.
int64_t toStreamTime(double seconds, const AVFormatContext* context, const AVStream* stream);

// A timestamp of `stream` as movie seconds.
double toSeconds(int64_t timestamp, const AVFormatContext* context, const AVStream* stream);

} // namespace media
