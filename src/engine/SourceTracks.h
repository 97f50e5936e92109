#pragma once

#include "engine/MovieHeader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The boxes of a source movie's tracks that a new header carries over as they
// are: what describes the samples (sample description, handler, media
// headers, data references), the track's placement (layer, group, volume,
// matrix, size) and the movie's own metadata. The sample tables are not kept:
// the new header rebuilds them for the samples it holds.
struct SourceTrack {
    uint32_t id = 0;
    uint32_t trackFlags = 0;
    std::vector<uint8_t> placement; // tkhd after its duration: reserved, layer, group, volume, matrix, size
    uint16_t language = 0;          // mdhd, as stored
    std::vector<uint8_t> handler;   // the mdia hdlr box, whole
    std::vector<uint8_t> mediaInfo; // every box of minf but the sample table, whole, in order
    std::vector<uint8_t> sampleDescription; // stsd, whole
    std::string sampleEntry;        // the four-character type of its one entry
    // The track references (tref): per kind ("tmcd", "cdsc", …) the ids of
    // the tracks referred to, which a new header numbers anew.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> references;
    std::string refusal;            // why it cannot be carried as it is; empty when it can
};

struct SourceMovie {
    std::vector<SourceTrack> tracks;
    std::vector<uint8_t> metadata; // the movie's udta and meta boxes, whole
    bool fragmented = false;       // movie fragments follow: samples are described outside this header
};

// Reads the movie header of `source`. A track this program cannot carry as it
// is (several sample descriptions, data kept in another file, an edit list
// that repeats or skips media) says why in its `refusal`; nullopt when there
// is no readable movie header at all.
std::optional<SourceMovie> readSourceMovie(const ByteSource& source);
