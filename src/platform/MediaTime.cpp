/*
 * Converts between movie seconds and a stream's ticks; originTimestamp is added one way and
 * subtracted the other.
 */
#include "platform/MediaTime.h"

#include "platform/MediaDecoding.h"

#include <cmath>

namespace media {

int64_t toStreamTime(double seconds, const AVFormatContext* context, const AVStream* stream)
{
    const double ticks = seconds * stream->time_base.den / stream->time_base.num;
    constexpr double kFar = 4e18;
    // Negated so that NaN is caught here too: llround has no defined result for it.
    if (!(ticks < kFar))
        return INT64_MAX / 2;
    if (!(ticks > -kFar))
        return INT64_MIN / 2;
    return std::llround(ticks) + originTimestamp(context, stream);
}

double toSeconds(int64_t timestamp, const AVFormatContext* context, const AVStream* stream)
{
    return (timestamp - originTimestamp(context, stream)) * av_q2d(stream->time_base);
}

} // namespace media
