#include "platform/MediaTime.h"

#include "platform/MediaStreams.h"

#include <cmath>

namespace media {

int64_t timeOrigin(const AVFormatContext* context)
{
    if (isMpegSystemStream(context) && context->start_time != AV_NOPTS_VALUE)
        return context->start_time;
    return 0;
}

int64_t toStreamTime(double seconds, int64_t originMicros, AVRational timeBase)
{
    const double ticks = seconds * timeBase.den / timeBase.num;
    // An open end (infinity) or an absurd time becomes "later than any packet".
    constexpr double kFar = 4e18;
    if (!(ticks < kFar))
        return INT64_MAX / 2;
    if (!(ticks > -kFar))
        return INT64_MIN / 2;
    return std::llround(ticks) + av_rescale_q(originMicros, AV_TIME_BASE_Q, timeBase);
}

double toSeconds(int64_t timestamp, int64_t originMicros, AVRational timeBase)
{
    return (timestamp - av_rescale_q(originMicros, AV_TIME_BASE_Q, timeBase)) * av_q2d(timeBase);
}

namespace {

bool parametersMissing(const AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && (parameters->width <= 0 || parameters->height <= 0))
            return true;
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO
            && (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0))
            return true;
    }
    return false;
}

} // namespace

int loadStreamInfo(AVFormatContext* context)
{
    if (!isMpegSystemStream(context) && !parametersMissing(context))
        return 0;
    const int rc = avformat_find_stream_info(context, nullptr);
    return rc < 0 ? rc : 0;
}

} // namespace media
