/*
 * Reads and patches a regular file at explicit offsets, so calls share no file position. The
 * constructor leaves either an open descriptor with the file's size or, through close(), -1 and 0,
 * a state in which reading or writing even one byte fails.
 */
#include "engine/FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileBytes::FileBytes(const std::filesystem::path& path, int flags)
{
    descriptor_ = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    if (descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode))
        size_ = static_cast<uint64_t>(status.st_size);
    else
        close();
}

FileBytes::~FileBytes()
{
    close();
}

bool FileBytes::read(uint64_t offset, void* buffer, size_t length) const
{
    auto* bytes = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t got = ::pread(descriptor_, bytes, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file: a range that runs past it fails, though the buffer may already
        // hold its first part.
        if (got <= 0)
            return false;
        bytes += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

bool FileBytes::write(uint64_t offset, const void* buffer, size_t length)
{
    // Subtracting after the offset check cannot wrap, as offset + length could: with size 100,
    // offset 96 admits 4 bytes but not 5.
    if (offset > size_ || size_ - offset < length)
        return false;
    const auto* bytes = static_cast<const char*>(buffer);
    while (length > 0) {
        const ssize_t put = ::pwrite(descriptor_, bytes, length, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        offset += static_cast<uint64_t>(put);
        length -= static_cast<size_t>(put);
    }
    return true;
}

void FileBytes::close()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    size_ = 0;
}
