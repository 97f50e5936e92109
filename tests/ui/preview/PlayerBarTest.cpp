/*
 * Drives the player bar with simulated mouse input and model changes, then checks what its
 * buttons, sliders, time labels and play mode switch show. The bar works on the fixture's model
 * state and on a set of commands which here mostly just log their calls. A click on a command
 * button is therefore checked in the log, while pausing, scrubbing and the play mode are checked
 * on the model and the shared stores. After a model change the tests let pending events run before
 * they read the bar's widgets again.
 */
#include "../../model/ModelTestSupport.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "support/WidgetPicture.h"
#include "ui/preview/PlayModeSwitch.h"
#include "ui/preview/PlayerBar.h"
#include "ui/timeline/ZoomNSButton.h"
#include "ui/timeline/ZoomSlider.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using modeltest::makeItem;
using modeltest::segments;

class PlayerBarTest : public modeltest::ModelTest {
protected:
    // The clip is 10 s long, so ranges belong between 0 and 10, and a progress fraction f stands
    // for 10 * f seconds.
    void addClip(std::initializer_list<std::pair<double, double>> ranges)
    {
        SourceItem item = makeItem("a.mp4", 10);
        item.segments = segments(ranges);
        add({item});
    }

    // Every command recorded, so that the buttons can be checked before the
    // model has them all.
    PlayerBarCommands recording()
    {
        PlayerBarCommands c;
        // Back and forward share one command and differ only in the sign of its argument, so the
        // argument goes into the log: "jump -1" against "jump 1".
        c.jumpSegment = [this](int d) { calls.push_back("jump " + std::to_string(d)); };
        c.stopToIn = [this] { calls.push_back("stop"); };
        c.stepFrames = [this](int d) { calls.push_back("step " + std::to_string(d)); };
        c.saveFrameAsPNG = [this] { calls.push_back("save"); };
        c.toggleMute = [this] { calls.push_back("mute"); };
        c.toggleFullScreen = [this] { calls.push_back("full"); };
        return c;
    }

    // Grows in the order of the clicks and is compared whole, so a missing, doubled or extra call
    // fails just as a wrong one does.
    std::vector<std::string> calls;
};

TEST_F(PlayerBarTest, SegmentButtonsNeedTwoSegmentsAndMutedVolumeShowsZero)
{
    addClip({{0, 10}});
    PlayerBar bar(*state, recording());
    bar.resize(600, bar.sizeHint().height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_FALSE(bar.previousButton()->buttonEnabled());
    EXPECT_FALSE(bar.nextButton()->buttonEnabled());
    EXPECT_TRUE(bar.stopButton()->buttonEnabled());

    // The two segments touch at 4 s: their number is what enables the jump buttons, no gap between
    // them is needed.
    state->updateSources([](QList<SourceItem>& list) { list[0].segments = segments({{0, 4}, {4, 10}}); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.previousButton()->buttonEnabled());
    EXPECT_TRUE(bar.nextButton()->buttonEnabled());

    state->setVolume(0.6);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(bar.volumeSlider()->value(), 0.6);
    EXPECT_EQ(bar.muteButton()->symbol(), QStringLiteral("speaker.wave.2.fill"));
    // The last volume set is 0.6, yet while muted the slider has to read 0; the symbol and the
    // tooltip change with it.
    state->setIsMuted(true);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(bar.volumeSlider()->value(), 0);
    EXPECT_EQ(bar.muteButton()->symbol(), QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(bar.muteButton()->toolTip(), L(QStringLiteral("取消静音")));

    // Each button reaches its command.
    for (ZoomNSButton* button : {bar.previousButton(), bar.nextButton(), bar.stopButton(), bar.frameBackButton(),
                                 bar.frameForwardButton(), bar.saveFrameButton(), bar.muteButton(),
                                 bar.fullScreenButton()})
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    // The log follows the order of the button list above. Previous and next can be in it because
    // the clip was split into two segments before the clicks.
    EXPECT_EQ(calls, (std::vector<std::string>{"jump -1", "jump 1", "stop", "step -1", "step 1", "save", "mute",
                                               "full"}));
}

TEST_F(PlayerBarTest, CommandsNotOnTheModelDisableTheirButtons)
{
    // Two segments, so that the previous button cannot be off merely for want of a segment to jump
    // to; the empty command is the reason left.
    addClip({{0, 4}, {4, 10}});
    PlayerBar bar(*state, PlayerBarCommands{});
    for (ZoomNSButton* button : {bar.previousButton(), bar.stopButton(), bar.frameBackButton(), bar.saveFrameButton(),
                                 bar.muteButton(), bar.fullScreenButton()})
        EXPECT_FALSE(button->buttonEnabled()) << button->symbol().toStdString();
    // Playing is not among the recorded commands: the button stays enabled with an empty set.
    EXPECT_TRUE(bar.playButton()->buttonEnabled());
}

TEST_F(PlayerBarTest, DraggingTheProgressDuringPlaybackPausesAndMovesThePlayhead)
{
    addClip({{0, 10}});
    PlayerBar bar(*state, recording());
    bar.resize(600, bar.sizeHint().height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    state->setIsPlaying(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.playButton()->symbol(), QStringLiteral("pause.fill"));

    ZoomSlider* slider = bar.progressSlider();
    const int y = slider->height() / 2;
    const double knob = slider->knobDiameter();
    // The knob's centre travels from half a knob inside the left edge to half a knob inside the
    // right one. With a width of 210 and a knob of 10, the fraction 0.25 lies at 5 + 0.25 * 200 =
    // 55.
    const auto xFor = [&](double f) { return int(std::lround(knob / 2 + f * (slider->width() - knob))); };
    // The press alone already starts the scrub, stops playback and moves the playhead to 0.25 * 10
    // = 2.5 s. The tolerance of 0.1 s leaves room for rounding to whole pixels.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(xFor(0.25), y));
    EXPECT_TRUE(state->isScrubbingPreview());
    EXPECT_FALSE(state->isPlaying());
    EXPECT_NEAR(PlayheadStore::shared().value(), 2.5, 0.1);
    QTest::mouseMove(slider, QPoint(xFor(0.5), y));
    EXPECT_NEAR(PlayheadStore::shared().value(), 5.0, 0.1);
    // Letting go ends the scrub but does not resume playback, which is why the button shows the
    // play symbol below.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(xFor(0.5), y));
    EXPECT_FALSE(state->isScrubbingPreview());
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.playButton()->symbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(bar.currentTime()->text(), QStringLiteral("00:00:05:00"));
    EXPECT_EQ(bar.totalTime()->text(), QStringLiteral("/ 00:00:10:00"));
}

TEST_F(PlayerBarTest, TappingWholeSetsThePlayModeAndItsStatus)
{
    addClip({{0, 10}});
    // Starts from the other mode, so that the click on the whole half is a real change.
    state->setPlayModeField(AppState::PlayMode::segment);
    PlayerBar bar(*state, recording());
    bar.resize(600, bar.sizeHint().height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    PlayModeSwitch* modes = bar.playModeSwitch();
    EXPECT_EQ(modes->title(AppState::PlayMode::whole), L(QStringLiteral("整条")));
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->halfRect(AppState::PlayMode::whole).center().toPoint());
    EXPECT_EQ(state->playMode(), AppState::PlayMode::whole);
    EXPECT_EQ(state->status(), L(QStringLiteral("播放范围：整条素材")));
    // The choice is also written to the preferences, under the mode's name as text.
    EXPECT_EQ(PrefsStore::shared().prefs().playMode, QStringLiteral("whole"));
    QCoreApplication::processEvents();
    EXPECT_EQ(modes->mode(), AppState::PlayMode::whole);

    // The selected half again: nothing changes, no new status.
    state->setStatus(QStringLiteral("x"));
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->halfRect(AppState::PlayMode::whole).center().toPoint());
    EXPECT_EQ(state->status(), QStringLiteral("x"));
}

TEST_F(PlayerBarTest, ShortClipAndNoClip)
{
    PlayerBar empty(*state, recording());
    EXPECT_TRUE(empty.isHidden());

    SourceItem item = makeItem("zero.mp4", 0);
    // A segment of no length on a clip of no length: the bar still shows, unlike without a clip.
    item.segments = segments({{0, 0}});
    add({item});
    PlayerBar bar(*state, recording());
    EXPECT_FALSE(bar.isHidden());
    // A position within a zero duration could come out as 0 / 0. NaN fails both comparisons, so
    // the pair demands a real number as well as the range 0 to 1.
    EXPECT_GE(bar.progressSlider()->value(), 0);
    EXPECT_LE(bar.progressSlider()->value(), 1);
    EXPECT_EQ(bar.totalTime()->text(), QStringLiteral("/ 00:00:00:00"));
}

TEST_F(PlayerBarTest, Screenshot)
{
    addClip({{0, 4}, {4, 10}});
    state->setPlayhead(3.2);
    QWidget backdrop;
    // Without this a child widget's palette colour may go unpainted; the dark ground is there to
    // make the bar readable in the kept picture.
    backdrop.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(20, 20, 20));
    backdrop.setPalette(palette);
    // The backdrop owns the bar and deletes it at the end of the test, while the state it refers
    // to still exists.
    auto* bar = new PlayerBar(*state, recording(), &backdrop);
    bar->setGeometry(14, 10, 640, bar->sizeHint().height());
    // 668 leaves 14 points on either side of the 640 wide bar, and the extra 20 in height are 10
    // above and 10 below.
    backdrop.resize(668, bar->height() + 20);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    QCoreApplication::processEvents();
    const QImage image = backdrop.grab().toImage();
    testsupport::keepPicture(image, QStringLiteral("player-bar"));
    // Two rows: 14 + 5 + 22 inside 7-point margins.
    EXPECT_NEAR(bar->height(), 7 + 14 + 5 + 22 + 7, 2);
    EXPECT_EQ(bar->totalTime()->text(), QStringLiteral("/ 00:00:10:00"));
}

} // namespace
