#include "model/MediaAssets.h"
#include "engine/Probe.h"
#include "model/ModelRecords.h"
#include "system/ByteCount.h"
#include "support/Fixtures.h"
#include "support/FrameNumbers.h"

#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using testsupport::fixture;
using testsupport::frameNumberOf;

TEST(MediaAssetsPeaks, WindowCountFollowsSampleCount)
{
    // 10 s at 8 kHz; a window of N / count samples, the last one shorter.
    const std::vector<int16_t> samples(80'000, 1000);
    const struct {
        int count;
        qsizetype values;
    } cases[] = {{400, 400}, {320, 320}, {412, 413}, {1, 1}, {80'000, 80'000}, {100'000, 80'000}};
    for (const auto& row : cases)
        EXPECT_EQ(MediaAssets::peaksOfSamples(samples, row.count).size(), row.values) << row.count;
    EXPECT_TRUE(MediaAssets::peaksOfSamples(samples, 0).isEmpty());
    EXPECT_TRUE(MediaAssets::peaksOfSamples({}, 10).isEmpty());
}

TEST(MediaAssetsPeaks, LoudnessScale)
{
    std::vector<int16_t> square(8000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 20) % 2 ? 32767 : -32767;
    std::vector<int16_t> squareWithMinimum = square;
    for (int16_t& sample : squareWithMinimum)
        sample = sample < 0 ? INT16_MIN : sample;  // -32768 counts as full scale, not beyond it
    const struct {
        const char* name;
        std::vector<int16_t> samples;
        double value;
    } cases[] = {
        {"full-scale square", square, 0.999988},
        {"square reaching -32768", squareWithMinimum, 0.999988},
        {"silence", std::vector<int16_t>(8000, 0), 0.0},
        {"half scale, -6 dB", std::vector<int16_t>(8000, 16384), 0.770253},
        {"below -54 dB: peak only", std::vector<int16_t>(8000, 32), 32 / 32768.0 * 0.15},
    };
    for (const auto& row : cases) {
        for (double value : MediaAssets::peaksOfSamples(row.samples, 40)) {
            EXPECT_NEAR(value, row.value, 1e-5) << row.name;
            EXPECT_LT(value, 1.0) << row.name;
        }
    }
}

TEST(MediaAssetsPeaks, CoarsePeaksKeepBucketMaxima)
{
    const QList<double> five{0.1, 0.9, 0.3, 0.4, 0.2};
    const struct {
        QList<double> values;
        int count;
        QList<double> expected;
    } cases[] = {
        {five, 2, {0.9, 0.4}},
        {five, 5, five},
        {five, 9, five},
        {five, 0, {}},
        {{}, 4, {}},
        {{0.5, 0.2, 0.7}, 1, {0.7}},
        {{-0.3, -0.1}, 1, {0.0}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(MediaAssets::coarsePeaks(row.values, row.count), row.expected) << row.count;
    // Wide lists shrink to exactly the count asked for.
    EXPECT_EQ(MediaAssets::coarsePeaks(QList<double>(20'000, 0.5), 4000).size(), 4000);
    EXPECT_EQ(MediaAssets::coarsePeaks(QList<double>(4001, 0.5), 4000).size(), 4000);
}

TEST(MediaAssetsMovie, FilmStripTakesOneFrameNearEachSlice)
{
    // 24 slices of 12 s: images at 0.25, 0.75, ... 11.75 s, each within ±0.5 s.
    const QList<QImage> images = MediaAssets::frameImages(QString::fromStdString(fixture("framenumbers.mp4")), 24, 12.0);
    ASSERT_EQ(images.size(), 24);
    for (int i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].size(), QSize(200, 150)) << i;
        const double slot = (i + 0.5) * 12.0 / 24;
        const int frame = frameNumberOf(images[i]);
        ASSERT_GE(frame, 0) << i << ": " << testsupport::keepForInspection(images[i], "strip").toStdString();
        EXPECT_LE(std::fabs(frame / 25.0 - slot), 0.5 + 1e-9) << "slot " << i << " shows frame " << frame;
    }
    // The cover: one image from the middle.
    const QList<QImage> cover = MediaAssets::frameImages(QString::fromStdString(fixture("framenumbers.mp4")), 1, 12.0);
    ASSERT_EQ(cover.size(), 1);
    EXPECT_LE(std::fabs(frameNumberOf(cover[0]) / 25.0 - 6.0), 0.5);
}

TEST(MediaAssetsMovie, PortraitClipsGivePortraitImages)
{
    const QString path = QString::fromStdString(fixture("rotated.mp4"));
    for (const QImage& image : MediaAssets::frameImages(path, 4, 2.0))
        EXPECT_EQ(image.size(), QSize(150, 200));
    const std::optional<QImage> still = MediaAssets::frameImage(path, 0.2, 1024);
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(still->size(), QSize(240, 320));
    EXPECT_EQ(frameNumberOf(*still, true), 5);
}

TEST(MediaAssetsMovie, StillFrameIsExactByDefault)
{
    const QString path = QString::fromStdString(fixture("framenumbers.mp4"));
    const struct {
        double seconds;
        double tolerance;
        int frame;
    } cases[] = {{3.0, 0, 75}, {3.03, 0, 75}, {7.99, -1, 199}, {7.99, NAN, 199}, {0.96, 0, 24}};
    for (const auto& row : cases) {
        const std::optional<QImage> image = MediaAssets::frameImage(path, row.seconds, 1024, row.tolerance);
        ASSERT_TRUE(image.has_value()) << row.seconds;
        EXPECT_EQ(image->size(), QSize(320, 240));
        EXPECT_EQ(frameNumberOf(*image), row.frame) << row.seconds;
    }
}

// The playhead's still is the picture of the clip's grid there, the one the
// player shows and an export starts with: the picture that starts nearest
// the time. In a transport stream whose AAC starts 21.3 ms before the video,
// the movie's clock starts with the sound, so picture n starts at
// 0.0213 + n/25 s; on a 1/600 s clock pictures start up to a tick after the
// rate's slots.
TEST(MediaAssetsMovie, TheStillOnTheGridIsThePictureStartingNearest)
{
    const struct {
        const char* file;
        double seconds;
        int frame;
    } cases[] = {
        {"framenumbers.mp4", 3.0, 75},
        {"framenumbers.mp4", 3.015, 75},
        {"framenumbers.ts", 1.2, 30},
        {"framenumbers-audio.ts", 0.0, 0},
        {"framenumbers-audio.ts", 1.2213, 30},
        {"framenumbers-audio.ts", 1.2, 29},
        {"framenumbers-audio.ts", 1.48, 36},
        {"framenumbers-audio.ts", 3.93, 98},
        {"framenumbers-ntsc600.mov", 100 * 1001 / 30000.0, 100},
        {"framenumbers-vfr.mp4", 0.1, 2},
    };
    for (const auto& row : cases) {
        const QString path = QString::fromStdString(fixture(row.file));
        const SourceItem item(path, Probe::info(fixture(row.file)));
        const std::optional<QImage> image = MediaAssets::frameImageOnGrid(path, item.frameGrid(), row.seconds, 0);
        ASSERT_TRUE(image.has_value()) << row.file << " " << row.seconds;
        EXPECT_EQ(frameNumberOf(*image), row.frame) << row.file << " " << row.seconds;
    }
}

TEST(MediaAssetsMovie, FailuresGiveEmptyResults)
{
    const QString missing = QString::fromStdString(testsupport::sandbox().string() + "/missing.mp4");
    EXPECT_TRUE(MediaAssets::frameImages(missing, 24, 10).isEmpty());
    EXPECT_FALSE(MediaAssets::frameImage(missing, 1, 200).has_value());
    EXPECT_TRUE(MediaAssets::waveformPeaks(missing, 320).isEmpty());
    EXPECT_EQ(MediaAssets::fileSizeText(missing), QStringLiteral("0 bytes"));
    const QString movie = QString::fromStdString(fixture("framenumbers.mp4"));
    EXPECT_TRUE(MediaAssets::frameImages(movie, 0, 12).isEmpty());
    // An audio-only file has no pictures; a clip without sound no waveform.
    EXPECT_TRUE(MediaAssets::frameImages(QString::fromStdString(fixture("audio.m4a")), 24, 2).isEmpty());
    EXPECT_TRUE(MediaAssets::waveformPeaks(QString::fromStdString(fixture("ntsc.mp4")), 320).isEmpty());
}

TEST(MediaAssetsMovie, WaveformOfTheTone)
{
    // 12 s of a steady 440 Hz tone peaking at an eighth of full scale (about
    // 0.385 on the drawn scale): 480 windows of 200 samples (one more when
    // the decoded audio runs a little long), all alike.
    const QList<double> peaks = MediaAssets::waveformPeaks(QString::fromStdString(fixture("framenumbers.mp4")), 480);
    ASSERT_GE(peaks.size(), 480);
    EXPECT_LE(peaks.size(), 481);
    for (qsizetype i = 1; i + 1 < peaks.size(); ++i) {
        EXPECT_NEAR(peaks[i], 0.385, 0.03) << i;
    }
}

TEST(MediaAssetsMovie, FileSizeText)
{
    const std::string path = fixture("framenumbers.mp4");
    const QString text = MediaAssets::fileSizeText(QString::fromStdString(path));
    EXPECT_EQ(text, formatByteCount(QFileInfo(QString::fromStdString(path)).size()));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" KB"))) << text.toStdString();
}

} // namespace
