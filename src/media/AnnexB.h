#pragma once

// H.264 and HEVC as an MPEG transport stream carries them (start codes before
// each NAL unit) and as MP4 stores them (a four-byte length before each).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

// The first three-byte start code (00 00 01) that lies wholly in
// [begin, end), or `end`. Looks at 32 bytes at a time where the processor
// has AVX2.
const uint8_t* findStartCode(const uint8_t* begin, const uint8_t* end);

// One NAL unit, without its start code.
struct NalUnit {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The NAL units of a byte stream, cut exactly as the MP4 muxer cuts them when
// it converts a packet itself: a unit ends at the next start code, less one
// zero byte before that code (a four-byte start code), so that the stored
// samples are the same byte for byte either way. Bytes before the first start
// code are not part of any unit. `units` is cleared first.
void splitNalUnits(const uint8_t* data, size_t size, std::vector<NalUnit>& units);

// Bytes the length-prefixed form of `units` takes.
size_t lengthPrefixedSize(const std::vector<NalUnit>& units);

// Writes each unit behind its size as four bytes, most significant first;
// `out` holds lengthPrefixedSize(units) bytes and does not overlap the units.
void writeLengthPrefixed(const std::vector<NalUnit>& units, uint8_t* out);

} // namespace media
