#include "media/AnnexB.h"

#include <cstring>
#include <immintrin.h>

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

namespace {

// The scalar search, for the last bytes and for processors without AVX2.
const uint8_t* findStartCodeScalar(const uint8_t* begin, const uint8_t* end)
{
    for (const uint8_t* p = begin; end - p >= 3; ++p) {
        if (p[2] > 1)
            p += 2; // no code can start at p, p + 1 or p + 2
        else if (p[0] == 0 && p[1] == 0 && p[2] == 1)
            return p;
    }
    return end;
}

// 32 positions at a time: where a zero is followed by a zero. Coded slice
// data has two zeros in a row only before an emulation prevention byte or a
// start code, so a hit is nearly always the answer.
__attribute__((target("avx2"))) const uint8_t* findStartCodeAvx2(const uint8_t* begin, const uint8_t* end)
{
    const __m256i zero = _mm256_setzero_si256();
    const uint8_t* p = begin;
    while (end - p >= 34) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        auto pairs = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(first, zero), _mm256_cmpeq_epi8(second, zero))));
        while (pairs != 0) {
            const int at = __builtin_ctz(pairs);
            if (p[at + 2] == 1)
                return p + at;
            pairs &= pairs - 1;
        }
        p += 32;
    }
    return findStartCodeScalar(p, end);
}

bool hasAvx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

} // namespace

const uint8_t* findStartCode(const uint8_t* begin, const uint8_t* end)
{
    if (end - begin < 3)
        return end;
    return hasAvx2() ? findStartCodeAvx2(begin, end) : findStartCodeScalar(begin, end);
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
