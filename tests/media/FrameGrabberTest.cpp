#include "media/FrameGrabber.h"
#include "media/MovieAsset.h"
#include "support/Commands.h"
#include "support/Fixtures.h"
#include "support/FrameNumbers.h"
#include "support/QtPrinters.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using media::FrameGrabber;
using testsupport::fixture;
using testsupport::frameNumberOf;

constexpr double kFps = 25.0;
constexpr int kLastFrame = 299;

TEST(FrameGrabber, ExactFrameHoldsTheTime)
{
    // One grabber asked back and forth, across GOP edges and B-frames.
    FrameGrabber grabber(fixture("framenumbers.mp4"));
    ASSERT_TRUE(grabber.isOpen());
    const struct {
        double seconds;
        int frame;
    } cases[] = {
        {0.0, 0},          {0.039, 0},        {0.04, 1},     {0.96, 24},        {1.0, 25},
        {1.0 - 1e-9, 24},  {1.079, 26},       {6.0, 150},    {5.999, 149},      {1.52, 38},
        {11.96, kLastFrame}, {11.99, kLastFrame}, {3.0, 75}, {0.5, 12},         {-2.0, 0},
        {12.5, kLastFrame},
    };
    for (const auto& row : cases) {
        const QImage image = grabber.imageAt(row.seconds, 0);
        ASSERT_FALSE(image.isNull()) << row.seconds;
        EXPECT_EQ(frameNumberOf(image), row.frame)
            << "at " << row.seconds << " s; see " << testsupport::keepForInspection(image, "exact").toStdString();
        EXPECT_NEAR(grabber.lastFrameSeconds(), row.frame / kFps, 1e-9) << row.seconds;
    }
}

// The pictures the track's walk finds are the ones the decoder shows, each
// from its own start on: at 30000/1001 fps with the muxer's exact clock and
// in a 1/600 s timescale that stores some frames up to 1/1200 s after the
// rate's slots; in a transport stream whose sound starts first; at a
// variable rate.
TEST(FrameGrabber, EachPictureTheWalkFindsShowsFromItsStart)
{
    for (const char* name : {"framenumbers-ntsc.mp4", "framenumbers-ntsc600.mov", "framenumbers-audio.ts",
                             "framenumbers-vfr.mp4"}) {
        media::MovieAsset::Opened opened = media::MovieAsset::open(fixture(name));
        ASSERT_TRUE(opened) << name;
        const media::MovieTrack track = opened.asset->tracks(media::TrackKind::video).front();
        const std::vector<int64_t>& ticks = track.pictureTicks(1'000'000);
        ASSERT_GE(ticks.size(), 54u) << name;
        const double tick = track.clockTick().seconds();
        FrameGrabber grabber(fixture(name), 200);
        ASSERT_TRUE(grabber.isOpen()) << name;
        for (size_t frame = 0; frame + 1 < std::min<size_t>(ticks.size(), 120); ++frame) {
            const double start = static_cast<double>(ticks[frame]) * tick;
            const double next = static_cast<double>(ticks[frame + 1]) * tick;
            EXPECT_EQ(frameNumberOf(grabber.imageAt(start + (next - start) / 4, 0)), static_cast<int>(frame))
                << name << " frame " << frame;
        }
    }
    // The fault to keep clear of: asked at the start of its slot on the rate's
    // grid, frame 25 of the rounded file (shown at 0.835 s, its slot starting
    // at 0.834167 s) is not there yet.
    FrameGrabber rounded(fixture("framenumbers-ntsc600.mov"), 200);
    EXPECT_EQ(frameNumberOf(rounded.imageAt(25 * 1001.0 / 30000, 0)), 24);
}

TEST(FrameGrabber, ToleranceTakesTheFirstFrameInTheWindow)
{
    // Keyframes every second up to 11 s: a ±0.5 s window holds one, and the
    // grabber takes it rather than decoding on to the exact time. Past the
    // last keyframe it decodes on to the window's first frame.
    FrameGrabber grabber(fixture("framenumbers.mp4"), 200);
    for (double t = 0.25; t < 12; t += 0.5) {
        const int frame = frameNumberOf(grabber.imageAt(t, 0.5));
        EXPECT_LE(std::fabs(frame / kFps - t), 0.5 + 1e-9) << t;
        if (t + 0.5 < 12) {
            EXPECT_EQ(frame % 25, 0) << t;
        }
    }
    EXPECT_EQ(frameNumberOf(grabber.imageAt(11.75, 0.5)), 282);
    // Any frame at all: the keyframe at or before the time.
    EXPECT_EQ(frameNumberOf(grabber.imageAt(7.9, FrameGrabber::kAnyFrame)), 175);
    // Negative and NaN tolerances are exact.
    EXPECT_EQ(frameNumberOf(grabber.imageAt(7.9, -1)), 197);
    EXPECT_EQ(frameNumberOf(grabber.imageAt(7.9, NAN)), 197);
}

TEST(FrameGrabber, PicturesAreUprightScaledAndNeverEnlarged)
{
    const struct {
        const char* name;
        double maxPixels;
        QSize size;
    } cases[] = {
        {"framenumbers.mp4", 200, {200, 150}}, {"framenumbers.mp4", 1024, {320, 240}},
        {"framenumbers.mp4", 0, {320, 240}},   {"rotated.mp4", 200, {150, 200}},
        {"rotated.mp4", 0, {240, 320}},        {"anamorphic.mp4", 200, {200, 75}},
        {"anamorphic.mp4", 0, {320, 120}},     {"hevc10.mov", 100, {100, 75}},
        {"prores.mov", 200, {200, 150}},       {"mpeg4.m4v", 200, {200, 150}},
        {"h264.mts", 200, {200, 150}},
    };
    for (const auto& row : cases) {
        FrameGrabber grabber(fixture(row.name), row.maxPixels);
        const QImage image = grabber.imageAt(0.5, 0);
        ASSERT_FALSE(image.isNull()) << row.name;
        EXPECT_EQ(image.size(), row.size) << row.name << " max " << row.maxPixels;
    }
    // The phone's matrix turns the picture clockwise: bit 0's bar ends on top.
    FrameGrabber rotated(fixture("rotated.mp4"), 200);
    const QImage image = rotated.imageAt(0.2, 0);
    EXPECT_EQ(testsupport::frameNumberOf(image, true), 5)
        << testsupport::keepForInspection(image, "rotated").toStdString();
}

// Frame n as the ffmpeg tool shows it: an independent decoder that turns and
// mirrors the picture as the display matrix says.
QImage toolFrame(const std::string& path, int n)
{
    const testsupport::CommandResult result = testsupport::run(QStringLiteral("ffmpeg"),
        {"-v", "error", "-i", QString::fromStdString(path), "-vf", QStringLiteral("select=eq(n\\,%1)").arg(n),
         "-frames:v", "1", "-f", "image2pipe", "-c:v", "png", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return QImage::fromData(result.out, "PNG");
}

// The frame-number bars with a red block in the stored top-left corner,
// turned by each display matrix: each turn and mirror puts the block in
// another corner or gives another shape.
TEST(FrameGrabber, PicturesAreTurnedAndMirroredAsTheMatrixSays)
{
    for (const char* name : {"turned90.mp4", "turned180.mp4", "turned270.mp4", "mirrored.mp4", "rotated.mp4"}) {
        const std::string path = fixture(name);
        FrameGrabber grabber(path);
        const QImage expected = toolFrame(path, 25);
        const QImage image = grabber.imageAt(25.5 / 25, 0);
        ASSERT_FALSE(expected.isNull()) << name;
        ASSERT_EQ(image.size(), expected.size()) << name;
        EXPECT_EQ(grabber.displaySize(), expected.size()) << name;
        EXPECT_LT(testsupport::meanDifference(image, expected), 4.0)
            << name << ": " << testsupport::keepForInspection(image, QStringLiteral("turned-grabbed")).toStdString()
            << " against " << testsupport::keepForInspection(expected, QStringLiteral("turned-tool")).toStdString();
    }
}

TEST(FrameGrabber, TransportStreamTimeStartsAtTheStreamStart)
{
    // same.m2ts holds the very packets of h264_aac.mp4, with clocks that
    // start at 1.4 s: the same media time must give the same picture.
    FrameGrabber mp4(fixture("h264_aac.mp4"));
    FrameGrabber m2ts(fixture("same.m2ts"));
    ASSERT_TRUE(m2ts.isOpen());
    for (double t : {0.0, 1.0, 2.52, 0.2, 3.9}) {
        const QImage expected = mp4.imageAt(t, 0);
        const QImage actual = m2ts.imageAt(t, 0);
        ASSERT_FALSE(actual.isNull()) << t;
        EXPECT_NEAR(m2ts.lastFrameSeconds(), mp4.lastFrameSeconds(), 1e-3) << t;
        EXPECT_TRUE(actual == expected)
            << t << " s: " << testsupport::keepForInspection(actual, "m2ts-actual").toStdString() << " vs "
            << testsupport::keepForInspection(expected, "m2ts-expected").toStdString();
    }
}

// restart.ts: 2 s of the test pattern, then 3 s of red whose clock starts
// again. Times run on across the restart as the probe counts them, and a time
// in either part shows the picture that lies there, though the file's own
// timestamps name two places for each time of the first part.
TEST(FrameGrabber, TimesRunOnAcrossAClockRestart)
{
    FrameGrabber joined(fixture("restart.ts"));
    FrameGrabber alone(fixture(".ts-av.ts"));
    ASSERT_TRUE(joined.isOpen());
    for (double t : {0.5, 1.9, 0.0, 1.3}) {
        const QImage expected = alone.imageAt(t, 0);
        const QImage actual = joined.imageAt(t, 0);
        ASSERT_FALSE(actual.isNull()) << t;
        EXPECT_NEAR(joined.lastFrameSeconds(), alone.lastFrameSeconds(), 1e-3) << t;
        EXPECT_TRUE(actual == expected) << t << " s: " << testsupport::keepForInspection(actual, "restart").toStdString();
    }

    media::MovieAsset::Opened asset = media::MovieAsset::open(fixture("restart.ts"));
    ASSERT_TRUE(asset);
    const std::vector<double> keys = asset.asset->tracks(media::TrackKind::video).front().keyframeTimes(1000);
    const auto later = std::find_if(keys.begin(), keys.end(), [](double key) { return key > 3; });
    ASSERT_NE(later, keys.end());
    for (double t : {2.5, 4.9, *later, 2.2}) {
        const QImage image = joined.imageAt(t, 0);
        ASSERT_FALSE(image.isNull()) << t;
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        EXPECT_TRUE(middle.red() > 200 && middle.green() < 60 && middle.blue() < 60) << t;
        EXPECT_LE(joined.lastFrameSeconds(), t + 1e-6);
        EXPECT_GT(joined.lastFrameSeconds(), t - 0.04);
    }
    // A keyframe of the later part, as the probe lists it, is a frame of its own.
    joined.imageAt(*later, 0);
    EXPECT_NEAR(joined.lastFrameSeconds(), *later, 1e-6);
}

// A grabber kept open between bursts lets its decoder go; the next requests,
// exact or with a tolerance, in an indexed file and in a transport stream,
// find the same pictures as before.
TEST(FrameGrabber, AfterLettingTheDecoderGoThePicturesAreTheSame)
{
    for (const char* name : {"framenumbers.mp4", "same.m2ts"}) {
        FrameGrabber grabber(fixture(name), 200);
        ASSERT_TRUE(grabber.isOpen()) << name;
        for (const double tolerance : {0.0, 0.5, FrameGrabber::kAnyFrame}) {
            for (const double t : {1.52, 0.0, 3.9}) {
                const QImage before = grabber.imageAt(t, tolerance);
                const double shownBefore = grabber.lastFrameSeconds();
                grabber.releaseDecoder();
                const QImage after = grabber.imageAt(t, tolerance);
                ASSERT_FALSE(after.isNull()) << name << " at " << t << " tolerance " << tolerance;
                EXPECT_TRUE(after == before) << name << " at " << t << " tolerance " << tolerance;
                EXPECT_EQ(grabber.lastFrameSeconds(), shownBefore) << name << " at " << t;
            }
        }
        grabber.releaseDecoder();
        grabber.releaseDecoder();
        EXPECT_FALSE(grabber.imageAt(2.0, 0).isNull()) << name;
    }
}

TEST(FrameGrabber, UnreadableInputsGiveNoPicture)
{
    const std::string folder = testsupport::freshFolder("grabber").string();
    const std::string text = folder + "/notes.mp4";
    FILE* file = std::fopen(text.c_str(), "w");
    std::fputs("this is not a movie\n", file);
    std::fclose(file);
    for (const std::string& path : {fixture("audio.m4a"), text, folder + "/missing.mp4", folder}) {
        FrameGrabber grabber(path, 200);
        EXPECT_FALSE(grabber.isOpen()) << path;
        EXPECT_TRUE(grabber.imageAt(0.5, 0.5).isNull()) << path;
    }
    FrameGrabber grabber(fixture("framenumbers.mp4"));
    EXPECT_TRUE(grabber.imageAt(NAN, 0).isNull());
    EXPECT_TRUE(grabber.imageAt(INFINITY, 0).isNull());
}

} // namespace
