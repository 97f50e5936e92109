#include "ModelTestSupport.h"

#include "store/Loc.h"
#include "support/FakePlayer.h"

using namespace modeltest;
using testsupport::FakePlayer;

namespace {

using Mode = AppState::PlayMode;

class Playback : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        state->makePlayer = [this](const SourceItem&, double) {
            ++made;
            fake = std::make_shared<FakePlayer>();
            return fake;
        };
    }

    // One clip at 25 fps, current, with the segments given.
    void clip(double duration, std::initializer_list<std::pair<double, double>> ranges, int64_t active = 0)
    {
        SourceItem item = makeItem("a.mp4", duration);
        item.segments = segments(ranges);
        item.activeIndex = active;
        add({item});
    }

    // Completes every seek the player was asked for, as the player would.
    void completeSeeks()
    {
        auto completions = std::move(fake->pendingCompletions);
        fake->pendingCompletions.clear();
        for (auto& completion : completions)
            if (completion)
                completion(true);
        scheduler.runDue();
    }

    std::shared_ptr<FakePlayer> fake;
    int made = 0;
};

TEST_F(Playback, RequestsDuringATolerantSeekCollapseIntoOneFollowUp)
{
    clip(30, {{0, 30}});
    state->requestSeek(5.0);
    ASSERT_TRUE(fake);
    ASSERT_EQ(fake->seeks.size(), 1u);
    EXPECT_TRUE(state->seeking);

    state->requestSeek(1.0);
    state->requestSeek(2.0);
    state->requestSeek(3.0);
    EXPECT_EQ(fake->seeks.size(), 1u);
    EXPECT_EQ(state->pendingSeek, 3.0);

    completeSeeks();
    ASSERT_EQ(fake->seeks.size(), 2u);
    EXPECT_EQ(fake->seeks[1].seconds, 3.0);
    completeSeeks();
    EXPECT_EQ(fake->seeks.size(), 2u);
    EXPECT_FALSE(state->seeking);
    EXPECT_EQ(made, 1);
}

TEST_F(Playback, AToleratedSeekThatLandsBesideThePlayheadIsFollowedByAnExactOne)
{
    clip(30, {{0, 30}});
    struct Case {
        double landed; // where the player came to rest
        size_t seeks;  // seeks sent in all
    };
    // 5.0 is frame 125; a keyframe 0.16 s later is frame 129.
    for (const Case c : {Case{5.16, 2}, Case{5.0, 1}, Case{5.02, 1}}) {
        state->releasePlayer();
        state->requestSeek(5.0);
        ASSERT_EQ(fake->seeks.size(), 1u);
        ASSERT_GT(fake->seeks[0].toleranceBefore, 0);
        fake->time = c.landed;
        auto completions = std::move(fake->pendingCompletions);
        fake->pendingCompletions.clear();
        completions[0](true);
        scheduler.runDue();
        ASSERT_EQ(fake->seeks.size(), c.seeks) << c.landed;
        EXPECT_EQ(fake->seeks.back().seconds, 5.0);
        EXPECT_EQ(fake->seeks.back().toleranceBefore, c.seeks == 2 ? 0.0 : 0.2);
        completeSeeks();
        EXPECT_EQ(fake->seeks.size(), c.seeks) << "the exact seek rests";
        EXPECT_FALSE(state->seeking);
    }

    // A fast scrub ends on an exact seek to its last target.
    state->scrub(12.0);
    state->requestSeek(12.0); // as the preview asks for every playhead change
    ASSERT_GT(fake->seeks.back().toleranceBefore, 0);
    state->endFastScrub();
    EXPECT_EQ(fake->seeks.back().seconds, 12.0);
    EXPECT_EQ(fake->seeks.back().toleranceBefore, 0.0);
    EXPECT_TRUE(state->seeking);
}

// A scrub that is not ended by a drag's end (a ruler click) and comes to
// rest after a tolerant seek is followed by an exact seek to its target;
// a scrub that moves on, or playback, takes its place.
TEST_F(Playback, AFastScrubAtRestEndsOnAnExactSeek)
{
    clip(30, {{0, 30}});
    const auto scrubTo = [this](double t) {
        state->scrub(t);
        state->requestSeek(t); // as the preview asks for every playhead change
    };
    scrubTo(6.0);
    ASSERT_GT(fake->seeks.back().toleranceBefore, 0);
    scheduler.advance(0.05);
    scrubTo(9.0);
    scheduler.advance(0.05);
    scrubTo(12.0);
    const size_t sent = fake->seeks.size();
    scheduler.advance(0.1);
    EXPECT_EQ(fake->seeks.size(), sent) << "the scrub has not rested yet";
    scheduler.advance(0.1);
    ASSERT_EQ(fake->seeks.size(), sent + 1);
    EXPECT_EQ(fake->seeks.back().seconds, 12.0);
    EXPECT_EQ(fake->seeks.back().toleranceBefore, 0.0);
    scheduler.advance(1.0);
    EXPECT_EQ(fake->seeks.size(), sent + 1) << "one exact seek";

    // Playback starting meanwhile: nothing follows.
    scrubTo(3.0);
    ASSERT_GT(fake->seeks.back().toleranceBefore, 0);
    state->startPlayback(Mode::whole);
    const size_t playing = fake->seeks.size();
    scheduler.advance(1.0);
    EXPECT_EQ(fake->seeks.size(), playing);
}

// Each way a player goes while its seek is in flight: the seek state is
// free for the next player, and a late completion of the old one changes
// nothing.
TEST_F(Playback, ReleasingAPlayerEndsItsSeeks)
{
    const QList<QUuid> ids = add({makeItem("a.mp4", 30), makeItem("b.mp4", 30)});
    const QUuid first = ids[0];
    const QUuid second = ids[1];
    struct Case {
        const char* name;
        std::function<void()> release;
    };
    const Case cases[] = {
        {"release", [this] { state->releasePlayer(); }},
        {"switch clip", [this, second] { state->select(second, false, false, {}); }},
        {"failure, then switch", [this, first] {
             fake->fail(Player::Failure::decode);
             state->select(first, false, false, {});
         }},
    };
    for (const Case& c : cases) {
        state->setPlayhead(4.0);
        state->requestSeek(7.0);
        state->requestSeek(8.0);
        ASSERT_TRUE(state->seeking) << c.name;
        const std::shared_ptr<FakePlayer> old = fake;
        c.release();
        scheduler.runDue();
        EXPECT_FALSE(state->seeking) << c.name;
        EXPECT_FALSE(state->pendingSeek) << c.name;
        EXPECT_TRUE(old->pendingCompletions.empty()) << c.name << ": every seek ended";

        state->requestSeek(2.0);
        ASSERT_NE(fake, old) << c.name;
        ASSERT_EQ(fake->seeks.size(), 1u) << c.name;
        EXPECT_EQ(fake->seeks[0].seconds, 2.0);
        EXPECT_TRUE(state->seeking);
        // The old player's completion, late: the new seek still holds.
        state->requestSeek(3.0);
        scheduler.runDue();
        EXPECT_TRUE(state->seeking) << c.name;
        EXPECT_EQ(fake->seeks.size(), 1u) << c.name;
        completeSeeks();
        completeSeeks();
        EXPECT_FALSE(state->seeking) << c.name;
        EXPECT_EQ(fake->seeks[1].seconds, 3.0) << c.name;
    }
}

TEST_F(Playback, ToleranceFollowsTheJumpAndTheScrub)
{
    clip(30, {{0, 30}});
    struct Case {
        bool scrub;
        double target;
        double tolerance;
    };
    // The last target starts at -1 (as after a playback start), so the first
    // seek is a far jump.
    const Case cases[] = {
        {false, 4.0, 0.2}, {false, 4.2, 0.0}, {false, 4.6, 0.2},
        {true, 10.0, 0.3}, {true, 10.3, 0.0}, {true, 9.0, 0.3},
    };
    for (const Case& c : cases) {
        state->scrubFast = c.scrub;
        state->requestSeek(c.target);
        ASSERT_FALSE(fake->seeks.empty());
        EXPECT_EQ(fake->seeks.back().seconds, c.target);
        EXPECT_DOUBLE_EQ(fake->seeks.back().toleranceBefore, c.tolerance) << c.target;
        EXPECT_DOUBLE_EQ(fake->seeks.back().toleranceAfter, c.tolerance) << c.target;
        completeSeeks();
    }
    // Fast seeks go out at once, with nothing to wait for.
    EXPECT_EQ(fake->seeks.size(), std::size(cases));
}

TEST_F(Playback, FirstSeekAfterAStartIsTolerant)
{
    clip(30, {{0, 30}});
    state->setPlayhead(5.0);
    state->startPlayback(Mode::whole);
    completeSeeks();
    ASSERT_TRUE(state->isPlaying());
    state->pause();
    state->requestSeek(5.04);
    EXPECT_DOUBLE_EQ(fake->seeks.back().toleranceBefore, 0.2);
}

TEST_F(Playback, SegmentStartRulesAtTwentyFiveFramesPerSecond)
{
    struct Case {
        double head;
        double startsAt;
    };
    for (const Case& c : {Case{9.84, 10.0}, Case{19.96, 10.0}, Case{9.96, 9.96}, Case{19.84, 19.84}}) {
        clip(30, {{10, 20}});
        state->setPlayhead(c.head);
        state->startPlayback(Mode::segment);
        EXPECT_NEAR(state->playhead(), c.startsAt, 1e-9) << c.head;
        ASSERT_FALSE(fake->seeks.empty());
        EXPECT_NEAR(fake->seeks.back().seconds, c.startsAt, 1e-9);
        EXPECT_EQ(fake->seeks.back().toleranceBefore, 0.0);
        state->clearSources();
    }
}

TEST_F(Playback, PlaybackStartsOnTheSeekOrTheFallbackWhicheverIsFirst)
{
    clip(30, {{0, 30}});
    state->startPlayback(Mode::whole);
    EXPECT_TRUE(state->isPlaying());
    EXPECT_TRUE(state->startingPlayback);
    EXPECT_EQ(fake->playCalls, 0);

    // The fallback wins: the player plays without the seek having ended.
    scheduler.advance(0.45);
    EXPECT_FALSE(state->startingPlayback);
    EXPECT_EQ(fake->playCalls, 1);
    EXPECT_EQ(fake->observerCount(), 1u);

    // The late completion changes nothing.
    completeSeeks();
    EXPECT_EQ(fake->playCalls, 1);
    EXPECT_EQ(fake->observerCount(), 1u);

    // A pause before the completion keeps a late completion from starting.
    state->pause();
    state->startPlayback(Mode::whole);
    state->pause();
    completeSeeks();
    scheduler.advance(1.0);
    EXPECT_EQ(fake->playCalls, 1);
    EXPECT_FALSE(state->isPlaying());
}

TEST_F(Playback, ATickAtTheEndStopsExactlyThere)
{
    clip(30, {{10, 20}});
    state->setPlayhead(12);
    state->startPlayback(Mode::segment);
    completeSeeks();
    ASSERT_EQ(fake->playCalls, 1);
    EXPECT_DOUBLE_EQ(fake->observerInterval, 1.0 / 30);

    fake->tick(15.0);
    EXPECT_TRUE(state->isPlaying());
    EXPECT_DOUBLE_EQ(state->playhead(), 15.0);

    fake->tick(20.0 - 0.004);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_DOUBLE_EQ(state->playhead(), 20.0);
    EXPECT_EQ(fake->seeks.back().seconds, 20.0);
    EXPECT_EQ(fake->seeks.back().toleranceBefore, 0.0);
    EXPECT_EQ(fake->observerCount(), 0u);

    // Backwards, the start is the bound.
    state->setPlayhead(15);
    state->startPlayback(Mode::segment);
    completeSeeks();
    fake->setRate(-1);
    fake->tick(10.004);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_DOUBLE_EQ(state->playhead(), 10.0);
}

TEST_F(Playback, WholeModeRewindsFromTheEndAndReportsSegments)
{
    clip(30, {{0, 10}, {10, 20}, {20, 30}}, 1);
    state->setPlayhead(29.9995);
    state->startPlayback(Mode::whole);
    EXPECT_EQ(state->playhead(), 0.0);
    EXPECT_EQ(state->playEnd, 30.0);

    state->pause();
    state->startPlayback(Mode::segment);
    EXPECT_EQ(state->status(), Lf(QStringLiteral("播放第 %d/%d 段"), 2, 3));
    EXPECT_EQ(state->playStart, 10.0);
    EXPECT_EQ(state->lastPlaySegment, (AppState::PlaySegment{state->currentItem()->id(), 1}));

    // Requests while playing wait, and the next start drops them.
    state->requestSeek(4.0);
    EXPECT_EQ(state->pendingSeek, 4.0);
    const size_t seeks = fake->seeks.size();
    state->startPlayback(Mode::segment);
    EXPECT_FALSE(state->pendingSeek);
    EXPECT_EQ(fake->seeks.size(), seeks + 1);
}

// "Playing segment 2 of 3" is true only while it plays: a pause or the
// segment's end replace it; a status set meanwhile by something else stays.
TEST_F(Playback, ThePlayingLineEndsWithThePlayback)
{
    clip(30, {{0, 10}, {10, 20}, {20, 30}}, 1);
    state->startPlayback(Mode::segment);
    completeSeeks();
    ASSERT_EQ(state->status(), Lf(QStringLiteral("播放第 %d/%d 段"), 2, 3));
    state->pause();
    EXPECT_EQ(state->status(), L(QStringLiteral("已暂停")));

    state->startPlayback(Mode::segment);
    completeSeeks();
    fake->tick(20.0);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(state->status(), L(QStringLiteral("已暂停")));

    state->startPlayback(Mode::segment);
    completeSeeks();
    state->setStatus(QStringLiteral("已保存 · autosave.velmora"));
    state->pause();
    EXPECT_EQ(state->status(), QStringLiteral("已保存 · autosave.velmora"));
}

TEST_F(Playback, SegmentChoiceWhenTheActiveIndexIsOutside)
{
    clip(30, {{0, 10}, {10, 20}, {20, 30}});
    SourceItem item = *state->currentItem();
    struct Case {
        int64_t active;
        double head;
        std::optional<AppState::PlaySegment> last;
        int64_t chosen;
    };
    const Case cases[] = {
        {2, 5.0, std::nullopt, 2},                    // the active index
        {7, 15.0, std::nullopt, 1},                   // the segment holding the playhead
        {7, 10.02, AppState::PlaySegment{item.id(), 2}, 2}, // too near an edge: the last played
        {7, 10.02, std::nullopt, 1},                  // nearest In
        {7, 15.0, AppState::PlaySegment{QUuid::createUuid(), 0}, 1},
    };
    for (const Case& c : cases) {
        item.activeIndex = c.active;
        state->setPlayhead(c.head);
        state->lastPlaySegment = c.last;
        EXPECT_EQ(state->playbackSegmentIndex(item), c.chosen) << c.active << " " << c.head;
    }
}

TEST_F(Playback, TogglePlayAndTheOtherMode)
{
    clip(30, {{5, 10}});
    state->setPlayModeField(Mode::segment);
    state->togglePlay();
    EXPECT_TRUE(state->isPlaying());
    EXPECT_EQ(state->playEnd, 10.0);
    state->togglePlay();
    EXPECT_FALSE(state->isPlaying());

    state->playOtherMode();
    EXPECT_TRUE(state->isPlaying());
    EXPECT_EQ(state->playEnd, 30.0);
    EXPECT_EQ(state->playMode(), Mode::segment);
}

TEST_F(Playback, NothingHappensWithoutASource)
{
    state->togglePlay();
    state->requestSeek(3);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(made, 0);
}

TEST_F(Playback, APlayerFailurePausesAndSaysSo)
{
    clip(30, {{0, 30}});
    state->startPlayback(Mode::whole);
    completeSeeks();
    ASSERT_TRUE(state->isPlaying());

    fake->fail(Player::Failure::reverse);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(state->status(), L(QStringLiteral("无法倒放此素材，已暂停")));
    // Forward play still works after a failed reverse.
    state->startPlayback(Mode::whole);
    EXPECT_TRUE(state->isPlaying());

    fake->fail(Player::Failure::decode);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(state->status(), L(QStringLiteral("无法播放此素材，已暂停")));
    // A broken movie does not pretend to play again.
    state->setStatus(QString());
    state->togglePlay();
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(state->status(), L(QStringLiteral("无法播放此素材，已暂停")));

    // A released player's late report is ignored, and the next player is fresh.
    const std::shared_ptr<FakePlayer> old = fake;
    state->releasePlayer();
    state->setStatus(QStringLiteral("x"));
    old->fail(Player::Failure::open);
    EXPECT_EQ(state->status(), "x");
    state->togglePlay();
    EXPECT_TRUE(state->isPlaying());
    EXPECT_EQ(made, 2);
}

} // namespace
