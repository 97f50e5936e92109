#pragma once

// How many frames a range of a movie holds, counted two independent ways:
// by the file's own timestamps, and by what FFmpeg's decoder shows.

#include <cstdint>
#include <optional>
#include <string>

namespace media {

// The pictures of the first video stream whose presentation time lies in
// [fromSeconds, untilSeconds) of movie time, by the sample index (MP4/MOV,
// no sample data read) or the packets (MPEG-TS/PS, nothing decoded); samples
// an edit list hides do not count. None when the file cannot be read.
std::optional<int64_t> framesInRange(const std::string& path, double fromSeconds, double untilSeconds);

// The frames FFmpeg's decoder gives for the first video stream from movie
// time 0 to the end, as a player shows them (an edit list's pre-roll and
// tail hidden). None when the file cannot be opened or has no decodable video.
std::optional<int64_t> shownFrameCount(const std::string& path);

} // namespace media
