#include "media/MediaInput.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

// FFmpeg's own default. Every packet larger than the buffer is read straight
// into its own memory (or, while skipping payloads, not at all) instead of
// being copied through the buffer, so a movie's frames cost one copy each. A
// transport stream is read through the buffer, which the demuxer takes in
// place: buffers of 256 KiB and 2 MiB made a 250 MB TS trim no faster (2 MiB
// slower), as the buffer then no longer stays in the processor's cache.
constexpr int kBufferBytes = 32 * 1024;

// The file behind a context. Reads use pread at our own position, so a seek
// costs no system call and a payload read can be skipped altogether.
struct InputFile {
    int descriptor = -1;
    int64_t size = 0;
    int64_t position = 0;
    bool skipPayload = false;
    AVIOInterruptCB interrupt{nullptr, nullptr};
};

int readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* file = static_cast<InputFile*>(opaque);
    // Checked before every read, as FFmpeg's own file protocol does, so that
    // a cancel stops even the reading of a long movie's sample index.
    if (file->interrupt.callback != nullptr && file->interrupt.callback(file->interrupt.opaque) != 0)
        return AVERROR_EXIT;
    if (file->position >= file->size)
        return AVERROR_EOF;
    const int64_t wanted = std::min<int64_t>(size, file->size - file->position);
    if (file->skipPayload) {
        file->position += wanted;
        return static_cast<int>(wanted);
    }
    ssize_t got;
    do {
        got = ::pread(file->descriptor, buffer, static_cast<size_t>(wanted), file->position);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return AVERROR(errno);
    if (got == 0)
        return AVERROR_EOF; // the file shrank under us
    file->position += got;
    return static_cast<int>(got);
}

int64_t seekFile(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<InputFile*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return file->size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += file->position; break;
    case SEEK_END: offset += file->size; break;
    default: return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    file->position = offset;
    return offset;
}

// Demuxers open nested inputs (playlist entries, external data references)
// through this hook; we allow none.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

InputFile* inputFileOf(const AVFormatContext* context)
{
    if (context == nullptr || context->pb == nullptr || (context->flags & AVFMT_FLAG_CUSTOM_IO) == 0
        || context->pb->read_packet != readPacket)
        return nullptr;
    return static_cast<InputFile*>(context->pb->opaque);
}

void freeInputIO(AVIOContext* io)
{
    if (io == nullptr)
        return;
    auto* file = static_cast<InputFile*>(io->opaque);
    av_freep(&io->buffer);
    avio_context_free(&io);
    if (file != nullptr) {
        ::close(file->descriptor);
        delete file;
    }
}

OpenResult failure(int error, std::string message)
{
    OpenResult result;
    result.error = error;
    result.message = std::move(message);
    return result;
}

// Opens a context over an already checked regular file, taking over its
// descriptor. `format` null lets FFmpeg detect it (within the whitelist).
OpenResult openDescriptor(int descriptor, int64_t size, const std::string& url, const AVInputFormat* format,
    const AVIOInterruptCB* interrupt)
{
    auto* file = new InputFile{descriptor, size, 0, false, {nullptr, nullptr}};
    if (interrupt != nullptr)
        file->interrupt = *interrupt;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    AVIOContext* io = buffer != nullptr
        ? avio_alloc_context(buffer, kBufferBytes, 0, file, readPacket, nullptr, seekFile)
        : nullptr;
    AVFormatContext* context = io != nullptr ? avformat_alloc_context() : nullptr;
    if (context == nullptr) {
        if (io != nullptr)
            freeInputIO(io);
        else {
            av_free(buffer);
            ::close(descriptor);
            delete file;
        }
        return failure(AVERROR(ENOMEM), "out of memory");
    }
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->io_open = refuseNestedOpen;
    if (interrupt != nullptr)
        context->interrupt_callback = *interrupt;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    const int rc = avformat_open_input(&context, url.c_str(), format, &options);
    av_dict_free(&options);
    if (rc < 0) {
        // avformat_open_input frees the context on failure, but not our I/O.
        freeInputIO(io);
        return failure(rc, "cannot open: " + errorText(rc));
    }
    OpenResult result;
    result.context.reset(context);
    return result;
}

} // namespace

void FormatContextCloser::operator()(AVFormatContext* context) const
{
    AVIOContext* io = inputFileOf(context) != nullptr ? context->pb : nullptr;
    avformat_close_input(&context); // leaves a caller-supplied AVIOContext alone
    freeInputIO(io);
}

std::string errorText(int averror)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buffer, sizeof buffer);
    return buffer;
}

OpenResult openInput(const std::string& path, const AVIOInterruptCB* interrupt)
{
    // Open first and inspect what we opened: checking the name and opening it
    // afterwards would let a FIFO slip in between. O_NONBLOCK keeps the open of
    // a FIFO without a writer from waiting.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = AVERROR(errno);
        return failure(error, "cannot open file: " + errorText(error));
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return failure(AVERROR(EINVAL), "not a regular file");
    }
    if (status.st_size == 0) {
        ::close(descriptor);
        return failure(AVERROR_INVALIDDATA, "empty file");
    }
    // The name only helps format detection; every byte comes through our own I/O.
    return openDescriptor(descriptor, static_cast<int64_t>(status.st_size), "file:" + path, nullptr, interrupt);
}

// True when some sample of the index lies (partly) beyond the end of the file.
bool indexPointsPastEnd(const AVFormatContext* context)
{
    const int64_t size = inputFileSize(context);
    if (size < 0)
        return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const int count = avformat_index_get_entries_count(stream);
        for (int k = 0; k < count; ++k) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, k);
            if (entry->pos + entry->size > size)
                return true;
        }
    }
    return false;
}

OpenResult reopenInput(const AVFormatContext* context)
{
    const InputFile* file = inputFileOf(context);
    if (file == nullptr)
        return failure(AVERROR(EINVAL), "not a file input");
    // The same open file, not the same name: a file renamed or replaced since
    // cannot slip in.
    const int descriptor = ::fcntl(file->descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        const int error = AVERROR(errno);
        return failure(error, "cannot open file: " + errorText(error));
    }
    const AVIOInterruptCB* interrupt = file->interrupt.callback != nullptr ? &file->interrupt : nullptr;
    return openDescriptor(descriptor, file->size, context->url != nullptr ? context->url : "file:", context->iformat,
        interrupt);
}

int duplicateInputDescriptor(const AVFormatContext* context)
{
    const InputFile* file = inputFileOf(context);
    return file != nullptr ? ::fcntl(file->descriptor, F_DUPFD_CLOEXEC, 0) : -1;
}

std::optional<InputFileIdentity> inputFileIdentity(const AVFormatContext* context)
{
    const InputFile* file = inputFileOf(context);
    struct stat status {};
    if (file == nullptr || ::fstat(file->descriptor, &status) != 0)
        return std::nullopt;
    return InputFileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
                             status.st_mtim.tv_nsec};
}

int64_t inputFileSize(const AVFormatContext* context)
{
    const InputFile* file = inputFileOf(context);
    return file != nullptr ? file->size : -1;
}

bool readInputBytes(const AVFormatContext* context, int64_t offset, void* buffer, size_t size)
{
    const InputFile* file = inputFileOf(context);
    if (file == nullptr || offset < 0)
        return false;
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(file->descriptor, out, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

void setPayloadSkipping(AVFormatContext* context, bool skip)
{
    if (InputFile* file = inputFileOf(context))
        file->skipPayload = skip;
}

} // namespace media
