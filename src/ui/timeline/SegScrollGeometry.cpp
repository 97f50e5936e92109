/*
 * Works out the scrollbar's thumb size and position from the content and viewport widths, and
 * turns drag movement back into progress and then into a scroll offset.
 */
#include "ui/timeline/SegScrollGeometry.h"

#include <algorithm>
#include <cmath>

SegScrollGeometry segScrollGeometry(double trackWidth, double contentWidth, double viewportWidth, double offset)
{
    SegScrollGeometry g;
    const double ratio = contentWidth > 1 ? viewportWidth / contentWidth : viewportWidth;
    // Content that fits, or a NaN ratio, gives a thumb as long as the track. With track 200,
    // content 1000 and viewport 100, the share is 20, raised to 36, leaving travel 164.
    const double natural = (ratio >= 1 || std::isnan(ratio)) ? trackWidth : ratio * trackWidth;
    double atLeast = std::max(natural, 36.0);
    if (std::isinf(atLeast))
        atLeast = 0.2 * trackWidth;
    g.thumbLength = std::min(trackWidth, atLeast);
    g.travel = std::max(trackWidth - g.thumbLength, 0.0);
    g.maxOffset = std::max(contentWidth - viewportWidth, 0.0);
    if (contentWidth > viewportWidth) {
        // The enclosing test keeps the divisor above zero.
        const double q = offset / g.maxOffset;
        g.position = std::isnan(q) ? 0.0 : std::clamp(q, 0.0, 1.0);
    }
    return g;
}

double scrollDragProgress(double startProgress, double startPos, double pos, double trackLength,
                          double thumbLength)
{
    const double span = std::max(trackLength - thumbLength, 1.0);
    return std::clamp(startProgress + (pos - startPos) / span, 0.0, 1.0);
}

double scrollOffsetForProgress(double progress, double maxOffset)
{
    return std::clamp(progress * maxOffset, 0.0, std::max(maxOffset, 0.0));
}
