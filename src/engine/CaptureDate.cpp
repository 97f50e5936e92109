#include "engine/CaptureDate.h"

#include "engine/DateText.h"
#include "engine/MovieHeader.h"
#include "media/MediaInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A regular file opened for the header walk. Opened without blocking, so a
// FIFO or device given a movie's name cannot hang the export.
class FileBytes final : public ByteSource, public ByteTarget {
public:
    FileBytes(const std::filesystem::path& path, int flags)
    {
        descriptor_ = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat status {};
        if (descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode))
            size_ = static_cast<uint64_t>(status.st_size);
        else
            close();
    }
    ~FileBytes() override { close(); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    uint64_t size() const override { return size_; }

    bool read(uint64_t offset, void* buffer, size_t length) const override
    {
        auto* bytes = static_cast<char*>(buffer);
        while (length > 0) {
            const ssize_t got = ::pread(descriptor_, bytes, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            bytes += got;
            offset += static_cast<uint64_t>(got);
            length -= static_cast<size_t>(got);
        }
        return true;
    }

    bool write(uint64_t offset, const void* buffer, size_t length) override
    {
        // Writing in place only: nothing may land past the current end.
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

private:
    void close()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
        size_ = 0;
    }

    int descriptor_ = -1;
    uint64_t size_ = 0;
};

std::optional<CaptureTime> metadataDate(const std::filesystem::path& path)
{
    const media::OpenResult opened = media::openInput(path.string());
    if (!opened)
        return std::nullopt;
    // FFmpeg's own "creation_time" tag is the movie header again (already
    // judged implausible); only real metadata items count here.
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(opened.context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (strcasecmp(entry->key, "com.apple.quicktime.creationdate") != 0 && strcasecmp(entry->key, "date") != 0)
            continue;
        if (const auto date = parseDateText(entry->value))
            return date;
    }
    return std::nullopt;
}

} // namespace

std::optional<CaptureTime> mp4CreationDate(const std::filesystem::path& path, CaptureTime now)
{
    const FileBytes file(path, O_RDONLY);
    if (!file.isOpen())
        return std::nullopt;
    const auto field = locateCreationTime(file);
    if (!field)
        return std::nullopt;
    const auto value = readTimeField(file, field->offset, field->width);
    if (!value)
        return std::nullopt;
    return plausibleHeaderDate(*value, now);
}

std::optional<CaptureTime> creationDate(const std::filesystem::path& path, CaptureTime now)
{
    if (const auto date = mp4CreationDate(path, now))
        return date;
    return metadataDate(path);
}

bool setMP4CreationDate(const std::filesystem::path& path, CaptureTime date)
{
    FileBytes file(path, O_RDWR);
    if (!file.isOpen())
        return false;
    const auto field = locateCreationTime(file);
    return field && writeHeaderTimes(file, *field, headerSeconds(date));
}
