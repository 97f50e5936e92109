/*
 * Checks how wheel input becomes a timeline action. The table test feeds built inputs and one
 * shared viewport to decide() and compares the kind and value of each outcome; the second test
 * covers the earlier step, where preciseDelta() turns a Qt wheel event into the delta such an
 * input carries.
 */
#include "app/ScrollWheel.h"

#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using scrollwheel::Outcome;

// Content 700 high with a 200-high timeline pane: the band starts 208 from
// the bottom, at y = 492.
scrollwheel::Input input(QPointF delta, bool command, bool shift = false, double y = 600)
{
    scrollwheel::Input in;
    in.delta = delta;
    in.command = command;
    in.shift = shift;
    in.yFromTop = y;
    in.contentHeight = 700;
    return in;
}

// Pane height, current zoom and visible span: zoom cases multiply the 2.0, pan cases take a
// fraction of the 30.
const scrollwheel::Viewport viewport{200, 2.0, 30.0};

// The meaning of value follows kind: the resulting zoom for zoom, a signed shift for pan, 0 for
// pass.
struct WheelCase {
    const char* name;
    scrollwheel::Input in;
    Outcome::Kind kind;
    double value;
};

TEST(ScrollWheel, ZoomsWithCtrlAndPansWithoutInsideTheBand)
{
    // Signs show which axis was used: {40, -40} expects 3.0, from the vertical -40, where the
    // horizontal 40 would give -3.0. The zoom limits 1.6 and 0.62 are not reciprocals, so each
    // direction has its own row.
    const WheelCase cases[] = {
        {"one notch in", input({0, 8}, true), Outcome::Kind::zoom, 2.0 * 1.15},
        {"one notch out", input({0, -8}, true), Outcome::Kind::zoom, 2.0 / 1.15},
        {"huge delta clamps", input({0, 400}, true), Outcome::Kind::zoom, 2.0 * 1.6},
        {"huge negative clamps", input({0, -400}, true), Outcome::Kind::zoom, 2.0 * 0.62},
        {"ctrl ignores horizontal", input({40, 0}, true), Outcome::Kind::pass, 0},
        {"tenth of the span", input({0, 40}, false), Outcome::Kind::pan, -3.0},
        {"fifth with shift", input({0, 40}, false, true), Outcome::Kind::pan, -6.0},
        {"towards the end", input({0, -40}, false), Outcome::Kind::pan, 3.0},
        {"horizontal wins when larger", input({-40, 10}, false), Outcome::Kind::pan, 3.0},
        {"a tie goes to vertical", input({40, -40}, false), Outcome::Kind::pan, 3.0},
        {"resting trackpad", input({0.01, -0.01}, false), Outcome::Kind::pass, 0},
        {"band edge", input({0, 40}, false, false, 492), Outcome::Kind::pan, -3.0},
        {"above the band", input({0, 40}, false, false, 491.9), Outcome::Kind::pass, 0},
        {"above the band with ctrl", input({0, 8}, true, false, 100), Outcome::Kind::pass, 0},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = scrollwheel::decide(c.in, viewport);
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_NEAR(outcome.value, c.value, 1e-9);
    }
}

TEST(ScrollWheel, OneMouseNotchIsEightAndPixelDeltasWin)
{
    // No pixel delta here, so the angle delta counts: 120, one standard notch in Qt, becomes 8.
    const QWheelEvent notch(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_EQ(scrollwheel::preciseDelta(notch), QPointF(0, 8));
    // Carries both deltas; falling back to the angle would give (0, 8) instead of the unscaled
    // pixels.
    const QWheelEvent pixels(QPointF(10, 10), QPointF(10, 10), QPoint(3, -5), QPoint(0, 120), Qt::NoButton,
                             Qt::NoModifier, Qt::ScrollUpdate, false);
    EXPECT_EQ(scrollwheel::preciseDelta(pixels), QPointF(3, -5));
}

} // namespace
