#include "media/FrameGrabber.h"

#include "media/ClockCarry.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/PictureOrientation.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// Timestamps compare with a little slack: a time that names a frame's start
// exactly must not fall into the previous frame through rounding.
constexpr double kTickSlack = 1e-6;

// Seconds to step back when a seek lands on a keyframe that shows after the
// wanted time (B-frames: the index holds decode times); doubled each retry.
constexpr double kFirstBackoffSeconds = 1.0;
constexpr int kSeekAttempts = 8;
// Seeking this far before the first timestamp reaches the first packet also in
// MPEG-TS, whose seek compares decode times found by a byte search.
constexpr double kBeforeStartSeconds = 60.0;

struct SwsFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// The full-range "J" formats are deprecated in swscale; the range flag says the same.
AVPixelFormat plainFormat(AVPixelFormat format, bool& fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    default: return format;
    }
}

// tooLate: nothing usable at or before the wanted time after this seek (the
// keyframe reached shows later, or none followed the seek point).
enum class Outcome { found, tooLate };

} // namespace

struct FrameGrabber::Impl {
    FormatContextPtr format;
    AVStream* stream = nullptr;
    CodecContextPtr decoder;
    PacketPtr packet{av_packet_alloc()};
    FramePtr frame{av_frame_alloc()};
    FramePtr held{av_frame_alloc()};
    int64_t heldTicks = 0;
    bool holding = false;
    std::unique_ptr<SwsContext, SwsFree> scaler;
    int scalerColorspace = -1;
    bool scalerFullRange = false;
    int64_t origin = 0;
    int64_t startTicks = 0;
    double secondsPerTick = 0;
    QTransform upright;
    double maxPixels = 0;
    double lastSeconds = 0;
    // A file whose clock restarts: its keyframes on the carried-on clock, and
    // while decoding from one of them, what its part adds to the file's own
    // times and the last decode time given to the decoder.
    std::vector<CarriedKeyframe> carried;
    int64_t partShift = 0;
    int64_t partDts = AV_NOPTS_VALUE;

    bool open(const std::string& path)
    {
        OpenResult opened = openInput(path);
        if (!opened || !packet || !frame || !held)
            return false;
        format = std::move(opened.context);
        if (!prepareStreams(format.get()))
            return false;
        stream = firstVideoStream(format.get());
        if (stream == nullptr || stream->time_base.num <= 0 || stream->time_base.den <= 0)
            return false;
        discardAllBut(format.get(), stream);
        decoder = openDecoder(stream);
        if (!decoder)
            return false;
        origin = originTimestamp(format.get(), stream);
        startTicks = stream->start_time != AV_NOPTS_VALUE ? std::min(stream->start_time, origin) : origin;
        secondsPerTick = av_q2d(stream->time_base);
        upright = uprightTransform(stream);
        carried = carriedKeyframes(format.get());
        return true;
    }

    // Stream ticks (fractional) of a media time.
    double ticksOf(double seconds) const { return origin + seconds / secondsPerTick; }
    double secondsOf(int64_t ticks) const { return static_cast<double>(ticks - origin) * secondsPerTick; }

    bool seekTo(int64_t ticks)
    {
        avcodec_flush_buffers(decoder.get());
        const int index = stream->index;
        if (av_seek_frame(format.get(), index, ticks, AVSEEK_FLAG_BACKWARD) >= 0)
            return true;
        // Before the first keyframe there is none backward: take the first one.
        return av_seek_frame(format.get(), index, ticks, 0) >= 0;
    }

    static int64_t frameTicks(const AVFrame* decoded, int64_t fallback)
    {
        if (decoded->best_effort_timestamp != AV_NOPTS_VALUE)
            return decoded->best_effort_timestamp;
        if (decoded->pts != AV_NOPTS_VALUE)
            return decoded->pts;
        return fallback;
    }

    void hold(int64_t ticks)
    {
        av_frame_unref(held.get());
        av_frame_move_ref(held.get(), frame.get());
        heldTicks = ticks;
        holding = true;
    }

    // Moves a video packet onto the carried-on clock of the part being decoded;
    // false when its decode time does not rise, that is, the next part begins.
    bool carryOn(AVPacket* video)
    {
        if (video->pts != AV_NOPTS_VALUE)
            video->pts += partShift;
        if (video->dts != AV_NOPTS_VALUE) {
            video->dts += partShift;
            if (partDts != AV_NOPTS_VALUE && video->dts <= partDts)
                return false;
            partDts = video->dts;
        }
        return true;
    }

    // A file whose clock restarts: seeking by time is ambiguous there, so
    // decoding starts at the keyframe's byte position, with its part's shift.
    // The keyframe is the last one that shows at or before `ticks`, or the first.
    bool seekCarried(double ticks)
    {
        const CarriedKeyframe* from = &carried.front();
        for (const CarriedKeyframe& key : carried) {
            if (static_cast<double>(key.pts) <= ticks + kTickSlack && key.pts >= from->pts)
                from = &key;
        }
        avcodec_flush_buffers(decoder.get());
        if (from->pos < 0 || av_seek_frame(format.get(), -1, from->pos, AVSEEK_FLAG_BYTE) < 0)
            return false;
        partShift = from->shift;
        partDts = AV_NOPTS_VALUE;
        return true;
    }

    // True when the first keyframe after a seek is the answer by itself: it
    // shows inside the window, or (exact) its display interval holds the time.
    static bool keyframeAnswers(const AVPacket* key, bool exact, double targetTicks, double lowTicks,
                                double highTicks)
    {
        if (key->pts == AV_NOPTS_VALUE)
            return false;
        const double start = static_cast<double>(key->pts);
        if (exact)
            return key->duration > 0 && start <= targetTicks + kTickSlack
                && targetTicks + kTickSlack < start + static_cast<double>(key->duration);
        return start >= lowTicks - kTickSlack && start <= highTicks + kTickSlack;
    }

    // Decodes forward from the current position. `held` receives the answer
    // (found), or the first decoded frame when it already shows after the
    // wanted span (tooLate), so that a caller at the start of the file can
    // still use it; `held` stays empty when nothing decoded at all.
    Outcome decodeForward(bool exact, double targetTicks, double lowTicks, double highTicks)
    {
        av_frame_unref(held.get());
        holding = false;
        bool haveHeld = false;
        bool sawKeyframe = false;
        bool decodedAny = false;
        bool draining = false;
        while (true) {
            if (!draining) {
                const int read = av_read_frame(format.get(), packet.get());
                if (read < 0) {
                    draining = true;
                    avcodec_send_packet(decoder.get(), nullptr);
                } else if (!carried.empty() && packet->stream_index == stream->index && !carryOn(packet.get())) {
                    // The next part of the file begins: nothing later is of this one.
                    av_packet_unref(packet.get());
                    draining = true;
                    avcodec_send_packet(decoder.get(), nullptr);
                } else {
                    const bool ours = packet->stream_index == stream->index;
                    // After a seek that landed between keyframes (MPEG-TS seeks by
                    // byte position) decoding starts at the next keyframe.
                    const bool usable = ours && (sawKeyframe || (packet->flags & AV_PKT_FLAG_KEY));
                    bool alone = false;
                    if (usable) {
                        alone = !sawKeyframe && keyframeAnswers(packet.get(), exact, targetTicks, lowTicks, highTicks);
                        sawKeyframe = true;
                        avcodec_send_packet(decoder.get(), packet.get());
                    }
                    av_packet_unref(packet.get());
                    if (alone) {
                        // With B-frames the decoder holds pictures back for
                        // reordering; draining now gives the keyframe without
                        // decoding the frames after it.
                        draining = true;
                        avcodec_send_packet(decoder.get(), nullptr);
                    }
                    if (!usable)
                        continue;
                }
            }
            while (true) {
                const int received = avcodec_receive_frame(decoder.get(), frame.get());
                if (received == AVERROR_EOF)
                    return haveHeld ? Outcome::found : Outcome::tooLate;
                if (received < 0)
                    break;
                if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
                    av_frame_unref(frame.get());
                    continue;
                }
                const int64_t ticks = frameTicks(frame.get(), haveHeld ? heldTicks + 1 : 0);
                const bool first = !decodedAny;
                decodedAny = true;
                const double t = static_cast<double>(ticks);
                if (exact) {
                    if (t <= targetTicks + kTickSlack) {
                        hold(ticks);
                        haveHeld = true;
                        continue;
                    }
                    // This frame starts after the time: the held one spans it.
                    if (haveHeld)
                        return Outcome::found;
                    hold(ticks);
                    return Outcome::tooLate;
                }
                if (t > highTicks + kTickSlack) {
                    if (first) {
                        hold(ticks);
                        return Outcome::tooLate;
                    }
                    // No frame inside the window (a gap in a variable-rate
                    // clip): the one shown right after it is the nearest.
                    hold(ticks);
                    return Outcome::found;
                }
                if (t >= lowTicks - kTickSlack) {
                    hold(ticks);
                    return Outcome::found;
                }
                hold(ticks);
                haveHeld = true;
            }
            if (draining)
                return haveHeld ? Outcome::found : Outcome::tooLate;
        }
    }

    QImage toImage(const AVFrame* picture)
    {
        const int width = picture->width;
        const int height = picture->height;
        if (width <= 0 || height <= 0)
            return {};
        AVRational aspect = av_guess_sample_aspect_ratio(format.get(), stream, const_cast<AVFrame*>(picture));
        const double sampleAspect = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
        const double displayWidth = width * sampleAspect;
        const double displayHeight = height;
        double scale = 1.0;
        if (maxPixels > 0 && std::isfinite(maxPixels))
            scale = std::min({1.0, maxPixels / displayWidth, maxPixels / displayHeight});
        const int outWidth = std::max(1, static_cast<int>(std::lround(displayWidth * scale)));
        const int outHeight = std::max(1, static_cast<int>(std::lround(displayHeight * scale)));

        bool fullRange = picture->color_range == AVCOL_RANGE_JPEG;
        const AVPixelFormat source = plainFormat(static_cast<AVPixelFormat>(picture->format), fullRange);
        SwsContext* context = sws_getCachedContext(scaler.release(), width, height, source, outWidth, outHeight,
                                                   AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr);
        scaler.reset(context);
        if (context == nullptr)
            return {};
        // Untagged HD pictures are BT.709 in practice; swscale would assume BT.601.
        int colorspace = picture->colorspace;
        if (colorspace == AVCOL_SPC_UNSPECIFIED)
            colorspace = height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        if (colorspace != scalerColorspace || fullRange != scalerFullRange) {
            sws_setColorspaceDetails(context, sws_getCoefficients(colorspace), fullRange ? 1 : 0,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            scalerColorspace = colorspace;
            scalerFullRange = fullRange;
        }
        QImage image(outWidth, outHeight, QImage::Format_RGB32);
        if (image.isNull())
            return {};
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        sws_scale(context, picture->data, picture->linesize, 0, height, planes, strides);
        if (!upright.isIdentity())
            image = image.transformed(upright);
        return image;
    }

    QImage imageAt(double seconds, double tolerance)
    {
        if (!std::isfinite(seconds))
            return {};
        if (!decoder && !(decoder = openDecoder(stream)))
            return {};
        seconds = std::max(seconds, 0.0);
        if (!(tolerance > 0))
            tolerance = 0;
        const bool exact = tolerance == 0;
        const bool anyFrame = std::isinf(tolerance);
        const double target = ticksOf(seconds);
        const double low = anyFrame ? -INFINITY : ticksOf(seconds - tolerance);
        const double high = anyFrame ? INFINITY : ticksOf(seconds + tolerance);
        // A keyframe anywhere up to the window's end may do: seek as late as allowed.
        const double seekFrom = exact || anyFrame ? target : high;
        if (!carried.empty()) {
            if (!seekCarried(seekFrom))
                return {};
            decodeForward(exact, target, low, high);
            if (!holding)
                return {};
            lastSeconds = secondsOf(heldTicks);
            QImage image = toImage(held.get());
            av_frame_unref(held.get());
            return image;
        }
        double backoffSeconds = 0;
        for (int attempt = 0; attempt < kSeekAttempts; ++attempt) {
            const double seekSeconds = secondsOf(static_cast<int64_t>(std::floor(seekFrom))) - backoffSeconds;
            const bool fromStart = seekSeconds <= 0 || attempt == kSeekAttempts - 1;
            const double seekTicks = fromStart ? startTicks - kBeforeStartSeconds / secondsPerTick : ticksOf(seekSeconds);
            if (!seekTo(static_cast<int64_t>(std::floor(seekTicks))))
                return {};
            const Outcome outcome = decodeForward(exact, target, low, high);
            if (fromStart && !holding)
                return {};
            if (outcome == Outcome::found || fromStart) {
                lastSeconds = secondsOf(heldTicks);
                QImage image = toImage(held.get());
                av_frame_unref(held.get());
                return image;
            }
            backoffSeconds = backoffSeconds == 0 ? kFirstBackoffSeconds : backoffSeconds * 2;
        }
        return {};
    }
};

FrameGrabber::FrameGrabber(const std::string& path, double maxPixels) : impl_(std::make_unique<Impl>())
{
    impl_->maxPixels = maxPixels;
    if (!impl_->open(path))
        impl_.reset();
}

FrameGrabber::~FrameGrabber() = default;

bool FrameGrabber::isOpen() const
{
    return impl_ != nullptr;
}

QImage FrameGrabber::imageAt(double seconds, double toleranceSeconds)
{
    return impl_ ? impl_->imageAt(seconds, toleranceSeconds) : QImage();
}

void FrameGrabber::releaseDecoder()
{
    if (!impl_)
        return;
    // Every request seeks first, so nothing of the decoder's position is lost.
    impl_->decoder.reset();
    av_frame_unref(impl_->frame.get());
    av_frame_unref(impl_->held.get());
    impl_->holding = false;
}

double FrameGrabber::lastFrameSeconds() const
{
    return impl_ ? impl_->lastSeconds : 0;
}

QSize FrameGrabber::displaySize() const
{
    if (!impl_)
        return {};
    const AVCodecParameters* parameters = impl_->stream->codecpar;
    AVRational aspect = av_guess_sample_aspect_ratio(impl_->format.get(), impl_->stream, nullptr);
    const double sampleAspect = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
    QSize size(static_cast<int>(std::lround(parameters->width * sampleAspect)), parameters->height);
    return swapsSides(impl_->upright) ? size.transposed() : size;
}

} // namespace media
