// Sound stays where a player hears it against the picture: sound that starts
// late in a transport stream is copied, sound stored behind its place by a
// muxer that writes no edit list keeps the place a player gives it, and a
// range whose start lies between two pictures starts picture and sound
// together, whichever reader or writer makes the movie.
#include "FirstFrameTime.h"
#include "OtherWay.h"
#include "RangeSound.h"
#include "engine/Probe.h"
#include "engine/Trimmer.h"
#include "support/Commands.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <algorithm>
#include <cmath>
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

// A source's pictures (with the first one's time) and its sound as a player
// plays it, decoded once per test process.
struct Decoded {
    std::vector<std::string> frames;
    double firstPicture = 0;
    std::vector<enginetest::TimedSound> sound;
};

const Decoded& decodedSource(const std::string& path)
{
    static std::map<std::string, Decoded> known;
    auto found = known.find(path);
    if (found == known.end())
        found = known
                    .emplace(path,
                        Decoded{shownFrames(path), enginetest::firstFrameTime(path),
                            enginetest::playedSound(path, kSampleRate)})
                    .first;
    return found->second;
}

// The source's pictures that start in [from, to), on its frame grid.
std::vector<std::string> picturesWithin(const Decoded& source, double from, double to, double rate = kRate)
{
    std::vector<std::string> pictures;
    for (size_t n = 0; n < source.frames.size(); ++n) {
        const double time = source.firstPicture + static_cast<double>(n) / rate;
        if (time >= from - 1e-6 && time < to - 1e-6)
            pictures.push_back(source.frames[n]);
    }
    return pictures;
}

struct PlacedCase {
    const char* name;
    const char* source;
    const char* extension;
    bool otherWay;
    double in; // movie seconds, on the frame grid; a negative out: the whole movie
    double out;
    double rate = kRate; // frames a second
};

void PrintTo(const PlacedCase& c, std::ostream* out)
{
    *out << c.source << " [" << c.in << ", " << c.out << ") to ." << c.extension << (c.otherWay ? " the other way" : "");
}

class SoundAgainstPicture : public ::testing::TestWithParam<PlacedCase> {};

// Every sound frame of the range plays at the same time against the pictures
// as the source plays it, and the pictures are the range's, the first one
// exactly where the source shows it after In.
TEST_P(SoundAgainstPicture, PlaysWhereTheSourcePlaysIt)
{
    const PlacedCase& c = GetParam();
    const std::string source = testsupport::fixture(c.source);
    const Decoded& decoded = decodedSource(source);
    ASSERT_FALSE(decoded.frames.empty());
    ASSERT_FALSE(decoded.sound.empty());
    const double out = c.out > 0 ? c.out : Probe::info(source).duration;

    const fs::path output = testsupport::freshFolder("in-step") / (std::string("cut.") + c.extension);
    {
        const enginetest::OtherWay way(c.otherWay);
        Trimmer::trim(source, output, c.in, out);
    }
    EXPECT_EQ(shownFrames(output), picturesWithin(decoded, c.in, out, c.rate));
    EXPECT_NEAR(enginetest::firstFrameTime(output.string()), std::max(decoded.firstPicture - c.in, 0.0), 1e-7);
    enginetest::expectSoundOfRange(output, decoded.sound, kSampleRate, c.in, out);
}

// late-sound.ts: AAC from 7.6 s, past the demuxer's stream analysis (cut
// where it sounds); late-sound.m2ts the same with the AAC under a private
// stream type, sound to the demuxer only once its packets were probed.
// late-sound.mp4: AAC from 0.7 s, no edit list, its first sample stretched
// over the gap (a player plays it from 0). noedl-bframes.mp4: pictures from
// 0.08 s, no edit list, sound from 0 that plays 58.7 ms ahead of its stored
// times. frag-bframes.mp4: the same kind of movie in fragments, its sound
// 58.7 ms ahead too. Pictures that start off the millisecond grid after the
// sound, cut from 0: noedl-bframes30.mp4 (2/30 s, 30 fps, no edit list),
// framenumbers-audio.ts (1920/90000 s), lead600.mov (25/600 s, 24 fps, no
// edit list). flac.mp4: FLAC, which the muxer holds back as experimental,
// plain and in fragments.
INSTANTIATE_TEST_SUITE_P(Clips, SoundAgainstPicture,
    ::testing::Values(PlacedCase{"LateInTransport", "late-sound.ts", "mp4", false, 7.8, 8.6},
        PlacedCase{"LateInTransportWithTheParsers", "late-sound.ts", "mov", true, 7.8, 8.6},
        PlacedCase{"LateInM2ts", "late-sound.m2ts", "mp4", false, 7.8, 8.6},
        PlacedCase{"LateInM2tsWithTheParsers", "late-sound.m2ts", "mov", true, 7.8, 8.6},
        PlacedCase{"LateWithoutEditList", "late-sound.mp4", "mov", false, 0.4, 1.56},
        PlacedCase{"LateWithoutEditListThroughTheMuxer", "late-sound.mp4", "mp4", true, 0.4, 1.56},
        PlacedCase{"BFramesWithoutEditList", "noedl-bframes.mp4", "mp4", false, 0.68, 1.36},
        PlacedCase{"BFramesWithoutEditListThroughTheMuxer", "noedl-bframes.mp4", "mov", true, 0.68, 1.36},
        PlacedCase{"BFramesWithoutEditListWhole", "noedl-bframes.mp4", "mp4", false, 0, -1},
        PlacedCase{"BFramesWithoutEditListWholeThroughTheMuxer", "noedl-bframes.mp4", "mp4", true, 0, -1},
        PlacedCase{"FragmentedBFrames", "frag-bframes.mp4", "mp4", false, 1.2, 2.6},
        PlacedCase{"FragmentedBFramesToMov", "frag-bframes.mp4", "mov", false, 0.52, 3.0},
        PlacedCase{"LeadOfBFramesAt30", "noedl-bframes30.mp4", "mp4", false, 0, 1.5, 30},
        PlacedCase{"LeadOfBFramesAt30ThroughTheMuxer", "noedl-bframes30.mp4", "mov", true, 0, 1.5, 30},
        PlacedCase{"LeadOfTransportSound", "framenumbers-audio.ts", "mp4", false, 0, 2.0},
        PlacedCase{"LeadOfTransportSoundWithTheParsers", "framenumbers-audio.ts", "mov", true, 0, 2.0},
        PlacedCase{"LeadAt600", "lead600.mov", "mov", false, 0, 1.5, 24},
        PlacedCase{"LeadAt600ThroughTheMuxer", "lead600.mov", "mp4", true, 0, 1.5, 24},
        PlacedCase{"Flac", "flac.mp4", "mp4", false, 0.4, 1.56},
        PlacedCase{"FlacThroughTheMuxer", "flac.mp4", "m4v", true, 0.4, 1.56},
        PlacedCase{"FlacInFragments", "flac-fragmented.mp4", "mp4", false, 0.4, 1.56}),
    [](const ::testing::TestParamInfo<PlacedCase>& info) { return std::string(info.param.name); });

struct TicksCase {
    const char* name;
    bool withTheParsers;
    const char* extension;
};

void PrintTo(const TicksCase& c, std::ostream* out)
{
    *out << "tick3.ts to ." << c.extension << (c.withTheParsers ? " with the parsers" : "");
}

class SoundPacketsTicksApart : public ::testing::TestWithParam<TicksCase> {};

// tick3.ts holds two sound packets a tick apart at 1.32 s, which the muxer
// would count at one sample time and refuse. The second goes one sample
// later: every frame of the range is heard at its own time, against the
// range's pictures.
TEST_P(SoundPacketsTicksApart, EveryFrameIsHeardAtItsTime)
{
    const TicksCase& c = GetParam();
    const std::string source = testsupport::fixture("tick3.ts");
    const Decoded& decoded = decodedSource(source);
    const std::vector<enginetest::TimedSound> sound = enginetest::timedSound(source, kSampleRate);
    const auto close = std::adjacent_find(sound.begin(), sound.end(),
        [](const enginetest::TimedSound& a, const enginetest::TimedSound& b) { return b.start - a.start < 2.0 / kSampleRate; });
    ASSERT_NE(close, sound.end()) << "no two sound frames a tick apart";
    ASSERT_GT(close->start, 0.8);
    ASSERT_LT(close->start, 2.0);

    const fs::path output = testsupport::freshFolder("ticks") / (std::string("cut.") + c.extension);
    TrimResult result;
    {
        const enginetest::OtherWay way(c.withTheParsers);
        result = Trimmer::trim(source, output, 0.8, 2.0);
    }
    // The pictures lie 21 ms after the sound's grid: the movie starts with
    // the first one, at 0.8213 s, sound and all.
    EXPECT_NEAR(result.actualStart, 0.8213, 1e-3);
    EXPECT_EQ(shownFrames(output), picturesWithin(decoded, 0.8, 2.0));
    enginetest::expectSoundOfRange(output, sound, kSampleRate, result.actualStart, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Transport, SoundPacketsTicksApart,
    ::testing::Values(TicksCase{"WithoutTheParsers", false, "mp4"}, TicksCase{"WithTheParsers", true, "mov"}),
    [](const ::testing::TestParamInfo<TicksCase>& info) { return std::string(info.param.name); });

// The first sound sample of a movie, decoded by the ffmpeg tool as 16-bit PCM.
int firstSample(const fs::path& path)
{
    const testsupport::CommandResult result = testsupport::run("ffmpeg",
        {"-v", "error", "-nostdin", "-i", QString::fromStdString(path.string()), "-map", "0:a:0", "-frames:a", "1",
            "-f", "s16le", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    if (result.out.size() < 2)
        return -1;
    return static_cast<int16_t>(static_cast<uint8_t>(result.out[0]) | static_cast<uint8_t>(result.out[1]) << 8);
}

struct BetweenCase {
    const char* name;
    bool otherWay;
    double in;
    double out;
    double firstPicture; // the first picture that starts at or after `in`
};

void PrintTo(const BetweenCase& c, std::ostream* out)
{
    *out << "ramp.mov [" << c.in << ", " << c.out << ")" << (c.otherWay ? " through the muxer" : "");
}

class StartBetweenPictures : public ::testing::TestWithParam<BetweenCase> {};

// ramp.mov's sound tells its own time: sample n holds n modulo 32768. The
// movie starts with the range's first picture and the sound of its time,
// both at zero; a start on a picture's time stays where it is.
TEST_P(StartBetweenPictures, PictureAndSoundStartTogether)
{
    const BetweenCase& c = GetParam();
    const std::string source = testsupport::fixture("ramp.mov");
    const Decoded& decoded = decodedSource(source);
    ASSERT_EQ(decoded.frames.size(), 50u);
    ASSERT_NEAR(decoded.firstPicture, 0, 1e-9);

    const fs::path output = testsupport::freshFolder("between") / "cut.mov";
    TrimResult result;
    {
        const enginetest::OtherWay way(c.otherWay);
        result = Trimmer::trim(source, output, c.in, c.out);
    }
    EXPECT_NEAR(result.actualStart, c.firstPicture, 1e-9);
    EXPECT_EQ(shownFrames(output), picturesWithin(decoded, c.firstPicture, c.out));
    EXPECT_NEAR(enginetest::firstFrameTime(output.string()), 0, 1e-9);
    const std::vector<testsupport::HeardFrame> heard = testsupport::heardFrames(output);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front().start, 0);
    const auto sampleAtPicture = static_cast<int>(std::llround(c.firstPicture * kSampleRate) % 32768);
    EXPECT_EQ(firstSample(output), sampleAtPicture);
}

INSTANTIATE_TEST_SUITE_P(Ramp, StartBetweenPictures,
    ::testing::Values(BetweenCase{"BeforeAKeyframe", false, 0.94, 1.06, 0.96},
        BetweenCase{"BeforeAKeyframeThroughTheMuxer", true, 0.94, 1.06, 0.96},
        BetweenCase{"WithinAGroup", false, 0.61, 0.81, 0.64},
        BetweenCase{"WithinAGroupThroughTheMuxer", true, 0.61, 0.81, 0.64},
        BetweenCase{"OnAPicture", false, 0.64, 0.8, 0.64},
        BetweenCase{"OnAPictureThroughTheMuxer", true, 0.64, 0.8, 0.64}),
    [](const ::testing::TestParamInfo<BetweenCase>& info) { return std::string(info.param.name); });

} // namespace
