/*
 * Checks what the centre of the window shows as the AppState behind it changes: a guide while no
 * clip is listed, then a still frame with an info chip, then the player. Tests change the state by
 * listing clips, importing a fixture or moving the playhead, and then spin the event loop until
 * the preview pane's view model settles. Decoded pictures are recognised by the frame number read
 * back from them, and a fake player records the seeks it gets. The stage is built on the state,
 * and the playhead store is shared by the whole process, so the fixture resets it for each test.
 */
#include "engine/Probe.h"
#include "model/AppState.h"
#include "model/PlayheadStore.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "support/Fixtures.h"
#include "support/FakePlayer.h"
#include "support/FrameNumbers.h"
#include "ui/preview/OnboardingView.h"
#include "ui/preview/CenterStage.h"
#include "ui/preview/HUDOverlay.h"
#include "ui/preview/PlayerLayerView.h"
#include "ui/preview/PreviewPane.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using testsupport::FakePlayer;

// Builds the info of a 10 second H.264 clip without touching a file. The rate is kept both as a
// fraction and as its quotient, so den must not be 0; 30000 and 1001 give about 29.97.
MediaInfo videoInfo(int64_t width, int64_t height, int64_t num, int64_t den, bool vfr = false)
{
    MediaInfo info;
    info.duration = 10;
    info.video.mediaType = "vide";
    info.video.width = width;
    info.video.height = height;
    info.video.codecName = "H.264";
    info.video.frameRateNum = num;
    info.video.frameRateDen = den;
    info.video.frameRate = double(num) / double(den);
    info.video.isVFR = vfr;
    info.syncSamples = {0.0};
    return info;
}

class CenterStageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store outlives each test, so a playhead left by an earlier one would otherwise carry
        // over.
        PlayheadStore::shared().setValue(0);
        state = std::make_unique<AppState>(scheduler);
        stage = std::make_unique<CenterStage>(*state);
        stage->resize(700, 420);
        stage->show();
    }
    void TearDown() override
    {
        // The stage goes first because it was built on *state.
        stage.reset();
        state.reset();
    }

    // Appends to the current sources, then selects by id. The clip has to be listed before its id
    // is selected, and clips listed earlier stay.
    void list(const SourceItem& item)
    {
        state->setSources(state->sources() + QList<SourceItem>{item});
        state->select(item.id(), false, false, {});
    }

    ManualScheduler scheduler;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CenterStage> stage;
};

TEST_F(CenterStageTest, AnEmptyListShowsTheGuide)
{
    OnboardingView* guide = stage->onboarding();
    ASSERT_TRUE(guide->isVisible());
    const OnboardingView::Layout layout = guide->layout();
    EXPECT_EQ(layout.card.width(), 430);
    EXPECT_NEAR(layout.card.center().x(), stage->width() / 2.0, 0.5);
    EXPECT_EQ(layout.dividers.size(), 2);
    ASSERT_EQ(layout.keyCaps.size(), 3);
    EXPECT_EQ(layout.keyCaps[0].size(), 1);
    EXPECT_EQ(layout.keyCaps[1].size(), 2);
    EXPECT_EQ(layout.keyCaps[2].size(), 2);
    for (const QRectF& divider : layout.dividers) {
        // These are QRectF values, whose right() is left + width, so no + 1 is needed. With the
        // 430 card centred in 700 it spans 135 to 565, and the dividers run from 151 to 549.
        EXPECT_EQ(divider.height(), 1);
        EXPECT_EQ(divider.left(), layout.card.left() + 16);
        EXPECT_EQ(divider.right(), layout.card.right() - 16);
    }
    // The last divider lies between the second and third rows, none after.
    EXPECT_LT(layout.dividers.last().bottom(), layout.rows.last().top() + 0.01);
    EXPECT_EQ(guide->importButton()->geometry(), layout.button.toAlignedRect());
    EXPECT_EQ(layout.button.height(), 30);
    EXPECT_FALSE(stage->previewPane()->hud()->isVisible());
}

TEST_F(CenterStageTest, LongEnglishDetailsWrapInsideTheCard)
{
    Loc& loc = Loc::shared();
    const AppLang before = loc.lang();
    // Loc is shared by the process, so the language is put back at the end. The flag is set before
    // the first setLang() and cleared after the last, covering both switches.
    loc.suppressSideEffects = true;
    loc.setLang(AppLang::en);
    ASSERT_TRUE(loc.isEnglish());
    const OnboardingView::Layout layout = stage->onboarding()->layout();
    const QRectF last = layout.details.last();
    EXPECT_LE(last.right(), layout.card.right() - 16);
    EXPECT_LT(last.right(), layout.keyCaps.last().first().left());
    // One and a half line heights separate one line from two: with a 14-high line the limit is 21,
    // and two lines take about 28.
    EXPECT_GT(last.height(), QFontMetricsF(T::font(10.5)).height() * 1.5) << "the detail should wrap";
    EXPECT_LE(layout.rows.last().bottom(), layout.card.bottom() + 0.01);
    loc.setLang(before);
    loc.suppressSideEffects = false;
}

TEST_F(CenterStageTest, AListedClipReplacesTheGuideWithItsStillFrameAndChip)
{
    const std::string path = testsupport::fixture("framenumbers.mp4");
    SourceItem item(QString::fromStdString(path), Probe::info(path));
    PlayheadStore::shared().setValue(2.0);
    list(item);
    state->setPlayhead(2.0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return stage->onboarding()->isHidden(); }, 2000));
    PreviewPane* pane = stage->previewPane();
    ASSERT_TRUE(QTest::qWaitFor([pane] { return pane->vm().image && !pane->vm().switching; }, 2000));
    // The fixture runs at 25 frames a second, so 2.0 s is frame 50.
    EXPECT_EQ(testsupport::frameNumberOf(*pane->vm().image), 50);
    EXPECT_EQ(pane->vm().loadingKey, PreviewPane::stillKey(item.id(), 2.0));
    EXPECT_TRUE(pane->hud()->isVisible());
    EXPECT_EQ(pane->hud()->text(), QStringLiteral("framenumbers.mp4 · 320×240 · 25p · H.264"));
    EXPECT_EQ(pane->hud()->pos(), QPoint(11, 11));

    // The render below must catch the picture at full opacity, or the number would be read from a
    // half-faded frame.
    ASSERT_TRUE(QTest::qWaitFor([pane] { return pane->imageOpacity() == 1.0; }, 1000));
    QImage shot(stage->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::black);
    stage->render(&shot);
    testsupport::keepForInspection(shot, "center-stage-still");
    const QRect still = pane->stillRect().toAlignedRect();
    // toAlignedRect() rounds outward and can take in pixels beyond the picture, so two are trimmed
    // from each side before the number is read.
    EXPECT_EQ(testsupport::frameNumberOf(shot.copy(still.adjusted(2, 2, -2, -2))), 50);

    // Clearing the list brings the guide back.
    state->setSources({});
    EXPECT_TRUE(QTest::qWaitFor([this] { return stage->onboarding()->isVisible(); }, 2000));
}

TEST_F(CenterStageTest, AnImportTakesTheGuideAwayAndItsStillFrameFollowsWithinTwoSeconds)
{
    QSignalSpy finished(state.get(), &AppState::importFinished);
    state->importURLs({QString::fromStdString(testsupport::fixture("framenumbers.mp4"))});
    // wait() counts only emissions that come after it starts, so this relies on the import
    // finishing later, from the event loop, and not inside importURLs().
    ASSERT_TRUE(finished.wait(30'000));
    ASSERT_EQ(state->sources().size(), 1);
    // The clock starts once the import has finished, so only the time to the still frame counts,
    // not the import itself.
    QElapsedTimer clock;
    clock.start();
    PreviewPane* pane = stage->previewPane();
    ASSERT_TRUE(QTest::qWaitFor([pane] { return pane->vm().image && !pane->vm().switching; }, 2000));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(testsupport::frameNumberOf(*pane->vm().image), 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return stage->onboarding()->isHidden(); }, 2000));
}

// An import releases the player, the playhead stays: the still frame that
// shows until the next player has a picture is the playhead's, never the one
// decoded when the clip became current.
TEST_F(CenterStageTest, AfterAnImportTheStillFrameIsThePlayheadsFrame)
{
    std::shared_ptr<FakePlayer> fake;
    // Keeps a handle on the latest player made, while the state gets a share of the same object.
    state->makePlayer = [&fake](const SourceItem&, double) { return fake = std::make_shared<FakePlayer>(); };
    const QString path = QString::fromStdString(testsupport::fixture("framenumbers.mp4"));
    QSignalSpy finished(state.get(), &AppState::importFinished);
    state->importURLs({path});
    ASSERT_TRUE(finished.wait(30'000));
    PreviewPane* pane = stage->previewPane();
    ASSERT_TRUE(QTest::qWaitFor([pane] { return pane->vm().image && !pane->vm().switching; }, 5000));
    ASSERT_EQ(testsupport::frameNumberOf(*pane->vm().image), 0);

    state->setPlayhead(2.0);
    // Moving the playhead has made a player, which gives the second import one to release.
    ASSERT_TRUE(state->player);
    // The same file again: refused as already listed, and the player goes.
    state->importURLs({path});
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_FALSE(state->player);
    EXPECT_EQ(state->playhead(), 2.0);
    const QUuid id = state->sources().front().id();
    // The pane already holds the picture of frame 0, so waiting for just any image could return
    // too early. Matching imageKey, which ends in "-200" here, waits for the picture that belongs
    // to 2.0 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->vm().imageKey == PreviewPane::stillKey(id, 2.0); }, 5000));
    EXPECT_EQ(testsupport::frameNumberOf(*pane->vm().image), 50);
}

// Pairs a clip's path with the whole chip text expected for it, at a fixed size, rate and codec.
struct VideoInfoCase {
    QString path;
    QString chip;
};

TEST_F(CenterStageTest, ChipNamesSizeRateAndCodec)
{
    struct Case {
        int64_t num, den;
        bool vfr;
        const char* text;
    };
    // Rates show at most two decimals, and none when whole: 30000/1001 is 29.970 and reads 29.97,
    // 24000/1001 is 23.976 and reads 23.98.
    const Case cases[] = {
        {25, 1, false, "a.mov · 320×180 · 25p · H.264"},
        {30000, 1001, false, "a.mov · 320×180 · 29.97p · H.264"},
        {24000, 1001, true, "a.mov · 320×180 · 23.98p VFR · H.264"},
    };
    for (const Case& c : cases) {
        const SourceItem item(QStringLiteral("/clips/a.mov"), videoInfo(320, 180, c.num, c.den, c.vfr));
        EXPECT_EQ(HUDOverlay::infoChip(item), QString::fromUtf8(c.text));
        HUDOverlay chip;
        chip.setItem(item);
        // Only a variable frame rate gives the chip a tooltip.
        EXPECT_EQ(chip.toolTip().isEmpty(), !c.vfr);
    }
    // A name can neither break the chip's line nor turn the text after it around.
    const VideoInfoCase hostile[] = {
        {QStringLiteral("/clips/new\nline.mov"), QStringLiteral("new⟨U+000A⟩line.mov · 320×180 · 25p · H.264")},
        {QStringLiteral("/clips/\u202Evom.evil.mov"), QStringLiteral("⟨U+202E⟩vom.evil.mov · 320×180 · 25p · H.264")},
        {QStringLiteral("/clips/\u05D0\u05D1.mov"),
         QStringLiteral("\u2068\u05D0\u05D1.mov\u2069 · 320×180 · 25p · H.264")},
    };
    // The line feed and the right-to-left override are spelled out as code points. Hebrew letters
    // stay as they are, but the name is wrapped in U+2068 and U+2069, which isolate its direction
    // from the rest.
    for (const VideoInfoCase& c : hostile)
        EXPECT_EQ(HUDOverlay::infoChip(SourceItem(c.path, videoInfo(320, 180, 25, 1, false))), c.chip);
}

TEST_F(CenterStageTest, PlayheadChangesWhilePausedSeekOnceEachAndNoneWhilePlaying)
{
    std::shared_ptr<FakePlayer> fake;
    state->makePlayer = [&fake](const SourceItem&, double) {
        fake = std::make_shared<FakePlayer>();
        return fake;
    };
    list(SourceItem(QStringLiteral("/clips/a.mp4"), videoInfo(320, 180, 25, 1)));
    state->scrubFast = true;
    // 2.0 and 2.04 are a single frame apart at 25 a second, yet each still needs its own seek:
    // four moves, four seeks, none merged even with scrubFast on.
    for (const double t : {1.0, 2.0, 2.04, 5.0})
        state->setPlayhead(t);
    ASSERT_TRUE(fake);
    ASSERT_EQ(fake->seeks.size(), 4u);
    EXPECT_EQ(fake->seeks[3].seconds, 5.0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return stage->previewPane()->playerView()->isVisible(); }, 1000));

    state->play();
    // Counted after play(), so a seek made by starting playback is not held against the ticks.
    // Times reported by the player must not come back to it as seeks.
    const size_t atStart = fake->seeks.size();
    for (const double t : {5.04, 5.08, 5.12})
        fake->tick(t);
    EXPECT_EQ(fake->seeks.size(), atStart);
    EXPECT_FALSE(state->pendingSeek.has_value());
}

TEST_F(CenterStageTest, AFailedDecodeClearsTheDimmingAndTheNextMoveTriesAgain)
{
    SourceItem item(QStringLiteral("/nonexistent/gone.mp4"), videoInfo(320, 180, 25, 1));
    QImage cover(32, 18, QImage::Format_RGB32);
    cover.fill(Qt::red);
    item.thumbnails = {cover};
    // With no player to be had, the pane depends on decoding a still, and the path names no file
    // to decode.
    state->makePlayer = [](const SourceItem&, double) { return nullptr; };
    list(item);
    PreviewPane* pane = stage->previewPane();
    // Both waits are needed: switching is also false before loading starts, so the second alone
    // could pass before anything was tried.
    ASSERT_TRUE(QTest::qWaitFor([pane] { return pane->vm().switching; }, 1000));
    ASSERT_TRUE(QTest::qWaitFor([pane] { return !pane->vm().switching; }, 2000));
    EXPECT_FALSE(pane->vm().image.has_value());
    // An empty key marks that nothing is being loaded, so the failed attempt does not linger as a
    // pending one.
    EXPECT_TRUE(pane->vm().loadingKey.isEmpty());

    state->setPlayhead(1.0);
    EXPECT_TRUE(QTest::qWaitFor([pane, &item] { return pane->vm().loadingKey == PreviewPane::stillKey(item.id(), 1.0); }, 1000));
}

TEST(PreviewKey, IsTheSourceAndThePlayheadHundredth)
{
    const QUuid id = QUuid::createUuid();
    // 12.345 s is 1234.5 hundredths and the key carries 1234: the half is dropped, not rounded up
    // to 1235.
    EXPECT_EQ(PreviewPane::stillKey(id, 12.345), id.toString(QUuid::WithoutBraces) + QStringLiteral("-1234"));
    EXPECT_EQ(PreviewPane::stillKey(id, 0), id.toString(QUuid::WithoutBraces) + QStringLiteral("-0"));
}

} // namespace
