/*
 * Decodes fixture audio with readMonoSamples and judges the result by length, pitch and loudness
 * within tolerances, not sample by sample. Further tests cover the sample limit and the inputs
 * that must give an empty vector.
 */
#include "media/AudioSamples.h"
#include "support/Fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using media::readMonoSamples;
using testsupport::fixture;

// Sign changes per second: twice the frequency of a pure tone.
double crossingsPerSecond(const std::vector<int16_t>& samples, int rate)
{
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        // Zero counts as positive, so a sample lying exactly on the axis cannot add a second
        // crossing.
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    // 3520 crossings in 32000 samples at 8000 Hz give 880. No samples give NaN, which fails
    // EXPECT_NEAR.
    return crossings * static_cast<double>(rate) / static_cast<double>(samples.size());
}

TEST(AudioSamples, DecodesTheToneAsMono8kHz)
{
    // The 440 Hz fixtures in AAC (MP4 and MPEG-TS) and PCM (QuickTime).
    const struct {
        const char* name;
        double seconds;
    } cases[] = {{"h264_aac.mp4", 4}, {"h264.mts", 3}, {"prores.mov", 1}, {"framenumbers.mp4", 12}};
    for (const auto& row : cases) {
        // The limit is an hour at 8 kHz, far above these clips, so it never cuts them.
        const std::vector<int16_t> samples = readMonoSamples(fixture(row.name), 8000, 28'800'000);
        EXPECT_NEAR(static_cast<double>(samples.size()), row.seconds * 8000, 8000 * 0.1) << row.name;
        EXPECT_NEAR(crossingsPerSecond(samples, 8000), 880, 15) << row.name;
        // The test tone is generated at an eighth of full scale: RMS 4096 / √2.
        double sum = 0;
        for (int16_t sample : samples)
            sum += static_cast<double>(sample) * sample;
        EXPECT_NEAR(std::sqrt(sum / static_cast<double>(samples.size())), 2896, 150) << row.name;
    }
}

TEST(AudioSamples, StopsAfterTheChunkThatPassesTheLimit)
{
    const std::vector<int16_t> samples = readMonoSamples(fixture("h264_aac.mp4"), 8000, 1000);
    EXPECT_GT(samples.size(), 1000u);
    // The overshoot must stay under 400 samples, 50 ms at 8 kHz.
    EXPECT_LT(samples.size(), 1000u + 400u);
}

TEST(AudioSamples, NothingWithoutAnAudioTrack)
{
    for (const std::string& path : {fixture("ntsc.mp4"), testsupport::sandbox().string() + "/missing.mp4"})
        EXPECT_TRUE(readMonoSamples(path, 8000, 28'800'000).empty()) << path;
    // A rate of zero gives nothing even though this file has sound.
    EXPECT_TRUE(readMonoSamples(fixture("h264_aac.mp4"), 0, 1000).empty());
}

} // namespace
