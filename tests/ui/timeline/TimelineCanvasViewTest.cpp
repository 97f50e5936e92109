#include "ui/timeline/TimelineCanvasView.h"

#include "model/EdgeDragStore.h"
#include "store/ThemeStore.h"
#include "support/Fixtures.h"
#include "support/FrameNumbers.h"
#include "ui/timeline/FakeThumbDecoder.h"
#include "ui/timeline/ThumbCache.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

MediaInfo clipInfo(double duration, int64_t rateNum = 25, int64_t rateDen = 1)
{
    MediaInfo info;
    info.duration = duration;
    info.video.frameRateNum = rateNum;
    info.video.frameRateDen = rateDen;
    info.video.frameRate = static_cast<double>(rateNum) / static_cast<double>(rateDen);
    return info;
}

// A canvas over a cache with a decoder that needs no media, on a scheduler
// the test moves by hand.
struct Rig {
    FakeThumbDecoders fake;
    ThumbCache cache{fake.factory()};
    ManualScheduler scheduler;
    TimelineCanvasView view{scheduler, cache};
    TimelineCanvas input;

    explicit Rig(double duration = 600, const QString& url = QStringLiteral("/clips/a.mp4"))
    {
        SourceItem item(url, clipInfo(duration));
        item.segments = {Segment(10, 20), Segment(20.001, 40)};
        item.activeIndex = 0;
        input.item = item;
        input.start = 30;
        input.pps = 20;
        input.width = 1200;
        input.filmHeight = 61;
        input.waveHeight = 32;
        input.waveSrc = QList<double>(4000, 0.5);
        input.duration = duration;
        view.setScaleOverride(2);
        view.apply(input);
    }

    void scrollTo(double start)
    {
        input.start = start;
        view.apply(input);
    }

    // Lets the decoded thumbnails reach the main thread.
    bool deliveries() { return QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 20'000); }
};

TEST(TimelineCanvasView, TakesTheContainersGeometryAndNoMouse)
{
    Rig rig;
    EXPECT_EQ(rig.view.size(), QSize(1200, 98));
    EXPECT_TRUE(rig.view.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Laid out at start 30 s, 600 points in: the pad is the full 480.
    EXPECT_DOUBLE_EQ(rig.view.cacheBaseStart(), 30);
    EXPECT_DOUBLE_EQ(rig.view.leftPad(), 480);
    EXPECT_DOUBLE_EQ(rig.view.bitmapWidth(), 1200 + 480 + 480);
    const QImage image = rig.view.renderImage();
    EXPECT_EQ(image.size(), QSize(2400, 196));
    EXPECT_EQ(rig.view.stats().filmBuilds, 1);
    EXPECT_EQ(rig.view.stats().waveBuilds, 2);
}

TEST(TimelineCanvasView, ShortScrollsShiftTheBitmapsUntilScrollingPauses)
{
    Rig rig;
    rig.view.renderImage();
    const QRectF before = rig.view.filmBitmapRect();
    // 300 points right (15 s at 20 points a second): shifted, not rebuilt.
    rig.scrollTo(45);
    rig.view.renderImage();
    EXPECT_EQ(rig.view.stats().filmBuilds, 1);
    EXPECT_EQ(rig.view.stats().waveBuilds, 2);
    EXPECT_DOUBLE_EQ(rig.view.filmBitmapRect().x(), before.x() - 300);
    EXPECT_DOUBLE_EQ(rig.view.cacheBaseStart(), 30);
    // Another small scroll restarts the wait.
    rig.scheduler.advance(0.1);
    rig.scrollTo(46);
    rig.scheduler.advance(0.1);
    EXPECT_DOUBLE_EQ(rig.view.cacheBaseStart(), 30);
    rig.scheduler.advance(0.05);
    EXPECT_DOUBLE_EQ(rig.view.cacheBaseStart(), 46);
    rig.view.renderImage();
    EXPECT_EQ(rig.view.stats().filmBuilds, 2);
    EXPECT_DOUBLE_EQ(rig.view.filmBitmapRect().x(), -480);
    // 500 points right: laid out afresh at once.
    rig.scrollTo(71);
    EXPECT_DOUBLE_EQ(rig.view.cacheBaseStart(), 71);
    // Left by more than the pad, too.
    rig.view.renderImage();
    rig.scrollTo(71 - 481.0 / 20);
    EXPECT_DOUBLE_EQ(rig.view.cacheBaseStart(), 71 - 481.0 / 20);
}

TEST(TimelineCanvasView, EveryChangeOfTheKeyLaysOutAfresh)
{
    Rig rig;
    rig.view.renderImage();
    const auto relaidAfter = [&](const std::function<void()>& change) {
        rig.scrollTo(30);
        rig.view.renderImage();
        const int builds = rig.view.stats().filmBuilds;
        change();
        rig.view.apply(rig.input);
        rig.view.renderImage();
        return rig.view.stats().filmBuilds > builds;
    };
    EXPECT_TRUE(relaidAfter([&] { rig.input.pps = 21; }));
    EXPECT_TRUE(relaidAfter([&] { rig.input.width = 1000; }));
    EXPECT_TRUE(relaidAfter([&] { rig.input.filmHeight = 70; }));
    EXPECT_TRUE(relaidAfter([&] { rig.input.waveSrc = QList<double>(3000, 0.5); }));
    EXPECT_TRUE(relaidAfter([&] { rig.view.setScaleOverride(1); }));
    EXPECT_TRUE(relaidAfter([&] { ThemeStore::shared().setId(ThemeID::midnight); }));
    ThemeStore::shared().setId(ThemeID::warm);
    EXPECT_FALSE(relaidAfter([] {}));
    // Near time 0 the pad follows the start, so every scroll lays out afresh.
    rig.input.pps = 20;
    rig.scrollTo(0);
    EXPECT_DOUBLE_EQ(rig.view.leftPad(), 0);
    rig.scrollTo(1);
    EXPECT_DOUBLE_EQ(rig.view.leftPad(), 20);
    EXPECT_DOUBLE_EQ(rig.view.cacheBaseStart(), 1);
}

TEST(TimelineCanvasView, AnotherClipWithAsManyPeaksDrawsItsOwnWaveform)
{
    Rig rig;
    const QImage loud = rig.view.renderImage();
    SourceItem other(QStringLiteral("/clips/b.mp4"), clipInfo(600));
    rig.input.item = other;
    rig.input.waveSrc = QList<double>(4000, 0.0);
    rig.view.apply(rig.input);
    const QImage quiet = rig.view.renderImage();
    // A bar in the middle of the waveform track: tall in the first, flat in the second.
    const QPoint probe(2 * 600 + 1, 2 * (66 + 8));
    EXPECT_NE(loud.pixel(probe), quiet.pixel(probe));
}

TEST(TimelineCanvasView, ThumbnailArrivalsAreCoalescedIntoOneFilmRebuild)
{
    // One cell per second: each cell asks for its own bucket.
    Rig rig;
    rig.input.pps = 96;
    rig.input.start = 100;
    rig.input.width = 2000;
    rig.view.apply(rig.input);
    rig.view.renderImage();
    const int asked = static_cast<int>(rig.cache.pendingCount());
    ASSERT_GE(asked, 30);
    const int filmBuilds = rig.view.stats().filmBuilds;
    const int waveBuilds = rig.view.stats().waveBuilds;
    // All of them arrive well within 0.1 s of each other.
    ASSERT_TRUE(rig.deliveries());
    EXPECT_EQ(rig.cache.imageCount(), asked);
    rig.scheduler.advance(0.119);
    rig.view.renderImage();
    EXPECT_EQ(rig.view.stats().filmBuilds, filmBuilds);
    rig.scheduler.advance(0.001);
    // A small scroll before the paint keeps the layout and the waveform.
    rig.scrollTo(100.1);
    rig.view.renderImage();
    rig.view.renderImage();
    EXPECT_EQ(rig.view.stats().filmBuilds, filmBuilds + 1);
    EXPECT_EQ(rig.view.stats().waveBuilds, waveBuilds);
    EXPECT_DOUBLE_EQ(rig.view.cacheBaseStart(), 100);
}

TEST(TimelineCanvasView, ExactFramesAreAskedForOnlyOnceTheViewportSettles)
{
    // 25 fps at 500 points a second: a frame is 20 points wide.
    Rig rig;
    rig.input.pps = 500;
    rig.view.apply(rig.input);
    rig.view.renderImage();
    EXPECT_FALSE(rig.view.filmSettled());
    const QString clip = ThumbCache::clipText(rig.input.item->id());
    const auto exactPending = [&] {
        int count = 0;
        for (int frame = 0; frame < 15000; ++frame)
            count += rig.cache.isPending(clip + QLatin1Char('#') + QString::number(frame)) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(exactPending(), 0);
    // Scrolling alone does not restart the wait.
    rig.scheduler.advance(0.1);
    rig.scrollTo(10.2);
    rig.scheduler.advance(0.1);
    EXPECT_TRUE(rig.view.filmSettled());
    rig.scheduler.advance(0.12);
    rig.view.renderImage();
    // Cells within one cell width of the view: the 1200 points plus 96 on each side.
    EXPECT_GE(exactPending(), 13);
    EXPECT_LE(exactPending(), 16);
    // A new zoom unsettles it again.
    rig.input.pps = 400;
    rig.view.apply(rig.input);
    EXPECT_FALSE(rig.view.filmSettled());
}

TEST(TimelineCanvasView, ALiveEdgeDragRebuildsNothing)
{
    Rig rig;
    rig.view.renderImage();
    const TimelineCanvasView::Stats before = rig.view.stats();
    EdgeDragStore& drags = EdgeDragStore::shared();
    for (int step = 1; step <= 20; ++step) {
        drags.update(1, false, 40 - step * 0.5);
        rig.view.renderImage();
    }
    EXPECT_EQ(rig.view.stats().filmBuilds, before.filmBuilds);
    EXPECT_EQ(rig.view.stats().waveBuilds, before.waveBuilds);
    EXPECT_EQ(rig.view.activeIndex(), 1);
    EXPECT_DOUBLE_EQ(rig.view.segments()[1].outPoint, 30);
    // An update from the container during the drag keeps the live segments.
    rig.view.apply(rig.input);
    EXPECT_DOUBLE_EQ(rig.view.segments()[1].outPoint, 30);
    drags.end();
    EXPECT_EQ(rig.view.activeIndex(), 0);
    EXPECT_DOUBLE_EQ(rig.view.segments()[1].outPoint, 40);
    EXPECT_EQ(rig.view.stats().filmBuilds, before.filmBuilds);
}

TEST(TimelineCanvasView, ALiveResizeDrawsThePlaceholderAndKeepsTheBitmaps)
{
    Rig rig;
    rig.view.renderImage();
    rig.input.isResizing = true;
    rig.input.width = 900;
    rig.view.apply(rig.input);
    const QImage placeholder = rig.view.renderImage();
    EXPECT_EQ(rig.view.stats().filmBuilds, 1);
    EXPECT_DOUBLE_EQ(rig.view.bitmapWidth(), 2160);
    // The faint band across the middle of the waveform track.
    const QColor band = placeholder.pixelColor(2 * 800, 2 * (66 + 16));
    EXPECT_GT(band.red(), band.blue());
    rig.input.isResizing = false;
    rig.view.apply(rig.input);
    EXPECT_DOUBLE_EQ(rig.view.bitmapWidth(), 900 + 480 + 480);
}

TEST(TimelineCanvasView, WithoutAClipOnlyTheEmptyTracksAreDrawn)
{
    Rig rig;
    rig.view.renderImage();
    rig.input.item.reset();
    rig.input.waveSrc.clear();
    rig.view.apply(rig.input);
    EXPECT_TRUE(rig.view.segments().isEmpty());
    rig.scrollTo(35);
    rig.scheduler.advance(1);
    const QImage image = rig.view.renderImage();
    EXPECT_FALSE(rig.view.hasFilmBitmap());
    // The film track: the well under the veil, the same everywhere.
    EXPECT_EQ(image.pixel(10, 60), image.pixel(2000, 60));
}

// The largest luma (0 to 255) along a row between two x, in points at scale 2.
int brightest(const QImage& image, int fromX, int toX, int y)
{
    int best = 0;
    for (int x = 2 * fromX; x < 2 * toX; ++x)
        best = std::max(best, qGray(image.pixel(x, 2 * y)));
    return best;
}

TEST(TimelineCanvasView, RealFramesShowThroughTheKeptSegments)
{
    ThumbCache cache;
    ManualScheduler scheduler;
    TimelineCanvasView view(scheduler, cache);
    view.setScaleOverride(2);
    SourceItem item(QString::fromStdString(testsupport::fixture("framenumbers.mp4")), clipInfo(12));
    item.segments = {Segment(1, 4), Segment(4.001, 6), Segment(8, 11)};
    item.activeIndex = 1;
    TimelineCanvas input;
    input.item = item;
    input.start = 0;
    input.pps = 100;
    input.width = 1200;
    input.filmHeight = 61;
    input.waveHeight = 32;
    QList<double> peaks;
    for (int i = 0; i < 480; ++i)
        peaks.append(0.15 + 0.8 * std::abs(std::sin(i * 0.11)));
    input.waveSrc = peaks;
    input.duration = 12;
    view.apply(input);
    view.renderImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 20'000));
    scheduler.advance(0.3);
    QImage image = view.renderImage();
    scheduler.advance(0.3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 20'000));
    scheduler.advance(0.3);
    image = view.renderImage();
    const QString path = testsupport::keepForInspection(image, QStringLiteral("timeline-canvas"));
    // Film: the white bars are brighter inside a kept segment than under the
    // veil between segments.
    EXPECT_GT(brightest(image, 810, 1090, 30), brightest(image, 610, 790, 30) + 60) << path.toStdString();
    // The active segment's outline is gold.
    const QColor outline = image.pixelColor(2 * 401, 2 * 30);
    EXPECT_GT(outline.red(), outline.blue() + 40) << path.toStdString();
}

} // namespace
