#include "engine/PacketCopy.h"

#include "engine/CauseText.h"
#include "engine/CopyStart.h"
#include "engine/EditListEnd.h"
#include "engine/FileBytes.h"
#include "engine/MovieTimescale.h"
#include "engine/RangeRules.h"
#include "engine/TarnellError.h"
#include "engine/TimecodeTrack.h"
#include "engine/TrackChoice.h"
#include "engine/TrimSession.h"
#include "media/ClockCarry.h"
#include "media/KeyframeSeek.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/MediaOutput.h"
#include "media/MediaStreams.h"
#include "media/MuxerThread.h"
#include "media/MediaTime.h"
#include "media/DecoderConfig.h"
#include "media/TransportPackets.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

namespace {

// One copied stream.
struct Lane : RangeLane {
    AVStream* output = nullptr;
    int64_t lastOutputDts = AV_NOPTS_VALUE; // sound: in the output's time base
};

// Thrown when a transport stream breaks what reading it without the parsers
// assumes: the copy starts again from nothing on the parser path.
struct ParsersNeeded {
    std::string why;
};

[[noreturn]] void fail(const std::string& detail, int averror)
{
    throw TarnellError::exportFailed(detail).withUnderlyingError(averror);
}

// What was being done, and why it failed, in the program's own words.
[[noreturn]] void failWith(const char* doing, int averror)
{
    fail(std::string(doing) + "（" + causeText(averror) + "）", averror);
}

constexpr const char* kReading = "读取源文件时出错";
constexpr const char* kWriting = "写入导出文件时出错";

[[noreturn]] void failOutOfMemory()
{
    fail(causeText(ENOMEM), AVERROR(ENOMEM));
}

void copyStreamProperties(const AVStream* from, AVStream* to, const AVOutputFormat* format)
{
    if (avcodec_parameters_copy(to->codecpar, from->codecpar) < 0)
        failOutOfMemory();
    to->codecpar->codec_tag = media::outputCodecTag(format, from->codecpar);
    // A data track's sample entry names what it holds; the muxer knows it by that alone.
    if (from->codecpar->codec_type == AVMEDIA_TYPE_DATA)
        to->codecpar->codec_tag = from->codecpar->codec_tag;
    // Without decoding, an MP4's compressed audio has no frame size; QuickTime
    // writes it into the sound description. The index spacing gives it.
    AVCodecParameters* audio = to->codecpar;
    if (audio->codec_type == AVMEDIA_TYPE_AUDIO && audio->frame_size <= 0 && audio->sample_rate > 0
        && avformat_index_get_entries_count(from) >= 2) {
        const AVIndexEntry* first = avformat_index_get_entry(const_cast<AVStream*>(from), 0);
        const AVIndexEntry* second = avformat_index_get_entry(const_cast<AVStream*>(from), 1);
        // A first sample stretched over a gap (placeAsPlayed) tells no packet's length.
        if (const AVIndexEntry* third = avformat_index_get_entry(const_cast<AVStream*>(from), 2);
            third != nullptr && second->timestamp - first->timestamp > third->timestamp - second->timestamp
            && hasFixedPacketLength(audio->codec_id)) {
            first = second;
            second = third;
        }
        const int64_t samples = av_rescale_q(second->timestamp - first->timestamp, from->time_base, AVRational{1, audio->sample_rate});
        if (samples > 0 && samples <= 65536)
            audio->frame_size = static_cast<int>(samples);
    }
    to->time_base = from->time_base;
    to->disposition = from->disposition;
    if (const AVDictionaryEntry* language = av_dict_get(from->metadata, "language", nullptr, 0))
        av_dict_set(&to->metadata, "language", language->value, 0);
    // Rotation (the display matrix) and similar facts travel with the stream.
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData& side = from->side_data[i];
        uint8_t* data = av_stream_new_side_data(to, side.type, side.size);
        if (data == nullptr)
            failOutOfMemory();
        std::memcpy(data, side.data, side.size);
    }
}

// The movie header carries the time of the export, as a freshly written movie
// does; the export runner stamps the capture date over it when asked to.
void setContainerMetadata(const AVFormatContext* input, AVFormatContext* output)
{
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(input->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (std::string(entry->key) != "creation_time")
            av_dict_set(&output->metadata, entry->key, entry->value, 0);
    }
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc {};
    gmtime_r(&now, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
    av_dict_set(&output->metadata, "creation_time", text, 0);
}

// The muxer writes a timecode track of its own for a video that carries the
// timecode of its first frame, at the rate the video names (its
// avg_frame_rate, given the timecode's own rate here): the source's timecode
// at the range's start. False when the source's track cannot tell it.
bool giveTimecode(const PacketCopyRequest& request, const std::vector<Lane>& lanes)
{
    if (request.video == nullptr || lanes[request.video->index].output == nullptr)
        return false;
    const std::optional<TimecodeStart> timecode = timecodeAt(request.input, request.timecode, request.start);
    if (!timecode)
        return false;
    AVStream* video = lanes[request.video->index].output;
    av_dict_set(&video->metadata, "timecode", timecode->text.c_str(), 0);
    video->avg_frame_rate = timecode->rate;
    // The reel's name, which the muxer writes into the timecode's description (QuickTime only).
    if (const AVDictionaryEntry* reel = av_dict_get(request.timecode->metadata, "reel_name", nullptr, 0))
        av_dict_set(&video->metadata, "reel_name", reel->value, 0);
    return true;
}

// Frames shown after the end stay in the file when frames within the range
// refer to them; the edit lists end at the range's end so that none of them shows.
void endPresentation(const PacketCopyRequest& request, const Lane& lead)
{
    const AVRational base = lead.input->time_base;
    const int64_t ticks = lead.endTs - lead.startTs;
    if (ticks <= 0 || base.num <= 0 || base.den <= 0 || ticks > INT64_MAX / base.num)
        return; // an end past any movie: nothing shows after it
    const int64_t pictureTicks = std::clamp<int64_t>(shownUntil(lead) - lead.startTs, 0, ticks);
    // The output may have no name yet: reopened through its descriptor.
    FileBytes file("/proc/self/fd/" + std::to_string(request.outputDescriptor), O_RDWR);
    if (!file.isOpen()
        || !limitPresentation(file, file, TickSpan{ticks * base.num, base.den}, TickSpan{pictureTicks * base.num, base.den}))
        fail("无法写入影片的剪辑表", AVERROR(EIO));
}

// The muxer gives each track its time scale as it starts (the stream's time
// base then counts in it); the movie's own time scale is chosen from them,
// so that a track's empty edit holds its late start exactly.
void writeHeader(AVFormatContext* output)
{
    if (const int rc = avformat_init_output(output, nullptr); rc < 0)
        failWith(kWriting, rc);
    std::vector<uint32_t> scales;
    for (unsigned i = 0; i < output->nb_streams; ++i) {
        const AVRational base = output->streams[i]->time_base;
        scales.push_back(base.num == 1 && base.den > 0 ? static_cast<uint32_t>(base.den) : 0);
    }
    if (const int rc = av_opt_set_int(output->priv_data, "movie_timescale", movieTimescale(scales), 0); rc < 0)
        failWith(kWriting, rc);
    if (const int rc = avformat_write_header(output, nullptr); rc < 0)
        failWith(kWriting, rc);
}

// Whether the source is a transport stream of the kind that can be read
// without the codec parsers (TransportPackets.h).
bool mayReadWithoutParsers(const PacketCopyRequest& request)
{
    return request.input->iformat != nullptr
        && std::strcmp(request.input->iformat->name, "mpegts") == 0
        && media::TransportPackets::suits(request.streams, request.video);
}

// One attempt at the copy; without parsers it throws ParsersNeeded as soon
// as the file breaks an assumption.
PacketCopyResult copyRange(
    const PacketCopyRequest& request, const TrimSession& session, bool withoutParsers, bool mayStartLater)
{
    AVFormatContext* input = request.input;
    const AVIOInterruptCB interrupt = session.interruptCallback();
    media::OutputResult opened = media::openOutput(request.outputDescriptor, request.format, &interrupt);
    if (!opened)
        failWith("无法创建导出文件", opened.error);
    AVFormatContext* output = opened.context.get();

    // MP4 and QuickTime store every sample whole, with its times and key flag
    // in the index: running the codec parsers over each packet only to fill
    // in what the header already says costs a tenth of the copy. MPEG-TS
    // needs them to find frame boundaries and key frames, unless it is read
    // through a TransportPackets of its own (below).
    if (!media::isMpegSystemStream(input))
        input->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;

    // Data tracks go as sound does, where the muxer writes them. The muxer
    // keeps no cover picture: it is not among the movie's metadata it copies.
    std::vector<AVStream*> copied = request.streams;
    std::vector<std::string> leftOut = coverPictures(input);
    for (AVStream* data : request.data) {
        if (media::muxerWritesDataTrack(request.format, data->codecpar))
            copied.push_back(data);
        else
            leftOut.push_back(describeTrack(input, data));
    }
    std::vector<Lane> lanes(input->nb_streams);
    for (AVStream* stream : copied) {
        AVStream* copy = avformat_new_stream(output, nullptr);
        if (copy == nullptr)
            failOutOfMemory();
        copyStreamProperties(stream, copy, request.format);
        Lane& lane = lanes[stream->index];
        startLane(lane, input, stream, stream == request.video, request.start, request.end);
        lane.output = copy;
    }
    if (request.timecode != nullptr && !giveTimecode(request, lanes))
        leftOut.push_back(describeTrack(input, request.timecode));
    setContainerMetadata(input, output);
    media::admitStandardCodecs(output);

    // A transport stream's clock may restart or step back (recordings joined
    // end to end, a camera's clock reset): its packets run on the carried-on
    // clock, so that the output's timeline runs on. Where it restarts, a time
    // is a place only on that clock counted from the first byte of the file.
    const bool discontinuous = media::isMpegSystemStream(input);
    const bool restarts = discontinuous && media::clockRestarts(input);
    // Streams left out are read only to see whether they hold anything in the range.
    std::vector<char> watched(input->nb_streams, 0);
    for (const AVStream* stream : request.watched)
        watched[stream->index] = 1;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = lanes[i].input != nullptr || watched[i] != 0 ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    // Start at the keyframe that shows at or before the start; without video,
    // wherever the demuxer puts the first stream's start.
    AVStream* lead = request.video != nullptr ? request.video : request.streams.front();
    const Lane& leadLane = lanes[lead->index];
    RangeAdmission admission(input, mayStartLater);
    if (restarts) {
        if (request.video != nullptr) {
            int error = 0;
            const auto found = findCarriedCopyStart(input, request.streams, request.video, leadLane.startTs, &error,
                [&session] { return session.isCancelled(); });
            admission.startVideo(lanes[request.video->index], requireCopyStart(found, error, session));
        }
        if (const int rc = media::rewindInput(input); rc < 0)
            failWith(kReading, rc);
    } else {
        int64_t seekTimestamp = leadLane.startTs;
        if (request.video != nullptr) {
            int error = 0;
            const auto found = findCopyStart(input, request.video, leadLane.startTs, &error);
            admission.startVideo(lanes[request.video->index], requireCopyStart(found, error, session));
            seekTimestamp = admission.copyStart().keyframe.seekTimestamp;
        }
        if (const int rc = seekToRangeStart(input, lead, seekTimestamp, admission.keyframeDts(), lanes); rc < 0)
            failWith(kReading, rc);
    }

    // Without parsers, a context of its own reads on from where this one
    // stands now; the video goes to the muxer length-prefixed already, under
    // the configuration record the muxer would have made of the parameter sets.
    media::OpenResult direct;
    std::unique_ptr<media::TransportPackets> reader;
    if (withoutParsers) {
        const int64_t position = avio_tell(input->pb);
        direct = media::reopenInput(input);
        if (!direct || position < 0)
            throw ParsersNeeded{"cannot open a second reader"};
        reader = std::make_unique<media::TransportPackets>(direct.context.get(), input, request.streams, request.video);
        reader->watch(request.watched);
        if (!reader->startAt(position))
            throw ParsersNeeded{reader->refusal().empty() ? "cannot start the second reader" : reader->refusal()};
        if (request.video != nullptr) {
            const std::vector<uint8_t> config = media::lengthPrefixedConfig(request.format, request.video->codecpar);
            if (config.empty())
                throw ParsersNeeded{"no configuration record"};
            AVCodecParameters* parameters = lanes[request.video->index].output->codecpar;
            av_freep(&parameters->extradata);
            parameters->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (parameters->extradata == nullptr)
                failOutOfMemory();
            std::memcpy(parameters->extradata, config.data(), config.size());
            parameters->extradata_size = static_cast<int>(config.size());
        }
    }
    auto readPacket = [&](AVPacket* into) {
        if (!reader)
            return av_read_frame(input, into);
        const int rc = reader->read(into);
        if (rc == media::kParsersNeeded)
            throw ParsersNeeded{reader->refusal()};
        return rc;
    };

    writeHeader(output);

    media::PacketPtr packet(av_packet_alloc());
    std::vector<media::PacketPtr> held;
    int64_t written = 0;
    bool endOfFile = false;
    media::ClockCarry clock(input);
    // Declared after the output context, so that it stops before the context goes.
    media::MuxerThread muxer(output);
    auto writePacket = [&](AVPacket* outgoing) {
        if (const int rc = muxer.push(outgoing); rc < 0)
            failWith(kWriting, rc);
        ++written;
    };
    for (;;) {
        if (session.isCancelled())
            throw TarnellError::cancelled();
        const int rc = readPacket(packet.get());
        if (rc == AVERROR_EOF) {
            endOfFile = true;
            break;
        }
        if (rc < 0)
            failWith(kReading, rc);
        // A stream that a later program table adds has no lane: skipped, like
        // every stream not chosen at the start. A watched one met while the
        // range is being read is named.
        if (packet->stream_index < 0 || static_cast<size_t>(packet->stream_index) >= lanes.size()
            || lanes[packet->stream_index].input == nullptr) {
            if (packet->stream_index >= 0 && static_cast<size_t>(packet->stream_index) < watched.size()
                && watched[packet->stream_index] == 1 && leadLane.started && !leadLane.done) {
                watched[packet->stream_index] = 2;
                leftOut.push_back(describeTrack(input, input->streams[packet->stream_index]));
            }
            av_packet_unref(packet.get());
            continue;
        }
        Lane& lane = lanes[packet->stream_index];
        if (discontinuous && !clock.apply(packet.get(), lane.input)) {
            av_packet_unref(packet.get());
            continue;
        }
        const bool firstPicture = lane.isVideo && !lane.started;
        const Verdict verdict = admission.admit(lane, packet.get());
        if (verdict == Verdict::skip) {
            av_packet_unref(packet.get());
            if (allLanesDone(lanes))
                break;
            continue;
        }
        // The parser-free reader must begin where the keyframe search found
        // the keyframe; a seek that lands elsewhere in its context is no place to start.
        if (reader && firstPicture && packet->dts + lane.startTs != admission.keyframeDts())
            throw ParsersNeeded{"first picture is not the keyframe"};
        av_packet_rescale_ts(packet.get(), lane.input->time_base, lane.output->time_base);
        // Sound packets a tick apart on a transport stream's clock (where
        // recordings were joined) may round to one time on the sample clock
        // the muxer counts sound in; it refuses the second. One sample later
        // it takes it.
        if (!lane.isVideo) {
            if (lane.lastOutputDts != AV_NOPTS_VALUE && packet->dts <= lane.lastOutputDts) {
                const int64_t step = lane.lastOutputDts + 1 - packet->dts;
                packet->dts += step;
                packet->pts += step;
            }
            lane.lastOutputDts = packet->dts;
        }
        packet->stream_index = lane.output->index;
        packet->pos = -1;
        if (verdict == Verdict::hold) {
            held.emplace_back(av_packet_clone(packet.get()));
            av_packet_unref(packet.get());
            if (!held.back())
                failOutOfMemory();
            continue;
        }
        // Held video precedes this frame in decode order and it may refer to it.
        if (lane.isVideo) {
            for (auto& earlier : held)
                writePacket(earlier.get());
            held.clear();
        }
        writePacket(packet.get());
    }
    admission.finish(lanes, request.video != nullptr ? &lanes[request.video->index] : nullptr, written, endOfFile,
        request.end);

    if (const int rc = muxer.finish(); rc < 0)
        failWith(kWriting, rc);
    PacketCopyResult result;
    result.dropped = muxer.dropped();
    if (result.dropped >= written)
        fail(kNothingToCopy, AVERROR_INVALIDDATA);
    if (const int rc = av_write_trailer(output); rc < 0)
        failWith(kWriting, rc);
    if (const int rc = media::closeOutput(output); rc < 0)
        failWith(kWriting, rc);
    endPresentation(request, lanes[lead->index]);
    result.readWithoutParsers = withoutParsers;
    result.start = request.start;
    result.leftOut = std::move(leftOut);
    return result;
}

// Nothing of an attempt stays: the next one writes the file anew.
void discardAttempt(const PacketCopyRequest& request)
{
    if (::ftruncate(request.outputDescriptor, 0) != 0 || ::lseek(request.outputDescriptor, 0, SEEK_SET) != 0)
        failWith(kWriting, AVERROR(errno));
}

PacketCopyResult copyFrom(const PacketCopyRequest& request, const TrimSession& session, bool mayStartLater)
{
    if (mayReadWithoutParsers(request)) {
        try {
            return copyRange(request, session, true, mayStartLater);
        } catch (const ParsersNeeded& refused) {
            discardAttempt(request);
            PacketCopyResult result = copyRange(request, session, false, mayStartLater);
            result.parsersNeeded = refused.why;
            return result;
        }
    }
    return copyRange(request, session, false, mayStartLater);
}

} // namespace

PacketCopyResult copyPackets(const PacketCopyRequest& request, const TrimSession& session)
{
    return fromTheFirstPicture(request.start, [&](double start, bool mayStartLater) {
        if (!mayStartLater)
            discardAttempt(request);
        PacketCopyRequest from = request;
        from.start = start;
        return copyFrom(from, session, mayStartLater);
    });
}
