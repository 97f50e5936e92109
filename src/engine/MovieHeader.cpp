#include "engine/MovieHeader.h"

#include "engine/MovieBoxes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace std::chrono;
using movieboxes::bigEndian;
using movieboxes::findBox;

// Seconds from 1904-01-01 (the movie header's epoch) to 1970-01-01.
constexpr int64_t kEpochOffsetSeconds = 2082844800;
constexpr int64_t kPlausibleAfterUnix = 631152000; // 1990-01-01 00:00:00 UTC
constexpr int64_t kFutureMarginSeconds = 365 * 86400;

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

namespace {

// The two times of a movie, track or media header: after its version and
// flags, 4 bytes each (version 1: 8), laid out alike in all three boxes.
std::optional<CreationTimeField> timesOf(const ByteSource& source, const movieboxes::Box& header)
{
    const uint64_t payload = header.payload();
    unsigned char version = 0;
    if (header.end - payload < 1 || !source.read(payload, &version, 1))
        return std::nullopt;
    const int width = version == 1 ? 8 : 4;
    const uint64_t fieldStart = payload + 4; // after version and flags
    if (header.end - payload < 4 + static_cast<uint64_t>(width))
        return std::nullopt;
    CreationTimeField field;
    field.offset = fieldStart;
    field.width = width;
    field.modificationInside = header.end - fieldStart >= 2 * static_cast<uint64_t>(width);
    return field;
}

} // namespace

std::optional<CreationTimeField> locateCreationTime(const ByteSource& source)
{
    const uint64_t fileSize = source.size();
    if (fileSize < kSmallestMovieFile)
        return std::nullopt;
    // The header is the movie box's own child: the same four letters inside a
    // title, a track or any other payload are not it.
    const auto movie = findBox(source, 0, fileSize, "moov");
    if (!movie)
        return std::nullopt;
    const auto header = findBox(source, movie->payload(), movie->end, "mvhd");
    if (!header)
        return std::nullopt;
    return timesOf(source, *header);
}

std::optional<std::vector<CreationTimeField>> locateHeaderTimes(const ByteSource& source)
{
    const auto movieTimes = locateCreationTime(source);
    if (!movieTimes || !movieTimes->modificationInside)
        return std::nullopt;
    std::vector<CreationTimeField> fields{*movieTimes};
    const auto movie = findBox(source, 0, source.size(), "moov");
    if (!movie)
        return std::nullopt;
    for (uint64_t offset = movie->payload();;) {
        const auto track = movieboxes::readBox(source, offset, movie->end);
        if (!track)
            break;
        offset = track->end;
        if (std::memcmp(track->type, "trak", 4) != 0)
            continue;
        std::optional<movieboxes::Box> headers[2];
        headers[0] = findBox(source, track->payload(), track->end, "tkhd");
        if (const auto media = findBox(source, track->payload(), track->end, "mdia"))
            headers[1] = findBox(source, media->payload(), media->end, "mdhd");
        for (const auto& header : headers) {
            if (!header)
                continue; // a track without the box has no time to carry
            const auto times = timesOf(source, *header);
            if (!times || !times->modificationInside)
                return std::nullopt; // cut short: the file is not ours to stamp
            fields.push_back(*times);
        }
    }
    return fields;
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

bool canHoldHeaderTime(const CreationTimeField& field, uint64_t secondsSince1904)
{
    if (!field.modificationInside || (field.width != 4 && field.width != 8))
        return false;
    return field.width == 8 || secondsSince1904 <= 0xFFFFFFFFu; // a wrapped 32-bit value would be a wrong date
}

bool writeHeaderTimes(ByteTarget& target, const CreationTimeField& field, uint64_t secondsSince1904)
{
    if (!canHoldHeaderTime(field, secondsSince1904))
        return false;
    unsigned char bytes[8];
    for (int i = 0; i < field.width; ++i)
        bytes[i] = static_cast<unsigned char>(secondsSince1904 >> (8 * (field.width - 1 - i)));
    const size_t width = static_cast<size_t>(field.width);
    return target.write(field.offset, bytes, width) && target.write(field.offset + width, bytes, width);
}
