#include "ui/timeline/EdgeGrips.h"
#include "ui/timeline/RulerLayout.h"
#include "ui/timeline/SnapshotView.h"
#include "ui/timeline/TimelineSnapshot.h"

#include <gtest/gtest.h>

namespace {

MediaInfo clipInfo(double duration, int64_t num = 25, int64_t den = 1)
{
    MediaInfo info;
    info.duration = duration;
    info.video.frameRateNum = num;
    info.video.frameRateDen = den;
    info.video.frameRate = static_cast<double>(num) / static_cast<double>(den);
    return info;
}

const FrameRate k25(25, 1);
const FrameRate kNtsc(30000, 1001);

TEST(RulerLayout, StepMinorAndLabelForZoomAndRate)
{
    struct Case {
        FrameRate rate;
        double pps;
        int64_t step;
        int64_t minor;
        int64_t labelFrame;
        const char* label;
    };
    const Case cases[] = {
        {k25, 100, 50, 25, 50, "00:02"},
        {k25, 2500, 2, 1, 48, "48f"},
        // 1 s and 3 s of 29.97 fps round to 30 and 90 frames.
        {kNtsc, 120, 30, 15, 30, "00:01"},
        {kNtsc, 45, 90, 45, 90, "00:03"},
        // An hour and more reads h:mm:ss.
        {kNtsc, 45, 90, 45, 107893, "1:00:00"},
        // Nothing reaches 120 points: the last candidate, six hours.
        {k25, 0.001, 540000, 270000, 540000, "6:00:00"},
        // Half a frame a second ticks as 1 fps, in whole seconds.
        {FrameRate(1, 2), 100, 2, 1, 1, "00:02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate.fps() << " fps at " << c.pps);
        const int64_t step = rulerlayout::stepFrames(c.rate, c.pps);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(rulerlayout::minorFrames(step, c.rate, c.pps), c.minor);
        EXPECT_EQ(rulerlayout::labelText(c.labelFrame, step, c.rate), QString::fromUtf8(c.label));
    }
}

TEST(RulerLayout, LastLabelEndsAtTheWidthAndCrowdedLabelsAreDropped)
{
    // Ticks at 0, 2 s and 4 s; "00:02" is 28 points by estimate.
    const rulerlayout::Ruler ruler = rulerlayout::layout(0, 2.3, 100, 230, k25);
    ASSERT_EQ(ruler.ticks.size(), 3);
    EXPECT_EQ(ruler.ticks[0].label, QStringLiteral("00:00"));
    EXPECT_DOUBLE_EQ(ruler.ticks[0].labelX, 3);
    EXPECT_EQ(ruler.ticks[1].label, QStringLiteral("00:02"));
    EXPECT_DOUBLE_EQ(ruler.ticks[1].labelX, 230 - 28);
    // Shifted onto the previous label: left out.
    EXPECT_TRUE(ruler.ticks[2].label.isEmpty());
    EXPECT_EQ(ruler.minorCount, 1);
    EXPECT_DOUBLE_EQ(ruler.minorSpacing, 100);

    // The 2 s label shifted to end at the width starts exactly 6 points
    // after the first label's end (3 + 28 + 6 = 37) at width 65: kept; one
    // point narrower it would start 5 points after: left out.
    EXPECT_EQ(rulerlayout::layout(0, 0.65, 100, 65, k25).ticks[1].label, QStringLiteral("00:02"));
    EXPECT_DOUBLE_EQ(rulerlayout::layout(0, 0.65, 100, 65, k25).ticks[1].labelX, 37);
    EXPECT_TRUE(rulerlayout::layout(0, 0.64, 100, 64, k25).ticks[1].label.isEmpty());
}

TEST(EdgeGrips, SizesFollowTheFilmHeight)
{
    struct Case {
        double filmH, grip, ring, core;
    };
    for (const Case& c : {Case{30, 16, 15, 11}, Case{80, 40, 32, 22}, Case{50, 36, 30, 22}, Case{10, 16, 15, 11}}) {
        SCOPED_TRACE(c.filmH);
        const edgegrips::GripMetrics m = edgegrips::gripMetrics(c.filmH);
        EXPECT_DOUBLE_EQ(m.grip, c.grip);
        EXPECT_DOUBLE_EQ(m.ring, c.ring);
        EXPECT_DOUBLE_EQ(m.core, c.core);
    }
    // Centred on x and on the strip's middle.
    EXPECT_EQ(edgegrips::gripBox(100, 80, 46), QRectF(85, 46 + 40 - 20, 30, 40));
}

TEST(EdgeGrips, EdgesNearTheEndsAreClampedOrLeftOut)
{
    struct Case {
        double x;
        std::optional<double> centre;
    };
    const double w = 500;
    for (const Case& c : {Case{-1, 6}, Case{-2, 6}, Case{-3, std::nullopt}, Case{3, 6}, Case{250, 250},
                          Case{w + 1, w - 6}, Case{w + 2, w - 6}, Case{w + 3, std::nullopt}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(edgegrips::gripCentre(c.x, w), c.centre);
    }
}

TEST(EdgeGrips, OnlyTheActiveSegmentWithTheLiveDragAndHover)
{
    SourceItem item(QStringLiteral("/clips/a.mp4"), clipInfo(60));
    item.segments = {Segment(1, 5), Segment(5.001, 10), Segment(20, 30)};
    item.activeIndex = 1;
    const double start = 2;
    const double pps = 10;
    edgegrips::Overlay o = edgegrips::overlay(item, std::nullopt, start, pps, 500, EdgeKey{1, false});
    EXPECT_EQ(o.activeIndex, 1);
    EXPECT_DOUBLE_EQ(o.inX, 30.01);
    EXPECT_DOUBLE_EQ(o.outX, 80);
    EXPECT_FALSE(o.inHighlighted);
    EXPECT_TRUE(o.outHighlighted);

    // The Out edge dragged to 12 s: its guide and grip follow.
    o = edgegrips::overlay(item, EdgeDragStore::Drag{1, false, 12}, start, pps, 500, std::nullopt);
    EXPECT_DOUBLE_EQ(o.outX, 100);
    EXPECT_EQ(o.outGrip, 100);
    // The touching edge of the first segment moves with a dragged In edge.
    const QList<Segment> live =
        EdgeDragStore::shared().liveSegments(item, EdgeDragStore::Drag{1, true, 4});
    EXPECT_DOUBLE_EQ(live[0].outPoint, 4);
    o = edgegrips::overlay(item, EdgeDragStore::Drag{1, true, 4}, start, pps, 500, EdgeKey{0, false});
    EXPECT_DOUBLE_EQ(o.inX, 20);
    // Hover over another segment's edge highlights nothing here.
    EXPECT_FALSE(o.inHighlighted || o.outHighlighted);

    // An active index past the list is clamped to the last segment.
    item.activeIndex = 7;
    o = edgegrips::overlay(item, std::nullopt, 0, 10, 250, std::nullopt);
    EXPECT_EQ(o.activeIndex, 2);
    EXPECT_DOUBLE_EQ(o.inX, 200);
    EXPECT_FALSE(o.outGrip.has_value()) << "300 points lies past 252";
}

TEST(SnapshotGeometry, MarginAndScale)
{
    snapshotgeometry::Capture c = snapshotgeometry::capture(1, 100, 800);
    EXPECT_DOUBLE_EQ(c.padPoints, 64);
    EXPECT_NEAR(c.padStart, 0.36, 1e-12);
    EXPECT_DOUBLE_EQ(c.renderWidth, 864);
    c = snapshotgeometry::capture(0, 100, 800);
    EXPECT_DOUBLE_EQ(c.padPoints, 0);
    EXPECT_DOUBLE_EQ(c.renderWidth, 800);
    // Near the start the margin is what there is.
    EXPECT_NEAR(snapshotgeometry::capture(0.2, 100, 800).padPoints, 20, 1e-9);
    EXPECT_EQ(snapshotgeometry::capture(1, 100, 1600).scale, 2);
    EXPECT_EQ(snapshotgeometry::capture(1, 100, 1601).scale, 1);
}

// A snapshot on a manual clock whose renderer makes a plain picture of the
// asked size and counts its calls.
struct SnapRig {
    ManualScheduler scheduler;
    TimelineSnapshot snap{scheduler};
    std::vector<TimelineSnapshot::RenderJob> jobs;
    bool fail = false;
    TimelineSnapshot::Request request;

    SnapRig()
    {
        snap.setRenderer([this](const TimelineSnapshot::RenderJob& job) {
            jobs.push_back(job);
            if (fail)
                return QImage();
            QImage image(static_cast<int>(job.width), 10, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            return image;
        });
        request.start = 1;
        request.pps = 100;
        request.width = 800;
        request.height = 160;
        request.zoom = 3;
    }
};

TEST(TimelineSnapshot, RendersOnlyWhenSomethingWillShowIt)
{
    SnapRig rig;
    // Nothing shows snapshots: the capture costs no render.
    EXPECT_FALSE(rig.snap.capture(4, 4, rig.request));
    EXPECT_TRUE(rig.jobs.empty());
    EXPECT_FALSE(rig.snap.hasImage());
    {
        // A view appearing renders the capture that was asked for.
        SnapshotView view(rig.snap);
        ASSERT_EQ(rig.jobs.size(), 1U);
        EXPECT_TRUE(view.image().cacheKey() == rig.snap.image().cacheKey());
        EXPECT_DOUBLE_EQ(rig.jobs[0].start, rig.snap.captureStart());
        EXPECT_TRUE(rig.snap.capture(5, 5, rig.request));
        EXPECT_EQ(rig.jobs.size(), 2U);
        EXPECT_EQ(view.imageSets(), 2);
        // The same picture again does not touch the view.
        view.setImage(rig.snap.image());
        EXPECT_EQ(view.imageSets(), 2);
    }
    // The view is gone: no renders again, until the hook asks for them.
    rig.snap.capture(6, 6, rig.request);
    EXPECT_EQ(rig.jobs.size(), 2U);
    int hooked = 0;
    rig.snap.setHook([&hooked](const QImage&) { ++hooked; });
    EXPECT_EQ(rig.jobs.size(), 3U);
    EXPECT_EQ(hooked, 1);
}

TEST(TimelineSnapshot, CaptureStoresHiddenAndArmsOneWatchdog)
{
    SnapRig rig;
    TimelineSnapshot::Demand demand(rig.snap);
    // A stale generation changes nothing, not even the watchdog.
    EXPECT_FALSE(rig.snap.capture(1, 2, rig.request));
    EXPECT_TRUE(rig.jobs.empty());
    EXPECT_EQ(rig.scheduler.pendingCount(), 0U);

    ASSERT_TRUE(rig.snap.capture(2, 2, rig.request));
    EXPECT_EQ(rig.jobs[0].scale, 2);
    EXPECT_DOUBLE_EQ(rig.jobs[0].width, 864);
    EXPECT_FALSE(rig.snap.isShown());
    EXPECT_EQ(rig.snap.dx(), 0);
    EXPECT_DOUBLE_EQ(rig.snap.capturePadLeft(), 64);
    EXPECT_NEAR(rig.snap.captureStart(), 0.36, 1e-12);
    EXPECT_DOUBLE_EQ(rig.snap.captureZoom(), 3);
    EXPECT_DOUBLE_EQ(rig.snap.startSeconds(), 1);

    rig.scheduler.advance(0.5);
    ASSERT_TRUE(rig.snap.capture(3, 3, rig.request));
    EXPECT_EQ(rig.scheduler.pendingCount(), 1U);
    rig.scheduler.advance(1.1);
    EXPECT_TRUE(rig.snap.isActive() == false);
    EXPECT_EQ(rig.scheduler.pendingCount(), 1U) << "due 1.2 s after the second capture";
    rig.scheduler.advance(0.2);
    EXPECT_EQ(rig.scheduler.pendingCount(), 0U);
    EXPECT_TRUE(rig.snap.hasImage()) << "a hidden snapshot outlives its watchdog";

    // A failed render leaves the picture and the watchdog as they were.
    const qint64 before = rig.snap.image().cacheKey();
    rig.fail = true;
    EXPECT_FALSE(rig.snap.capture(4, 4, rig.request));
    EXPECT_EQ(rig.snap.image().cacheKey(), before);
    EXPECT_EQ(rig.scheduler.pendingCount(), 0U);
}

TEST(TimelineSnapshot, AShownSnapshotIsKeptUntilTheWatchdogHidesIt)
{
    SnapRig rig;
    TimelineSnapshot::Demand demand(rig.snap);
    ASSERT_TRUE(rig.snap.capture(1, 1, rig.request));
    rig.snap.setShown(true);
    EXPECT_TRUE(rig.snap.isActive());
    EXPECT_FALSE(rig.snap.capture(2, 2, rig.request));
    EXPECT_EQ(rig.jobs.size(), 1U);
    rig.scheduler.advance(1.2);
    EXPECT_FALSE(rig.snap.isShown());
    EXPECT_FALSE(rig.snap.hasImage());
}

} // namespace
