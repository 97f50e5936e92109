// Transport streams as cameras and broadcasts leave them: streams that appear
// later, clocks that start again, damaged packets. What `ffmpeg -c copy`
// writes, the trimmer writes too.
#include "engine/Probe.h"
#include "engine/TarnellError.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "support/Fixtures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Packets per kind of stream, and how long the video runs by its timestamps.
struct Contents {
    std::map<AVMediaType, int> packets;
    double videoSpan = 0;
    bool increasing = true; // decode times rise strictly within every stream
};

Contents contentsOf(const fs::path& path)
{
    Contents contents;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return contents;
    }
    avformat_find_stream_info(context, nullptr);
    AVPacket* packet = av_packet_alloc();
    std::map<int, int64_t> last;
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
    while (av_read_frame(context, packet) >= 0) {
        const AVStream* stream = context->streams[packet->stream_index];
        ++contents.packets[stream->codecpar->codec_type];
        if (last.count(packet->stream_index) != 0 && packet->dts <= last[packet->stream_index])
            contents.increasing = false;
        last[packet->stream_index] = packet->dts;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && packet->pts != AV_NOPTS_VALUE) {
            const int64_t pts = av_rescale_q(packet->pts, stream->time_base, AV_TIME_BASE_Q);
            const int64_t until = pts + av_rescale_q(packet->duration, stream->time_base, AV_TIME_BASE_Q);
            first = first == AV_NOPTS_VALUE ? pts : std::min(first, pts);
            end = end == AV_NOPTS_VALUE ? until : std::max(end, until);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    if (first != AV_NOPTS_VALUE)
        contents.videoSpan = (end - first) / static_cast<double>(AV_TIME_BASE);
    return contents;
}

struct JoinedCase {
    const char* name;
    const char* source;
    const char* reference; // what `ffmpeg -c copy` makes of it
};

void PrintTo(const JoinedCase& c, std::ostream* out) { *out << c.name; }

class JoinedStream : public ::testing::TestWithParam<JoinedCase> {};

// The whole file, as `ffmpeg -c copy` writes it: the same packets of every
// stream present at the start, on one rising timeline, and nothing else left
// in the folder. A listed stream whose packets come only later is copied too.
TEST_P(JoinedStream, ExportsLikeAStreamCopy)
{
    const JoinedCase& c = GetParam();
    const std::string source = testsupport::fixture(c.source);
    const fs::path folder = testsupport::freshFolder("joined");

    const TrimResult result = Trimmer::trim(source, folder / "out.mp4", 0, Probe::info(source).duration);

    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.mp4"});
    EXPECT_EQ(result.droppedPackets, 0);
    const Contents ours = contentsOf(folder / "out.mp4");
    const Contents theirs = contentsOf(testsupport::fixture(c.reference));
    EXPECT_EQ(ours.packets, theirs.packets);
    EXPECT_TRUE(ours.increasing);
    EXPECT_NEAR(ours.videoSpan, theirs.videoSpan, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Files, JoinedStream,
    ::testing::Values(JoinedCase{"ClockStartsAgain", "jump.ts", "jump-ffcopy.mp4"},
        JoinedCase{"AudioJoinsLater", "late.ts", "late-ffcopy-analysed.mp4"}),
    [](const ::testing::TestParamInfo<JoinedCase>& info) { return std::string(info.param.name); });

// A range inside the video-only part of a file whose later program adds a
// stream: the export reads past that point and still ends cleanly.
TEST(JoinedStream, RangeAcrossTheNewStream)
{
    const std::string source = testsupport::fixture("late.ts");
    const fs::path folder = testsupport::freshFolder("late-range");
    const TrimResult result = Trimmer::trim(source, folder / "part.mov", 6, 9.5);
    EXPECT_NEAR(result.duration, 3.5, 0.2);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"part.mov"});
}

// Whether the first frame a player shows of `path` is plain red (the second
// part of restart.ts) rather than the test pattern of its first part. The
// frame is averaged down to one pixel by ffmpeg, from a path we made.
bool opensRed(const fs::path& path)
{
    const std::string command = "ffmpeg -v error -nostdin -i '" + path.string()
        + "' -frames:v 1 -vf scale=1:1 -f rawvideo -pix_fmt rgb24 -";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    unsigned char rgb[3] = {};
    const size_t got = std::fread(rgb, 1, sizeof rgb, pipe);
    ::pclose(pipe);
    EXPECT_EQ(got, 3u) << path;
    return rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60;
}

// Two recordings joined byte for byte, the second one's clock starting again
// from where the first one's started: every time of the probed clip reaches
// the picture that lies there, including a keyframe of the second part, from
// which the copy starts without a pre-roll. Verifying the copy against the
// source decodes the same pictures at the same times.
TEST(JoinedStream, TimesPastAClockRestartReachTheLaterPart)
{
    const std::string source = testsupport::fixture("restart.ts");
    const MediaInfo info = Probe::info(source);
    ASSERT_GT(info.duration, 5.0); // two parts of 2 s and 3 s
    const auto laterKey = std::find_if(info.syncSamples.begin(), info.syncSamples.end(), [](double t) { return t > 3; });
    ASSERT_NE(laterKey, info.syncSamples.end());

    struct Range {
        double start, end;
        bool red;
        int videoPackets; // 0: not checked
    };
    const Range ranges[] = {
        {0.5, 1.5, false, 0},
        {1.5, 2.5, false, 0},          // across the restart
        {*laterKey, *laterKey + 0.48, true, 12}, // twelve frames, from the keyframe itself
        {4.0, info.duration, true, 0}, // up to the probed end
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(testing::Message() << range.start << " to " << range.end);
        const fs::path folder = testsupport::freshFolder("restart");
        const TrimResult result = Trimmer::trim(source, folder / "part.mp4", range.start, range.end);
        EXPECT_NEAR(result.duration, range.end - range.start, 0.1);
        const Contents contents = contentsOf(folder / "part.mp4");
        EXPECT_TRUE(contents.increasing);
        if (range.videoPackets > 0) {
            EXPECT_EQ(contents.packets.at(AVMEDIA_TYPE_VIDEO), range.videoPackets);
        }
        EXPECT_EQ(opensRed(folder / "part.mp4"), range.red);
        // The verification decodes the source at the same times and finds the
        // same pictures, at the start and at the end.
        const VerifyReport verified = Verify::compare(source, folder / "part.mp4", range.start, 20, range.end);
        EXPECT_TRUE(verified.identical) << verified.note;
        EXPECT_EQ(verified.framesChecked, std::min(contents.packets.at(AVMEDIA_TYPE_VIDEO), 20));
    }
}

// Sets the length field of the n-th AAC frame header of the audio stream to
// its header alone: the muxer's header conversion then rejects that packet.
std::string withDamagedAudioFrame(const std::string& bytes, int n)
{
    std::string damaged = bytes;
    int found = 0;
    for (size_t packet = 0; packet + 188 <= damaged.size(); packet += 188) {
        auto* p = reinterpret_cast<unsigned char*>(damaged.data() + packet);
        const int pid = (p[1] & 0x1f) << 8 | p[2];
        if (pid != 0x101)
            continue;
        const size_t start = 4 + ((p[3] & 0x20) != 0 ? 1 + p[4] : 0);
        for (size_t i = start; i + 6 < 188; ++i) {
            if (p[i] == 0xFF && (p[i + 1] & 0xF6) == 0xF0 && ++found == n) {
                p[i + 3] &= ~3;
                p[i + 4] = 0;
                p[i + 5] = static_cast<unsigned char>(0xE0 | (p[i + 5] & 0x1f));
                return damaged;
            }
        }
    }
    ADD_FAILURE() << "no AAC frame header found";
    return damaged;
}

// `ffmpeg -c copy` stops at such a packet; the trimmer leaves it out, says
// so, and copies the rest.
TEST(DamagedStream, DropsTheDamagedPacketAndCopiesTheRest)
{
    std::ifstream in(testsupport::fixture("h264.mts"), std::ios::binary);
    const std::string intact((std::istreambuf_iterator<char>(in)), {});
    const fs::path folder = testsupport::freshFolder("damaged");
    std::ofstream(folder / "damaged.mts", std::ios::binary) << withDamagedAudioFrame(intact, 20);
    std::ofstream(folder / "intact.mts", std::ios::binary) << intact;

    const auto copyAll = [&](const char* name, const char* output) {
        const fs::path path = folder / name;
        return Trimmer::trim(path, folder / "out" / output, 0, Probe::info(path.string()).duration);
    };
    const TrimResult result = copyAll("damaged.mts", "damaged.mp4");
    const TrimResult reference = copyAll("intact.mts", "intact.mp4");

    // The frame cut short, and possibly its remains, which no longer start with a header.
    EXPECT_GE(result.droppedPackets, 1);
    EXPECT_LE(result.droppedPackets, 2);
    EXPECT_EQ(reference.droppedPackets, 0);
    Contents damaged = contentsOf(folder / "out" / "damaged.mp4");
    Contents whole = contentsOf(folder / "out" / "intact.mp4");
    EXPECT_EQ(damaged.packets[AVMEDIA_TYPE_VIDEO], whole.packets[AVMEDIA_TYPE_VIDEO]);
    EXPECT_GE(damaged.packets[AVMEDIA_TYPE_AUDIO], whole.packets[AVMEDIA_TYPE_AUDIO] - 2);
    EXPECT_EQ(namesIn(folder / "out"), (std::vector<std::string>{"damaged.mp4", "intact.mp4"}));
}

// Overwrites the payload of every audio packet (PID 0x101) but the PES and
// ADTS headers: the frames keep their times and lengths and decode to nothing,
// so no packet tells the sound's rate and channels.
std::string withUndecodableSound(const std::string& bytes)
{
    std::string garbled = bytes;
    for (size_t packet = 0; packet + 188 <= garbled.size(); packet += 188) {
        auto* p = reinterpret_cast<unsigned char*>(garbled.data() + packet);
        if (((p[1] & 0x1f) << 8 | p[2]) != 0x101)
            continue;
        size_t i = 4 + ((p[3] & 0x20) != 0 ? 1 + p[4] : 0);
        if ((p[1] & 0x40) != 0)
            i += 9 + p[i + 8];
        while (i < 188) {
            if (p[i] == 0xFF && i + 1 < 188 && (p[i + 1] & 0xF6) == 0xF0) {
                i += 7;
                continue;
            }
            p[i++] = 0xA5;
        }
    }
    return garbled;
}

// late-sound.ts with sound that never decodes: its rate and channels stay
// unknown. A range where it sounds is refused, naming the track, rather
// than exported without it; a range before it is the picture alone.
TEST(DamagedStream, LateSoundWithoutParametersIsRefusedWhereItSounds)
{
    std::ifstream in(testsupport::fixture("late-sound.ts"), std::ios::binary);
    const fs::path folder = testsupport::freshFolder("no-parameters");
    const fs::path source = folder / "garbled.ts";
    std::ofstream(source, std::ios::binary) << withUndecodableSound({std::istreambuf_iterator<char>(in), {}});

    try {
        Trimmer::trim(source, folder / "out" / "sounding.mp4", 7.8, 8.6);
        ADD_FAILURE() << "a range with sound that cannot be copied was exported";
    } catch (const TarnellError& error) {
        EXPECT_EQ(error.payload(), "第 1 条音轨无法复制：读不出它的采样率和声道");
    }
    EXPECT_FALSE(fs::exists(folder / "out" / "sounding.mp4"));

    Trimmer::trim(source, folder / "out" / "before.mp4", 1, 2);
    const Contents before = contentsOf(folder / "out" / "before.mp4");
    EXPECT_EQ(before.packets.at(AVMEDIA_TYPE_VIDEO), 25);
    EXPECT_EQ(before.packets.count(AVMEDIA_TYPE_AUDIO), 0u);
}

} // namespace
