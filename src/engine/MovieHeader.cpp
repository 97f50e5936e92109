#include "engine/MovieHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace std::chrono;

// Seconds from 1904-01-01 (the movie header's epoch) to 1970-01-01.
constexpr int64_t kEpochOffsetSeconds = 2082844800;
constexpr int64_t kPlausibleAfterUnix = 631152000; // 1990-01-01 00:00:00 UTC
constexpr int64_t kFutureMarginSeconds = 365 * 86400;

uint64_t bigEndian(const unsigned char* bytes, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

std::optional<uint64_t> readTimeField(const ByteSource& source, uint64_t offset, int width)
{
    unsigned char bytes[8];
    if (width != 4 && width != 8)
        return std::nullopt;
    if (offset > source.size() || source.size() - offset < static_cast<uint64_t>(width))
        return std::nullopt;
    if (!source.read(offset, bytes, static_cast<size_t>(width)))
        return std::nullopt;
    return bigEndian(bytes, width);
}

std::optional<CreationTimeField> locateCreationTime(const ByteSource& source)
{
    const uint64_t fileSize = source.size();
    if (fileSize < kSmallestMovieFile)
        return std::nullopt;

    uint64_t offset = 0;
    // Every step moves forward by at least 8 bytes, so the walk ends; the
    // checks below are written so that no sum can overflow.
    while (offset <= fileSize && fileSize - offset >= 16) {
        unsigned char header[16];
        if (!source.read(offset, header, sizeof header))
            return std::nullopt;
        const uint64_t size32 = bigEndian(header, 4);
        uint64_t length = 0;
        uint64_t headerSize = 8;
        if (size32 == 1) {
            length = bigEndian(header + 8, 8);
            headerSize = 16;
            if (length < 16)
                return std::nullopt;
        } else if (size32 == 0) {
            length = fileSize - offset;
        } else {
            length = size32;
            if (length < 8)
                return std::nullopt;
        }

        if (std::memcmp(header + 4, "moov", 4) != 0) {
            if (length > fileSize - offset)
                return std::nullopt; // the box runs past the end of the file
            offset += length;
            continue;
        }

        const uint64_t windowStart = offset + headerSize;
        const uint64_t windowSize = std::min(length - headerSize, kMovieHeaderWindow);
        if (windowStart > fileSize || windowSize > fileSize - windowStart)
            return std::nullopt;
        std::vector<unsigned char> window(static_cast<size_t>(windowSize));
        if (windowSize > 0 && !source.read(windowStart, window.data(), window.size()))
            return std::nullopt;

        static constexpr unsigned char kTag[] = {'m', 'v', 'h', 'd'};
        const auto found = std::search(window.begin(), window.end(), std::begin(kTag), std::end(kTag));
        if (found == window.end())
            return std::nullopt;
        const uint64_t afterTag = static_cast<uint64_t>(found - window.begin()) + 4;
        if (afterTag >= windowSize)
            return std::nullopt;
        const int width = window[afterTag] == 1 ? 8 : 4;
        const uint64_t fieldStart = afterTag + 4; // after version and flags
        if (fieldStart + width > windowSize)
            return std::nullopt;
        CreationTimeField field;
        field.offset = windowStart + fieldStart;
        field.width = width;
        field.modificationInside = fieldStart + 2 * static_cast<uint64_t>(width) <= windowSize;
        return field;
    }
    return std::nullopt;
}

std::optional<system_clock::time_point> plausibleHeaderDate(uint64_t secondsSince1904, system_clock::time_point now)
{
    if (secondsSince1904 == 0)
        return std::nullopt;
    // Judged in whole seconds first: a 64-bit field holds times no clock can.
    const int64_t latestUnix = floor<seconds>(now.time_since_epoch()).count() + kFutureMarginSeconds;
    if (secondsSince1904 >= static_cast<uint64_t>(latestUnix + kEpochOffsetSeconds))
        return std::nullopt;
    const int64_t unixSeconds = static_cast<int64_t>(secondsSince1904) - kEpochOffsetSeconds;
    if (unixSeconds <= kPlausibleAfterUnix)
        return std::nullopt;
    return system_clock::time_point(seconds{unixSeconds});
}

uint64_t headerSeconds(system_clock::time_point date)
{
    const int64_t sinceEpoch = floor<seconds>(date.time_since_epoch()).count() + kEpochOffsetSeconds;
    return sinceEpoch > 0 ? static_cast<uint64_t>(sinceEpoch) : 0;
}

bool writeHeaderTimes(ByteTarget& target, const CreationTimeField& field, uint64_t secondsSince1904)
{
    if (!field.modificationInside || (field.width != 4 && field.width != 8))
        return false;
    if (field.width == 4 && secondsSince1904 > 0xFFFFFFFFu)
        return false; // a wrapped 32-bit value would be a wrong date
    unsigned char bytes[8];
    for (int i = 0; i < field.width; ++i)
        bytes[i] = static_cast<unsigned char>(secondsSince1904 >> (8 * (field.width - 1 - i)));
    const size_t width = static_cast<size_t>(field.width);
    return target.write(field.offset, bytes, width) && target.write(field.offset + width, bytes, width);
}
