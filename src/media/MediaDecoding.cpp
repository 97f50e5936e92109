#include "media/MediaDecoding.h"

#include "media/MediaStreams.h"

namespace media {

namespace {

// An MPEG-4 Part 2 track may leave its picture size to the bitstream; an
// audio track may lack its rate. Such a movie needs a look at its packets too.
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

bool prepareStreams(AVFormatContext* context)
{
    if (!isMpegSystemStream(context) && !parametersMissing(context))
        return true;
    return avformat_find_stream_info(context, nullptr) >= 0;
}

CodecContextPtr openDecoder(const AVStream* stream, int threadCount)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
        return nullptr;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return nullptr;
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = threadCount;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

int64_t originTimestamp(const AVFormatContext* context, const AVStream* stream)
{
    if (!isMpegSystemStream(context) || context->start_time == AV_NOPTS_VALUE)
        return 0;
    return av_rescale_q(context->start_time, AV_TIME_BASE_Q, stream->time_base);
}

void discardAllBut(AVFormatContext* context, const AVStream* keep)
{
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = context->streams[i] == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

} // namespace media
