// Pass-through trims of every kind of clip the product accepts, checked from
// the outside: the output starts on the requested frame (ffmpeg decodes it),
// its video packets are the source's own bytes, its audio is there and its
// length matches the range.
#include "engine/Trimmer.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
#include "support/Commands.h"
#include "support/Fixtures.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

namespace fs = std::filesystem;

struct Packet {
    std::string bytes;
    int64_t pts = 0;
    bool key = false;
};

// MPEG-TS carries H.264 with start codes; MP4 with a 4-byte length before
// each NAL unit. Rewrites start-code form into length form.
std::string lengthPrefixed(const std::string& annexB)
{
    std::vector<std::pair<size_t, size_t>> units; // start, end of each NAL
    size_t i = 0, start = std::string::npos;
    while (i + 3 <= annexB.size()) {
        if (annexB[i] == 0 && annexB[i + 1] == 0 && annexB[i + 2] == 1) {
            if (start != std::string::npos)
                units.emplace_back(start, i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos)
        units.emplace_back(start, annexB.size());
    std::string out;
    for (auto [from, to] : units) {
        while (to > from && annexB[to - 1] == 0)
            --to; // zeros belong to the next start code
        const uint32_t size = static_cast<uint32_t>(to - from);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>(size >> shift));
        out.append(annexB, from, to - from);
    }
    return out;
}

// Whether a length-prefixed H.264 picture's first slice is an IDR slice.
bool idrPicture(const std::string& bytes)
{
    size_t at = 0;
    while (at + 5 <= bytes.size()) {
        size_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        const int type = bytes[at + 4] & 0x1f;
        if (type >= 1 && type <= 5)
            return type == 5;
        at += 4 + size;
    }
    return false;
}

struct VideoTrack {
    bool h264 = false;
    std::vector<Packet> packets; // decode order
    double frameSeconds = 0;
    double firstFrameTime = 0; // movie seconds of the first shown frame
    AVRational timeBase{1, 1};
    int64_t origin = 0; // the stream timestamp of movie time 0
    bool hasAudio = false;
    int audioPackets = 0;
};

VideoTrack readTrack(const std::string& path, bool annexB)
{
    VideoTrack track;
    media::OpenResult opened = media::openInput(path);
    EXPECT_TRUE(opened) << path;
    if (!opened)
        return track;
    AVFormatContext* input = opened.context.get();
    EXPECT_TRUE(media::prepareStreams(input));
    AVStream* video = media::firstVideoStream(input);
    EXPECT_NE(video, nullptr);
    if (video == nullptr)
        return track;
    const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    track.h264 = video->codecpar->codec_id == AV_CODEC_ID_H264;
    track.frameSeconds = av_q2d(av_inv_q(rate));
    track.timeBase = video->time_base;
    track.origin = media::originTimestamp(input, video);
    track.firstFrameTime = media::toSeconds(video->start_time, input, video);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            track.hasAudio = true;
            ++track.audioPackets;
        }
        if (stream == video) {
            std::string bytes(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
            track.packets.push_back({annexB ? lengthPrefixed(bytes) : bytes, packet->pts, (packet->flags & AV_PKT_FLAG_KEY) != 0});
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return track;
}

// A decoded picture of a movie, as raw BGRA from the ffmpeg tool: an
// independent decoder and edit-list reader. `frame` counts the shown pictures
// from the first; ffmpeg decodes from the file's start to reach it (its own
// seek would start at a keyframe whose open GOP refers to the one before).
QByteArray picture(const std::string& path, int frame = 0)
{
    const QStringList arguments{"-v", "error", "-nostdin", "-i", QString::fromStdString(path), "-vf",
        QString("select=eq(n\\,%1)").arg(frame), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"};
    const testsupport::CommandResult result = testsupport::run("ffmpeg", arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_FALSE(result.out.isEmpty()) << path;
    return result.out;
}

struct RangeCase {
    const char* source;
    const char* extension;
    int startFrame; // counted from the first shown frame
    int endFrame;
    bool hasAudio;
    int reorderDepth; // frames a decoder holds back (B-frames)
};

void PrintTo(const RangeCase& c, std::ostream* out)
{
    *out << c.source << " to ." << c.extension << " frames " << c.startFrame << ".." << c.endFrame;
}

class TrimRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(TrimRange, PlaysFromTheRequestedFrameWithTheSourcePackets)
{
    const RangeCase& c = GetParam();
    const std::string source = testsupport::fixture(c.source);
    const bool annexB = fs::path(source).extension() == ".mts" || fs::path(source).extension() == ".m2ts";
    const VideoTrack original = readTrack(source, annexB);
    ASSERT_FALSE(original.packets.empty());
    const double start = original.firstFrameTime + c.startFrame * original.frameSeconds;
    const double end = original.firstFrameTime + c.endFrame * original.frameSeconds;

    const fs::path folder = testsupport::freshFolder("range");
    const fs::path destination = folder / (std::string("cut.") + c.extension);
    const TrimResult result = Trimmer::trim(source, destination, start, end);

    EXPECT_EQ(result.output, destination.string());
    EXPECT_EQ(result.requestedStart, start);
    EXPECT_EQ(result.requestedEnd, end);
    EXPECT_EQ(result.actualStart, start);
    EXPECT_EQ(result.method, "AVAssetExportSession.passthrough");
    EXPECT_EQ(result.bytes, static_cast<int64_t>(fs::file_size(destination)));
    EXPECT_GE(result.elapsed, 0);
    // Only the finished file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // The first picture a player shows is the source's picture at the start.
    EXPECT_EQ(picture(destination.string()), picture(source, c.startFrame)) << "first frame differs";

    // Every video packet is the source's, from the keyframe that shows at or
    // before the start on; from the keyframe before it when that one is an
    // H.264 keyframe that is no IDR, and then without the leading pictures
    // (decoded after it, shown before it) of a keyframe that is no IDR.
    const VideoTrack copy = readTrack(destination.string(), false);
    ASSERT_FALSE(copy.packets.empty());
    size_t first = 0;
    while (first < original.packets.size() && original.packets[first].bytes != copy.packets.front().bytes)
        ++first;
    ASSERT_LT(first, original.packets.size()) << "the first packet is not a source packet";
    const int64_t startTs = std::llround(start / av_q2d(original.timeBase)) + original.origin;
    const Packet& keyframe = original.packets[first];
    EXPECT_TRUE(keyframe.key);
    EXPECT_LE(keyframe.pts, startTs);
    const auto recoveryPoint = [&](size_t i) { return original.h264 && !idrPicture(original.packets[i].bytes); };
    size_t fitting = 0; // the latest keyframe that shows at or before the start
    for (size_t i = 0; i < original.packets.size(); ++i) {
        if (original.packets[i].key && original.packets[i].pts <= startTs)
            fitting = i;
    }
    size_t expected = fitting;
    while (recoveryPoint(fitting) && expected > 0 && (expected == fitting || !original.packets[expected].key))
        --expected;
    EXPECT_EQ(first, expected) << "the copy starts at another keyframe";
    std::vector<const Packet*> copied;
    for (size_t i = first; i < original.packets.size() && copied.size() < copy.packets.size(); ++i) {
        if (!recoveryPoint(first) || i == first || original.packets[i].pts >= keyframe.pts)
            copied.push_back(&original.packets[i]);
    }
    ASSERT_EQ(copied.size(), copy.packets.size());
    for (size_t i = 0; i < copy.packets.size(); ++i)
        ASSERT_EQ(copy.packets[i].bytes, copied[i]->bytes) << "video packet " << i;

    EXPECT_EQ(copy.hasAudio, c.hasAudio);
    if (c.hasAudio) {
        EXPECT_GT(copy.audioPackets, 0);
    }

    const double range = end - start;
    const double frame = original.frameSeconds;
    EXPECT_GE(result.duration, range - frame) << "duration " << result.duration << " for range " << range;
    EXPECT_LE(result.duration, range + (1 + c.reorderDepth) * frame + 0.002)
        << "duration " << result.duration << " for range " << range;
}

// GOP 12: frame 14 lies two frames after a keyframe, so the cut needs an edit list.
INSTANTIATE_TEST_SUITE_P(Clips, TrimRange,
    ::testing::Values(RangeCase{"h264_aac.mp4", "mp4", 14, 40, true, 2},
        RangeCase{"h264_aac.mp4", "mov", 14, 40, true, 2},
        RangeCase{"h264_aac.mp4", "m4v", 12, 36, true, 2},
        RangeCase{"opengop.mp4", "mp4", 71, 90, true, 3},
        RangeCase{"ntsc.mp4", "mp4", 14, 60, false, 2},
        RangeCase{"ntsc.mp4", "mov", 25, 61, false, 2},
        RangeCase{"hevc10.mov", "mp4", 14, 40, false, 3},
        RangeCase{"hevc10.mov", "mov", 14, 40, false, 3},
        RangeCase{"prores.mov", "mov", 7, 20, true, 0},
        RangeCase{"mpeg4.m4v", "mp4", 14, 40, false, 0},
        RangeCase{"mpeg4.m4v", "mov", 14, 40, false, 0},
        RangeCase{"h264.mts", "mp4", 14, 60, true, 2},
        RangeCase{"h264.mts", "mov", 14, 60, true, 2},
        RangeCase{"h264.m2ts", "mp4", 14, 60, true, 2},
        RangeCase{"h264.m2ts", "mov", 26, 50, true, 2}),
    [](const ::testing::TestParamInfo<RangeCase>& info) {
        std::string name = std::string(info.param.source) + "_to_" + info.param.extension;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

} // namespace

namespace {

std::string displayMatrix(const std::string& path)
{
    media::OpenResult opened = media::openInput(path);
    if (!opened)
        return {};
    const AVStream* video = media::firstVideoStream(opened.context.get());
    size_t size = 0;
    const uint8_t* data = video != nullptr ? av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, &size) : nullptr;
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

// A phone clip held upright stays upright after the cut.
TEST(TrimRotation, KeepsTheDisplayMatrix)
{
    const std::string source = testsupport::fixture("rotated.mp4");
    const std::string matrix = displayMatrix(source);
    ASSERT_EQ(matrix.size(), 36u);
    const fs::path folder = testsupport::freshFolder("rotation");
    for (const char* name : {"cut.mp4", "cut.mov"}) {
        Trimmer::trim(source, folder / name, 0.4, 1.2);
        EXPECT_EQ(displayMatrix((folder / name).string()), matrix) << name;
    }
}

} // namespace
