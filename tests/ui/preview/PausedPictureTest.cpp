// The preview with the real player (libmpv, silent, offscreen) on a clip
// whose pictures show their own frame number: whenever the player comes to
// rest, the picture is the playhead's frame.
#include "engine/Probe.h"
#include "media/FrameGrabber.h"
#include "model/AppState.h"
#include "model/PlayheadStore.h"
#include "player/MpvPlayer.h"
#include "ui/preview/PreviewPlayerFactory.h"
#include "support/Fixtures.h"
#include "support/FrameNumbers.h"
#include "support/QtPrinters.h"
#include "ui/preview/PlayerLayerView.h"
#include "ui/preview/PreviewPane.h"
#include "ui/timeline/TimelineContent.h"
#include "ui/timeline/TimelineInputView.h"
#include "ui/timeline/TimelinePane.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <functional>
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
        timeline.reset();
        pane.reset();
        state.reset();
    }

    // The frame number the player shows; -1 without a picture.
    int shown() const
    {
        const auto* player = dynamic_cast<const MpvPlayer*>(state->player.get());
        return player != nullptr ? testsupport::frameNumberOf(player->frame()) : -1;
    }
    // At the end the playhead is the duration, and the picture the last frame.
    int playheadFrame() const
    {
        const FrameRate rate = item->frameRate();
        const int last = static_cast<int>(std::ceil(item->duration() * rate.fps() - 1e-6)) - 1;
        return std::min(static_cast<int>(rate.frame(state->playhead())), last);
    }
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

    // A click on the timeline's ruler (press and release, no move) inside
    // the frame given.
    void clickRuler(int frame)
    {
        if (!timeline) {
            timeline = std::make_unique<TimelinePane>(*state);
            timeline->resize(1040, 280);
            timeline->show();
        }
        ASSERT_TRUE(QTest::qWaitFor([this] {
            return timeline->content() != nullptr && timeline->content()->inputView()->width() > 100;
        }, 8000));
        TimelineInputView* input = timeline->content()->inputView();
        const QPointF at(timeline->content()->geometry().xOf((frame + 0.3) / item->frameRate().fps()), 10);
        for (const auto& [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                            std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
            QMouseEvent event(type, at, input->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(input, &event);
        }
        ASSERT_EQ(playheadFrame(), frame);
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<PreviewPane> pane;
    std::unique_ptr<TimelinePane> timeline;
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

// A ruler click scrubs: its seek may stop on a keyframe near the click
// (frame 50 for a click on 47, 100 for 98), and the release says nothing
// to the player. The picture still comes to rest on the playhead's frame.
TEST_F(PausedPicture, ARulerClickJustBeforeAKeyframeEndsOnThePlayheadsFrame)
{
    state->setPlayhead(1.2);
    ASSERT_TRUE(settle()) << picture();
    for (const int frame : {47, 98, 24}) {
        clickRuler(frame);
        ASSERT_TRUE(settle()) << "click on frame " << frame << ": " << picture();
        EXPECT_TRUE(atRest());
        EXPECT_EQ(shown(), frame) << picture();
    }
}

// J, then K, then each kind of seek: the picture is the playhead's frame,
// not the one that playing backwards would show there. At 29.97 fps, with
// keyframes every 30 frames, Shift+Right steps 29 frames: from frame 31 it
// lands on the keyframe 60, as Right does from 59. Those two start where J
// stops by itself (at the In); the others where K stops it.
TEST_F(PausedPicture, AfterPlayingBackwardsEverySeekEndsOnThePlayheadsFrame)
{
    const std::string path = testsupport::fixture("framenumbers-ntsc.mp4");
    item = SourceItem(QString::fromStdString(path), Probe::info(path));
    state->setSources({*item});
    state->select(item->id(), false, false, {});
    const FrameRate rate = item->frameRate();
    ASSERT_EQ(static_cast<int>(rate.fps()), 29);
    struct Case {
        const char* name;
        int in; // J stops there by itself; -1: K stops it midway
        std::function<void()> seek;
        int frame; // where the seek lands; -1: the next keyframe
    };
    const Case cases[] = {
        {"Home", -1, [this] { state->setPlayhead(0); }, 0},
        {"End", -1, [this] { state->setPlayhead(item->duration()); }, 179},
        {"Alt+Right", -1, [this] { state->jumpToKeyframe(1); }, -1},
        {"Shift+Right", 31, [this] { state->stepFrames(29); }, 60},
        {"Right", 59, [this] { state->stepFrames(1); }, 60},
        {"ruler click", -1, [this] { clickRuler(59); }, 59},
    };
    for (const Case& c : cases) {
        // A fresh player each time: none inherits what an earlier case left.
        state->releasePlayer();
        const double in = c.in < 0 ? 0.0 : rate.seconds(c.in);
        state->updateSources([&](QList<SourceItem>& items) { items[0].segments = {Segment(in, item->duration())}; });
        const double start = c.in < 0 ? 4.0 : in + 1.2;
        state->setPlayhead(start);
        ASSERT_TRUE(settle()) << c.name << ": " << picture();
        state->shuttle(-1);
        if (c.in < 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return state->playhead() < start - 0.4; }, 8000)) << c.name;
        } else {
            // Stopped at the In, and resting there before K.
            ASSERT_TRUE(QTest::qWaitFor([this] { return !state->isPlaying(); }, 8000)) << c.name;
            ASSERT_TRUE(settle()) << c.name << ", at the In: " << picture();
            ASSERT_EQ(playheadFrame(), c.in) << c.name;
        }
        state->pause();
        ASSERT_TRUE(settle()) << c.name << ", paused: " << picture();
        const int from = playheadFrame();
        c.seek();
        if (c.frame >= 0) {
            ASSERT_EQ(playheadFrame(), c.frame) << c.name << " from frame " << from;
        }
        EXPECT_TRUE(settle()) << c.name << " from frame " << from << ": " << picture();
        EXPECT_TRUE(atRest());
        EXPECT_EQ(shown(), playheadFrame()) << c.name << " from frame " << from << ": " << picture();
    }
}

// 54 pictures in 2 s, one to four sixtieths of a second each, probed as
// 60 fps: Right shows the next picture every time, and Left the one before.
TEST_F(PausedPicture, OnAVariableFrameRateEachStepShowsTheNextPicture)
{
    const std::string path = testsupport::fixture("framenumbers-vfr.mp4");
    item = SourceItem(QString::fromStdString(path), Probe::info(path));
    ASSERT_TRUE(item->isVFR());
    state->setSources({*item});
    state->select(item->id(), false, false, {});
    const FrameGrid grid = item->frameGrid();
    const auto restsOn = [&](int picture) {
        return QTest::qWaitFor([&] { return atRest() && shown() == picture; }, 8000);
    };
    state->setPlayhead(grid.seconds(3));
    ASSERT_TRUE(restsOn(3)) << picture();
    for (int picture = 4; picture < 54; ++picture) {
        state->stepFrames(1);
        ASSERT_EQ(grid.frame(state->playhead()), picture);
        ASSERT_TRUE(restsOn(picture)) << "step to " << picture << ": " << this->picture();
    }
    for (int picture = 52; picture >= 40; --picture) {
        state->stepFrames(-1);
        ASSERT_TRUE(restsOn(picture)) << "step back to " << picture << ": " << this->picture();
    }
}

// Clips stored turned (a red block marks the stored top-left corner) show
// upright in the preview, as their still frames do, whatever the pane's
// shape: after the load, a step, and a pause after playing, the player's
// picture is the still of the playhead's frame, and the view draws it into
// the upright picture's aspect-fit rectangle.
TEST_F(PausedPicture, TurnedClipsShowUprightThroughLoadStepsAndPlay)
{
    for (const char* name : {"turned90.mp4", "turned180.mp4", "turned270.mp4"}) {
        const std::string path = testsupport::fixture(name);
        item = SourceItem(QString::fromStdString(path), Probe::info(path));
        state->setSources({*item});
        state->select(item->id(), false, false, {});
        media::FrameGrabber stills(path);
        const QSize upright = stills.displaySize();
        const FrameRate rate = item->frameRate();
        const auto still = [&] { return stills.imageAt(item->frameGrid().inside(playheadFrame()), 0); };
        const auto player = [this] { return dynamic_cast<const MpvPlayer*>(state->player.get()); };
        const auto showsStill = [&] {
            return atRest() && player() != nullptr && !player()->frame().isNull()
                && testsupport::meanDifference(player()->frame(), still()) < 10;
        };
        const auto check = [&](const std::string& when) {
            ASSERT_TRUE(QTest::qWaitFor(showsStill, 8000)) << name << " " << when << ": " << picture();
            PlayerLayerView* view = pane->playerView();
            ASSERT_TRUE(view->hasPicture()) << name << " " << when;
            EXPECT_EQ(player()->frame().size(), upright.scaled(view->size(), Qt::KeepAspectRatio)) << name << " " << when;
            const QRectF fitted = view->videoRect();
            EXPECT_NEAR(fitted.width() / fitted.height(), double(upright.width()) / upright.height(), 0.01)
                << name << " " << when;
            const QImage drawn = view->grab(fitted.toAlignedRect()).toImage();
            EXPECT_LT(testsupport::meanDifference(drawn, still()), 12)
                << name << " " << when << ": " << testsupport::keepForInspection(drawn, "turned-view").toStdString();
        };

        pane->resize(660, 420);
        state->setPlayhead(rate.seconds(12));
        check("after the load");
        state->stepFrames(1);
        check("after a step");
        pane->resize(240, 640);
        check("in a narrow pane");
        state->togglePlay();
        ASSERT_TRUE(QTest::qWaitFor([this] { return state->playhead() > 1.0; }, 8000)) << name;
        state->togglePlay();
        pane->resize(900, 260);
        check("paused after playing, in a wide pane");
        state->releasePlayer();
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
        return pane->vm().image && pane->vm().imageKey == PreviewPane::stillKey(restart.id(), state->playhead());
    }, 8000));
    EXPECT_FALSE(pane->playerView()->isVisible());
    const QImage& still = *pane->vm().image;
    const QRgb middle = still.pixel(still.width() / 2, still.height() / 2);
    EXPECT_GT(qRed(middle), 200);
    EXPECT_LT(qGreen(middle), 60);
}

} // namespace
