/*
 * Tests a list's scrollbar from its arithmetic up to its drawing. listScrollGeometry turns track,
 * content, viewport and offset into the thumb's size and place; ListScrollModel holds those
 * measurements and scrolls the list it follows; ListScroller is the strip laid over the list, and
 * its drag view turns mouse movement into scrolling. The widget tests wait until their window is
 * exposed before they measure or send mouse events.
 */
#include "store/ThemeStore.h"
#include "ui/controls/ListScrollModel.h"
#include "ui/controls/ListScroller.h"
#include "support/WidgetPicture.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(ListScrollGeometry, ThumbFreeAndProgress)
{
    struct Case {
        double track, content, viewport, offset;
        double thumb, free, progress, top;
        bool shown;
    };
    // The fourth row in numbers: the thumb is 250 * 250 / 1000 = 62.5, which leaves 187.5 free;
    // progress is 375 / (1000 - 250) = 0.5, so the top is at 93.75. In the row after it the same
    // sum gives 0.4, which is raised to 30. Offsets outside the overflow are held to a progress of
    // 0 or 1.
    const Case cases[] = {
        {250, 500, 500, 0, 250, 0, 0, 0, false},
        {250, 501, 500, 0, 250 * 500 / 501.0, 250 - 250 * 500 / 501.0, 0, 0, false}, // overflow exactly 1
        {250, 502, 500, 0, 250 * 500 / 502.0, 250 - 250 * 500 / 502.0, 0, 0, true},
        {250, 1000, 250, 375, 62.5, 187.5, 0.5, 93.75, true},
        {200, 100000, 200, 0, 30, 170, 0, 0, true},   // the thumb's minimum
        {20, 1000, 20, 490, 30, 0, 0.5, 0, true},    // a track shorter than the thumb: it stays put
        {250, 1000, 250, -40, 62.5, 187.5, 0, 0, true}, // elastic overscroll above the top
        {250, 1000, 250, 9000, 62.5, 187.5, 1, 187.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.track << " " << c.content << " " << c.viewport << " " << c.offset);
        const ListScrollGeometry g = listScrollGeometry(c.track, c.content, c.viewport, c.offset);
        EXPECT_NEAR(g.thumb, c.thumb, 1e-9);
        EXPECT_NEAR(g.free, c.free, 1e-9);
        EXPECT_NEAR(g.progress, c.progress, 1e-9);
        EXPECT_NEAR(g.thumbTop(), c.top, 1e-9);
        EXPECT_EQ(g.shown, c.shown);
    }
}

TEST(ListScrollModel, ReportsUnderHalfAPointChangeNothing)
{
    ListScrollModel model;
    QSignalSpy changed(&model, &ListScrollModel::changed);
    model.update(100, 1000, 250);
    EXPECT_EQ(changed.count(), 1);
    // Each number is off by 0.4, so the report is dropped and the old offset stays. Below, a
    // change of exactly 0.5 in one number is enough to be taken.
    model.update(100.4, 1000.4, 250.4);
    EXPECT_EQ(changed.count(), 0 + 1);
    EXPECT_EQ(model.offset(), 100);
    model.update(100, 1000.5, 250);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model.contentHeight(), 1000.5);
    // No list to scroll: the request changes nothing and tells nothing.
    model.scrollTo(50);
    EXPECT_EQ(model.offset(), 100);
    EXPECT_EQ(changed.count(), 2);
}

TEST(ListScrollModel, ScrollsTheListItFollowsWithinItsOverflow)
{
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setFixedSize(100, 1000);
    area.setWidget(content);
    area.resize(100, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    ListScrollModel model;
    model.follow(&area);
    ASSERT_EQ(model.contentHeight(), 1000);
    // The overflow is 1000 - 300 = 700, so -10 ends at 0 and 9999 at 700. The scroll bar holds
    // whole numbers, so 349.6 becomes 350, and the model reports that rounded value too.
    for (const auto& [target, expected] : {std::pair{50.0, 50}, {-10.0, 0}, {9999.0, 700}, {349.6, 350}}) {
        model.scrollTo(target);
        EXPECT_EQ(area.verticalScrollBar()->value(), expected) << target;
        EXPECT_EQ(model.offset(), expected) << target;
    }
}

// A list 300 points tall of 1000 points of content, with the scrollbar attached.
// It sits inside a larger window: the window's 6-point edge belongs to the window.
struct AttachedList {
    // Has to stay the first member: the area is created as its child and is deleted with it, which
    // is why area is only a reference. The content passes to the area in setWidget.
    QWidget host;
    QScrollArea& area = *new QScrollArea(&host);
    QWidget* content = new QWidget;
    ListScroller* scroller = nullptr;
    explicit AttachedList(int inset = 0)
    {
        host.resize(260, 360);
        area.move(20, 20);
        area.setFrameShape(QFrame::NoFrame);
        content->setFixedSize(200, 1000);
        area.setWidget(content);
        area.resize(200, 300);
        scroller = ListScroller::attach(&area, inset);
        host.show();
    }
};

TEST(ListScroller, DragScrollsTheListByTheThumbsDistance)
{
    AttachedList list;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.host));
    EXPECT_EQ(list.area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    ASSERT_TRUE(list.scroller->isVisible());
    // 300 * 300 / 1000 = 90, which leaves 210 of the track free.
    EXPECT_EQ(list.scroller->geometry().thumb, 90);
    EXPECT_EQ(list.scroller->x(), 200 - ListScroller::stripWidth);
    ScrollerDragView* drag = list.scroller->dragView();
    // A click on the track does not scroll.
    QTest::mouseClick(drag, Qt::LeftButton, {}, QPoint(4, 250));
    EXPECT_EQ(list.area.verticalScrollBar()->value(), 0);
    // 21 points of a 210-point free track: a tenth of the 700-point overflow.
    QTest::mousePress(drag, Qt::LeftButton, {}, QPoint(4, 20));
    QTest::mouseMove(drag, QPoint(4, 41));
    EXPECT_EQ(list.area.verticalScrollBar()->value(), 70);
    // Far past the end of the track; the list stops at its full overflow of 700.
    QTest::mouseMove(drag, QPoint(4, 900));
    EXPECT_EQ(list.area.verticalScrollBar()->value(), 700);
    QTest::mouseRelease(drag, Qt::LeftButton, {}, QPoint(4, 900));
    EXPECT_NEAR(list.scroller->geometry().progress, 1, 1e-9);

    // The list grows shorter than its viewport: the scrollbar goes.
    list.content->setFixedSize(200, 301);
    // Content of 301 in a viewport of 300 overflows by exactly 1, which still counts as nothing to
    // scroll. Pending events have to run before the strip is seen to hide.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(list.scroller->isVisible());
}

TEST(ListScroller, StaysItsTrailingInsetFromTheEdgeAsTheListResizes)
{
    AttachedList list(12);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.host));
    // Named through QWidget because ListScroller has a geometry() of its own, which returns the
    // thumb's measurements.
    EXPECT_EQ(list.scroller->QWidget::geometry(), QRect(200 - 12 - ListScroller::stripWidth, 0, ListScroller::stripWidth, 300));
    list.area.resize(230, 280);
    // Checked with no events run in between, so the strip has to move during the resize itself.
    EXPECT_EQ(list.scroller->QWidget::geometry(), QRect(230 - 12 - ListScroller::stripWidth, 0, ListScroller::stripWidth, 280));
}

TEST(ListScroller, DrawsAThinGoldThumb)
{
    AttachedList list;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.host));
    // Half of the 700 overflow, so the thumb covers 105 to 195: the sample at 150 lies on it and
    // the one at 20 on the bare track.
    list.area.verticalScrollBar()->setValue(350);
    const QImage image = testsupport::renderOnBlack(*list.scroller, QSize(ListScroller::stripWidth, 300));
    testsupport::keepPicture(image, QStringLiteral("list-scroller"));
    // Thumb 90 tall at 105 (half of 210 free); the strip is 9 wide with a 3-point bar in its middle.
    const QColor thumb = image.pixelColor(4, 150);
    const QColor track = image.pixelColor(4, 20);
    EXPECT_GT(thumb.red(), track.red() + 20);
    // Column 0 lies outside the bar, which takes columns 3 to 5, so the black background has to
    // show there even beside the thumb.
    EXPECT_EQ(image.pixelColor(0, 150), QColor(Qt::black));
}

} // namespace
