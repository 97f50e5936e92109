#pragma once

#include "support/ShownFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace enginetest {

// One decoded frame of a source's first sound track on the movie's timeline.
struct TimedSound {
    double start = 0; // movie seconds
    int64_t samples = 0;
    std::string checksum;
};

// The sound frames of a movie as the ffmpeg tool decodes them, each placed at
// `offsetSeconds` plus its time from the movie's start.
inline std::vector<TimedSound> timedSound(const std::filesystem::path& path, int rate, double offsetSeconds = 0)
{
    std::vector<TimedSound> sound;
    for (const testsupport::HeardFrame& frame : testsupport::heardFrames(path))
        sound.push_back({offsetSeconds + static_cast<double>(frame.start) / rate, frame.samples, frame.checksum});
    return sound;
}

// The sound frames of a movie as a player plays them: decoded by the ffmpeg
// tool and played without a gap from the first frame's time on, whatever
// times the later frames are stored with.
inline std::vector<TimedSound> playedSound(const std::filesystem::path& path, int rate)
{
    std::vector<TimedSound> sound;
    int64_t played = 0;
    for (const testsupport::HeardFrame& frame : testsupport::heardFrames(path)) {
        if (sound.empty())
            played = frame.start;
        sound.push_back({static_cast<double>(played) / rate, frame.samples, frame.checksum});
        played += frame.samples;
    }
    return sound;
}

// Checks that `output` sounds exactly the part of `sound` that lies in
// [in, out): every frame that sounds there, in order, the first one heard
// from `in` on (the edit list hides the rest of it), each at its own time
// after `in`. A frame decoded first after a cut comes out of the decoder
// without what the frame before it leaves over, so its samples differ from
// the source's: its checksum is compared only where the source's own decode
// starts with it too. Times on a transport stream's 90 kHz clock reach the
// sample grid rounded: starts may differ by one sample. `samplesToo` false
// compares times and lengths alone: sound encoded with noise substitution
// decodes other samples after a cut (the decoder's noise generator runs on
// from frame to frame).
inline void expectSoundOfRange(const std::filesystem::path& output, const std::vector<TimedSound>& sound, int rate,
    double in, double out, bool samplesToo = true)
{
    const double halfSample = 0.5 / rate;
    for (const TimedSound& frame : sound) {
        const double end = frame.start + static_cast<double>(frame.samples) / rate;
        // Where a cut falls between two frames, rounding decides which one it keeps.
        ASSERT_TRUE(std::fabs(end - in) > 3 * halfSample && std::fabs(frame.start - out) > 3 * halfSample)
            << "[" << in << ", " << out << ") cuts at an edge of the sound frame at " << frame.start << " s";
    }
    size_t first = 0;
    while (first < sound.size() && sound[first].start + static_cast<double>(sound[first].samples) / rate <= in)
        ++first;
    size_t last = first;
    while (last < sound.size() && sound[last].start < out)
        ++last;
    const std::vector<testsupport::HeardFrame> heard = testsupport::heardFrames(output);
    ASSERT_EQ(heard.size(), last - first) << "sound frames heard";
    for (size_t i = 0; i < heard.size(); ++i) {
        const TimedSound& expected = sound[first + i];
        const auto start = static_cast<int64_t>(std::llround((expected.start - in) * rate));
        SCOPED_TRACE(::testing::Message() << "sound frame " << i << " of the output, " << first + i << " of the source");
        if (start < 0) {
            // The frame sounding at `in`: heard only from there.
            EXPECT_EQ(heard[i].start, 0);
            EXPECT_NEAR(heard[i].samples, expected.samples + start, 1);
            continue;
        }
        EXPECT_NEAR(heard[i].start, start, 1);
        EXPECT_EQ(heard[i].samples, expected.samples);
        if (samplesToo && (i > 0 || first == 0)) {
            EXPECT_EQ(heard[i].checksum, expected.checksum);
        }
    }
}

} // namespace enginetest
