#pragma once

#include "engine/PacketCopy.h"

#include <cstdint>
#include <vector>

// The samples of an MP4/MOV source that a trim keeps, found from the sample
// index alone (no sample data is read): the same choice, in the same order
// and with the same times, as the packet copy makes for that range.
struct PlannedSample {
    int64_t pos = 0; // byte offset in the source
    int64_t size = 0;
    int64_t pts = 0; // in the source stream's time base, shifted as written
    int64_t dts = 0;
    int64_t duration = 0;
    bool key = false;
};

struct PlannedTrack {
    AVStream* stream = nullptr;
    std::vector<PlannedSample> samples; // decode order
};

struct SamplePlan {
    std::vector<PlannedTrack> tracks; // in the order of the request's streams
    int64_t endTicks = 0;             // the range's length in the lead stream's time base
    int64_t pictureEndTicks = 0;      // how long the picture lasts in it, in the same ticks
    AVRational endBase{1, 1};         // that time base
    double start = 0;                 // movie seconds: where the range starts (PacketCopyResult::start)
};

// Walks the index of an unfragmented MP4/MOV source in a second context.
// Throws TarnellError as copyPackets does for the same range (nothing to
// copy, no keyframe, a source that ends before the range, a read error,
// cancelled).
SamplePlan planSamples(const PacketCopyRequest& request, const TrimSession& session);
