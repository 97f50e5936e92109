#include "ui/timeline/TimelineInputLogic.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using Mode = TimelineInputLogic::Mode;
using tl = timelinelayout::EdgePosition;

// Everything the callbacks were called with, in order, as text.
struct Calls {
    QStringList log;
    QStringList err;
};

TimelineInputLogic makeLogic(Calls& calls)
{
    TimelineInputLogic::Diagnostics diagnostics;
    diagnostics.dev = true;
    diagnostics.err = [&calls](const QString& line) { calls.err.append(line); };
    TimelineInputLogic logic(diagnostics);
    TimelineInput& in = logic.input;
    in.onScrub = [&calls](double t) { calls.log.append(QString::asprintf("scrub %.3f", t)); };
    in.onEnd = [&calls] { calls.log.append("end"); };
    in.onHover = [&calls](int64_t i, bool isIn) { 
        calls.log.append(QStringLiteral("hover %1 %2").arg(i).arg(isIn ? "true" : "false"));
    };
    in.onPickSegment = [&calls](int64_t i, bool move) { calls.log.append(QStringLiteral("pick %1 %2").arg(i).arg(move)); };
    in.onPlaySegment = [&calls](int64_t i) { calls.log.append(QStringLiteral("play %1").arg(i)); };
    in.onDragEdge = [&calls](int64_t i, bool isIn, double t) {
        calls.log.append(QString::asprintf("edge %d %d %.3f", static_cast<int>(i), isIn ? 1 : 0, t));
    };
    in.onDeleteSegment = [&calls](int64_t i) { calls.log.append(QStringLiteral("delete %1").arg(i)); };
    in.onDeleteOthers = [&calls](int64_t i) { calls.log.append(QStringLiteral("others %1").arg(i)); };
    in.onSplitAtPlayhead = [&calls] { calls.log.append("split"); };
    return logic;
}

// The snap fixture: 1040 × 200, inset 20, 10 s at 100 pt/s, one segment
// with its In at x′ 200 and its Out at x′ 500.
TimelineInputLogic snapFixture(Calls& calls)
{
    TimelineInputLogic logic = makeLogic(calls);
    logic.boundsWidth = 1040;
    logic.boundsHeight = 200;
    logic.input.inset = 20;
    logic.input.duration = 10;
    logic.input.viewStart = 0;
    logic.input.pxPerSec = 100;
    logic.input.edges = {{0, true, 200}, {0, false, 500}};
    return logic;
}

// A timeline 1000 wide, 10 s at 100 pt/s, film strip 46 … 107, two
// touching segments 0–3 s and 3–6 s and a third 8–10 s.
TimelineInputLogic timelineFixture(Calls& calls, int64_t active)
{
    TimelineInputLogic logic = makeLogic(calls);
    logic.boundsWidth = 1000;
    logic.boundsHeight = 180;
    TimelineInput& in = logic.input;
    in.duration = 10;
    in.pxPerSec = 100;
    in.segments = {{0, 0, 300}, {1, 300, 600}, {2, 800, 1000}};
    in.edges = {{0, true, 6}, {0, false, 300}, {1, true, 300}, {1, false, 600}, {2, true, 800}, {2, false, 994}};
    in.activeIndex = active;
    in.pickBand = {46, 107};
    in.edgeBand = {55.5, 97.5};
    return logic;
}

TEST(TimelineInputLogic, SnappedTimeOnTheFixture)
{
    const struct {
        double x, t;
    } cases[] = {{188, 1.88}, {192, 2}, {200, 2}, {208, 2}, {212, 2.12},
                 {220, 2.2},  {300, 3}, {492, 5}, {508, 5}};
    for (const auto& row : cases) {
        Calls calls;
        TimelineInputLogic logic = snapFixture(calls);
        EXPECT_NEAR(logic.snappedTime(row.x), row.t, 1e-9) << row.x;
    }
}

TEST(TimelineInputLogic, SnapLockHoldsUpTo14PointsAndReleasesBeyond)
{
    Calls calls;
    TimelineInputLogic logic = snapFixture(calls);
    QStringList lines;
    for (int x : {200, 205, 210, 214, 218})
        lines.append(QString::asprintf("x=%d→%.3f", x, logic.snappedTime(x)));
    EXPECT_EQ(lines.join("  "), "x=200→2.000  x=205→2.000  x=210→2.000  x=214→2.000  x=218→2.180");
    EXPECT_FALSE(logic.lockedEdgeX());
    // Coming back within 10 points snaps again.
    EXPECT_NEAR(logic.snappedTime(209), 2, 1e-9);
    EXPECT_EQ(calls.err.filter("SNAP ").size(), 2);
    EXPECT_EQ(calls.err.filter("SNAP ").first(), "SNAP edgeX=200.0 t=2.000");
}

TEST(TimelineInputLogic, TimeAtXIsClampedToTheUsableWidthAndTheDuration)
{
    Calls calls;
    TimelineInputLogic logic = snapFixture(calls);
    logic.input.viewStart = 1;
    EXPECT_DOUBLE_EQ(logic.timeAtX(-50), 1);
    EXPECT_DOUBLE_EQ(logic.timeAtX(2000), 10);  // 1000 / 100 + 1, beyond the duration
    logic.input.viewStart = 0;
    EXPECT_DOUBLE_EQ(logic.timeAtX(2000), 10);
    logic.input.pxPerSec = 0;                    // treated as 0.0001
    EXPECT_DOUBLE_EQ(logic.timeAtX(0.00005), 0.5);
    logic.input.pxPerSec = 100;
    logic.boundsWidth = 30;                      // usable width of 1 point or less
    EXPECT_DOUBLE_EQ(logic.timeAtX(1), 0.01);
    EXPECT_DOUBLE_EQ(logic.timeAtX(500), 0.01);
}

TEST(TimelineInputLogic, PressesByBand)
{
    const struct {
        const char* name;
        int64_t active;
        double x, y;
        int clicks;
        Mode mode;
        QStringList log;
    } cases[] = {
        // The ruler scrubs, at once, to the pointer.
        {"ruler", 0, 250, 10, 1, Mode::scrub, {"scrub 2.500"}},
        {"waveform", 0, 450, 150, 1, Mode::scrub, {"scrub 4.500"}},
        // The film strip away from edges picks and never scrubs.
        {"film", 0, 450, 70, 1, Mode::none, {"pick 1 0"}},
        {"film gap", 0, 700, 70, 1, Mode::none, {}},
        // In the edge band the nearest edge is grabbed.
        {"edge", 0, 590, 76, 1, Mode::outPoint, {"pick 1 0"}},
        // Touching edges: the active segment's, else the later segment's In.
        {"seam active 0", 0, 302, 76, 1, Mode::outPoint, {"pick 0 0"}},
        {"seam none active", 2, 302, 76, 1, Mode::inPoint, {"pick 1 0"}},
        // 20 points from any edge in the edge band: pick (film) or scrub.
        {"edge band far", 0, 420, 76, 1, Mode::none, {"pick 1 0"}},
        // A double click on the film strip plays and does nothing else.
        {"double film", 0, 450, 70, 2, Mode::none, {"play 1"}},
        {"double ruler", 0, 250, 10, 2, Mode::scrub, {"scrub 2.500"}},
        {"double gap", 0, 700, 70, 2, Mode::none, {}},
    };
    for (const auto& row : cases) {
        Calls calls;
        TimelineInputLogic logic = timelineFixture(calls, row.active);
        logic.press(row.x, row.y, row.clicks);
        EXPECT_EQ(logic.mode(), row.mode) << row.name;
        EXPECT_EQ(calls.log, row.log) << row.name;
    }
}

TEST(TimelineInputLogic, EdgeBandAwayFromEdgesScrubsOutsideTheFilmStrip)
{
    Calls calls;
    TimelineInputLogic logic = timelineFixture(calls, 0);
    // A 6-point strip: the 42-point edge band reaches beyond it.
    logic.input.pickBand = {46, 52};
    logic.input.edgeBand = {28, 70};
    logic.press(420, 65, 1);
    EXPECT_EQ(logic.mode(), Mode::scrub);
    EXPECT_EQ(calls.log, QStringList{"scrub 4.200"});
}

TEST(TimelineInputLogic, RightmostStretchOfTheFilmStripGrabsTheLastEdge)
{
    Calls calls;
    TimelineInputLogic logic = timelineFixture(calls, 0);
    // A tall strip: 46 … 146, edge band 75 … 117.
    logic.input.pickBand = {46, 146};
    logic.input.edgeBand = {75, 117};
    logic.press(980, 130, 1);
    EXPECT_EQ(logic.mode(), Mode::outPoint);
    EXPECT_EQ(logic.activeEdge(), (EdgeKey{2, false}));
    logic.release();
    // Left of the last 24 points it picks.
    calls.log.clear();
    logic.press(970, 130, 1);
    EXPECT_EQ(logic.mode(), Mode::none);
    EXPECT_EQ(calls.log, QStringList{"pick 2 0"});
}

TEST(TimelineInputLogic, DragsAndReleases)
{
    Calls calls;
    TimelineInputLogic logic = timelineFixture(calls, 1);
    int released = 0;
    logic.input.onRelease = [&released] { ++released; };
    // An edge drag reports the unsnapped pointer time and ends with onEnd.
    logic.press(600, 76, 1);
    logic.drag(501);
    logic.drag(-40);
    logic.release();
    EXPECT_EQ(calls.log, (QStringList{"pick 1 0", "edge 1 0 5.010", "edge 1 0 0.000", "end"}));
    EXPECT_EQ(logic.mode(), Mode::none);
    EXPECT_FALSE(logic.activeEdge());
    // A pick then a drag does nothing; its release calls nothing.
    calls.log.clear();
    logic.press(450, 70, 1);
    logic.drag(470);
    logic.release();
    EXPECT_EQ(calls.log, QStringList{"pick 1 0"});
    // A scrub snaps to edges on the way; the lock outlives the release.
    calls.log.clear();
    logic.press(250, 10, 1);
    logic.drag(295);
    logic.drag(310);
    logic.release();
    EXPECT_EQ(calls.log, (QStringList{"scrub 2.500", "scrub 3.000", "scrub 3.000"}));
    calls.log.clear();
    logic.press(312, 10, 1);
    EXPECT_EQ(calls.log, QStringList{"scrub 3.000"});
    EXPECT_EQ(released, 3);
}

TEST(TimelineInputLogic, HoverPrefersTheActiveSegmentAndReportsChangesOnly)
{
    Calls calls;
    TimelineInputLogic logic = timelineFixture(calls, 0);
    // Touching edges: the active segment's.
    EXPECT_EQ(logic.hover(298, 76), (EdgeKey{0, false}));
    EXPECT_EQ(logic.hover(299, 76), (EdgeKey{0, false}));
    EXPECT_EQ(logic.hover(450, 76), std::nullopt);
    // The right-most 24 points reach the last edge at any height.
    EXPECT_EQ(logic.hover(990, 10), (EdgeKey{2, false}));
    logic.exit();
    logic.exit();
    EXPECT_EQ(calls.log, (QStringList{"hover 0 false", "hover -1 false", "hover 2 false", "hover -1 false"}));
    // Nothing while the zoom slider is dragged.
    logic.input.isZoomDragging = true;
    EXPECT_EQ(logic.hover(298, 76), std::nullopt);
    EXPECT_EQ(calls.log.size(), 4);
}

TEST(TimelineInputLogic, RightClickTargetsTheSegmentUnderThePointer)
{
    Calls calls;
    TimelineInputLogic logic = timelineFixture(calls, 0);
    EXPECT_FALSE(logic.rightPress(450, 10));  // outside the film strip
    EXPECT_FALSE(logic.rightPress(700, 70));  // no segment there
    EXPECT_TRUE(calls.log.isEmpty());
    EXPECT_TRUE(logic.rightPress(450, 70));
    EXPECT_EQ(logic.pendingSegment(), 1);
    EXPECT_DOUBLE_EQ(logic.pendingTime(), 4.5);
    logic.deleteAction();
    logic.splitAtPlayheadAction();
    logic.deleteOthersAction();
    EXPECT_EQ(calls.log, (QStringList{"pick 1 0", "delete 1", "split", "others 1"}));
}

TEST(TimelineInputLogic, PickBandProbes)
{
    Calls calls;
    TimelineInputLogic logic = makeLogic(calls);
    logic.input.pickBand = {100, 200};
    for (double y : {100.0, 101.0, 150.0, 199.0, 200.0})
        EXPECT_TRUE(logic.inPickBand(y) && !logic.scrubsAtY(y)) << y;
    for (double y : {60.0, 99.9, 200.1, 230.0})
        EXPECT_TRUE(!logic.inPickBand(y) && logic.scrubsAtY(y)) << y;
}

TEST(TimelineInputLogic, SkipBandsBottomInsetAndDisabledLetTheMouseThrough)
{
    Calls calls;
    TimelineInputLogic logic = makeLogic(calls);
    logic.boundsHeight = 100;
    logic.input.skipBands = {{10, 20}};
    logic.input.bottomInset = 15;
    EXPECT_FALSE(logic.takesMouseAtY(10));
    EXPECT_FALSE(logic.takesMouseAtY(20));
    EXPECT_TRUE(logic.takesMouseAtY(21));
    EXPECT_TRUE(logic.takesMouseAtY(85));
    EXPECT_FALSE(logic.takesMouseAtY(85.5));
    logic.input.enabled = false;
    EXPECT_FALSE(logic.takesMouseAtY(50));
}

} // namespace
