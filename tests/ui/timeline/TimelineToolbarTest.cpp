/*
 * Checks the timeline toolbar at three levels: the scroll arithmetic behind the row of segment
 * chips, the assembled toolbar and chip strip driven by simulated mouse events, and the icons
 * drawn by symbol name. The widget tests share a model fixture. They add a source to its state,
 * build the widget on that state, click, and then read back the model as well as the widget. Model
 * values are read straight after a click, while what the widgets display is mostly read after the
 * event loop has run. The playhead and the preferences live in shared stores, outside the widgets.
 */
#include "../../model/ModelTestSupport.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "support/WidgetPicture.h"
#include "ui/controls/CutButton.h"
#include "ui/controls/Icons.h"
#include "ui/timeline/ChipScroll.h"
#include "ui/timeline/ChipStrip.h"
#include "ui/timeline/ScrollbarInputView.h"
#include "ui/timeline/SegScrollbar.h"
#include "ui/timeline/TimelineToolbar.h"
#include "ui/timeline/ZoomNSButton.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using modeltest::makeItem;
using modeltest::segments;

TEST(ChipScroll, RevealAndSnap)
{
    // A chip is 104 wide and the next one starts 109 further on, so n chips take 109n − 5: the gap
    // after the last chip doesn't count, and no chips give 0 rather than −5.
    EXPECT_EQ(ChipScroll::contentWidth(1), 104);
    EXPECT_EQ(ChipScroll::contentWidth(3), 109 * 3 - 5);
    EXPECT_EQ(ChipScroll::contentWidth(0), 0);
    struct Case {
        int index;
        double offset, view, maxOff, expected;
    };
    // Ten chips (1085 wide) in a 300-point strip: maxOff 785.
    const Case cases[] = {
        {0, 0, 300, 785, 0},        // fully visible: unchanged
        {2, 0, 300, 785, 322 - 300}, // partly hidden on the right: its right edge meets the strip's
        {9, 0, 300, 785, 785},     // never beyond maxOff
        {1, 200, 300, 785, 109},   // partly hidden on the left: its left edge meets the strip's
        {3, 327, 300, 785, 327},   // starts exactly at the offset: unchanged
        {2, 100, 300, 785, 100},   // 218..322 within 100..400
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ChipScroll::revealOffset(c.index, ChipScroll::chipWidth, c.offset, c.view, c.maxOff),
                         c.expected)
            << c.index << " at " << c.offset;
    // Offsets snap to the nearest chip start, a multiple of 109: 60 is past the halfway point of
    // 54.5 and goes to 109, 50 goes back to 0. The far end is a target too: 780 goes to 785 and
    // not to chip 7's start at 763. Results stay within 0 and the maximum.
    EXPECT_EQ(ChipScroll::snapOffset(60, 785), 109);
    EXPECT_EQ(ChipScroll::snapOffset(50, 785), 0);
    EXPECT_EQ(ChipScroll::snapOffset(780, 785), 785);
    EXPECT_EQ(ChipScroll::snapOffset(-5, 785), 0);
    EXPECT_EQ(ChipScroll::snapOffset(50, 0), 0);
}

class TimelineToolbarTest : public modeltest::ModelTest {
protected:
    // Replaces the segments makeItem gave the clip, so a test decides how many chips appear and
    // where each starts, in seconds.
    void addTenSecondClip(std::initializer_list<std::pair<double, double>> ranges)
    {
        SourceItem item = makeItem("a.mp4", 10);
        item.segments = segments(ranges);
        add({item});
    }
};

TEST_F(TimelineToolbarTest, ChipClickActivatesAndMovesThePlayhead)
{
    addTenSecondClip({{0, 3}, {3, 6}, {6, 10}});
    TimelineToolbar bar(*state);
    bar.resize(1100, TimelineToolbar::barHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    ChipStrip* strip = bar.chipStrip();
    ASSERT_EQ(strip->chips().size(), 3);
    EXPECT_TRUE(strip->chips()[0]->isActiveChip());
    EXPECT_EQ(strip->chips()[2]->lengthText(), QStringLiteral("00:00:04:00"));
    // The third segment runs from 6 to 10, so its chip reads four seconds and the click must put
    // the playhead at 6, the segment's start.
    QTest::mouseClick(strip->chips()[2], Qt::LeftButton);
    EXPECT_EQ(state->currentItem()->activeIndex, 2);
    EXPECT_DOUBLE_EQ(PlayheadStore::shared().value(), 6);
    // The chips and the readout are only checked once pending events have run, which leaves room
    // for a deferred refresh.
    QCoreApplication::processEvents();
    EXPECT_TRUE(strip->chips()[2]->isActiveChip());
    EXPECT_FALSE(strip->chips()[0]->isActiveChip());
    EXPECT_EQ(bar.readout()->text(), QStringLiteral("00:00:06:00 / 00:00:10:00"));
}

TEST_F(TimelineToolbarTest, UndoFollowsTheStackAndFollowToggleFlipsThePreference)
{
    addTenSecondClip({{0, 10}});
    TimelineToolbar bar(*state);
    bar.resize(1100, TimelineToolbar::barHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_FALSE(bar.undoButton()->buttonEnabled());
    EXPECT_FALSE(bar.redoButton()->buttonEnabled());
    // The playhead must stand inside the segment for the cut to split it: at 4 the single segment
    // 0 to 10 becomes two.
    state->setPlayhead(4);
    QTest::mouseClick(bar.cutButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->currentItem()->segments.size(), 2);
    EXPECT_TRUE(bar.undoButton()->buttonEnabled());
    QTest::mouseClick(bar.undoButton(), Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(state->currentItem()->segments.size(), 1);
    EXPECT_FALSE(bar.undoButton()->buttonEnabled());
    EXPECT_TRUE(bar.redoButton()->buttonEnabled());

    // The preference sits in a shared store, so the test compares with the value it found and
    // clicks a second time to put that value back.
    const bool before = PrefsStore::shared().prefs().playheadFollowsHandle;
    QTest::mouseClick(bar.followToggle(), Qt::LeftButton);
    EXPECT_EQ(PrefsStore::shared().prefs().playheadFollowsHandle, !before);
    EXPECT_EQ(bar.followToggle()->isOn(), !before);
    QTest::mouseClick(bar.followToggle(), Qt::LeftButton);
    EXPECT_EQ(PrefsStore::shared().prefs().playheadFollowsHandle, before);
}

TEST_F(TimelineToolbarTest, OverflowingChipsScrollAndRevealTheClickedOne)
{
    SourceItem item = makeItem("long.mp4", 100);
    item.segments.clear();
    for (int i = 0; i < 10; ++i)
        item.segments.append(Segment(i * 10, i * 10 + 10));
    add({item});
    QWidget host;
    host.resize(400, 100);
    // The host owns the strip as its parent and deletes it at the end of the test, so the
    // reference needs no clean-up.
    auto& strip = *new ChipStrip(*state, &host);
    strip.setGeometry(20, 20, 300, TimelineToolbar::barHeight);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_DOUBLE_EQ(strip.maxOffset(), 1085 - 300);
    EXPECT_TRUE(strip.scrollbar()->isVisible());
    EXPECT_TRUE(strip.fadeShown());
    // Chip 2 spans 218 to 322 in a strip 300 wide, so x 40 within it lands at 258, on the visible
    // part. Revealing the rest scrolls by 322 − 300 = 22.
    QTest::mouseClick(strip.chips()[2], Qt::LeftButton, {}, QPoint(40, 13));
    EXPECT_DOUBLE_EQ(strip.storedOffset(), 22);
    EXPECT_EQ(state->currentItem()->activeIndex, 2);

    // Dragging the strip's scrollbar to its end shows the last chip; the fade goes.
    SegScrollbar* bar = strip.scrollbar();
    QTest::mousePress(bar->input(), Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseMove(bar->input(), QPoint(60, 10));
    // Far beyond the strip's 300 points, so the offset has to stop at the maximum, 785.
    QTest::mouseMove(bar->input(), QPoint(500, 10));
    QTest::mouseRelease(bar->input(), Qt::LeftButton, {}, QPoint(500, 10));
    EXPECT_DOUBLE_EQ(strip.storedOffset(), 785);
    EXPECT_FALSE(strip.fadeShown());

    // Fewer segments: shown at the new end, stored offset kept.
    state->updateSources([](QList<SourceItem>& list) { list[0].segments = segments({{0, 50}, {50, 70}, {70, 100}}); });
    QCoreApplication::processEvents();
    // Three chips are 322 wide, which leaves a maximum offset of 22. The stored 785 may therefore
    // exceed the current maximum, and only the shown offset is limited to it.
    EXPECT_DOUBLE_EQ(strip.storedOffset(), 785);
    EXPECT_DOUBLE_EQ(strip.shownOffset(), 322 - 300);
}

TEST_F(TimelineToolbarTest, NoSourceShowsNeitherChipsReadoutNorDelete)
{
    // No source was added and the bar is never shown, so the checks read what the constructor
    // alone sets up.
    TimelineToolbar bar(*state);
    EXPECT_TRUE(bar.chipStrip()->isHidden());
    EXPECT_TRUE(bar.readout()->isHidden());
    EXPECT_TRUE(bar.deleteButton()->isHidden());
}

TEST_F(TimelineToolbarTest, Screenshot)
{
    addTenSecondClip({{0, 3}, {3, 6}, {6, 10}});
    // The zoom range depends on the view width, so the width is set before the zoom.
    state->timelineViewW = 800;
    state->setZoom(4, 0);
    state->setPlayhead(4.2);
    // The toolbar is grabbed on a parent filled with the panel colour, so the picture has that
    // background and not the default window colour.
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, T::panel());
    backdrop.setPalette(palette);
    auto* bar = new TimelineToolbar(*state, &backdrop);
    bar->setGeometry(0, 0, 1100, TimelineToolbar::barHeight);
    backdrop.resize(1100, TimelineToolbar::barHeight);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    QCoreApplication::processEvents();
    testsupport::keepPicture(backdrop.grab().toImage(), QStringLiteral("timeline-toolbar"));
    EXPECT_EQ(bar->chipStrip()->chips()[0]->geometry().size(), QSize(104, 26));
    EXPECT_EQ(bar->undoButton()->size(), QSize(26, 22));
    EXPECT_EQ(bar->followToggle()->size(), QSize(30, 22));
}

} // namespace

TEST(ToolbarSymbols, EveryButtonSymbolDraws)
{
    for (const char* name : {"arrow.uturn.backward", "arrow.uturn.forward", "arrow.left.and.right",
                             "plus.magnifyingglass", "minus.magnifyingglass", "trash"}) {
        // Only alpha is counted, so the white tint has no effect on the result. An empty image has
        // no pixels to loop over, counts 0 and fails with the symbol's name.
        const QImage image = icons::pixmap(QString::fromLatin1(name), 12, Qt::white).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        EXPECT_GT(inked, 10) << name;
    }
}
