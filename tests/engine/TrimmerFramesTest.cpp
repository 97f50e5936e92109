// The promise of a lossless cutter, checked frame by frame: an export of
// [In, Out) shows every frame whose display starts in that range, in display
// order, and no other. Both the source and the output are decoded by the
// ffmpeg tool (an independent decoder that honours edit lists) and every
// frame's checksum is compared.
#include "FirstFrameTime.h"
#include "RangeSound.h"
#include "engine/MovieWriter.h"
#include "engine/Probe.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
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

using enginetest::firstFrameTime;
using testsupport::shownFrames;

// The source's frames, decoded once per test process.
const std::vector<std::string>& sourceFrames(const std::string& path)
{
    static std::map<std::string, std::vector<std::string>> decoded;
    auto found = decoded.find(path);
    if (found == decoded.end())
        found = decoded.emplace(path, shownFrames(path)).first;
    return found->second;
}

struct FramesCase {
    const char* name;
    const char* source;
    int rateNum; // the clip's frame rate: frame n starts at first + n / rate
    int rateDen;
    const char* extension;
    double in; // seconds after the first shown frame
    double out;
};

void PrintTo(const FramesCase& c, std::ostream* out)
{
    *out << c.source << " [" << c.in << ", " << c.out << ") to ." << c.extension;
}

// The first frame that starts at or after `seconds` (after the first frame).
int frameAt(const FramesCase& c, double seconds)
{
    return static_cast<int>(std::ceil(seconds * c.rateNum / c.rateDen - 1e-6));
}

// Frame n of a clip on its grid, in seconds after the first frame.
constexpr double onGrid(int frame, int rateNum, int rateDen = 1)
{
    return static_cast<double>(frame) * rateDen / rateNum;
}

class TrimFrames : public ::testing::TestWithParam<FramesCase> {};

TEST_P(TrimFrames, ShowsExactlyTheFramesOfTheRange)
{
    const FramesCase& c = GetParam();
    const std::string source = testsupport::fixture(c.source);
    const std::vector<std::string>& all = sourceFrames(source);
    const int in = frameAt(c, c.in);
    const int out = std::min(frameAt(c, c.out), static_cast<int>(all.size()));
    ASSERT_LT(in, out);
    const double first = firstFrameTime(source);

    const fs::path folder = testsupport::freshFolder("frames");
    const fs::path output = folder / (std::string("cut.") + c.extension);
    Trimmer::trim(source, output, first + c.in, first + c.out);

    const std::vector<std::string> expected(all.begin() + in, all.begin() + out);
    const std::vector<std::string> shown = shownFrames(output);
    ASSERT_EQ(shown.size(), expected.size()) << "frames shown";
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(shown[i], expected[i]) << "output frame " << i << " is not source frame " << in + i;

    // The program's own check agrees, at the start and at the end.
    const VerifyReport report = Verify::compare(source, output, first + c.in, 3, first + c.out);
    EXPECT_TRUE(report.identical) << report.note;
}

// The program's own check finds an output that ends a frame early or late.
TEST(TrimFrames, VerificationSeesAWrongLastFrame)
{
    const std::string source = testsupport::fixture("film.mov");
    const double frame = 1001.0 / 24000;
    const fs::path folder = testsupport::freshFolder("ends");
    const double in = 30 * frame;
    const double out = 50 * frame; // just after a B-frame
    for (const int shift : {-1, 0, 1}) {
        SCOPED_TRACE(shift);
        const fs::path output = folder / ("cut" + std::to_string(shift) + ".mov");
        Trimmer::trim(source, output, in, out + shift * frame);
        const VerifyReport report = Verify::compare(source, output, in, 3, out);
        EXPECT_EQ(report.identical, shift == 0) << report.note;
        EXPECT_EQ(report.framesChecked, 3);
        if (shift != 0) {
            EXPECT_EQ(report.note, "输出的末帧与源文件在出点前的最后一帧不一致");
        }
    }
}

// GOP 12 with B-frames in pairs (h264, 25 fps; the 23.976 MOV: GOP 24), 30
// (29.97), 25 (HEVC 50 fps). A range that ends just after a B-frame keeps the
// P-frame shown after it, which that B-frame refers to, hidden. The times
// off the grid are those of trims measured by hand.
INSTANTIATE_TEST_SUITE_P(Clips, TrimFrames,
    ::testing::Values(FramesCase{"BFramesOffKeyframes", "h264_aac.mp4", 25, 1, "mp4", onGrid(14, 25), onGrid(41, 25)},
        FramesCase{"BFramesOnKeyframes", "h264_aac.mp4", 25, 1, "mov", onGrid(12, 25), onGrid(36, 25)},
        FramesCase{"BFramesToTheEnd", "h264_aac.mp4", 25, 1, "mp4", 2.36, 4.0},
        FramesCase{"WholeClip", "h264_aac.mp4", 25, 1, "mp4", 0, 4.0},
        FramesCase{"LastFrameOfTheClip", "h264_aac.mp4", 25, 1, "mp4", onGrid(99, 25), 4.0},
        FramesCase{"Film23976Mov", "film.mov", 24000, 1001, "mov", 0, 4.0},
        FramesCase{"Film23976EndsAfterABFrame", "film.mov", 24000, 1001, "mov", onGrid(30, 24000, 1001),
            onGrid(50, 24000, 1001)},
        FramesCase{"Film23976ToMp4", "film.mov", 24000, 1001, "mp4", onGrid(30, 24000, 1001), onGrid(107, 24000, 1001)},
        FramesCase{"Ntsc600OffKeyframes", "framenumbers-ntsc600.mov", 30000, 1001, "mp4", onGrid(31, 30000, 1001),
            onGrid(107, 30000, 1001)},
        FramesCase{"Ntsc600WholeClip", "framenumbers-ntsc600.mov", 30000, 1001, "mov", 0, onGrid(180, 30000, 1001)},
        FramesCase{"Hevc50Mp4", "hevc50.mp4", 50, 1, "mp4", 1.02, 3.5},
        FramesCase{"Hevc50TransportStream", "hevc50.ts", 50, 1, "mov", 1.2, 2.12},
        FramesCase{"Hevc50M2tsToTheEnd", "hevc50.m2ts", 50, 1, "mp4", onGrid(163, 50), 4.0},
        FramesCase{"H264TransportStream", "h264.mts", 25, 1, "mp4", onGrid(14, 25), onGrid(50, 25)},
        FramesCase{"H264M2tsLastFrames", "h264.m2ts", 25, 1, "mov", onGrid(50, 25), 3.0}),
    [](const ::testing::TestParamInfo<FramesCase>& info) { return std::string(info.param.name); });

// A clip cut in two at one frame gives two files that together show every
// frame once: the frame at the cut opens the second, the one before it ends the first.
TEST(TrimFrames, AdjacentSegmentsLoseNoFrameAtTheirCut)
{
    const std::string source = testsupport::fixture("framenumbers.mp4");
    const std::vector<std::string>& all = sourceFrames(source);
    ASSERT_EQ(all.size(), 300u);
    const fs::path folder = testsupport::freshFolder("adjacent");
    const double cut = 107 / 25.0;
    Trimmer::trim(source, folder / "01.mp4", 0, cut);
    Trimmer::trim(source, folder / "02.mp4", cut, 12.0);

    std::vector<std::string> joined = shownFrames(folder / "01.mp4");
    EXPECT_EQ(joined.size(), 107u);
    const std::vector<std::string> second = shownFrames(folder / "02.mp4");
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(joined, all);
}


// The sound of a range from a fragmented movie: each fragment's demuxer tells
// no packet's length, yet the packet that sounds at In is kept and the edit
// list starts the sound exactly at In, as the fragmented movie sounds there.
// h264_aac.mp4 holds AAC at 48 kHz, 1024 samples a packet, from 0; its
// fragmented copies show their pictures from its priming on, 80 ms later,
// and, written without an edit list, store that priming as one sample
// lasting the 80 ms: players play the sound on from it without a gap, 58.7
// ms ahead of where h264_aac.mp4 sounds against its pictures. The pictures
// are those of the same range of h264_aac.mp4, through either writer.
struct SoundCase {
    const char* name;
    const char* fragmented;
    const char* extension;
    int in; // frames at 25 fps
    int out;
};

void PrintTo(const SoundCase& c, std::ostream* out)
{
    *out << c.fragmented << " frames [" << c.in << ", " << c.out << ") to ." << c.extension;
}

class FragmentedSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(FragmentedSound, SoundsFromInAsTheFragmentedMovieSounds)
{
    const SoundCase& c = GetParam();
    const std::string plain = testsupport::fixture("h264_aac.mp4");
    const std::string fragmented = testsupport::fixture(c.fragmented);
    const double in = c.in / 25.0;
    const double out = c.out / 25.0;
    // Where the program's timeline puts the first picture: its first keyframe.
    const std::vector<double> keyframes = Probe::info(fragmented).syncSamples;
    ASSERT_FALSE(keyframes.empty());
    const double shift = keyframes.front();
    ASSERT_NEAR(shift, 0.08, 1e-9);

    const fs::path folder = testsupport::freshFolder("fragmented-sound");
    const auto path = [&](const char* stem) { return folder / (std::string(stem) + "." + c.extension); };
    Trimmer::trim(plain, path("writer"), in, out);
    setMovieWriterEnabled(false);
    struct Restore {
        ~Restore() { setMovieWriterEnabled(true); }
    } restore;
    Trimmer::trim(plain, path("muxer"), in, out);
    Trimmer::trim(fragmented, path("fragments"), shift + in, shift + out);

    const std::vector<testsupport::HeardFrame> heard = testsupport::heardFrames(path("writer"));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(testsupport::heardFrames(path("muxer")), heard);
    // h264_aac.mp4's AAC is encoded with noise substitution: times and lengths compare.
    enginetest::expectSoundOfRange(
        path("fragments"), enginetest::playedSound(fragmented, 48000), 48000, shift + in, shift + out, false);
    // The first frame heard runs from In to the end of the packet sounding there.
    const int64_t inSample = static_cast<int64_t>(c.in) * 48000 / 25;
    EXPECT_EQ(heard.front().start, 0);
    EXPECT_EQ(heard.front().samples, 1024 - inSample % 1024);
    EXPECT_EQ(shownFrames(path("fragments")), shownFrames(path("writer")));
}

INSTANTIATE_TEST_SUITE_P(Clips, FragmentedSound,
    ::testing::Values(SoundCase{"OffKeyframes", "fragmented.mp4", "mp4", 15, 41},
        SoundCase{"OnAKeyframeToMov", "fragmented-base.mp4", "mov", 12, 36},
        SoundCase{"BaseMoofOffKeyframes", "fragmented-base.mp4", "mp4", 31, 61},
        SoundCase{"WholeClip", "fragmented-base.mp4", "mp4", 0, 100},
        SoundCase{"ToTheEndToMov", "fragmented.mp4", "mov", 88, 100},
        // In just after the last sound packet of a fragment, whose successor
        // the demuxer has not read yet: that packet ends before In.
        SoundCase{"FragmentIndexAtAFragmentsEnd", "fragmented-sidx.mp4", "mp4", 21, 47}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

} // namespace
