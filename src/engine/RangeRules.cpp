#include "engine/RangeRules.h"

#include "engine/CauseText.h"
#include "engine/PacketCopy.h"
#include "engine/TarnellError.h"
#include "engine/TrimSession.h"
#include "media/KeyframeSeek.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
#include "media/MovieScans.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// Three samples of the index tell the stretch: the first lasting longer than
// the second, which gives the length every packet of the codec has. Movie
// fragments store it the same way (a fragmenting muxer writes no edit list
// either), and their first fragment's samples are in the index on opening.
void findStretchedFirstSample(RangeLane& lane)
{
    AVStream* stream = lane.input;
    if (!hasFixedPacketLength(stream->codecpar->codec_id) || avformat_index_get_entries_count(stream) < 3)
        return;
    const AVIndexEntry* first = avformat_index_get_entry(stream, 0);
    const AVIndexEntry* second = avformat_index_get_entry(stream, 1);
    const AVIndexEntry* third = avformat_index_get_entry(stream, 2);
    const int64_t stored = second->timestamp - first->timestamp;
    const int64_t length = third->timestamp - second->timestamp;
    if (length <= 0 || stored <= length)
        return;
    lane.firstSampleDts = first->timestamp;
    lane.firstSampleLength = length;
    lane.playedShift = stored - length;
}

} // namespace

bool hasFixedPacketLength(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
        return true;
    default:
        return false;
    }
}

void startLane(RangeLane& lane, AVFormatContext* input, AVStream* stream, bool isVideo, double start, double end)
{
    lane.input = stream;
    lane.isVideo = isVideo;
    lane.isData = stream->codecpar->codec_type == AVMEDIA_TYPE_DATA;
    lane.startTs = media::toStreamTime(start, input, stream);
    lane.endTs = media::toStreamTime(end, input, stream);
    lane.everySampleIndexed = !media::isMpegSystemStream(input);
    if (isVideo)
        lane.frameDuration = nominalFrame(stream);
    else if (lane.everySampleIndexed)
        findStretchedFirstSample(lane);
}

int64_t nominalFrame(const AVStream* stream)
{
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 1;
    return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), stream->time_base));
}

bool fillMissingTimes(const RangeLane& lane, AVPacket* packet)
{
    if (packet->dts == AV_NOPTS_VALUE)
        packet->dts = packet->pts;
    if (packet->dts == AV_NOPTS_VALUE) {
        if (lane.lastDts == AV_NOPTS_VALUE)
            return false;
        packet->dts = lane.lastDts + std::max<int64_t>(1, packet->duration);
    }
    if (packet->pts == AV_NOPTS_VALUE)
        packet->pts = packet->dts;
    return true;
}

void fillDuration(const RangeLane& lane, AVPacket* packet)
{
    if (packet->duration > 0)
        return;
    if (lane.isVideo) {
        packet->duration = lane.frameDuration;
        return;
    }
    // A sound packet lasts until the next sample of its track begins, as the
    // demuxer reckons it for an unfragmented movie. Only a movie's index
    // lists every sample.
    const int64_t dts = packet->dts;
    if (!lane.everySampleIndexed || dts == AV_NOPTS_VALUE)
        return;
    AVStream* stream = lane.input;
    if (const AVIndexEntry* next = avformat_index_get_entry_from_timestamp(stream, dts + 1, 0)) {
        if (next->timestamp > dts)
            packet->duration = next->timestamp - dts;
        return;
    }
    // The last sample the index knows: the track's last, or the last of a
    // fragment when a fragment index lets the demuxer read the next one only
    // when it gets there. It lasts as long as the sample before it, and never
    // past the track's end.
    int64_t duration = INT64_MAX;
    if (const AVIndexEntry* previous = avformat_index_get_entry_from_timestamp(stream, dts - 1, AVSEEK_FLAG_BACKWARD);
        previous != nullptr && previous->timestamp < dts)
        duration = dts - previous->timestamp;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > dts)
        duration = std::min(duration, stream->duration - dts);
    if (duration != INT64_MAX)
        packet->duration = duration;
}

void placeAsPlayed(const RangeLane& lane, AVPacket* packet)
{
    if (lane.playedShift == 0 || packet->dts == AV_NOPTS_VALUE || packet->dts < lane.firstSampleDts)
        return;
    if (packet->dts == lane.firstSampleDts) {
        packet->duration = lane.firstSampleLength;
        return;
    }
    packet->dts -= lane.playedShift;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= lane.playedShift;
}

std::optional<int64_t> laterFirstFrame(const RangeLane& lane, int64_t dts)
{
    if (!lane.isVideo || !lane.shownBeforeStart || lane.firstFrame == AV_NOPTS_VALUE || dts < lane.firstFrame
        || lane.firstFrame <= lane.startTs || lane.firstFrame >= lane.endTs)
        return std::nullopt;
    return lane.firstFrame;
}

int seekToRangeStart(AVFormatContext* input, AVStream* lead, int64_t leadTimestamp, int64_t keyframeDts,
    const std::vector<std::pair<AVStream*, int64_t>>& starts)
{
    if (media::isMpegSystemStream(input) && input->pb != nullptr) {
        // No index: a seek by one stream's time lands on a packet of that
        // stream, and the others' packets of the same time may lie before it.
        // Each stream is sought on its own; reading begins at the earliest place.
        int rc = media::seekBackward(input, lead, leadTimestamp);
        int64_t earliest = avio_tell(input->pb);
        for (const auto& [stream, start] : starts) {
            if (rc < 0)
                break;
            // The packet sounding at the start, or the stream's first one
            // when it begins later; the start of the file when neither is found.
            if (av_seek_frame(input, stream->index, start, AVSEEK_FLAG_BACKWARD) < 0
                && av_seek_frame(input, stream->index, start, 0) < 0)
                rc = media::seekBackward(input, stream, start);
            earliest = std::min(earliest, avio_tell(input->pb));
        }
        if (rc < 0)
            return rc;
        rc = av_seek_frame(input, -1, std::max<int64_t>(earliest, 0), AVSEEK_FLAG_BYTE);
        return rc < 0 ? rc : 0;
    }
    // The mov family seeks every stream at once: the others to the time of
    // the sample the sought one lands on, at or before its keyframe. A stream
    // whose range starts before that keyframe is sought instead, and the lead
    // goes to a keyframe at or before that stream's start (its first one when
    // none is earlier).
    AVStream* seek = lead;
    int64_t timestamp = leadTimestamp;
    int64_t bound = keyframeDts != INT64_MIN ? keyframeDts : leadTimestamp;
    for (const auto& [stream, start] : starts) {
        if (av_compare_ts(start, stream->time_base, bound, seek->time_base) < 0) {
            seek = stream;
            timestamp = start;
            bound = start;
        }
    }
    return media::seekBackward(input, seek, timestamp);
}

Verdict judge(RangeLane& lane, const AVPacket* packet, int64_t keyframeDts)
{
    const int64_t dts = packet->dts;
    const int64_t pts = packet->pts;
    if (lane.isVideo) {
        if (dts < keyframeDts)
            return Verdict::skip; // an MPEG-TS seek lands before the keyframe
        // The demuxer marks the frames an edit list hides: the pre-roll before
        // its start, and those at or after its end, which alone show later
        // than a frame it shows. The source's picture ends at the first of
        // those, and so do the range's frames, though a sound track that runs
        // on makes the movie longer than its picture.
        if ((packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
            if (lane.latestShownPts == AV_NOPTS_VALUE || pts > lane.latestShownPts)
                lane.latestShownPts = pts;
        } else if (lane.latestShownPts != AV_NOPTS_VALUE && pts > lane.latestShownPts
            && (lane.pictureEndTs == AV_NOPTS_VALUE || pts < lane.pictureEndTs)) {
            lane.pictureEndTs = pts;
        }
        const int64_t end = shownUntil(lane);
        if (pts >= end)
            lane.pastEnd = true;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (!lane.started && !key)
            return Verdict::skip;
        if (lane.started && key)
            lane.trailingPictures = 0;
        // A frame is never decoded after it is shown, so from here on nothing
        // shows before the end; the pictures that trail it only push the
        // range's own out of the decoder, the edit list hides them.
        if (dts >= end) {
            if (lane.trailingPictures > 0) {
                --lane.trailingPictures;
                return Verdict::write;
            }
            lane.done = true;
            return Verdict::skip;
        }
        // Shown after the end, but a B-frame decoded later may still refer to
        // it: held until such a frame comes. What is still held at the end is
        // a tail in decode order that no kept frame refers to.
        if (pts >= end)
            return Verdict::hold;
        return Verdict::write;
    }
    const bool soundsBeforeStart = packet->duration > 0 ? pts + packet->duration <= lane.startTs : pts < lane.startTs;
    if (!lane.started && soundsBeforeStart)
        return Verdict::skip;
    if (pts >= lane.endTs) {
        lane.pastEnd = true;
        lane.done = true;
        return Verdict::skip;
    }
    return Verdict::write;
}

void noteKept(RangeLane& lane, const AVPacket* packet, Verdict verdict)
{
    lane.started = true;
    lane.lastDts = packet->dts;
    if (lane.isVideo) {
        if (packet->pts < lane.startTs)
            lane.shownBeforeStart = true;
        else if (lane.firstFrame == AV_NOPTS_VALUE || packet->pts < lane.firstFrame)
            lane.firstFrame = packet->pts;
    }
    if (verdict != Verdict::write)
        return;
    const int64_t end = packet->pts + std::max<int64_t>(1, packet->duration);
    if (lane.copiedEnd == AV_NOPTS_VALUE || end > lane.copiedEnd)
        lane.copiedEnd = end;
}

void RangeReach::add(const AVFormatContext* input, const RangeLane& lane)
{
    if (lane.input == nullptr)
        return;
    if (lane.isVideo)
        tolerance += lane.frameDuration * av_q2d(lane.input->time_base);
    if (lane.copiedEnd != AV_NOPTS_VALUE)
        reached = std::max(reached, media::toSeconds(lane.copiedEnd, input, lane.input));
    // A frame after the range proves the range whole, however long before
    // it the last frame within it ends (a last frame shown for 0.16 s whose
    // packet tells 0.04 s).
    if (lane.pastEnd)
        reached = std::max(reached, media::toSeconds(shownUntil(lane), input, lane.input));
}

void requireWholeRange(const RangeReach& reach, double end)
{
    if (reach.reached + reach.tolerance >= end)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "%s：只读到 %.2f 秒，所选范围到 %.2f 秒", kSourceEndedEarly,
        std::max(0.0, reach.reached), end);
    throw TarnellError::exportFailed(text).withUnderlyingError(AVERROR_EOF);
}

CopyStart requireCopyStart(const std::optional<CopyStart>& found, int error, const TrimSession& session)
{
    if (session.isCancelled())
        throw TarnellError::cancelled();
    if (found)
        return *found;
    if (error < 0)
        throw TarnellError::exportFailed(std::string("读取源文件时出错（") + causeText(error) + "）")
            .withUnderlyingError(error);
    throw TarnellError::exportFailed("找不到起点之前的关键帧").withUnderlyingError(AVERROR_INVALIDDATA);
}

void RangeAdmission::startVideo(RangeLane& video, const CopyStart& start)
{
    copyStart_ = start;
    keyframeDts_ = start.keyframe.dts;
    video.trailingPictures = start.trailingPictures;
}

void RangeAdmission::startsLaterAt(const RangeLane& video, int64_t dts) const
{
    if (!mayStartLater_)
        return;
    if (const auto later = laterFirstFrame(video, dts))
        throw StartsLater{media::toSeconds(*later, input_, video.input)};
}

Verdict RangeAdmission::admit(RangeLane& lane, AVPacket* packet)
{
    if (!fillMissingTimes(lane, packet))
        return Verdict::skip;
    fillDuration(lane, packet);
    placeAsPlayed(lane, packet);
    if (lane.isVideo && leftOut(copyStart_, packet))
        return Verdict::skip;
    const Verdict verdict = judge(lane, packet, keyframeDts_);
    if (lane.isVideo)
        startsLaterAt(lane, packet->dts);
    if (verdict == Verdict::skip)
        return verdict;
    noteKept(lane, packet, verdict);
    if (lane.isVideo && !keepsKeyFlag(copyStart_, packet->dts))
        packet->flags &= ~AV_PKT_FLAG_KEY;
    if (lane.isData && packet->pts < lane.startTs) {
        packet->duration = std::max<int64_t>(1, packet->pts + packet->duration - lane.startTs);
        packet->pts = lane.startTs;
        packet->dts = lane.startTs;
    }
    packet->pts -= lane.startTs;
    packet->dts -= lane.startTs;
    return verdict;
}

void RangeAdmission::requireShownFrames(const RangeLane* video, int64_t kept) const
{
    if (video != nullptr)
        startsLaterAt(*video, INT64_MAX);
    // A range past the end of the movie would give a file of pre-roll alone,
    // and one within a single long frame (a screen recording holds one
    // picture while the screen is still) a file that shows no picture: the
    // frame shown at its start began before it, and a range starts at its
    // first frame (laterFirstFrame).
    if (kept == 0 || (video != nullptr && !startsAFrame(*video)))
        throw TarnellError::exportFailed(kNothingToCopy).withUnderlyingError(AVERROR_INVALIDDATA);
}
