#pragma once

#include "engine/MovieHeader.h"

#include <filesystem>

// A regular file opened for walking and patching movie boxes in place.
// Opened without blocking, so a FIFO or device given a movie's name cannot
// hang an export; anything but a regular file is not opened at all.
class FileBytes final : public ByteSource, public ByteTarget {
public:
    // `flags`: O_RDONLY or O_RDWR.
    FileBytes(const std::filesystem::path& path, int flags);
    ~FileBytes() override;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, void* buffer, size_t length) const override;
    // Writing in place only: nothing may land past the current end.
    bool write(uint64_t offset, const void* buffer, size_t length) override;

private:
    void close();

    int descriptor_ = -1;
    uint64_t size_ = 0;
};
