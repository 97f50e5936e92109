/*
 * Checks the rule that tells whether a point is close enough to the border of a window, less than
 * six points from an edge. The point is given in the coordinates of the view's parent and has to
 * be carried over to the window before it is measured. The window is shown first, since widgets
 * without a shown window, and a null view, must answer false.
 */
#include "ui/controls/WindowEdge.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct EdgeCase {
    const char* name;
    QPointF point; // in the window's coordinates
    bool near;
};

// The limit is strict: 1000 − 994.1 leaves 5.9 and counts as near, 1000 − 994.0 leaves 6 and does
// not.
TEST(WindowEdge, PointsWithinSixPointsOfAnyEdgeOfA1000By700WindowAreNear)
{
    QWidget window;
    window.resize(1000, 700);
    auto* view = new QWidget(&window);
    // The view's parent is the window itself, so the points in the table are window coordinates as
    // they stand.
    view->setGeometry(0, 0, 1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const EdgeCase cases[] = {
        {"5.9 from the right", {994.1, 300}, true},
        {"6.0 from the right", {994.0, 300}, false},
        {"6 from the left", {6, 300}, false},
        {"5.9 from the left", {5.9, 300}, true},
        {"5.9 from the top", {300, 5.9}, true},
        {"6 from the top", {300, 6}, false},
        {"5.9 from the bottom", {300, 694.1}, true},
        {"6 from the bottom", {300, 694}, false},
        {"a corner", {2, 698}, true},
        {"the middle", {500, 350}, false},
    };
    for (const EdgeCase& edge : cases)
        EXPECT_EQ(isNearWindowEdge(edge.point, view), edge.near) << edge.name;
}

TEST(WindowEdge, ThePointIsTakenInTheParentsCoordinates)
{
    QWidget window;
    window.resize(1000, 700);
    auto* container = new QWidget(&window);
    container->setGeometry(100, 50, 800, 600);
    auto* view = new QWidget(container);
    // The view's own offset of (10, 10) must not enter the sum; only the container's (100, 50)
    // does. 893.5 becomes 993.5, which is 6.5 from the right edge and too far.
    view->setGeometry(10, 10, 100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // x 894.5 in the container is 994.5 in the window.
    EXPECT_TRUE(isNearWindowEdge({894.5, 300}, view));
    EXPECT_FALSE(isNearWindowEdge({893.5, 300}, view));
    // y −46 in the container is 4 in the window.
    EXPECT_TRUE(isNearWindowEdge({300, -46}, view));
}

TEST(WindowEdge, AWidgetInNoWindowKeepsItsOwnHitRule)
{
    // Neither widget is ever shown. The point (1, 1) would be near the corner of a shown window,
    // so false here comes from the absence of one.
    QWidget loose;
    loose.resize(1000, 700);
    auto* child = new QWidget(&loose);
    EXPECT_FALSE(isNearWindowEdge({1, 1}, &loose));
    EXPECT_FALSE(isNearWindowEdge({1, 1}, child));
    EXPECT_FALSE(isNearWindowEdge({1, 1}, nullptr));
}

} // namespace
