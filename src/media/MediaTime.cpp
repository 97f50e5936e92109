/*
 * Converts between movie seconds and a stream's ticks, shifting by originTimestamp in opposite
 * directions.
 */
#include "media/MediaTime.h"

#include "media/MediaDecoding.h"

#include <cmath>

namespace media {

int64_t toStreamTime(double seconds, const AVFormatContext* context, const AVStream* stream)
{
    const double ticks = seconds * stream->time_base.den / stream->time_base.num;
    constexpr double kFar = 4e18;
    // Written as a negation so that NaN lands here too; half the limit leaves room for adding to
    // the result without overflow.
    if (!(ticks < kFar))
        return INT64_MAX / 2;
    if (!(ticks > -kFar))
        return INT64_MIN / 2;
    return std::llround(ticks) + originTimestamp(context, stream);
}

double toSeconds(int64_t timestamp, const AVFormatContext* context, const AVStream* stream)
{
    // Multiply before dividing: 43200 ticks of 1/90000 s come out as exactly 0.48.
    return static_cast<double>(timestamp - originTimestamp(context, stream)) * stream->time_base.num
        / stream->time_base.den;
}

} // namespace media
