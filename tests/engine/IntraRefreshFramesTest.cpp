// H.264 with periodic intra refresh, as low-latency cameras, dashcams and
// streaming encoders write it: no IDR after the first picture, and every
// listed keyframe a recovery point whose SEI tells how many reference
// pictures later the refresh has gone through. FFmpeg's decoder shows nothing
// before that, so a copy that starts at the keyframe before the range lost
// the range's first frames, or all of them. Every cut, from MP4 and M2TS,
// through either writer or transport-stream reader, must show exactly the
// range's frames, and the verification must tell such cuts from lossy ones.
#include "FirstFrameTime.h"
#include "LosslessFrames.h"
#include "OtherWay.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "support/Commands.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testsupport::shownFrames;

constexpr int kRate = 25;
constexpr int kFrames = 90; // a refresh every 25 or so frames: three periods and a bit

// The source, made once per test program: MP4 and the same stream in M2TS.
// Parameter sets come before every keyframe, as cameras write them. Wide
// enough that a refresh takes nearly its whole period (x264 refreshes a
// column of macroblocks per picture), and one macroblock row high.
const fs::path& sourceFolder()
{
    static const fs::path folder = [] {
        const fs::path made = testsupport::freshFolder("intra-refresh");
        const auto ffmpeg = [](const QStringList& arguments) {
            const testsupport::CommandResult result
                = testsupport::run("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        };
        const QString mp4 = QString::fromStdString((made / "refresh.mp4").string());
        ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=size=400x16:rate=%1").arg(kRate), "-frames:v",
            QString::number(kFrames), "-c:v", "libx264", "-x264-params",
            "intra-refresh=1:keyint=25:scenecut=0:repeat-headers=1", "-pix_fmt", "yuv420p", mp4});
        ffmpeg({"-i", mp4, "-c", "copy", "-f", "mpegts", "-mpegts_m2ts_mode", "1",
            QString::fromStdString((made / "refresh.m2ts").string())});
        return made;
    }();
    return folder;
}

std::string sourceNamed(const char* name)
{
    return (sourceFolder() / name).string();
}

enum class Way { usual, other };

class IntraRefreshFrames : public ::testing::TestWithParam<std::tuple<const char*, Way>> {};

// Ranges of 1, 3 and 10 frames from every 3rd frame over the second and
// third refresh periods, In and Out on frame times as the playhead puts
// them. The old copy showed 2 of 20 frames of [4.24, 5.04) in the first
// report's source, and none of short cuts inside a refresh.
TEST_P(IntraRefreshFrames, EveryFrameOfTheRangeShows)
{
    const auto& [name, way] = GetParam();
    const std::string source = sourceNamed(name);
    const std::vector<std::string> all = shownFrames(sourceNamed("refresh.mp4"));
    ASSERT_EQ(all.size(), static_cast<size_t>(kFrames));
    const double first = enginetest::firstFrameTime(source);
    const fs::path folder = testsupport::freshFolder("refresh-cuts");
    const enginetest::OtherWay chosen(way == Way::other);
    for (int in = 24; in < 78; in += 3) {
        for (const int length : {1, 3, 10}) {
            const int out = std::min(in + length, kFrames);
            SCOPED_TRACE(::testing::Message() << "frames [" << in << ", " << out << ")");
            const fs::path output = folder / (std::to_string(in) + "-" + std::to_string(length) + ".mp4");
            Trimmer::trim(source, output, first + static_cast<double>(in) / kRate, first + static_cast<double>(out) / kRate);
            EXPECT_EQ(shownFrames(output), std::vector<std::string>(all.begin() + in, all.begin() + out));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, IntraRefreshFrames,
    ::testing::Combine(::testing::Values("refresh.mp4", "refresh.m2ts"), ::testing::Values(Way::usual, Way::other)),
    [](const ::testing::TestParamInfo<std::tuple<const char*, Way>>& info) {
        const std::string source = std::get<0>(info.param);
        return std::string(source == "refresh.mp4" ? "Mp4" : "M2ts")
            + (std::get<1>(info.param) == Way::other ? "OtherWay" : "");
    });

// How an output was made.
enum class Made {
    byTrim, // our trim of the range
    // The ffmpeg tool's copy from the keyframe at or before In (the decoder
    // shows the range only from the refresh's end on, or not at all).
    byToolCopy,
    // The range's frames re-encoded losslessly: all of them, or the middle
    // one dropped or shown twice.
    lossless,
    losslessOneFewer,
    losslessOneMore,
};

struct VerifyCase {
    const char* name;
    int in, out; // the range, in frames
    Made made;
    bool identical;
};

// Exact outputs across a keyframe and in a refresh are identical (they were
// called different: the source was decoded from a keyframe whose refresh
// ended after In); outputs that lack frames never are (they were called
// identical after two frames), nor are those with the range's first and last
// frames but one frame fewer or more between them.
TEST(IntraRefreshVerify, CountsTheFramesTheOutputShows)
{
    const VerifyCase cases[] = {
        {"across a keyframe", 48, 58, Made::byTrim, true},
        {"just after a keyframe", 53, 56, Made::byTrim, true},
        {"one frame late in a refresh", 70, 71, Made::byTrim, true},
        {"a refresh's first frames lost", 53, 63, Made::byToolCopy, false},
        {"a short range lost whole", 54, 57, Made::byToolCopy, false},
        {"ten frames from a keyframe, most lost", 52, 62, Made::byToolCopy, false},
        {"every frame, re-encoded losslessly", 48, 58, Made::lossless, true},
        {"a middle frame dropped", 48, 58, Made::losslessOneFewer, false},
        {"a middle frame shown twice", 48, 58, Made::losslessOneMore, false},
    };
    for (const char* name : {"refresh.mp4", "refresh.m2ts"}) {
        const std::string source = sourceNamed(name);
        const double first = enginetest::firstFrameTime(source);
        const fs::path folder = testsupport::freshFolder("refresh-verify");
        for (const VerifyCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << name << ": " << c.name);
            const double start = first + static_cast<double>(c.in) / kRate;
            const double end = first + static_cast<double>(c.out) / kRate;
            const fs::path output = folder / (std::to_string(c.in) + "-" + std::to_string(static_cast<int>(c.made)) + ".mp4");
            switch (c.made) {
            case Made::byTrim:
                Trimmer::trim(source, output, start, end);
                break;
            case Made::byToolCopy: {
                const testsupport::CommandResult copied = testsupport::run("ffmpeg",
                    {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-ss", QString::number(start - first), "-i",
                        QString::fromStdString(sourceNamed("refresh.mp4")), "-t", QString::number(end - start), "-c",
                        "copy", QString::fromStdString(output.string())});
                ASSERT_EQ(copied.exitCode, 0) << copied.err.toStdString();
                ASSERT_NE(shownFrames(output).size(), static_cast<size_t>(c.out - c.in)) << "the tool's copy is whole";
                break;
            }
            case Made::lossless:
            case Made::losslessOneFewer:
            case Made::losslessOneMore: {
                const enginetest::Middle middle = c.made == Made::lossless ? enginetest::Middle::kept
                    : c.made == Made::losslessOneFewer                     ? enginetest::Middle::oneDropped
                                                                           : enginetest::Middle::oneRepeated;
                enginetest::writeLosslessFrames(sourceNamed("refresh.mp4"), output, c.in, c.out, middle);
                break;
            }
            }
            const VerifyReport report = Verify::compare(source, output, start, 3, end);
            EXPECT_EQ(report.identical, c.identical) << report.note;
            EXPECT_TRUE(report.checked());
        }
    }
}

} // namespace
