#include "player/MpvPlayer.h"
#include "support/Fixtures.h"
#include "support/FakePlayer.h"
#include "support/FrameNumbers.h"
#include "ui/preview/PlayerLayerView.h"
#include "ui/preview/ScrubPreviewer.h"
#include "ui/preview/ScrubVideoView.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::fixture;

std::shared_ptr<MpvPlayer> openPlayer(const std::string& name)
{
    MpvPlayer::Source source;
    source.path = fixture(name);
    source.frameRateNum = 25;
    source.frameRateDen = 1;
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    return std::make_shared<MpvPlayer>(source, options);
}

bool seekAndWait(MpvPlayer& player, double seconds)
{
    bool done = false;
    player.seek(seconds, 0, 0, [&done](bool) { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 5000);
}

TEST(PlayerLayerView, PaintsThePictureAspectFitOverAClearBackground)
{
    const std::shared_ptr<MpvPlayer> player = openPlayer("framenumbers.mp4");
    PlayerLayerView view(player);
    view.resize(400, 400);
    view.show();
    ASSERT_TRUE(seekAndWait(*player, 3.0));
    // Rendered at the view's size, with the video's shape.
    EXPECT_EQ(player->frame().size(), QSize(400, 300));
    EXPECT_EQ(view.videoRect(), QRectF(0, 50, 400, 300));

    QImage shot(view.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    view.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // Over grey, so that a person sees where the clear background is.
    QImage onGrey(shot.size(), QImage::Format_RGB32);
    onGrey.fill(QColor(90, 90, 90));
    QPainter(&onGrey).drawImage(0, 0, shot);
    testsupport::keepForInspection(onGrey, "player-layer-view");
    EXPECT_EQ(qAlpha(shot.pixel(200, 20)), 0);
    // The picture itself is opaque, white bars and black ones alike.
    EXPECT_EQ(shot.pixel(20, 200), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(shot.pixel(100, 200)), 255);
    EXPECT_EQ(testsupport::frameNumberOf(shot.copy(0, 50, 400, 300)), 75);
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));

    // A released player stops showing; a fake player shows nothing.
    view.setPlayer(std::make_shared<testsupport::FakePlayer>());
    EXPECT_TRUE(view.videoRect().isEmpty());
}

TEST(ScrubVideoView, AttachesOncePerPlayerAndGeneration)
{
    ManualScheduler scheduler;
    ScrubVideoView view(scheduler);
    const std::shared_ptr<MpvPlayer> player = openPlayer("framenumbers.mp4");
    view.attach(player, 1);
    view.attach(player, 1);
    EXPECT_TRUE(view.isPulling());
    EXPECT_EQ(scheduler.pendingCount(), 1u);

    // A new generation re-attaches; a player without a movie leaves it idle.
    view.attach(player, 2);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    player->unload();
    view.attach(player, 3);
    EXPECT_FALSE(view.isPulling());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ScrubVideoView, PullsNewPicturesOnRefreshAndReportsOnlyWhenAsked)
{
    ManualScheduler scheduler;
    ScrubVideoView view(scheduler);
    const std::shared_ptr<MpvPlayer> player = openPlayer("framenumbers.mp4");
    view.attach(player, 1);
    ASSERT_TRUE(seekAndWait(*player, 1.0));
    scheduler.advance(1.0 / 30);
    EXPECT_EQ(testsupport::frameNumberOf(view.shownImage()), 25);
    EXPECT_EQ(view.framesSinceReport(), 1);
    // The same picture is not shown twice; without SCRUBDBG the count only grows.
    scheduler.advance(2.0);
    EXPECT_EQ(view.framesSinceReport(), 1);
    ASSERT_TRUE(seekAndWait(*player, 2.0));
    scheduler.advance(1.0 / 30);
    EXPECT_EQ(view.framesSinceReport(), 2);
}

TEST(ScrubPreviewer, TellsEachImageBeforeStoringItAndClears)
{
    ScrubPreviewer& previewer = ScrubPreviewer::shared();
    EXPECT_FALSE(previewer.image());
    // Each announcement carries the new value while the old one still stands.
    QList<std::pair<QSize, QSize>> seen; // (announced, stored at that moment)
    QObject context;
    QObject::connect(&previewer, &ScrubPreviewer::imageWillChange, &context,
                     [&seen, &previewer](const std::optional<QImage>& next) {
                         seen.append({next ? next->size() : QSize(), previewer.image() ? previewer.image()->size() : QSize()});
                     });
    QImage frame(16, 9, QImage::Format_RGB32);
    frame.fill(Qt::red);
    previewer.setImage(frame);
    ASSERT_TRUE(previewer.image());
    EXPECT_EQ(previewer.image()->pixelColor(3, 3), QColor(Qt::red));
    previewer.setImage(std::nullopt);
    EXPECT_FALSE(previewer.image());
    previewer.setImage(std::nullopt); // told again, though nothing changes
    EXPECT_EQ(seen, (QList<std::pair<QSize, QSize>>{{QSize(16, 9), QSize()}, {QSize(), QSize(16, 9)}, {QSize(), QSize()}}));
}

} // namespace
