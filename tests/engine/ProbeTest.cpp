#include "engine/Codecs.h"
#include "engine/Probe.h"
#include "engine/TarnellError.h"
#include "media/MovieAsset.h"
#include "support/Fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Output of a command line whose arguments are fixture paths we made ourselves.
std::string commandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    ::pclose(pipe);
    return output;
}

// Movie time 0 on ffprobe's clock: the first timestamp of an MPEG-TS/PS
// file, 0 for the mov family.
double movieStart(const std::string& quoted)
{
    std::istringstream format(
        commandOutput("ffprobe -v error -show_entries format=format_name,start_time -of csv=p=0 " + quoted));
    std::string formatName, startTime;
    std::getline(format, formatName, ',');
    std::getline(format, startTime);
    return formatName == "mpegts" || formatName == "mpeg" ? std::stod(startTime) : 0.0;
}

// Keyframe presentation times as ffprobe lists them (with the parser, from
// every packet), in movie seconds. A keyframe before the start (hidden by an
// edit list) stands for time 0, as in the probe.
std::vector<double> ffprobeKeyframes(const std::string& path)
{
    const std::string quoted = "'" + path + "'";
    const double start = movieStart(quoted);
    std::istringstream lines(commandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 " + quoted));
    std::vector<double> keys;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, comma, "N/A") == 0)
            continue;
        const std::string flags = line.substr(comma + 1);
        if (flags.empty() || flags[0] != 'K')
            continue;
        keys.push_back(std::max(0.0, std::stod(line.substr(0, comma)) - start));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// When each decoded picture starts, as ffprobe's decoder gives them, in the
// same movie seconds; pictures an edit list hides are not decoded.
std::vector<double> ffprobePictures(const std::string& path)
{
    const std::string quoted = "'" + path + "'";
    const double start = movieStart(quoted);
    std::istringstream lines(commandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " + quoted));
    std::vector<double> pictures;
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line != "N/A")
            pictures.push_back(std::stod(line) - start);
    }
    return pictures;
}

void expectSameTimes(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " keyframe " << i;
}

struct ClipFacts {
    const char* file;
    const char* codec;
    const char* codecName;
    int64_t width, height;
    double nominalRate;
    int64_t rateNum, rateDen;
    int64_t sampleCount;
    bool intraOnly, variableRate, passThrough;
    std::vector<const char*> audioCodecs;
    double duration;
};

TEST(Probe, DescribesEachKindOfClip)
{
    const ClipFacts clips[] = {
        {"h264_aac.mp4", "avc1", "H.264", 320, 240, 25, 25, 1, 100, false, false, true, {"mp4a"}, 4.0},
        {"ntsc.mp4", "avc1", "H.264", 320, 240, 30000.0 / 1001, 30000, 1001, 90, false, false, true, {}, 3.003},
        {"hevc10.mov", "hvc1", "HEVC", 320, 240, 25, 25, 1, 50, false, false, true, {}, 2.0},
        {"prores.mov", "apcn", "ProRes 422", 320, 240, 25, 25, 1, 25, true, false, true, {"sowt"}, 1.0},
        {"mpeg4.m4v", "mp4v", "MPEG-4", 320, 240, 25, 25, 1, 50, false, false, true, {}, 2.0},
        // The audio starts 21 ms before the video: the file's clock starts there.
        {"h264.mts", "avc1", "H.264", 320, 240, 25, 25, 1, 75, false, false, true, {"mp4a"}, 3.021333},
        {"h264.m2ts", "avc1", "H.264", 320, 240, 25, 25, 1, 75, false, false, true, {"mp4a"}, 3.021333},
        {"mpeg2.mpg", "mp2v", "MPEG-2", 320, 240, 25, 25, 1, 50, false, false, false, {}, 2.0},
        // 90 kHz cannot count 1001/24000 s: the frame steps come out a tick short.
        {"film.m2ts", "avc1", "H.264", 320, 240, 24000.0 / 1001, 24000, 1001, 48, false, false, true, {}, 2.002},
        // The shortest frame (1/50 s) is half the average one.
        {"vfr.mp4", "avc1", "H.264", 320, 240, 55 / 1.98, 50, 1, 55, false, true, true, {}, 1.98},
        {"twovideo.mov", "avc1", "H.264", 320, 240, 25, 25, 1, 25, false, false, true, {}, 1.0},
        // 29.97 fps in a 1/600 s clock: frames of 20 and 21 ticks, the shortest exactly 1/30 s.
        {"framenumbers-ntsc600.mov", "avc1", "H.264", 320, 240, 27000.0 / 901, 30000, 1001, 180, false, false, true,
         {}, 6.006667},
    };
    for (const ClipFacts& clip : clips) {
        SCOPED_TRACE(clip.file);
        const std::string path = testsupport::fixture(clip.file);
        const MediaInfo info = Probe::info(path);
        EXPECT_EQ(info.url, path);
        EXPECT_EQ(info.fileName, clip.file);
        EXPECT_EQ(info.container, std::filesystem::path(clip.file).extension().string().substr(1));
        EXPECT_NEAR(info.duration, clip.duration, 1e-4);

        const TrackInfo& video = info.video;
        EXPECT_EQ(video.mediaType, "vide");
        EXPECT_EQ(video.codec, clip.codec);
        EXPECT_EQ(video.codecName, clip.codecName);
        EXPECT_EQ(video.width, clip.width);
        EXPECT_EQ(video.height, clip.height);
        EXPECT_NEAR(video.frameRate, clip.nominalRate, 1e-3);
        EXPECT_EQ(video.frameRateNum, clip.rateNum);
        EXPECT_EQ(video.frameRateDen, clip.rateDen);
        EXPECT_EQ(video.sampleCount, clip.sampleCount);
        EXPECT_EQ(video.isIntraOnly, clip.intraOnly);
        EXPECT_EQ(video.isVFR, clip.variableRate);
        EXPECT_DOUBLE_EQ(video.duration, info.duration);
        EXPECT_GT(video.bitrate, 0);
        EXPECT_EQ(ContainerSupport::canPassThrough(video.codec), clip.passThrough);

        ASSERT_EQ(info.audios.size(), clip.audioCodecs.size());
        for (size_t i = 0; i < info.audios.size(); ++i) {
            const TrackInfo& audio = info.audios[i];
            EXPECT_EQ(audio.mediaType, "soun");
            EXPECT_EQ(audio.codec, clip.audioCodecs[i]);
            EXPECT_GT(audio.bitrate, 0);
            EXPECT_EQ(audio.frameRate, 0);
            EXPECT_EQ(audio.frameRateNum, 0);
            EXPECT_FALSE(audio.isIntraOnly);
            EXPECT_FALSE(audio.isVFR);
        }

        EXPECT_EQ(info.syncCount, static_cast<int64_t>(info.syncSamples.size()));
        if (info.syncSamples.size() >= 2) {
            const double span = info.syncSamples.back() - info.syncSamples.front();
            EXPECT_NEAR(info.avgGOP, span / static_cast<double>(info.syncSamples.size() - 1), 1e-12);
        }
    }
}

TEST(Probe, AudioTracksCarryNamesAndUncompressedRates)
{
    const MediaInfo prores = Probe::info(testsupport::fixture("prores.mov"));
    ASSERT_EQ(prores.audios.size(), 1u);
    EXPECT_EQ(prores.audios[0].codecName, "PCM");
    EXPECT_DOUBLE_EQ(prores.audios[0].bitrate, 48000.0 * 16); // mono 16-bit at 48 kHz
    const MediaInfo aac = Probe::info(testsupport::fixture("h264.mts"));
    ASSERT_EQ(aac.audios.size(), 1u);
    EXPECT_EQ(aac.audios[0].codecName, "AAC");
}

TEST(Probe, KeyframesMatchAnIndependentPacketListing)
{
    for (const char* file : {"h264_aac.mp4", "ntsc.mp4", "hevc10.mov", "prores.mov", "mpeg4.m4v", "h264.mts",
                             "h264.m2ts", "mpeg2.mpg", "film.m2ts", "vfr.mp4", "fragmented.mp4", "preroll.mp4"}) {
        const std::string path = testsupport::fixture(file);
        const std::vector<double> expected = ffprobeKeyframes(path);
        ASSERT_GE(expected.size(), 2u) << file;
        expectSameTimes(Probe::info(path).syncSamples, expected, file);
    }
}

// The grid's pictures are the decoder's, one for one: on a clock that cannot
// count the rate exactly, with a picture that starts after the sound, through
// an edit list, at a variable rate. Only a steady track is kept as a rule.
TEST(Probe, PicturesAreWhereTheDecoderShowsThem)
{
    const struct {
        const char* file;
        bool rule;
    } cases[] = {
        {"framenumbers-audio.ts", true}, {"film.m2ts", true}, {"h264_aac.mp4", true}, {"preroll.mp4", true},
        {"opengop.mp4", true}, {"hevc50.ts", true}, {"framenumbers-ntsc600.mov", true}, {"vfr.mp4", false},
    };
    for (const auto& c : cases) {
        const std::string path = testsupport::fixture(c.file);
        const MediaInfo info = Probe::info(path);
        const FrameGrid grid(FrameRate(info.video.frameRateNum, info.video.frameRateDen), info.pictures);
        const std::vector<double> decoded = ffprobePictures(path);
        ASSERT_GE(decoded.size(), 10u) << c.file;
        EXPECT_EQ(info.pictures.isRule(), c.rule) << c.file;
        ASSERT_EQ(info.pictures.count, static_cast<int64_t>(decoded.size())) << c.file;
        for (size_t n = 0; n < decoded.size(); ++n)
            ASSERT_NEAR(grid.seconds(static_cast<int64_t>(n)), decoded[n], 1e-6) << c.file << ", picture " << n;
        if (c.rule) {
            // Past the last one, the rule goes on where a next picture would start.
            const double step = decoded[1] - decoded[0];
            EXPECT_NEAR(grid.seconds(static_cast<int64_t>(decoded.size())), decoded.back() + step, 1e-4) << c.file;
        }
    }
    // A transport stream's pictures start after its sound.
    EXPECT_NEAR(Probe::info(testsupport::fixture("framenumbers-audio.ts")).pictures.firstTick / 90000.0, 0.0213, 1e-4);
    EXPECT_FALSE(Probe::info(testsupport::fixture("prores.mov"), false).pictures.known())
        << "skipping the scan learns no pictures";
}

// Two recordings joined byte for byte, the second one's clock starting again:
// the clip runs through both parts, and the second part's keyframes follow the
// first part's, where the first part's clock would have carried them.
TEST(Probe, ClockRestartCountsEveryPart)
{
    const MediaInfo info = Probe::info(testsupport::fixture("restart.ts"));
    // FFmpeg's own duration is 3 s, the second part's length. Between the
    // parts the clock leaves at most the video's decode delay (two frames).
    const double parts = Probe::info(testsupport::fixture(".ts-av.ts")).duration
        + Probe::info(testsupport::fixture(".ts-red3.ts")).duration;
    EXPECT_GE(info.duration, parts);
    EXPECT_LE(info.duration, parts + 0.081);
    EXPECT_EQ(info.video.sampleCount, 127); // 125 frames, and the gap
    EXPECT_NEAR(info.video.frameRate, 25, 1e-3);

    const std::vector<double> first = ffprobeKeyframes(testsupport::fixture(".ts-av.ts"));
    const std::vector<double> second = ffprobeKeyframes(testsupport::fixture(".ts-red3.ts"));
    ASSERT_EQ(info.syncSamples.size(), first.size() + second.size());
    const double offset = info.syncSamples[first.size()] - second.front();
    EXPECT_NEAR(offset, info.duration - Probe::info(testsupport::fixture(".ts-red3.ts")).duration, 1e-6);
    std::vector<double> expected = first;
    for (double time : second)
        expected.push_back(time + offset);
    expectSameTimes(info.syncSamples, expected, "restart.ts");
}

TEST(Probe, SameStreamInThreeContainersGivesOneKeyframeList)
{
    const std::vector<double> mp4 = Probe::info(testsupport::fixture("same.mp4")).syncSamples;
    ASSERT_GE(mp4.size(), 2u);
    expectSameTimes(Probe::info(testsupport::fixture("same.mov")).syncSamples, mp4, "mov");
    expectSameTimes(Probe::info(testsupport::fixture("same.m2ts")).syncSamples, mp4, "m2ts");
}

TEST(Probe, ReadingEverySampleFindsTheSameKeyframes)
{
    for (const char* file : {"h264_aac.mp4", "hevc10.mov", "h264.m2ts"}) {
        media::MovieAsset::Opened opened = media::MovieAsset::open(testsupport::fixture(file));
        ASSERT_TRUE(opened) << file;
        const auto videos = opened.asset->tracks(media::TrackKind::video);
        ASSERT_FALSE(videos.empty()) << file;
        // Reading counts from the first sample, the index from the movie's start.
        std::vector<double> fromFirst = Probe::syncSamples(videos.front());
        ASSERT_FALSE(fromFirst.empty()) << file;
        const double first = fromFirst.front();
        for (double& time : fromFirst)
            time -= first;
        expectSameTimes(Probe::syncSamplesByReading(*opened.asset, videos.front()), fromFirst, file);
    }
}

TEST(Probe, PreRollBeforeTheEditCountsAsTimeZero)
{
    // A clip cut at 1.3 s by stream copy starts with the keyframe at 0.96 s,
    // hidden by its edit list; playback starts from it.
    const MediaInfo info = Probe::info(testsupport::fixture("preroll.mp4"));
    ASSERT_GE(info.syncSamples.size(), 2u);
    EXPECT_EQ(info.syncSamples[0], 0.0);
    EXPECT_NEAR(info.syncSamples[1], 1.44 - 1.32, 1e-6);
}

TEST(Probe, SkippingTheScanLeavesOneKeyframeAtZero)
{
    const MediaInfo info = Probe::info(testsupport::fixture("prores.mov"), false);
    EXPECT_EQ(info.syncSamples, std::vector<double>{0.0});
    EXPECT_EQ(info.syncCount, 1);
    EXPECT_DOUBLE_EQ(info.avgGOP, info.duration);
    // The track description still scans: every ProRes frame is a keyframe.
    EXPECT_TRUE(info.video.isIntraOnly);
}

TEST(Probe, IntraOnlyAllowsTwoFramesThatAreNotKeyframes)
{
    struct Case {
        const char* file;
        int64_t keyframes;
        bool intraOnly;
    };
    for (const Case& c : {Case{"keys23of25.mp4", 23, true}, Case{"keys22of25.mp4", 22, false}}) {
        SCOPED_TRACE(c.file);
        const MediaInfo info = Probe::info(testsupport::fixture(c.file));
        ASSERT_EQ(info.video.sampleCount, 25);
        ASSERT_EQ(static_cast<int64_t>(info.syncSamples.size()), c.keyframes);
        EXPECT_EQ(info.video.isIntraOnly, c.intraOnly);
    }
}

TEST(Probe, FileWithoutVideoRaisesNoVideoTrack)
{
    // A cover picture is not a video track either.
    for (const char* file : {"audio.m4a", "cover.m4a"}) {
        try {
            Probe::info(testsupport::fixture(file));
            ADD_FAILURE() << file << " was accepted";
        } catch (const TarnellError& error) {
            EXPECT_EQ(error.kind(), TarnellError::Kind::noVideoTrack) << file;
            EXPECT_STREQ(error.what(), "文件里没有视频轨道") << file;
        }
    }
}

TEST(Probe, ContainerIsTheLowerCaseExtension)
{
    const auto folder = testsupport::freshFolder("probe-names");
    const auto upper = folder / "CLIP.MTS";
    std::filesystem::copy_file(testsupport::fixture("h264.mts"), upper);
    const auto bare = folder / "clip";
    std::filesystem::copy_file(testsupport::fixture("h264_aac.mp4"), bare);
    EXPECT_EQ(Probe::info(upper.string()).container, "mts");
    EXPECT_EQ(Probe::info(upper.string()).fileName, "CLIP.MTS");
    EXPECT_EQ(Probe::info(bare.string()).container, "");
}

TEST(Probe, ExactRateFromTheShortestFrame)
{
    struct Case {
        int64_t value, timescale;
        double nominal;
        FrameRate expected;
    };
    const Case cases[] = {
        {1001, 30000, 29.97, FrameRate(30000, 1001)},
        {512, 12800, 25.0, FrameRate(25, 1)},
        {3003, 90000, 29.97, FrameRate(30000, 1001)},
        {3753, 90000, 23.976, FrameRate(24000, 1001)}, // 3753.75 ticks, rounded down
        {3754, 90000, 23.976, FrameRate(24000, 1001)},
        {1501, 90000, 59.94, FrameRate(60000, 1001)},
        {3600, 90000, 25.0, FrameRate(25, 1)},
        {256, 12800, 27.8, FrameRate(50, 1)},      // variable rate: the shortest frame decides
        {19, 600, 30.0, FrameRate(600, 19)},        // a real odd rate is kept, not snapped
        {41, 1000, 23.976, FrameRate(24000, 1001)}, // a coarse clock: the nominal rate picks
        {41, 1000, 24.0, FrameRate(24, 1)},
        // A 1/600 s clock steps 1001-based rates in uneven whole ticks, the
        // shortest an exact whole rate: a constant-rate track's nominal rate
        // tells them apart; a variable-rate track keeps its shortest frame.
        {20, 600, 30000.0 / 1001, FrameRate(30000, 1001)},
        {20, 600, 27000.0 / 901, FrameRate(30000, 1001)},
        {20, 600, 30.0, FrameRate(30, 1)},
        {20, 600, 0.0, FrameRate(30, 1)},
        {20, 600, 25.0, FrameRate(30, 1)},
        {25, 600, 24000.0 / 1001, FrameRate(24000, 1001)},
        {25, 600, 24.0, FrameRate(24, 1)},
        {10, 600, 60000.0 / 1001, FrameRate(60000, 1001)},
        {10, 600, 60.0, FrameRate(60, 1)},
        {10, 600, 50.0, FrameRate(60, 1)},
        {1, 25, 25.0, FrameRate(25, 1)},
        {0, 90000, 25.0, FrameRate()},
        {1, 0, 25.0, FrameRate()},
        {100, 1, 25.0, FrameRate()}, // 0.01 fps is no frame rate
    };
    for (const Case& c : cases) {
        const FrameRate rate = Probe::exactRate(c.value, c.timescale, c.nominal);
        EXPECT_EQ(rate, c.expected) << c.value << "/" << c.timescale << " gave " << rate.num << "/" << rate.den;
    }
}

} // namespace
