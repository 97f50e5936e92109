#include "media/FrameDecoder.h"

#include "media/ClockCarry.h"
#include "media/KeyframeSeek.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"

#include <limits>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

struct ScalerDeleter {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// Converts decoded pictures to BGRA, rebuilding the scaler when the size or format changes.
class BgraConverter {
public:
    bool convert(const AVFrame* frame, BgraFrame& out)
    {
        if (!scaler_ || frame->width != width_ || frame->height != height_ || frame->format != format_) {
            width_ = frame->width;
            height_ = frame->height;
            format_ = frame->format;
            // Exact conversion so that equal pictures always give equal bytes.
            scaler_.reset(sws_getContext(width_, height_, static_cast<AVPixelFormat>(format_), width_, height_,
                AV_PIX_FMT_BGRA, SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr));
            bgra_.reset(av_frame_alloc());
            if (!scaler_ || !bgra_)
                return false;
            bgra_->format = AV_PIX_FMT_BGRA;
            bgra_->width = width_;
            bgra_->height = height_;
            if (av_frame_get_buffer(bgra_.get(), 0) < 0)
                return false;
        }
        sws_scale(scaler_.get(), frame->data, frame->linesize, 0, height_, bgra_->data, bgra_->linesize);
        out = BgraFrame{bgra_->data[0], bgra_->linesize[0], width_, height_};
        return true;
    }

private:
    std::unique_ptr<SwsContext, ScalerDeleter> scaler_;
    FramePtr bgra_;
    int width_ = 0, height_ = 0, format_ = -1;
};

} // namespace

bool decodeVideoFrames(const std::string& path, double fromSeconds, int maxFrames,
    const std::function<void(const BgraFrame&)>& consume, std::optional<double> untilSeconds)
{
    OpenResult opened = openInput(path);
    if (!opened || !prepareStreams(opened.context.get()))
        return false;
    AVFormatContext* input = opened.context.get();
    AVStream* stream = firstVideoStream(input);
    if (stream == nullptr)
        return false;
    // Several export jobs verify at once, each on its own worker; one thread
    // per decoder also keeps the first picture from waiting on a thread pipeline.
    CodecContextPtr decoder = openDecoder(stream, 1);
    if (!decoder)
        return false;

    const int64_t target = toStreamTime(fromSeconds > 0 ? fromSeconds : 0, input, stream);
    const std::optional<int64_t> until
        = untilSeconds ? std::optional<int64_t>(toStreamTime(*untilSeconds, input, stream)) : std::nullopt;
    int64_t keyframeDts = INT64_MIN;
    // Where the clock restarts, times run on the carried-on clock from the
    // first byte (ClockCarry.h): read from there through it, with the streams
    // an export carries it over.
    std::vector<AVStream*> carried;
    if (clockRestarts(input)) {
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            AVStream* each = input->streams[i];
            const bool carriedOver = isCarriedStream(input, each);
            if (carriedOver)
                carried.push_back(each);
            each->discard = carriedOver ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
        if (fromSeconds > 0) {
            const auto keyframe = findCarriedDecodeStart(input, carried, stream, target);
            if (!keyframe)
                return false;
            keyframeDts = keyframe->dts;
        }
        if (rewindInput(input) < 0)
            return false;
    } else {
        if (fromSeconds > 0) {
            if (const auto keyframe = findDecodeStart(input, stream, target)) {
                keyframeDts = keyframe->dts;
                if (seekBackward(input, stream, keyframe->seekTimestamp) < 0)
                    return false;
            } else {
                return false;
            }
        }
        discardAllBut(input, stream);
    }
    ClockCarry clock(input);

    // Without a duration on the frame, one nominal frame is assumed.
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    const int64_t nominalDuration = rate.num > 0 ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), stream->time_base)) : 1;

    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    BgraConverter converter;
    int delivered = 0;
    bool started = false;
    bool draining = false;

    auto takeFrames = [&]() -> bool {
        while (delivered < maxFrames) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc < 0)
                return rc == AVERROR(EAGAIN);
            const int64_t pts = frame->best_effort_timestamp;
            // Frames come in display order: from here on, all start later.
            if (until && pts != AV_NOPTS_VALUE && pts >= *until) {
                av_frame_unref(frame.get());
                return false;
            }
            // Some QuickTime movies tell every sample a length of one clock
            // tick: a frame that short would never hold a time within it.
            const int64_t duration = frame->pkt_duration * 2 > nominalDuration ? frame->pkt_duration : nominalDuration;
            // Pre-roll pictures end at or before the start: decoded only as references.
            const bool shown = pts == AV_NOPTS_VALUE || pts + duration > target;
            if (shown) {
                BgraFrame picture;
                if (!converter.convert(frame.get(), picture))
                    return false;
                picture.startsBeforeStart = pts != AV_NOPTS_VALUE && pts < target;
                picture.startSeconds
                    = pts != AV_NOPTS_VALUE ? toSeconds(pts, input, stream) : std::numeric_limits<double>::quiet_NaN();
                consume(picture);
                ++delivered;
            }
            av_frame_unref(frame.get());
        }
        return false;
    };

    while (delivered < maxFrames && !draining) {
        const int rc = av_read_frame(input, packet.get());
        if (rc < 0) {
            draining = true;
            avcodec_send_packet(decoder.get(), nullptr);
            break;
        }
        if (!carried.empty() && !clock.apply(packet.get(), input->streams[packet->stream_index])) {
            av_packet_unref(packet.get());
            continue;
        }
        const bool ours = packet->stream_index == stream->index;
        const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (!ours || (dts != AV_NOPTS_VALUE && dts < keyframeDts)
            || (!started && (packet->flags & AV_PKT_FLAG_KEY) == 0)) {
            av_packet_unref(packet.get());
            continue;
        }
        started = true;
        const int sent = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN))
            break;
        if (!takeFrames())
            break;
    }
    if (draining)
        takeFrames();
    return true;
}

} // namespace media
