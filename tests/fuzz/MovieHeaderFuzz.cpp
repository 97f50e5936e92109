// libFuzzer target for the movie header walk: any bytes may come in as a
// "movie". Locating the creation time must stay inside the file, and stamping
// a date must change exactly the two time fields of a movie header box and
// never the length; ending the edit lists stays inside the file too.
#include "engine/EditListEnd.h"
#include "engine/MovieHeader.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace {

class MemoryFile final : public ByteSource, public ByteTarget {
public:
    MemoryFile(const uint8_t* data, size_t size) : bytes(data, data + size) {}

    uint64_t size() const override { return bytes.size(); }

    bool read(uint64_t offset, void* buffer, size_t length) const override
    {
        if (offset > bytes.size() || bytes.size() - offset < length)
            return false;
        std::memcpy(buffer, bytes.data() + offset, length);
        return true;
    }

    bool write(uint64_t offset, const void* buffer, size_t length) override
    {
        check(offset <= bytes.size() && bytes.size() - offset >= length); // would grow the file
        std::memcpy(bytes.data() + offset, buffer, length);
        return true;
    }

    static void check(bool condition)
    {
        if (!condition)
            __builtin_trap();
    }

    std::vector<uint8_t> bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // Ending the edit lists writes only inside the file (a write past it traps).
        MemoryFile edited(data, size);
        limitPresentation(edited, edited, TickSpan{static_cast<int64_t>(size % 7919), 1000});
        MemoryFile::check(edited.bytes.size() == size);
    }
    if (const auto fields = locateHeaderTimes(MemoryFile(data, size))) {
        // Every pair of times a date is stamped into lies whole inside the file.
        for (const CreationTimeField& each : *fields) {
            const uint64_t width = static_cast<uint64_t>(each.width);
            MemoryFile::check((width == 4 || width == 8) && each.modificationInside);
            MemoryFile::check(each.offset <= size && size - each.offset >= 2 * width);
        }
    }
    MemoryFile file(data, size);
    const auto field = locateCreationTime(file);
    if (!field)
        return 0;
    const uint64_t width = static_cast<uint64_t>(field->width);
    MemoryFile::check(width == 4 || width == 8);
    MemoryFile::check(field->offset <= size && size - field->offset >= width);
    // The field follows the version and flags of a box named "mvhd" (after a
    // 32- or 64-bit size), and the version byte gives the width.
    auto namedAt = [&](uint64_t back) {
        return field->offset >= back && std::memcmp(data + field->offset - back, "mvhd", 4) == 0;
    };
    MemoryFile::check(namedAt(8) || namedAt(16));
    MemoryFile::check((data[field->offset - 4] == 1) == (width == 8));
    const auto value = readTimeField(file, field->offset, field->width);
    MemoryFile::check(value.has_value());
    plausibleHeaderDate(*value, std::chrono::system_clock::now());

    // Half the inputs stamp a time too large for a 32-bit field.
    const uint64_t stamp = (size % 2 == 1) ? (*value ^ 0xA5A5A5A5ull) : (*value + (1ull << 33));
    const bool written = writeHeaderTimes(file, *field, stamp);
    MemoryFile::check(!written || field->modificationInside);
    MemoryFile::check(!(written && width == 4 && stamp > 0xFFFFFFFFull));
    MemoryFile::check(file.bytes.size() == size);
    for (uint64_t i = 0; i < size; ++i) {
        const bool inFields = written && i >= field->offset && i < field->offset + 2 * width;
        if (!inFields)
            MemoryFile::check(file.bytes[i] == data[i]);
    }
    if (written) {
        const auto again = locateCreationTime(file);
        MemoryFile::check(again && again->offset == field->offset && again->width == field->width);
        MemoryFile::check(readTimeField(file, field->offset, field->width) == stamp);
        MemoryFile::check(readTimeField(file, field->offset + width, field->width) == stamp);
    }
    return 0;
}
