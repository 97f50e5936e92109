/*
 * Reads a movie's moov box to tell whether a copied track is stitched together from several edits,
 * and when its sound ends. Both questions walk the tracks one by one and pick them by handler
 * type. Doubt is answered differently: a track whose boxes cannot be read does not count as in
 * pieces, while soundEnd gives NaN when a sound track's header cannot be read.
 */
#include "engine/EditPieces.h"

#include "engine/FileBytes.h"
#include "engine/MovieBoxes.h"

#include <fcntl.h>
#include <limits>
#include <string_view>

namespace {

using movieboxes::bigEndian;
using movieboxes::Box;
using movieboxes::findBox;
using movieboxes::readBox;

std::optional<uint64_t> numberAt(const ByteSource& source, const Box& box, uint64_t offset, int width)
{
    unsigned char bytes[8];
    // The bounds come before the read, and their order keeps box.end - offset from wrapping
    // around.
    if (offset < box.payload() || offset > box.end || box.end - offset < static_cast<uint64_t>(width)
        || !source.read(offset, bytes, static_cast<size_t>(width)))
        return std::nullopt;
    return bigEndian(bytes, width);
}

constexpr uint64_t kVideo = 0x76696465; // "vide"
constexpr uint64_t kSound = 0x736F756E; // "soun"

std::optional<uint64_t> handlerOf(const ByteSource& source, const Box& trak)
{
    const auto mdia = findBox(source, trak.payload(), trak.end, "mdia");
    const auto hdlr = mdia ? findBox(source, mdia->payload(), mdia->end, "hdlr") : std::nullopt;
    return hdlr ? numberAt(source, *hdlr, hdlr->payload() + 8, 4) : std::nullopt;
}

// Only the tracks an export copies matter: a timecode or text track in
// pieces changes no frame.
bool copiedKind(const ByteSource& source, const Box& trak)
{
    const auto handler = handlerOf(source, trak);
    return handler && (*handler == kVideo || *handler == kSound);
}

// A track header's duration, 4 or 8 bytes wide by the box's version.
std::optional<uint64_t> headerNumber(const ByteSource& source, const Box& header, uint64_t shortAt, uint64_t longAt)
{
    const auto version = numberAt(source, header, header.payload(), 1);
    if (!version)
        return std::nullopt;
    // Offsets count from the payload; soundEnd passes 20 and 28, the place after the two times,
    // the track id and 4 reserved bytes.
    return *version == 1 ? numberAt(source, header, header.payload() + longAt, 8)
                         : numberAt(source, header, header.payload() + shortAt, 4);
}

bool inPieces(const ByteSource& source, const Box& trak)
{
    const auto list = movieboxes::readEditList(source, trak);
    if (!list)
        return false;
    int shown = 0;
    for (size_t i = 0; i < list->edits.size(); ++i) {
        // An empty edit is allowed in first place alone, and a media edit once. Empty then media
        // is one piece; media then empty, or media twice, is in pieces.
        if (list->edits[i].empty ? i > 0 : ++shown > 1)
            return true;
    }
    return false;
}

} // namespace

bool showsMediaInPieces(const ByteSource& source)
{
    const auto movie = findBox(source, 0, source.size(), "moov");
    if (!movie)
        return false;
    for (uint64_t offset = movie->payload();;) {
        const auto box = readBox(source, offset, movie->end);
        if (!box)
            return false;
        offset = box->end;
        if (std::string_view(reinterpret_cast<const char*>(box->type), 4) == "trak" && copiedKind(source, *box)
            && inPieces(source, *box))
            return true;
    }
}

double soundEnd(const ByteSource& source)
{
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    const auto movie = findBox(source, 0, source.size(), "moov");
    const auto mvhd = movie ? findBox(source, movie->payload(), movie->end, "mvhd") : std::nullopt;
    const auto version = mvhd ? numberAt(source, *mvhd, mvhd->payload(), 1) : std::nullopt;
    // The timescale follows version, flags and two times, which take 8 bytes each in version 1 and
    // 4 otherwise.
    const auto timescale = version ? numberAt(source, *mvhd, mvhd->payload() + (*version == 1 ? 20 : 12), 4) : std::nullopt;
    if (!timescale || *timescale == 0)
        return none;
    double latest = none;
    for (uint64_t offset = movie->payload();;) {
        const auto box = readBox(source, offset, movie->end);
        if (!box)
            return latest;
        offset = box->end;
        // An unreadable handler compares unequal to kSound, so such a track is skipped.
        if (std::string_view(reinterpret_cast<const char*>(box->type), 4) != "trak" || handlerOf(source, *box) != kSound)
            continue;
        const auto tkhd = findBox(source, box->payload(), box->end, "tkhd");
        const auto duration = tkhd ? headerNumber(source, *tkhd, 20, 28) : std::nullopt;
        if (!duration)
            return none;
        // Track header durations count in the movie's timescale: 90500 at 1000 a second is 90.5 s.
        const double end = static_cast<double>(*duration) / static_cast<double>(*timescale);
        // Negated so that the first end replaces the NaN: every ordered comparison with NaN is
        // false, so end > latest would never become true.
        if (!(end <= latest))
            latest = end;
    }
}

bool showsMediaInPieces(const std::filesystem::path& movie)
{
    const FileBytes file(movie, O_RDONLY);
    return file.isOpen() && showsMediaInPieces(file);
}
