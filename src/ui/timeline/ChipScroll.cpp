/*
 * Works out how wide a row of chips is, how far it can scroll, and which offset reveals a chip or
 * settles on a boundary.
 */
#include "ui/timeline/ChipScroll.h"

#include <algorithm>
#include <cmath>

namespace ChipScroll {

double contentWidth(int count)
{
    return chipWidth * count + gap * std::max(count - 1, 0);
}

double maxOffset(int count, double viewWidth)
{
    return std::max(contentWidth(count) - viewWidth, 0.0);
}

double revealOffset(int index, double width, double offset, double viewWidth, double maxOffset)
{
    const double x0 = index * stride;
    if (offset > x0)
        return std::max(x0, 0.0);
    if (x0 + width > offset + viewWidth) {
        // Chip 3 spans 327 to 431; in a strip 300 wide at offset 0 the target is 131.
        const double target = std::min(x0 + width - viewWidth, maxOffset);
        return (std::isnan(target) || target < 0) ? 0.0 : target;
    }
    return offset;
}

double snapOffset(double offset, double maxOffset)
{
    if (maxOffset <= 0 || offset <= 0)
        return 0;
    const double snapped = std::min(std::round(offset / stride) * stride, maxOffset);
    // With a maximum of 250, offset 240 rounds to 218, but the end is only 10 away and wins.
    return std::abs(maxOffset - offset) < std::abs(snapped - offset) ? maxOffset : snapped;
}

} // namespace ChipScroll
