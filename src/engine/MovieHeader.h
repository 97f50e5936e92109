#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Finding the creation time in an MP4/QuickTime movie header ("mvhd" inside
// the top-level "moov" box), and the times of its tracks, by walking box
// headers, never reading media data.
// Kept free of I/O so that it can be driven from memory (tests, fuzzing).

// Random-access reading of a file's bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly `length` bytes at `offset`; false on any shortfall.
    virtual bool read(uint64_t offset, void* buffer, size_t length) const = 0;
};

// In-place writing of a file's bytes.
class ByteTarget {
public:
    virtual ~ByteTarget() = default;
    // Overwrites exactly `length` existing bytes at `offset`; false on failure.
    virtual bool write(uint64_t offset, const void* buffer, size_t length) = 0;
};

struct CreationTimeField {
    uint64_t offset = 0; // file offset of creation_time; modification_time follows it
    int width = 4;       // 4 bytes (version 0) or 8 (version 1)
    // Whether modification_time also lies inside the movie header box; writing
    // is refused otherwise, so that a write can never reach past the header.
    bool modificationInside = false;
};

// Files shorter than this have no creation time.
inline constexpr uint64_t kSmallestMovieFile = 17;

// The creation-time field of the movie header, when the top-level walk finds a
// "moov" box, the walk of its children an "mvhd" box, and the field lies whole
// inside that box.
std::optional<CreationTimeField> locateCreationTime(const ByteSource& source);

// Every pair of times a capture date is stamped into: the movie header's
// first, then, track by track, those of the track header ("tkhd") and of the
// media header ("mdia"/"mdhd"). Absent when the movie header's times cannot
// be found, or when a header is there but cut short.
std::optional<std::vector<CreationTimeField>> locateHeaderTimes(const ByteSource& source);

// Reads a big-endian unsigned field of `width` bytes; absent when unreadable.
std::optional<uint64_t> readTimeField(const ByteSource& source, uint64_t offset, int width);

// A header time (seconds since 1904-01-01 UTC) as a date, when plausible:
// strictly after 1990-01-01 and strictly before `now` plus 365 days.
std::optional<std::chrono::system_clock::time_point> plausibleHeaderDate(
    uint64_t secondsSince1904, std::chrono::system_clock::time_point now);

// The header time of a date: whole seconds since 1904, 0 for earlier dates.
uint64_t headerSeconds(std::chrono::system_clock::time_point date);

// Whether the field can take the value: both its times lie inside its box
// and the value fits its width.
bool canHoldHeaderTime(const CreationTimeField& field, uint64_t secondsSince1904);

// Writes `secondsSince1904` into the creation and then the modification time
// of `field`, touching nothing else. False without writing when the value does
// not fit the field (a 32-bit field ends at 2040-02-06 06:28:16 UTC) or the
// modification time lies outside the header box; false also when a write
// fails (the creation time may then be written already).
bool writeHeaderTimes(ByteTarget& target, const CreationTimeField& field, uint64_t secondsSince1904);
