/*
 * Tests the timeline scrollbar from its arithmetic up to its painted widget. The plain functions
 * turn sizes and an offset into a thumb, and pointer travel into a progress from 0 to 1; the input
 * view feeds mouse events through that, and the bar turns the progress into a content offset. The
 * offset itself lives in the test, which hands the bar callbacks to read it, write it or hear
 * about the drag instead. Time comes from a ManualClock, so pointer steps count as simultaneous
 * until a test advances it.
 */
#include "system/Clock.h"
#include "store/ThemeStore.h"
#include "ui/timeline/ScrollbarInputView.h"
#include "ui/timeline/SegScrollGeometry.h"
#include "ui/timeline/SegScrollbar.h"
#include "support/WidgetPicture.h"

#include <QImage>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The thumb takes the viewport's share of the content: 400 of 800 on a 400 wide track gives 200,
// which leaves 200 of travel. Position is the offset over the largest offset, here 200 / 400 =
// 0.5.
TEST(SegScrollGeometry, ThumbTravelAndPosition)
{
    struct Case {
        double width, content, viewport, offset;
        double thumb, travel, maxOffset, position;
        bool shown;
    };
    const Case cases[] = {
        {400, 800, 400, 200, 200, 200, 400, 0.5, true},
        {400, 100000, 400, 0, 36, 364, 99600, 0, true},      // never shorter than 36
        {30, 100000, 30, 50000, 30, 0, 99970, 50000.0 / 99970, true}, // under 36: the whole width, no travel
        {400, 400, 400, 0, 400, 0, 0, 0, false},
        {400, 401, 400, 1, 160000 / 401.0, 400 - 160000 / 401.0, 1, 1, false},              // one point is not enough to scroll
        {400, 402, 400, 5, 160000 / 402.0, 400 - 160000 / 402.0, 2, 1, true},               // offsets beyond the end clamp
        {400, 800, 400, -30, 200, 200, 400, 0, true},
        {400, 0.5, 300, 0, 400, 0, 0, 0, false},              // tiny content: the ratio is the viewport
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.content << " " << c.viewport << " " << c.offset);
        const SegScrollGeometry g = segScrollGeometry(c.width, c.content, c.viewport, c.offset);
        EXPECT_NEAR(g.thumbLength, c.thumb, 1e-9);
        EXPECT_NEAR(g.travel, c.travel, 1e-9);
        EXPECT_NEAR(g.maxOffset, c.maxOffset, 1e-9);
        EXPECT_NEAR(g.position, c.position, 1e-9);
        EXPECT_EQ(g.shown(), c.shown);
    }
    // A NaN viewport must not spread into the layout: the thumb fills the track and the position
    // is 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(segScrollGeometry(400, 2, nan, 0).thumbLength, 400);
    EXPECT_EQ(segScrollGeometry(400, 2, nan, 0).position, 0);
}

// Progress moves by the pointer's distance over the free track, starting from where the drag
// began. In the second row 20 / (400 - 200) adds 0.1 to 0.5.
TEST(SegScrollGeometry, DragIsRelativeAndClamped)
{
    struct Case {
        double startProgress, startPos, pos, track, thumb, progress;
    };
    const Case cases[] = {
        {0.5, 100, 100, 400, 200, 0.5},  // a press alone moves nothing
        {0.5, 100, 120, 400, 200, 0.6},
        {0.5, 100, 900, 400, 200, 1},
        {0.5, 100, -900, 400, 200, 0},
        {0.0, 10, 10.5, 30, 36, 0.5},    // thumb longer than the track: divides by 1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(scrollDragProgress(c.startProgress, c.startPos, c.pos, c.track, c.thumb), c.progress, 1e-9);
    // The offset is progress times the largest offset, with progress clamped to 0..1 first, so 1.5
    // still gives 575.
    EXPECT_DOUBLE_EQ(scrollOffsetForProgress(1, 575), 575);
    EXPECT_DOUBLE_EQ(scrollOffsetForProgress(1.5, 575), 575);
    EXPECT_DOUBLE_EQ(scrollOffsetForProgress(-1, 575), 0);
}

// The free track is 300 - 100 = 200, so 20 points down add 0.1 to the starting 0.25. The 196
// points moved in x would push progress to 1 if the view read the wrong axis.
TEST(ScrollbarInputViewWidget, VerticalUsesY)
{
    QWidget host;
    host.resize(100, 400);
    auto& view = *new ScrollbarInputView(&host);
    view.setGeometry(40, 40, 9, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    view.vertical = true;
    view.trackLength = 300;
    view.thumbLength = 100;
    view.progress = 0.25;
    double last = -1;
    view.onDrag = [&](double p) { last = p; };
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(4, 150));
    QTest::mouseMove(&view, QPoint(200, 170)); // x moves far, y by 20
    EXPECT_NEAR(last, 0.35, 1e-9);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 170));
    EXPECT_FALSE(view.isDragging());
}

// Stands in for the code that owns the scroll offset. Counting the writes tells a step that was
// applied from one that was held back, which the offset alone can't show.
struct ChipsOwner {
    double offset = 0;
    int writes = 0;
};

// The clock stands still through the first drag, so the gate admits its first step and refuses the
// later ones. The release then has to write the last refused position, or the content would stop
// short of the thumb.
TEST(SegScrollbarWidget, ReleaseAppliesTheStepTheGateHeldBack)
{
    ManualClock clock;
    ChipsOwner owner;
    SegScrollbar bar(QStringLiteral("chips"), clock);
    bar.lineShift = 7;
    bar.thickness = 3.5;
    bar.offsetGet = [&] { return owner.offset; };
    bar.offsetSet = [&](double v) {
        owner.offset = v;
        ++owner.writes;
        // Refreshing from inside the setter makes the bar read the offset back in the middle of a
        // drag, which must not disturb the drag.
        bar.refresh();
    };
    bar.resize(400, 20);
    bar.setContent(1200, 400);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    ASSERT_TRUE(bar.scrollGeometry().shown());
    ScrollbarInputView* input = bar.input();
    // The thumb is a third of the track (133.3), travel 266.7; press on the track away from it.
    QTest::mousePress(input, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_TRUE(bar.isDragging());
    EXPECT_EQ(owner.writes, 0);
    QTest::mouseMove(input, QPoint(320, 10)); // the first step passes at once
    EXPECT_EQ(owner.writes, 1);
    const double travel = bar.scrollGeometry().travel;
    // Travel is 400 - 133.3 = 266.7 and the largest offset 1200 - 400 = 800, so 20 points scroll
    // by 60.
    EXPECT_NEAR(owner.offset, 20 / travel * 800, 1e-6);
    QTest::mouseMove(input, QPoint(340, 10)); // within 1/24 s: held back
    QTest::mouseMove(input, QPoint(399, 10));
    EXPECT_EQ(owner.writes, 1);
    // The thumb follows the pointer even while writes are held: it shows 99 / 266.7, about 0.37,
    // though the owner's offset is still 60.
    EXPECT_NEAR(bar.shownProgress(), 99 / travel, 1e-6);
    QTest::mouseRelease(input, Qt::LeftButton, {}, QPoint(399, 10));
    EXPECT_EQ(owner.writes, 2);
    EXPECT_NEAR(owner.offset, 99 / travel * 800, 1e-6);
    EXPECT_FALSE(bar.isDragging());
    EXPECT_NEAR(bar.shownProgress(), 99 / travel, 1e-6);

    // Past the end: the content's last viewport.
    clock.advance(1);
    // The pointer travels 800 points, three times the free track, so progress clamps to 1 and the
    // offset to 800.
    QTest::mousePress(input, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(input, QPoint(900, 10));
    QTest::mouseRelease(input, Qt::LeftButton, {}, QPoint(900, 10));
    EXPECT_DOUBLE_EQ(owner.offset, 800);
}

// With onDragMoved set, the bar reports progress there and leaves offsetSet alone, so the offset
// stays 0. Both moves are reported although the clock stands still, and the release adds no third
// report.
TEST(SegScrollbarWidget, TimelineRowHandsTheDragOnAndNothingToScrollLetsClicksThrough)
{
    ManualClock clock;
    double offset = 0;
    std::vector<double> moved;
    SegScrollbar bar(QStringLiteral("timeline"), clock);
    bar.offsetGet = [&] { return offset; };
    bar.offsetSet = [&](double v) { offset = v; };
    bar.onDragMoved = [&](double p) { moved.push_back(p); };
    bar.resize(400, 20);
    bar.setContent(800, 400);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTest::mousePress(bar.input(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(bar.input(), QPoint(110, 10));
    QTest::mouseMove(bar.input(), QPoint(410, 10));
    QTest::mouseRelease(bar.input(), Qt::LeftButton, {}, QPoint(410, 10));
    EXPECT_EQ(moved, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(offset, 0);

    // At 401 over 400 there is a single point to scroll, which counts as nothing, so clicks pass
    // to what lies below. One point more makes the bar take the mouse again.
    bar.setContent(401, 400);
    EXPECT_TRUE(bar.testAttribute(Qt::WA_TransparentForMouseEvents));
    bar.setContent(402, 400);
    EXPECT_FALSE(bar.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The line sits at half the height plus lineShift, 10 + 7 = 17. The probe at y 10 is where an
// unshifted line would be, so it must stay black.
TEST(SegScrollbarWidget, DrawsTrackAndThumbOnTheShiftedLine)
{
    ManualClock clock;
    double offset = 400;
    SegScrollbar bar(QStringLiteral("chips"), clock);
    bar.lineShift = 7;
    bar.thickness = 3.5;
    bar.offsetGet = [&] { return offset; };
    bar.resize(400, 20);
    bar.setContent(1200, 400);
    const QImage image = testsupport::renderOnBlack(bar, QSize(400, 20));
    testsupport::keepPicture(image, QStringLiteral("seg-scrollbar"));
    // Thumb 133.3 wide starting at 133.3 (offset 400 of 800); centre line at y 17.
    const QColor thumb = image.pixelColor(200, 17);
    const QColor track = image.pixelColor(30, 17);
    const QColor above = image.pixelColor(200, 10);
    EXPECT_GT(thumb.red(), track.red() + 40);
    EXPECT_GT(track.red(), 10);
    EXPECT_EQ(above, QColor(Qt::black));
}

} // namespace
