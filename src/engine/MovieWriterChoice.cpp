#include "engine/MovieWriter.h"

#include "engine/MediaLanguage.h"
#include "engine/TimecodeTrack.h"
#include "engine/TrackChoice.h"
#include "engine/TrimSession.h"
#include "media/MediaInput.h"
#include "media/MediaOutput.h"
#include "media/MediaStreams.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

namespace {

std::atomic<bool> enabled{true};

// Bytes of the copied span that belong to no kept sample (other tracks, the
// edges of the interleave) may be at most this many, plus a tenth of the span.
constexpr int64_t kDeadBytes = 16ll << 20;

// "und", the ISO language code for a track that names none.
constexpr uint16_t kUndetermined = 0x55C4;

// The source file as a byte source, read through the demuxer's own descriptor.
class InputBytes final : public ByteSource {
public:
    explicit InputBytes(const AVFormatContext* context) : context_(context), size_(media::inputFileSize(context)) {}
    uint64_t size() const override { return size_ > 0 ? static_cast<uint64_t>(size_) : 0; }
    bool read(uint64_t offset, void* buffer, size_t length) const override
    {
        return media::readInputBytes(context_, static_cast<int64_t>(offset), buffer, length);
    }

private:
    const AVFormatContext* context_;
    int64_t size_;
};

std::string fourCCText(uint32_t tag)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>(tag >> (8 * i));
    return text;
}

// The time scale the packet copy's muxer gives the track: a video's time base
// doubled until it counts at least 10000 ticks a second, an audio track's
// sample rate, a data track's time base. Zero when the source's times do not
// map onto it exactly.
uint32_t timescaleFor(const AVStream* stream)
{
    const AVRational base = stream->time_base;
    if (base.num != 1 || base.den <= 0)
        return 0;
    int64_t scale = 0;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        scale = base.den;
        while (scale < 10000)
            scale *= 2;
    } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        scale = stream->codecpar->sample_rate;
    } else {
        scale = base.den; // a data or timecode track keeps its own
    }
    if (scale <= 0 || scale > UINT32_MAX || scale % base.den != 0)
        return 0;
    return static_cast<uint32_t>(scale);
}

// What the plan must hold for tables of 32-bit fields in decode order.
std::string planRefusal(const WrittenTrack& track)
{
    const auto& samples = track.planned->samples;
    if (samples.empty())
        return "a track with no sample in the range";
    for (size_t i = 0; i < samples.size(); ++i) {
        const PlannedSample& sample = samples[i];
        const int64_t offset = (sample.pts - sample.dts) * track.factor;
        if (offset < 0 || offset > INT32_MAX)
            return "a presentation time before its decode time";
        if (sample.size > UINT32_MAX || sample.duration < 0)
            return "a sample the tables cannot hold";
        if (i > 0) {
            const int64_t step = (sample.dts - samples[i - 1].dts) * track.factor;
            if (step <= 0 || step > UINT32_MAX)
                return "decode times that do not rise";
        }
        if (sample.duration * track.factor > UINT32_MAX)
            return "a sample the tables cannot hold";
    }
    return {};
}

// The references of the new header's tracks, by their new numbers (their
// place, from 1): what refers to a track not written goes. The video names
// the timecode track the header holds, as the muxer's does.
void numberReferences(std::vector<WrittenTrack>& tracks, const AVStream* video, bool timecodeWritten)
{
    std::map<uint32_t, uint32_t> numbers;
    for (size_t i = 0; i < tracks.size(); ++i)
        numbers[tracks[i].source->id] = static_cast<uint32_t>(i + 1);
    for (WrittenTrack& track : tracks) {
        const bool isVideo = video != nullptr && track.planned->stream == video;
        for (const auto& [kind, ids] : track.source->references) {
            if (isVideo && kind == "tmcd")
                continue;
            std::vector<uint32_t> kept;
            for (const uint32_t id : ids) {
                if (const auto found = numbers.find(id); found != numbers.end())
                    kept.push_back(found->second);
            }
            if (!kept.empty())
                track.references.emplace_back(kind, std::move(kept));
        }
        if (isVideo && timecodeWritten)
            track.references.emplace_back("tmcd", std::vector<uint32_t>{static_cast<uint32_t>(tracks.size())});
    }
}

} // namespace

void setMovieWriterEnabled(bool on)
{
    enabled.store(on, std::memory_order_relaxed);
}

bool movieWriterEnabled()
{
    return enabled.load(std::memory_order_relaxed);
}

MovieWriterChoice chooseMovieWriter(const PacketCopyRequest& request, const TrimSession& session)
{
    MovieWriterChoice choice;
    auto refuse = [&choice](std::string why) {
        choice.refusal = std::move(why);
        choice.job.reset();
        return std::move(choice);
    };
    if (!movieWriterEnabled())
        return refuse("switched off");
    if (request.input == nullptr || media::isMpegSystemStream(request.input) || request.streams.empty())
        return refuse("not an MP4/MOV source");
    const bool quickTime = std::strcmp(request.format->name, "mov") == 0;
    if (!quickTime && std::strcmp(request.format->name, "mp4") != 0)
        return refuse("not an MP4/MOV output");

    auto job = std::make_unique<MovieWriterJob>();
    const InputBytes bytes(request.input);
    auto movie = readSourceMovie(bytes);
    if (!movie)
        return refuse("no readable movie header");
    if (movie->fragmented)
        return refuse("fragmented movie");
    job->source = std::move(*movie);

    bool hasH264 = false;
    struct Chosen {
        const SourceTrack* track;
        uint32_t timescale;
        uint16_t language;
    };
    const auto sourceTrackOf = [&job](const AVStream* stream) -> const SourceTrack* {
        for (const SourceTrack& track : job->source.tracks) {
            if (static_cast<int>(track.id) == stream->id)
                return &track;
        }
        return nullptr;
    };
    // Every data track goes into the plan beside the picture and sound.
    PacketCopyRequest planned = request;
    planned.streams.insert(planned.streams.end(), request.data.begin(), request.data.end());
    std::vector<Chosen> chosen;
    for (const AVStream* stream : planned.streams) {
        const SourceTrack* found = sourceTrackOf(stream);
        if (found == nullptr)
            return refuse("a stream without its track");
        if (!found->refusal.empty())
            return refuse(found->refusal);
        const bool data = stream->codecpar->codec_type == AVMEDIA_TYPE_DATA;
        // The packet copy's muxer writes its own sample description with this
        // tag; carried over as it is, ours must name the same. A data track's
        // description is carried as it is by either writer, or by ours alone.
        const uint32_t tag = media::outputCodecTag(request.format, stream->codecpar);
        if (!data && (tag == 0 || fourCCText(tag) != found->sampleEntry))
            return refuse("sample entry " + found->sampleEntry + " would be renamed");
        const uint32_t timescale = timescaleFor(stream);
        if (timescale == 0)
            return refuse("times that do not map onto the written time scale");
        const auto language = writtenLanguage(found->language, quickTime);
        if (!language && !data)
            return refuse("a language the muxer would rewrite");
        hasH264 = hasH264 || stream->codecpar->codec_id == AV_CODEC_ID_H264;
        chosen.push_back({found, timescale, language.value_or(kUndetermined)});
    }
    const SourceTrack* timecodeTrack = nullptr;
    if (request.timecode != nullptr) {
        timecodeTrack = sourceTrackOf(request.timecode);
        if (timecodeTrack == nullptr || !timecodeTrack->refusal.empty() || timescaleFor(request.timecode) == 0)
            return refuse("a timecode track it cannot carry");
    }

    job->plan = planSamples(planned, session);
    for (size_t i = 0; i < chosen.size(); ++i) {
        WrittenTrack track;
        track.planned = &job->plan.tracks[i];
        track.source = chosen[i].track;
        track.timescale = chosen[i].timescale;
        track.language = chosen[i].language;
        track.factor = track.timescale / track.planned->stream->time_base.den;
        if (std::string why = planRefusal(track); !why.empty())
            return refuse(why);
        job->tracks.push_back(track);
    }
    std::vector<uint8_t> tail;
    if (timecodeTrack != nullptr) {
        if (const auto start = timecodeAt(request.input, request.timecode, job->plan.start)) {
            AVStream* stream = request.timecode;
            // One sample from the start to the range's end, which the edit list ends.
            const int64_t length = av_rescale_q_rnd(job->plan.endTicks, job->plan.endBase, stream->time_base,
                static_cast<AVRounding>(AV_ROUND_UP | AV_ROUND_PASS_MINMAX));
            job->timecode.stream = stream;
            job->timecode.samples.push_back({0, 4, 0, 0, std::max<int64_t>(length, 1), true});
            tail = {static_cast<uint8_t>(start->frame >> 24), static_cast<uint8_t>(start->frame >> 16),
                static_cast<uint8_t>(start->frame >> 8), static_cast<uint8_t>(start->frame)};
            WrittenTrack track;
            track.planned = &job->timecode;
            track.source = timecodeTrack;
            track.timescale = timescaleFor(stream);
            track.language = writtenLanguage(timecodeTrack->language, quickTime).value_or(kUndetermined);
            track.inTail = true;
            if (std::string why = planRefusal(track); !why.empty())
                return refuse(why);
            job->tracks.push_back(track);
        } else {
            job->leftOut.push_back(describeTrack(request.input, request.timecode));
        }
    }
    numberReferences(job->tracks, request.video, job->timecode.stream != nullptr);
    job->layout = layOut(job->plan, quickTime, hasH264, std::move(tail));
    if (job->layout.deadBytes() > kDeadBytes + job->layout.spanLength / 10)
        return refuse("too many bytes between the kept samples");
    choice.job = std::move(job);
    return choice;
}
