// Cuts into open H.264 GOPs, frame by frame. Every I-frame after the first
// is no IDR: a recovery point, after which FFmpeg's decoder counts the
// pictures it decodes before that I-frame is shown as not yet recovered. In
// the first table the B-frames decoded right after it show before it and
// refer to the GOP before; in the second the picture decoded right after it
// shows after it. A range that starts at such a keyframe, or just after it,
// must still show every one of its frames in FFmpeg's decoder, whichever
// writer or transport-stream reader made the movie, and decode without a
// complaint.
#include "FirstFrameTime.h"
#include "OtherWay.h"
#include "engine/Probe.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

using enginetest::firstFrameTime;
using testsupport::shownFrames;

constexpr int kRate = 25;

// The two ways a source is copied: our own movie writer or the packet copy
// for MP4/MOV, the transport-stream reader without or with the codec parsers
// for M2TS.
enum class Way { usual, other };

// The cut shows exactly the expected frames, FFmpeg's decoder says nothing on
// the way, and the verification with the range's end calls it identical.
void expectExactCut(const std::string& source, const fs::path& output, double start, double end,
    const std::vector<std::string>& expected)
{
    std::string complaints;
    EXPECT_EQ(shownFrames(output, &complaints), expected);
    EXPECT_EQ(complaints, "");
    const VerifyReport report = Verify::compare(source, output, start, 3, end);
    EXPECT_TRUE(report.identical) << report.note;
}

struct OpenGopCase {
    const char* name;
    const char* source;
    const char* extension;
};

void PrintTo(const OpenGopCase& c, std::ostream* out)
{
    *out << c.source << " to ." << c.extension;
}

class OpenGopFrames : public ::testing::TestWithParam<OpenGopCase> {};

// Keyframes every 8 frames: 8 follows the IDR's GOP, 16 another open one.
// Cuts start a frame before, at and a frame after each, one frame and four
// long.
TEST_P(OpenGopFrames, EveryFrameOfTheRangeDecodes)
{
    const OpenGopCase& c = GetParam();
    const std::string source = testsupport::fixture(c.source);
    const std::vector<std::string> all = shownFrames(source);
    ASSERT_EQ(all.size(), 50u);
    const double first = firstFrameTime(source);
    const fs::path folder = testsupport::freshFolder("opengop");
    for (const int keyframe : {8, 16}) {
        for (const int offset : {-1, 0, 1}) {
            for (const int length : {1, 4}) {
                for (const Way way : {Way::usual, Way::other}) {
                    const int in = keyframe + offset;
                    const int out = in + length;
                    SCOPED_TRACE(::testing::Message() << "frames [" << in << ", " << out << ")"
                                                      << (way == Way::other ? " the other way" : ""));
                    const fs::path output = folder / (std::to_string(in) + "-" + std::to_string(length)
                                                + (way == Way::other ? "-other." : ".") + c.extension);
                    const double start = first + static_cast<double>(in) / kRate;
                    const double end = first + static_cast<double>(out) / kRate;
                    {
                        const enginetest::OtherWay chosen(way == Way::other);
                        Trimmer::trim(source, output, start, end);
                    }
                    expectExactCut(source, output, start, end, {all.begin() + in, all.begin() + out});
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, OpenGopFrames,
    ::testing::Values(OpenGopCase{"Mp4ToMov", "opengop-pyramid.mp4", "mov"},
        OpenGopCase{"MovToMp4", "opengop-pyramid.mov", "mp4"}, OpenGopCase{"M2tsToMp4", "opengop-pyramid.m2ts", "mp4"}),
    [](const ::testing::TestParamInfo<OpenGopCase>& info) { return std::string(info.param.name); });

struct RecoveryCase {
    const char* name;
    const char* source;
    const char* extension;
    size_t keyframe; // which of the probed keyframes the cuts start at
    // The movie whose shown frames are the source's pictures, and the
    // keyframe's place among them.
    const char* pictures;
    int keyframeFrame;
};

void PrintTo(const RecoveryCase& c, std::ostream* out)
{
    *out << c.source << " to ." << c.extension << " at keyframe " << c.keyframe;
}

class RecoveryPointFrames : public ::testing::TestWithParam<std::tuple<RecoveryCase, Way>> {};

// Cuts of one to four frames that start at the keyframe K and one and two
// frames after it, In and Out on frame times as the playhead sets them, made
// each way. A copy that began at K itself lost the frames decoded before K
// was shown whenever they were still waiting at the end: [K, K+3) showed two
// frames, [K+2, K+3) none.
TEST_P(RecoveryPointFrames, EveryFrameOfTheRangeDecodes)
{
    const auto& [c, way] = GetParam();
    const std::string source = testsupport::fixture(c.source);
    const std::vector<std::string> all = shownFrames(testsupport::fixture(c.pictures));
    const std::vector<double> keyframes = Probe::info(source).syncSamples;
    ASSERT_LT(c.keyframe, keyframes.size());
    const double keyframe = keyframes[c.keyframe];
    const fs::path folder = testsupport::freshFolder("recovery");
    const enginetest::OtherWay chosen(way == Way::other);
    for (const int offset : {0, 1, 2}) {
        for (const int length : {1, 2, 3, 4}) {
            const int in = c.keyframeFrame + offset;
            const int out = in + length;
            SCOPED_TRACE(::testing::Message() << "frames [" << in << ", " << out << ")");
            ASSERT_LE(out, static_cast<int>(all.size()));
            const fs::path output = folder / (std::to_string(in) + "-" + std::to_string(length) + "." + c.extension);
            const double start = keyframe + static_cast<double>(offset) / kRate;
            const double end = keyframe + static_cast<double>(offset + length) / kRate;
            Trimmer::trim(source, output, start, end);
            expectExactCut(source, output, start, end, {all.begin() + in, all.begin() + out});
        }
    }
}

// recovery.*: a keyframe every 7 frames, the one at frame 14 after another
// that is no IDR either. recovery-late.mp4, the same from frame 7 on, starts
// at a keyframe that is no IDR: there is none before it. recovery-joined.ts
// holds the whole stream and then, its clock starting again, the stream from
// frame 7 on: its 8th keyframe opens the second part, the 9th follows it.
// (FFmpeg decoding the joined file on from the first part drops frames 7 and
// 8 of the second: the pictures are those of each part alone.)
// recovery-sound-first.ts holds the whole stream and then another recording
// from a keyframe that is no IDR on, whose sound comes first: the first
// part's last keyframe is read after the second part began. In
// opengop-strict.mp4 the keyframe before the one at frame 24 has leading
// pictures that refer to pictures the copy does not hold.
INSTANTIATE_TEST_SUITE_P(Containers, RecoveryPointFrames,
    ::testing::Combine(::testing::Values(RecoveryCase{"Mp4ToMov", "recovery.mp4", "mov", 2, "recovery.mp4", 14},
                           RecoveryCase{"MovToMp4", "recovery.mov", "mp4", 2, "recovery.mp4", 14},
                           RecoveryCase{"M2tsToMp4", "recovery.m2ts", "mp4", 2, "recovery.mp4", 14},
                           RecoveryCase{"FirstKeyframe", "recovery-late.mp4", "mov", 0, "recovery.mp4", 7},
                           RecoveryCase{"FirstAfterClockRestart", "recovery-joined.ts", "mp4", 8, "recovery.mp4", 7},
                           RecoveryCase{"AfterClockRestart", "recovery-joined.ts", "mp4", 9, "recovery.mp4", 14},
                           RecoveryCase{"FirstAfterClockRestartSoundFirst", "recovery-sound-first.ts", "mp4", 8,
                               ".recovery-sound-first.ts", 0},
                           RecoveryCase{"LeadingPicturesBefore", "opengop-strict.mp4", "mov", 2, "opengop-strict.mp4", 24}),
        ::testing::Values(Way::usual, Way::other)),
    [](const ::testing::TestParamInfo<std::tuple<RecoveryCase, Way>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Way::other ? "OtherWay" : "");
    });

} // namespace
