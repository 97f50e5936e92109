// A recording whose sound starts before its first picture (one cut from a
// longer recording at a picture that is no keyframe, a broadcast recording):
// the movie begins with the sound, and a cut from there keeps that sound, in
// time with the picture, whichever reader or writer makes the movie.
#include "FirstFrameTime.h"
#include "OtherWay.h"
#include "RangeSound.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testsupport::shownFrames;

constexpr int kRate = 25;
constexpr int kSampleRate = 48000;


struct SoundFirstCase {
    const char* name;
    const char* source;
    const char* extension;
    bool otherWay;
    double in; // movie seconds, on the frame grid as the playhead puts them
    double out;
};

void PrintTo(const SoundFirstCase& c, std::ostream* out)
{
    *out << c.source << " [" << c.in << ", " << c.out << ") to ." << c.extension << (c.otherWay ? " the other way" : "");
}

// A source's pictures and sound, decoded once per test process.
struct Decoded {
    std::vector<std::string> frames;
    std::vector<enginetest::TimedSound> sound;
};

const Decoded& decodedSource(const std::string& path)
{
    static std::map<std::string, Decoded> known;
    auto found = known.find(path);
    if (found == known.end())
        found = known.emplace(path, Decoded{shownFrames(path), enginetest::timedSound(path, kSampleRate)}).first;
    return found->second;
}

class SoundBeforePicture : public ::testing::TestWithParam<SoundFirstCase> {};

TEST_P(SoundBeforePicture, CutKeepsTheSoundBeforeTheFirstPicture)
{
    const SoundFirstCase& c = GetParam();
    const std::string source = testsupport::fixture(c.source);
    // sound-first.ts and .mp4: AAC from 0, 50 pictures from 0.54 s on.
    const std::vector<std::string>& frames = decodedSource(source).frames;
    ASSERT_EQ(frames.size(), 50u);
    const double firstPicture = enginetest::firstFrameTime(source);
    ASSERT_GT(firstPicture, 0.5);
    const std::vector<enginetest::TimedSound>& sound = decodedSource(source).sound;
    ASSERT_FALSE(sound.empty());
    ASSERT_NEAR(sound.front().start, 0, 1e-9);

    const fs::path output = testsupport::freshFolder("sound-first") / (std::string("cut.") + c.extension);
    {
        const enginetest::OtherWay way(c.otherWay);
        Trimmer::trim(source, output, c.in, c.out);
    }
    // Pictures from the first one that starts at or after In.
    std::vector<std::string> expected;
    for (size_t n = 0; n < frames.size(); ++n) {
        const double time = firstPicture + static_cast<double>(n) / kRate;
        if (time >= c.in && time < c.out)
            expected.push_back(frames[n]);
    }
    EXPECT_EQ(shownFrames(output), expected);
    enginetest::expectSoundOfRange(output, sound, kSampleRate, c.in, c.out);
    const VerifyReport report = Verify::compare(source, output, c.in, 3, c.out);
    EXPECT_TRUE(report.identical) << report.note;
}

// From the movie's start, and from within the sound before the first picture.
INSTANTIATE_TEST_SUITE_P(Clips, SoundBeforePicture,
    ::testing::Values(SoundFirstCase{"TransportFromTheStart", "sound-first.ts", "mp4", false, 0, 1.76},
        SoundFirstCase{"TransportWithTheParsers", "sound-first.ts", "mov", true, 0, 1.76},
        SoundFirstCase{"TransportFromWithinTheSound", "sound-first.ts", "mp4", false, 0.2, 1.2},
        SoundFirstCase{"Mp4FromTheStart", "sound-first.mp4", "mov", false, 0, 1.76},
        SoundFirstCase{"Mp4ThroughTheMuxer", "sound-first.mp4", "mp4", true, 0, 1.76},
        SoundFirstCase{"Mp4FromWithinTheSound", "sound-first.mp4", "mp4", false, 0.2, 1.2}),
    [](const ::testing::TestParamInfo<SoundFirstCase>& info) { return std::string(info.param.name); });

} // namespace
