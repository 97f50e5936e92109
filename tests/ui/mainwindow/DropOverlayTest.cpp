#include "ui/mainwindow/DropOverlay.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(DropOverlay, FrameStaysTwentyTwoPointsInsideAndTheColumnCentred)
{
    DropOverlay overlay;
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    for (const QSize size : {QSize(1120, 700), QSize(1600, 1000), QSize(1180, 792)}) {
        overlay.resize(size);
        EXPECT_EQ(overlay.frameRect(), QRectF(22, 22, size.width() - 44, size.height() - 44));
        const DropOverlay::Layout layout = overlay.columnLayout();
        const double centreX = size.width() / 2.0;
        EXPECT_DOUBLE_EQ(layout.emblem.center().x(), centreX);
        EXPECT_EQ(layout.emblem.size(), QSizeF(720, 320));
        EXPECT_NEAR(layout.title.center().x(), centreX, 0.01);
        EXPECT_NEAR(layout.subtitle.center().x(), centreX, 0.01);
        ASSERT_EQ(layout.pills.size(), 3);
        EXPECT_NEAR((layout.pills.first().left() + layout.pills.last().right()) / 2, centreX, 0.01);
        EXPECT_NEAR(layout.pills[1].left() - layout.pills[0].right(), 14, 0.01);
        // The column as a whole sits in the middle of the window.
        EXPECT_NEAR(layout.emblem.top() + (layout.pills.first().bottom() - layout.emblem.top()) / 2,
                    size.height() / 2.0, 1.0);
    }
}

TEST(DropOverlay, DrawsTheDashedFrameOnItsInset)
{
    DropOverlay overlay;
    overlay.resize(1120, 700);
    QImage shot(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::black);
    overlay.render(&shot);
    // Along the left edge of the frame the dashes alternate with gaps; a
    // dozen points further out only the shade and the faint glow lie.
    int darkest = 255;
    int brightest = 0;
    for (int y = 100; y < 600; ++y) {
        darkest = std::min(darkest, qGreen(shot.pixel(22, y)));
        brightest = std::max(brightest, qGreen(shot.pixel(22, y)));
    }
    EXPECT_GT(brightest - darkest, 40);
    EXPECT_GT(brightest, qGreen(shot.pixel(8, 350)) + 40);
}

} // namespace
