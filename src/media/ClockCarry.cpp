#include "media/ClockCarry.h"

#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MovieScans.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

// The file behind a context from openInput, as long as it stays unchanged.
using FileIdentity = InputFileIdentity;

struct Known {
    bool restarts = false;
    std::vector<CarriedKeyframe> keyframes;
};

std::mutex knownMutex;
std::map<FileIdentity, Known>& knownFiles()
{
    static std::map<FileIdentity, Known> files;
    return files;
}

// What a scan of the whole file found; scans it when nothing is known yet.
Known knownClock(const AVFormatContext* context)
{
    if (const std::optional<FileIdentity> identity = inputFileIdentity(context)) {
        const std::lock_guard<std::mutex> lock(knownMutex);
        const auto found = knownFiles().find(*identity);
        if (found != knownFiles().end())
            return found->second;
    }
    OpenResult scanned = reopenInput(context);
    if (!scanned || !prepareStreams(scanned.context.get()))
        return {};
    const SystemStreamScan scan = scanSystemStream(scanned.context.get());
    Known known{scan.restarts > 0, keyframesOf(scanned.context.get(), scan)};
    // A scan cut short (a cancel interrupts its reads) cannot tell that none follows.
    if (scan.complete)
        rememberClockRestarts(context, known.restarts, known.keyframes);
    return known;
}

} // namespace

ClockCarry::ClockCarry(const AVFormatContext* context) : lanes_(context->nb_streams) {}

size_t ClockCarry::partOf(const Lane& lane, int64_t ownDts, const AVStream* stream)
{
    const size_t latest = shifts_.size() - 1;
    if (lane.previousOwnDts == AV_NOPTS_VALUE)
        return latest; // a stream's first packet joins the part under way
    if (ownDts > lane.previousOwnDts) {
        if (lane.part == latest || reaches_[lane.part] == AV_NOPTS_VALUE)
            return latest;
        // Read after the next part began, yet no later on its own part's
        // clock than where that part had got to (give or take a frame of its
        // own): a frame held back by a parser. Anything later belongs to the
        // part under way: a stream that fell silent for a while, or one that
        // ran on while another's clock stepped back.
        const int64_t reach = av_rescale_q_rnd(reaches_[lane.part], AV_TIME_BASE_Q, stream->time_base, AV_ROUND_UP)
            + std::max<int64_t>(1, lane.previousDuration);
        return ownDts <= reach ? lane.part : latest;
    }
    // Its own clock fell back: into the part another stream has opened
    // already, or else into a new one.
    if (lane.part < latest)
        return latest;
    int64_t reach = AV_NOPTS_VALUE;
    for (const Lane& other : lanes_) {
        if (other.part == latest && other.ownEnd != AV_NOPTS_VALUE)
            reach = reach == AV_NOPTS_VALUE ? other.ownEnd : std::max(reach, other.ownEnd);
    }
    reaches_.push_back(reach);
    shifts_.push_back(shifts_.back());
    return latest + 1;
}

bool ClockCarry::apply(AVPacket* packet, const AVStream* stream)
{
    if (stream->index < 0 || static_cast<size_t>(stream->index) >= lanes_.size())
        return true;
    Lane& lane = lanes_[static_cast<size_t>(stream->index)];
    if (packet->dts == AV_NOPTS_VALUE)
        packet->dts = packet->pts;
    if (packet->dts == AV_NOPTS_VALUE) {
        // A parser can leave a split frame without times: it follows its predecessor.
        if (lane.previousDts == AV_NOPTS_VALUE)
            return false;
        const int64_t step = std::max<int64_t>(1, lane.previousDuration);
        packet->dts = lane.previousDts + step;
        packet->pts = packet->dts;
        lane.previousOwnDts += step;
        lane.ownEnd = av_rescale_q(lane.previousOwnDts + std::max<int64_t>(1, packet->duration), stream->time_base, AV_TIME_BASE_Q);
    } else {
        if (packet->pts == AV_NOPTS_VALUE)
            packet->pts = packet->dts;
        const int64_t ownDts = packet->dts;
        const size_t parts = shifts_.size();
        const size_t part = partOf(lane, ownDts, stream);
        const bool opensPart = shifts_.size() > parts;
        if (shifts_[part] != 0) {
            const int64_t ticks = av_rescale_q(shifts_[part], AV_TIME_BASE_Q, stream->time_base);
            packet->dts += ticks;
            packet->pts += ticks;
        }
        if (lane.previousDts != AV_NOPTS_VALUE && packet->dts <= lane.previousDts) {
            // A new part starts where the latest stream of the old one ended,
            // and all streams move by the same step: their sync within each
            // part stays. A stream that joins a part another one opened moves
            // it on only as far as its own decode times need.
            int64_t resume = lane.previousDts + std::max<int64_t>(1, lane.previousDuration);
            for (const Lane& other : lanes_) {
                if (opensPart && other.end != AV_NOPTS_VALUE)
                    resume = std::max(resume, av_rescale_q_rnd(other.end, AV_TIME_BASE_Q, stream->time_base, AV_ROUND_UP));
            }
            const int64_t step = resume - packet->dts;
            packet->dts += step;
            packet->pts += step;
            shifts_[part] += av_rescale_q(step, stream->time_base, AV_TIME_BASE_Q);
        }
        lane.part = part;
        lane.previousOwnDts = ownDts;
        lane.ownEnd = av_rescale_q(ownDts + std::max<int64_t>(1, packet->duration), stream->time_base, AV_TIME_BASE_Q);
    }
    lane.previousDts = packet->dts;
    lane.previousDuration = packet->duration;
    const int64_t end = av_rescale_q(packet->dts + std::max<int64_t>(1, packet->duration), stream->time_base, AV_TIME_BASE_Q);
    lane.end = lane.end == AV_NOPTS_VALUE ? end : std::max(lane.end, end);
    return true;
}

bool isCarriedStream(const AVFormatContext* context, const AVStream* stream)
{
    const AVCodecParameters* p = stream->codecpar;
    if (p->codec_id == AV_CODEC_ID_NONE)
        return false;
    if (p->codec_type == AVMEDIA_TYPE_AUDIO)
        return p->sample_rate > 0 && p->ch_layout.nb_channels > 0;
    return stream == firstVideoStream(const_cast<AVFormatContext*>(context)) && p->width > 0 && p->height > 0;
}

void rememberClockRestarts(const AVFormatContext* context, bool restarts, std::vector<CarriedKeyframe> keyframes)
{
    const std::optional<FileIdentity> identity = inputFileIdentity(context);
    if (!identity)
        return;
    if (!restarts)
        keyframes.clear();
    const std::lock_guard<std::mutex> lock(knownMutex);
    knownFiles()[*identity] = Known{restarts, std::move(keyframes)};
}

std::optional<bool> knownClockRestarts(const AVFormatContext* context)
{
    if (!isMpegSystemStream(context))
        return false;
    const std::optional<FileIdentity> identity = inputFileIdentity(context);
    if (!identity)
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(knownMutex);
    const auto found = knownFiles().find(*identity);
    if (found == knownFiles().end())
        return std::nullopt;
    return found->second.restarts;
}

bool clockRestarts(const AVFormatContext* context)
{
    return isMpegSystemStream(context) && knownClock(context).restarts;
}

std::vector<CarriedKeyframe> carriedKeyframes(const AVFormatContext* context)
{
    if (!isMpegSystemStream(context))
        return {};
    return knownClock(context).keyframes;
}

std::vector<CarriedKeyframe> keyframesOf(const AVFormatContext* context, const SystemStreamScan& scan)
{
    std::vector<CarriedKeyframe> keyframes;
    const AVStream* video = firstVideoStream(const_cast<AVFormatContext*>(context));
    const auto found = video != nullptr ? scan.streams.find(video->index) : scan.streams.end();
    if (found == scan.streams.end())
        return keyframes;
    for (const SystemStreamScan::Keyframe& key : found->second.keyframes)
        keyframes.push_back({key.pos, key.timestamp, key.shift});
    return keyframes;
}

int rewindInput(AVFormatContext* context)
{
    if (av_seek_frame(context, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return 0;
    if (context->pb == nullptr)
        return AVERROR(EIO);
    const int64_t rc = avio_seek(context->pb, 0, SEEK_SET);
    if (rc < 0)
        return static_cast<int>(rc);
    avformat_flush(context);
    return 0;
}

} // namespace media
