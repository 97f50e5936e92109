/*
 * Pulls packets from one audio stream through a decoder and passes each decoded frame to a
 * converter, which appends its output to the result vector. The converter holds a reference to
 * that vector, so the reader's size checks see new samples at once. At the end of the input two
 * stages are emptied in order: first the decoder's delayed frames, then the resampler's held-back
 * samples. Failures before decoding starts give an empty result.
 */
#include "media/AudioSamples.h"

#include "media/MediaDecoding.h"
#include "media/MediaInput.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace media {

namespace {

struct SwrFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using ResamplerPtr = std::unique_ptr<SwrContext, SwrFree>;

AVStream* firstAudioStream(AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return context->streams[i];
    }
    return nullptr;
}

// Turns decoded frames of any layout, format and rate into mono s16 at one
// rate, rebuilding the converter when the input changes mid-stream.
class MonoConverter {
public:
    MonoConverter(int rate, std::vector<int16_t>& out) : rate_(rate), out_(out) {}
    ~MonoConverter() { av_channel_layout_uninit(&layout_); }

    // False means that no resampler could be set up or that the conversion failed; the reader then
    // gives up on the whole track.
    bool add(const AVFrame* frame)
    {
        if (!matches(frame)) {
            // The old resampler may still hold samples; they must come out before it is replaced,
            // or the end of the earlier section would be lost.
            drain();
            if (!rebuild(frame))
                return false;
        }
        // extended_data lists every plane, also for planar audio with more channels than the
        // frame's fixed data array has room for.
        return convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    }

    void drain()
    {
        if (resampler_)
            convert(nullptr, 0);
    }

private:
    bool matches(const AVFrame* frame) const
    {
        return resampler_ && frame->format == format_ && frame->sample_rate == inputRate_
            && av_channel_layout_compare(&frame->ch_layout, &layout_) == 0;
    }

    bool rebuild(const AVFrame* frame)
    {
        resampler_.reset();
        av_channel_layout_uninit(&layout_);
        // A frame can give a channel count without an order, so the default layout for that count
        // is used: 2 becomes stereo, 0 is treated as mono.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&layout_, std::max(1, frame->ch_layout.nb_channels));
        else if (av_channel_layout_copy(&layout_, &frame->ch_layout) < 0)
            return false;
        format_ = frame->format;
        inputRate_ = frame->sample_rate;
        if (inputRate_ <= 0)
            return false;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* context = nullptr;
        if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_S16, rate_, &layout_,
                                static_cast<AVSampleFormat>(format_), inputRate_, 0, nullptr) < 0)
            return false;
        // Owned before swr_init, so a failed init still frees it; the reset below leaves no
        // half-made resampler for matches() to accept.
        resampler_.reset(context);
        if (swr_init(context) < 0) {
            resampler_.reset();
            return false;
        }
        return true;
    }

    bool convert(const uint8_t** input, int inputSamples)
    {
        // An upper bound that includes samples buffered earlier. The vector grows by this much and
        // is then cut to what was made: with 1000 samples present, room 1100 and 1024 made, it
        // ends at 2024. On an error it returns to 1000.
        const int room = swr_get_out_samples(resampler_.get(), inputSamples);
        if (room < 0)
            return false;
        if (room == 0)
            return true;
        const size_t before = out_.size();
        out_.resize(before + static_cast<size_t>(room));
        // Taken after the resize, which may move the buffer.
        uint8_t* target = reinterpret_cast<uint8_t*>(out_.data() + before);
        const int made = swr_convert(resampler_.get(), &target, room, input, inputSamples);
        out_.resize(before + static_cast<size_t>(std::max(made, 0)));
        return made >= 0;
    }

    int rate_;
    std::vector<int16_t>& out_;
    ResamplerPtr resampler_;
    AVChannelLayout layout_{};
    int format_ = -1;
    int inputRate_ = 0;
};

} // namespace

std::vector<int16_t> readMonoSamples(const std::string& path, int sampleRate, size_t maxSamples,
                                     size_t reserveSamples)
{
    std::vector<int16_t> samples;
    if (sampleRate <= 0)
        return samples;
    OpenResult opened = openInput(path);
    if (!opened || !prepareStreams(opened.context.get()))
        return samples;
    AVFormatContext* format = opened.context.get();
    AVStream* stream = firstAudioStream(format);
    if (stream == nullptr)
        return samples;
    discardAllBut(format, stream);
    CodecContextPtr decoder = openDecoder(stream);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!decoder || !packet || !frame)
        return samples;

    samples.reserve(reserveSamples);
    MonoConverter converter(sampleRate, samples);
    bool draining = false;
    while (samples.size() <= maxSamples) {
        if (!draining) {
            if (av_read_frame(format, packet.get()) < 0) {
                draining = true;
                // A null packet switches the decoder to draining, so it hands out the frames it
                // still holds. Any read error is treated like the end of the file.
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                // A damaged packet is skipped; the rest of the track still counts.
                if (packet->stream_index == stream->index)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        int received = 0;
        // One packet can yield several frames or none, so the decoder is emptied before the next
        // packet is sent.
        while ((received = avcodec_receive_frame(decoder.get(), frame.get())) >= 0) {
            const bool converted = converter.add(frame.get());
            av_frame_unref(frame.get());
            // Unlike a damaged packet, this discards the samples already collected.
            if (!converted)
                return {};
            if (samples.size() > maxSamples)
                return samples;
        }
        if (received == AVERROR_EOF || draining)
            break;
    }
    if (samples.size() <= maxSamples)
        converter.drain();
    return samples;
}

} // namespace media
