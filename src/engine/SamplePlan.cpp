#include "engine/SamplePlan.h"

#include "engine/CauseText.h"
#include "engine/CopyStart.h"
#include "engine/RangeRules.h"
#include "engine/TarnellError.h"
#include "engine/TrimSession.h"
#include "media/KeyframeSeek.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaTime.h"

#include <algorithm>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// One planned stream; the rules that keep its samples are the packet copy's.
struct Lane : RangeLane {
    PlannedTrack* track = nullptr;
};

[[noreturn]] void fail(const std::string& detail, int averror)
{
    throw TarnellError::exportFailed(detail).withUnderlyingError(averror);
}

[[noreturn]] void failReading(int averror)
{
    fail(std::string("读取源文件时出错（") + causeText(averror) + "）", averror);
}

// Thrown when the range's start lies between two pictures (laterFirstFrame).
struct StartsLater {
    double start = 0; // movie seconds
};

SamplePlan planFrom(const PacketCopyRequest& request, const TrimSession& session, bool mayStartLater);

} // namespace

SamplePlan planSamples(const PacketCopyRequest& request, const TrimSession& session)
{
    try {
        return planFrom(request, session, true);
    } catch (const StartsLater& later) {
        PacketCopyRequest moved = request;
        moved.start = later.start;
        return planFrom(moved, session, false);
    }
}

namespace {

SamplePlan planFrom(const PacketCopyRequest& request, const TrimSession& session, bool mayStartLater)
{
    media::OpenResult opened = media::reopenInput(request.input);
    if (!opened)
        failReading(opened.error);
    AVFormatContext* input = opened.context.get();
    input->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;

    SamplePlan plan;
    plan.start = request.start;
    plan.tracks.resize(request.streams.size());
    std::vector<Lane> lanes(input->nb_streams);
    AVStream* video = nullptr;
    for (size_t i = 0; i < request.streams.size(); ++i) {
        const int index = request.streams[i]->index;
        if (index < 0 || static_cast<unsigned>(index) >= input->nb_streams)
            fail("源文件已改变", AVERROR_INVALIDDATA);
        AVStream* stream = input->streams[index];
        Lane& lane = lanes[index];
        plan.tracks[i].stream = request.streams[i];
        lane.track = &plan.tracks[i];
        startLane(lane, input, stream, request.streams[i] == request.video, request.start, request.end);
        if (lane.isVideo)
            video = stream;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = lanes[i].input != nullptr ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    AVStream* lead = video != nullptr ? video : input->streams[request.streams.front()->index];
    const Lane& leadLane = lanes[lead->index];
    plan.endTicks = leadLane.endTs - leadLane.startTs;
    plan.endBase = lead->time_base;
    int64_t seekTimestamp = leadLane.startTs;
    int64_t keyframeDts = INT64_MIN;
    CopyStart copyStart;
    if (video != nullptr) {
        int error = 0;
        const auto found = findCopyStart(input, video, leadLane.startTs, &error);
        if (session.isCancelled())
            throw TarnellError::cancelled();
        if (!found) {
            if (error < 0)
                failReading(error);
            fail("找不到起点之前的关键帧", AVERROR_INVALIDDATA);
        }
        copyStart = *found;
        seekTimestamp = copyStart.keyframe.seekTimestamp;
        keyframeDts = copyStart.keyframe.dts;
        lanes[video->index].trailingPictures = copyStart.trailingPictures;
    }
    // From here on only the index is walked: the sample data stays on the disk.
    media::setPayloadSkipping(input, true);
    if (const int rc = seekToRangeStart(input, lead, seekTimestamp, keyframeDts, lanes); rc < 0)
        failReading(rc);

    media::PacketPtr packet(av_packet_alloc());
    std::vector<PlannedSample> held;
    int64_t written = 0;
    bool endOfFile = false;
    for (;;) {
        if (session.isCancelled())
            throw TarnellError::cancelled();
        const int rc = av_read_frame(input, packet.get());
        if (rc == AVERROR_EOF) {
            endOfFile = true;
            break;
        }
        if (rc < 0)
            failReading(rc);
        const int index = packet->stream_index;
        if (index < 0 || static_cast<unsigned>(index) >= lanes.size() || lanes[index].input == nullptr) {
            av_packet_unref(packet.get());
            continue;
        }
        Lane& lane = lanes[index];
        if (!fillMissingTimes(lane, packet.get())) {
            av_packet_unref(packet.get());
            continue;
        }
        fillDuration(lane, packet.get());
        placeAsPlayed(lane, packet.get());
        if (lane.isVideo && leftOut(copyStart, packet.get())) {
            av_packet_unref(packet.get());
            continue;
        }

        const Verdict verdict = judge(lane, packet.get(), keyframeDts);
        if (lane.isVideo && mayStartLater) {
            if (const auto later = laterFirstFrame(lane, packet->dts))
                throw StartsLater{media::toSeconds(*later, input, lane.input)};
        }
        if (verdict == Verdict::skip) {
            av_packet_unref(packet.get());
            if (allLanesDone(lanes))
                break;
            continue;
        }
        noteKept(lane, packet.get(), verdict);
        PlannedSample sample;
        sample.pos = packet->pos;
        sample.size = packet->size;
        sample.pts = packet->pts - lane.startTs;
        sample.dts = packet->dts - lane.startTs;
        sample.duration = packet->duration;
        sample.key = (packet->flags & AV_PKT_FLAG_KEY) != 0 && (!lane.isVideo || keepsKeyFlag(copyStart, packet->dts));
        av_packet_unref(packet.get());
        if (sample.pos < 0 || sample.size <= 0)
            fail("源文件的样本表不完整", AVERROR_INVALIDDATA);
        if (verdict == Verdict::hold) {
            held.push_back(sample);
            continue;
        }
        if (lane.isVideo) {
            lane.track->samples.insert(lane.track->samples.end(), held.begin(), held.end());
            written += static_cast<int64_t>(held.size());
            held.clear();
        }
        lane.track->samples.push_back(sample);
        ++written;
    }
    if (video != nullptr && mayStartLater) {
        if (const auto later = laterFirstFrame(lanes[video->index], INT64_MAX))
            throw StartsLater{media::toSeconds(*later, input, video)};
    }
    if (written == 0 || (video != nullptr && !lanes[video->index].shown))
        fail("所选范围内没有可复制的画面", AVERROR_INVALIDDATA);
    if (endOfFile)
        requireWholeRange(input, lanes, request.end);
    // The source's edit list may end its picture before the range does.
    plan.pictureEndTicks = shownUntil(leadLane) - leadLane.startTs;
    return plan;
}

} // namespace
