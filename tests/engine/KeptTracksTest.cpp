// Tracks that travel with the picture: a camera's timecode track starts at
// the timecode of the range's first frame, and a data track (an action
// camera's telemetry) keeps the samples that lie in the range, through both
// writers where the output container holds them. A track an output cannot
// hold is named in the trim's result.
#include "OtherWay.h"
#include "WriterChoice.h"
#include "engine/Trimmer.h"
#include "support/Commands.h"
#include "support/Fixtures.h"
#include "support/ShownFrames.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;

// One sample of a data track: where it starts on the movie's timeline and
// what it says ("telemetry sample 01").
struct DataSample {
    double start = 0;
    std::string text;
};

std::ostream& operator<<(std::ostream& out, const DataSample& sample)
{
    return out << sample.text << " at " << sample.start << " s";
}

// The samples of a movie's telemetry track ("gpmd") as FFmpeg reads them,
// each placed `offset` seconds later. Empty without such a track.
std::vector<DataSample> telemetryOf(const fs::path& path, double offset = 0)
{
    std::vector<DataSample> samples;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return samples;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        const AVStream* stream = context->streams[packet->stream_index];
        if (stream->codecpar->codec_tag == MKTAG('g', 'p', 'm', 'd') && packet->pts != AV_NOPTS_VALUE)
            samples.push_back({offset + packet->pts * av_q2d(stream->time_base),
                std::string(reinterpret_cast<const char*>(packet->data), std::min(packet->size, 19))});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return samples;
}

// The timecode ffprobe reads for each stream that tells one, by codec tag
// ("avc1=01:02:04:16 tmcd=01:02:04:16").
std::string timecodesOf(const fs::path& path)
{
    const testsupport::CommandResult result = testsupport::run("ffprobe",
        {"-v", "error", "-show_entries", "stream=codec_tag_string:stream_tags=timecode", "-of", "csv=p=0",
            QString::fromStdString(path.string())});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    std::string timecodes;
    for (const QString& line : QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(',');
        if (fields.size() == 2 && !fields[1].isEmpty())
            timecodes += (timecodes.empty() ? "" : " ") + (fields[0] + "=" + fields[1]).toStdString();
    }
    return timecodes;
}

struct KeptCase {
    const char* name;
    const char* source;
    int rateNum; // the picture's frame rate
    int rateDen;
    const char* extension;
    bool throughTheMuxer;
    double in;
    double out;
    const char* timecodes;            // as timecodesOf reads the output
    std::vector<std::string> leftOut; // TrimResult::leftOutTracks
};

void PrintTo(const KeptCase& c, std::ostream* out)
{
    *out << c.source << " [" << c.in << ", " << c.out << ") to ." << c.extension
         << (c.throughTheMuxer ? " through the muxer" : "");
}

class KeptTracks : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptTracks, StartAtTheRangesFirstFrame)
{
    const KeptCase& c = GetParam();
    const std::string source = testsupport::fixture(c.source);
    if (!c.throughTheMuxer) {
        ASSERT_EQ(enginetest::movieWriterRefusal(source, c.extension, c.in, c.out), "");
    }
    const fs::path output = testsupport::freshFolder("kept") / (std::string("cut.") + c.extension);
    TrimResult result;
    {
        const enginetest::OtherWay way(c.throughTheMuxer);
        result = Trimmer::trim(source, output, c.in, c.out);
    }
    EXPECT_EQ(result.leftOutTracks, c.leftOut);
    EXPECT_EQ(timecodesOf(output), c.timecodes);

    // The pictures of the range, from the first that starts at or after In.
    const double rate = static_cast<double>(c.rateNum) / c.rateDen;
    const auto first = static_cast<size_t>(std::ceil(c.in * rate - 1e-6));
    const auto last = static_cast<size_t>(std::ceil(c.out * rate - 1e-6));
    const std::vector<std::string> all = testsupport::shownFrames(source);
    ASSERT_LE(last, all.size());
    EXPECT_EQ(testsupport::shownFrames(output), std::vector<std::string>(all.begin() + first, all.begin() + last));
    EXPECT_NEAR(result.actualStart, first / rate, 1e-6);

    // Every telemetry sample that lies in the range, at its own time, the
    // one under way at the start from there; none where the output cannot
    // hold the track.
    std::vector<DataSample> expected;
    for (DataSample sample : telemetryOf(source)) {
        if (sample.start < c.out && sample.start + 1 > result.actualStart) {
            sample.start = std::max(sample.start, result.actualStart);
            expected.push_back(sample);
        }
    }
    const std::vector<DataSample> kept = telemetryOf(output, result.actualStart);
    if (!c.leftOut.empty()) {
        EXPECT_TRUE(kept.empty());
        return;
    }
    ASSERT_EQ(kept.size(), expected.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].text, expected[i].text);
        EXPECT_NEAR(kept[i].start, expected[i].start, 1e-3) << kept[i];
    }

    // Read without a complaint, but that ffprobe has no decoder for the data.
    const testsupport::CommandResult probed
        = testsupport::run("ffprobe", {"-v", "warning", "-i", QString::fromStdString(output.string())});
    for (const QString& line : QString::fromUtf8(probed.err).split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("Unsupported codec with id ")) << line.toStdString();
}

// tc-phone.mov: 30 fps on a 1/600 s clock, 10:00:00:00. tc-dropframe.mov:
// 29.97 fps, drop-frame from 10:00:59;00; In at 2.0 s lies within frame 59,
// so the range starts at frame 60, 10:01:01;02 (;00 and ;01 of the new
// minute are skipped). telemetry.mov: 25 fps, 01:02:03:04, a telemetry
// sample a second; In at frame 37, 01:02:04:16, within the sample from 1 s.
// The muxer writes telemetry into QuickTime only.
INSTANTIATE_TEST_SUITE_P(Sources, KeptTracks,
    ::testing::Values(
        KeptCase{"Phone", "tc-phone.mov", 30, 1, "mov", false, 1.5, 2.5, "hvc1=10:00:01:15 tmcd=10:00:01:15", {}},
        KeptCase{"PhoneThroughTheMuxer", "tc-phone.mov", 30, 1, "mp4", true, 1.5, 2.5,
            "hvc1=10:00:01:15 tmcd=10:00:01:15", {}},
        KeptCase{"DropFrame", "tc-dropframe.mov", 30000, 1001, "mov", false, 2.0, 2.5,
            "apco=10:01:01;02 tmcd=10:01:01;02", {}},
        KeptCase{"DropFrameThroughTheMuxer", "tc-dropframe.mov", 30000, 1001, "mov", true, 2.0, 2.5,
            "apco=10:01:01;02 tmcd=10:01:01;02", {}},
        KeptCase{"Telemetry", "telemetry.mov", 25, 1, "mp4", false, 1.48, 3.2, "avc1=01:02:04:16 tmcd=01:02:04:16", {}},
        KeptCase{"TelemetryThroughTheMuxer", "telemetry.mov", 25, 1, "mov", true, 1.48, 3.2,
            "avc1=01:02:04:16 tmcd=01:02:04:16", {}},
        KeptCase{"TelemetryThroughTheMuxerToMp4", "telemetry.mov", 25, 1, "mp4", true, 1.48, 3.2,
            "avc1=01:02:04:16 tmcd=01:02:04:16", {"数据轨道 gpmd"}}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });


// The streams of a movie as ffprobe lists them, each as its kind and code
// ("video:avc1"), a cover picture marked ("video:png cover").
std::string streamsOf(const fs::path& path)
{
    const testsupport::CommandResult result = testsupport::run("ffprobe",
        {"-v", "error", "-show_entries", "stream=codec_type,codec_name,codec_tag_string:stream_disposition=attached_pic",
            "-of", "csv=p=0", QString::fromStdString(path.string())});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    std::string streams;
    for (const QString& line : QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts)) {
        // name, type, tag, attached picture
        const QStringList fields = line.split(',');
        if (fields.size() != 4) {
            ADD_FAILURE() << line.toStdString();
            continue;
        }
        const bool cover = fields[3] == "1";
        streams += (streams.empty() ? "" : " ") + (fields[1] + ":" + (cover ? fields[0] : fields[2])).toStdString()
            + (cover ? " cover" : "");
    }
    return streams;
}

struct NamedCase {
    const char* name;
    const char* source;
    const char* extension;
    bool otherWay; // through the muxer; a transport stream through the codec parsers
    const char* kept; // the output's streams, as streamsOf reads them
    std::vector<std::string> leftOut;
};

void PrintTo(const NamedCase& c, std::ostream* out)
{
    *out << c.source << " to ." << c.extension << (c.otherWay ? " the other way" : "");
}

class NamedTracks : public ::testing::TestWithParam<NamedCase> {};

// Every stream of the source is in the output or named in the result: none
// goes silently. The pictures are those of the range all the same.
TEST_P(NamedTracks, EveryStreamNotCopiedIsNamed)
{
    const NamedCase& c = GetParam();
    const std::string source = testsupport::fixture(c.source);
    const bool transport = fs::path(source).extension() == ".ts";
    if (!transport && !c.otherWay) {
        ASSERT_EQ(enginetest::movieWriterRefusal(source, c.extension, 0.5, 1.5), "");
    }
    const fs::path output = testsupport::freshFolder("named") / (std::string("cut.") + c.extension);
    TrimResult result;
    {
        const enginetest::OtherWay way(c.otherWay);
        result = Trimmer::trim(source, output, 0.5, 1.5);
    }
    if (transport) {
        EXPECT_EQ(result.readWithoutParsers, !c.otherWay);
    }
    EXPECT_EQ(result.leftOutTracks, c.leftOut);
    EXPECT_EQ(streamsOf(output), c.kept);

    if (std::string(c.kept).rfind("video:", 0) != 0)
        return;
    // 25 fps: frames 13 (0.52 s) to 37.
    const std::vector<std::string> all = testsupport::shownFrames(source);
    ASSERT_GE(all.size(), 38u);
    EXPECT_EQ(testsupport::shownFrames(output), std::vector<std::string>(all.begin() + 13, all.begin() + 38));
}

// extras.mp4: subtitles, a chapter track and a cover picture. Our writer
// keeps the movie's metadata, the cover among it, and carries the chapter
// titles as it carries any data track; the muxer keeps neither. Neither
// writes subtitles. A second picture and a transport stream's private data
// go nowhere, through either writer or reader; nor do a timecode and a
// data track without a picture to travel with.
INSTANTIATE_TEST_SUITE_P(Sources, NamedTracks,
    ::testing::Values(
        NamedCase{"Extras", "extras.mp4", "mov", false, "video:avc1 audio:mp4a data:text video:png cover",
            {"字幕轨道 tx3g"}},
        NamedCase{"ExtrasThroughTheMuxer", "extras.mp4", "mp4", true, "video:avc1 audio:mp4a",
            {"字幕轨道 tx3g", "封面图片", "章节"}},
        NamedCase{"SecondPicture", "second-picture.mov", "mp4", false, "video:avc1 audio:mp4a", {"视频轨道 avc1"}},
        NamedCase{"SecondPictureThroughTheMuxer", "second-picture.mov", "mov", true, "video:avc1 audio:mp4a",
            {"视频轨道 avc1"}},
        NamedCase{"SoundWithTelemetry", "sound-and-telemetry.mov", "mov", false, "audio:mp4a",
            {"数据轨道 gpmd", "时间码轨道"}},
        NamedCase{"PrivateData", "private-data.ts", "mp4", false, "video:avc1", {"数据轨道 PID 0x101"}},
        NamedCase{"PrivateDataThroughTheParsers", "private-data.ts", "mov", true, "video:avc1",
            {"数据轨道 PID 0x101"}},
        NamedCase{"SecondPictureInATransportStream", "second-picture.ts", "mov", false, "video:avc1",
            {"视频轨道 h264"}},
        NamedCase{"SecondPictureInATransportStreamThroughTheParsers", "second-picture.ts", "mp4", true, "video:avc1",
            {"视频轨道 h264"}}),
    [](const ::testing::TestParamInfo<NamedCase>& info) { return std::string(info.param.name); });

} // namespace
