// Screen recordings hold one picture while the screen is still, their sound
// running on: one frame may last seconds. A range within such a frame holds
// no frame that starts in it and is refused before anything is written; one
// that starts within it starts at the next frame, sound and all, as a start
// between two pictures does; and the verification compares the output with
// the source over that same range. Both writers, both transport readers.
#include "FirstFrameTime.h"
#include "OtherWay.h"
#include "RangeSound.h"
#include "engine/RangeRules.h"
#include "engine/TarnellError.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSampleRate = 48000;
constexpr double kFrame = 1.0 / 30;
// stills.ts begins with its sound, 1920 ticks of its 90 kHz clock before the first picture.
constexpr double kTransportLead = 1920.0 / 90000;

struct Decoded {
    std::vector<testsupport::TimedFrame> frames;
    std::vector<enginetest::TimedSound> sound;
};

const Decoded& decodedSource(const std::string& path)
{
    static std::map<std::string, Decoded> known;
    auto found = known.find(path);
    if (found == known.end())
        found = known.emplace(path, Decoded{testsupport::timedFrames(path), enginetest::playedSound(path, kSampleRate)})
                    .first;
    return found->second;
}

// The source's pictures that start in [from, to).
std::vector<std::string> picturesWithin(const Decoded& source, double from, double to)
{
    std::vector<std::string> pictures;
    for (const testsupport::TimedFrame& frame : source.frames) {
        if (frame.start >= from - 1e-6 && frame.start < to - 1e-6)
            pictures.push_back(frame.checksum);
    }
    return pictures;
}

struct LongFrameCase {
    const char* name;
    const char* source;
    const char* extension;
    bool otherWay;
    double in;
    double out;
    double start; // where the output starts in the source; negative: the range is refused
};

void PrintTo(const LongFrameCase& c, std::ostream* out)
{
    *out << c.source << " [" << c.in << ", " << c.out << ") to ." << c.extension << (c.otherWay ? " the other way" : "");
}

class LongFrames : public ::testing::TestWithParam<LongFrameCase> {};

TEST_P(LongFrames, ShowWhatTheSourceShowsFromTheRangesFirstFrame)
{
    const LongFrameCase& c = GetParam();
    const std::string source = testsupport::fixture(c.source);
    const Decoded& decoded = decodedSource(source);
    ASSERT_FALSE(decoded.frames.empty());
    const fs::path folder = testsupport::freshFolder("long-frames");
    const fs::path output = folder / (std::string("cut.") + c.extension);

    if (c.start < 0) {
        ASSERT_TRUE(picturesWithin(decoded, c.in, c.out).empty()) << "a frame starts in the range";
        std::ofstream(output) << "the user's earlier export\n";
        try {
            const enginetest::OtherWay way(c.otherWay);
            Trimmer::trim(source, output, c.in, c.out);
            ADD_FAILURE() << "a range that holds no frame was exported";
        } catch (const TarnellError& error) {
            EXPECT_EQ(error.kind(), TarnellError::Kind::exportFailed);
            EXPECT_EQ(error.payload(), kNothingToCopy);
        }
        std::ifstream kept(output);
        std::string line;
        std::getline(kept, line);
        EXPECT_EQ(line, "the user's earlier export");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        return;
    }

    TrimResult result;
    {
        const enginetest::OtherWay way(c.otherWay);
        result = Trimmer::trim(source, output, c.in, c.out);
    }
    EXPECT_NEAR(result.actualStart, c.start, 1e-6);
    const std::vector<std::string> expected = picturesWithin(decoded, c.in, c.out);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(testsupport::shownFrames(output), expected);
    EXPECT_NEAR(enginetest::firstFrameTime(output.string()), 0, 1e-6);
    enginetest::expectSoundOfRange(output, decoded.sound, kSampleRate, c.start, c.out);

    // As the export runner asks: from In to Out as the user set them.
    const VerifyReport report = Verify::compare(source, output, c.in, 3, c.out);
    EXPECT_TRUE(report.identical) << report.note;
    // Nor is it the range that holds one frame more.
    const auto next = std::find_if(decoded.frames.begin(), decoded.frames.end(),
        [&](const testsupport::TimedFrame& frame) { return frame.start >= c.out - 1e-6; });
    ASSERT_NE(next, decoded.frames.end());
    EXPECT_FALSE(Verify::compare(source, output, c.in, 3, next->start + 0.001).identical);
}

// still.mov: one frame from 3.967 to 6.033 s. stills.mp4: one from 0.967 to
// 1.533 s, one from 2.467 to 3.433 s, one from 4.467 to 5.833 s; stills.ts
// the same, 21.3 ms later.
INSTANTIATE_TEST_SUITE_P(Recordings, LongFrames,
    ::testing::Values(LongFrameCase{"WithinTheStill", "still.mov", "mov", false, 4.5, 5.5, -1},
        LongFrameCase{"WithinTheStillThroughTheMuxer", "still.mov", "mp4", true, 4.5, 5.5, -1},
        LongFrameCase{"StartsWithinTheStill", "still.mov", "mov", false, 4.5, 6.5, 6.0 + kFrame},
        LongFrameCase{"StartsWithinTheStillThroughTheMuxer", "still.mov", "mp4", true, 4.5, 6.5, 6.0 + kFrame},
        LongFrameCase{"AcrossTheStill", "still.mov", "mp4", false, 3.5, 6.5, 3.5},
        LongFrameCase{"AcrossTheStillThroughTheMuxer", "still.mov", "mov", true, 3.5, 6.5, 3.5},
        LongFrameCase{"EndsWithinTheStill", "still.mov", "mov", false, 3.0, 5.0, 3.0},
        LongFrameCase{"AfterTheStill", "still.mov", "mp4", false, 6.1, 7.0, 6.1},
        LongFrameCase{"WithinTheSecondStill", "stills.mp4", "mp4", false, 2.6, 3.3, -1},
        LongFrameCase{"StartsWithinTheFirstStill", "stills.mp4", "mov", false, 1.1, 2.0, 1.5 + kFrame},
        LongFrameCase{"StartsWithinTheFirstStillThroughTheMuxer", "stills.mp4", "mp4", true, 1.1, 2.0, 1.5 + kFrame},
        LongFrameCase{"AcrossTheSecondStill", "stills.mp4", "mp4", false, 2.0, 4.0, 2.0},
        LongFrameCase{"WithinATransportStill", "stills.ts", "mp4", false, 4.6, 5.6, -1},
        LongFrameCase{"WithinATransportStillWithTheParsers", "stills.ts", "mp4", true, 4.6, 5.6, -1},
        LongFrameCase{"StartsWithinATransportStill", "stills.ts", "mp4", false, 2.6, 4.0, 3.4 + kFrame + kTransportLead},
        LongFrameCase{"StartsWithinATransportStillWithTheParsers", "stills.ts", "mov", true, 2.6, 4.0, 3.4 + kFrame + kTransportLead}),
    [](const ::testing::TestParamInfo<LongFrameCase>& info) { return std::string(info.param.name); });

} // namespace
