// Playback through the model with the real player, offscreen and silent.
#include "ModelTestSupport.h"

#include "player/MpvPlayer.h"
#include "store/Loc.h"
#include "support/Fixtures.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace modeltest;

namespace {

// Each test gets a fresh model whose player factory builds a real MpvPlayer, so play, pause and
// end of clip take their true course on the running event loop. load fills the model, togglePlay
// starts it, and waitUntilStopped turns the loop until the model reports a stop.
class RealPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The playhead lives in a store shared by the whole process, so without this reset a
        // position left by an earlier test would carry into this one.
        PlayheadStore::shared().setValue(0);
        state = std::make_unique<AppState>(Scheduler::main());
        // The factory has to be in place before the first togglePlay. The frame rate is handed on
        // as numerator and denominator, so an NTSC rate is not rounded, and the null audio output
        // keeps the run silent.
        state->makePlayer = [](const SourceItem& item, double volume) -> std::shared_ptr<Player> {
            MpvPlayer::Source source;
            source.path = item.url().toStdString();
            source.frameRateNum = item.frameRate().num;
            source.frameRateDen = item.frameRate().den;
            source.keyframes = item.info().syncSamples;
            MpvPlayer::Options options;
            options.audioOutput = QStringLiteral("null");
            options.volume = volume;
            return std::make_shared<MpvPlayer>(source, options);
        };
    }

    // Probes the fixture and makes it the current source.
    SourceItem load(const std::string& name)
    {
        const QString path = QString::fromStdString(testsupport::fixture(name));
        const QList<AppState::ProbedFile> probed = AppState::probeFiles({path});
        EXPECT_EQ(probed.size(), 1);
        // value(0) gives a default entry when the probe returned nothing, so a failed probe shows
        // up as the failed expectation above and not as an access outside the list.
        SourceItem item(probed.value(0).path, probed.value(0).info);
        state->setSources({item});
        state->select(item.id(), false, false, {});
        return item;
    }

    // Runs the event loop until the model stops playing. Unlike QTest's
    // waits, which sleep between turns, the loop serves timers on time.
    bool waitUntilStopped(int timeoutMs)
    {
        QEventLoop loop;
        QTimer poll;
        // The flag is polled every 5 ms, so a stop is noticed at the next tick after it happens.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!state->isPlaying())
                loop.quit();
        });
        poll.start(5);
        // With the loop as its context, this timeout is dropped if playback stops first and the
        // loop goes out of scope.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        // The flag is read again because the loop ends on a timeout as well as on a stop.
        return !state->isPlaying();
    }

    std::unique_ptr<AppState> state;
};

TEST_F(RealPlayback, WholeClipPlaysToTheEndThirtyTimesASecond)
{
    const SourceItem item = load("ntsc.mp4");
    state->setPlayModeField(AppState::PlayMode::whole);
    // When the playhead moves, from the first move to the last.
    std::vector<double> moves;
    QElapsedTimer clock;
    clock.start();
    // Connected before togglePlay so that the first move is timed too.
    QObject::connect(&PlayheadStore::shared(), &PlayheadStore::valueWillChange, state.get(),
        [&] { moves.push_back(clock.nsecsElapsed() / 1e9); });
    state->togglePlay();
    ASSERT_TRUE(state->isPlaying());
    ASSERT_TRUE(waitUntilStopped(8000));
    EXPECT_NEAR(state->playhead(), item.duration(), 1e-6);
    ASSERT_GT(moves.size(), 2u);
    const double seconds = moves.back() - moves.front();
    EXPECT_GT(seconds, 2.5);
    // A run of n moves spans n - 1 intervals: 91 moves over 3 s make 30 a second.
    const double perSecond = double(moves.size() - 1) / seconds;
    const auto* player = dynamic_cast<const MpvPlayer*>(state->player.get());
    ASSERT_TRUE(player);
    EXPECT_GT(perSecond, 20) << moves.size() << " moves in " << seconds << " s; " << player->droppedFrames()
                             << " frames dropped";
    EXPECT_LT(perSecond, 35) << moves.size() << " moves in " << seconds << " s";
}

TEST_F(RealPlayback, SegmentPlaybackStopsAtItsOut)
{
    SourceItem item = load("h264_aac.mp4");
    state->updateSources([](QList<SourceItem>& list) { list[0].segments = segments({{1.0, 2.0}}); });
    state->setPlayModeField(AppState::PlayMode::segment);
    state->togglePlay();
    // The playhead started at 0, outside the segment, so starting playback must first bring it to
    // the In at 1.0.
    EXPECT_EQ(state->playhead(), 1.0);
    ASSERT_TRUE(waitUntilStopped(5000));
    EXPECT_EQ(state->playhead(), 2.0);
    // The player shows Out and stays there.
    QTest::qWait(200);
    // The player's own clock is allowed 0.021 s of difference, while the model's playhead must be
    // exactly on the Out.
    EXPECT_NEAR(*state->player->currentTime(), 2.0, 0.021);
    EXPECT_EQ(state->playhead(), 2.0);
}

TEST_F(RealPlayback, AnUnplayableClipPausesWithAStatus)
{
    load("damaged.mp4");
    state->setPlayModeField(AppState::PlayMode::whole);
    state->togglePlay();
    const QString failed = L(QStringLiteral("无法播放此素材，已暂停"));
    // The failure is reported only once the player has tried the file, so the test turns the event
    // loop until the status appears or 5 s pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->status() == failed; }, 5000)) << state->status().toStdString();
    EXPECT_FALSE(state->isPlaying());
    // Playing again does not pretend to play.
    state->togglePlay();
    EXPECT_FALSE(state->isPlaying());
}

} // namespace
