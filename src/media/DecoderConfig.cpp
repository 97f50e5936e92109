#include "media/DecoderConfig.h"

#include "media/MediaOutput.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/intreadwrite.h>
}

namespace media {

namespace {

struct MemoryMuxerFree {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb != nullptr) {
            uint8_t* bytes = nullptr;
            avio_close_dyn_buf(context->pb, &bytes);
            av_free(bytes);
            context->pb = nullptr;
        }
        avformat_free_context(context);
    }
};

bool startsWithStartCode(const uint8_t* data, int size)
{
    return (size >= 3 && AV_RB24(data) == 1) || (size >= 4 && AV_RB32(data) == 1);
}

// The payload of the first box of type `type` found in `bytes`.
std::vector<uint8_t> boxPayload(const uint8_t* bytes, int size, const char* type)
{
    for (int at = 4; at + 4 <= size; ++at) {
        if (std::memcmp(bytes + at, type, 4) != 0)
            continue;
        const uint32_t boxSize = AV_RB32(bytes + at - 4);
        if (boxSize < 8 || static_cast<int64_t>(at) - 4 + boxSize > size)
            continue;
        return std::vector<uint8_t>(bytes + at + 4, bytes + at - 4 + boxSize);
    }
    return {};
}

} // namespace

std::vector<uint8_t> lengthPrefixedConfig(const AVOutputFormat* format, const AVCodecParameters* parameters)
{
    const char* box = parameters->codec_id == AV_CODEC_ID_H264 ? "avcC"
        : parameters->codec_id == AV_CODEC_ID_HEVC            ? "hvcC"
                                                              : nullptr;
    if (box == nullptr || !startsWithStartCode(parameters->extradata, parameters->extradata_size))
        return {};
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, format, nullptr, nullptr) < 0 || raw == nullptr)
        return {};
    std::unique_ptr<AVFormatContext, MemoryMuxerFree> muxer(raw);
    AVStream* stream = avformat_new_stream(raw, nullptr);
    if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, parameters) < 0)
        return {};
    // The tag decides details of the record (an hvc1 HEVC record says its
    // parameter sets are all in the header): the same one the copy uses.
    stream->codecpar->codec_tag = outputCodecTag(format, parameters);
    stream->time_base = AVRational{1, 90000};
    if (avio_open_dyn_buf(&raw->pb) < 0)
        return {};
    // A movie header up front, written with the header: the configuration
    // record is in it before a single sample.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "empty_moov+frag_custom", 0);
    const int rc = avformat_write_header(raw, &options);
    av_dict_free(&options);
    if (rc < 0)
        return {};
    avio_flush(raw->pb);
    uint8_t* bytes = nullptr;
    const int size = avio_get_dyn_buf(raw->pb, &bytes);
    return boxPayload(bytes, size, box);
}

} // namespace media
