#pragma once

#include "engine/MovieHeader.h"

#include <cstring>
#include <vector>

// Bytes in memory seen as a file, so that the box walks and in-place patches
// written for files work on a header being built.
class MemoryBytes final : public ByteSource, public ByteTarget {
public:
    explicit MemoryBytes(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    uint64_t size() const override { return bytes_.size(); }
    bool read(uint64_t offset, void* buffer, size_t length) const override
    {
        if (offset > bytes_.size() || bytes_.size() - offset < length)
            return false;
        std::memcpy(buffer, bytes_.data() + offset, length);
        return true;
    }
    bool write(uint64_t offset, const void* buffer, size_t length) override
    {
        if (offset > bytes_.size() || bytes_.size() - offset < length)
            return false;
        std::memcpy(bytes_.data() + offset, buffer, length);
        return true;
    }

private:
    std::vector<uint8_t>& bytes_;
};
