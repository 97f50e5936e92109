#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

using windowplacement::fittedFrame;
using windowplacement::visibleShare;

const QRectF screenA(0, 0, 1000, 800);
const QRectF screenB(1000, 0, 1000, 800);

TEST(WindowPlacement, VisibleShareIsSummedOverAllScreens)
{
    EXPECT_DOUBLE_EQ(visibleShare(QRectF(100, 100, 400, 300), {screenA}), 1.0);
    EXPECT_DOUBLE_EQ(visibleShare(QRectF(-300, 0, 400, 300), {screenA}), 0.25);
    // Split across a gap between two displays: 10 % on each.
    const QRectF left(0, 0, 1000, 800);
    const QRectF right(1800, 0, 1000, 800);
    EXPECT_NEAR(visibleShare(QRectF(900, 0, 1000, 100), {left, right}), 0.2, 1e-12);
    EXPECT_DOUBLE_EQ(visibleShare(QRectF(5000, 5000, 400, 300), {screenA, screenB}), 0.0);
    // A frame smaller than one unit reports the visible area itself.
    EXPECT_DOUBLE_EQ(visibleShare(QRectF(10, 10, 0.5, 0.5), {screenA}), 0.25);
}

TEST(WindowPlacement, OnlyAWindowLessThanFifteenPercentVisibleIsBroughtBack)
{
    const std::optional<QRectF> main = screenA;
    // 15 % visible stays; just under comes back centred.
    EXPECT_FALSE(fittedFrame(QRectF(-850, 0, 1000, 500), {screenA}, main));
    const std::optional<QRectF> back = fittedFrame(QRectF(-851, 0, 1000, 500), {screenA}, main);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, QRectF(20, 150, 960, 500));
    // Two displays each showing 10 %: 20 % stays put.
    EXPECT_FALSE(fittedFrame(QRectF(900, 0, 1000, 100), {screenA, screenB.translated(800, 0)}, main));
    EXPECT_TRUE(fittedFrame(QRectF(900, 0, 1000, 100), {screenA}, main));
    // Without a main screen nothing moves.
    EXPECT_FALSE(fittedFrame(QRectF(5000, 5000, 400, 300), {screenA}, std::nullopt));
}

TEST(WindowPlacement, TheBroughtBackWindowIsShrunkButNeverGrown)
{
    const std::optional<QRectF> main = QRectF(0, 30, 1000, 770);
    const std::optional<QRectF> small = fittedFrame(QRectF(4000, 0, 400, 300), {*main}, main);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSizeF(400, 300));
    EXPECT_EQ(small->center(), main->center());
    const std::optional<QRectF> big = fittedFrame(QRectF(4000, 0, 1400, 900), {*main}, main);
    ASSERT_TRUE(big);
    EXPECT_EQ(*big, QRectF(20, 50, 960, 730));
}

// A window opened over another: centred on it, but kept on the screen.
TEST(WindowPlacement, AWindowCentredOverAnotherStaysOnItsScreen)
{
    struct Case {
        QRectF anchor;
        QPointF expected;
    } const cases[] = {
        {QRectF(100, 100, 800, 600), QPointF(300, 250)},
        // Near the left and top edges it stops at them.
        {QRectF(-300, -200, 600, 400), QPointF(0, 0)},
        // Near the right and bottom edges likewise.
        {QRectF(700, 500, 400, 400), QPointF(600, 500)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowplacement::centredOver(QSizeF(400, 300), c.anchor, screenA), c.expected) << c.anchor.x();
    // Without a screen it is only centred.
    EXPECT_EQ(windowplacement::centredOver(QSizeF(400, 300), QRectF(-300, -200, 600, 400), std::nullopt),
              QPointF(-200, -150));
}

} // namespace
