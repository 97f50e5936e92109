#include "media/MediaOutput.h"

#include "media/MediaInput.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace media {

namespace {

// The muxer hands over a whole sample at a time; a block of a mebibyte takes a
// 200 MB movie from some six thousand writes to two hundred.
constexpr int kOutputBufferBytes = 1024 * 1024;

struct OutputFile {
    int descriptor = -1;
    AVIOInterruptCB interrupt{};
};

int writeFile(void* opaque, uint8_t* buffer, int size)
{
    const auto* file = static_cast<const OutputFile*>(opaque);
    int done = 0;
    while (done < size) {
        if (file->interrupt.callback != nullptr && file->interrupt.callback(file->interrupt.opaque))
            return AVERROR_EXIT;
        const ssize_t n = ::write(file->descriptor, buffer + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        if (n == 0)
            return AVERROR(EIO);
        done += static_cast<int>(n);
    }
    return done;
}

int64_t seekFile(void* opaque, int64_t offset, int whence)
{
    const auto* file = static_cast<const OutputFile*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(file->descriptor, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t position = ::lseek(file->descriptor, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

// Frees the output context and our record; flushes first when asked.
int freeOutputIO(AVIOContext*& io, bool flush)
{
    if (io == nullptr)
        return 0;
    if (flush)
        avio_flush(io);
    const int error = io->error;
    delete static_cast<OutputFile*>(io->opaque);
    av_freep(&io->buffer);
    avio_context_free(&io);
    return error;
}

} // namespace

void OutputContextCloser::operator()(AVFormatContext* context) const
{
    if (context == nullptr)
        return;
    freeOutputIO(context->pb, false);
    avformat_free_context(context);
}

int closeOutput(AVFormatContext* context)
{
    return freeOutputIO(context->pb, true);
}

const AVOutputFormat* movieMuxerFor(const std::string& extension)
{
    if (extension == "mp4" || extension == "m4v")
        return av_guess_format("mp4", nullptr, nullptr);
    if (extension == "mov")
        return av_guess_format("mov", nullptr, nullptr);
    return nullptr;
}

namespace {

// Sound that FFmpeg 5.1's muxer writes only into MPEG-4 (its tag table lists
// them for QuickTime too, yet writing the header fails there).
bool mpeg4Only(AVCodecID codec)
{
    return codec == AV_CODEC_ID_OPUS || codec == AV_CODEC_ID_FLAC || codec == AV_CODEC_ID_TRUEHD;
}

// FLAC in MPEG-4 is still marked experimental in FFmpeg 5.1, although the
// muxer writes it as the published mapping has it (a dfLa box) and later
// releases dropped the mark. TrueHD's mapping stays experimental: not written.
bool experimentalButStandard(AVCodecID codec)
{
    return codec == AV_CODEC_ID_FLAC;
}

bool isMpeg4(const AVOutputFormat* format)
{
    return format != nullptr && std::strcmp(format->name, "mp4") == 0;
}

} // namespace

bool containerCanHold(const AVOutputFormat* format, const AVCodecParameters* parameters)
{
    const AVCodecID codec = parameters->codec_id;
    if (mpeg4Only(codec) && !isMpeg4(format))
        return false;
    if (codec == AV_CODEC_ID_TRUEHD)
        return false;
    return avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) == 1;
}

bool muxerWritesDataTrack(const AVOutputFormat* format, const AVCodecParameters* parameters)
{
    return format != nullptr && std::strcmp(format->name, "mov") == 0 && parameters->codec_type == AVMEDIA_TYPE_DATA
        && parameters->codec_tag == MKTAG('g', 'p', 'm', 'd');
}

void admitStandardCodecs(AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (isMpeg4(context->oformat) && experimentalButStandard(context->streams[i]->codecpar->codec_id))
            context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    }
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

OutputResult openOutput(int descriptor, const AVOutputFormat* format, const AVIOInterruptCB* interrupt)
{
    OutputResult result;
    AVFormatContext* context = nullptr;
    int rc = avformat_alloc_output_context2(&context, format, nullptr, nullptr);
    if (rc < 0 || context == nullptr) {
        result.error = rc < 0 ? rc : AVERROR(ENOMEM);
        result.message = "cannot create muxer: " + errorText(result.error);
        return result;
    }
    result.context.reset(context);
    if (interrupt != nullptr)
        context->interrupt_callback = *interrupt;

    auto* file = new OutputFile{descriptor, interrupt != nullptr ? *interrupt : AVIOInterruptCB{}};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferBytes));
    AVIOContext* io = buffer != nullptr
        ? avio_alloc_context(buffer, kOutputBufferBytes, 1, file, nullptr, writeFile, seekFile)
        : nullptr;
    if (io == nullptr) {
        av_free(buffer);
        delete file;
        result.context.reset();
        result.error = AVERROR(ENOMEM);
        result.message = errorText(result.error);
        return result;
    }
    context->pb = io;
    // Our context, not one the muxer opened: it must not try to close it.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Otherwise the muxer flushes after every packet, and the block is one frame.
    context->flush_packets = 0;
    return result;
}

} // namespace media
