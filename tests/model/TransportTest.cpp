/*
 * Exercises the playback commands of AppState: shuttle, frame steps, keyframe and segment jumps,
 * volume, scrubbing and edge drags. The model builds its player through the makePlayer hook, which
 * hands out a fake that records rates, seeks and pending completions. Tests call a command, then
 * feed the fake a time, a failure or a late completion, or advance the scheduler, and compare the
 * model with what the fake received. A clip has to be added before a command can have an effect.
 */
#include "ModelTestSupport.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "support/FakePlayer.h"

using namespace modeltest;
using testsupport::FakePlayer;

namespace {

// The fake is created when the model first asks for a player, so fake is null until a command such
// as shuttle(), play() or ensurePlayer() has run.
class Transport : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The fixture and the model share the fake. A later call replaces the fixture's pointer,
        // so fake refers to the newest player.
        state->makePlayer = [this](const SourceItem&, double) {
            fake = std::make_shared<FakePlayer>();
            return fake;
        };
    }

    // One clip, current, with the segments and keyframes given.
    void clip(double duration, std::initializer_list<std::pair<double, double>> ranges, int64_t active = 0,
              int64_t num = 25, int64_t den = 1, std::vector<double> keyframes = {0.0})
    {
        // Segments and the active index are set before the item is added, so the model receives a
        // finished source. The default rate of 25/1 makes one frame 0.04 s.
        SourceItem item("/clips/a.mp4", makeInfo(duration, num, den, std::move(keyframes)));
        item.segments = segments(ranges);
        item.activeIndex = active;
        add({item});
    }

    // Reads the first source, which is the current one here because each clip is added to an empty
    // list. The reference should not be kept across edits of the list.
    const SourceItem& current() const { return state->sources().front(); }

    std::shared_ptr<FakePlayer> fake;
};

// Each press in the same direction doubles the rate up to 4. A press the other way does not slow
// down step by step: it starts at -1.
TEST_F(Transport, ShuttleDoublesUpToFourAndReversesFromThePlayhead)
{
    clip(30, {{0, 30}});
    std::vector<double> rates;
    QStringList statuses;
    for (int press = 0; press < 4; ++press) {
        state->shuttle(1);
        rates.push_back(fake->rate());
        statuses << state->status();
    }
    EXPECT_EQ(rates, (std::vector<double>{1, 2, 4, 4}));
    EXPECT_EQ(statuses[0], L(QStringLiteral("播放")));
    EXPECT_EQ(statuses[1], L(QStringLiteral("播放")) + QStringLiteral(" 2×"));
    EXPECT_EQ(statuses[3], L(QStringLiteral("播放")) + QStringLiteral(" 4×"));
    EXPECT_TRUE(state->isPlaying());
    // Four presses leave a single time observer, so changing speed must not register another.
    EXPECT_EQ(fake->observerCount(), 1u);

    // Moves playback to 12 so that the reverse start has a position to seek to. That seek is
    // exact, with no tolerance before it.
    fake->tick(12.0);
    state->shuttle(-1);
    EXPECT_EQ(fake->rate(), -1);
    EXPECT_EQ(state->status(), L(QStringLiteral("倒放")));
    ASSERT_FALSE(fake->seeks.empty());
    EXPECT_DOUBLE_EQ(fake->seeks.back().seconds, 12.0);
    EXPECT_EQ(fake->seeks.back().toleranceBefore, 0);
}

TEST_F(Transport, ShuttleOnAFailedPlayerRefusesAsPlayDoes)
{
    clip(30, {{0, 30}});
    state->shuttle(1);
    fake->fail(Player::Failure::decode);
    ASSERT_FALSE(state->isPlaying());
    for (const int direction : {1, -1}) {
        // Clears the message left by the failure itself, so the text checked below must come from
        // shuttle().
        state->setStatus(QString());
        state->shuttle(direction);
        EXPECT_FALSE(state->isPlaying()) << direction;
        EXPECT_EQ(fake->rate(), 0.0) << direction;
        EXPECT_EQ(state->status(), L(QStringLiteral("无法播放此素材，已暂停"))) << direction;
    }
}

// Forward play that begins at the Out point would end at once, so it wraps to In, and reverse play
// from In wraps to Out. At 60 fps, 20 - 1/60 is 0.0167 s before Out and wraps to 10; 15 is left
// where it is.
TEST_F(Transport, ShuttleNearTheEndOfItsSegmentStartsFromTheOtherEnd)
{
    struct Case {
        int direction;
        double head;
        double expected;
    };
    // 60 fps: one frame before Out is within 0.02 s of it.
    const Case cases[] = {{1, 20 - 1.0 / 60, 10}, {1, 15, 15}, {-1, 10 + 1.0 / 60, 20}, {-1, 15, 15}};
    for (const Case& c : cases) {
        // Running the setup again gives each case a fresh model; otherwise clip() would add a
        // second source to the same list.
        SetUp();
        clip(30, {{10, 20}}, 0, 60);
        state->setPlayhead(c.head);
        state->shuttle(c.direction);
        EXPECT_NEAR(state->playhead(), c.expected, 1e-9) << c.direction << " from " << c.head;
        EXPECT_EQ(state->playStart, 10);
        EXPECT_EQ(state->playEnd, 20);
    }
}

// play() leaves completions waiting in the fake. When they arrive after the direction has changed,
// they must not set the rate back to forward.
TEST_F(Transport, ShuttleInTheOtherDirectionWhileStartingIsNotUndoneByTheStart)
{
    clip(30, {{0, 30}});
    state->setPlayhead(5);
    state->play();
    state->shuttle(-1);
    for (auto& completion : fake->pendingCompletions)
        if (completion)
            completion(true);
    // Gives delayed parts of the abandoned start time to run as well before the rate is checked.
    scheduler.advance(1.0);
    EXPECT_EQ(fake->rate(), -1);
}

// Each step moves the playhead at once, but seeks are spaced out so that key repeat doesn't flood
// the player. At 30 steps a second the next seek comes 8 steps later, about 0.267 s; 7 steps,
// 0.233 s, is too soon.
TEST_F(Transport, HeldArrowSeeksFourTimesAndOnceAfterTheLastStep)
{
    clip(30, {{0, 30}}, 0, 30);
    state->ensurePlayer();
    std::vector<int> seekedAtStep;
    for (int step = 1; step <= 30; ++step) {
        const size_t before = fake->seeks.size();
        state->stepFrames(1);
        if (fake->seeks.size() > before)
            seekedAtStep.push_back(step);
        scheduler.advance(1.0 / 30);
    }
    EXPECT_EQ(seekedAtStep, (std::vector<int>{1, 9, 17, 25}));
    const size_t beforeTrailing = fake->seeks.size();
    // The last seek was at step 25, so one more is needed to show frame 30, at 1.0 s. It is exact,
    // with zero tolerance.
    scheduler.advance(0.2);
    ASSERT_EQ(fake->seeks.size(), beforeTrailing + 1);
    EXPECT_NEAR(fake->seeks.back().seconds, 1.0, 1e-9);
    EXPECT_EQ(fake->seeks.back().toleranceAfter, 0);
    EXPECT_NEAR(state->playhead(), 1.0, 1e-9);
}

TEST_F(Transport, StepsStayInsideTheClipAndPausePlayback)
{
    clip(2, {{0, 2}});
    state->stepFrames(-1);
    EXPECT_EQ(state->playhead(), 0);
    // One frame before the end of the 2-second clip, so a step of five frames has to be cut short
    // at 2.0.
    state->setPlayhead(1.96);
    state->stepFrames(5);
    EXPECT_NEAR(state->playhead(), 2.0, 1e-9);

    state->play();
    state->stepFrames(-1);
    EXPECT_FALSE(state->isPlaying());
}

// At 0.04 s a frame, ten frames back from 0.2 would be -0.2 and stops at 0. Thirty frames forward
// give 1.2 s, shown as one second and five frames.
TEST_F(Transport, NudgeMovesByFramesInSecondsAndShowsTheTimecode)
{
    clip(10, {{0, 10}});
    state->setPlayhead(0.2);
    state->nudgeFrames(-10);
    EXPECT_EQ(state->playhead(), 0);
    state->nudgeFrames(30);
    EXPECT_NEAR(state->playhead(), 1.2, 1e-9);
    EXPECT_EQ(state->status(), QStringLiteral("00:00:01:05"));
}

TEST_F(Transport, KeyframeJumpsStopAtTheEnds)
{
    clip(6, {{0, 6}}, 0, 25, 1, {0, 2, 4});
    struct Case {
        double from;
        int direction;
        double to;
    };
    // A playhead within a small distance of a keyframe counts as being on it: from 1.9995 the
    // forward jump goes to 4, not to 2. From 2.5, between keyframes, a backward jump lands on 2.
    const Case cases[] = {{2, 1, 4}, {2, -1, 0}, {4, 1, 4}, {0, -1, 0}, {2.5, -1, 2}, {1.9995, 1, 4}};
    for (const Case& c : cases) {
        state->setPlayhead(c.from);
        state->jumpToKeyframe(c.direction);
        EXPECT_EQ(state->playhead(), c.to) << c.from << " " << c.direction;
    }
    EXPECT_EQ(state->status(), QStringLiteral("跳到关键帧 · 00:00:04:00"));
}

TEST_F(Transport, InPointSnapsToTheNearestKeyframeAndSaysSo)
{
    clip(20, {{0, 20}}, 0, 25, 1, {0, 12, 13});
    // 12 is 0.34 s away and 13 is 0.66 s away, so 12 wins. The status adds the snapping note when
    // the point was moved; setting exactly 12.0 leaves it out.
    state->setInPoint(12.34);
    EXPECT_EQ(current().segments[0].inPoint, 12.0);
    EXPECT_EQ(state->status(), QStringLiteral("入点 00:00:12:00") + L(QStringLiteral("（已吸附关键帧）")));
    state->setInPoint(12.0);
    EXPECT_EQ(state->status(), QStringLiteral("入点 00:00:12:00"));
}

TEST_F(Transport, SegmentJumpWrapsAndNeedsTwoSegments)
{
    // The last of three segments is active, so a step forward wraps to the first and a step back
    // returns to the last. The playhead goes to the In point of the segment reached.
    clip(30, {{0, 5}, {10, 15}, {20, 25}}, 2);
    state->jumpSegment(1);
    EXPECT_EQ(current().activeIndex, 0);
    EXPECT_EQ(state->playhead(), 0);
    EXPECT_EQ(state->status(), QStringLiteral("第 1 / 3 段"));
    state->jumpSegment(-1);
    EXPECT_EQ(current().activeIndex, 2);
    EXPECT_EQ(state->playhead(), 20);

    SetUp();
    clip(30, {{0, 30}});
    state->setStatus(QStringLiteral("before"));
    state->jumpSegment(1);
    EXPECT_EQ(state->status(), QStringLiteral("before"));
}

// The second segment is active, so the target is its In point at 10, not the start of the clip.
TEST_F(Transport, StopToInPausesAndGoesToTheActiveIn)
{
    clip(30, {{0, 5}, {10, 15}}, 1);
    state->setPlayhead(12);
    state->play();
    state->stopToIn();
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(state->playhead(), 10);
    EXPECT_EQ(state->status(), L(QStringLiteral("回到入点")));
}

// The stored volume is limited to 0 to 1 and kept apart from what the player gets. 0.0005 is
// stored as it is, yet counts as muted and sends 0 to the player.
TEST_F(Transport, VolumeMutesBelowAThousandthAndMuteKeepsTheVolume)
{
    clip(30, {{0, 30}});
    state->ensurePlayer();
    struct Case {
        double set;
        double volume;
        bool muted;
        double playerVolume;
    };
    const Case cases[] = {{0.0005, 0.0005, true, 0}, {1.5, 1, false, 1}, {-2, 0, true, 0}, {0.4, 0.4, false, 0.4}};
    for (const Case& c : cases) {
        state->setVolume(c.set);
        EXPECT_EQ(state->volume(), c.volume) << c.set;
        EXPECT_EQ(state->isMuted(), c.muted) << c.set;
        EXPECT_EQ(fake->volume, c.playerVolume) << c.set;
    }
    // Muting sends 0 to the player without touching the stored 0.4, which is how the second toggle
    // can bring it back.
    state->toggleMute();
    EXPECT_TRUE(state->isMuted());
    EXPECT_EQ(fake->volume, 0);
    state->toggleMute();
    EXPECT_EQ(fake->volume, 0.4);
}

TEST_F(Transport, FullScreenGoesThroughTheApplicationsCallback)
{
    int calls = 0;
    // No callback is set yet, so this call must do nothing.
    state->toggleFullScreen();
    state->fullScreenToggle = [&calls] { ++calls; };
    state->toggleFullScreen();
    EXPECT_EQ(calls, 1);
}

// Scrubbing stops playback first, then moves the playhead within the clip: 20 becomes 10 and -1
// becomes 0.
TEST_F(Transport, ScrubPausesSwitchesToFastSeeksAndClamps)
{
    clip(10, {{0, 10}});
    state->play();
    state->scrub(20);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_TRUE(state->scrubFast);
    EXPECT_EQ(state->playhead(), 10);
    state->scrub(-1);
    EXPECT_EQ(state->playhead(), 0);
}

// The drag pauses playback and publishes its value in either case; the preference decides whether
// the playhead and fast seeking go along.
TEST_F(Transport, HandleDragMovesThePlayheadOnlyWhenItFollows)
{
    for (const bool follows : {true, false}) {
        SetUp();
        PrefsStore::shared().update([follows](Prefs& prefs) { prefs.playheadFollowsHandle = follows; });
        clip(30, {{5, 20}});
        state->setPlayhead(15);
        state->play();
        state->dragEdgeAndFollow(0, true, 8.0, 0, 0);
        EXPECT_FALSE(state->isPlaying());
        ASSERT_TRUE(EdgeDragStore::shared().drag().has_value());
        EXPECT_EQ(EdgeDragStore::shared().drag()->value, 8.0);
        EXPECT_EQ(state->lastEdgeDragTime, 8.0);
        EXPECT_EQ(state->playhead(), follows ? 8.0 : 15.0) << follows;
        EXPECT_EQ(state->scrubFast, follows);
        // The scrub entry of the timeline's In and Out callbacks.
        state->scrubIfFollowing(3);
        EXPECT_EQ(state->playhead(), follows ? 3.0 : 15.0);
    }
    // The preferences store is shared, so the setting is put back to true for whatever runs next
    // in the same process.
    PrefsStore::shared().update([](Prefs& prefs) { prefs.playheadFollowsHandle = true; });
}

// Without a source each command must return before it reports anything or asks for a player, which
// is why fake is still null at the end.
TEST_F(Transport, CommandsWithoutASourceLeaveTheStatusAlone)
{
    state->setStatus(QStringLiteral("before"));
    state->shuttle(1);
    state->stepFrames(1);
    state->nudgeFrames(1);
    state->jumpToKeyframe(1);
    state->stopToIn();
    state->jumpSegment(1);
    state->scrub(3);
    state->saveFrameAsPNG();
    EXPECT_EQ(state->status(), QStringLiteral("before"));
    EXPECT_FALSE(fake);
}

} // namespace
