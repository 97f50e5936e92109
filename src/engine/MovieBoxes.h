#pragma once

#include "engine/MovieHeader.h"

#include <cstdint>
#include <optional>
#include <vector>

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

// One entry of a track's edit list.
struct Edit {
    uint64_t duration = 0;       // in the movie's time scale
    uint64_t durationOffset = 0; // where that field lies in the source, to write it in place
    int width = 4;               // of the duration and media-time fields: 4 bytes (version 0) or 8
    bool empty = false;          // media time -1: the track shows nothing for the duration
    uint64_t mediaTime = 0;      // in the track's time scale, as stored
    uint32_t rate = 0;           // 16.16 fixed point; 0x00010000 is normal speed
};

struct EditList {
    bool present = false; // the track has an edit list ("edts"/"elst")
    std::vector<Edit> edits;
};

// The edit list of the track box `trak`. Absent when a list is there but
// cannot be read: cut short, or more entries than its box holds.
std::optional<EditList> readEditList(const ByteSource& source, const Box& trak);

} // namespace movieboxes
