/*
 * Presents an opened movie as tracks with durations, frame rates and data rates, with time counted
 * from the first video frame where its start is known. Opening validates the file, fixes that
 * origin and gives the asset ownership of the demuxer context, which its destructor closes. Tracks
 * are light views that look their stream up through the asset on each call, so they must not
 * outlive it. For transport and program streams, some figures come from one packet scan that the
 * asset keeps.
 */
#include "platform/MovieAsset.h"

#include "platform/MediaInput.h"
#include "platform/MediaStreams.h"
#include "platform/MovieScans.h"

#include <cmath>
#include <limits>

namespace media {

namespace {

bool isRealVideo(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
        && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// An unknown rate has a zero in it, and av_q2d would divide by a zero denominator.
bool validRate(AVRational rate) { return rate.num > 0 && rate.den > 0; }

// True when some sample of the index lies (partly) beyond the end of the file.
bool indexPointsPastEnd(const AVFormatContext* context)
{
    // A size that cannot be told comes back negative and counts as no truncation, so the file
    // still opens.
    const int64_t size = inputFileSize(context);
    if (size < 0)
        return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const int count = avformat_index_get_entries_count(stream);
        for (int k = 0; k < count; ++k) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, k);
            // A sample may end exactly at the end of the file: position 900 with size 100 passes
            // in a 1000-byte file, size 101 does not.
            if (entry->pos + entry->size > size)
                return true;
        }
    }
    return false;
}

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
    if (systemStream) {
        // Transport and program streams announce their streams only in the
        // packets: MPEG-PS has none at all until this reads some.
        const int rc = avformat_find_stream_info(context, nullptr);
        if (rc < 0) {
            result.error = rc;
            result.message = "cannot read stream parameters: " + errorText(rc);
            return result;
        }
    } else if (indexPointsPastEnd(context)) {
        result.error = AVERROR_INVALIDDATA;
        result.message = "truncated file: samples lie beyond its end";
        return result;
    } else if (const AVStream* video = firstVideoStream(context); video != nullptr
               && (video->codecpar->width <= 0 || video->codecpar->height <= 0 || video->start_time == AV_NOPTS_VALUE)) {
        // Some sample descriptions (MPEG-4 Part 2) leave the picture size to
        // the decoder, and a fragmented movie tells its first presentation
        // time only in its packets: let the demuxer look at the first frames.
        avformat_find_stream_info(context, nullptr);
    }

    std::unique_ptr<MovieAsset> asset(new MovieAsset);
    asset->path_ = path;
    asset->systemStream_ = systemStream;
    // Ownership moves to the asset here: the pointer in input is empty from now on, and the
    // asset's destructor closes the context.
    asset->context_ = input.context.release();

    // Time 0 is the first video frame, so keyframe times, durations and cut
    // points agree whatever clock the container started at (1.4 s is common
    // for transport streams).
    const AVStream* video = firstVideoStream(asset->context_);
    if (video != nullptr && video->start_time != AV_NOPTS_VALUE) {
        asset->originTicks_ = video->start_time;
        asset->originBase_ = video->time_base;
    } else if (asset->context_->start_time != AV_NOPTS_VALUE) {
        asset->originTicks_ = asset->context_->start_time;
        asset->originBase_ = AV_TIME_BASE_Q;
    }
    result.asset = std::move(asset);
    return result;
}

MovieAsset::~MovieAsset()
{
    FormatContextCloser{}(context_);
}

double MovieAsset::secondsFromOrigin(const AVStream* stream, int64_t timestamp) const
{
    const AVRational base = stream->time_base;
    // Origin and stream may tick differently: an origin of 126000 at 1/90000 s (1.4 s) becomes
    // 67200 on a 1/48000 s audio stream.
    const int64_t origin = av_rescale_q(originTicks_, originBase_, base);
    // Multiply before dividing: 43200 ticks of 1/90000 s come out as exactly 0.48.
    return static_cast<double>(timestamp - origin) * base.num / base.den;
}

// Takes the end from the container, else from the video track, else from the packet scan, and
// subtracts the origin: a start of 1.4 s plus 10 s of content, with the origin at 1.4 s, gives 10.
// NaN means that none of them told the end, so callers must test for it before comparing.
double MovieAsset::duration() const
{
    // The end of the file in microseconds on the demuxer's clock.
    int64_t end = AV_NOPTS_VALUE;
    const AVStream* video = firstVideoStream(context_);
    if (context_->duration != AV_NOPTS_VALUE && context_->duration > 0) {
        // The mov demuxer leaves start_time unset: its movie clock starts at 0.
        const int64_t start = context_->start_time != AV_NOPTS_VALUE ? context_->start_time : 0;
        end = start + context_->duration;
    } else if (video != nullptr && video->duration != AV_NOPTS_VALUE && video->duration > 0) {
        const int64_t start = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
        end = av_rescale_q(start + video->duration, video->time_base, AV_TIME_BASE_Q);
    } else if (video != nullptr && systemStream_) {
        const auto& streams = systemScan().streams;
        const auto found = streams.find(video->index);
        if (found != streams.end() && found->second.endTimestamp != AV_NOPTS_VALUE)
            end = av_rescale_q(found->second.endTimestamp, video->time_base, AV_TIME_BASE_Q);
    } else if (context_->duration == 0) {
        return 0; // a movie that says it is empty
    }
    if (end == AV_NOPTS_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    const int64_t origin = av_rescale_q(originTicks_, originBase_, AV_TIME_BASE_Q);
    // An end before the origin gives 0 rather than a negative length.
    return std::max<double>(0.0, static_cast<double>(end - origin) / AV_TIME_BASE);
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

// The first call scans the packets and later ones return the kept result, so the duration, frame
// rate and data rate methods share a single pass.
const SystemStreamScan& MovieAsset::systemScan() const
{
    if (!scan_)
        scan_ = std::make_unique<SystemStreamScan>(scanSystemStream(context_));
    return *scan_;
}

AVStream* MovieTrack::stream() const
{
    return asset_->context()->streams[streamIndex_];
}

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

// Prefers the average rate, then the demuxer's r_frame_rate, then the packet scan; 0 means unknown
// or not video.
double MovieTrack::nominalFrameRate() const
{
    if (kind() != TrackKind::video)
        return 0;
    AVStream* s = stream();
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
            // There is one interval fewer than packets: 101 packets whose decode times span 360000
            // ticks of 1/90000 s make 100 / 4 = 25 frames per second.
            return static_cast<double>(scanned.packets - 1) / span;
        }
    }
    return 0;
}

// Finds the smallest forward step between neighbouring decode times, as a fraction of a second;
// without such a step the result is a default TrackDuration.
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
            // Equal or backward timestamps give no step but still become the base of the next
            // comparison: 0, 3000, 3000, 6003 gives 3000.
            if (previous != AV_NOPTS_VALUE && timestamp > previous && (step == 0 || timestamp - previous < step))
                step = timestamp - previous;
            previous = timestamp;
        }
    }
    if (step <= 0)
        return {};
    // Kept as integers so that 1001 ticks of 1/30000 s stay exactly 1001/30000.
    return {step * s->time_base.num, s->time_base.den};
}

// Bits per second, 0 when unknown. Video of a system stream is measured from the scan alone and
// never falls through to the codec's stated rate.
double MovieTrack::estimatedDataRate() const
{
    AVStream* s = stream();
    if (asset_->isSystemStream() && kind() == TrackKind::video) {
        const auto& streams = asset_->systemScan().streams;
        const auto found = streams.find(streamIndex_);
        if (found != streams.end() && found->second.lastDts != AV_NOPTS_VALUE) {
            const auto& scanned = found->second;
            // The last decode time is where the last packet starts, so one step is added for its
            // length: 100 packets 3600 ticks apart span 356400 + 3600 = 360000 ticks, 4 s at
            // 1/90000 s.
            const int64_t span = scanned.lastDts - scanned.firstDts + scanned.minDtsStep;
            if (span > 0)
                return static_cast<double>(scanned.bytes) * 8.0 / (static_cast<double>(span) * av_q2d(s->time_base));
        }
        return 0;
    }
    if (s->codecpar->bit_rate > 0)
        return static_cast<double>(s->codecpar->bit_rate);
    // The duration has to be positive because it is the divisor below.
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
