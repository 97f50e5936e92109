/*
 * Decides where each byte of a trimmed movie goes and builds the moov box that describes it.
 * layOut comes first: it measures the span of kept source bytes and fixes dataStart.
 * buildMovieHeader then needs that layout, because sampleTable turns source positions into output
 * offsets through it; no offset depends on the header's own size. Sample times are source ticks
 * multiplied by the track's factor, while edit lists and movie durations count in the scale
 * movieTimescale picks. The finished bytes pass once through limitPresentation, which ends the
 * edits at the range's end.
 */
#include "engine/MovieLayout.h"

#include "engine/BoxBuilder.h"
#include "engine/EditListEnd.h"
#include "engine/MemoryBytes.h"
#include "engine/MovieTimescale.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

// The file-type box the packet copy's muxer writes for the same output.
void fileType(BoxBuilder& out, bool quickTime, bool hasH264)
{
    out.open("ftyp");
    if (quickTime) {
        out.fourCC("qt  ");
        out.u32(0x200);
        out.fourCC("qt  ");
    } else {
        out.fourCC("isom");
        out.u32(0x200);
        out.fourCC("isom");
        out.fourCC("iso2");
        if (hasH264)
            out.fourCC("avc1");
        out.fourCC("mp41");
    }
    out.close();
}

// Fixed-point identity: the first two columns hold 1.0 as 0x00010000, the last column as
// 0x40000000.
void matrix(BoxBuilder& out)
{
    const uint32_t identity[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (const uint32_t value : identity)
        out.u32(value);
}

// A negative value fails too, so it selects the 64-bit form just as 4294967296 does.
bool fits32(int64_t value) { return value >= 0 && value <= UINT32_MAX; }

// A header field that is 32 bits in version 0 and 64 in version 1.
void wide(BoxBuilder& out, bool version1, uint64_t value)
{
    // The narrow form drops the high bits without notice, so a caller has to test the box's values
    // with fits32 before it picks the version.
    if (version1)
        out.u64(value);
    else
        out.u32(static_cast<uint32_t>(value));
}

struct TrackTimes {
    int64_t firstDts = 0; // in the output timescale, as written before shifting
    int64_t firstCts = 0;
    int64_t ptsSpan = 0;  // first presentation to the latest end
    int64_t decodeSpan = 0;
};

// The track must have at least one sample, as front() and back() are undefined on an empty list;
// planRefusal turns such tracks away beforehand.
TrackTimes timesOf(const WrittenTrack& track)
{
    const auto& samples = track.planned->samples;
    TrackTimes times;
    times.firstDts = samples.front().dts * track.factor;
    times.firstCts = (samples.front().pts - samples.front().dts) * track.factor;
    // Samples stand in decode order, so the last one need not be shown last. With presentation
    // times 0, 3, 1, 2 and durations of 1, the last sample ends at 3 but the track at 4.
    int64_t end = INT64_MIN;
    for (const PlannedSample& sample : samples)
        end = std::max(end, (sample.pts + sample.duration) * track.factor);
    times.ptsSpan = end - (times.firstDts + times.firstCts);
    times.decodeSpan = (samples.back().dts + samples.back().duration) * track.factor - times.firstDts;
    return times;
}

// Run-length tables: (count, value) pairs.
template <typename Value>
std::vector<std::pair<uint32_t, Value>> runs(const std::vector<Value>& values)
{
    // Only neighbours merge, which keeps the sample order: 512, 512, 512, 256 becomes (3, 512),
    // (1, 256).
    std::vector<std::pair<uint32_t, Value>> out;
    for (const Value& value : values) {
        if (!out.empty() && out.back().second == value)
            ++out.back().first;
        else
            out.push_back({1, value});
    }
    return out;
}

// Writes the stbl box from the planned samples. The tables describe the same samples in the same
// decode order, so each loop has to walk the list unsorted and unfiltered.
void sampleTable(BoxBuilder& out, const WrittenTrack& track, const MovieLayout& layout)
{
    const auto& samples = track.planned->samples;
    out.open("stbl");
    out.raw(track.source->sampleDescription);

    std::vector<uint32_t> deltas;
    std::vector<uint32_t> offsets;
    bool anyOffset = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        // A sample lasts until the next one's decode time, whatever its own duration says; only
        // the last, with no successor, uses its duration. Decode times 0, 512, 1536 with durations
        // of 512 give 512, 1024, 512.
        const int64_t next = i + 1 < samples.size() ? samples[i + 1].dts : samples[i].dts + samples[i].duration;
        // The casts lose nothing because planRefusal has already limited steps, durations and
        // offsets, after scaling by the factor, to what 32 bits hold.
        deltas.push_back(static_cast<uint32_t>((next - samples[i].dts) * track.factor));
        offsets.push_back(static_cast<uint32_t>((samples[i].pts - samples[i].dts) * track.factor));
        anyOffset = anyOffset || offsets.back() != 0;
    }
    const auto timeRuns = runs(deltas);
    out.openFull("stts", 0);
    out.u32(static_cast<uint32_t>(timeRuns.size()));
    for (const auto& [count, delta] : timeRuns) {
        out.u32(count);
        out.u32(delta);
    }
    out.close();

    std::vector<uint32_t> keys;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].key)
            keys.push_back(static_cast<uint32_t>(i + 1));
    }
    // A missing stss box means that every sample is a key frame, so it is left out exactly then.
    // Sample numbers in it count from 1.
    if (keys.size() < samples.size()) {
        out.openFull("stss", 0);
        out.u32(static_cast<uint32_t>(keys.size()));
        for (const uint32_t key : keys)
            out.u32(key);
        out.close();
    }
    // Without a ctts box presentation time equals decode time, so one non-zero offset is enough to
    // require the table for all samples.
    if (anyOffset) {
        const auto offsetRuns = runs(offsets);
        out.openFull("ctts", 0);
        out.u32(static_cast<uint32_t>(offsetRuns.size()));
        for (const auto& [count, offset] : offsetRuns) {
            out.u32(count);
            out.u32(offset);
        }
        out.close();
    }

    // Chunks: runs of samples that follow each other in the source.
    std::vector<int64_t> chunkOffsets;
    std::vector<uint32_t> perChunk;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Samples at 100 (50 bytes), 150 (20 bytes) and 400 (10 bytes) make two chunks, at 100
        // with two samples and at 400 with one. A gap must start a new chunk, since readers find
        // later samples in a chunk by adding up sizes.
        if (i > 0 && samples[i - 1].pos + samples[i - 1].size == samples[i].pos) {
            ++perChunk.back();
            continue;
        }
        // Positions of tail samples count from the tail's start; the others are source offsets and
        // move with the span.
        chunkOffsets.push_back(track.inTail ? layout.tailStart() + samples[i].pos : layout.outputOffset(samples[i].pos));
        perChunk.push_back(1);
    }
    out.openFull("stsc", 0);
    std::vector<std::pair<uint32_t, uint32_t>> chunkRuns; // first chunk (1-based), samples per chunk
    // An entry holds until the next one begins, so only changes are listed: chunks of 2, 2 and 1
    // samples give (1, 2), (3, 1).
    for (size_t i = 0; i < perChunk.size(); ++i) {
        if (chunkRuns.empty() || chunkRuns.back().second != perChunk[i])
            chunkRuns.push_back({static_cast<uint32_t>(i + 1), perChunk[i]});
    }
    out.u32(static_cast<uint32_t>(chunkRuns.size()));
    for (const auto& [first, count] : chunkRuns) {
        out.u32(first);
        out.u32(count);
        // Each chunk names the first entry of the carried sample description.
        out.u32(1);
    }
    out.close();

    out.openFull("stsz", 0);
    const bool sameSize = std::all_of(samples.begin(), samples.end(),
        [&](const PlannedSample& sample) { return sample.size == samples.front().size; });
    // A size common to all samples is stated once and the table left out; otherwise 0 announces
    // one size per sample.
    out.u32(sameSize ? static_cast<uint32_t>(samples.front().size) : 0);
    out.u32(static_cast<uint32_t>(samples.size()));
    if (!sameSize) {
        for (const PlannedSample& sample : samples)
            out.u32(static_cast<uint32_t>(sample.size));
    }
    out.close();

    // The table has one width for all its entries, so a single offset beyond 32 bits moves the
    // whole of it to co64.
    const bool large = std::any_of(chunkOffsets.begin(), chunkOffsets.end(), [](int64_t at) { return !fits32(at); });
    out.openFull(large ? "co64" : "stco", 0);
    out.u32(static_cast<uint32_t>(chunkOffsets.size()));
    for (const int64_t at : chunkOffsets) {
        if (large)
            out.u64(static_cast<uint64_t>(at));
        else
            out.u32(static_cast<uint32_t>(at));
    }
    out.close();
    out.close(); // stbl
}

// The edit list as the muxer writes it: an empty edit when the first frame
// shows after zero, else an edit from the media time of zero that hides the
// pre-roll. Its end is cut to the range later, as on the packet copy's road.
uint64_t editList(BoxBuilder& out, const WrittenTrack& track, const TrackTimes& times, uint32_t movieScale)
{
    const int64_t firstPts = times.firstDts + times.firstCts;
    // The length rounds up and the delay down, so that changing to the movie's scale does not cut
    // the last sample short or start the track late.
    int64_t duration = av_rescale_rnd(times.ptsSpan, movieScale, track.timescale, AV_ROUND_UP);
    const int64_t delay = av_rescale_rnd(firstPts, movieScale, track.timescale, AV_ROUND_DOWN);
    int64_t mediaTime = times.firstCts;
    // Media time counts from the first decode time, so presentation zero lies at -firstDts. With
    // equal scales, firstDts -3000, firstCts 1000 and a span of 10000, the delay is -2000: the
    // edit starts at media time 3000 and lasts 8000, hiding the 2000 ticks before zero.
    if (delay <= 0) {
        mediaTime = -std::min<int64_t>(times.firstDts, 0);
        duration += delay;
    }
    const bool version1 = !fits32(duration) || !fits32(mediaTime) || !fits32(delay > 0 ? delay : 0);
    out.open("edts");
    out.openFull("elst", version1 ? 1 : 0);
    out.u32(delay > 0 ? 2 : 1);
    if (delay > 0) {
        wide(out, version1, static_cast<uint64_t>(delay));
        // A media time of -1 marks an empty edit and has to be spelled at the field's full width.
        wide(out, version1, version1 ? ~uint64_t{0} : 0xFFFFFFFFu);
        out.u32(0x00010000);
    }
    // Pre-roll longer than the track would make the length negative; it becomes 0 instead of
    // wrapping to a huge unsigned value.
    wide(out, version1, static_cast<uint64_t>(std::max<int64_t>(duration, 0)));
    wide(out, version1, static_cast<uint64_t>(mediaTime));
    out.u32(0x00010000);
    out.close();
    out.close();
    // The result includes the empty edit, as the track and movie durations must cover the wait
    // before the first frame.
    return static_cast<uint64_t>(std::max<int64_t>(duration, 0) + std::max<int64_t>(delay, 0));
}

} // namespace

// The plan needs at least one sample, or the span's bounds keep their starting values and its
// length means nothing.
MovieLayout layOut(const SamplePlan& plan, bool quickTime, bool hasH264, std::vector<uint8_t> tail)
{
    MovieLayout layout;
    int64_t first = INT64_MAX;
    int64_t last = 0;
    for (const PlannedTrack& track : plan.tracks) {
        for (const PlannedSample& sample : track.samples) {
            // Lowest and highest positions are sought over all tracks, because interleaved tracks
            // may each begin or end the span.
            first = std::min(first, sample.pos);
            last = std::max(last, sample.pos + sample.size);
            layout.keptBytes += sample.size;
        }
    }
    layout.spanStart = first;
    layout.spanLength = last - first;

    BoxBuilder head;
    fileType(head, quickTime, hasH264);
    const int64_t typeSize = static_cast<int64_t>(head.bytes().size());
    layout.tail = std::move(tail);
    const int64_t dataLength = layout.spanLength + static_cast<int64_t>(layout.tail.size());
    // The box size counts its own header. Past 32 bits the header grows from 8 to 16 bytes, which
    // has to be known before dataStart is worked out.
    const bool largeData = dataLength + 8 > static_cast<int64_t>(UINT32_MAX);
    const int64_t dataHeader = largeData ? 16 : 8;
    const int64_t least = typeSize + 8 + dataHeader;
    // Adding kBlock before the last remainder keeps the result from going negative. With a 20-byte
    // file type, least is 36; a first sample at 10000 lies 1808 into its block, so wanted is 1772
    // and dataStart 1808. At 4100 it is 4064, and dataStart is 4100.
    const int64_t wanted = ((first % kBlock) - least % kBlock + kBlock) % kBlock;
    layout.dataStart = least + wanted;
    // The padding: free space, as long as the block offset asks.
    const int64_t padding = layout.dataStart - dataHeader - typeSize;
    head.u32(static_cast<uint32_t>(padding));
    head.fourCC("free");
    // The new size counts from the file's start and includes the 8 header bytes just written, so
    // the zeros fill only the rest of the free box.
    head.bytes().resize(static_cast<size_t>(typeSize + padding), 0);
    if (largeData) {
        // A size of 1 tells readers that the real one follows the type as 64 bits.
        head.u32(1);
        head.fourCC("mdat");
        head.u64(static_cast<uint64_t>(dataLength + 16));
    } else {
        head.u32(static_cast<uint32_t>(dataLength + 8));
        head.fourCC("mdat");
    }
    layout.head = std::move(head.bytes());
    return layout;
}

// Throws std::runtime_error when the edit lists cannot be ended at the range's end; writeMovie
// turns that into an export error.
std::vector<uint8_t> buildMovieHeader(const std::vector<WrittenTrack>& tracks, const std::vector<uint8_t>& metadata,
    const MovieLayout& layout, const SamplePlan& plan, uint64_t now)
{
    std::vector<uint32_t> scales;
    for (const WrittenTrack& track : tracks)
        scales.push_back(track.timescale);
    const uint32_t movieScale = movieTimescale(scales);
    // The edit lists first: the movie lasts as long as the longest of them.
    std::vector<TrackTimes> times;
    // Each edit list gets a builder of its own, because its length is needed for the movie header
    // while its bytes belong later, inside the track.
    std::vector<BoxBuilder> edits(tracks.size());
    std::vector<uint64_t> shown;
    uint64_t longest = 0;
    for (size_t index = 0; index < tracks.size(); ++index) {
        times.push_back(timesOf(tracks[index]));
        shown.push_back(editList(edits[index], tracks[index], times.back(), movieScale));
        longest = std::max(longest, shown.back());
    }

    BoxBuilder out;
    out.open("moov");
    // One version sets the width of both times and the duration, so either a late date or a long
    // movie widens all three.
    const bool timesWide = now > UINT32_MAX;
    const bool movieWide = timesWide || !fits32(static_cast<int64_t>(longest));
    out.openFull("mvhd", movieWide ? 1 : 0);
    wide(out, movieWide, now);
    wide(out, movieWide, now);
    out.u32(movieScale);
    wide(out, movieWide, longest);
    out.u32(0x00010000);     // rate
    out.u16(0x0100);         // volume
    out.u16(0);
    out.u64(0);
    matrix(out);
    for (int i = 0; i < 6; ++i)
        out.u32(0);
    // The next free track number: tracks are numbered from 1 by their place, the numbering
    // numberReferences relies on.
    out.u32(static_cast<uint32_t>(tracks.size() + 1));
    out.close();

    for (size_t index = 0; index < tracks.size(); ++index) {
        const WrittenTrack& track = tracks[index];
        out.open("trak");
        const bool tkhdWide = timesWide || !fits32(static_cast<int64_t>(shown[index]));
        out.openFull("tkhd", tkhdWide ? 1 : 0, track.source->trackFlags);
        wide(out, tkhdWide, now);
        wide(out, tkhdWide, now);
        out.u32(static_cast<uint32_t>(index + 1));
        out.u32(0);
        wide(out, tkhdWide, shown[index]);
        out.raw(track.source->placement);
        out.close();
        out.raw(edits[index].bytes());
        if (!track.references.empty()) {
            out.open("tref");
            for (const auto& [kind, ids] : track.references) {
                out.open(kind);
                for (const uint32_t id : ids)
                    out.u32(id);
                out.close();
            }
            out.close();
        }

        out.open("mdia");
        const int64_t mediaDuration = std::max<int64_t>(times[index].ptsSpan, 0);
        const bool mdhdWide = timesWide || !fits32(mediaDuration);
        out.openFull("mdhd", mdhdWide ? 1 : 0);
        wide(out, mdhdWide, now);
        wide(out, mdhdWide, now);
        out.u32(track.timescale);
        wide(out, mdhdWide, static_cast<uint64_t>(mediaDuration));
        out.u16(track.language);
        out.u16(0);
        out.close();
        out.raw(track.source->handler);
        out.open("minf");
        out.raw(track.source->mediaInfo);
        sampleTable(out, track, layout);
        out.close(); // minf
        out.close(); // mdia
        out.close(); // trak
    }
    out.raw(metadata);
    out.close(); // moov

    std::vector<uint8_t> movie = std::move(out.bytes());
    // The edits end at the range's end, exactly as on the packet copy's road.
    MemoryBytes bytes(movie);
    const AVRational base = plan.endBase;
    const int64_t pictureTicks = std::clamp<int64_t>(plan.pictureEndTicks, 0, plan.endTicks);
    // The division keeps the products below from overflowing. An end of 300 ticks at 1001/30000
    // becomes 300300/30000, or 10.01 seconds. Without a usable end the edits stay as built, and
    // that is no error.
    if (plan.endTicks > 0 && base.num > 0 && base.den > 0 && plan.endTicks <= INT64_MAX / base.num
        && !limitPresentation(bytes, bytes, TickSpan{plan.endTicks * base.num, base.den},
            TickSpan{pictureTicks * base.num, base.den}))
        throw std::runtime_error("edit list");
    return movie;
}
