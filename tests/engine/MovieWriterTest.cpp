// Our own movie writer against the packet copy: for every kind of MP4/MOV
// source it takes, its output must hold the same samples (bytes, times, key
// flags, per stream) as the packet copy's, show exactly the source's frames
// of the range, and read without a warning in ffprobe and ffmpeg.
#include "WriterChoice.h"
#include "engine/MediaLanguage.h"
#include "engine/MovieLayout.h"
#include "engine/MovieWriter.h"
#include "engine/TrimSession.h"
#include "engine/Trimmer.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaOutput.h"
#include "media/MediaTime.h"
#include "support/Commands.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every trim of a test through the packet copy while it lives.
class PacketCopyOnly {
public:
    PacketCopyOnly() { setMovieWriterEnabled(false); }
    ~PacketCopyOnly() { setMovieWriterEnabled(true); }
};

std::string run(const QStringList& arguments, const char* program = "ffmpeg")
{
    const testsupport::CommandResult result = testsupport::run(program, arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return result.out.toStdString() + result.err.toStdString();
}

QString text(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Per stream, in decode order: size, times, flags and a hash of the bytes.
std::map<std::string, std::vector<std::string>> packetsOf(const fs::path& path)
{
    const QString listing = QString::fromStdString(run({"-v", "error", "-show_entries",
        "packet=stream_index,pts,dts,duration,flags,size", "-show_data_hash", "md5", "-of", "csv", text(path)},
        "ffprobe"));
    std::map<std::string, std::vector<std::string>> streams;
    for (const QString& line : listing.split('\n', Qt::SkipEmptyParts))
        streams[line.section(',', 1, 1).toStdString()].push_back(line.toStdString());
    return streams;
}

using testsupport::shownFrames;

struct WriterCase {
    const char* name;
    const char* source;
    int rateNum;
    int rateDen;
    const char* extension;
    int in; // frames
    int out;
};

void PrintTo(const WriterCase& c, std::ostream* out)
{
    *out << c.source << " frames [" << c.in << ", " << c.out << ") to ." << c.extension;
}

class MovieWriterOutput : public ::testing::TestWithParam<WriterCase> {};

TEST_P(MovieWriterOutput, HoldsThePacketCopysSamplesAndTheRangesFrames)
{
    const WriterCase& c = GetParam();
    const std::string source = testsupport::fixture(c.source);
    const double in = static_cast<double>(c.in) * c.rateDen / c.rateNum;
    const double out = static_cast<double>(c.out) * c.rateDen / c.rateNum;
    ASSERT_EQ(enginetest::movieWriterRefusal(source, c.extension, in, out), "");

    const fs::path folder = testsupport::freshFolder("writer");
    const fs::path ours = folder / (std::string("ours.") + c.extension);
    const fs::path theirs = folder / (std::string("muxer.") + c.extension);
    Trimmer::trim(source, ours, in, out);
    {
        const PacketCopyOnly muxer;
        Trimmer::trim(source, theirs, in, out);
    }

    // The same tracks, time scales, codecs, start and length as players read them.
    const auto streams = [](const fs::path& path) {
        return run({"-v", "error", "-show_entries",
            "stream=index,codec_name,codec_tag_string,time_base,start_pts,duration_ts,nb_frames,width,height,"
            "sample_rate,channels:stream_tags=language:format=duration",
            "-of", "compact", text(path)}, "ffprobe");
    };
    EXPECT_EQ(streams(ours), streams(theirs));
    const auto ourPackets = packetsOf(ours);
    EXPECT_EQ(ourPackets, packetsOf(theirs));
    EXPECT_GE(ourPackets.size(), 1u);

    const std::vector<std::string> all = shownFrames(source);
    ASSERT_LE(c.out, static_cast<int>(all.size()));
    const std::vector<std::string> expected(all.begin() + c.in, all.begin() + c.out);
    EXPECT_EQ(shownFrames(ours), expected);

    EXPECT_EQ(run({"-v", "warning", "-i", text(ours)}, "ffprobe"), "");
    EXPECT_EQ(run({"-v", "warning", "-nostdin", "-i", text(ours), "-f", "null", "-"}), "");
}

// GOP 12 with B-frames (h264, 25 fps), 24 (23.976 MOV), 30 (29.97 at 1/600 s),
// 12 (HEVC 10-bit); the off-keyframe cuts end just after a B-frame.
INSTANTIATE_TEST_SUITE_P(Clips, MovieWriterOutput,
    ::testing::Values(WriterCase{"BFramesOffKeyframes", "h264_aac.mp4", 25, 1, "mp4", 14, 41},
        WriterCase{"BFramesOnKeyframesToMov", "h264_aac.mp4", 25, 1, "mov", 12, 36},
        WriterCase{"WholeClip", "h264_aac.mp4", 25, 1, "mp4", 0, 100},
        WriterCase{"LastFrame", "h264_aac.mp4", 25, 1, "mov", 99, 100},
        WriterCase{"Film23976", "film.mov", 24000, 1001, "mov", 30, 50},
        WriterCase{"Film23976ToMp4", "film.mov", 24000, 1001, "mp4", 0, 107},
        WriterCase{"Ntsc600OffKeyframes", "framenumbers-ntsc600.mov", 30000, 1001, "mp4", 31, 107},
        WriterCase{"Hevc10Bit", "hevc10.mov", 25, 1, "mov", 5, 40},
        WriterCase{"TwoAudioTracks", "twoaudio.mp4", 25, 1, "mp4", 25, 75}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// What the writer does not fully understand goes through the packet copy,
// which still writes it.
TEST(MovieWriterChoice, LeavesWhatItCannotCarryToThePacketCopy)
{
    EXPECT_EQ(enginetest::movieWriterRefusal(testsupport::fixture("fragmented.mp4"), "mp4", 1, 2), "fragmented movie");
    EXPECT_EQ(enginetest::movieWriterRefusal(testsupport::fixture("h264.mts"), "mp4", 1, 2), "not an MP4/MOV source");
    const fs::path output = testsupport::freshFolder("fragmented") / "cut.mp4";
    Trimmer::trim(testsupport::fixture("fragmented.mp4"), output, 1, 2);
    EXPECT_EQ(shownFrames(output).size(), 25u);
}

// A track's language as the muxer would write it; what it would map through
// the old Macintosh table leaves the file to the packet copy.
TEST(MovieWriterChoice, WritesTheLanguageAsTheMuxerDoes)
{
    constexpr uint16_t und = 0x55C4, eng = 0x15C7, fra = 0x1A41, unspecified = 0x7FFF, macEnglish = 0;
    struct Case {
        uint16_t source;
        std::optional<uint16_t> mp4;
        std::optional<uint16_t> mov;
    };
    const Case cases[] = {
        {und, und, unspecified},
        {unspecified, und, unspecified},
        {eng, eng, macEnglish},
        {macEnglish, eng, macEnglish},
        {fra, fra, std::nullopt},
        {3, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(writtenLanguage(c.source, false), c.mp4);
        EXPECT_EQ(writtenLanguage(c.source, true), c.mov);
    }
}

// The copied span keeps its place within a 4 KiB block, so that a file system
// that shares blocks shares all its whole ones; the header before it is as
// long as that place asks and ends in the media-data box's header.
TEST(MovieWriterLayout, SpanKeepsItsPlaceInTheBlock)
{
    for (const int64_t first : {int64_t{40}, int64_t{4096}, int64_t{4095}, int64_t{123457}}) {
        SCOPED_TRACE(first);
        SamplePlan plan;
        plan.tracks.resize(2);
        plan.tracks[0].samples = {{first + 100, 50}, {first + 150, 10}};
        plan.tracks[1].samples = {{first, 100}, {first + 900, 20}};
        for (const bool quickTime : {false, true}) {
            const MovieLayout layout = layOut(plan, quickTime, true);
            EXPECT_EQ(layout.dataStart % kBlock, first % kBlock);
            EXPECT_LT(layout.dataStart, 2 * kBlock);
            EXPECT_EQ(layout.head.size(), static_cast<size_t>(layout.dataStart));
            EXPECT_EQ(layout.spanLength, 920);
            EXPECT_EQ(layout.deadBytes(), 920 - 180);
            EXPECT_EQ(std::string(layout.head.end() - 4, layout.head.end()), "mdat");
            EXPECT_EQ(layout.outputOffset(first + 150), layout.dataStart + 150);
        }
    }
    // A span past 4 GiB takes the 64-bit size of the media-data box.
    SamplePlan large;
    large.tracks.resize(1);
    large.tracks[0].samples = {{48, 100}, {(5ll << 30) + 48, 100}};
    const MovieLayout layout = layOut(large, false, true);
    const std::vector<uint8_t>& head = layout.head;
    ASSERT_GE(head.size(), 16u);
    EXPECT_EQ(std::string(head.end() - 12, head.end() - 8), "mdat");
    EXPECT_EQ(head[head.size() - 16 + 3], 1) << "size 1: the 64-bit size follows";
    uint64_t size = 0;
    for (size_t i = head.size() - 8; i < head.size(); ++i)
        size = size << 8 | head[i];
    EXPECT_EQ(size, static_cast<uint64_t>(layout.spanLength) + 16);
    EXPECT_EQ(layout.dataStart % kBlock, 48);
}

} // namespace
