#include "engine/SamplePlan.h"

#include "engine/CauseText.h"
#include "engine/TarnellError.h"
#include "engine/TrimSession.h"
#include "media/KeyframeSeek.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaTime.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// What the packet copy decides for one stream; the rules are the copy's own,
// so that both writers keep the same samples.
struct Lane {
    PlannedTrack* track = nullptr;
    const AVStream* input = nullptr;
    bool isVideo = false;
    int64_t startTs = 0;
    int64_t endTs = 0;
    int64_t lastDts = AV_NOPTS_VALUE;
    int64_t frameDuration = 0;
    int64_t copiedEnd = AV_NOPTS_VALUE;
    bool started = false;
    bool shown = false;
    bool done = false;
};

enum class Verdict { write, hold, skip };

Verdict judge(Lane& lane, const AVPacket* packet, int64_t keyframeDts)
{
    const int64_t dts = packet->dts;
    const int64_t pts = packet->pts;
    if (lane.isVideo) {
        if (dts < keyframeDts)
            return Verdict::skip;
        if (!lane.started && (packet->flags & AV_PKT_FLAG_KEY) == 0)
            return Verdict::skip;
        if (dts >= lane.endTs) {
            lane.done = true;
            return Verdict::skip;
        }
        if (pts >= lane.endTs)
            return Verdict::hold;
        return Verdict::write;
    }
    const bool soundsBeforeStart = packet->duration > 0 ? pts + packet->duration <= lane.startTs : pts < lane.startTs;
    if (!lane.started && soundsBeforeStart)
        return Verdict::skip;
    if (pts >= lane.endTs) {
        lane.done = true;
        return Verdict::skip;
    }
    return Verdict::write;
}

int64_t nominalFrame(const AVStream* stream)
{
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 1;
    return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), stream->time_base));
}

[[noreturn]] void fail(const std::string& detail, int averror)
{
    throw TarnellError::exportFailed(detail).withUnderlyingError(averror);
}

[[noreturn]] void failReading(int averror)
{
    fail(std::string("读取源文件时出错（") + causeText(averror) + "）", averror);
}

} // namespace

SamplePlan planSamples(const PacketCopyRequest& request, const TrimSession& session)
{
    media::OpenResult opened = media::reopenInput(request.input);
    if (!opened)
        failReading(opened.error);
    AVFormatContext* input = opened.context.get();
    input->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;

    SamplePlan plan;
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
        lane.input = stream;
        lane.isVideo = request.streams[i] == request.video;
        lane.startTs = media::toStreamTime(request.start, input, stream);
        lane.endTs = media::toStreamTime(request.end, input, stream);
        if (lane.isVideo) {
            lane.frameDuration = nominalFrame(stream);
            video = stream;
        }
    }
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = lanes[i].input != nullptr ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    AVStream* lead = video != nullptr ? video : input->streams[request.streams.front()->index];
    const Lane& leadLane = lanes[lead->index];
    plan.endTicks = leadLane.endTs - leadLane.startTs;
    plan.endBase = lead->time_base;
    int64_t seekTimestamp = leadLane.startTs;
    int64_t keyframeDts = INT64_MIN;
    if (video != nullptr) {
        int error = 0;
        const auto keyframe = media::findKeyframeAtOrBefore(input, video, leadLane.startTs, &error);
        if (session.isCancelled())
            throw TarnellError::cancelled();
        if (!keyframe) {
            if (error < 0)
                failReading(error);
            fail("找不到起点之前的关键帧", AVERROR_INVALIDDATA);
        }
        seekTimestamp = keyframe->seekTimestamp;
        keyframeDts = keyframe->dts;
    }
    // From here on only the index is walked: the sample data stays on the disk.
    media::setPayloadSkipping(input, true);
    if (const int rc = media::seekBackward(input, lead, seekTimestamp); rc < 0)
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
        if (packet->dts == AV_NOPTS_VALUE)
            packet->dts = packet->pts;
        if (packet->dts == AV_NOPTS_VALUE) {
            if (lane.lastDts == AV_NOPTS_VALUE) {
                av_packet_unref(packet.get());
                continue;
            }
            packet->dts = lane.lastDts + std::max<int64_t>(1, packet->duration);
        }
        if (packet->pts == AV_NOPTS_VALUE)
            packet->pts = packet->dts;
        if (lane.isVideo && packet->duration <= 0)
            packet->duration = lane.frameDuration;

        const Verdict verdict = judge(lane, packet.get(), keyframeDts);
        if (verdict == Verdict::skip) {
            av_packet_unref(packet.get());
            bool allDone = true;
            for (const Lane& each : lanes)
                allDone = allDone && (each.input == nullptr || each.done);
            if (allDone)
                break;
            continue;
        }
        lane.started = true;
        lane.lastDts = packet->dts;
        if (verdict == Verdict::write) {
            const int64_t end = packet->pts + std::max<int64_t>(1, packet->duration);
            if (end > lane.startTs)
                lane.shown = true;
            if (lane.copiedEnd == AV_NOPTS_VALUE || end > lane.copiedEnd)
                lane.copiedEnd = end;
        }
        PlannedSample sample;
        sample.pos = packet->pos;
        sample.size = packet->size;
        sample.pts = packet->pts - lane.startTs;
        sample.dts = packet->dts - lane.startTs;
        sample.duration = packet->duration;
        sample.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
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
    if (written == 0 || (video != nullptr && !lanes[video->index].shown))
        fail("所选范围内没有可复制的画面", AVERROR_INVALIDDATA);
    if (endOfFile) {
        double reached = -1;
        double tolerance = 0.001;
        for (const Lane& lane : lanes) {
            if (lane.input == nullptr)
                continue;
            if (lane.isVideo)
                tolerance += lane.frameDuration * av_q2d(lane.input->time_base);
            if (lane.copiedEnd != AV_NOPTS_VALUE)
                reached = std::max(reached, media::toSeconds(lane.copiedEnd, input, lane.input));
        }
        if (reached + tolerance < request.end) {
            char text[160];
            std::snprintf(text, sizeof text, "%s：只读到 %.2f 秒，所选范围到 %.2f 秒", kSourceEndedEarly,
                std::max(0.0, reached), request.end);
            fail(text, AVERROR_EOF);
        }
    }
    return plan;
}
