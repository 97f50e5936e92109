/*
 * Checks the timeline's layout arithmetic by feeding plain numbers to free functions and comparing
 * points and seconds with values worked out by hand. Most tests build an Inputs through the
 * helper, turn it into a Geometry with compute, and either check its fields or pass it on to the
 * functions for waveform bars, edges and bands. The track fitting, uncovered stretches, snap
 * distances and scroll position are called directly, without compute. Nothing is shared between
 * tests, so they can run in any order.
 */
#include "ui/timeline/TimelineLayout.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

namespace tl = timelinelayout;

// Ten seconds at zoom 1 show the whole clip, so the scale is width / 10 points per second. The
// default track heights add up to the 142 that the expected values divide by.
tl::Inputs inputs(double width, double height, double filmTrackH = 108, double waveTrackH = 34)
{
    tl::Inputs in;
    in.width = width;
    in.height = height;
    in.duration = 10;
    in.zoom = 1;
    in.filmTrackH = filmTrackH;
    in.waveTrackH = waveTrackH;
    return in;
}

// The tracks get the height less 10, but at least 90, split in the ratio of the asked heights. At
// 400 that is 390 for 500 asked, a scale of 0.78, giving 234 and 156. At 0 the wave's share of 90
// would be 21.5, so its floor of 26 applies and the sum exceeds 90. The strip is the film height
// less 40, and the total adds 11 to both tracks.
TEST(TimelineLayout, TracksShareTheHeightInTheUsersProportionAboveTheirFloors)
{
    const struct {
        double height, film, wave;
        double filmH, stripH, waveH, totalH;
    } cases[] = {
        // 133 / 142 of both asked heights.
        {143, 108, 34, 101.15493, 61.15493, 31.84507, 144.0},
        // The pane keeps at least 90 points for the tracks.
        {0, 108, 34, 68.45070, 28.45070, 26, 105.45070},
        // Heights asked below 52 and 24 count as 52 and 24.
        {86, 10, 10, 61.57895, 21.57895, 28.42105, 101.0},
        {400, 300, 200, 234, 194, 156, 401},
    };
    for (const auto& row : cases) {
        const tl::Geometry g = tl::compute(inputs(800, row.height, row.film, row.wave));
        EXPECT_NEAR(g.filmH, row.filmH, 1e-4) << row.height;
        EXPECT_NEAR(g.stripH, row.stripH, 1e-4) << row.height;
        EXPECT_NEAR(g.waveH, row.waveH, 1e-4) << row.height;
        EXPECT_NEAR(g.totalH, row.totalH, 1e-4) << row.height;
        EXPECT_DOUBLE_EQ(g.contentH, g.stripH + 18);
    }
}

// Calling fitTracks directly allows a height of 10, which compute would raise to 90. There 10 / 76
// is held at 0.35, and the scaled 18.2 and 8.4 then rise to the floors 40 and 26. A film height of
// 40 would leave no strip, so the strip has its own floor of 6.
TEST(TimelineLayout, TooLittleHeightShrinksBothTracksTo35PercentThenHoldsTheirFloors)
{
    const struct {
        double avail, filmBase, waveBase;
        double scale, filmH, stripH, waveH;
    } cases[] = {
        {10, 52, 24, 0.35, 40, 6, 26},
        {90, 200, 100, 0.35, 70, 30, 35},
        {90, 60, 30, 1, 60, 20, 30},
    };
    for (const auto& row : cases) {
        tl::Geometry g;
        tl::fitTracks(g, row.avail, row.filmBase, row.waveBase);
        EXPECT_NEAR(g.scale, row.scale, 1e-9) << row.avail;
        EXPECT_NEAR(g.filmH, row.filmH, 1e-9) << row.avail;
        EXPECT_NEAR(g.stripH, row.stripH, 1e-9) << row.avail;
        EXPECT_NEAR(g.waveH, row.waveH, 1e-9) << row.avail;
    }
}

TEST(TimelineLayout, VisibleRangeIsClampedIntoTheClip)
{
    // NaN compares false with everything, so the order of operands in a clamp decides whether it
    // spreads into span and scale. It has to come out as zoom 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double duration, zoom, start;
        double span, viewStart, pps, contentW;
    } cases[] = {
        {10, 1, 3, 10, 0, 100, 1000},
        {10, 4, 3, 2.5, 3, 400, 4000},
        {10, 4, 9, 2.5, 7.5, 400, 4000},    // beyond dur − span
        {10, 4, -2, 2.5, 0, 400, 4000},     // before the start
        {10, 0.5, 3, 10, 0, 100, 1000},     // a zoom below 1 shows the whole clip
        {10, nan, 3, 10, 0, 100, 1000},
        {10, 1000, 1, 0.05, 1, 20000, 200000}, // never below 0.05 s
        {0, 1, 0, 0.05, 0, 20000, 1000},    // an empty clip counts as 1 ms
    };
    // Span is duration / zoom and scale is width / span, so zoom 4 gives 2.5 s at 400 points per
    // second. Content width is duration times scale but not less than the view: the empty clip
    // would get 0.001 × 20000 = 20 points and gets 1000.
    for (const auto& row : cases) {
        tl::Inputs in = inputs(1000, 200);
        in.duration = row.duration;
        in.zoom = row.zoom;
        in.timelineStart = row.start;
        const tl::Geometry g = tl::compute(in);
        EXPECT_NEAR(g.span, row.span, 1e-9) << row.zoom << " " << row.start;
        EXPECT_NEAR(g.start, row.viewStart, 1e-9) << row.zoom << " " << row.start;
        EXPECT_NEAR(g.pps, row.pps, 1e-6) << row.zoom << " " << row.start;
        EXPECT_NEAR(g.contentW, row.contentW, 1e-6) << row.zoom << " " << row.start;
    }
}

TEST(TimelineLayout, WaveSliceHasOneBarPerTwoPointsEachTheLargestSampleUnderIt)
{
    QList<double> ramp;
    for (int i = 0; i < 1000; ++i)
        ramp.append(i / 1000.0);
    const struct {
        double width;
        qsizetype bars;
    } cases[] = {{100, 50}, {10, 8}, {1, 8}, {801, 400}};
    // The bar count rounds down, 801 giving 400, and does not fall below 8 however narrow the
    // view.
    for (const auto& row : cases) {
        const tl::Geometry g = tl::compute(inputs(row.width, 200));
        const tl::WaveSlice slice = tl::waveSlice(ramp, g);
        EXPECT_EQ(slice.bars.size(), row.bars) << row.width;
        EXPECT_EQ(slice.sourceCount, 1000);
        EXPECT_DOUBLE_EQ(slice.samplesPerSecond, 100);
    }
    // 100 points over 10 s: bar j covers samples 20j … 20j + 20 (shared).
    const tl::WaveSlice slice = tl::waveSlice(ramp, tl::compute(inputs(100, 200)));
    EXPECT_DOUBLE_EQ(slice.bars[0], 0.020);
    // The last bar's range ends at index 1000, one past the data, so it must stop at sample 999.
    EXPECT_DOUBLE_EQ(slice.bars[49], 0.999);
    // Negative samples read as 0; an empty source gives no bars.
    EXPECT_EQ(tl::waveSlice(QList<double>(10, -1), tl::compute(inputs(100, 200))).bars, QList<double>(50, 0));
    const tl::WaveSlice empty = tl::waveSlice({}, tl::compute(inputs(100, 200)));
    EXPECT_TRUE(empty.bars.isEmpty());
    EXPECT_EQ(empty.samplesPerSecond, 0);
}

TEST(TimelineLayout, EdgesAreClampedInsideTheViewAndSegmentsAreNot)
{
    tl::Inputs in = inputs(1000, 200);
    in.zoom = 2;
    in.timelineStart = 2.25; // 200 pt/s from 2.25 s
    const tl::Geometry g = tl::compute(in);
    const QList<Segment> segments = {Segment(2, 4), Segment(4, 9)};
    // Extents keep their true positions: (2 − 2.25) × 200 = −50 and (9 − 2.25) × 200 = 1350. Edges
    // are held 6 points inside either side, so they stay reachable.
    EXPECT_EQ(tl::segmentExtents(segments, g),
              (QList<tl::SegmentExtent>{{0, -50, 350}, {1, 350, 1350}}));
    const QList<tl::EdgePosition> edges = tl::edgePositions(segments, g);
    ASSERT_EQ(edges.size(), 4);
    EXPECT_EQ(edges[0], (tl::EdgePosition{0, true, 6}));   // at −50
    EXPECT_EQ(edges[1], (tl::EdgePosition{0, false, 350}));
    EXPECT_EQ(edges[2], (tl::EdgePosition{1, true, 350}));
    EXPECT_EQ(edges[3], (tl::EdgePosition{1, false, 994})); // beyond the right side
}

TEST(TimelineLayout, BandsFollowTheFilmStrip)
{
    const tl::Geometry g = tl::compute(inputs(800, 143));
    EXPECT_NEAR(tl::pickBand(g).lo, 46, 1e-9);
    EXPECT_NEAR(tl::pickBand(g).hi, 46 + g.stripH, 1e-9);
    // The edge band is 42 points tall and centred on the strip, whatever the strip's height.
    EXPECT_NEAR(tl::edgeBand(g).lo, 46 + g.stripH / 2 - 21, 1e-9);
    EXPECT_NEAR(tl::edgeBand(g).hi, 46 + g.stripH / 2 + 21, 1e-9);
}

TEST(TimelineLayout, UncoveredStretchesOfTheVisibleRange)
{
    using Stretches = QList<std::pair<double, double>>;
    // Segments may come in any order; the gaps still come out sorted by time.
    EXPECT_EQ(tl::uncoveredStretches({Segment(4, 6), Segment(1, 2)}, 0, 10),
              (Stretches{{0, 1}, {2, 4}, {6, 10}}));
    EXPECT_EQ(tl::uncoveredStretches({Segment(0, 10)}, 0, 10), Stretches{});
    // A gap of 0.4 ms counts as touching and is not reported.
    EXPECT_EQ(tl::uncoveredStretches({Segment(0, 5), Segment(5.0004, 10)}, 0, 10), Stretches{});
    // The last argument is a length, not an end time: 4 s from 2 s reaches 6 s.
    EXPECT_EQ(tl::uncoveredStretches({Segment(0, 3)}, 2, 4), (Stretches{{3, 6}}));
}

TEST(TimelineLayout, SnapDistancesAndScrollPosition)
{
    // Eight points at 100 points per second are 0.08 s, longer than the 0.04 s frame at 25 fps.
    EXPECT_DOUBLE_EQ(tl::playheadSnapDistance(100, 25), 0.08);
    EXPECT_DOUBLE_EQ(tl::playheadSnapDistance(1000, 25), 0.04);   // never below a frame
    EXPECT_DOUBLE_EQ(tl::playheadSnapDistance(1000, 0.5), 1);     // one second at 1 fps or less
    EXPECT_DOUBLE_EQ(tl::frameSnapDistance(100), 0.06);
    // A scale of 0 is read as 0.0001 to avoid dividing by zero, hence 6 / 0.0001.
    EXPECT_DOUBLE_EQ(tl::frameSnapDistance(0), 60000);
    EXPECT_DOUBLE_EQ(tl::setPointTolerance(100), 0.08);
    EXPECT_DOUBLE_EQ(tl::setPointTolerance(1000), 0.05);
    EXPECT_DOUBLE_EQ(tl::setPointTolerance(0), 80000);
    EXPECT_DOUBLE_EQ(tl::scrollStart(0, 10, 4), 0);
    // The position is a fraction of the hidden time, 10 − 10 / 4 = 7.5 s. Fractions above 1 count
    // as 1, and a zoom below 1 hides nothing.
    EXPECT_DOUBLE_EQ(tl::scrollStart(1, 10, 4), 7.5);
    EXPECT_DOUBLE_EQ(tl::scrollStart(2, 10, 4), 7.5);
    EXPECT_DOUBLE_EQ(tl::scrollStart(0.5, 10, 0.5), 0);
}

} // namespace
