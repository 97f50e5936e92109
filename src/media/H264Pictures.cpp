#include "media/H264Pictures.h"

#include "media/AnnexB.h"
#include "media/MediaInput.h"

#include <algorithm>
#include <vector>

namespace media {

namespace {

constexpr int kNonIdrSlice = 1;
constexpr int kLastPartition = 4; // data partitions A to C (2 to 4) belong to non-IDR pictures
constexpr int kIdrSlice = 5;
constexpr int kSei = 6;
constexpr int kRecoveryPointPayload = 6;
// A recovery-point message is a few bytes; the SEI units before a slice are
// read up to this much (an encoder's own text message may come first).
constexpr size_t kMostSeiBytes = 4096;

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

// Reads exp-Golomb codes from the start of an SEI payload.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    std::optional<uint32_t> unsignedCode()
    {
        int zeros = 0;
        for (;;) {
            const auto bit = next();
            if (!bit)
                return std::nullopt;
            if (*bit)
                break;
            if (++zeros > 31)
                return std::nullopt;
        }
        uint32_t value = 0;
        for (int i = 0; i < zeros; ++i) {
            const auto bit = next();
            if (!bit)
                return std::nullopt;
            value = (value << 1) | *bit;
        }
        return (uint32_t{1} << zeros) - 1 + value;
    }

private:
    std::optional<uint32_t> next()
    {
        if (at_ >= size_ * 8)
            return std::nullopt;
        const uint32_t bit = (data_[at_ / 8] >> (7 - at_ % 8)) & 1u;
        ++at_;
        return bit;
    }
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// recovery_frame_cnt of the recovery-point message in an SEI unit (without
// its header byte), if it holds one.
std::optional<int> recoveryFramesInSei(const uint8_t* unit, size_t size)
{
    // The payload without its emulation prevention bytes (00 00 03).
    std::vector<uint8_t> payload;
    payload.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && unit[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = unit[i] == 0 ? zeros + 1 : 0;
        payload.push_back(unit[i]);
    }
    size_t at = 0;
    // Each message: its type and its size, each a run of 0xFF bytes and a last one.
    auto readNumber = [&](size_t& value) {
        value = 0;
        while (at < payload.size() && payload[at] == 0xff) {
            value += 0xff;
            ++at;
        }
        if (at >= payload.size())
            return false;
        value += payload[at++];
        return true;
    };
    while (at < payload.size() && payload[at] != 0x80) { // 0x80: the trailing bits
        size_t type = 0;
        size_t length = 0;
        if (!readNumber(type) || !readNumber(length) || length > payload.size() - at)
            return std::nullopt;
        if (type == kRecoveryPointPayload) {
            BitReader bits(payload.data() + at, length);
            const auto count = bits.unsignedCode();
            if (!count || *count > 0xffff)
                return std::nullopt;
            return static_cast<int>(*count);
        }
        at += length;
    }
    return std::nullopt;
}

// Takes one unit into the facts; true once the first slice is reached.
bool takeUnit(PictureFacts& facts, const uint8_t* unit, size_t size)
{
    if (size == 0)
        return false;
    const int type = unit[0] & 0x1f;
    if (type == kSei && !facts.recoveryFrames) {
        facts.recoveryFrames = recoveryFramesInSei(unit + 1, size - 1);
        return false;
    }
    if (unitKind(unit[0]) == Unit::notSlice)
        return false;
    facts.sliceFound = true;
    facts.idr = type == kIdrSlice;
    facts.reference = (unit[0] & 0x60) != 0;
    return true;
}

} // namespace

PictureFacts pictureFacts(const uint8_t* data, size_t size)
{
    PictureFacts facts;
    const uint8_t* end = data + size;
    const uint8_t* code = findStartCode(data, end);
    for (int units = 0; code != end && units < kMostUnitsBeforeSlice; ++units) {
        const uint8_t* unit = code + 3;
        const uint8_t* next = unit == end ? end : findStartCode(unit + 1, end);
        if (takeUnit(facts, unit, static_cast<size_t>(next - unit)))
            break;
        code = next;
    }
    return facts;
}

PictureFacts samplePictureFacts(const AVFormatContext* context, int64_t position, int64_t size, int lengthSize)
{
    PictureFacts facts;
    if (position < 0 || size <= 0 || lengthSize < 1 || lengthSize > 4)
        return facts;
    std::vector<uint8_t> unit;
    int64_t at = 0;
    for (int units = 0; units < kMostUnitsBeforeSlice && at + lengthSize < size; ++units) {
        uint8_t bytes[5] = {};
        if (!readInputBytes(context, position + at, bytes, static_cast<size_t>(lengthSize) + 1))
            return facts;
        int64_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | bytes[i];
        if (length < 1 || at + lengthSize + length > size)
            return facts;
        // Only an SEI unit is read whole; of the others the header byte tells enough.
        const bool sei = (bytes[lengthSize] & 0x1f) == kSei;
        const size_t wanted = sei ? static_cast<size_t>(std::min<int64_t>(length, kMostSeiBytes)) : 1;
        unit.resize(wanted);
        unit[0] = bytes[lengthSize];
        if (wanted > 1 && !readInputBytes(context, position + at + lengthSize, unit.data(), wanted))
            return facts;
        if (takeUnit(facts, unit.data(), unit.size()))
            break;
        at += lengthSize + length;
    }
    return facts;
}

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
