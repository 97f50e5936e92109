#include "media/H264Pictures.h"

#include "media/AnnexB.h"
#include "media/MediaInput.h"

namespace media {

namespace {

constexpr int kNonIdrSlice = 1;
constexpr int kLastPartition = 4; // data partitions A to C (2 to 4) belong to non-IDR pictures
constexpr int kIdrSlice = 5;

// Parameter sets, SEI and delimiters come before the first slice: a few units.
constexpr int kMostUnitsBeforeSlice = 64;

enum class Unit { idrSlice, otherSlice, notSlice };

Unit unitKind(uint8_t header)
{
    const int type = header & 0x1f;
    if (type == kIdrSlice)
        return Unit::idrSlice;
    if (type >= kNonIdrSlice && type <= kLastPartition)
        return Unit::otherSlice;
    return Unit::notSlice;
}

} // namespace

bool startsWithIdrSlice(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    const uint8_t* code = findStartCode(data, end);
    for (int units = 0; code != end && units < kMostUnitsBeforeSlice; ++units) {
        const uint8_t* header = code + 3;
        if (header == end)
            return false;
        switch (unitKind(*header)) {
        case Unit::idrSlice: return true;
        case Unit::otherSlice: return false;
        case Unit::notSlice: break;
        }
        code = findStartCode(header + 1, end);
    }
    return false;
}

bool sampleStartsWithIdrSlice(const AVFormatContext* context, int64_t position, int64_t size, int lengthSize)
{
    if (position < 0 || size <= 0 || lengthSize < 1 || lengthSize > 4)
        return false;
    int64_t at = 0;
    for (int units = 0; units < kMostUnitsBeforeSlice && at + lengthSize < size; ++units) {
        uint8_t bytes[5] = {};
        if (!readInputBytes(context, position + at, bytes, static_cast<size_t>(lengthSize) + 1))
            return false;
        int64_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | bytes[i];
        if (length < 1 || at + lengthSize + length > size)
            return false;
        switch (unitKind(bytes[lengthSize])) {
        case Unit::idrSlice: return true;
        case Unit::otherSlice: return false;
        case Unit::notSlice: break;
        }
        at += lengthSize + length;
    }
    return false;
}

int nalLengthSize(const AVCodecParameters* parameters)
{
    // avcC: version 1, then profile, compatibility, level, and six reserved
    // bits above the length size less one.
    if (parameters != nullptr && parameters->extradata_size >= 5 && parameters->extradata[0] == 1)
        return (parameters->extradata[4] & 0x03) + 1;
    return 4;
}

} // namespace media
