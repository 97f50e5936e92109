/*
 * Shortens a written movie's presentation in place by overwriting duration numbers, so no box
 * moves or changes size. limitPresentation turns the wanted lengths into movie ticks, then walks
 * the tracks of moov: it cuts the last edit that shows media, lowers the track header to match,
 * and at the end lowers the movie header to the longest track. Reads go through the source and
 * writes through the target, and a field is read before it is overwritten. Tracks are written one
 * at a time, so a false return may follow writes already made for earlier tracks.
 */
#include "engine/EditListEnd.h"

#include "engine/MovieBoxes.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

using movieboxes::bigEndian;
using movieboxes::Box;
using movieboxes::findBox;
using movieboxes::readBox;

// A duration field of a header box: where it lies, how wide, what it holds.
struct Field {
    uint64_t offset = 0;
    int width = 4;
    uint64_t value = 0;
};

std::optional<Field> readField(const ByteSource& source, const Box& box, uint64_t offset, int width)
{
    // The first two tests keep the subtraction from wrapping around; a field that would run past
    // its box is refused.
    if (offset < box.payload() || offset > box.end || box.end - offset < static_cast<uint64_t>(width))
        return std::nullopt;
    unsigned char bytes[8];
    if (!source.read(offset, bytes, static_cast<size_t>(width)))
        return std::nullopt;
    return Field{offset, width, bigEndian(bytes, width)};
}

std::optional<int> versionOf(const ByteSource& source, const Box& box)
{
    unsigned char version = 0;
    if (box.end - box.payload() < 4 || !source.read(box.payload(), &version, 1))
        return std::nullopt;
    return version;
}

bool writeField(ByteTarget& target, const Field& field, uint64_t value)
{
    unsigned char bytes[8];
    // Most significant byte first: for a width of 4 the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < field.width; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * (field.width - 1 - i)));
    return target.write(field.offset, bytes, static_cast<size_t>(field.width));
}

// mvhd and tkhd: version, flags, two times (4 or 8 bytes each), then for
// mvhd the timescale and the duration, for tkhd the track id, 4 reserved
// bytes and the duration.
std::optional<Field> movieDuration(const ByteSource& source, const Box& header, uint32_t* timescale)
{
    const auto version = versionOf(source, header);
    if (!version)
        return std::nullopt;
    const int width = *version == 1 ? 8 : 4;
    // With the 8-byte times of version 1 the timescale lies at payload + 20 and the duration at +
    // 24, otherwise at + 12 and + 16.
    const uint64_t scaleAt = header.payload() + 4 + 2 * static_cast<uint64_t>(width);
    const auto scale = readField(source, header, scaleAt, 4);
    if (!scale || scale->value == 0)
        return std::nullopt;
    *timescale = static_cast<uint32_t>(scale->value);
    return readField(source, header, scaleAt + 4, width);
}

std::optional<Field> trackDuration(const ByteSource& source, const Box& header)
{
    const auto version = versionOf(source, header);
    if (!version)
        return std::nullopt;
    const int width = *version == 1 ? 8 : 4;
    // Payload + 20 with 4-byte times, + 28 with 8-byte times; the last 8 skip the track id and the
    // reserved bytes.
    return readField(source, header, header.payload() + 4 + 2 * static_cast<uint64_t>(width) + 8, width);
}

bool isVideoTrack(const ByteSource& source, const Box& trak)
{
    const auto media = findBox(source, trak.payload(), trak.end, "mdia");
    const auto handler = media ? findBox(source, media->payload(), media->end, "hdlr") : std::nullopt;
    // The handler type follows version, flags and a 4-byte field. A track whose handler cannot be
    // read counts as not video and so gets the movie's limit.
    const auto type = handler ? readField(source, *handler, handler->payload() + 8, 4) : std::nullopt;
    return type && type->value == 0x76696465; // "vide"
}

} // namespace

bool limitPresentation(const ByteSource& source, ByteTarget& target, TickSpan length)
{
    return limitPresentation(source, target, length, length);
}

bool limitPresentation(const ByteSource& source, ByteTarget& target, TickSpan length, TickSpan pictureLength)
{
    if (length.ticks < 0 || length.perSecond <= 0 || pictureLength.ticks < 0 || pictureLength.perSecond <= 0)
        return false;
    const auto movie = findBox(source, 0, source.size(), "moov");
    if (!movie)
        return false;
    const auto header = findBox(source, movie->payload(), movie->end, "mvhd");
    uint32_t timescale = 0;
    const auto movieField = header ? movieDuration(source, *header, &timescale) : std::nullopt;
    if (!movieField)
        return false;
    // Rounded down: the edit must end before a frame that starts at the end.
    const auto inMovieTicks = [timescale](TickSpan span) {
        // In 128 bits, as the product can exceed 64. For example, 1001 ticks at 30000 a second
        // with a timescale of 1000 give 33.37, cut to 33.
        const auto wide = static_cast<__int128>(span.ticks) * timescale / span.perSecond;
        return static_cast<uint64_t>(std::min<__int128>(wide, INT64_MAX));
    };
    const uint64_t movieLimit = inMovieTicks(length);
    // The picture's limit stays within the movie's, even when pictureLength is the longer span.
    const uint64_t pictureLimit = std::min(movieLimit, inMovieTicks(pictureLength));

    uint64_t longest = 0;
    bool changed = false;
    // The next offset is taken before the body runs: a `continue` must not
    // read a box whose scope the loop has already left.
    for (uint64_t offset = movie->payload();;) {
        const auto box = readBox(source, offset, movie->end);
        if (!box)
            break;
        offset = box->end;
        if (std::string_view(reinterpret_cast<const char*>(box->type), 4) != "trak")
            continue;
        const auto trackHeader = findBox(source, box->payload(), box->end, "tkhd");
        const auto trackField = trackHeader ? trackDuration(source, *trackHeader) : std::nullopt;
        if (!trackField)
            return false;
        // A track without an edit list is left alone, yet its header's duration still counts
        // towards the longest.
        uint64_t shown = trackField->value;
        const uint64_t limit = isVideoTrack(source, *box) ? pictureLimit : movieLimit;
        const auto list = movieboxes::readEditList(source, *box);
        if (!list)
            return false;
        if (list->present) {
            const std::vector<movieboxes::Edit>& entries = list->edits;
            uint64_t total = 0;
            for (const movieboxes::Edit& edit : entries)
                total += edit.duration;
            // The last edit that shows media ends the track.
            auto last = std::find_if(entries.rbegin(), entries.rend(), [](const movieboxes::Edit& edit) { return !edit.empty; });
            if (last != entries.rend() && total > limit) {
                // With edits of 400 and 600 ticks and a limit of 900, before is 400 and the last
                // edit is cut to 500. A limit at or below before cuts it to 0 instead of wrapping
                // around.
                const uint64_t before = total - last->duration;
                const uint64_t cut = limit > before ? limit - before : 0;
                if (cut < last->duration) {
                    if (!writeField(target, Field{last->durationOffset, last->width, last->duration}, cut))
                        return false;
                    total = before + cut;
                    changed = true;
                }
            }
            if (total < shown) {
                if (!writeField(target, *trackField, total))
                    return false;
                shown = total;
            }
        }
        longest = std::max(longest, shown);
    }
    // The movie header is lowered only after an edit was cut; lowering a track header alone does
    // not touch it.
    if (changed && longest < movieField->value)
        return writeField(target, *movieField, longest);
    return true;
}
