/*
 * Checks how the model turns zoom, start and slider position into the visible part of the current
 * clip, and when it asks for a redraw. Zoom 1 shows the whole clip and zoom z shows duration / z
 * seconds, which in turn limits how late the view may start. Zoom and start are also written to
 * the current source. zoomTick counts the redraws, so the tests compare it before and after a
 * call. Throttling and the end of a scroll run on the scheduler's clock, which moves only when
 * advanced.
 */
#include "ModelTestSupport.h"

#include <cmath>

using namespace modeltest;

namespace {

TEST_F(ModelTest, MaxZoomGivesOneFrameThirtyTwoPoints)
{
    struct Case {
        const char* name;
        double duration;
        int64_t num, den;
        double viewWidth;
        double want;
    };
    // The formula is 32 × duration × fps / width: 32 × 10 × 30 / 600 = 16. A 300-point view counts
    // as 600, so it gives 16 too. Two hours at 60 fps would give 11520 and is capped at 4000; the
    // last case would give about 0.03 and is raised to 1. The 0.1 s clip gets 200, the value used
    // when there is no source.
    const Case cases[] = {
        {"10 s at 30 fps in 600 pt", 10, 30, 1, 600, 16},
        {"10 s at 30 fps in a narrower view", 10, 30, 1, 300, 16},
        {"60 s at 25 fps in 1200 pt", 60, 25, 1, 1200, 40},
        {"2 h at 60 fps is capped", 7200, 60, 1, 1200, 4000},
        {"0.1 s clip", 0.1, 25, 1, 600, 200},
        {"very short clip at a low rate", 0.5, 1, 1, 600, 1},
    };
    for (const Case& c : cases) {
        state->setSources({});
        state->setPrimaryID(std::nullopt);
        add({makeItem("a.mp4", c.duration, c.num, c.den)});
        state->timelineViewW = c.viewWidth;
        EXPECT_DOUBLE_EQ(state->maxZoom(), c.want) << c.name;
    }
    AppState empty(scheduler);
    EXPECT_EQ(empty.maxZoom(), 200);
    EXPECT_EQ(empty.visibleDuration(), 1);
}

TEST_F(ModelTest, ZoomAboutAnAnchorKeepsTheViewInsideTheClip)
{
    add({makeItem("a.mp4", 60)});
    struct Case {
        std::optional<double> anchor;
        double wantStart;
    };
    // The anchor goes to the middle of the 15 s visible at zoom 4: 50 − 7.5 = 42.5. For 58 that
    // would be 50.5, past the latest start of 60 − 15 = 45; for 3 it would be negative, so the
    // view starts at 0.
    const Case cases[] = {{50.0, 42.5}, {58.0, 45.0}, {0.0, 0.0}, {std::nullopt, 0.0}, {3.0, 0.0}};
    for (const Case& c : cases) {
        state->setZoom(1, 0);
        state->zoomTimeline(4, c.anchor);
        EXPECT_EQ(state->timelineZoom, 4);
        EXPECT_DOUBLE_EQ(state->timelineStart, c.wantStart) << (c.anchor ? *c.anchor : -1);
        EXPECT_DOUBLE_EQ(state->sources()[0].viewStart, c.wantStart);
        EXPECT_EQ(state->sources()[0].zoom, 4);
        EXPECT_DOUBLE_EQ(state->zoomSliderPos, std::log(4.0) / std::log(state->maxZoom()));
    }
}

TEST_F(ModelTest, ZoomStepsAndSetZoomClamp)
{
    add({makeItem("a.mp4", 60)});
    state->setZoom(2, 20);
    state->zoomIn(); // without an anchor a zoom change returns to the start
    // One step multiplies the zoom by 1.35, and zoomOut divides by the same factor.
    EXPECT_DOUBLE_EQ(state->timelineZoom, 2.7);
    EXPECT_EQ(state->timelineStart, 0);
    state->zoomOut();
    EXPECT_DOUBLE_EQ(state->timelineZoom, 2.0);

    // At zoom 2 half of the 60 s is visible, so 30 is the latest start.
    state->setZoom(2, 100);
    EXPECT_EQ(state->timelineStart, 30);
    state->setZoom(0.5, 10);
    EXPECT_EQ(state->timelineZoom, 1);
    EXPECT_EQ(state->timelineStart, 0);
    state->setZoom(3, 10);
    state->zoomToFit();
    EXPECT_EQ(state->timelineZoom, 1);
    EXPECT_EQ(state->timelineStart, 0);

    AppState empty(scheduler);
    // Without a source setZoom still takes the zoom but holds the start at 0, whereas zoomTimeline
    // and scrollTimeline change nothing and ask for no redraw.
    empty.setZoom(5, 3);
    EXPECT_EQ(empty.timelineZoom, 5);
    EXPECT_EQ(empty.timelineStart, 0);
    const int64_t before = empty.zoomTick().v();
    empty.zoomTimeline(2, 1.0);
    empty.scrollTimeline(3);
    EXPECT_EQ(empty.timelineZoom, 5);
    EXPECT_EQ(empty.zoomTick().v(), before);
}

TEST_F(ModelTest, ZoomAtTheMaximumStillBumpsOnce)
{
    add({makeItem("a.mp4", 10, 30, 1)}); // maximum 16
    state->zoomTimeline(16, 8.0);
    const double start = state->timelineStart;
    state->zoomSliderPos = -1;
    const int64_t before = state->zoomTick().v();
    // 50 is clamped to the 16 already set, so the anchor at 2 must not move the view. The redraw
    // still happens, and the slider is put back in line with the zoom.
    state->zoomTimeline(50, 2.0);
    EXPECT_EQ(state->timelineZoom, 16);
    EXPECT_EQ(state->timelineStart, start);
    EXPECT_EQ(state->zoomTick().v(), before + 1);
    EXPECT_DOUBLE_EQ(state->zoomSliderPos, 1.0);
}

TEST_F(ModelTest, SliderMappingIsLogarithmic)
{
    add({makeItem("a.mp4", 60)}); // maximum 80 in a 600-point view
    // Position p stands for the maximum raised to p; positions above 1 are clamped.
    EXPECT_NEAR(state->zoomForSliderPosition(0.5), std::sqrt(80.0), 1e-9);
    EXPECT_NEAR(state->zoomForSliderPosition(2.0), 80.0, 1e-9);
    EXPECT_NEAR(state->sliderPosition(80.0), 1.0, 1e-12);

    state->setSources({makeItem("short.mp4", 0.5, 1, 1)}); // maximum 1
    state->setPrimaryID(state->sources()[0].id());
    // With a maximum of 1 its logarithm is 0 and could not be divided by, so log(1.01) takes its
    // place.
    EXPECT_NEAR(state->sliderPosition(1.005), std::log(1.005) / 0.009950330853168092, 1e-12);
}

TEST_F(ModelTest, SliderAppliesAtMostOnceEveryNinetyMillisecondsWhileDragging)
{
    add({makeItem("a.mp4", 60)});
    state->isZoomDragging = true;
    state->applyZoomSlider(0.5);
    const double first = state->timelineZoom;
    EXPECT_NEAR(first, std::sqrt(80.0), 1e-9);
    scheduler.advance(0.05);
    state->applyZoomSlider(0.9); // too soon: ignored
    EXPECT_EQ(state->timelineZoom, first);
    // Now 0.1 s after the applied change; the ignored call did not restart the wait.
    scheduler.advance(0.05);
    state->applyZoomSlider(0.9);
    EXPECT_NEAR(state->timelineZoom, std::pow(80.0, 0.9), 1e-9);

    state->isZoomDragging = false; // clicks on the track apply every time
    state->applyZoomSlider(0.2);
    state->applyZoomSlider(0.3);
    EXPECT_NEAR(state->timelineZoom, std::pow(80.0, 0.3), 1e-9);

    state->isApplyingZoom = true; // a callback caused by the zoom itself
    state->applyZoomSlider(1.0);
    EXPECT_NEAR(state->timelineZoom, std::pow(80.0, 0.3), 1e-9);
}

TEST_F(ModelTest, SmallMovesOfTheStartDoNotRedraw)
{
    add({makeItem("hour.mp4", 3600)});
    const int64_t before = state->zoomTick().v();
    state->setTimelineStart(0.36); // within 0.0001 of the visible 3600 s
    // The distance is taken from the previous start, not from the one last drawn: 0.36005 is over
    // the 0.36 s limit from 0 but only 0.00005 from 0.36. The start is stored even without a
    // redraw.
    state->setTimelineStart(0.36 + 0.00005);
    EXPECT_EQ(state->zoomTick().v(), before);
    EXPECT_DOUBLE_EQ(state->timelineStart, 0.36005);
    EXPECT_DOUBLE_EQ(state->sources()[0].viewStart, 0.36005);
    state->setTimelineStart(0.8);
    EXPECT_EQ(state->zoomTick().v(), before + 1);
}

TEST_F(ModelTest, ScrollingClampsAndEndsOnce180MillisecondsAfterTheLastEvent)
{
    add({makeItem("a.mp4", 60)});
    state->setZoom(4, 2);
    Counter scrollFlag(state.get(), &AppState::isScrollingTimelineWillChange);
    Counter modelChanges(state.get(), &AppState::objectWillChange);

    state->scrollTimeline(-5);
    EXPECT_EQ(state->timelineStart, 0);
    state->scrollTimeline(100);
    EXPECT_EQ(state->timelineStart, 45);
    // The gaps of 0.1 s are shorter than 0.18 s, so each event puts off the end of the scroll.
    for (int i = 0; i < 5; ++i) {
        scheduler.advance(0.1);
        state->scrollTimeline(-1);
    }
    EXPECT_TRUE(state->isScrollingTimeline());
    EXPECT_EQ(scrollFlag.count, 1); // set once, not per wheel event
    EXPECT_EQ(modelChanges.count, 1);

    const int64_t before = state->zoomTick().v();
    scheduler.advance(0.17);
    EXPECT_TRUE(state->isScrollingTimeline());
    scheduler.advance(0.01);
    EXPECT_FALSE(state->isScrollingTimeline());
    EXPECT_EQ(state->zoomTick().v(), before + 1);
    scheduler.advance(1.0);
    EXPECT_EQ(state->zoomTick().v(), before + 1);

    state->beginTimelineScroll();
    state->beginTimelineScroll();
    // One for the first start, one for its end and one for the new start; the second begin adds
    // none.
    EXPECT_EQ(scrollFlag.count, 3);
    state->endTimelineScroll();
    scheduler.advance(0.18);
    EXPECT_FALSE(state->isScrollingTimeline());
}

TEST_F(ModelTest, PendingScrollEndDiesWithTheModel)
{
    add({makeItem("a.mp4", 60)});
    state->scrollTimeline(1);
    // The end of the scroll is still due at 0.18 s. It must go with the model, because the
    // scheduler lives on and would otherwise call into a destroyed object.
    state.reset();
    scheduler.advance(1.0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

} // namespace
