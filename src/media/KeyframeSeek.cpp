#include "media/KeyframeSeek.h"

#include "media/ClockCarry.h"
#include "media/H264Pictures.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MovieScans.h"

#include <algorithm>
#include <memory>
#include <optional>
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

namespace {

// An H.264 decoder holds back at most as many pictures as its picture buffer holds.
constexpr int kMostHeldBack = 16;

enum class Showing { yes, no, unknown };

// Whether FFmpeg's H.264 decoder, started at the recovery point `keyframe`,
// shows every picture from `targetPts` on. It shows nothing until the
// recovery point's SEI has gone through: from the reference picture
// recovery_frame_cnt frame_num steps on (an intra refresh's last column,
// or the keyframe itself in an open GOP), every picture shown at or after
// that one. Pictures it decoded before it had shown that one come out only
// while more pictures follow and are dropped when the stream ends right
// after them, so the range's first picture must come a full picture buffer
// later. Counting reference pictures reaches that picture no earlier than
// the decoder's frame_num does. Unknown without a recovery-point SEI.
Showing showsFrom(AVFormatContext* context, AVStream* stream, const KeyframePosition& keyframe, int64_t targetPts,
    const std::function<PictureFacts(const AVPacket*)>& facts)
{
    if (seekBackward(context, stream, keyframe.seekTimestamp) < 0)
        return Showing::unknown;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return Showing::unknown;
    bool started = false;
    int pictures = 0;        // read since the keyframe, in decode order
    int referencesLeft = 0;  // until the decoder has recovered
    std::optional<int> recoveredAt;
    int64_t recoveredPts = 0;
    while (av_read_frame(context, packet.get()) >= 0) {
        const bool ours = packet->stream_index == stream->index;
        const int64_t pts = presentationTime(packet.get());
        const int64_t dts = decodeTime(packet.get());
        if (!ours || pts == AV_NOPTS_VALUE) {
            av_packet_unref(packet.get());
            continue;
        }
        if (!started) {
            if ((packet->flags & AV_PKT_FLAG_KEY) == 0 || dts != keyframe.dts) {
                av_packet_unref(packet.get());
                continue;
            }
            started = true;
            const PictureFacts first = facts(packet.get());
            av_packet_unref(packet.get());
            if (!first.recoveryFrames)
                return Showing::unknown;
            referencesLeft = *first.recoveryFrames;
            if (referencesLeft == 0) {
                recoveredAt = 0;
                recoveredPts = pts;
            }
            continue;
        }
        ++pictures;
        if (!recoveredAt && facts(packet.get()).reference && --referencesLeft == 0) {
            recoveredAt = pictures;
            recoveredPts = pts;
        }
        av_packet_unref(packet.get());
        // The first picture of the range in decode order: all others follow it.
        if (pts >= targetPts)
            return recoveredAt && recoveredPts <= targetPts && pictures - *recoveredAt >= kMostHeldBack ? Showing::yes
                                                                                                       : Showing::no;
    }
    return started ? Showing::yes : Showing::unknown; // the range lies past the last picture
}

} // namespace

std::optional<KeyframePosition> findDecodeStart(
    AVFormatContext* context, AVStream* stream, int64_t targetPts, int* error, std::optional<int64_t>* passedOver)
{
    const auto keyframe = findKeyframeAtOrBefore(context, stream, targetPts, error);
    if (!keyframe || !keyframe->recoveryPoint)
        return keyframe;
    // The pictures are read where the keyframes were found: through the
    // parsers of a transport stream, else a sample index walk of our own.
    OpenResult walk;
    AVFormatContext* reader = context;
    std::function<PictureFacts(const AVPacket*)> facts;
    std::optional<DiscardScope> restore;
    if (isMpegSystemStream(context)) {
        restore.emplace(context);
        discardAllBut(context, stream);
        facts = [](const AVPacket* packet) { return pictureFacts(packet->data, static_cast<size_t>(packet->size)); };
    } else {
        walk = reopenInput(context);
        if (!walk || static_cast<int>(walk.context->nb_streams) <= stream->index)
            return keyframe;
        reader = walk.context.get();
        prepareIndexWalk(reader, reader->streams[stream->index]);
        facts = [reader, lengthSize = nalLengthSize(stream->codecpar)](const AVPacket* packet) {
            return samplePictureFacts(reader, packet->pos, packet->size, lengthSize);
        };
    }
    // Back from keyframe to keyframe until the decoder shows the target,
    // or to the first keyframe of the file, which has none before it:
    // decoding starts there, as it does for the source itself.
    KeyframePosition start = *keyframe;
    for (int step = 0; start.recoveryPoint && step < 64; ++step) {
        const Showing showing = showsFrom(reader, reader->streams[stream->index], start, targetPts, facts);
        if (showing == Showing::yes)
            break;
        int ignored = 0;
        const auto earlier = findKeyframeAtOrBefore(context, stream, start.pts - 1, &ignored);
        if (!earlier || earlier->dts >= start.dts)
            break;
        start = *earlier;
        if (passedOver != nullptr)
            *passedOver = keyframe->dts;
        // Without a recovery-point SEI nothing tells how far the decoder
        // must run: the keyframe before is taken as it is.
        if (showing == Showing::unknown)
            break;
    }
    return start;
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
