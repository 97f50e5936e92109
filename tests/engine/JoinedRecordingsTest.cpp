// Two recordings joined end to end into one transport stream, the second's
// clock starting again: the probe measures both on one timeline, and a cut
// anywhere on it shows exactly the pictures and sounds exactly the sound that
// lie there. At the join the demuxer hands over the last frames of the first
// part late, after the first packets of the second part in another stream:
// AC-3 through its parser gives the last sound frame after the next part's
// first pictures; where the sound starts before the picture, the next part's
// sound comes before the last pictures, read with or without the parsers.
#include "FirstFrameTime.h"
#include "RangeSound.h"
#include "engine/Probe.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "media/TransportPackets.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testsupport::fixture;
using testsupport::shownFrames;

constexpr int kRate = 25;
constexpr int kPartFrames = 50; // each part holds 2 s of pictures
constexpr int kSampleRate = 48000;

struct Joined {
    const char* file;
    const char* first; // the parts alone
    const char* second;
    bool readsWithoutParsers; // the usual way is the parser-free reader
};

// joined-ac3.ts: both parts' sound starts 5 ms before the picture.
// joined-sound-first.ts: 0.5 s before, in AAC.
const Joined kAc3{"joined-ac3.ts", ".join-ac3-1.ts", ".join-ac3-2.ts", false};
const Joined kSoundFirst{"joined-sound-first.ts", "sound-first.ts", ".sound-first-2.ts", true};

void PrintTo(const Joined& joined, std::ostream* out)
{
    *out << joined.file;
}

enum class Way { usual, parsersOnly };

// Every reader of a transport stream takes the parser path while one lives.
class Reading {
public:
    explicit Reading(Way way) : parsersOnly_(way == Way::parsersOnly)
    {
        if (parsersOnly_)
            media::TransportPackets::setAllowed(false);
    }
    ~Reading()
    {
        if (parsersOnly_)
            media::TransportPackets::setAllowed(true);
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    bool parsersOnly_;
};

std::vector<Way> waysFor(const Joined& joined)
{
    if (joined.readsWithoutParsers)
        return {Way::usual, Way::parsersOnly};
    return {Way::usual};
}

class JoinedRecording : public ::testing::TestWithParam<Joined> {};

// The keyframes of both parts, the second's moved by one constant so that it
// begins where the first ends (less a picture still held back when the second
// began, or more by up to the video's decode delay of two frames), and a
// duration that ends with the second part's last picture.
TEST_P(JoinedRecording, MeasuresBothPartsOnOneTimeline)
{
    const Joined& joined = GetParam();
    const MediaInfo first = Probe::info(fixture(joined.first));
    const std::vector<double> second = Probe::info(fixture(joined.second)).syncSamples;
    ASSERT_FALSE(second.empty());
    for (const Way way : waysFor(joined)) {
        SCOPED_TRACE(way == Way::usual ? "the usual way" : "with the parsers");
        const Reading reading(way);
        const MediaInfo info = Probe::info(fixture(joined.file));
        ASSERT_EQ(info.syncSamples.size(), first.syncSamples.size() + second.size());
        const double offset = info.syncSamples[first.syncSamples.size()] - second.front();
        EXPECT_GE(offset, first.duration - 1.0 / kRate);
        EXPECT_LE(offset, first.duration + 2.0 / kRate);
        std::vector<double> expected = first.syncSamples;
        for (const double key : second)
            expected.push_back(offset + key);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(info.syncSamples[i], expected[i], 1e-6) << "keyframe " << i;
        EXPECT_NEAR(info.duration, offset + second.front() + static_cast<double>(kPartFrames) / kRate, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, JoinedRecording, ::testing::Values(kAc3, kSoundFirst),
    [](const ::testing::TestParamInfo<Joined>& info) {
        return std::string(info.param.readsWithoutParsers ? "SoundFirstAac" : "Ac3");
    });

// Where the probe puts every picture and sound frame of a joined file (the
// test above checks that timeline against the parts).
struct Timeline {
    double firstPicture = 0;  // of the first part
    double secondPicture = 0; // of the second part
    double duration = 0;
    std::vector<std::string> frames; // every picture, in order
    std::vector<enginetest::TimedSound> sound;

    double pictureTime(int frame) const
    {
        return frame < kPartFrames ? firstPicture + static_cast<double>(frame) / kRate
                                   : secondPicture + static_cast<double>(frame - kPartFrames) / kRate;
    }
};

// Decoded once per file and test process.
const Timeline& timelineOf(const Joined& joined)
{
    static std::map<std::string, Timeline> known;
    const auto found = known.find(joined.file);
    if (found != known.end())
        return found->second;
    Timeline timeline;
    const std::string path = fixture(joined.file);
    const MediaInfo info = Probe::info(path);
    const size_t firstKeys = Probe::info(fixture(joined.first)).syncSamples.size();
    timeline.firstPicture = enginetest::firstFrameTime(path);
    timeline.secondPicture = firstKeys < info.syncSamples.size() ? info.syncSamples[firstKeys] : 0;
    timeline.duration = info.duration;
    timeline.frames = shownFrames(path);
    EXPECT_EQ(timeline.frames.size(), 2u * kPartFrames);
    // The parts' sound frames, the second part's in the same place before its
    // first picture as in the part alone; the checksums are the joined
    // file's own, whose decoder runs on across the join as a cut across it does.
    timeline.sound = enginetest::timedSound(fixture(joined.first), kSampleRate);
    const double secondStart = timeline.secondPicture - enginetest::firstFrameTime(fixture(joined.second));
    const std::vector<enginetest::TimedSound> second = enginetest::timedSound(fixture(joined.second), kSampleRate, secondStart);
    timeline.sound.insert(timeline.sound.end(), second.begin(), second.end());
    const std::vector<testsupport::HeardFrame> heard = testsupport::heardFrames(path);
    EXPECT_EQ(heard.size(), timeline.sound.size());
    for (size_t i = 0; i < timeline.sound.size() && i < heard.size(); ++i)
        timeline.sound[i].checksum = heard[i].checksum;
    return known.emplace(joined.file, std::move(timeline)).first->second;
}

struct CutCase {
    const char* name;
    Joined joined;
    int in;  // pictures of the joined file, 0 to 99; -1: the movie's start
    int out; // 100: the probed end
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.joined.file << " frames [" << c.in << ", " << c.out << ")";
}

class JoinedCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(JoinedCut, ShowsAndSoundsExactlyTheRange)
{
    const CutCase& c = GetParam();
    const std::string source = fixture(c.joined.file);
    const Timeline& timeline = timelineOf(c.joined);
    ASSERT_EQ(timeline.frames.size(), 2u * kPartFrames);
    const double in = c.in < 0 ? 0.0 : timeline.pictureTime(c.in);
    const double out = c.out >= 2 * kPartFrames ? timeline.duration : timeline.pictureTime(c.out);
    const std::vector<std::string> expected(
        timeline.frames.begin() + std::max(c.in, 0), timeline.frames.begin() + std::min(c.out, 2 * kPartFrames));

    const fs::path folder = testsupport::freshFolder("joined-cut");
    for (const Way way : waysFor(c.joined)) {
        SCOPED_TRACE(way == Way::usual ? "the usual way" : "with the parsers");
        const fs::path output = folder / (way == Way::usual ? "cut.mp4" : "parsed.mp4");
        {
            const Reading reading(way);
            const TrimResult result = Trimmer::trim(source, output, in, out);
            EXPECT_EQ(result.readWithoutParsers, way == Way::usual && c.joined.readsWithoutParsers)
                << result.parsersNeeded;
        }
        EXPECT_EQ(shownFrames(output), expected);
        enginetest::expectSoundOfRange(output, timeline.sound, kSampleRate, in, out);
        // The program's own check decodes the source on the same timeline.
        const VerifyReport report = Verify::compare(source, output, in, 3, out);
        EXPECT_TRUE(report.identical) << report.note;
    }
}

// Pictures 0 to 49 are the first part, 50 to 99 the second; keyframes every
// 12 pictures of a part.
INSTANTIATE_TEST_SUITE_P(Cuts, JoinedCut,
    ::testing::Values(CutCase{"Ac3Whole", kAc3, -1, 100}, CutCase{"Ac3InTheFirstPart", kAc3, 7, 31},
        CutCase{"Ac3InTheSecondPart", kAc3, 64, 91}, CutCase{"Ac3AcrossTheJoin", kAc3, 40, 60},
        CutCase{"Ac3FirstPictureOfTheSecondPart", kAc3, 50, 51}, CutCase{"Ac3JustAfterItsFirstKeyframe", kAc3, 51, 55},
        CutCase{"SoundFirstWhole", kSoundFirst, -1, 100},
        CutCase{"SoundFirstInTheFirstPart", kSoundFirst, 7, 31},
        CutCase{"SoundFirstInTheSecondPart", kSoundFirst, 64, 91},
        CutCase{"SoundFirstAcrossTheJoin", kSoundFirst, 40, 60},
        CutCase{"SoundFirstLastPicturesOfTheFirstPart", kSoundFirst, 46, 50}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

} // namespace
