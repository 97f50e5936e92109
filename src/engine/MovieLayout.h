#pragma once

#include "engine/SamplePlan.h"
#include "engine/SourceTracks.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// How a movie written by MovieWriter lies in its file: a file-type box, a
// free box that pads, one media-data box holding the source's bytes from the
// first kept sample to the end of the last as one span, then the movie
// header. The span starts at the same offset within a 4 KiB block as in the
// source, so that a file system that shares blocks can share every whole
// block of it.
struct MovieLayout {
    int64_t spanStart = 0;  // in the source
    int64_t spanLength = 0;
    int64_t dataStart = 0;  // where the span lands in the output
    int64_t keptBytes = 0;  // bytes of the span that belong to kept samples
    std::vector<uint8_t> head; // ftyp, free and the media-data box header: bytes [0, dataStart)
    // Samples of our own (a timecode track's), in the same media-data box
    // right after the span.
    std::vector<uint8_t> tail;

    int64_t outputOffset(int64_t sourceOffset) const { return sourceOffset - spanStart + dataStart; }
    int64_t tailStart() const { return dataStart + spanLength; }
    int64_t deadBytes() const { return spanLength - keptBytes; }
};

inline constexpr int64_t kBlock = 4096;

// `quickTime`: a .mov output, else MPEG-4. `tail`: the bytes of samples of
// our own.
MovieLayout layOut(const SamplePlan& plan, bool quickTime, bool hasH264, std::vector<uint8_t> tail = {});

// One track of the new header: its samples, the boxes carried over from the
// source, and the time scale its times are written in (a whole multiple of
// the source stream's).
struct WrittenTrack {
    const PlannedTrack* planned = nullptr;
    const SourceTrack* source = nullptr;
    uint32_t timescale = 0;
    int64_t factor = 1; // timescale / source time base denominator
    uint16_t language = 0; // the media header's field, as written
    // Its samples lie in the layout's tail (`pos` counts from there), not in the span.
    bool inTail = false;
    // Its references (tref), by the new header's track numbers.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> references;
};

// The movie header ("moov") for the tracks, the edit lists ending at the
// range's end as the packet copy's do. `now`: seconds since 1904.
std::vector<uint8_t> buildMovieHeader(const std::vector<WrittenTrack>& tracks, const std::vector<uint8_t>& metadata,
    const MovieLayout& layout, const SamplePlan& plan, uint64_t now);
