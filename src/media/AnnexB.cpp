#include "media/AnnexB.h"

#include <cstring>

namespace media {

namespace {

// A start code, extended back over one zero byte before it, as the muxer's own
// search reports it.
const uint8_t* findStartCodeWithZero(const uint8_t* begin, const uint8_t* end)
{
    const uint8_t* found = findStartCode(begin, end);
    if (begin < found && found < end && found[-1] == 0)
        --found;
    return found;
}

} // namespace

const uint8_t* findStartCode(const uint8_t* begin, const uint8_t* end)
{
    if (end - begin < 3)
        return end;
    // Every start code ends in the first 01 whose two bytes before are zero.
    const uint8_t* candidate = begin + 2;
    while (candidate < end) {
        const auto* one = static_cast<const uint8_t*>(std::memchr(candidate, 1, static_cast<size_t>(end - candidate)));
        if (one == nullptr)
            return end;
        if (one[-1] == 0 && one[-2] == 0)
            return one - 2;
        // This 01 cannot be one of the next code's zeros: that code ends three bytes on at the earliest.
        candidate = one + 3;
    }
    return end;
}

void splitNalUnits(const uint8_t* data, size_t size, std::vector<NalUnit>& units)
{
    units.clear();
    const uint8_t* end = data + size;
    const uint8_t* start = findStartCodeWithZero(data, end);
    for (;;) {
        // Past the zeros and the 01 of the start code.
        while (start < end && *start++ == 0) {
        }
        if (start == end)
            break;
        const uint8_t* next = findStartCodeWithZero(start, end);
        units.push_back({start, static_cast<size_t>(next - start)});
        start = next;
    }
}

size_t lengthPrefixedSize(const std::vector<NalUnit>& units)
{
    size_t bytes = 0;
    for (const NalUnit& unit : units)
        bytes += 4 + unit.size;
    return bytes;
}

void writeLengthPrefixed(const std::vector<NalUnit>& units, uint8_t* out)
{
    for (const NalUnit& unit : units) {
        const auto size = static_cast<uint32_t>(unit.size);
        out[0] = static_cast<uint8_t>(size >> 24);
        out[1] = static_cast<uint8_t>(size >> 16);
        out[2] = static_cast<uint8_t>(size >> 8);
        out[3] = static_cast<uint8_t>(size);
        std::memcpy(out + 4, unit.data, unit.size);
        out += 4 + unit.size;
    }
}

} // namespace media
