/*
 * Pure functions that turn times, zoom and widths into canvas positions. A bitmap is laid out with
 * the pad from leftPad; as the view scrolls, the shift from its base start goes to decide, and
 * bitmapRect places the bitmap if it can still be used. The film cells and waveform bars are
 * numbered from the start the bitmap was laid out at, so negative indices fall in the left pad.
 * Nothing here keeps state, so callers must pass the same pad and bitmap width throughout.
 */
#include "ui/timeline/CanvasLayout.h"

#include <algorithm>
#include <cmath>

namespace canvaslayout {

double leftPad(double start, double pps)
{
    // At 100 points a second, a start of 2 s gives 200 points and a start of 10 s is capped at
    // 480.
    return std::min(std::max(start, 0.0) * pps, kMargin);
}

BitmapUse decide(bool sameKey, bool haveFilm, double shiftPoints, double leftPadPoints)
{
    // The comparisons are negated so that a NaN shift also leads to a relayout. With a pad of 200,
    // a shift of -200 still reuses the bitmap and -201 does not.
    if (!sameKey || !haveFilm || !(shiftPoints >= -leftPadPoints) || !(shiftPoints <= kMargin))
        return BitmapUse::relayout;
    return std::fabs(shiftPoints) > 0.01 ? BitmapUse::reuseAndSettle : BitmapUse::reuse;
}

double aligned(double points, double scale)
{
    return std::round(points * scale) / scale;
}

QRectF bitmapRect(double start, double baseStart, double pps, double leftPadPoints, double bitmapWidth, double scale,
                  double y, double height)
{
    // The bitmap begins one pad left of its base start. Base start 10, start 12, 50 points a
    // second and a pad of 480 give a shift of 100 and x = -580.
    const double x = std::round(-(shift(start, baseStart, pps) + leftPadPoints) * scale) / scale;
    const double width = std::max(std::round(bitmapWidth * scale), 1.0) / scale;
    return {x, y, width, height};
}

QList<QRectF> segmentRects(const QList<Segment>& segments, double start, double pps, double y, double height,
                           double bottomInset)
{
    QList<QRectF> rects;
    rects.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const double a = segments[i].inPoint;
        const double b = segments[i].outPoint;
        // Only list neighbours are compared, so the segments must be in time order for touching
        // ones to be found.
        const double gapL = i > 0 && std::fabs(segments[i - 1].outPoint - a) < kSeamSeconds ? kSeamGap : 0.0;
        const double gapR =
            i + 1 < segments.size() && std::fabs(segments[i + 1].inPoint - b) < kSeamSeconds ? kSeamGap : 0.0;
        const double x = (a - start) * pps + gapL;
        // The floor of 1 applies before and after the gaps come off. A segment 10 points wide with
        // neighbours on both sides becomes 8.5; one of 0.4 points stays 1.
        const double width = std::max(std::max((b - a) * pps, 1.0) - gapL - gapR, 1.0);
        rects.append(QRectF(x, y, width, height - bottomInset));
    }
    return rects;
}

CellRange filmCells(double leftPadPoints, double bitmapWidth)
{
    CellRange range;
    bool any = false;
    const auto from = static_cast<int64_t>(std::floor(-leftPadPoints / kCellWidth));
    const auto to = static_cast<int64_t>(std::ceil((bitmapWidth - leftPadPoints) / kCellWidth)) + 1;
    for (int64_t m = from; m <= to; ++m) {
        const double left = leftPadPoints + kCellWidth * static_cast<double>(m);
        // The loop bounds are generous and this test is the exact one; a cell that merely touches
        // an edge is dropped. A pad of 480 and a width of 1920 try -5 to 16 and keep -5 to 14.
        if (!(left + kCellWidth > 0) || !(left < bitmapWidth))
            continue;
        if (!any)
            range.first = m;
        range.last = m;
        any = true;
    }
    return range;
}

bool isDeepZoom(double pps, double fps)
{
    // The first case also keeps a zero frame rate out of the division.
    return fps <= 1 ? pps >= 16 : pps / fps >= 16;
}

bool isNearView(double cellLeft, double viewLeft, double viewWidth)
{
    return cellLeft + kCellWidth > viewLeft - kCellWidth && cellLeft < viewLeft + viewWidth + kCellWidth;
}

WaveBars waveBars(const QList<double>& peaks, double duration, double viewWidth, double start, double pps,
                  double leftPadPoints, double bitmapWidth)
{
    WaveBars result;
    if (peaks.isEmpty() || !(duration > 0))
        return result;
    const int n = std::max(static_cast<int>(viewWidth / kBarPitch), 8);
    // The pitch is stretched so that whole bars fill the view: a width of 961 gives 480 bars about
    // 2.002 apart.
    const double pitch = viewWidth / n;
    result.pitch = pitch;
    if (!(pitch > 0))
        return result;
    const auto count = static_cast<int64_t>(peaks.size());
    const double density = static_cast<double>(count) / duration;
    const double p = std::max(pps, 0.0001);
    const auto from = static_cast<int64_t>(std::floor(-leftPadPoints / pitch));
    const auto to = static_cast<int64_t>(std::ceil((bitmapWidth - leftPadPoints) / pitch));
    result.bars.reserve(static_cast<qsizetype>(std::max<int64_t>(to - from + 1, 0)));
    for (int64_t i = from; i <= to; ++i) {
        const double t0 = start + static_cast<double>(i) * pitch / p;
        const double t1 = start + static_cast<double>(i + 1) * pitch / p;
        const int64_t lo = std::clamp<int64_t>(static_cast<int64_t>(t0 * density), 0, count - 1);
        // The end is exclusive and at least lo + 1, so a bar narrower than one peak still reads
        // one. Bars before time 0 or past the end repeat the first or last peak.
        const int64_t hi = std::max(lo + 1, std::min(count, static_cast<int64_t>(t1 * density) + 1));
        double value = 0;
        for (int64_t k = lo; k < hi; ++k)
            value = std::max(value, peaks[static_cast<qsizetype>(k)]);
        result.bars.append({leftPadPoints + static_cast<double>(i) * pitch, value});
    }
    return result;
}

double waveBarWidth(double pitch)
{
    return std::max(pitch - std::max(0.18 * pitch, 0.25), 1.0);
}

} // namespace canvaslayout
