#include "media/KeyframeSeek.h"

#include "media/ClockCarry.h"
#include "media/H264Pictures.h"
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

// Tells whether a keyframe's packet is an H.264 recovery point; empty for
// other codecs.
using RecoveryPointTest = std::function<bool(const AVPacket*)>;

// Seeks backward from the target, stepping further back until the first
// keyframe reached shows at or before it, then reads on for a later one
// that still does. Reads `streamIndex` only; other packets are skipped.
std::optional<KeyframePosition> searchBackward(AVFormatContext* context, int streamIndex, int64_t targetPts,
    int64_t oneSecond, int64_t beforeEverything, const RecoveryPointTest& isRecoveryPoint, int* error)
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
            // Nothing counts before the first keyframe: a TS seek lands mid-GOP.
            if (!ours || pts == AV_NOPTS_VALUE || (!found && !key)) {
                av_packet_unref(packet.get());
                continue;
            }
            if (key && (pts <= targetPts || (!found && atStart))) {
                found = KeyframePosition{seekTimestamp, dts, pts};
                found->recoveryPoint = isRecoveryPoint && isRecoveryPoint(packet.get());
                av_packet_unref(packet.get());
                besideFound = true;
                continue;
            }
            av_packet_unref(packet.get());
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

    const bool h264 = stream->codecpar->codec_id == AV_CODEC_ID_H264;
    if (isMpegSystemStream(context)) {
        // No index: every packet must be seen, through its parser, for the key flags.
        DiscardScope restore(context);
        discardAllBut(context, stream);
        RecoveryPointTest isRecoveryPoint;
        if (h264)
            isRecoveryPoint = [](const AVPacket* packet) {
                return !startsWithIdrSlice(packet->data, static_cast<size_t>(packet->size));
            };
        return searchBackward(context, stream->index, targetPts, oneSecond, beforeEverything, isRecoveryPoint, error);
    }
    // MP4/MOV: the sample index walk, in a context of our own, so that the
    // caller's parsers, buffers and discard levels stay as they were.
    OpenResult walk = reopenInput(context);
    if (!walk || static_cast<int>(walk.context->nb_streams) <= stream->index) {
        if (error != nullptr)
            *error = walk ? AVERROR_INVALIDDATA : walk.error;
        return std::nullopt;
    }
    AVFormatContext* walker = walk.context.get();
    prepareIndexWalk(walker, walker->streams[stream->index]);
    // The walk reads no sample data: a keyframe's first units come from the file.
    RecoveryPointTest isRecoveryPoint;
    if (h264)
        isRecoveryPoint = [walker, lengthSize = nalLengthSize(stream->codecpar)](const AVPacket* packet) {
            return !sampleStartsWithIdrSlice(walker, packet->pos, packet->size, lengthSize);
        };
    return searchBackward(walker, stream->index, targetPts, oneSecond, beforeEverything, isRecoveryPoint, error);
}

std::optional<KeyframePosition> findDecodeStart(
    AVFormatContext* context, AVStream* stream, int64_t targetPts, int* error, std::optional<int64_t>* passedOver)
{
    const auto keyframe = findKeyframeAtOrBefore(context, stream, targetPts, error);
    if (!keyframe || !keyframe->recoveryPoint)
        return keyframe;
    // The first keyframe of the file has none before it: decoding starts
    // there, as it does for the source itself.
    int ignored = 0;
    const auto earlier = findKeyframeAtOrBefore(context, stream, keyframe->pts - 1, &ignored);
    if (!earlier || earlier->dts >= keyframe->dts)
        return keyframe;
    if (passedOver != nullptr)
        *passedOver = keyframe->dts;
    return earlier;
}

std::optional<KeyframePosition> findCarriedDecodeStart(AVFormatContext* context, const std::vector<AVStream*>& carried,
    const AVStream* video, int64_t targetPts, int* error, const std::function<bool()>& cancelled,
    std::optional<int64_t>* passedOver)
{
    auto failed = [error](int rc) -> std::optional<KeyframePosition> {
        if (error != nullptr)
            *error = rc;
        return std::nullopt;
    };
    if (const int rc = rewindInput(context); rc < 0)
        return failed(rc);
    std::vector<const AVStream*> byIndex(context->nb_streams, nullptr);
    for (const AVStream* stream : carried)
        byIndex[static_cast<size_t>(stream->index)] = stream;
    const bool h264 = video->codecpar->codec_id == AV_CODEC_ID_H264;
    ClockCarry clock(context);
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return failed(AVERROR(ENOMEM));
    std::optional<KeyframePosition> found;
    std::optional<KeyframePosition> before; // the keyframe before the one found, in the same part of the file
    int foundInPart = 0; // the part of the file the keyframe found belongs to
    bool besideFound = false;
    for (;;) {
        if (cancelled && cancelled())
            return std::nullopt;
        const int rc = av_read_frame(context, packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return failed(rc);
        const int index = packet->stream_index;
        const AVStream* stream = index >= 0 && static_cast<size_t>(index) < byIndex.size() ? byIndex[index] : nullptr;
        const bool timed = stream != nullptr && clock.apply(packet.get(), stream);
        const bool ours = timed && stream == video;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        const int64_t pts = packet->pts;
        const int64_t dts = packet->dts;
        if (ours && key && (pts <= targetPts || !found)) {
            const int part = clock.latestPart(video);
            before = found && foundInPart == part ? found : std::nullopt;
            foundInPart = part;
            found = KeyframePosition{0, dts, pts};
            found->recoveryPoint = h264 && !startsWithIdrSlice(packet->data, static_cast<size_t>(packet->size));
            av_packet_unref(packet.get());
            besideFound = true;
            continue;
        }
        av_packet_unref(packet.get());
        if (!ours)
            continue;
        if (besideFound) {
            found->leadingPictures = pts < found->pts;
            besideFound = false;
        }
        // Keyframes show in decode order: past the target, none later shows before it.
        if (found && (key || dts > targetPts))
            break;
    }
    // Never into an earlier part: decoding from another recording's keyframe
    // on, FFmpeg's decoder reorders this part's first pictures on the old
    // part's picture order and drops some of them.
    if (found && found->recoveryPoint && before) {
        if (passedOver != nullptr)
            *passedOver = found->dts;
        return before;
    }
    return found;
}

} // namespace media
