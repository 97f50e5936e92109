#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace media {

// Decodes the first audio stream of a movie to mono signed 16-bit samples at
// `sampleRate` (channels mixed down, resampled). Reading stops after the chunk
// that takes the total above `maxSamples`. Empty when the file cannot be
// opened, has no audio stream or none of it decodes. Blocking; no shared state.
std::vector<int16_t> readMonoSamples(const std::string& path, int sampleRate, size_t maxSamples,
                                     size_t reserveSamples = 0);

} // namespace media
