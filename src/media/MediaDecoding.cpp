#include "media/MediaDecoding.h"

#include "media/MediaInput.h"
#include "media/MediaStreams.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace media {

namespace {

// An MPEG-4 Part 2 track may leave its picture size to the bitstream; an
// audio track may lack its rate. Such a movie needs a look at its packets too.
bool parametersMissing(const AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && (parameters->width <= 0 || parameters->height <= 0))
            return true;
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO
            && (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0))
            return true;
    }
    return false;
}

bool lacksSoundParameters(const AVStream* stream)
{
    const AVCodecParameters* parameters = stream->codecpar;
    return parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->codec_id != AV_CODEC_ID_NONE
        && (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0);
}

// How far the look for a late sound's parameters reads on: a stream listed
// but never sent (a broadcast's spare sound) must not make every open read
// a long recording whole.
constexpr int64_t kSoundSearchBytes = int64_t{256} << 20;

struct ParametersFree {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
using SharedParameters = std::shared_ptr<AVCodecParameters>;

// A file as it stands: a file written since is another.
using FileKey = InputFileIdentity;

// What the look found per file, by stream id (null: nothing), so that the
// many opens of one file (probe, stills, waveform, export, check) read on once.
std::mutex foundMutex;
std::map<FileKey, std::map<int, SharedParameters>>& foundSound()
{
    static std::map<FileKey, std::map<int, SharedParameters>> found;
    return found;
}

void applyFound(AVFormatContext* context, const std::map<int, SharedParameters>& found)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const auto entry = found.find(stream->id);
        if (entry == found.end() || !entry->second || !lacksSoundParameters(stream))
            continue;
        const uint32_t tag = stream->codecpar->codec_tag;
        if (avcodec_parameters_copy(stream->codecpar, entry->second.get()) >= 0)
            stream->codecpar->codec_tag = tag;
    }
}

void lookForSoundParameters(AVFormatContext* context, std::map<int, SharedParameters>& found);

// Sound that starts well after the picture (a stream cut from a longer
// recording, a broadcast) may begin past what avformat_find_stream_info
// looks at: the stream is listed, with no rate, channels or sample format,
// and a copy could not describe it. Its first packets are read in a second
// context on the same file and decoded for them. A stream that gives no
// sound stays as it was.
void findLateSoundParameters(AVFormatContext* context)
{
    bool lacking = false;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        lacking = lacking || lacksSoundParameters(context->streams[i]);
    if (!lacking)
        return;
    const std::optional<FileKey> key = inputFileIdentity(context);
    if (key) {
        const std::lock_guard<std::mutex> lock(foundMutex);
        const auto known = foundSound().find(*key);
        if (known != foundSound().end()) {
            applyFound(context, known->second);
            return;
        }
    }
    std::map<int, SharedParameters> found;
    lookForSoundParameters(context, found);
    applyFound(context, found);
    if (key) {
        const std::lock_guard<std::mutex> lock(foundMutex);
        foundSound()[*key] = std::move(found);
    }
}

// Reads on for every listed sound stream without parameters; `found` gets
// an entry per stream looked for, null where none came.
void lookForSoundParameters(AVFormatContext* context, std::map<int, SharedParameters>& found)
{
    struct Pending {
        AVStream* listed = nullptr;
        CodecContextPtr decoder;
    };
    std::map<int, Pending> pending; // by stream id (the PID), which both contexts share
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (!lacksSoundParameters(stream))
            continue;
        found[stream->id] = nullptr;
        if (CodecContextPtr decoder = openDecoder(stream))
            pending[stream->id] = Pending{stream, std::move(decoder)};
    }
    if (pending.empty())
        return;
    OpenResult reading = reopenInput(context);
    if (!reading)
        return;
    AVFormatContext* ahead = reading.context.get();
    // Chosen by id alone: this context has not analysed its streams, and a
    // stream of a private type (AAC in an M2TS) is only data to it until its
    // packets have been probed, which a discarded stream never is.
    const auto ours = [&](const AVStream* stream) { return pending.count(stream->id) != 0; };
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return;
    for (unsigned i = 0; i < ahead->nb_streams; ++i)
        ahead->streams[i]->discard = ours(ahead->streams[i]) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    while (!pending.empty() && avio_tell(ahead->pb) < kSoundSearchBytes && av_read_frame(ahead, packet.get()) >= 0) {
        AVStream* stream = ahead->streams[packet->stream_index];
        if (!ours(stream)) {
            // A program stream lists its streams only as they come.
            stream->discard = AVDISCARD_ALL;
            av_packet_unref(packet.get());
            continue;
        }
        auto entry = pending.find(stream->id);
        // Packets come out once the probe has decided: this one says no sound.
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            stream->discard = AVDISCARD_ALL;
            pending.erase(entry);
            av_packet_unref(packet.get());
            continue;
        }
        AVCodecContext* decoder = entry->second.decoder.get();
        const int sent = avcodec_send_packet(decoder, packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN))
            continue; // a damaged packet: the next one may decode
        if (avcodec_receive_frame(decoder, frame.get()) < 0)
            continue;
        av_frame_unref(frame.get());
        SharedParameters parameters(avcodec_parameters_alloc(), ParametersFree{});
        if (parameters && avcodec_parameters_from_context(parameters.get(), decoder) >= 0
            && parameters->sample_rate > 0 && parameters->ch_layout.nb_channels > 0)
            found[entry->first] = parameters;
        pending.erase(entry);
    }
}

} // namespace

bool prepareStreams(AVFormatContext* context)
{
    if (!isMpegSystemStream(context) && !parametersMissing(context))
        return true;
    if (avformat_find_stream_info(context, nullptr) < 0)
        return false;
    if (isMpegSystemStream(context))
        findLateSoundParameters(context);
    return true;
}

CodecContextPtr openDecoder(const AVStream* stream, int threadCount)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
        return nullptr;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return nullptr;
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = threadCount;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

int64_t originTimestamp(const AVFormatContext* context, const AVStream* stream)
{
    if (!isMpegSystemStream(context) || context->start_time == AV_NOPTS_VALUE)
        return 0;
    return av_rescale_q(context->start_time, AV_TIME_BASE_Q, stream->time_base);
}

void discardAllBut(AVFormatContext* context, const AVStream* keep)
{
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = context->streams[i] == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

} // namespace media
