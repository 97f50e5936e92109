// The preview with the real player (libmpv, silent, offscreen) on a clip
// whose pictures show their own frame number: whenever the player comes to
// rest, the picture is the playhead's frame.
#include "engine/Probe.h"
#include "model/AppState.h"
#include "model/PlayheadStore.h"
#include "player/MpvPlayer.h"
#include "ui/preview/PreviewPlayerFactory.h"
#include "support/Fixtures.h"
#include "support/FrameNumbers.h"
#include "ui/preview/PlayerLayerView.h"
#include "ui/preview/PreviewPane.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

class PausedPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VELMORA_AUDIO_OUTPUT", "null");
        PlayheadStore::shared().setValue(0);
        state = std::make_unique<AppState>(Scheduler::main());
        state->makePlayer = previewPlayerFactory();
        pane = std::make_unique<PreviewPane>(*state);
        pane->resize(660, 420);
        pane->show();
        const std::string path = testsupport::fixture("framenumbers.mp4");
        item = SourceItem(QString::fromStdString(path), Probe::info(path));
        state->setSources({*item});
        state->select(item->id(), false, false, {});
    }
    void TearDown() override
    {
        pane.reset();
        state.reset();
    }

    // The frame number the player shows; -1 without a picture.
    int shown() const
    {
        const auto* player = dynamic_cast<const MpvPlayer*>(state->player.get());
        return player != nullptr ? testsupport::frameNumberOf(player->frame()) : -1;
    }
    int playheadFrame() const { return static_cast<int>(item->frameRate().frame(state->playhead())); }
    bool atRest() const { return !state->isPlaying() && !state->seeking && !state->pendingSeek; }

    // Waits until the player rests on the playhead's frame and answers
    // whether it did; the caller's assertion then shows what it shows
    // instead.
    [[nodiscard]] bool settle()
    {
        if (!QTest::qWaitFor([this] { return atRest() && shown() == playheadFrame(); }, 8000))
            return false;
        // Nothing more may come and move it.
        QTest::qWait(300);
        return true;
    }
    std::string picture() const
    {
        const auto* player = dynamic_cast<const MpvPlayer*>(state->player.get());
        return player != nullptr ? testsupport::keepForInspection(player->frame(), "paused-picture").toStdString()
                                 : std::string("no player");
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<PreviewPane> pane;
    std::optional<SourceItem> item;
};

TEST_F(PausedPicture, AfterAPauseThePictureIsThePlayheadsFrame)
{
    state->setPlayhead(1.0);
    ASSERT_TRUE(settle()) << picture();
    ASSERT_EQ(shown(), 25) << picture();
    state->togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([this] { return state->playhead() > 1.5; }, 8000));
    state->togglePlay();
    ASSERT_TRUE(settle()) << picture();
    EXPECT_TRUE(atRest());
    EXPECT_EQ(shown(), playheadFrame()) << picture();
}

TEST_F(PausedPicture, ATolerantSeekOntoAKeyframeEndsOnThePlayheadsFrame)
{
    // Keyframes every second. From frame 30, a jump to frame 98 (3.92 s)
    // is far enough to be sent with a 0.2 s tolerance, whose window holds
    // the keyframe at 4.0 s (frame 100): the player goes there first.
    state->setPlayhead(1.2);
    ASSERT_TRUE(settle()) << picture();
    ASSERT_EQ(shown(), 30) << picture();
    for (const int frame : {98, 151, 24}) {
        state->setPlayhead(item->frameRate().seconds(frame));
        ASSERT_TRUE(settle()) << picture();
        EXPECT_TRUE(atRest());
        EXPECT_EQ(shown(), frame) << picture();
    }
}

// restart.ts: 2 s of the test pattern, then 3 s of red whose clock starts
// again. mpv's time repeats after the restart, so paused the preview shows
// the still frame, decoded on the carried-on clock.
TEST_F(PausedPicture, AClockRestartShowsTheStillFrameOfTheCarriedOnClock)
{
    const std::string path = testsupport::fixture("restart.ts");
    const SourceItem restart(QString::fromStdString(path), Probe::info(path));
    ASSERT_GT(restart.duration(), 4.5);
    state->setSources({restart});
    state->select(restart.id(), false, false, {});
    state->setPlayhead(3.0);
    ASSERT_TRUE(state->player);
    EXPECT_FALSE(state->player->showsPausedFrames());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return pane->vm().image && pane->vm().imageKey == PreviewPane::stillKey(restart.id(), 3.0);
    }, 8000));
    EXPECT_FALSE(pane->playerView()->isVisible());
    const QImage& still = *pane->vm().image;
    const QRgb middle = still.pixel(still.width() / 2, still.height() / 2);
    EXPECT_GT(qRed(middle), 200);
    EXPECT_LT(qGreen(middle), 60);
}

} // namespace
