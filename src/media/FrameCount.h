#pragma once

// How many frames a range of a movie holds, by the file's own timestamps.

#include <cstdint>
#include <optional>
#include <string>

namespace media {

// The pictures of the first video stream whose presentation time lies in
// [fromSeconds, untilSeconds) of movie time, by the sample index (MP4/MOV,
// no sample data read) or the packets (MPEG-TS/PS, nothing decoded); samples
// an edit list hides do not count. None when the file cannot be read.
std::optional<int64_t> framesInRange(const std::string& path, double fromSeconds, double untilSeconds);

} // namespace media
