#include "media/MovieScans.h"

#include "media/ClockCarry.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaStreams.h"
#include "media/MediaTime.h"
#include "media/TransportPackets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace media {

namespace {

uint32_t bigEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

int64_t presentationTime(const AVPacket* packet)
{
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

} // namespace

bool isFragmentedMovie(const AVFormatContext* context)
{
    const int64_t size = inputFileSize(context);
    if (size < 0)
        return true; // cannot look: assume the worst
    int64_t offset = 0;
    // Top-level boxes only: a plain movie has a handful, a fragmented one shows
    // its first 'moof' right after the header.
    for (int boxes = 0; boxes < 4096 && offset + 8 <= size; ++boxes) {
        unsigned char header[16];
        if (!readInputBytes(context, offset, header, 8))
            return true;
        uint64_t boxSize = bigEndian32(header);
        if (std::memcmp(header + 4, "moof", 4) == 0 || std::memcmp(header + 4, "mfra", 4) == 0)
            return true;
        if (boxSize == 1) {
            if (!readInputBytes(context, offset + 8, header + 8, 8))
                return true;
            boxSize = uint64_t(bigEndian32(header + 8)) << 32 | bigEndian32(header + 12);
        } else if (boxSize == 0) {
            return false; // the last box runs to the end of the file
        }
        if (boxSize < 8)
            return true; // malformed: do not trust anything clever
        offset += static_cast<int64_t>(boxSize);
    }
    return offset < size; // gave up counting: treat as fragmented
}

void prepareIndexWalk(AVFormatContext* context, const AVStream* track)
{
    // The index names every keyframe, but its times are decode times; with
    // B-frames the presentation time differs, and only the demuxer knows it.
    // It must step through every sample to keep its composition offsets in
    // step: skipping non-keyframes with AVDISCARD_NONKEY makes FFmpeg 5.1's mov
    // demuxer apply them to the wrong samples. Without a parser nothing looks
    // at a payload, and the key flags stay the file's own sync-sample marks.
    context->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    discardAllBut(context, track);
    // After the header every further read of an unfragmented movie is sample
    // data; fragments interleave headers that must really be read.
    setPayloadSkipping(context, !isFragmentedMovie(context));
}

namespace {

// Reads a whole system stream through `read` (an AVERROR when it stops) into a scan.
template <typename Read>
SystemStreamScan collectScan(AVFormatContext* context, const std::vector<bool>& carried,
    const std::vector<bool>& video, Read read)
{
    SystemStreamScan scan;
    for (size_t i = 0; i < video.size(); ++i) {
        if (video[i])
            scan.streams[static_cast<int>(i)];
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return scan;
    // The export reads the same streams through the same clock, so that the
    // times found here are the export's.
    ClockCarry clock(context);
    // Packets come with their key flags and timestamps from the demuxer and
    // its parser (or a reader that gives the same); nothing is decoded.
    int rc = 0;
    while ((rc = read(packet.get())) >= 0) {
        const bool timed = packet->dts != AV_NOPTS_VALUE;
        const int64_t ownTime = presentationTime(packet.get());
        const bool shown = ownTime != AV_NOPTS_VALUE;
        const auto index = static_cast<size_t>(packet->stream_index);
        if (index < carried.size() && carried[index])
            clock.apply(packet.get(), context->streams[index]);
        const auto found = scan.streams.find(packet->stream_index);
        if (found != scan.streams.end()) {
            SystemStreamScan::Stream& stream = found->second;
            const int64_t ordinal = stream.packets++;
            stream.bytes += packet->size;
            if (timed) {
                if (stream.lastDts != AV_NOPTS_VALUE && packet->dts > stream.lastDts) {
                    const int64_t step = packet->dts - stream.lastDts;
                    if (stream.minDtsStep == 0 || step < stream.minDtsStep)
                        stream.minDtsStep = step;
                }
                if (stream.firstDts == AV_NOPTS_VALUE)
                    stream.firstDts = packet->dts;
                stream.lastDts = packet->dts;
            }
            const int64_t pts = presentationTime(packet.get());
            if (shown) {
                const int64_t end = pts + std::max<int64_t>(packet->duration, 0);
                if (stream.endTimestamp == AV_NOPTS_VALUE || end > stream.endTimestamp)
                    stream.endTimestamp = end;
                if (packet->flags & AV_PKT_FLAG_KEY)
                    stream.keyframes.push_back({ordinal, pts, packet->pos, pts - ownTime});
                stream.pictures.push_back(pts);
            }
        }
        av_packet_unref(packet.get());
    }
    scan.restarts = clock.restarts();
    scan.complete = rc == AVERROR_EOF;
    scan.error = rc;
    return scan;
}

} // namespace

SystemStreamScan scanSystemStream(AVFormatContext* context)
{
    std::vector<bool> carried(context->nb_streams, false);
    std::vector<bool> video(context->nb_streams, false);
    std::vector<AVStream*> read;
    AVStream* firstVideo = nullptr;
    int videoStreams = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        video[i] = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
        carried[i] = isCarriedStream(context, stream);
        stream->discard = video[i] || carried[i] ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        if (video[i]) {
            ++videoStreams;
            if (firstVideo == nullptr)
                firstVideo = stream;
        }
        if (video[i] || carried[i])
            read.push_back(stream);
    }
    // A camera's transport stream is read without the codec parsers, which
    // would cost most of the scan, through a context of its own from the
    // first byte: the same packets in the same order. A file that breaks what
    // that assumes is scanned again with the parsers.
    if (videoStreams == 1 && carried[static_cast<size_t>(firstVideo->index)] && context->iformat != nullptr
        && std::strcmp(context->iformat->name, "mpegts") == 0) {
        std::stable_partition(read.begin(), read.end(), [firstVideo](const AVStream* s) { return s == firstVideo; });
        OpenResult direct = TransportPackets::suits(read, firstVideo) ? reopenInput(context) : OpenResult{};
        if (direct) {
            TransportPackets reader(
                direct.context.get(), context, read, firstVideo, TransportPackets::Pictures::asParsed);
            if (reader.startAt(0)) {
                SystemStreamScan scan = collectScan(context, carried, video, [&reader](AVPacket* p) { return reader.read(p); });
                scan.readWithoutParsers = true;
                if (scan.error != kParsersNeeded)
                    return scan;
            }
        }
    }
    return collectScan(context, carried, video, [context](AVPacket* p) { return av_read_frame(context, p); });
}

const TrackWalk& MovieTrack::walk(int64_t sampleLimit) const
{
    const auto key = std::make_pair(streamIndex_, sampleLimit);
    auto known = asset_->walks_.find(key);
    if (known == asset_->walks_.end())
        known = asset_->walks_.emplace(key, scanSamples(sampleLimit)).first;
    return known->second;
}

std::vector<double> MovieTrack::keyframeTimes(int64_t sampleLimit) const
{
    return walk(sampleLimit).keyframeTimes;
}

double MovieTrack::shownEnd(int64_t sampleLimit) const
{
    return walk(sampleLimit).shownEnd;
}

const std::vector<int64_t>& MovieTrack::pictureTicks(int64_t sampleLimit) const
{
    return walk(sampleLimit).pictureTicks;
}

namespace {

// The pictures from the first keyframe on (the earliest picture when no
// packet is marked as one), from movie time 0, ascending, each once.
std::vector<int64_t> decodablePictures(std::vector<int64_t> pictures, int64_t firstKeyframe, int64_t origin)
{
    std::erase_if(pictures, [firstKeyframe](int64_t pts) {
        return pts == AV_NOPTS_VALUE || (firstKeyframe != AV_NOPTS_VALUE && pts < firstKeyframe);
    });
    std::sort(pictures.begin(), pictures.end());
    pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
    for (int64_t& pts : pictures)
        pts -= origin;
    return pictures;
}

} // namespace

TrackWalk MovieTrack::scanSamples(int64_t sampleLimit) const
{
    TrackWalk walk;
    std::vector<double>& times = walk.keyframeTimes;
    if (asset_->isSystemStream()) {
        const auto& streams = asset_->systemScan().streams;
        const auto found = streams.find(streamIndex_);
        if (found == streams.end())
            return walk;
        const SystemStreamScan::Stream& scanned = found->second;
        for (const SystemStreamScan::Keyframe& key : scanned.keyframes) {
            if (key.ordinal >= sampleLimit)
                break;
            times.push_back(toSeconds(key.timestamp, asset_->context(), stream()));
        }
        std::sort(times.begin(), times.end());
        const auto seen = static_cast<size_t>(std::min<int64_t>(sampleLimit, static_cast<int64_t>(scanned.pictures.size())));
        walk.pictureTicks = decodablePictures(
            std::vector<int64_t>(scanned.pictures.begin(), scanned.pictures.begin() + static_cast<ptrdiff_t>(seen)),
            scanned.keyframes.empty() ? AV_NOPTS_VALUE : scanned.keyframes.front().timestamp,
            originTimestamp(asset_->context(), stream()));
        return walk;
    }

    // MP4/MOV: a context of our own, so that this walk does not disturb the asset's.
    OpenResult input = openInput(asset_->path());
    if (!input || static_cast<int>(input.context->nb_streams) <= streamIndex_)
        return walk;
    AVFormatContext* context = input.context.get();
    AVStream* track = context->streams[streamIndex_];
    prepareIndexWalk(context, track);

    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return walk;
    int64_t visited = 0;
    // A sample lasts until the next one in decode order begins (the table
    // of sample durations says no more); the last, as long as the one before
    // it. The demuxer tells no length itself where composition offsets are.
    int64_t end = AV_NOPTS_VALUE;
    int64_t step = 0;
    struct Sample {
        int64_t pts = AV_NOPTS_VALUE;
        int64_t dts = AV_NOPTS_VALUE;
        bool hidden = true;
    } previous;
    auto reach = [&end](const Sample& sample, int64_t length) {
        if (!sample.hidden && sample.pts != AV_NOPTS_VALUE && (end == AV_NOPTS_VALUE || sample.pts + length > end))
            end = sample.pts + length;
    };
    bool everyTimeKnown = true;
    int64_t firstKeyframe = AV_NOPTS_VALUE;
    std::vector<int64_t> shown;
    int rc = 0;
    while (visited < sampleLimit && (rc = av_read_frame(context, packet.get())) >= 0) {
        if (packet->stream_index == streamIndex_) {
            ++visited;
            const int64_t pts = presentationTime(packet.get());
            if ((packet->flags & AV_PKT_FLAG_KEY) && pts != AV_NOPTS_VALUE) {
                times.push_back(toSeconds(pts, context, track));
                if (firstKeyframe == AV_NOPTS_VALUE)
                    firstKeyframe = pts;
            }
            // The demuxer marks the samples the edit list hides.
            const Sample sample{pts, packet->dts, (packet->flags & AV_PKT_FLAG_DISCARD) != 0};
            if (!sample.hidden)
                shown.push_back(pts);
            everyTimeKnown = everyTimeKnown && sample.dts != AV_NOPTS_VALUE;
            if (everyTimeKnown && previous.dts != AV_NOPTS_VALUE) {
                step = sample.dts - previous.dts;
                reach(previous, step);
            }
            previous = sample;
        }
        av_packet_unref(packet.get());
    }
    reach(previous, step);
    if (rc == AVERROR_EOF && everyTimeKnown && step > 0 && end != AV_NOPTS_VALUE)
        walk.shownEnd = toSeconds(end, context, track);
    std::sort(times.begin(), times.end());
    walk.pictureTicks = decodablePictures(std::move(shown), firstKeyframe, originTimestamp(context, track));
    return walk;
}

std::vector<SampleTime> MovieTrack::readSampleTimes() const
{
    std::vector<SampleTime> samples;
    // A context of our own, so that this read does not disturb the asset's.
    MovieAsset::Opened reopened = MovieAsset::open(asset_->path());
    if (!reopened || static_cast<int>(reopened.asset->context()->nb_streams) <= streamIndex_)
        return samples;
    AVFormatContext* context = reopened.asset->context();
    const AVStream* track = context->streams[streamIndex_];
    discardAllBut(context, track);
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return samples;
    while (av_read_frame(context, packet.get()) >= 0) {
        // Samples before an edit list's start are decoded but never shown.
        if (packet->stream_index == streamIndex_ && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
            const int64_t pts = presentationTime(packet.get());
            samples.push_back({pts != AV_NOPTS_VALUE ? toSeconds(pts, context, track)
                                                     : std::numeric_limits<double>::quiet_NaN(),
                               (packet->flags & AV_PKT_FLAG_KEY) != 0});
        }
        av_packet_unref(packet.get());
    }
    return samples;
}

} // namespace media
