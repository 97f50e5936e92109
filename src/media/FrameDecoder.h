#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace media {

// One decoded picture in 32-bit BGRA. Rows are `bytesPerRow` apart, which may
// exceed width × 4.
struct BgraFrame {
    const uint8_t* pixels = nullptr;
    int bytesPerRow = 0;
    int width = 0;
    int height = 0;
    // Starts before the time decoding was asked to start from (the picture
    // shown at that time, which a range starting there does not hold).
    bool startsBeforeStart = false;
    // Movie seconds at which it starts; NaN when its time is unknown.
    double startSeconds = 0;
};

// Decodes the first video stream of the movie at `path` and hands up to
// `maxFrames` pictures, in display order, to `consume`. With `fromSeconds` > 0
// decoding starts at the frame whose span holds that movie time; otherwise at
// the first frame the movie presents, so that a movie cut after a keyframe
// (an edit list over pre-roll frames) starts at its first shown frame.
// With `untilSeconds` it stops before the first frame that starts at or after
// that movie time, judged on the stream's own ticks as an export's end is.
// Returns false when the file cannot be opened or has no decodable video
// stream; decoding errors later just end the frames early.
bool decodeVideoFrames(const std::string& path, double fromSeconds, int maxFrames,
    const std::function<void(const BgraFrame&)>& consume, std::optional<double> untilSeconds = std::nullopt);

} // namespace media
