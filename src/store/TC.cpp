/*
 * Turns clip times into timecode text by finding a frame number, from the rate or the grid, and
 * handing it to format, which splits it.
 */
#include "store/TC.h"

#include "store/PrintfFormat.h"

#include <algorithm>

namespace TC {

QString timecode(const FrameRate& rate, double seconds)
{
    return format(rate.frame(seconds), rate);
}

QString timecode(const FrameGrid& grid, double seconds)
{
    return format(grid.timecodeFrame(seconds), grid.rate());
}

QString format(int64_t frame, const FrameRate& rate)
{
    const int64_t perSecond = rate.nominalInt();
    // A negative frame would leave negative remainders below.
    frame = std::max<int64_t>(frame, 0);
    const int64_t frames = frame % perSecond;
    const int64_t totalSeconds = frame / perSecond;
    // At 25 frames per second, frame 90061 is 3602 seconds and 11 frames: 01:00:02:11.
    return formatPrintf(QStringLiteral("%02d:%02d:%02d:%02d"),
                        {totalSeconds / 3600, (totalSeconds % 3600) / 60, totalSeconds % 60, frames});
}

double clamp(double lower, double upper, double value)
{
    if (value <= lower)
        value = lower;
    // In this order a value that is not a number comes back unchanged.
    return upper < value ? upper : value;
}

} // namespace TC
