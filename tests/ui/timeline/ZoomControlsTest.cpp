/*
 * Checks the timeline's zoom controls from the arithmetic up to the finished cluster. The first
 * tests use tables of numbers for the logarithmic slider scale, the button limits and the knob
 * geometry, then play events through the button's state without a widget. Later ones send mouse
 * events to a real button and slider, and to the whole view bound to the model. There a slider
 * press starts a drag in the state, moves may be held back by the clock, and the release settles
 * the final zoom. The buttons' enabled state follows the resulting zoom.
 */
#include "../../model/ModelTestSupport.h"
#include "store/ThemeStore.h"
#include "support/WidgetPicture.h"
#include "ui/timeline/ZoomButtonState.h"
#include "ui/timeline/ZoomControlsView.h"
#include "ui/timeline/ZoomMath.h"
#include "ui/timeline/ZoomNSButton.h"
#include "ui/timeline/ZoomSlider.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using modeltest::makeItem;

// The position is ln(zoom) / ln(maximum), limited to 0 to 1, so zoom 10 of 100 sits in the middle.
// The divisor never falls below ln 1.01, which keeps a maximum of 1 from dividing by zero.
TEST(ZoomMath, PositionAndZoomRoundTripOnTheLogScale)
{
    struct Case {
        double zoom, maxZoom, position;
    };
    const Case cases[] = {
        {1, 100, 0},
        {10, 100, 0.5},
        {100, 100, 1},
        {250, 100, 1},             // beyond the maximum stays at the right end
        {0.5, 100, 0},             // below 1 counts as 1
        {1.005, 1.01, std::log(1.005) / zoommath::kSmallestLog},
        {1.005, 1.0, std::log(1.005) / zoommath::kSmallestLog}, // a maximum of 1 still uses ln 1.01
        {1.01, 1.01, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " max " << c.maxZoom);
        const double position = zoommath::positionForZoom(c.zoom, c.maxZoom);
        EXPECT_NEAR(position, c.position, 1e-12);
        // Only zooms inside the range can come back: 250 of 100 is held at position 1, which
        // converts to 100. The upper bound uses the same 1.01 floor as the scale, so 1.005 with a
        // maximum of 1 still makes the round trip.
        if (c.zoom >= 1 && c.zoom <= std::max(c.maxZoom, 1.01)) {
            EXPECT_NEAR(zoommath::zoomForPosition(position, c.maxZoom), c.zoom, 1e-9);
        }
    }
    EXPECT_DOUBLE_EQ(zoommath::sliderLog(1.01), 0.009950330853168092);
    EXPECT_DOUBLE_EQ(zoommath::sliderLog(1.02), std::log(1.02));
    // The reverse conversion limits its input as well, so positions outside 0 to 1 give the two
    // end zooms.
    EXPECT_DOUBLE_EQ(zoommath::zoomForPosition(1.7, 100), 100);
    EXPECT_DOUBLE_EQ(zoommath::zoomForPosition(-1, 100), 1);
    // NaN fails every ordered comparison, so a plain range check can let it through; the position
    // has to come out as 0.
    EXPECT_EQ(zoommath::positionForZoom(NAN, 100), 0);
}

TEST(ZoomMath, ButtonsDisableAtTheEnds)
{
    struct Case {
        double zoom, maxZoom;
        bool out, in;
    };
    const Case cases[] = {
        {1, 100, false, true},     {1.01, 100, false, true}, {1.0101, 100, true, true},
        {99.99, 100, true, false}, {99.98, 100, true, true}, {100, 100, true, false},
        {1, 1.005, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " max " << c.maxZoom);
        EXPECT_EQ(zoommath::canZoomOut(c.zoom), c.out);
        EXPECT_EQ(zoommath::canZoomIn(c.zoom, c.maxZoom), c.in);
    }
}

// The knob's centre travels from half a knob inside the left end to half a knob inside the right.
// With width 130 and knob 11 that is 119 points from 5.5, so a pointer at 65 gives 59.5 / 119 =
// 0.5. Pointers beyond either end are held at 0 or 1.
TEST(ZoomMath, KnobFollowsThePointer)
{
    struct Case {
        double x, width, knob, position;
    };
    const Case cases[] = {
        {5.5, 130, 11, 0},      {124.5, 130, 11, 1}, {65, 130, 11, 0.5},
        {-40, 130, 11, 0},      {400, 130, 11, 1},
        {6.5, 8, 11, 1},        // narrower than the knob: the divisor is 1
        {5.0, 8, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " width " << c.width);
        const double p = zoommath::positionAtPointer(c.x, c.width, c.knob);
        EXPECT_NEAR(p, c.position, 1e-12);
        // The way back to x is only defined where the knob has room to travel and the pointer lies
        // within that travel; elsewhere the position was limited and x is lost.
        if (c.width > c.knob + 1 && c.x >= c.knob / 2 && c.x <= c.width - c.knob / 2) {
            EXPECT_NEAR(zoommath::knobCentre(p, c.width, c.knob), c.x, 1e-9);
        }
    }
}

TEST(ZoomButtonState, PressDragOutAndBack)
{
    // Each step: the event, then whether the action ran, pressed and hovering afterwards.
    enum Event { enter, press, out, in, releaseIn, releaseOut, leave };
    struct Step {
        Event event;
        bool ran, pressed, hovering;
    };
    // Plays the steps on a fresh state, so no sequence inherits flags from another. Only a release
    // can report that the action ran; for the other events the result stays false.
    auto play = [](bool enabled, std::initializer_list<Step> steps) {
        ZoomButtonState state;
        state.enabled = enabled;
        int n = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << "step " << n++ << (enabled ? " enabled" : " disabled"));
            bool ran = false;
            switch (s.event) {
            case enter: state.enter(); break;
            case press: state.press(); break;
            case out: state.dragTo(false); break;
            case in: state.dragTo(true); break;
            case releaseIn: ran = state.release(true); break;
            case releaseOut: ran = state.release(false); break;
            case leave: state.exit(); break;
            }
            EXPECT_EQ(ran, s.ran);
            EXPECT_EQ(state.isPressed, s.pressed);
            EXPECT_EQ(state.isHovering, s.hovering);
        }
    };
    // Dragging out lifts the press but keeps the hover, and a release out there runs nothing.
    play(true, {{enter, false, false, true}, {press, false, true, true}, {out, false, false, true},
                {releaseOut, false, false, true}});
    // Dragging back in presses the button again, so a release inside runs the action. Leaving then
    // ends the hover.
    play(true, {{enter, false, false, true}, {press, false, true, true}, {out, false, false, true},
                {in, false, true, true}, {releaseIn, true, false, true}, {leave, false, false, false}});
    // A press without an enter before it counts as pressed but not hovering, and leaving clears
    // it.
    play(true, {{press, false, true, false}, {leave, false, false, false}});
    // A disabled button takes no notice of any event, even a drag or release inside it.
    play(false, {{enter, false, false, false}, {press, false, false, false}, {in, false, false, false},
                 {releaseIn, false, false, false}, {leave, false, false, false}});
}

TEST(ZoomButtonState, ColoursFollowTheState)
{
    ZoomButtonState idle;
    ZoomButtonState hovering;
    hovering.isHovering = true;
    ZoomButtonState pressed;
    pressed.isPressed = true;
    // Both flags are set on purpose: the pressed colour has to win over the hover colour.
    pressed.isHovering = true;
    ZoomButtonState disabled;
    disabled.enabled = false;
    // The tolerance covers alpha rounded to 8 bits, where half a step is 0.5 / 255, about 0.00196:
    // 0.05 may be stored as 13 / 255 = 0.051.
    EXPECT_NEAR(zoomButtonColours(false, idle).background.alphaF(), 0.05, 0.002);
    EXPECT_NEAR(zoomButtonColours(false, hovering).background.alphaF(), 0.085, 0.002);
    EXPECT_NEAR(zoomButtonColours(false, pressed).background.alphaF(), 0.16, 0.002);
    EXPECT_NEAR(zoomButtonColours(false, disabled).background.alphaF(), 0.035, 0.002);
    EXPECT_EQ(zoomButtonColours(false, disabled).tint, T::zoomIcon());
    EXPECT_EQ(zoomButtonColours(true, disabled).background, QColor(231, 181, 124));
    EXPECT_EQ(zoomButtonColours(true, pressed).background, QColor(201, 154, 98));
}

TEST(ZoomNSButtonWidget, ReleaseOutsideRunsNothingAndDisabledNeverHovers)
{
    QWidget window;
    window.resize(200, 100);
    int runs = 0;
    auto* button = new ZoomNSButton(QStringLiteral("trash"), QStringLiteral("tip"), [&] { ++runs; }, &window);
    // Well inside the window, because the button ignores presses close to the window's edge.
    button->move(50, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(13, 11));
    EXPECT_TRUE(button->state().isPressed);
    // The button is 26 wide, so x 60 is outside it. The press is lifted during the drag and not
    // only at the release.
    QTest::mouseMove(button, QPoint(60, 11));
    EXPECT_FALSE(button->state().isPressed);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 11));
    EXPECT_EQ(runs, 0);

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(13, 11));
    EXPECT_EQ(runs, 1);

    // The enter event is made by hand, so the hover doesn't depend on the real pointer. The same
    // event is sent again below, once the button is disabled.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(55, 45));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->state().isHovering);
    // Disabling has to drop a hover already in progress, since the pointer may stay where it is
    // and send no leave event.
    button->setButtonEnabled(false);
    EXPECT_FALSE(button->state().isHovering);
    QApplication::sendEvent(button, &enter);
    EXPECT_FALSE(button->state().isHovering);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(13, 11));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(button->colours().background, zoomButtonColours(false, ZoomButtonState{false, false, false}).background);
}

class ZoomControlsTest : public modeltest::ModelTest {};

TEST_F(ZoomControlsTest, DraggingToTheRightEndAndReleasingGivesTheMaximum)
{
    add({makeItem("a.mp4", 10)});
    // The maximum zoom depends on the view width, so the width is set before the view is built and
    // the maximum read.
    state->timelineViewW = 800;
    ZoomControlsView view(*state);
    view.resize(view.sizeHint());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const double maxZoom = state->maxZoom();
    // Leaves room for the step at the end: even a maximum of 2 divided by 1.35 is about 1.48,
    // still clear of the lower limit.
    ASSERT_GT(maxZoom, 2);
    EXPECT_FALSE(view.zoomOutButton()->isEnabled());
    EXPECT_TRUE(view.zoomInButton()->isEnabled());

    ZoomSlider* slider = view.slider();
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(20, y));
    EXPECT_TRUE(state->isZoomDragging);
    // The press itself already sets a zoom. At x 20 the position is 14.5 / 119, about 0.122, which
    // on a scale up to 10 is a zoom of about 1.32.
    const double firstZoom = state->timelineZoom;
    // The clock stands still: every further move comes too soon and is held back.
    for (int x = 40; x <= slider->width() + 30; x += 20)
        QTest::mouseMove(slider, QPoint(x, y));
    EXPECT_DOUBLE_EQ(state->timelineZoom, firstZoom);
    // The release applies its own position without waiting for the clock; otherwise the zoom would
    // stay at the value from the press. Its x is 30 beyond the slider, so the position is held at
    // 1.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 30, y));
    EXPECT_FALSE(state->isZoomDragging);
    EXPECT_DOUBLE_EQ(state->timelineZoom, maxZoom);
    EXPECT_DOUBLE_EQ(slider->value(), 1);
    EXPECT_TRUE(view.zoomOutButton()->isEnabled());
    EXPECT_FALSE(view.zoomInButton()->isEnabled());

    QTest::mouseClick(view.zoomOutButton(), Qt::LeftButton);
    // One click divides the zoom by 1.35, which takes it far enough from the maximum for the
    // zoom-in button to work again.
    EXPECT_NEAR(state->timelineZoom, maxZoom / 1.35, 1e-9);
    EXPECT_TRUE(view.zoomInButton()->isEnabled());
}

TEST_F(ZoomControlsTest, LooksLikeTheCluster)
{
    add({makeItem("a.mp4", 10)});
    state->timelineViewW = 800;
    state->setZoom(4, 0);
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, T::panel());
    frame.setPalette(palette);
    auto* view = new ZoomControlsView(*state, &frame);
    view->move(10, 10);
    frame.resize(view->sizeHint() + QSize(20, 20));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QImage image = frame.grab().toImage();
    testsupport::keepPicture(image, QStringLiteral("zoom-controls"));
    EXPECT_EQ(view->sizeHint(), QSize(24 + 6 + 130 + 6 + 24, 22));
    // The knob's centre sits at the position of zoom 4 on the slider. A 10 s
    // clip at 25 fps in an 800-point view zooms up to 10 (a frame 32 points
    // wide); the scale is logarithmic, so zoom 4 lies at ln 4 / ln 10 =
    // 0.60206 of the knob's 130 − 11 = 119 points of travel, 5.5 from the left.
    ASSERT_DOUBLE_EQ(state->maxZoom(), 10);
    const double expected = 5.5 + 0.60206 * 119;
    EXPECT_NEAR(view->slider()->knobCentreX(), expected, 0.01);
    // The view sits 10 points inside the frame, and the slider starts 30 further on, after a
    // 24-point button and a 6-point gap. The expected centre, 77.145, rounds to 77, so the pixel
    // is at x 117, y 21. Points and image pixels agree at a device pixel ratio of 1.
    const QPoint knob(10 + 30 + int(std::lround(expected)), 10 + 11);
    const QColor centre = image.pixelColor(knob);
    const QColor thumb = T::sliderThumb();
    EXPECT_NEAR(centre.red(), thumb.red(), 12);
    EXPECT_NEAR(centre.green(), thumb.green(), 12);
    EXPECT_NEAR(centre.blue(), thumb.blue(), 12);
}

} // namespace

namespace {

// Slider and button each ignore a press that lands close to the window's side edge. Both presses
// are at y 30, halfway down the 60-point window, so only the left and right edges matter.
TEST(ZoomSliderWidget, PressesNearTheWindowEdgePassThrough)
{
    QWidget window;
    window.resize(300, 60);
    auto* slider = new ZoomSlider(&window);
    slider->setGeometry(0, 22, 130, 16);
    auto* button = new ZoomNSButton(&window);
    button->move(300 - 26, 19);
    int begins = 0;
    std::vector<double> positions;
    // The slider knows nothing of the model here: it reports the start of a drag and a position
    // from 0 to 1 through its callbacks.
    slider->onBegin = [&] { ++begins; };
    slider->onChange = [&](double p) { positions.push_back(p); };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(3, 8));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(3, 8));
    EXPECT_EQ(begins, 0);
    // The button starts at 274, so x 24 within it is 298 in the window, 2 points from the right
    // edge.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(24, 11));
    EXPECT_FALSE(button->state().isPressed);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(24, 11));
    // Away from the edge a press on the track moves the knob under the pointer.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(65, 8));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(65, 8));
    EXPECT_EQ(begins, 1);
    // One entry for press and release together: letting go at the same place must not report a
    // second change. The position is (65 − 5.5) / 119 = 0.5.
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0], 0.5, 1e-9);
}

} // namespace
