/*
 * Checks with stat that a path is a regular, non-empty file before libavformat touches it, then
 * opens it under protocol and demuxer whitelists. Each failure leaves the result's context empty
 * with an error code and a message; success hands over a context that its deleter closes.
 */
#include "platform/MediaInput.h"

#include <cerrno>
#include <sys/stat.h>

namespace media {

void FormatContextCloser::operator()(AVFormatContext* context) const
{
    // A null context is fine: avformat_close_input does nothing then.
    avformat_close_input(&context);
}

std::string errorText(int averror)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buffer, sizeof buffer);
    return buffer;
}

OpenResult openInput(const std::string& path, const AVIOInterruptCB* interrupt)
{
    OpenResult result;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        result.error = AVERROR(errno);
        result.message = "cannot stat file: " + errorText(result.error);
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.error = AVERROR(EINVAL);
        result.message = "not a regular file";
        return result;
    }
    if (status.st_size == 0) {
        result.error = AVERROR_INVALIDDATA;
        result.message = "empty file";
        return result;
    }

    // Allocated by hand because the interrupt callback must be in place before avformat_open_input
    // starts reading.
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
        result.error = AVERROR(ENOMEM);
        result.message = "out of memory";
        return result;
    }
    if (interrupt != nullptr)
        context->interrupt_callback = *interrupt;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    // The "file:" prefix keeps a name with a colon from being read as a protocol.
    const std::string url = "file:" + path;
    const int rc = avformat_open_input(&context, url.c_str(), nullptr, &options);
    // Entries that the open did not consume stay in the dictionary, so it is freed on both
    // outcomes.
    av_dict_free(&options);
    if (rc < 0) {
        // avformat_open_input frees the context on failure.
        result.error = rc;
        result.message = "cannot open: " + errorText(rc);
        return result;
    }
    result.context.reset(context);
    return result;
}

} // namespace media
