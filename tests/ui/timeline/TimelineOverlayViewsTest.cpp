#include "model/EdgeDragStore.h"
#include "model/PlayheadStore.h"
#include "store/ThemeStore.h"
#include "ui/timeline/FakeThumbDecoder.h"
#include "ui/timeline/GuidesView.h"
#include "ui/timeline/PlayheadLineView.h"
#include "ui/timeline/ThumbCache.h"
#include "ui/timeline/TimelineCanvasView.h"
#include "ui/timeline/TimelineRulerView.h"
#include "ui/timeline/TimelineTracks.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

namespace {

MediaInfo clipInfo(double duration)
{
    MediaInfo info;
    info.duration = duration;
    info.video.frameRateNum = 25;
    info.video.frameRateDen = 1;
    info.video.frameRate = 25;
    return info;
}

// Stills of a clip whose picture turns from blue to orange over its length.
QList<QImage> stills(int count)
{
    QList<QImage> images;
    for (int i = 0; i < count; ++i) {
        QImage image(64, 36, QImage::Format_RGB32);
        const double f = static_cast<double>(i) / std::max(count - 1, 1);
        image.fill(QColor::fromRgbF(static_cast<float>(0.2 + 0.7 * f), 0.45F, static_cast<float>(0.9 - 0.7 * f)));
        images.append(image);
    }
    return images;
}

// The timeline's track area as its content lays it out: ruler 22, gap 24,
// film 61, waveform 32 five points below, over a clip with three segments
// of which the second is active.
struct Scene {
    FakeThumbDecoders fake;
    ThumbCache cache{fake.factory()};
    ManualScheduler scheduler;
    QWidget root;
    TimelineTracksView* tracksView = nullptr;
    TimelineGuidesView* guides = nullptr;
    PlayheadLineView* playhead = nullptr;
    TimelineTracks tracks;

    // By default a URL the fake decoder cannot read: both drawings fall back
    // to the clip's stills, so they can be compared.
    explicit Scene(bool canvas, const QString& url = QStringLiteral("/clips/broken.mp4"))
    {
        SourceItem item(url, clipInfo(60));
        item.thumbnails = stills(12);
        item.segments = {Segment(2, 6), Segment(6.001, 11), Segment(14, 20)};
        item.activeIndex = 1;
        // One waveform for both drawings: the clip's peaks for the canvas, the
        // visible slice of the same curve for the declarative bars.
        const auto level = [](double t) { return 0.3 + 0.2 * std::sin(t * 1.5); };
        for (int i = 0; i < 600; ++i)
            item.waveformNorm.append(level(i * 0.1));
        QList<double> wave;
        for (int i = 0; i < 400; ++i)
            wave.append(level(1 + (i + 0.5) * 20.0 / 400));
        tracks.item = item;
        tracks.start = 1;
        tracks.pps = 40;
        tracks.w = 800;
        tracks.span = tracks.w / tracks.pps;
        tracks.contentH = 79;
        tracks.waveH = 32;
        tracks.waveSlice = wave;
        tracks.canvas = canvas;
        tracks.theme = ThemeStore::shared().id().id();

        root.resize(800, 180);
        root.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, T::bg());
        root.setPalette(palette);
        tracksView = new TimelineTracksView(scheduler, cache, &root);
        tracksView->setGeometry(0, 0, 800, 180);
        if (tracksView->canvasView() == nullptr && canvas)
            tracksView->apply(tracks);
        tracksView->apply(tracks);
        if (tracksView->canvasView())
            tracksView->canvasView()->setScaleOverride(1);

        guides = new TimelineGuidesView(&root);
        guides->setGeometry(0, 0, 800, 180);
        TimelineGuides g;
        g.item = item;
        g.start = tracks.start;
        g.pps = tracks.pps;
        g.width = tracks.w;
        g.guideTop = tracks.rulerH + 8;
        g.guideHeight = tracks.gapTop - 8 + tracks.filmH() + 5 + tracks.waveH;
        g.filmTop = tracks.filmTop();
        g.filmH = tracks.filmH();
        g.hovered = EdgeKey{1, false};
        guides->apply(g);

        PlayheadStore::shared().setValue(8.5);
        playhead = new PlayheadLineView(&root);
        playhead->setGeometry(0, 0, 800, 180);
        playhead->apply(PlayheadLine{tracks.start, tracks.pps, tracks.rulerH, 180 - tracks.rulerH});
    }

    QImage grab()
    {
        QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(T::bg());
        root.render(&image);
        return image;
    }
};

// Average colour of a rectangle of an image.
QColor mean(const QImage& image, const QRect& rect)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.redF();
            g += c.greenF();
            b += c.blueF();
            ++n;
        }
    return QColor::fromRgbF(static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n));
}

int distance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Where a test's pictures go for looking at: VELMORA_PNG_DIR when set.
void keep(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELMORA_PNG_DIR");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name));
}

TEST(TimelineOverlayViews, GuidesGripsPlayheadAndRulerDrawWhereTheyBelong)
{
    Scene scene(false);
    const QImage image = scene.grab();
    keep(image, QStringLiteral("tracks-legacy.png"));
    const double x0 = scene.tracks.start;
    const double pps = scene.tracks.pps;

    // The active segment's guides, gold, below the ruler; none at the
    // inactive segments' edges (2 s, 14 s, 20 s).
    const auto isGold = [](const QColor& c) { return c.red() > 150 && c.green() > 100 && c.blue() < c.red() - 40; };
    const int inX = static_cast<int>(std::lround((6.001 - x0) * pps));
    const int outX = static_cast<int>(std::lround((11 - x0) * pps));
    const int waveMid = static_cast<int>(scene.tracks.waveTop() + 16);
    EXPECT_TRUE(isGold(image.pixelColor(inX, waveMid))) << image.pixelColor(inX, waveMid).name().toStdString();
    EXPECT_TRUE(isGold(image.pixelColor(outX, waveMid)));
    const int otherX = static_cast<int>(std::lround((14 - x0) * pps));
    const int belowFilm = static_cast<int>(scene.tracks.waveTop() - 2);
    EXPECT_TRUE(isGold(image.pixelColor(outX, belowFilm)));
    EXPECT_FALSE(isGold(image.pixelColor(otherX, belowFilm)));
    // The diamond head sits 3 points above the line's top.
    EXPECT_TRUE(isGold(image.pixelColor(outX, static_cast<int>(scene.tracks.rulerH + 8 - 3 + 3))));

    // The white playhead line and its head.
    const int phX = static_cast<int>(std::floor((8.5 - x0) * pps));
    const QColor line = image.pixelColor(phX, 60);
    EXPECT_GT(line.lightness(), 150) << line.name().toStdString();

    // The hovered Out grip has its ring: gold beside the core, left and right.
    const int filmMid = static_cast<int>(scene.tracks.filmTop() + scene.tracks.filmH() / 2);
    EXPECT_TRUE(isGold(image.pixelColor(outX + 7, filmMid))) << image.pixelColor(outX + 7, filmMid).name().toStdString();
    EXPECT_FALSE(isGold(image.pixelColor(inX + 7, filmMid)));

    // Ruler labels: some light pixels in the label band near the 2 s tick,
    // in the label colour's direction, and none in an empty stretch.
    const auto lightIn = [&image](const QRect& rect) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += image.pixelColor(x, y).lightness() > 110 ? 1 : 0;
        return count;
    };
    const int tick3 = static_cast<int>((3 - x0) * pps);
    EXPECT_GT(lightIn(QRect(tick3 + 3, 4, 26, 12)), 4);

    // Split into layers, the guides view leaves the grips to the handles view.
    scene.guides->setLayers(TimelineGuidesView::Layers::guides);
    const QImage guidesOnly = scene.grab();
    EXPECT_FALSE(isGold(guidesOnly.pixelColor(outX + 7, filmMid)));
    EXPECT_TRUE(isGold(guidesOnly.pixelColor(outX, belowFilm)));
    scene.guides->setLayers(TimelineGuidesView::Layers::handles);
    const QImage handlesOnly = scene.grab();
    EXPECT_TRUE(isGold(handlesOnly.pixelColor(outX + 7, filmMid)));
    EXPECT_FALSE(isGold(handlesOnly.pixelColor(outX, belowFilm)));
}

TEST(TimelineOverlayViews, EveryThemeDrawsItsGoldGuidesAndTheWhitePlayhead)
{
    const ThemeID before = ThemeStore::shared().id();
    for (ThemeID::Case theme : ThemeID::allCases) {
        ThemeStore::shared().setTheme(ThemeID(theme));
        SCOPED_TRACE(ThemeID(theme).rawValue().toStdString());
        for (bool canvas : {false, true}) {
            Scene scene(canvas);
            const QImage image = scene.grab();
            keep(image, QStringLiteral("tracks-%1-%2.png").arg(ThemeID(theme).rawValue(), canvas ? "canvas" : "off"));
            const int outX = static_cast<int>(std::lround((11 - scene.tracks.start) * scene.tracks.pps));
            const QColor guide = image.pixelColor(outX, static_cast<int>(scene.tracks.waveTop() - 2));
            // The line is 1.4 points wide on a half-covered pixel: the theme's
            // gold in hue, somewhat darker.
            const int hueGap = std::abs(guide.hsvHue() - T::gold().hsvHue());
            EXPECT_LE(std::min(hueGap, 360 - hueGap), 12) << guide.name().toStdString() << " vs " << T::gold().name().toStdString();
            EXPECT_GT(guide.value(), 150);
            const int phX = static_cast<int>(std::floor((8.5 - scene.tracks.start) * scene.tracks.pps));
            EXPECT_GT(image.pixelColor(phX, 60).lightness(), 150);
        }
    }
    ThemeStore::shared().setTheme(before);
}

TEST(TimelineOverlayViews, CanvasAndDeclarativeFilmAreasLookAlike)
{
    Scene legacy(false);
    Scene canvas(true);
    ASSERT_NE(canvas.tracksView->canvasView(), nullptr);
    const QImage a = legacy.grab();
    const QImage b = canvas.grab();
    keep(b, QStringLiteral("tracks-canvas.png"));
    // Inside the first segment, clear of guides, grips and the playhead.
    const QRect film(int((2.5 - 1) * 40), int(legacy.tracks.filmTop() + 10), 80, 30);
    EXPECT_LE(distance(mean(a, film), mean(b, film)), 24)
        << mean(a, film).name().toStdString() << " vs " << mean(b, film).name().toStdString();
    // Between segments both are dimmed alike.
    const QRect gap(int((12.5 - 1) * 40), int(legacy.tracks.filmTop() + 10), 30, 30);
    EXPECT_LE(distance(mean(a, gap), mean(b, gap)), 24);
}

TEST(TimelineOverlayViews, TracksRepaintOnlyForChangesAndSettleAfterScrolling)
{
    Scene scene(false);
    const int evaluations = scene.tracksView->evaluations();
    TimelineTracks same = scene.tracks;
    scene.tracksView->apply(same);
    EXPECT_EQ(scene.tracksView->evaluations(), evaluations);
    same.isScrolling = true;
    scene.tracksView->apply(same);
    EXPECT_EQ(scene.tracksView->evaluations(), evaluations + 1);

    // A scroll unsettles the strip; it settles 0.25 s after the last one.
    scene.scheduler.advance(1);
    EXPECT_TRUE(scene.tracksView->ticker().settled());
    same.start += 0.5;
    scene.tracksView->apply(same);
    EXPECT_FALSE(scene.tracksView->ticker().settled());
    scene.scheduler.advance(0.2);
    same.start += 0.5;
    scene.tracksView->apply(same);
    scene.scheduler.advance(0.2);
    EXPECT_FALSE(scene.tracksView->ticker().settled());
    scene.scheduler.advance(0.06);
    EXPECT_TRUE(scene.tracksView->ticker().settled());

    // A click on a segment selects it in the declarative drawing.
    int64_t selected = -1;
    scene.tracksView->setOnSelectSegment([&selected](int64_t i) { selected = i; });
    const double x = (15 - same.start) * same.pps;
    QTest::mouseClick(scene.tracksView, Qt::LeftButton, {}, QPoint(int(x), int(same.filmTop() + 20)));
    EXPECT_EQ(selected, 2);
}

TEST(TimelineOverlayViews, AScrolledFilmStripAsksForPicturesOnlyOnceSettled)
{
    Scene scene(false, QStringLiteral("/clips/a.mp4"));
    scene.scheduler.advance(1);
    TimelineTracks moved = scene.tracks;
    moved.start += 2;
    scene.tracksView->apply(moved);
    scene.grab();
    EXPECT_EQ(scene.cache.pendingCount(), 0) << "a moving strip shows what is cached";
    scene.scheduler.advance(0.25);
    ASSERT_TRUE(scene.tracksView->ticker().settled());
    scene.grab();
    EXPECT_GT(scene.cache.pendingCount() + scene.cache.imageCount(), 0);
    // Let the queued decodes finish before the cache goes.
    EXPECT_TRUE(QTest::qWaitFor([&scene] { return scene.cache.pendingCount() == 0; }, 5000));
}

TEST(TimelineOverlayViews, OverlaysTakeNoMouseInputAndFollowTheirStores)
{
    Scene scene(true);
    EXPECT_TRUE(scene.playhead->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(scene.guides->testAttribute(Qt::WA_TransparentForMouseEvents));
    PlayheadStore::shared().setValue(3);
    EXPECT_DOUBLE_EQ(scene.playhead->lineX(), 80);
    EdgeDragStore::shared().update(1, false, 12);
    ASSERT_TRUE(scene.guides->drag().has_value());
    EXPECT_DOUBLE_EQ(scene.guides->drag()->value, 12);
    EdgeDragStore::shared().end();
    EXPECT_FALSE(scene.guides->drag().has_value());
}

TEST(TimelineOverlayViews, RulerRepaintsOnlyWhenItsValuesChange)
{
    TimelineRulerView ruler;
    TimelineRuler input{0, 10, 100, 1000, 22, FrameRate(25, 1), QStringLiteral("dark")};
    ruler.apply(input);
    ruler.apply(input);
    EXPECT_EQ(ruler.repaintsAsked(), 1);
    input.start = 0.5;
    ruler.apply(input);
    EXPECT_EQ(ruler.repaintsAsked(), 2);
}

TEST(TimelineOverlayViews, SnapshotPictureOfTheDeclarativeTracks)
{
    Scene scene(true);
    TimelineTracks tracks = scene.tracks;
    tracks.canvas = false;
    const QImage image = tracksdraw::renderImage(tracks, 180, 2, scene.cache);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1600, 360));
    keep(image, QStringLiteral("snapshot.png"));
}

} // namespace
