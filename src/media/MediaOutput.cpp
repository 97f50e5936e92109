#include "media/MediaOutput.h"

#include "media/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace media {

void OutputContextCloser::operator()(AVFormatContext* context) const
{
    if (context == nullptr)
        return;
    if (context->pb != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0)
        avio_closep(&context->pb);
    avformat_free_context(context);
}

const AVOutputFormat* movieMuxerFor(const std::string& extension)
{
    if (extension == "mp4" || extension == "m4v")
        return av_guess_format("mp4", nullptr, nullptr);
    if (extension == "mov")
        return av_guess_format("mov", nullptr, nullptr);
    return nullptr;
}

bool containerCanHold(const AVOutputFormat* format, const AVCodecParameters* parameters)
{
    return avformat_query_codec(format, parameters->codec_id, FF_COMPLIANCE_NORMAL) == 1;
}

uint32_t outputCodecTag(const AVOutputFormat* format, const AVCodecParameters* input)
{
    if (input->codec_id == AV_CODEC_ID_HEVC)
        return MKTAG('h', 'v', 'c', '1');
    if (input->codec_tag != 0 && format->codec_tag != nullptr
        && av_codec_get_id(format->codec_tag, input->codec_tag) == input->codec_id)
        return input->codec_tag;
    return 0;
}

OutputResult openOutput(const std::string& path, const AVOutputFormat* format, const AVIOInterruptCB* interrupt)
{
    OutputResult result;
    AVFormatContext* context = nullptr;
    int rc = avformat_alloc_output_context2(&context, format, nullptr, nullptr);
    if (rc < 0 || context == nullptr) {
        result.error = rc < 0 ? rc : AVERROR(ENOMEM);
        result.message = "cannot create muxer: " + errorText(result.error);
        return result;
    }
    result.context.reset(context);
    if (interrupt != nullptr)
        context->interrupt_callback = *interrupt;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    rc = avio_open2(&context->pb, url.c_str(), AVIO_FLAG_WRITE, interrupt, &options);
    av_dict_free(&options);
    if (rc < 0) {
        result.context.reset();
        result.error = rc;
        result.message = errorText(rc);
    }
    return result;
}

} // namespace media
