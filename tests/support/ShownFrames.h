#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The checksum of every frame a player shows, in display order, as the
// ffmpeg tool decodes the movie (an independent decoder that honours edit
// lists). A decode error fails the calling test.
std::vector<std::string> shownFrames(const std::filesystem::path& path);

} // namespace testsupport
