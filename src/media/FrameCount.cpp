/*
 * Counts the pictures of a movie's first video stream that show within a time range, from packet
 * timestamps and without decoding. The range is turned into stream ticks, then reading starts
 * either at a keyframe near the start or, where the clock restarts, at the first byte. One loop
 * then serves both cases, with `carried` being non-empty as the sign that packets must pass
 * through the ClockCarry.
 */
#include "media/FrameCount.h"

#include "media/ClockCarry.h"
#include "media/KeyframeSeek.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
#include "media/MovieScans.h"

#include <vector>

namespace media {

std::optional<int64_t> framesInRange(const std::string& path, double fromSeconds, double untilSeconds)
{
    OpenResult opened = openInput(path);
    if (!opened || !prepareStreams(opened.context.get()))
        return std::nullopt;
    AVFormatContext* input = opened.context.get();
    AVStream* stream = firstVideoStream(input);
    if (stream == nullptr)
        return std::nullopt;
    const int64_t from = toStreamTime(std::max(fromSeconds, 0.0), input, stream);
    const int64_t until = toStreamTime(untilSeconds, input, stream);
    const bool system = isMpegSystemStream(input);
    // Where the clock restarts a time is a place only on the clock carried
    // on from the first byte: counted from there.
    std::vector<AVStream*> carried;
    if (system && clockRestarts(input)) {
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            AVStream* each = input->streams[i];
            const bool carriedOver = isCarriedStream(input, each);
            if (carriedOver)
                carried.push_back(each);
            // Audio stays on too, because a restart continues from the latest end among all
            // carried streams, not just the video's.
            each->discard = carriedOver ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
        if (rewindInput(input) < 0)
            return std::nullopt;
    } else {
        if (!system)
            prepareIndexWalk(input, stream);
        else
            discardAllBut(input, stream);
        // No picture decoded before the keyframe shown at or before the
        // start shows at or after it.
        const auto keyframe = findKeyframeAtOrBefore(input, stream, from);
        if (!keyframe || seekBackward(input, stream, keyframe->seekTimestamp) < 0)
            return std::nullopt;
    }
    ClockCarry clock(input);
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return std::nullopt;
    int64_t count = 0;
    int rc = 0;
    while ((rc = av_read_frame(input, packet.get())) >= 0) {
        // This comes before the stream check and the reading of times: apply needs the packets of
        // every carried stream and rewrites their timestamps in place.
        if (!carried.empty() && !clock.apply(packet.get(), input->streams[packet->stream_index])) {
            av_packet_unref(packet.get());
            continue;
        }
        const bool ours = packet->stream_index == stream->index;
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        // Taken before the unref, which resets the packet's fields.
        const bool hidden = (packet->flags & AV_PKT_FLAG_DISCARD) != 0;
        av_packet_unref(packet.get());
        if (!ours || pts == AV_NOPTS_VALUE)
            continue;
        // Half-open, so adjoining ranges never count a picture twice: with from 0 and until 9000,
        // pictures at 0, 3000, 6000 and 9000 give 3.
        if (!hidden && pts >= from && pts < until)
            ++count;
        // A picture is never shown before it is decoded.
        if (dts >= until && carried.empty())
            break;
    }
    // A read error gives none rather than a partial count; leaving by the break keeps rc at 0 or
    // above.
    if (rc < 0 && rc != AVERROR_EOF)
        return std::nullopt;
    return count;
}

} // namespace media
