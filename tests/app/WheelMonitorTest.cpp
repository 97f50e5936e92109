/*
 * Checks how wheel events low in the main window become zoom and scroll calls on the model. The
 * tests set the model's fields, send synthetic events through wheel() and compare what
 * model.take() returns; take() also empties the record, so a later check sees only newer calls.
 */
#include "ShellWindowSupport.h"

#include <QWheelEvent>

namespace {

class WheelMonitorTest : public ShellWindowTest {
protected:
    // Sends a wheel event to the main window at a height measured from the
    // top of its content; true when something other than the monitor was
    // left to handle it.
    void wheel(double yInContent, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               QPoint pixels = {})
    {
        const QPointF at = app->contentView()->mapTo(window(), QPointF(300, yInContent));
        QWheelEvent event(at, window()->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                          pixels.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
        // sendEvent returns after the event is handled, so the model can be checked right after
        // wheel().
        QCoreApplication::sendEvent(handle(), &event);
    }
};

TEST_F(WheelMonitorTest, CtrlNotchInsideTheBandZoomsAndHugeDeltasAreClamped)
{
    model.paneHeight = 200;
    model.zoom = 2;
    ASSERT_EQ(app->contentView()->height(), 700);
    wheel(600, {0, 120}, Qt::ControlModifier);
    ASSERT_EQ(model.calls.size(), 1);
    EXPECT_EQ(model.take(), QStringList{QStringLiteral("zoomTimeline(%1)").arg(2 * 1.15)});
    // Fifty notches stop at a factor of 1.6. The product still starts from 2 because the recorded
    // zoom call does not change model.zoom.
    wheel(600, {0, 120 * 50}, Qt::ControlModifier);
    EXPECT_EQ(model.take(), QStringList{QStringLiteral("zoomTimeline(%1)").arg(2 * 1.6)});
}

TEST_F(WheelMonitorTest, PlainScrollPansATenthOfTheVisibleSpan)
{
    model.visible = 30;
    wheel(699, {}, Qt::NoModifier, {0, 40});
    EXPECT_EQ(model.take(), QStringList{"scrollTimeline(-3)"});
    wheel(699, {0, -600}); // five notches down: 40 units
    EXPECT_EQ(model.take(), QStringList{"scrollTimeline(3)"});
}

TEST_F(WheelMonitorTest, EventsAboveTheBandOrInOtherWindowsPass)
{
    model.paneHeight = 200;
    // A band of 200 in a content of 700 starts near 500, so 491 lies above it.
    wheel(491, {0, 120}, Qt::ControlModifier);
    wheel(100, {0, 120});
    EXPECT_TRUE(model.take().isEmpty());

    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    wheel(699, {0, 120});
    EXPECT_TRUE(model.take().isEmpty());

    // The main window is active again, so only the settings flag can hold the next event back.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    ShortcutGate::settingsOpen = true;
    wheel(699, {0, 120});
    EXPECT_TRUE(model.take().isEmpty());
}

} // namespace
