/*
 * Opens a movie, owns its demuxer context and answers questions about its tracks. MovieAsset::open
 * checks the input before an asset exists; the MovieTrack objects it hands out hold only a pointer
 * back to it and a stream index, so they must not outlive it. Answers come from the container's
 * header or sample index where these tell enough. For MPEG system streams, which have no index,
 * they may need systemScan, which reads the whole file once and keeps the result for later calls.
 */
#include "media/MovieAsset.h"

#include "media/ClockCarry.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
#include "media/MovieScans.h"

#include <cmath>
#include <limits>

namespace media {

namespace {

bool isRealVideo(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
        && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// FFmpeg leaves an unknown rate at zero, often 0/0 or 0/1; refusing these keeps av_q2d from
// dividing by zero and lets the caller try its next source.
bool validRate(AVRational rate) { return rate.num > 0 && rate.den > 0; }

} // namespace

MovieAsset::Opened MovieAsset::open(const std::string& path)
{
    Opened result;
    OpenResult input = openInput(path);
    if (!input) {
        result.error = input.error;
        result.message = input.message;
        return result;
    }
    AVFormatContext* context = input.context.get();
    const bool systemStream = isMpegSystemStream(context);
    // Only files with a sample index can be checked this way, so system streams skip it.
    if (!systemStream && indexPointsPastEnd(context)) {
        result.error = AVERROR_INVALIDDATA;
        result.message = "truncated file: samples lie beyond its end";
        return result;
    }
    if (!prepareStreams(context)) {
        result.error = AVERROR_INVALIDDATA;
        result.message = "cannot read the stream parameters";
        return result;
    }

    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<MovieAsset> asset(new MovieAsset);
    asset->path_ = path;
    asset->systemStream_ = systemStream;
    // Ownership moves last: until here the input still frees the context if an allocation throws,
    // and from here the asset's destructor does.
    asset->context_ = input.context.release();
    result.asset = std::move(asset);
    return result;
}

// Defined here because the header only forward-declares SystemStreamScan, and destroying scan_
// needs the complete type.
MovieAsset::~MovieAsset()
{
    FormatContextCloser{}(context_);
}

double MovieAsset::duration() const
{
    // Sources are tried in order: the scan when the clock restarts, the container's length, the
    // video stream's length, then the scan again. Each end is converted with toSeconds, so it
    // counts from movie time 0, and an end before that gives 0. On a system stream with video, the
    // first call pays for the whole scan.
    const AVStream* video = firstVideoStream(context_);
    // The container's length runs from the first time to the last; a clock
    // that restarts mid-file makes that the length of a part. The carried-on
    // clock runs to the end of the whole file.
    if (video != nullptr && systemStream_ && systemScan().restarts > 0) {
        const auto found = systemScan().streams.find(video->index);
        if (found != systemScan().streams.end() && found->second.endTimestamp != AV_NOPTS_VALUE)
            return std::max(0.0, toSeconds(found->second.endTimestamp, context_, video));
    }
    if (context_->duration != AV_NOPTS_VALUE && context_->duration > 0) {
        // The container's length runs from its start time, which the mov
        // demuxer leaves unset (its clock starts at 0).
        const int64_t start = context_->start_time != AV_NOPTS_VALUE ? context_->start_time : 0;
        // Both are in microseconds. With a start of 1400000 and a length of 10000000 the end is
        // 11400000, or 1026000 ticks of 1/90000 s; toSeconds takes off an origin of 126000 and
        // gives 10 s.
        const int64_t end = start + context_->duration;
        const AVStream* any = video != nullptr ? video : context_->nb_streams > 0 ? context_->streams[0] : nullptr;
        if (any == nullptr)
            return static_cast<double>(end) / AV_TIME_BASE;
        return std::max(0.0, toSeconds(av_rescale_q(end, AV_TIME_BASE_Q, any->time_base), context_, any));
    }
    if (video != nullptr && video->duration != AV_NOPTS_VALUE && video->duration > 0) {
        const int64_t start = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
        return std::max(0.0, toSeconds(start + video->duration, context_, video));
    }
    if (video != nullptr && systemStream_) {
        const auto& streams = systemScan().streams;
        const auto found = streams.find(video->index);
        if (found != streams.end() && found->second.endTimestamp != AV_NOPTS_VALUE)
            return std::max(0.0, toSeconds(found->second.endTimestamp, context_, video));
    }
    if (context_->duration == 0)
        return 0; // a movie that says it is empty
    return std::numeric_limits<double>::quiet_NaN();
}

std::vector<MovieTrack> MovieAsset::tracks(TrackKind kind) const
{
    std::vector<MovieTrack> found;
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        if (context_->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue; // a cover picture is not a track of the movie
        MovieTrack track(this, static_cast<int>(i));
        if (track.kind() == kind)
            found.push_back(track);
    }
    return found;
}

// Reading may go through context_ itself and changes its streams' discard settings, so the result
// is kept, even an incomplete one, and the file is not scanned again.
const SystemStreamScan& MovieAsset::systemScan() const
{
    if (!scan_) {
        scan_ = std::make_unique<SystemStreamScan>(scanSystemStream(context_));
        // A scan that stopped early cannot rule out a restart further on, so only a complete one
        // is passed on.
        if (scan_->complete)
            rememberClockRestarts(context_, scan_->restarts > 0, keyframesOf(context_, *scan_));
    }
    return *scan_;
}

AVStream* MovieTrack::stream() const
{
    return asset_->context()->streams[streamIndex_];
}

// A cover picture has the video codec type but fails isRealVideo and would count as other;
// tracks() drops it before asking.
TrackKind MovieTrack::kind() const
{
    AVStream* s = stream();
    if (isRealVideo(s))
        return TrackKind::video;
    if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        return TrackKind::audio;
    return TrackKind::other;
}

std::string MovieTrack::codecTag() const
{
    return fourCC(asset_->context(), stream());
}

int64_t MovieTrack::width() const
{
    return kind() == TrackKind::video ? stream()->codecpar->width : 0;
}

int64_t MovieTrack::height() const
{
    return kind() == TrackKind::video ? stream()->codecpar->height : 0;
}

double MovieTrack::nominalFrameRate() const
{
    if (kind() != TrackKind::video)
        return 0;
    AVStream* s = stream();
    // The average rate is preferred, then FFmpeg's base rate; only when neither is set is a system
    // stream scanned.
    if (validRate(s->avg_frame_rate))
        return av_q2d(s->avg_frame_rate);
    if (validRate(s->r_frame_rate))
        return av_q2d(s->r_frame_rate);
    if (asset_->isSystemStream()) {
        const auto& streams = asset_->systemScan().streams;
        const auto found = streams.find(streamIndex_);
        if (found != streams.end() && found->second.packets > 1 && found->second.lastDts > found->second.firstDts) {
            const auto& scanned = found->second;
            const double span = static_cast<double>(scanned.lastDts - scanned.firstDts) * av_q2d(s->time_base);
            // N packets span N - 1 intervals: 101 packets over 360000 ticks of 1/90000 s are 100
            // intervals in 4 s, so 25 frames per second.
            return static_cast<double>(scanned.packets - 1) / span;
        }
    }
    return 0;
}

TrackDuration MovieTrack::minFrameDuration() const
{
    AVStream* s = stream();
    int64_t step = 0;
    if (asset_->isSystemStream()) {
        const auto& streams = asset_->systemScan().streams;
        const auto found = streams.find(streamIndex_);
        if (found != streams.end())
            step = found->second.minDtsStep;
    } else {
        // Index timestamps are decode times, one entry per sample.
        const int count = avformat_index_get_entries_count(s);
        int64_t previous = AV_NOPTS_VALUE;
        for (int k = 0; k < count; ++k) {
            const int64_t timestamp = avformat_index_get_entry(s, k)->timestamp;
            // Equal or backward times are passed over, so the step stays positive: 0, 3003, 6006,
            // 9008 gives 3002.
            if (previous != AV_NOPTS_VALUE && timestamp > previous && (step == 0 || timestamp - previous < step))
                step = timestamp - previous;
            previous = timestamp;
        }
    }
    // Zero means that no two samples had rising times; the default TrackDuration then reports
    // itself invalid.
    if (step <= 0)
        return {};
    // Kept as a fraction, so nothing is rounded: a step of 1001 on a 1/30000 clock gives
    // 1001/30000 s.
    return {step * s->time_base.num, s->time_base.den};
}

TrackDuration MovieTrack::clockTick() const
{
    const AVRational base = stream()->time_base;
    return {base.num, base.den};
}

double MovieTrack::estimatedDataRate() const
{
    AVStream* s = stream();
    if (asset_->isSystemStream() && kind() == TrackKind::video) {
        const auto& streams = asset_->systemScan().streams;
        const auto found = streams.find(streamIndex_);
        // The scan sets firstDts together with lastDts, so testing one covers both.
        if (found != streams.end() && found->second.lastDts != AV_NOPTS_VALUE) {
            const auto& scanned = found->second;
            // The last packet lasts beyond its own timestamp, so the shortest step stands in for
            // its length. With 100 packets 3600 ticks apart, 356400 + 3600 makes 360000 ticks, or
            // 4 s at 1/90000; 4000000 bytes then give 8 Mbit/s.
            const int64_t span = scanned.lastDts - scanned.firstDts + scanned.minDtsStep;
            if (span > 0)
                return static_cast<double>(scanned.bytes) * 8.0 / (static_cast<double>(span) * av_q2d(s->time_base));
        }
        // Video of a system stream ends here and does not fall back on the declared bit rate; its
        // other tracks use that rate, or 0 without one.
        return 0;
    }
    if (s->codecpar->bit_rate > 0)
        return static_cast<double>(s->codecpar->bit_rate);
    if (!asset_->isSystemStream() && s->duration > 0) {
        // Uncompressed audio carries no rate of its own: sum the sample sizes.
        int64_t bytes = 0;
        const int count = avformat_index_get_entries_count(s);
        for (int k = 0; k < count; ++k)
            bytes += avformat_index_get_entry(s, k)->size;
        return static_cast<double>(bytes) * 8.0 / (static_cast<double>(s->duration) * av_q2d(s->time_base));
    }
    return 0;
}

} // namespace media
