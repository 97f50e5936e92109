// Cuts into open H.264 GOPs, frame by frame. Every I-frame after the first
// is no IDR: the B-frames decoded right after it show before it and refer to
// the GOP before. A range that starts at such a keyframe, or just after it,
// must still show every one of its frames in FFmpeg's decoder, whichever
// writer or transport-stream reader made the movie, and decode without a
// complaint.
#include "FirstFrameTime.h"
#include "engine/MovieWriter.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
#include "media/TransportPackets.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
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

class OtherWay {
public:
    explicit OtherWay(Way way) : on_(way == Way::other)
    {
        if (on_) {
            setMovieWriterEnabled(false);
            media::TransportPackets::setAllowed(false);
        }
    }
    ~OtherWay()
    {
        if (on_) {
            setMovieWriterEnabled(true);
            media::TransportPackets::setAllowed(true);
        }
    }
    OtherWay(const OtherWay&) = delete;
    OtherWay& operator=(const OtherWay&) = delete;

private:
    bool on_;
};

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
                        const OtherWay chosen(way);
                        Trimmer::trim(source, output, start, end);
                    }
                    const std::vector<std::string> expected(all.begin() + in, all.begin() + out);
                    std::string complaints;
                    EXPECT_EQ(shownFrames(output, &complaints), expected);
                    EXPECT_EQ(complaints, "");
                    const VerifyReport report = Verify::compare(source, output, start, 3, end);
                    EXPECT_TRUE(report.identical) << report.note;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, OpenGopFrames,
    ::testing::Values(OpenGopCase{"Mp4ToMov", "opengop-pyramid.mp4", "mov"},
        OpenGopCase{"MovToMp4", "opengop-pyramid.mov", "mp4"}, OpenGopCase{"M2tsToMp4", "opengop-pyramid.m2ts", "mp4"}),
    [](const ::testing::TestParamInfo<OpenGopCase>& info) { return std::string(info.param.name); });

} // namespace
