/*
 * Drives the timeline pane through synthetic mouse events and checks the layout, the model and the
 * shared drag, playhead and snapshot stores. Most tests build a Rig, which puts one 10 s clip in a
 * 1040 by 280 pane, so the body is 1024 wide and a second takes 102.4 points at zoom 1. Events go
 * straight to the input view or the scrollbar's input, and results are read back from the state or
 * the stores. Layout is read after settle, and time on the rig's scheduler passes only when a test
 * advances it. The stores are shared between tests, so a drag or a shown snapshot has to be ended
 * again.
 */
#include "ui/timeline/TimelinePane.h"

#include "model/AppState.h"
#include "model/EdgeDragStore.h"
#include "model/PlayheadStore.h"
#include "store/Loc.h"
#include "ui/controls/RegionSlot.h"
#include "ui/timeline/FakeThumbDecoder.h"
#include "ui/timeline/GuidesView.h"
#include "ui/timeline/PlayheadLineView.h"
#include "ui/timeline/ScrollbarInputView.h"
#include "ui/timeline/SegScrollbar.h"
#include "ui/timeline/SnapshotView.h"
#include "ui/timeline/ThumbCache.h"
#include "ui/timeline/TimelineCanvasView.h"
#include "ui/timeline/TimelineContent.h"
#include "ui/timeline/TimelineInputView.h"
#include "ui/timeline/TimelineScrollRow.h"
#include "ui/timeline/TimelineSnapshot.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// At 25 frames a second one frame lasts 0.04 s, which is the tolerance the edge drag test allows.
MediaInfo clipInfo(double duration)
{
    MediaInfo info;
    info.duration = duration;
    info.video.frameRateNum = 25;
    info.video.frameRateDen = 1;
    info.video.frameRate = 25;
    info.syncSamples = {0};
    return info;
}

// The pane in a window, 20 points inside it (away from the window-edge
// rule), over a model with one 10 s clip on a scheduler the test moves.
struct Rig {
    // Declaration order matters: the cache takes its factory from the fake decoders and the state
    // takes the scheduler. Members are destroyed in reverse, so the window goes first and takes
    // its child pane with it while the state and cache the pane was built on still exist.
    FakeThumbDecoders fake;
    ThumbCache cache{fake.factory()};
    ManualScheduler scheduler{50};
    AppState state{scheduler};
    QWidget window;
    TimelinePane* pane = nullptr;

    Rig()
    {
        SourceItem item(QStringLiteral("/clips/a.mp4"), clipInfo(10));
        item.segments = {Segment(0, 10)};
        state.setSources({item});
        state.setPlayhead(0);
        window.resize(1080, 320);
        pane = new TimelinePane(state, cache, &window);
        pane->setGeometry(20, 20, 1040, 280);
        window.show();
        settle();
    }

    // Runs pending Qt events, then lays the body out at once so that geometry can be read right
    // after a model change. With no current source there is no content, hence the null check.
    void settle()
    {
        QCoreApplication::processEvents();
        if (content() != nullptr)
            content()->relayout();
    }
    TimelineContent* content() const { return pane->content(); }
    // Requires a body: this and geometry() dereference content(), which is null once the sources
    // are cleared.
    TimelineInputView* input() const { return content()->inputView(); }
    const timelinelayout::Geometry& geometry() const { return content()->geometry(); }

    // Delivers synchronously to the input view, whatever widget lies above it, so the effects can
    // be checked on the next line. Positions are in the input view's own coordinates.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, input()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(input(), &event);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, at, button, button);
    }
    // In a Qt move event no button causes the event, while the held ones are listed; a release is
    // the reverse, naming the button that went up and listing none as held.
    void drag(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
};

TEST(TimelinePane, HostsTheGuidesHandlesAndPlayheadOverTheBody)
{
    Rig rig;
    ASSERT_NE(rig.content(), nullptr);
    TimelineContent& content = *rig.content();
    const QSize body = content.size();
    EXPECT_EQ(content.guidesSlot()->view(), content.guidesView());
    EXPECT_EQ(content.handlesSlot()->view(), content.handlesView());
    EXPECT_EQ(content.playheadLineSlot()->view(), content.playheadLineView());
    EXPECT_EQ(content.guidesView()->layers(), TimelineGuidesView::Layers::guides);
    EXPECT_EQ(content.handlesView()->layers(), TimelineGuidesView::Layers::handles);
    for (QWidget* view : {static_cast<QWidget*>(content.guidesView()), static_cast<QWidget*>(content.handlesView()),
                          static_cast<QWidget*>(content.playheadLineView())}) {
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->size(), body);
        EXPECT_EQ(view->mapTo(&content, QPoint(0, 0)), QPoint(0, 0));
    }
    // They follow the body and the view: the playhead line at the playhead.
    rig.state.setPlayhead(5);
    // The body shrinks to 840 - 16 = 824 points, so 5 s of the 10 s clip should move from x 512 to
    // 412. The content reference taken above is used again after this, so a resize has to keep the
    // same content object.
    rig.pane->setGeometry(20, 20, 840, 280);
    rig.settle();
    EXPECT_EQ(content.guidesView()->size(), content.size());
    EXPECT_EQ(content.playheadLineView()->size(), content.size());
    EXPECT_NEAR(content.playheadLineView()->lineX(), rig.geometry().xOf(5), 0.5);
}

TEST(TimelinePane, StacksToolbarBodyAndScrollRowAndWritesTheModelsWidths)
{
    Rig rig;
    ASSERT_NE(rig.content(), nullptr);
    EXPECT_EQ(rig.pane->toolbarSlot()->geometry(), QRect(0, 0, 1040, 52));
    EXPECT_EQ(rig.pane->scrollRowSlot()->geometry(), QRect(8, 280 - 8 - 16, 1024, 16));
    // The body: 8 in from the sides, 4 under the toolbar, 8 above the scroll row.
    EXPECT_EQ(rig.content()->size(), QSize(1024, 280 - 56 - 32));
    // Layout writes these back to the state: at zoom 1 the content is as wide as the view, and
    // 1024 points over 10 s give 102.4 points a second.
    EXPECT_DOUBLE_EQ(rig.state.timelineViewW, 1024);
    EXPECT_DOUBLE_EQ(rig.state.timelineContentW, 1024);
    EXPECT_DOUBLE_EQ(rig.state.timelinePps, 102.4);
    // The canvas covers the film strip and the waveform from y 46.
    const timelinelayout::Geometry& g = rig.geometry();
    EXPECT_EQ(rig.content()->canvas()->geometry().top(), 46);
    EXPECT_NEAR(rig.content()->canvas()->height(), g.stripH + 5 + g.waveH, 1);
    EXPECT_EQ(rig.input()->geometry(), QRect(0, 0, 1024, 192));

    // Without a current source: the toolbar over an empty body.
    rig.state.setSources({});
    rig.settle();
    EXPECT_EQ(rig.content(), nullptr);
    EXPECT_FALSE(rig.pane->scrollRowSlot()->isVisible());
}

TEST(TimelinePane, ARulerClickScrubsToTheFrameAndAFilmPressPicksWithoutScrubbing)
{
    Rig rig;
    rig.press({300, 10});
    rig.release({300, 10});
    // x 300 is 300 / 102.4, about 2.93 s, passed through the frame rate because the playhead is
    // expected on a frame time.
    const double expected = FrameRate(25, 1).time(300 / 102.4);
    EXPECT_DOUBLE_EQ(rig.state.playhead(), expected);
    EXPECT_TRUE(rig.state.scrubFast);

    // Two segments; a press on the second one's film strip picks it only.
    rig.state.updateSources([](QList<SourceItem>& items) {
        items[0].segments = {Segment(0, 4), Segment(5, 10)};
        items[0].activeIndex = 0;
    });
    rig.settle();
    const double before = rig.state.playhead();
    const double stripMiddle = 46 + rig.geometry().stripH / 2;
    // The second segment spans x 512 to 1024, so 700 (about 6.84 s) is well inside it and away
    // from both edges. The following move of 60 points shows that dragging there does not scrub
    // either.
    rig.press({700, stripMiddle});
    rig.drag({760, stripMiddle});
    rig.release({760, stripMiddle});
    EXPECT_EQ(rig.state.currentItem()->activeIndex, 1);
    EXPECT_DOUBLE_EQ(rig.state.playhead(), before);
}

TEST(TimelinePane, DraggingTheOutEdgeIsLiveThenCommittedAsOneUndoStep)
{
    Rig rig;
    rig.state.updateSources([](QList<SourceItem>& items) { items[0].segments = {Segment(0, 8)}; });
    rig.settle();
    const double pps = rig.geometry().pps;
    const double outX = 8 * pps;
    const double y = 46 + rig.geometry().stripH / 2;
    std::optional<EdgeDragStore::Drag> seen;
    // The store outlives the rig, so the content serves as context object and the connection ends
    // with it. Changes to no drag are skipped, which keeps the last live value in seen for
    // comparison after the release.
    QObject::connect(&EdgeDragStore::shared(), &EdgeDragStore::dragWillChange, rig.content(),
                     [&seen](const std::optional<EdgeDragStore::Drag>& drag) {
                         if (drag)
                             seen = drag;
                     });
    rig.press({outX, y});
    for (int step = 1; step <= 10; ++step)
        rig.drag({outX - 10 * step, y});
    // The edge starts at x 819.2 and is pulled 100 points left to 719.2, about 7.02 s.
    const double target = FrameRate(25, 1).time((outX - 100) / pps);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->idx, 0);
    EXPECT_FALSE(seen->isIn);
    EXPECT_NEAR(seen->value, target, 1.0 / 25);
    EXPECT_NEAR(rig.state.currentItem()->outPoint(), 8, 1e-9) << "the model waits for the release";

    rig.release({outX - 100, y});
    EXPECT_FALSE(EdgeDragStore::shared().drag());
    EXPECT_NEAR(rig.state.currentItem()->outPoint(), seen->value, 1e-9);
    ASSERT_FALSE(rig.state.undoStack().isEmpty());
    EXPECT_EQ(rig.state.undoStack().last().label, L(QStringLiteral("调整片段边缘")));
    EXPECT_FALSE(rig.state.scrubFast);
}

TEST(TimelinePane, SixtyDragStepsASecondScrubAboutThirtyTimesAndEndWhereThePointerWasLetGo)
{
    Rig rig;
    int scrubs = 0;
    QObject::connect(&PlayheadStore::shared(), &PlayheadStore::valueWillChange, rig.content(),
                     [&scrubs](double) { ++scrubs; });
    rig.press({10, 10});
    // The press itself moves the playhead, so counting restarts here to cover the drag steps
    // alone.
    scrubs = 0;
    double x = 10;
    for (int step = 0; step < 60; ++step) {
        rig.scheduler.advance(1.0 / 60);
        // Each step of 16.5 points is about 0.16 s, or four frames, so successive steps ask for
        // different frames. The count near 30 therefore comes from limiting the rate, not from
        // repeated values.
        x = 10 + 16.5 * step;
        rig.drag({x, 10});
    }
    EXPECT_GE(scrubs, 28);
    EXPECT_LE(scrubs, 32);
    // The last move may have been held back by the rate limit, so the release has to deliver the
    // final position: x 983.5, about 9.60 s.
    rig.release({x, 10});
    const double last = rig.input()->logic().timeAtX(x);
    EXPECT_DOUBLE_EQ(rig.state.playhead(), FrameRate(25, 1).time(last));
}

TEST(TimelineInputView, PressesNearTheWindowEdgeAndWhileDisabledAreNotTaken)
{
    QWidget window;
    window.resize(400, 200);
    auto* view = new TimelineInputView(&window);
    view->setGeometry(0, 0, 400, 200);
    TimelineInput input;
    input.duration = 10;
    input.pxPerSec = 40;
    input.pickBand = {0, 0}; // presses below the top row scrub
    int scrubs = 0;
    input.onScrub = [&scrubs](double) { ++scrubs; };
    view->apply(input);
    window.show();
    QCoreApplication::processEvents();
    // Returns whether the press was accepted. The release is sent as well so that no press is left
    // open for the next call, and it must not add a scrub of its own.
    const auto press = [view](QPointF at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
        QMouseEvent up(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(view, &up);
        return event.isAccepted();
    };
    EXPECT_FALSE(press({3, 100}));   // within 6 points of the left edge
    EXPECT_FALSE(press({200, 195})); // of the bottom edge
    EXPECT_EQ(scrubs, 0);
    EXPECT_TRUE(press({6, 100}));    // exactly 6 points away is not near
    EXPECT_EQ(scrubs, 1);
    input.enabled = false;
    view->apply(input);
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(TimelinePane, ARightClickOnASegmentOffersItsMenu)
{
    Rig rig;
    const double y = 46 + rig.geometry().stripH / 2;
    rig.press({400, y}, Qt::RightButton);
    QMenu* menu = rig.input()->lastMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // Separators are written as a dash so that order and grouping are compared too. The texts are
    // literals rather than L() lookups, so the test depends on the interface language.
    EXPECT_EQ(titles, (QStringList{"从预设中删除这一段", "在播放头处剪切", "-", "删除全部其他段"}));
    menu->close();
}

TEST(TimelinePane, DraggingTheScrollRowToEitherEndShowsTheClipsEnds)
{
    Rig rig;
    ASSERT_NE(rig.pane->scrollRow(), nullptr);
    SegScrollbar& bar = *rig.pane->scrollRow()->scrollbar();
    EXPECT_EQ(bar.tag(), QStringLiteral("timeline"));
    EXPECT_EQ(bar.QWidget::geometry(), QRect(QPoint(0, 0), rig.pane->scrollRowSlot()->size()));
    // At zoom 1 there is nothing to scroll: the bar lets clicks through.
    EXPECT_TRUE(bar.testAttribute(Qt::WA_TransparentForMouseEvents));

    rig.state.setZoom(4, 0);
    rig.settle();
    // Zoom 4 makes the content 4 × 1024 = 4096 points wide, with 2.5 s in view, so the latest
    // possible start is 10 - 2.5 = 7.5 s.
    EXPECT_DOUBLE_EQ(bar.contentWidth(), 4096);
    EXPECT_DOUBLE_EQ(bar.viewportWidth(), 1024);
    ASSERT_FALSE(bar.testAttribute(Qt::WA_TransparentForMouseEvents));
    ScrollbarInputView& input = *bar.input();
    const int y = input.height() / 2;
    QTest::mousePress(&input, Qt::LeftButton, {}, QPoint(30, y));
    EXPECT_TRUE(rig.state.isScrollingTimeline());
    EXPECT_DOUBLE_EQ(rig.state.timelineStart, 0); // a press alone does not jump
    // The moves run to x 1320 and the release is at 1400, both beyond the 1024 point bar, so the
    // start has to stop at its limit. The drag back to -500 checks the same at zero.
    for (int x = 60; x <= 1400; x += 90)
        QTest::mouseMove(&input, QPoint(x, y));
    QTest::mouseRelease(&input, Qt::LeftButton, {}, QPoint(1400, y));
    rig.settle();
    EXPECT_DOUBLE_EQ(rig.state.timelineStart, 7.5);
    EXPECT_NEAR(rig.geometry().xOf(10), rig.geometry().w, 1e-9);
    // The thumb stands at the end, read back from the view start.
    EXPECT_NEAR(bar.scrollGeometry().position, 1, 1e-9);
    // The timeline stays marked as scrolling a moment after the release.
    rig.scheduler.advance(0.17);
    EXPECT_TRUE(rig.state.isScrollingTimeline());
    rig.scheduler.advance(0.02);
    EXPECT_FALSE(rig.state.isScrollingTimeline());

    QTest::mousePress(&input, Qt::LeftButton, {}, QPoint(1000, y));
    QTest::mouseMove(&input, QPoint(-500, y));
    QTest::mouseRelease(&input, Qt::LeftButton, {}, QPoint(-500, y));
    rig.settle();
    EXPECT_DOUBLE_EQ(rig.state.timelineStart, 0);
    EXPECT_NEAR(bar.scrollGeometry().position, 0, 1e-9);
}

TEST(TimelinePane, TheSnapshotLiesOverTheBodyOnlyWhileShown)
{
    Rig rig;
    TimelineSnapshot& snapshot = TimelineSnapshot::shared();
    ASSERT_FALSE(snapshot.isShown());
    EXPECT_EQ(rig.pane->snapshotOverlay(), nullptr);
    snapshot.setShown(true);
    SnapshotView* overlay = rig.pane->snapshotOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->size(), rig.content()->size());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The overlay exists as soon as the snapshot is shown, but stays hidden without an image.
    // isVisibleTo asks about the overlay's state relative to the pane.
    EXPECT_EQ(overlay->isVisibleTo(rig.pane), snapshot.hasImage());
    snapshot.setShown(false);
    EXPECT_EQ(rig.pane->snapshotOverlay(), nullptr);
}

} // namespace
