/*
 * Loads a movie's moov box into memory and takes from it the raw boxes and fields a new header can
 * reuse. readSourceMovie walks the children of moov and hands each trak to readTrack, which checks
 * edits, data references and sample descriptions while it collects. A track that fails a check
 * stays in the list with its refusal set, so one odd track does not spoil the rest. After the
 * first load, offsets count from the start of moov, not of the file.
 */
#include "engine/SourceTracks.h"

#include "engine/MemoryBytes.h"
#include "engine/MovieBoxes.h"

#include <cstring>
#include <string_view>

namespace {

using movieboxes::bigEndian;
using movieboxes::Box;
using movieboxes::findBox;
using movieboxes::readBox;

// The largest movie header read into memory: an hour of 60 fps video with
// audio needs some 4 MB.
constexpr uint64_t kLargestHeader = 256ull << 20;

// The view borrows the box's four type bytes, so the box must outlive it.
std::string_view typeOf(const Box& box)
{
    return {reinterpret_cast<const char*>(box.type), 4};
}

// Takes the whole box, its own header included, so the bytes can be written out again unchanged. A
// failed read gives an empty vector.
std::vector<uint8_t> bytesOf(const ByteSource& source, const Box& box)
{
    std::vector<uint8_t> bytes(box.end - box.start);
    if (!source.read(box.start, bytes.data(), bytes.size()))
        bytes.clear();
    return bytes;
}

// The width may be at most 8, the size of the buffer; nullopt means the bytes could not be read.
std::optional<uint64_t> numberAt(const ByteSource& source, uint64_t offset, int width)
{
    unsigned char bytes[8];
    if (!source.read(offset, bytes, static_cast<size_t>(width)))
        return std::nullopt;
    return bigEndian(bytes, width);
}

// Every data reference must point into this very file (flag 1): a track whose
// samples live elsewhere cannot be moved by offsets.
bool referencesSelfOnly(const ByteSource& source, const Box& dinf)
{
    const auto dref = findBox(source, dinf.payload(), dinf.end, "dref");
    if (!dref)
        return false;
    const auto count = numberAt(source, dref->payload() + 4, 4);
    if (!count || *count == 0)
        return false;
    // Version and flags (4 bytes) and the count (4 bytes) come before the entries. A count larger
    // than the entries present makes readBox fail, and the track is refused.
    uint64_t offset = dref->payload() + 8;
    for (uint64_t i = 0; i < *count; ++i) {
        const auto entry = readBox(source, offset, dref->end);
        if (!entry)
            return false;
        const auto flags = numberAt(source, entry->payload(), 4);
        if (!flags || (*flags & 1) == 0)
            return false;
        offset = entry->end;
    }
    return true;
}

// One edit that shows media at normal speed, after at most one empty edit:
// what a camera or a previous cut writes. The demuxer then hands out each
// sample once, in order.
bool plainEdits(const ByteSource& source, const Box& trak)
{
    const auto list = movieboxes::readEditList(source, trak);
    if (!list)
        return false;
    int shown = 0;
    // An empty edit followed by a normal one passes, as does a list without edits. A normal edit
    // followed by an empty one fails, and so do two normal ones. The rate is 16.16 fixed point, so
    // 0x00010000 is 1.0.
    for (size_t i = 0; i < list->edits.size(); ++i) {
        const movieboxes::Edit& edit = list->edits[i];
        if (edit.empty) {
            if (shown > 0 || i > 0)
                return false;
            continue;
        }
        if (edit.rate != 0x00010000 || ++shown > 1)
            return false;
    }
    return true;
}

// The references of a track box: each child of its tref box is a kind,
// its payload a list of 32-bit track ids.
std::vector<std::pair<std::string, std::vector<uint32_t>>> referencesOf(const ByteSource& source, const Box& trak)
{
    std::vector<std::pair<std::string, std::vector<uint32_t>>> references;
    const auto tref = findBox(source, trak.payload(), trak.end, "tref");
    if (!tref)
        return references;
    for (uint64_t offset = tref->payload();;) {
        const auto kind = readBox(source, offset, tref->end);
        if (!kind)
            break;
        offset = kind->end;
        std::vector<uint32_t> ids;
        // Left-over bytes too few for an id are ignored: a payload of 10 bytes gives two ids.
        for (uint64_t at = kind->payload(); at + 4 <= kind->end; at += 4) {
            if (const auto id = numberAt(source, at, 4))
                ids.push_back(static_cast<uint32_t>(*id));
        }
        references.emplace_back(std::string(typeOf(*kind)), std::move(ids));
    }
    return references;
}

// Fills the track step by step and returns early on the first failed check. A refused track
// therefore holds just the fields read up to then; its id, for one, is still 0 if the header
// itself was unreadable.
SourceTrack readTrack(const ByteSource& source, const Box& trak)
{
    SourceTrack track;
    auto refuse = [&](const char* why) {
        track.refusal = why;
        return track;
    };
    const auto tkhd = findBox(source, trak.payload(), trak.end, "tkhd");
    const auto mdia = findBox(source, trak.payload(), trak.end, "mdia");
    if (!tkhd || !mdia)
        return refuse("track without header");
    const auto versionFlags = numberAt(source, tkhd->payload(), 4);
    if (!versionFlags)
        return refuse("track without header");
    // Version 1 stores its times and duration in 8 bytes, version 0 in 4, which moves the fields
    // behind them.
    const int width = (*versionFlags >> 24) == 1 ? 8 : 4;
    track.trackFlags = static_cast<uint32_t>(*versionFlags & 0xFFFFFF);
    const uint64_t idAt = tkhd->payload() + 4 + 2 * static_cast<uint64_t>(width);
    const auto id = numberAt(source, idAt, 4);
    // Skips the id, a reserved word and the duration. In version 0 the id is at payload + 12 and
    // the placement at 24, ending at 84; in version 1 they are at 20 and 36, ending at 96.
    const uint64_t placementAt = idAt + 8 + width;
    if (!id || placementAt + 60 > tkhd->end)
        return refuse("track without header");
    track.id = static_cast<uint32_t>(*id);
    track.references = referencesOf(source, trak);
    track.placement.resize(60);
    if (!source.read(placementAt, track.placement.data(), 60))
        return refuse("track without header");
    if (!plainEdits(source, trak))
        return refuse("edit list with several edits");

    const auto mdhd = findBox(source, mdia->payload(), mdia->end, "mdhd");
    const auto hdlr = findBox(source, mdia->payload(), mdia->end, "hdlr");
    const auto minf = findBox(source, mdia->payload(), mdia->end, "minf");
    if (!mdhd || !hdlr || !minf)
        return refuse("media without header");
    const auto mdhdVersion = numberAt(source, mdhd->payload(), 1);
    if (!mdhdVersion)
        return refuse("media without header");
    // Past version and flags lie two times, the time scale and the duration: 4+4+4+4 = 16 bytes in
    // version 0, 8+8+4+8 = 28 in version 1.
    const uint64_t languageAt = mdhd->payload() + 4 + (*mdhdVersion == 1 ? 28 : 16);
    const auto language = numberAt(source, languageAt, 2);
    if (!language || languageAt + 2 > mdhd->end)
        return refuse("media without header");
    track.language = static_cast<uint16_t>(*language);
    track.handler = bytesOf(source, *hdlr);

    bool sawReferences = false;
    std::optional<Box> stbl;
    // Keeps the order of the children, since mediaInfo is their plain concatenation. The sample
    // table is set aside before the copy; dinf is checked first and then copied like the others.
    for (uint64_t offset = minf->payload();;) {
        const auto child = readBox(source, offset, minf->end);
        if (!child)
            break;
        offset = child->end;
        if (typeOf(*child) == "stbl") {
            stbl = child;
            continue;
        }
        if (typeOf(*child) == "dinf") {
            if (!referencesSelfOnly(source, *child))
                return refuse("samples kept in another file");
            sawReferences = true;
        }
        const std::vector<uint8_t> bytes = bytesOf(source, *child);
        track.mediaInfo.insert(track.mediaInfo.end(), bytes.begin(), bytes.end());
    }
    if (!stbl || !sawReferences)
        return refuse("media without sample table");
    const auto stsd = findBox(source, stbl->payload(), stbl->end, "stsd");
    if (!stsd)
        return refuse("media without sample description");
    // The entry count follows version and flags, and the first entry starts at payload + 8. With
    // exactly one entry, every sample shares the same description.
    const auto entries = numberAt(source, stsd->payload() + 4, 4);
    if (!entries || *entries != 1)
        return refuse("several sample descriptions");
    const auto entry = readBox(source, stsd->payload() + 8, stsd->end);
    if (!entry)
        return refuse("media without sample description");
    track.sampleEntry = std::string(typeOf(*entry));
    track.sampleDescription = bytesOf(source, *stsd);
    return track;
}

} // namespace

std::optional<SourceMovie> readSourceMovie(const ByteSource& file)
{
    const auto moovInFile = findBox(file, 0, file.size(), "moov");
    // The size is tested before bytesOf allocates, so a box that claims 300 MiB is turned down
    // without reserving that memory.
    if (!moovInFile || moovInFile->end - moovInFile->start > kLargestHeader)
        return std::nullopt;
    Box moovBox = *moovInFile;
    std::vector<uint8_t> header = bytesOf(file, moovBox);
    if (header.empty())
        return std::nullopt;
    const MemoryBytes source(header);
    // Moves the box's bounds to the buffer, where moov starts at 0: with moov at 1000000 and an
    // 8-byte box header, the payload moves from 1000008 to 8.
    const uint64_t shift = moovBox.start;
    const uint64_t end = moovBox.end - shift;
    const uint64_t payload = moovBox.payload() - shift;

    SourceMovie movie;
    for (uint64_t offset = payload;;) {
        const auto box = readBox(source, offset, end);
        if (!box)
            break;
        offset = box->end;
        const std::string_view type = typeOf(*box);
        if (type == "trak") {
            movie.tracks.push_back(readTrack(source, *box));
        } else if (type == "mvex") {
            movie.fragmented = true;
        } else if (type == "udta" || type == "meta") {
            // Several such boxes are joined in file order, each still with its own header.
            const std::vector<uint8_t> bytes = bytesOf(source, *box);
            movie.metadata.insert(movie.metadata.end(), bytes.begin(), bytes.end());
        }
    }
    return movie;
}
