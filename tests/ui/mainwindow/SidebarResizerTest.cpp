/*
 * Checks the drag strip on its own, without a model: mouse events go in, and the widths and hover
 * states it reports through its callbacks are recorded. A press fixes the starting point and the
 * starting width, each move reports the start width plus the distance from the press, held between
 * 196 and the given maximum, and the release reports the final width once. For an inverted strip
 * the movement counts the other way.
 */
#include "ui/mainwindow/SidebarResizer.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A resizer in a shown window, driven by mouse events in its own coordinates.
struct ResizerRig {
    ResizerRig(double width, bool inverted, double maxW)
    {
        window.resize(1000, 700);
        resizer = new SidebarResizer(&window);
        // Placed well inside the window, so that a press at local x 8 falls at window x 408, clear
        // of the band along the window's edge that the strip leaves alone.
        resizer->setGeometry(400, 100, SidebarResizer::stripWidth, 400);
        resizer->panelWidth = width;
        resizer->inverted = inverted;
        resizer->maxW = maxW;
        // The callbacks hold this rig's address, so a rig has to stay where it was built and must
        // not be copied or moved.
        resizer->onChange = [this](double w) { changes.push_back(w); };
        resizer->onEnd = [this](double w) { ends.push_back(w); };
        resizer->onHover = [this](bool h) { hovers.push_back(h); };
        window.show();
        // A non-fatal check, since GoogleTest's fatal assertions return from the function and
        // can't be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    bool send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, resizer->mapTo(&window, at), resizer->mapToGlobal(at), button, buttons,
                          Qt::NoModifier);
        // Qt creates mouse events already accepted. Clearing the flag first makes the returned
        // value say whether a handler took the event.
        event.setAccepted(false);
        QCoreApplication::sendEvent(resizer, &event);
        return event.isAccepted();
    }
    bool press(QPointF at) { return send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void move(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

    // A press in the strip's middle, a move by dx, a release there.
    void drag(double dx)
    {
        const QPointF start(8, 200);
        press(start);
        move(start + QPointF(dx, 0));
        release(start + QPointF(dx, 0));
    }

    QWidget window;
    SidebarResizer* resizer = nullptr;
    std::vector<double> changes;
    std::vector<double> ends;
    std::vector<bool> hovers;
};

// A positive dx goes to the right whichever side the panel is on. The expected width holds for the
// one change as well as for the end.
struct DragCase {
    const char* name;
    double width;
    bool inverted;
    double maxW;
    double dx;
    double expected;
};

TEST(SidebarResizer, ADragGivesTheStartWidthPlusTheMovementWithinTheLimits)
{
    // Plain strips add the movement and inverted ones subtract it: 256 - (-50) = 306. Then the
    // limits apply: 240 + 400 = 640 becomes 520, while 240 - 100 = 140 and 256 - 100 = 156 both
    // become 196.
    const DragCase cases[] = {
        {"sidebar right 100", 240, false, 520, 100, 340},
        {"sidebar right 400", 240, false, 520, 400, 520},
        {"sidebar left 100", 240, false, 520, -100, 196},
        {"inspector left 50", 256, true, 460, -50, 306},
        {"inspector right 100", 256, true, 460, 100, 196},
        {"inspector left 300", 256, true, 460, -300, 460},
    };
    for (const DragCase& c : cases) {
        ResizerRig rig(c.width, c.inverted, c.maxW);
        rig.drag(c.dx);
        // Fatal, because back() on an empty vector in the next line would be undefined.
        ASSERT_EQ(rig.changes.size(), 1u) << c.name;
        EXPECT_EQ(rig.changes.back(), c.expected) << c.name;
        EXPECT_EQ(rig.ends, std::vector<double>{c.expected}) << c.name;
        // Hover on at the press and off at the release.
        EXPECT_EQ(rig.hovers, (std::vector<bool>{true, false})) << c.name;
    }
}

TEST(SidebarResizer, EveryStepIsMeasuredFromThePressSoTheEdgeComesBackFromALimit)
{
    ResizerRig rig(240, false, 520);
    const QPointF start(8, 200);
    rig.press(start);
    // The unlimited widths are 340, 540, 640, 490, 180 and 40. The fourth step gives 490 because
    // it is counted from the press; counted from the previous position and the limited 520, it
    // would give 370.
    for (double dx : {100.0, 300.0, 400.0, 250.0, -60.0, -200.0})
        rig.move(start + QPointF(dx, 0));
    // Released at the starting point, where the distance is 0. The end still reports 196, so it
    // repeats the last move's width and ignores the release's own position.
    rig.release(start);
    // 520 and 196 each appear twice: a move is reported even when the limit leaves the width as it
    // was.
    EXPECT_EQ(rig.changes, (std::vector<double>{340, 520, 520, 490, 196, 196}));
    EXPECT_EQ(rig.ends, std::vector<double>{196});
}

TEST(SidebarResizer, APressWithoutMovementEndsAtTheWidthItStartedWith)
{
    ResizerRig rig(240, false, 520);
    rig.press({8, 200});
    rig.release({8, 200});
    EXPECT_TRUE(rig.changes.empty());
    // The end is reported even without a move, so whoever listens for it gets one for each press
    // the strip accepts.
    EXPECT_EQ(rig.ends, std::vector<double>{240});
}

TEST(SidebarResizer, AMoveWithoutAPressChangesNothing)
{
    ResizerRig rig(240, false, 520);
    // The left button counts as held in this event, but the strip has seen no press and so has no
    // starting point to measure from.
    rig.move({108, 200});
    rig.drag(50);
    // After the release the anchor is gone again.
    rig.move({208, 200});
    EXPECT_EQ(rig.changes, std::vector<double>{290});
}

TEST(SidebarResizer, APressNearTheWindowEdgeIsLeftToTheWindow)
{
    ResizerRig rig(240, false, 520);
    // With the strip at x 0 its local x is also the window's x, so the two presses below can be
    // read as window positions.
    rig.resizer->move(0, 100);
    // Window x 3: inside the six-point edge band.
    EXPECT_FALSE(rig.press({3, 200}));
    // The refused press must leave no starting point behind, or this move would report a width.
    rig.move({103, 200});
    EXPECT_TRUE(rig.changes.empty());
    EXPECT_TRUE(rig.hovers.empty());
    // Window x 8 belongs to the handle.
    EXPECT_TRUE(rig.press({8, 200}));
}

TEST(SidebarResizer, TheHoverEndsWhenThePointerLeavesEvenInAnInactiveWindow)
{
    ResizerRig rig(300, false, 520);
    rig.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window));
    QEnterEvent enter(QPointF(8, 200), rig.resizer->mapTo(&rig.window, QPointF(8, 200)),
                      rig.resizer->mapToGlobal(QPointF(8, 200)));
    QCoreApplication::sendEvent(rig.resizer, &enter);
    EXPECT_EQ(rig.hovers, std::vector<bool>{true});
    // Another window takes the focus while the pointer rests on the edge.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Makes sure the case is really the intended one: the leave event has to reach a strip whose
    // window is not active.
    ASSERT_FALSE(rig.resizer->isActiveWindow());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(rig.resizer, &leave);
    EXPECT_EQ(rig.hovers, (std::vector<bool>{true, false}));
}

TEST(SidebarResizer, DevelopmentRunsLogThePressAndTheRelease)
{
    qputenv("QUENBY_DEV", "1");
    ResizerRig rig(240, false, 520);
    // Capturing starts after the rig is built, so anything printed while the window opens stays
    // out of the comparison.
    testing::internal::CaptureStderr();
    rig.drag(100);
    const std::string lines = testing::internal::GetCapturedStderr();
    qunsetenv("QUENBY_DEV");
    // x is the press in window coordinates, 400 + 8, and w the width at the press; the release
    // prints 240 + 100. The move in between prints nothing.
    EXPECT_EQ(lines, "RESIZER down x=408.0 w=240.0\nRESIZER up width=340.0\n");
}

} // namespace
