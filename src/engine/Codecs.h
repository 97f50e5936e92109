#pragma once

#include <cstdint>
#include <string>

// Display name of a codec text ("avc1" gives "H.264"); unknown texts come back unchanged.
std::string humanCodec(const std::string& codec);

namespace ContainerSupport {

// True when the video codec can be copied without re-encoding
// (H.264, HEVC, MPEG-4 Part 2 and the ProRes family). Case-insensitive.
bool canPassThrough(const std::string& videoCodec);

} // namespace ContainerSupport
