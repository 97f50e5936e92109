/*
 * Finds boxes by stepping from header to header, and decodes a track's edit list. findBox repeats
 * readBox over sibling boxes, and readEditList descends with it from trak through edts to elst,
 * each box's payload being the next range searched. readBox accepts a box only if it ends within
 * its range, so a search stays inside its container.
 */
#include "engine/MovieBoxes.h"

#include <cstring>

namespace movieboxes {

uint64_t bigEndian(const unsigned char* bytes, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

std::optional<Box> readBox(const ByteSource& source, uint64_t offset, uint64_t limit)
{
    if (offset > limit || limit - offset < 8)
        return std::nullopt;
    unsigned char header[16];
    // The second eight bytes matter only for a 64-bit length; a small last box may have just 8
    // left.
    const size_t wanted = limit - offset >= 16 ? 16 : 8;
    if (!source.read(offset, header, wanted))
        return std::nullopt;
    Box box;
    box.start = offset;
    std::memcpy(box.type, header + 4, 4);
    const uint64_t size32 = bigEndian(header, 4);
    uint64_t length = 0;
    if (size32 == 1) {
        if (wanted < 16)
            return std::nullopt;
        length = bigEndian(header + 8, 8);
        box.headerSize = 16;
        if (length < 16)
            return std::nullopt;
    } else if (size32 == 0) {
        length = limit - offset;
    } else {
        length = size32;
        if (length < 8)
            return std::nullopt;
    }
    if (length > limit - offset)
        return std::nullopt; // runs past its container
    box.end = offset + length;
    return box;
}

// A malformed box ends the walk too, so the result is then the same as for a type that is not
// there.
std::optional<Box> findBox(const ByteSource& source, uint64_t offset, uint64_t limit, const char* type)
{
    // Every step moves forward by at least 8 bytes, so the walk ends.
    while (auto box = readBox(source, offset, limit)) {
        if (std::memcmp(box->type, type, 4) == 0)
            return box;
        offset = box->end;
    }
    return std::nullopt;
}

std::optional<EditList> readEditList(const ByteSource& source, const Box& trak)
{
    EditList list;
    const auto edts = findBox(source, trak.payload(), trak.end, "edts");
    const auto elst = edts ? findBox(source, edts->payload(), edts->end, "elst") : std::nullopt;
    if (!elst)
        return list;
    list.present = true;
    const uint64_t first = elst->payload() + 8; // after version, flags and the entry count
    unsigned char header[8];
    // The end check also keeps elst->end - first below from wrapping.
    if (elst->end < first || !source.read(elst->payload(), header, sizeof header))
        return std::nullopt;
    const int width = header[0] == 1 ? 8 : 4;
    const uint64_t count = bigEndian(header + 4, 4);
    // 12 bytes with 4-byte fields, 20 with 8-byte ones, which is the size of the entry buffer.
    const uint64_t entrySize = 2 * static_cast<uint64_t>(width) + 4;
    // Dividing avoids overflow and bounds the loop by the box's real size: 24 bytes of 12-byte
    // entries allow a count of 2 at most.
    if (count > (elst->end - first) / entrySize)
        return std::nullopt;
    // The fields are read as unsigned, so -1 appears as all ones in the field's own width.
    const uint64_t none = width == 8 ? ~uint64_t{0} : 0xFFFFFFFFu; // media time -1
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = first + i * entrySize;
        unsigned char entry[20];
        if (!source.read(at, entry, static_cast<size_t>(entrySize)))
            return std::nullopt;
        Edit edit;
        edit.duration = bigEndian(entry, width);
        edit.durationOffset = at;
        edit.width = width;
        edit.mediaTime = bigEndian(entry + width, width);
        edit.empty = edit.mediaTime == none;
        edit.rate = static_cast<uint32_t>(bigEndian(entry + 2 * width, 4));
        list.edits.push_back(edit);
    }
    return list;
}

} // namespace movieboxes
