#include "media/MediaOutput.h"

#include "media/MediaInput.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace media {

namespace {

// The muxer hands over a whole sample at a time, but FFmpeg's file output
// writes it in 32 KiB pieces: a block of a mebibyte takes a 200 MB movie from
// some six thousand writes to two hundred. Every byte is copied into the
// buffer either way.
constexpr int kOutputBlockBytes = 1024 * 1024;

// The file behind an output context. Writes use pwrite at our own position,
// so the muxer's seeks back to patch box sizes cost no system call.
struct OutputFile {
    int descriptor = -1;
    int64_t position = 0;
    int64_t end = 0; // the furthest byte written
    AVIOInterruptCB interrupt{nullptr, nullptr};
};

int writePacket(void* opaque, uint8_t* buffer, int size)
{
    auto* file = static_cast<OutputFile*>(opaque);
    if (file->interrupt.callback != nullptr && file->interrupt.callback(file->interrupt.opaque) != 0)
        return AVERROR_EXIT;
    int done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(file->descriptor, buffer + done, static_cast<size_t>(size - done), file->position);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return AVERROR(errno);
        if (put == 0)
            return AVERROR(EIO);
        done += static_cast<int>(put);
        file->position += put;
    }
    file->end = std::max(file->end, file->position);
    return done;
}

int64_t seekOutput(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<OutputFile*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return file->end;
    case SEEK_SET: break;
    case SEEK_CUR: offset += file->position; break;
    case SEEK_END: offset += file->end; break;
    default: return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    file->position = offset;
    return offset;
}

OutputFile* outputFileOf(const AVFormatContext* context)
{
    if (context == nullptr || context->pb == nullptr || context->pb->write_packet != writePacket)
        return nullptr;
    return static_cast<OutputFile*>(context->pb->opaque);
}

// Flushes (unless the output failed already), frees the I/O context and closes
// the file; the first error or 0.
int releaseOutput(AVFormatContext* context)
{
    OutputFile* file = outputFileOf(context);
    if (file == nullptr)
        return 0;
    AVIOContext* io = context->pb;
    if (io->error == 0)
        avio_flush(io);
    int rc = io->error;
    context->pb = nullptr;
    av_freep(&io->buffer);
    avio_context_free(&io);
    if (::close(file->descriptor) != 0 && rc == 0)
        rc = AVERROR(errno == EINTR ? EIO : errno);
    delete file;
    return rc;
}

} // namespace

void OutputContextCloser::operator()(AVFormatContext* context) const
{
    if (context == nullptr)
        return;
    releaseOutput(context);
    avformat_free_context(context);
}

int closeOutput(AVFormatContext* context)
{
    return releaseOutput(context);
}

const AVOutputFormat* movieMuxerFor(const std::string& extension)
{
    if (extension == "mp4" || extension == "m4v")
        return av_guess_format("mp4", nullptr, nullptr);
    if (extension == "mov")
        return av_guess_format("mov", nullptr, nullptr);
    return nullptr;
}

bool containerCanHold(const AVOutputFormat* format, const AVCodecParameters* parameters)
{
    return avformat_query_codec(format, parameters->codec_id, FF_COMPLIANCE_NORMAL) == 1;
}

uint32_t outputCodecTag(const AVOutputFormat* format, const AVCodecParameters* input)
{
    if (input->codec_id == AV_CODEC_ID_HEVC)
        return MKTAG('h', 'v', 'c', '1');
    if (input->codec_tag != 0 && format->codec_tag != nullptr
        && av_codec_get_id(format->codec_tag, input->codec_tag) == input->codec_id)
        return input->codec_tag;
    return 0;
}

OutputResult openOutput(const std::string& path, const AVOutputFormat* format, const AVIOInterruptCB* interrupt)
{
    OutputResult result;
    AVFormatContext* context = nullptr;
    const int rc = avformat_alloc_output_context2(&context, format, nullptr, nullptr);
    if (rc < 0 || context == nullptr) {
        result.error = rc < 0 ? rc : AVERROR(ENOMEM);
        result.message = "cannot create muxer: " + errorText(result.error);
        return result;
    }
    result.context.reset(context);
    if (interrupt != nullptr)
        context->interrupt_callback = *interrupt;

    // As FFmpeg's file output opens it.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        result.context.reset();
        result.error = AVERROR(errno);
        result.message = errorText(result.error);
        return result;
    }
    auto* file = new OutputFile{descriptor, 0, 0, {nullptr, nullptr}};
    if (interrupt != nullptr)
        file->interrupt = *interrupt;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kOutputBlockBytes));
    AVIOContext* io = buffer != nullptr
        ? avio_alloc_context(buffer, kOutputBlockBytes, 1, file, nullptr, writePacket, seekOutput)
        : nullptr;
    if (io == nullptr) {
        av_free(buffer);
        ::close(descriptor);
        delete file;
        result.context.reset();
        result.error = AVERROR(ENOMEM);
        result.message = errorText(result.error);
        return result;
    }
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Otherwise the muxer flushes after every packet, and the block is one frame.
    context->flush_packets = 0;
    return result;
}

} // namespace media
