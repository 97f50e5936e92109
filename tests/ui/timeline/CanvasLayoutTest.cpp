#include "ui/timeline/CanvasLayout.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

namespace cl = canvaslayout;

TEST(CanvasLayout, LeftPadIsTheStartInPointsUpTo480)
{
    const struct {
        double start, pps, pad;
    } cases[] = {{0, 100, 0}, {-2, 100, 0}, {1, 100, 100}, {4.79, 100, 479}, {4.8, 100, 480}, {600, 100, 480},
                 {3, 0.5, 1.5}};
    for (const auto& row : cases)
        EXPECT_NEAR(cl::leftPad(row.start, row.pps), row.pad, 1e-9) << row.start << " " << row.pps;
}

TEST(CanvasLayout, ScrollsInsideTheMarginReuseTheBitmaps)
{
    using U = cl::BitmapUse;
    const struct {
        bool sameKey, haveFilm;
        double shift, pad;
        U use;
    } cases[] = {
        {true, true, 0, 480, U::reuse},          {true, true, 0.005, 480, U::reuse},
        {true, true, 300, 480, U::reuseAndSettle}, {true, true, 480, 480, U::reuseAndSettle},
        {true, true, 500, 480, U::relayout},     {true, true, -480, 480, U::reuseAndSettle},
        {true, true, -481, 480, U::relayout},    {true, true, -10, 0, U::relayout},
        {false, true, 0, 480, U::relayout},      {true, false, 0, 480, U::relayout},
        {true, true, NAN, 480, U::relayout},
    };
    for (const auto& row : cases)
        EXPECT_EQ(cl::decide(row.sameKey, row.haveFilm, row.shift, row.pad), row.use)
            << row.sameKey << row.haveFilm << " shift " << row.shift << " pad " << row.pad;
}

TEST(CanvasLayout, BitmapsLieOnWholeDevicePixels)
{
    const struct {
        double start, base, pps, pad, width, scale;
        double x, drawnWidth;
    } cases[] = {
        // Laid out at the start: the pad lies left of the view.
        {10, 10, 100, 480, 2160, 2, -480, 2160},
        // 300 points scrolled right: drawn 300 further left.
        {13, 10, 100, 480, 2160, 2, -780, 2160},
        // Fractions of a device pixel round to the nearest half point at scale 2...
        {10.001, 10, 100.3, 480, 2160.3, 2, -480, 2160.5},
        {10.003, 10, 100, 480, 2160.2, 2, -480.5, 2160},
        // ...and to whole points at scale 1.
        {10.003, 10, 100, 480, 2160.2, 1, -480, 2160},
        {0, 0, 100, 0, 0.1, 2, 0, 0.5},
    };
    for (const auto& row : cases) {
        const QRectF rect = cl::bitmapRect(row.start, row.base, row.pps, row.pad, row.width, row.scale, 7, 61);
        EXPECT_DOUBLE_EQ(rect.x(), row.x) << row.start;
        EXPECT_DOUBLE_EQ(rect.width(), row.drawnWidth) << row.start;
        EXPECT_DOUBLE_EQ(rect.y(), 7);
        EXPECT_DOUBLE_EQ(rect.height(), 61);
        EXPECT_DOUBLE_EQ(std::fmod(rect.x() * row.scale, 1.0), 0.0) << row.start;
    }
    EXPECT_DOUBLE_EQ(cl::aligned(61.3, 2), 61.5);
    EXPECT_DOUBLE_EQ(cl::aligned(61.2, 2), 61.0);
    EXPECT_DOUBLE_EQ(cl::aligned(61.25, 2), 61.5);
    EXPECT_DOUBLE_EQ(cl::aligned(61.5, 1), 62);
}

TEST(CanvasLayout, SegmentRectangles)
{
    // At 100 points per second from 1 s.
    const QList<Segment> segments{{1, 2}, {2.001, 3}, {3.5, 3.505}, {5, 6}};
    const QList<QRectF> rects = cl::segmentRects(segments, 1, 100, 0, 61, 0);
    ASSERT_EQ(rects.size(), 4);
    // Touching segments (gap under 2 ms) are drawn 1.5 points apart.
    EXPECT_DOUBLE_EQ(rects[0].x(), 0);
    EXPECT_DOUBLE_EQ(rects[0].right(), 99.25);
    EXPECT_NEAR(rects[1].x(), 100.85, 1e-9);
    EXPECT_NEAR(rects[1].x() - rects[0].right(), 1.5 + 0.1, 1e-9);
    EXPECT_NEAR(rects[1].width(), 99.9 - 0.75, 1e-9);
    // Narrower than a point: one point wide.
    EXPECT_DOUBLE_EQ(rects[2].width(), 1);
    EXPECT_DOUBLE_EQ(rects[3].x(), 400);
    EXPECT_DOUBLE_EQ(rects[3].width(), 100);
    // The waveform's shapes stop 2 points above the track's bottom.
    const QList<QRectF> wave = cl::segmentRects(segments, 1, 100, 66, 32, 2);
    EXPECT_DOUBLE_EQ(wave[3].y(), 66);
    EXPECT_DOUBLE_EQ(wave[3].height(), 30);
    // Exactly touching, at a seam.
    const QList<QRectF> seam = cl::segmentRects({{0, 1}, {1, 2}}, 0, 50, 0, 10, 0);
    EXPECT_DOUBLE_EQ(seam[1].x() - seam[0].right(), 1.5);
}

TEST(CanvasLayout, FilmCellsCoverTheBitmap)
{
    const struct {
        double pad, width;
        int64_t first, last;
    } cases[] = {
        {0, 1680, 0, 17},  // 17.5 cells: the last one is cut
        {480, 2160, -5, 17},
        {100, 500, -2, 4}, // cell -2 starts at -92
        {96, 96, -1, -1},
    };
    for (const auto& row : cases) {
        const cl::CellRange range = cl::filmCells(row.pad, row.width);
        EXPECT_EQ(range.first, row.first) << row.pad << " " << row.width;
        EXPECT_EQ(range.last, row.last) << row.pad << " " << row.width;
    }
}

TEST(CanvasLayout, DeepZoomAndNearCells)
{
    EXPECT_TRUE(cl::isDeepZoom(480, 30));
    EXPECT_FALSE(cl::isDeepZoom(479, 30));
    EXPECT_TRUE(cl::isDeepZoom(16, 1));
    EXPECT_TRUE(cl::isDeepZoom(16, 0.5));
    EXPECT_FALSE(cl::isDeepZoom(15.9, 0.5));
    // View from 480 to 1680 in the bitmap: cells within 96 points count.
    EXPECT_TRUE(cl::isNearView(300, 480, 1200));
    EXPECT_FALSE(cl::isNearView(288, 480, 1200));
    EXPECT_TRUE(cl::isNearView(1775, 480, 1200));
    EXPECT_FALSE(cl::isNearView(1776, 480, 1200));
}

TEST(CanvasLayout, WaveBarsTakeTheLargestPeakUnderThem)
{
    // Ten peaks a second over 10 s; a view 100 points wide at 10 points per second.
    QList<double> peaks(100, 0.1);
    peaks[15] = 0.9;
    peaks[99] = 0.7;
    const cl::WaveBars bars = cl::waveBars(peaks, 10, 100, 0, 10, 0, 580);
    EXPECT_DOUBLE_EQ(bars.pitch, 2);
    ASSERT_EQ(bars.bars.size(), 291);
    // Bar 7 covers 1.4 to 1.6 s: peaks 14 to 16.
    EXPECT_DOUBLE_EQ(bars.bars[7].value, 0.9);
    EXPECT_DOUBLE_EQ(bars.bars[7].x, 14);
    EXPECT_DOUBLE_EQ(bars.bars[9].value, 0.1);
    // Past the clip's end the last peak repeats.
    EXPECT_DOUBLE_EQ(bars.bars.last().value, 0.7);
    // A narrow view still has 8 bars across it.
    EXPECT_DOUBLE_EQ(cl::waveBars(peaks, 10, 10, 0, 10, 0, 10).pitch, 1.25);
    EXPECT_TRUE(cl::waveBars({}, 10, 100, 0, 10, 0, 580).bars.isEmpty());
    EXPECT_TRUE(cl::waveBars(peaks, 0, 100, 0, 10, 0, 580).bars.isEmpty());
    EXPECT_NEAR(cl::waveBarWidth(2), 1.64, 1e-12);
    EXPECT_DOUBLE_EQ(cl::waveBarWidth(1), 1);
}

} // namespace
