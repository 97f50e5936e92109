#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace testsupport {

// The checksum of every frame a player shows, in display order, as the
// ffmpeg tool decodes the movie (an independent decoder that honours edit
// lists). A decode error fails the calling test. With `complaints`, what the
// decoder said on the way (missing references and the like) goes there.
std::vector<std::string> shownFrames(const std::filesystem::path& path, std::string* complaints = nullptr);

// The same frames, each with the time it starts at: seconds from the
// movie's start (ffprobe's time of the frame, less the movie's start time).
struct TimedFrame {
    double start = 0;
    std::string checksum;
};
std::vector<TimedFrame> timedFrames(const std::filesystem::path& path);

// One decoded frame of sound: where it starts and how long it lasts, in
// samples of its track, and the checksum of its samples.
struct HeardFrame {
    int64_t start = 0;
    int64_t samples = 0;
    std::string checksum;
    bool operator==(const HeardFrame&) const = default;
};
void PrintTo(const HeardFrame& frame, std::ostream* out);

// Every frame of the first sound track as a player hears it, in order, as
// the ffmpeg tool decodes it (the edit list's start honoured). A decode error
// fails the calling test.
std::vector<HeardFrame> heardFrames(const std::filesystem::path& path);

} // namespace testsupport
