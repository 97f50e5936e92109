#include "media/ClockCarry.h"
#include "media/FrameDecoder.h"
#include "media/FrameGrabber.h"
#include "media/MediaInput.h"
#include "player/MpvCores.h"
#include "player/MpvPlayer.h"
#include "support/Fixtures.h"
#include "support/FrameNumbers.h"
#include "support/QtPrinters.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using testsupport::fixture;
using testsupport::frameNumberOf;
using testsupport::keepForInspection;
using testsupport::meanDifference;

MpvPlayer::Options silent()
{
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    return options;
}

std::unique_ptr<MpvPlayer> openPlayer(const std::string& path, int64_t num, int64_t den)
{
    MpvPlayer::Source source;
    source.path = path;
    source.frameRateNum = num;
    source.frameRateDen = den;
    return std::make_unique<MpvPlayer>(source, silent());
}

// Seeks and waits for the completion; false when it never comes.
bool seekAndWait(MpvPlayer& player, double seconds, double tolerance = 0)
{
    bool done = false;
    player.seek(seconds, tolerance, tolerance, [&done](bool) { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 5000);
}

// The n-th picture of a plain decode from the start, in display order.
QImage sequentialFrame(const std::string& path, int n)
{
    QImage last;
    media::decodeVideoFrames(path, 0, n + 1, [&last](const media::BgraFrame& frame) {
        last = QImage(frame.pixels, frame.width, frame.height, frame.bytesPerRow, QImage::Format_RGB32).copy();
    });
    return last;
}

TEST(MpvPlayer, ExactSeeksShowTheFrameOfASequentialDecode)
{
    struct Clip {
        const char* name;
        int64_t num;
        int64_t den;
        int gopFrames;
    };
    const Clip clips[] = {
        {"framenumbers.mp4", 25, 1, 25},
        {"framenumbers-ntsc.mp4", 30000, 1001, 30},
        {"framenumbers.ts", 25, 1, 25},
    };
    for (const Clip clip : clips) {
        const std::string path = fixture(clip.name);
        const double frame = double(clip.den) / double(clip.num);
        // The keyframes, as the probe lists them for the application's players.
        MpvPlayer::Source source{path, clip.num, clip.den, {}, {}};
        for (int k = 0; k * clip.gopFrames < 400; ++k)
            source.keyframes.push_back(k * clip.gopFrames * frame);
        auto player = std::make_unique<MpvPlayer>(source, silent());
        for (const int n : {1, 7, 24, 25, 49, 120, 137}) {
            // A time inside the frame's interval, not at its start.
            ASSERT_TRUE(seekAndWait(*player, (n + 0.6) * frame)) << clip.name << " frame " << n;
            const QImage shown = player->frame();
            const QImage expected = sequentialFrame(path, n);
            ASSERT_EQ(shown.size(), expected.size()) << clip.name;
            EXPECT_EQ(frameNumberOf(shown), n) << clip.name << "; see "
                                               << keepForInspection(shown, "mpv-seek").toStdString();
            const double difference = meanDifference(shown, expected);
            EXPECT_LT(difference, 4.0) << clip.name << " frame " << n << "; see "
                << keepForInspection(shown, "mpv-frame").toStdString() << " and "
                << keepForInspection(expected, "decoded-frame").toStdString();
            EXPECT_NEAR(*player->currentTime(), n * frame, 0.002) << clip.name;
        }
    }
}

TEST(MpvPlayer, ATolerantSeekLandsOnAKeyframeInItsWindow)
{
    MpvPlayer::Source source;
    source.path = fixture("framenumbers.mp4");
    source.frameRateNum = 25;
    source.frameRateDen = 1;
    source.keyframes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    MpvPlayer player(source, silent());
    ASSERT_TRUE(seekAndWait(player, 3.9, 0.2));
    EXPECT_EQ(frameNumberOf(player.frame()), 100);
    // No keyframe within the window: exact.
    ASSERT_TRUE(seekAndWait(player, 5.5, 0.2));
    EXPECT_EQ(frameNumberOf(player.frame()), 137);
    // Exact seeks onto a keyframe's frame (taken as a keyframe seek) and
    // either side of it.
    for (const int frame : {175, 174, 176, 200}) {
        ASSERT_TRUE(seekAndWait(player, (frame + 0.5) / 25.0));
        EXPECT_EQ(frameNumberOf(player.frame()), frame);
    }
}

TEST(MpvPlayer, RendersIntoTheBoxItIsGiven)
{
    auto player = openPlayer(fixture("framenumbers.mp4"), 25, 1);
    player->setRenderBox(QSize(200, 200));
    ASSERT_TRUE(seekAndWait(*player, 2.0));
    EXPECT_EQ(player->videoSize(), QSize(320, 240));
    EXPECT_EQ(player->frame().size(), QSize(200, 150));
    EXPECT_EQ(frameNumberOf(player->frame()), 50);
}

// Clips stored sideways, upside down or mirrored (a red block marks the
// stored top-left corner) show as our still frames show them, upright, in
// every box the preview renders into, narrower and wider than the picture:
// after the load, a step, and a pause after playing.
TEST(MpvPlayer, TurnedClipsShowUprightInEveryBox)
{
    const QSize narrow(100, 400);
    const QSize boxes[] = {{}, narrow, {640, 120}, {1, 300}};
    for (const char* name : {"turned90.mp4", "turned180.mp4", "turned270.mp4", "mirrored.mp4"}) {
        const std::string path = fixture(name);
        media::FrameGrabber stills(path);
        const QSize upright = stills.displaySize();
        ASSERT_TRUE(upright.isValid()) << name;
        auto player = openPlayer(path, 25, 1);
        // The picture shown is the still of the frame that starts at the
        // player's time.
        const auto difference = [&] {
            const std::optional<double> time = player->currentTime();
            return time ? meanDifference(player->frame(), stills.imageAt(*time + 0.02)) : 255.0;
        };
        const auto shows = [&](const std::string& when) {
            return ::testing::AssertionResult(difference() < 10) << name << " " << when << ": "
                << keepForInspection(player->frame(), "turned-shown").toStdString();
        };

        constexpr double frame = 1.0 / 25;
        ASSERT_TRUE(seekAndWait(*player, 12.5 * frame)) << name;
        for (const QSize box : boxes) {
            player->setRenderBox(box);
            EXPECT_EQ(player->videoSize(), upright) << name;
            const QSize fitted = box.isEmpty() ? upright : upright.scaled(box, Qt::KeepAspectRatio).expandedTo({1, 1});
            EXPECT_EQ(player->frame().size(), fitted) << name << " in " << box.width() << "x" << box.height();
            if (fitted.width() > 8 && fitted.height() > 8)
                EXPECT_TRUE(shows("at the load"));
        }
        player->setRenderBox(narrow);
        ASSERT_TRUE(seekAndWait(*player, 13.5 * frame)) << name;
        EXPECT_NEAR(*player->currentTime(), 13 * frame, 0.002) << name;
        EXPECT_TRUE(shows("after a step"));
        player->play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->currentTime().value_or(0) > 1.0; }, 5000)) << name;
        player->pause();
        EXPECT_TRUE(QTest::qWaitFor([&] { return difference() < 10; }, 3000)) << shows("paused after playing").message();
    }
}

// Clip after clip as the application switches them: every released
// player's core (its decoders, pictures and threads) is torn down, and only
// the spare made ahead for the next clip stays.
TEST(MpvPlayer, ReleasedPlayersLeaveOnlyTheSpareCore)
{
    qputenv("VELMORA_AUDIO_OUTPUT", "null");
    MpvPlayer::Source source{fixture("framenumbers.mp4"), 25, 1, {}};
    for (int clip = 0; clip < 4; ++clip) {
        std::shared_ptr<MpvPlayer> player = makeMpvPlayer(source, 1.0);
        ASSERT_TRUE(seekAndWait(*player, 1.0 + clip));
        ASSERT_FALSE(player->frame().isNull());
        player.reset();
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return mpvcores::liveCount() <= 1; }, 10'000)) << mpvcores::liveCount();
}

TEST(MpvPlayer, PlaysWithoutASoundDeviceAndHoldsAtTheEnd)
{
    auto player = openPlayer(fixture("ntsc.mp4"), 30000, 1001);
    ASSERT_TRUE(seekAndWait(*player, 2.5));
    int ticks = 0;
    double last = 0;
    player->addPeriodicTimeObserver(1.0 / 30, nullptr, [&](double seconds) {
        ++ticks;
        last = seconds;
    });
    player->play();
    EXPECT_EQ(player->rate(), 1.0);
    // At the end the player holds the last picture and reports the duration.
    ASSERT_TRUE(QTest::qWaitFor([&] { return last >= 3.0 - 1e-6; }, 5000)) << last;
    EXPECT_NEAR(last, 3.003, 0.01);
    EXPECT_GT(ticks, 5);
    player->pause();
    EXPECT_EQ(player->rate(), 0.0);
}

TEST(MpvPlayer, PlaysBackwards)
{
    auto player = openPlayer(fixture("framenumbers.mp4"), 25, 1);
    bool failed = false;
    player->setFailureHandler([&failed](Player::Failure, const QString&) { failed = true; });
    ASSERT_TRUE(seekAndWait(*player, 2.0));
    player->setRate(-1);
    EXPECT_EQ(player->rate(), -1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->currentTime().value_or(2.0) < 1.8; }, 4000));
    player->pause();
    const int shown = frameNumberOf(player->frame());
    EXPECT_LT(shown, 48);
    EXPECT_GT(shown, 0);
    EXPECT_FALSE(failed);
}

// Paused after playing backwards, the player still shows the frame each
// seek asks for: keyframes exactly and within a tolerance, a frame between
// keyframes, the last frame.
TEST(MpvPlayer, SeeksAfterPlayingBackwardsShowTheFrameAskedFor)
{
    MpvPlayer::Source source{fixture("framenumbers.mp4"), 25, 1, {}, {}};
    for (int second = 0; second < 12; ++second)
        source.keyframes.push_back(second);
    MpvPlayer player(source, silent());
    struct Case {
        double seconds;
        double tolerance;
        int frame;
    };
    const Case cases[] = {{0.0, 0, 0}, {3.92, 0.2, 100}, {1.88, 0, 47}, {4.0, 0, 100}, {12.0, 0, 299}};
    for (const Case c : cases) {
        ASSERT_TRUE(seekAndWait(player, 6.0));
        player.setRate(-1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime().value_or(6.0) < 5.5; }, 4000));
        player.pause();
        ASSERT_TRUE(seekAndWait(player, c.seconds, c.tolerance)) << c.seconds;
        EXPECT_EQ(frameNumberOf(player.frame()), c.frame)
            << "seek to " << c.seconds << "; see " << keepForInspection(player.frame(), "mpv-after-backwards").toStdString();
    }
}

TEST(MpvPlayer, FailuresAreReported)
{
    struct Case {
        std::string path;
        Player::Failure failure;
    };
    const std::filesystem::path folder = testsupport::freshFolder("not-a-movie");
    const Case cases[] = {
        {folder.string(), Player::Failure::open},
        {(folder / "missing.mp4").string(), Player::Failure::open},
        {fixture("damaged.mp4"), Player::Failure::decode},
    };
    for (const Case& c : cases) {
        auto player = openPlayer(c.path, 30000, 1001);
        std::optional<Player::Failure> reported;
        int reports = 0;
        player->setFailureHandler([&](Player::Failure failure, const QString&) {
            reported = failure;
            ++reports;
        });
        player->seek(0.5, 0, 0);
        player->play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reported.has_value(); }, 5000)) << c.path;
        EXPECT_EQ(*reported, c.failure) << c.path;
        EXPECT_EQ(player->rate(), 0.0);
        // A completion asked of a failed player still comes, as interrupted.
        std::optional<bool> finished;
        player->seek(1.0, 0, 0, [&finished](bool ok) { finished = ok; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 2000));
        EXPECT_FALSE(*finished);
        QTest::qWait(100);
        EXPECT_EQ(reports, 1);
    }
}

} // namespace

namespace {

// Counts a seek's completions; `ended` once there is at least one.
struct Completion {
    int calls = 0;
    std::optional<bool> finished;
    std::function<void(bool)> callback()
    {
        return [this](bool ok) {
            ++calls;
            finished = ok;
        };
    }
};

} // namespace

// However a player goes while a seek waits (unloaded or destroyed before its
// movie has loaded, failed before loading, failed and destroyed on the same
// turn), the seek's completion comes, once, as interrupted.
TEST(MpvPlayer, EverySeekEndsExactlyOnce)
{
    struct Case {
        const char* name;
        std::string path;
        std::function<void(std::unique_ptr<MpvPlayer>&)> after; // right after the seek, same turn
    };
    const Case cases[] = {
        {"unloaded while loading", fixture("framenumbers.mp4"), [](auto& p) { p->unload(); }},
        {"destroyed while loading", fixture("framenumbers.mp4"), [](auto& p) { p.reset(); }},
        {"nothing to play in it", fixture("subtitles.mp4"), [](auto&) {}},
        {"failed at open, destroyed", (testsupport::freshFolder("gone") / "missing.mp4").string(), [](auto& p) { p.reset(); }},
    };
    for (const Case& c : cases) {
        auto player = openPlayer(c.path, 25, 1);
        Completion replaced;
        Completion last;
        player->seek(1.0, 0, 0, replaced.callback());
        player->seek(2.0, 0, 0, last.callback());
        c.after(player);
        ASSERT_TRUE(QTest::qWaitFor([&] { return last.finished.has_value(); }, 5000)) << c.name;
        EXPECT_FALSE(*last.finished) << c.name;
        QTest::qWait(150);
        EXPECT_EQ(replaced.calls, 1) << c.name;
        EXPECT_EQ(last.calls, 1) << c.name;
        EXPECT_FALSE(*replaced.finished) << c.name;
        // A seek asked of a player that has gone that way ends too.
        if (player) {
            Completion later;
            player->seek(3.0, 0, 0, later.callback());
            player.reset();
            ASSERT_TRUE(QTest::qWaitFor([&] { return later.calls == 1; }, 2000)) << c.name;
        }
    }
}

namespace {

// restart.ts: 2 s of the test pattern, then 3 s of plain red whose clock
// starts again from the first part's start. mpv's own clock repeats there;
// the player's time is the carried-on time that the film strip and the
// export use, playing across the restart and after a seek into either part.
TEST(MpvPlayer, TimeRunsOnAcrossAClockRestart)
{
    const std::string path = fixture("restart.ts");
    {
        // The probe's scan (run by every import) is what tells the player.
        media::OpenResult opened = media::openInput(path);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(media::clockRestarts(opened.context.get()));
    }
    const auto isRed = [](const QImage& image) {
        const QRgb middle = image.pixel(image.width() / 2, image.height() / 2);
        return qRed(middle) > 200 && qGreen(middle) < 60 && qBlue(middle) < 60;
    };
    auto player = openPlayer(path, 25, 1);
    EXPECT_FALSE(player->showsPausedFrames());

    // Into the red part (about 1 s on mpv's clock, where the pattern is too):
    // the player lands on a keyframe of that part at or before the target.
    ASSERT_TRUE(seekAndWait(*player, 3.0));
    EXPECT_TRUE(isRed(player->frame())) << keepForInspection(player->frame(), "restart-seek").toStdString();
    ASSERT_TRUE(player->currentTime());
    EXPECT_GT(*player->currentTime(), 2.0);
    EXPECT_LE(*player->currentTime(), 3.0 + 1e-3);

    // Back into the pattern, then played on across the restart.
    ASSERT_TRUE(seekAndWait(*player, 1.5));
    EXPECT_FALSE(isRed(player->frame()));
    ASSERT_TRUE(player->currentTime());
    EXPECT_GT(*player->currentTime(), 1.0);
    EXPECT_LE(*player->currentTime(), 1.5 + 1e-3);
    std::vector<double> ticks;
    player->addPeriodicTimeObserver(1.0 / 30, nullptr, [&ticks](double seconds) { ticks.push_back(seconds); });
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isRed(player->frame()) && !ticks.empty() && ticks.back() > 2.5; }, 6000))
        << (ticks.empty() ? -1.0 : ticks.back());
    player->pause();
    for (size_t i = 1; i < ticks.size(); ++i)
        ASSERT_GE(ticks[i], ticks[i - 1] - 1e-6) << "tick " << i;
    // Paused, the time is the picture shown, which on a busy machine may lag
    // the last tick; it lies past the restart (the red part starts at 2.1 s).
    ASSERT_TRUE(player->currentTime());
    EXPECT_GT(*player->currentTime(), 2.1 + 1e-3);
    EXPECT_TRUE(isRed(player->frame()));

    // At the end the time is the carried-on end (5.1 s: the red part starts
    // at 2.1 s), not mpv's duration, which spans one part (3 s): the model's
    // playback stops there.
    ASSERT_TRUE(seekAndWait(*player, 4.5));
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.back() > 4.9; }, 4000)) << ticks.back();
    QTest::qWait(200);
    EXPECT_NEAR(ticks.back(), 5.1, 0.05);
}

} // namespace
