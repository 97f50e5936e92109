/*
 * Walks a reopened source packet by packet and notes the position, size and times of the samples a
 * range keeps, without copying their data. planSamples passes planFrom to fromTheFirstPicture as a
 * callback, and each call builds its own context, lanes and plan. Inside it the lanes are set up
 * first, then the video's copy start is found, then the input is positioned, and RangeAdmission
 * judges the packets of the requested streams until the lanes are done or the file ends. The lanes
 * write straight into the plan's tracks.
 */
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
    // Points into SamplePlan::tracks, which must not be resized once the lanes are set up; stays
    // null for streams outside the request.
    PlannedTrack* track = nullptr;
};

[[noreturn]] void fail(const std::string& detail, int averror)
{
    // withUnderlyingError returns a reference to the temporary, and throw copies the error from it
    // before that temporary ends.
    throw TarnellError::exportFailed(detail).withUnderlyingError(averror);
}

[[noreturn]] void failReading(int averror)
{
    fail(std::string("读取源文件时出错（") + causeText(averror) + "）", averror);
}

SamplePlan planFrom(const PacketCopyRequest& request, const TrimSession& session, bool mayStartLater);

} // namespace

SamplePlan planSamples(const PacketCopyRequest& request, const TrimSession& session)
{
    return fromTheFirstPicture(request.start, [&](double start, bool mayStartLater) {
        // Changing a copy leaves the caller's request intact, and plan.start ends up holding the
        // start tried here.
        PacketCopyRequest from = request;
        from.start = start;
        return planFrom(from, session, mayStartLater);
    });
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
        // The plan keeps the request's own stream, since those of the reopened context go away
        // with `opened` on return.
        plan.tracks[i].stream = request.streams[i];
        lane.track = &plan.tracks[i];
        startLane(lane, input, stream, request.streams[i] == request.video, request.start, request.end);
        if (lane.isVideo)
            video = stream;
    }
    // A lane without an input was not requested. Discarding its stream spares the loop those
    // packets, and the same test below drops any that still arrive.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = lanes[i].input != nullptr ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    AVStream* lead = video != nullptr ? video : input->streams[request.streams.front()->index];
    const Lane& leadLane = lanes[lead->index];
    // With a time base of 1/600, a start of 1200 and an end of 4200 give 3000 ticks, or five
    // seconds.
    plan.endTicks = leadLane.endTs - leadLane.startTs;
    plan.endBase = lead->time_base;
    int64_t seekTimestamp = leadLane.startTs;
    RangeAdmission admission(input, mayStartLater);
    if (video != nullptr) {
        int error = 0;
        const auto found = findCopyStart(input, video, leadLane.startTs, &error);
        admission.startVideo(lanes[video->index], requireCopyStart(found, error, session));
        seekTimestamp = admission.copyStart().keyframe.seekTimestamp;
    }
    // From here on only the index is walked: the sample data stays on the disk.
    media::setPayloadSkipping(input, true);
    if (const int rc = seekToRangeStart(input, lead, seekTimestamp, admission.keyframeDts(), lanes); rc < 0)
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
        const Verdict verdict = admission.admit(lane, packet.get());
        if (verdict == Verdict::skip) {
            av_packet_unref(packet.get());
            if (allLanesDone(lanes))
                break;
            continue;
        }
        PlannedSample sample;
        sample.pos = packet->pos;
        sample.size = packet->size;
        sample.pts = packet->pts;
        sample.dts = packet->dts;
        sample.duration = packet->duration;
        sample.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        // The fields are copied out by now, so the packet can be released ahead of the throw and
        // the continue below.
        av_packet_unref(packet.get());
        if (sample.pos < 0 || sample.size <= 0)
            fail("源文件的样本表不完整", AVERROR_INVALIDDATA);
        // Held samples wait for a later video sample that is kept and then go in before it, in
        // decode order. Two held and one kept add three to `written`; samples still held when the
        // loop ends enter no track.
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
    // endOfFile tells whether reading stopped at the end of the source or because the lanes were
    // done.
    admission.finish(lanes, video != nullptr ? &lanes[video->index] : nullptr, written, endOfFile, request.end);
    // The source's edit list may end its picture before the range does.
    plan.pictureEndTicks = shownUntil(leadLane) - leadLane.startTs;
    return plan;
}

} // namespace
