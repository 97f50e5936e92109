#pragma once

#include "engine/MovieHeader.h"

#include <cstdint>
#include <optional>

// Walking the boxes of an MP4/QuickTime file by their headers alone.
namespace movieboxes {

struct Box {
    uint64_t start = 0;
    uint64_t headerSize = 8;
    uint64_t end = 0; // one past its last byte
    unsigned char type[4] {};

    uint64_t payload() const { return start + headerSize; }
};

// A big-endian unsigned number of `width` bytes (at most 8).
uint64_t bigEndian(const unsigned char* bytes, int width);

// The box whose header starts at `offset`, when it lies inside [offset, limit).
// A size of 0 means "up to the end of the enclosing box".
std::optional<Box> readBox(const ByteSource& source, uint64_t offset, uint64_t limit);

// The first box of `type` among the boxes laid end to end in [offset, limit).
std::optional<Box> findBox(const ByteSource& source, uint64_t offset, uint64_t limit, const char* type);

} // namespace movieboxes
