#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// The decoder configuration record (the payload of the avcC or hvcC box) that
// `format`'s muxer writes for an H.264 or HEVC stream whose extradata holds
// its parameter sets with start codes, as an MPEG-TS gives them. Handed to the
// muxer as the extradata, it makes the muxer store length-prefixed packets as
// they come instead of rewriting each one. The record is taken from a movie
// header the muxer itself writes into memory, so it is the very one the muxer
// would derive. Empty when the stream is neither codec, its extradata is not
// in start-code form, or the muxer writes no such box for it.
std::vector<uint8_t> lengthPrefixedConfig(const AVOutputFormat* format, const AVCodecParameters* parameters);

} // namespace media
