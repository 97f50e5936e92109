#include "media/KeyframeSeek.h"

#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MovieScans.h"

#include <algorithm>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace media {

namespace {

// Restores every stream's discard level when the scan ends.
class DiscardScope {
public:
    explicit DiscardScope(AVFormatContext* context) : context_(context)
    {
        for (unsigned i = 0; i < context->nb_streams; ++i)
            saved_.push_back(context->streams[i]->discard);
    }
    ~DiscardScope()
    {
        for (unsigned i = 0; i < context_->nb_streams && i < saved_.size(); ++i)
            context_->streams[i]->discard = saved_[i];
    }

private:
    AVFormatContext* context_;
    std::vector<AVDiscard> saved_;
};

int64_t presentationTime(const AVPacket* packet)
{
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

int64_t decodeTime(const AVPacket* packet)
{
    return packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
}

// Seeks backward from the target, stepping further back until the first
// keyframe reached shows at or before it, then reads on for a later one
// that still does. Reads `streamIndex` only; other packets are skipped.
std::optional<KeyframePosition> searchBackward(AVFormatContext* context, int streamIndex, int64_t targetPts,
    int64_t oneSecond, int64_t beforeEverything, int* error)
{
    AVStream* stream = context->streams[streamIndex];
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        if (error != nullptr)
            *error = AVERROR(ENOMEM);
        return std::nullopt;
    }
    int64_t seekTimestamp = targetPts;
    int64_t backOff = oneSecond;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const bool atStart = seekTimestamp <= beforeEverything;
        int rc = seekBackward(context, stream, seekTimestamp);
        if (rc < 0) {
            if (error != nullptr)
                *error = rc;
            return std::nullopt;
        }
        std::optional<KeyframePosition> found;
        bool besideFound = false; // the next packet read follows the found keyframe in decode order
        bool tooLate = false;
        while ((rc = av_read_frame(context, packet.get())) >= 0) {
            const bool ours = packet->stream_index == streamIndex;
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            const int64_t pts = presentationTime(packet.get());
            const int64_t dts = decodeTime(packet.get());
            av_packet_unref(packet.get());
            if (!ours || pts == AV_NOPTS_VALUE)
                continue;
            if (!found && !key)
                continue; // a TS seek lands mid-GOP
            if (key && (pts <= targetPts || (!found && atStart))) {
                found = KeyframePosition{seekTimestamp, dts, pts};
                besideFound = true;
                continue;
            }
            if (besideFound) {
                found->leadingPictures = pts < found->pts;
                besideFound = false;
            }
            if (!found) {
                tooLate = true; // the first keyframe we reached already shows after the target
                seekTimestamp = std::min(dts - 1, seekTimestamp - backOff);
                backOff *= 2;
                break;
            }
            // Keyframes show in decode order, so once a packet decodes after the
            // target no later keyframe can show at or before it.
            if (key || dts > targetPts)
                break;
        }
        if (found)
            return found;
        if (tooLate)
            continue;
        if (rc != AVERROR_EOF && rc < 0) {
            if (error != nullptr)
                *error = rc;
            return std::nullopt;
        }
        // End of file without any keyframe after the landing point.
        if (atStart)
            return std::nullopt;
        seekTimestamp -= backOff;
        backOff *= 2;
    }
    return std::nullopt;
}

} // namespace

int seekBackward(AVFormatContext* context, AVStream* stream, int64_t timestamp)
{
    int rc = av_seek_frame(context, stream->index, timestamp, AVSEEK_FLAG_BACKWARD);
    if (rc < 0)
        rc = avformat_seek_file(context, -1, INT64_MIN, INT64_MIN, INT64_MIN, 0);
    if (rc < 0 && context->pb != nullptr && avio_seek(context->pb, 0, SEEK_SET) >= 0) {
        avformat_flush(context);
        rc = 0;
    }
    return rc;
}

std::optional<KeyframePosition> findKeyframeAtOrBefore(
    AVFormatContext* context, AVStream* stream, int64_t targetPts, int* error)
{
    const int64_t oneSecond = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, stream->time_base));
    const int64_t streamStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Below this every backward seek reaches the first keyframe of the file.
    const int64_t beforeEverything = streamStart - oneSecond;

    if (isMpegSystemStream(context)) {
        // No index: every packet must be seen, through its parser, for the key flags.
        DiscardScope restore(context);
        discardAllBut(context, stream);
        return searchBackward(context, stream->index, targetPts, oneSecond, beforeEverything, error);
    }
    // MP4/MOV: the sample index walk, in a context of our own, so that the
    // caller's parsers, buffers and discard levels stay as they were.
    OpenResult walk = reopenInput(context);
    if (!walk || static_cast<int>(walk.context->nb_streams) <= stream->index) {
        if (error != nullptr)
            *error = walk ? AVERROR_INVALIDDATA : walk.error;
        return std::nullopt;
    }
    prepareIndexWalk(walk.context.get(), walk.context->streams[stream->index]);
    return searchBackward(walk.context.get(), stream->index, targetPts, oneSecond, beforeEverything, error);
}

std::optional<KeyframePosition> findDecodeStart(
    AVFormatContext* context, AVStream* stream, int64_t targetPts, int* error, std::optional<int64_t>* passedOver)
{
    const auto keyframe = findKeyframeAtOrBefore(context, stream, targetPts, error);
    if (!keyframe || !keyframe->leadingPictures || stream->codecpar->codec_id != AV_CODEC_ID_H264)
        return keyframe;
    // The first keyframe of the file has none before it: the source itself
    // cannot show its leading pictures either.
    int ignored = 0;
    const auto earlier = findKeyframeAtOrBefore(context, stream, keyframe->pts - 1, &ignored);
    if (!earlier || earlier->dts >= keyframe->dts)
        return keyframe;
    if (passedOver != nullptr)
        *passedOver = keyframe->dts;
    return earlier;
}

} // namespace media
